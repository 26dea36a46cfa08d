// Shared pieces of the classic store tests: a temporary folder that also takes the
// debug log, and a byte builder for hand-made fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClassicStores.h"
#include "CxDebugUtil.h"
#include "TestUtil.h"

namespace classictest {

using Bytes = std::vector<unsigned char>;

// ByteBuilder appends little-endian values to out; each method returns the builder so that calls
// chain.
class ByteBuilder {
public:
    ByteBuilder& u8(uint8_t v) { out.push_back(v); return *this; }
    // The low byte goes first: 0x1234 gives 34 then 12.
    ByteBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    ByteBuilder& i32(int32_t v) {
        // Going through the unsigned type gives two's complement bytes: -1 gives FF FF FF FF.
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    ByteBuilder& raw(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    // A length-prefixed string with the one-byte or escaped length.
    ByteBuilder& str(const std::string& s) {
        // Lengths below 255 take one byte; from 255 on, 0xFF marks the escape and a 16-bit length
        // follows, so 300 gives FF 2C 01.
        if (s.size() < 255) u8(static_cast<uint8_t>(s.size())); else u8(0xFF).u16(static_cast<uint16_t>(s.size()));
        return raw(s);
    }
    Bytes out;
};

class ClassicTest : public ::testing::Test {
protected:
    // Each test sends the debug log into its own temporary folder, at level 3.
    void SetUp() override {
        AppDebugLog.SetLogFolder(tmp.folder().c_str());
        AppDebugLog.EnableLog(true);
        AppDebugLog.SetLogLevel(3);
    }
    void TearDown() override {
        AppDebugLog.EnableLog(false);
        // After the test, the log is disabled and pointed at a second folder, away from tmp.
        AppDebugLog.SetLogFolder(logAway.folder().c_str());
    }

    std::string Log() const { return qvtest::ReadText(tmp.file("appdebug.log")); }
    void ClearLog() const { qvtest::WriteText(tmp.file("appdebug.log"), ""); }
    size_t LogCount(const std::string& text) const {
        std::string log = Log();
        size_t n = 0;
        // The search goes on from at + 1, so overlapping matches count: "aa" is found twice in
        // "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Level-0 lines carry "!!!".
    bool LoggedAtLevel0(const std::string& text) const {
        std::string log = Log();
        // A level-0 line carries the text right after the "[!!!] - " prefix.
        size_t at = log.find("[!!!] - " + text);
        return at != std::string::npos;
    }

    std::string Path(const std::string& name) const { return tmp.file(name); }
    std::string WriteStore(const std::string& name, const qvtools::ClassicStore& store) const {
        std::string path = tmp.file(name);
        // EXPECT rather than ASSERT records a failed write, and the path is still returned to the
        // caller.
        EXPECT_TRUE(qvtools::WriteClassicStore(path, store));
        return path;
    }

    qvtest::TempDir tmp;
    qvtest::TempDir logAway;
};

}  // namespace classictest
