// Shared set-up of the 6.x database tests: a data module, a temporary folder for the
// databases and the debug log, and direct reads of a database file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "CxDebugUtil.h"
#include "DmMain.h"
#include "Ex2Databases.h"
#include "TestUtil.h"

namespace x6test {

// A second connection to a database file, to check what reached it.
class Db {
public:
    explicit Db(const std::string& path) { sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // The first column of the first row, as text ("<NULL>" for NULL, "<none>" without a row).
    std::string Text(const std::string& sql) {
        std::string out = "<none>";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error>";
        if (sqlite3_step(st) == SQLITE_ROW) {
            if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
                out = "<NULL>";
            } else {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, 0));
                out.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    long long Int(const std::string& sql) { return std::stoll(Text(sql)); }
    // Every column of the rows, joined, to compare whole rows before and after.
    std::string Rows(const std::string& table) {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, ("SELECT * FROM " + table + " ORDER BY rowid").c_str(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                out += std::to_string(sqlite3_column_type(st, i)) + ":";
                const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
                out.append(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
        return out;
    }
    bool Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

class Ex2Test : public ::testing::Test {
protected:
    void SetUp() override {
        dmMain = new TdmMain;
        AppDebugLog.SetLogFolder(dir.folder().c_str());
        AppDebugLog.EnableLog(true);
        AppDebugLog.SetLogLevel(3);
    }
    void TearDown() override {
        delete dmMain;
        dmMain = nullptr;
        AppDebugLog.EnableLog(false);
        AppDebugLog.SetLogFolder("./");
    }

    std::string Make(qvtools::Ex2Kind kind, const qvtools::Ex2DatabaseSpec& spec, const std::string& name = "") {
        std::string path = dir.file(name.empty() ? qvtools::Ex2FileName(kind) : name);
        std::string error;
        EXPECT_TRUE(qvtools::CreateEx2Database(path, kind, spec, &error)) << error;
        return path;
    }
    std::string Log() { return qvtest::ReadText(dir.file("appdebug.log")); }
    void ClearLog() { qvtest::WriteText(dir.file("appdebug.log"), ""); }
    // The log lines that hold text.
    int LogCount(const std::string& text) {
        std::string log = Log();
        int n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
        return n;
    }

    // The log lines whose text (after the prefix) is exactly text.
    int LineCount(const std::string& text) {
        std::string log = Log();
        int n = 0;
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.ends_with("] - " + text)) ++n;
            start = end + 1;
        }
        return n;
    }

    qvtest::TempDir dir;
};

}  // namespace x6test
