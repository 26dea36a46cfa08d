// Shared set-up of the 4.1.2+ store tests: a temporary folder, the debug log captured in
// it at the most detailed level, and a store of any kind behind its common base.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "ExStoreKinds.h"
#include "TestUtil.h"

namespace extest {

using exfile::Kind;

inline const std::vector<Kind>& AllKinds() {
    static const std::vector<Kind> kinds = {Kind::Contacts, Kind::Memos, Kind::Calendar, Kind::Tasks};
    return kinds;
}

inline const char* KindWord(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return "Contacts";
    case Kind::Memos: return "Memos";
    case Kind::Calendar: return "Calendar";
    case Kind::Tasks: return "Tasks";
    }
    return "";
}

inline std::unique_ptr<PmDBExUtil> NewStore(Kind kind) { return exfile::NewExStore(kind); }

// Where two byte strings first differ, for failure messages.
template <class A, class B>
std::string FirstDifference(const A& a, const B& b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i == n && a.size() == b.size()) return "equal";
    std::string out = "first difference at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
                      std::to_string(b.size()) + ":";
    for (size_t k = i; k < i + 8; ++k)
        out += " " + (k < a.size() ? std::to_string(a[k]) : "-") + "/" + (k < b.size() ? std::to_string(b[k]) : "-");
    return out;
}

// The saved file equals the expected bytes.
inline ::testing::AssertionResult FileHolds(const std::string& path, const std::vector<uint8_t>& expected) {
    std::vector<unsigned char> bytes = qvtest::ReadBytes(path);
    if (std::vector<uint8_t>(bytes.begin(), bytes.end()) == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << ": " << FirstDifference(bytes, expected);
}

inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return KindWord(info.param); }

class ExStoreTest : public ::testing::Test {
protected:
    std::string Log() const { return log.Text(); }
    void ClearLog() const { log.Clear(); }
    int CountInLog(const std::string& text) const {
        std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // Writes the store to a file of the folder and returns its path.
    std::string Put(const exfile::Store& store, const std::string& name = "store.dat") const {
        std::string path = dir.file(name);
        EXPECT_TRUE(exfile::WriteStore(path, store));
        return path;
    }
    std::string PutBytes(const std::vector<uint8_t>& bytes, const std::string& name = "store.dat") const {
        std::string path = dir.file(name);
        qvtest::WriteBytes(path, bytes);
        return path;
    }

    qvtest::TempDir dir;
    qvtest::CapturedLog log{dir};
};

class ExKindTest : public ExStoreTest, public ::testing::WithParamInterface<Kind> {};

}  // namespace extest
