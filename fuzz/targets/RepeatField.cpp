// One repeat field of a calendar entry or task: what loads must save, and the saved
// field must read back to the same rule, exception dates and class, to its last byte.
#include "PalmComm.h"
#include "PalmRepeat.h"
#include "StoreRoundTrip.h"

using namespace qvfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WorkFile("repeat.bin");
    if (!WriteFile(path, data, size)) Fail("cannot write %s", path.c_str());
    PmRepeatInfo info{};
    PmRepeatExtra extra;
    bool loaded;
    {
        PmDBUtil db;
        if (!db.Open(path.c_str(), PM_OPEN_READ)) Fail("cannot open %s", path.c_str());
        loaded = PmLoadRepeat(&db, &info, &extra);
    }
    {
        // Without a place for the extras the field reads the same.
        PmDBUtil db;
        if (!db.Open(path.c_str(), PM_OPEN_READ)) Fail("cannot open %s", path.c_str());
        PmRepeatInfo bare{};
        if (PmLoadRepeat(&db, &bare, nullptr) != loaded) Fail("reading without extras gives another result");
        if (loaded && !SameRepeat(info, bare)) Fail("reading without extras gives another rule");
    }
    if (!loaded) return 0;

    const std::string savedPath = WorkFile("repeat-saved.bin");
    {
        PmDBUtil db;
        if (!db.Open(savedPath.c_str(), PM_OPEN_CREATE)) Fail("cannot create %s", savedPath.c_str());
        if (!PmSaveRepeat(&db, &info, &extra)) Fail("a repeat field that loaded could not be saved");
    }
    const size_t savedSize = ReadFile(savedPath).size();
    PmDBUtil db;
    if (!db.Open(savedPath.c_str(), PM_OPEN_READ)) Fail("cannot open %s", savedPath.c_str());
    PmRepeatInfo again{};
    PmRepeatExtra extraAgain;
    if (!PmLoadRepeat(&db, &again, &extraAgain)) Fail("the saved repeat field does not load again");
    if (db.GetFilePosition() != savedSize) Fail("the saved repeat field is not read to its end");
    if (!SameRepeat(info, again)) Fail("the saved repeat field reads back another rule");
    if (!SameRepeatExtra(extra, extraAgain)) Fail("the saved repeat field reads back other exceptions or class");
    return 0;
}
