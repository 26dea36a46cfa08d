// The debug log of one test: written at the most detailed level into a folder of the
// test's own while the object lives, and switched off again after it.
#pragma once

#include <string>

#include "CxDebugUtil.h"
#include "TestUtil.h"

namespace qvtest {

class CapturedLog {
public:
    explicit CapturedLog(const TempDir& dir) : m_file(dir.file("appdebug.log")) {
        AppDebugLog.SetLogFolder(dir.folder().c_str());
        AppDebugLog.EnableLog(true);
        AppDebugLog.SetLogLevel(3);
    }
    ~CapturedLog() {
        AppDebugLog.EnableLog(false);
        AppDebugLog.SetLogFolder("");
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const { return ReadText(m_file); }
    void Clear() const { WriteText(m_file, ""); }

private:
    std::string m_file;
};

}  // namespace qvtest
