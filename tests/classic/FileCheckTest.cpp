// The content hash, the file identity and the last step of a ".dat" save (the check and
// the exchange), alone and through the stores' common base.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CapturedLog.h"
#include "PalmComm.h"
#include "PalmFileCheck.h"
#include "TestUtil.h"

// A group's name, or its number where it has none.
static std::string GroupName(gid_t gid) {
    const struct group* grp = getgrgid(gid);
    return grp ? grp->gr_name : std::to_string(gid);
}

// Names the results in failure messages.
void PrintTo(PmPutResult result, std::ostream* os) {
    static const char* const names[] = {"Placed", "PlacedKept",   "Changed",   "ChangedDuringSave", "CannotKeep",
                                        "Failed", "FailedPlaced", "Displaced", "SavedAgain"};
    *os << names[static_cast<int>(result)];
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

uint64_t HashOf(const Bytes& bytes, size_t piece) {
    PmContentHash hash;
    for (size_t at = 0; at < bytes.size(); at += piece)
        hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(hash.Length(), bytes.size());
    return hash.Final();
}

// n bytes; samples of other lengths differ from their first byte on (none is a part of another).
Bytes Sample(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + 7 + n) >> 3);
    return bytes;
}

// The same bytes hash alike in any pieces; any one bit changed, or one byte more, changes it.
TEST(PmContentHashTest, PiecesDoNotMatterEveryChangeDoes) {
    const Bytes bytes = Sample(200 * 1024 + 13);
    const uint64_t whole = HashOf(bytes, bytes.size());
    for (size_t piece : {1u, 7u, 8u, 4096u, 64u * 1024u + 3u}) EXPECT_EQ(HashOf(bytes, piece), whole) << piece;
    for (size_t at : {size_t{0}, size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        for (int bit : {0, 7}) {
            Bytes changed = bytes;
            changed[at] ^= static_cast<unsigned char>(1 << bit);
            EXPECT_NE(HashOf(changed, 4096), whole) << at << " bit " << bit;
        }
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_NE(HashOf(longer, 4096), whole);
    PmContentHash hash;
    hash.Add(bytes.data(), 100);
    hash.Reset();
    hash.Add(bytes.data(), bytes.size());
    EXPECT_EQ(hash.Length(), bytes.size());
    EXPECT_EQ(hash.Final(), whole);
}

class FileCheckTest : public ::testing::Test {
protected:
    // The store's file, opened and remembered as a load leaves it, and the new file beside it.
    void SetUp() override {
        qvtest::WriteBytes(store, old);
        fd = open(store.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        PmContentHash hash;
        ASSERT_TRUE(PmHashFile(fd, 0, &hash));
        remembered.bSet = true;
        remembered.id = PmFileId::Of(st);
        remembered.nHash = hash.Final();
        qvtest::WriteBytes(fresh, ours);
    }
    void TearDown() override { close(fd); }

    // The store afresh, alone in its folder, and a log that an ordinary user may write too.
    void AloneWithALogForAnyone(const qvtest::TempDir& logDir, const qvtest::CapturedLog& log) {
        TearDown();
        SetUp();
        fs::remove(fresh);
        chmod(logDir.path().c_str(), 0777);
        log.Clear();
        chmod(logDir.file("appdebug.log").c_str(), 0666);
    }

public:  // for the cases' lambdas
    // Another program's save by rename over the store's path.
    void SaveTheirs() {
        qvtest::WriteBytes(dir.file("theirs.tmp"), theirs);
        ASSERT_EQ(rename(dir.file("theirs.tmp").c_str(), store.c_str()), 0);
    }
    // Its second save by rename, over the first.
    void SaveTheirsAgain() {
        qvtest::WriteBytes(dir.file("newest.tmp"), newest);
        ASSERT_EQ(rename(dir.file("newest.tmp").c_str(), store.c_str()), 0);
    }
    // Its same-size write through the descriptor it holds, wherever the file's name went.
    void WriteThroughItsDescriptor() {
        ASSERT_EQ(pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
    }
    // Another program's same-size write in place, its modification time put back.
    void WriteInPlaceTimeBack() {
        struct stat before {};
        ASSERT_EQ(stat(store.c_str(), &before), 0);
        qvtest::PastChangeTimeOf(store);
        const int other = open(store.c_str(), O_WRONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(pwrite(other, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
        timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(futimens(other, times), 0);
        close(other);
    }

    qvtest::TempDir dir;
    std::string store = dir.file("store.dat");
    std::string fresh = dir.file("store.dat.saving-test");
    Bytes old = Sample(3000), ours = Sample(3100), theirs = Sample(2900), newest = Sample(2800);
    Bytes changed = [this] {
        Bytes b = old;
        b[10] ^= 0x5A;
        return b;
    }();
    int fd = -1;
    PmFileStamp remembered;
};

// Stands in for another program, and for the file system's renames and file times.
class Seam : public PmFileCheckSeam {
public:
    void BeforeFinalCheck() override {
        if (beforeFinalCheck) beforeFinalCheck();
    }
    void BeforeExchange() override {
        if (beforeExchange) beforeExchange();
    }
    void AfterPlaced() override {
        if (afterPlaced) afterPlaced();
    }
    void AfterKeptAside() override {
        if (afterKeptAside) afterKeptAside();
    }
    // A file system that reads nothing of a file renamed over (FAT through FUSE), from the
    // given read of the opened file on; or gives back other bytes than were written to the
    // copy kept beside the store.
    // With endAfterCopied, the process ends once the copy has written that many bytes of the
    // file (its second whole read).
    ssize_t Read(int fd, void* p, size_t n, uint64_t at) override {
        const bool opened = fd == openedFd || (!openedPath.empty() && PathOf(fd) == openedPath);
        if (opened && at == 0) ++openedReads;
        if (opened && readsNothingFrom > 0 && openedReads >= readsNothingFrom) return 0;
        if (opened && endAfterCopied > 0 && openedReads == 2) {
            if (at >= endAfterCopied) _exit(0);
            n = std::min<size_t>(n, static_cast<size_t>(endAfterCopied - at));
        }
        const ssize_t r = PmFileCheckSeam::Read(fd, p, n, at);
        if (keptReadsOtherBytes && r > 0 && !opened && PathOf(fd).find(".kept-") != std::string::npos)
            static_cast<unsigned char*>(p)[0] ^= 1;
        return r;
    }
    static std::string PathOf(int fd) {
        std::error_code ec;
        return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    }
    int Rename(const char* from, const char* to, unsigned flags) override {
        const bool exchange = flags & RENAME_EXCHANGE;
        if (exchange && exchangeErrno) return errno = exchangeErrno, -1;
        if (exchanged && putBackErrno) return errno = putBackErrno, -1;
        if (exchanged && beforePutBack) std::exchange(beforePutBack, nullptr)();
        const int rc = PmFileCheckSeam::Rename(from, to, flags);
        exchanged = exchanged || (exchange && rc == 0);
        if (exchange && rc == 0 && removeDisplaced) unlink(from);
        return rc;
    }
    // A file system that keeps no file times (FAT through FUSE): every time reads the same.
    int Stat(int fd, struct stat* st) override {
        if (statErrno) return errno = statErrno, -1;
        const int rc = PmFileCheckSeam::Stat(fd, st);
        if (timeless) st->st_mtim = st->st_ctim = timespec{1000000000, 0};
        return rc;
    }

    std::function<void()> beforeFinalCheck, beforeExchange, afterPlaced, afterKeptAside;
    int openedFd = -1;
    std::string openedPath;  // or the file the store opened, while it has this name
    int readsNothingFrom = 0;  // the whole reads of the opened file, counted from 1
    uint64_t endAfterCopied = 0;
    std::function<int(int, uint64_t)> allocate;
    int openedReads = 0;
    bool keptReadsOtherBytes = false;
    std::function<void()> beforePutBack;  // right before the first rename after the exchange
    // No links (FAT): a second name of a file fails so.
    int Link(const char* from, const char* to) override {
        if (linkErrno) return errno = linkErrno, -1;
        return PmFileCheckSeam::Link(from, to);
    }
    // No room for a copy, or no allocation (FAT through FUSE): it fails so.
    int Allocate(int fd, uint64_t size) override {
        if (allocate) return allocate(fd, size);
        if (allocateErrno) return errno = allocateErrno, -1;
        return PmFileCheckSeam::Allocate(fd, size);
    }

    int exchangeErrno = 0;   // the exchange fails so
    int linkErrno = 0;
    int allocateErrno = 0;
    int putBackErrno = 0;    // a rename after the exchange fails so
    bool removeDisplaced = false;  // the displaced file is removed right after the exchange
    bool timeless = false;
    int statErrno = 0;  // the file's identity cannot be taken so
    bool exchanged = false;
};

enum class At { Ours, Old, Theirs, Newest, Changed, Nothing };

struct PutCase {
    const char* what;
    bool checked;
    std::function<void(FileCheckTest&, Seam&)> arrange;
    PmPutResult result;
    int err;       // errno of a failure
    At atPath;     // what the store's path holds after
    At atNewPath;  // what the new file's name holds after
    At kept = At::Nothing;  // what the file kept beside the store holds
};

TEST_F(FileCheckTest, PutNewFile) {
    using R = PmPutResult;
    auto exchangeUnsupported = [](Seam& s) { s.exchangeErrno = EINVAL; };
    auto noLinks = [](Seam& s) {
        s.exchangeErrno = EINVAL;
        s.linkErrno = EPERM;
    };
    const PutCase cases[] = {
        {"not checked", false, nullptr, R::Placed, 0, At::Ours, At::Nothing},
        {"checked, nobody else", true, nullptr, R::Placed, 0, At::Ours, At::Nothing},
        {"written in place after the load", true,
         [](FileCheckTest& t, Seam&) { qvtest::WriteBytes(t.store, t.changed); }, R::Changed, 0, At::Changed,
         At::Ours},
        {"written in place, time put back, during the check", true,
         [](FileCheckTest& t, Seam& s) { s.beforeFinalCheck = [&t] { t.WriteInPlaceTimeBack(); }; }, R::Changed, 0,
         At::Changed, At::Ours},
        {"written in place, time put back, right before the exchange", true,
         [](FileCheckTest& t, Seam& s) { s.beforeExchange = [&t] { t.WriteInPlaceTimeBack(); }; },
         R::ChangedDuringSave, 0, At::Changed, At::Ours},
        {"no file times, written in place right before the exchange", true,
         [](FileCheckTest& t, Seam& s) {
             s.timeless = true;
             s.beforeExchange = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::ChangedDuringSave, 0, At::Changed, At::Ours},
        {"written in place once the new file is in place", true,
         [](FileCheckTest& t, Seam& s) { s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); }; },
         R::ChangedDuringSave, 0, At::Changed, At::Ours},
        {"saved over during the check", true,
         [](FileCheckTest& t, Seam& s) { s.beforeFinalCheck = [&t] { t.SaveTheirs(); }; }, R::Changed, 0,
         At::Theirs, At::Ours},
        {"saved over right before the exchange", true,
         [](FileCheckTest& t, Seam& s) { s.beforeExchange = [&t] { t.SaveTheirs(); }; }, R::ChangedDuringSave, 0,
         At::Theirs, At::Ours},
        {"saved over right before the exchange, and again before the put-back", true,
         [](FileCheckTest& t, Seam& s) {
             s.beforeExchange = [&t] { t.SaveTheirs(); };
             s.beforePutBack = [&t] { t.SaveTheirsAgain(); };
         },
         R::SavedAgain, 0, At::Newest, At::Theirs},
        {"written in place once the new file is in place, and saved over before the put-back", true,
         [](FileCheckTest& t, Seam& s) {
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
             s.beforePutBack = [&t] { t.SaveTheirsAgain(); };
         },
         R::SavedAgain, 0, At::Newest, At::Changed},
        {"the exchange unsupported", true, [=](FileCheckTest&, Seam& s) { exchangeUnsupported(s); }, R::Placed, 0,
         At::Ours, At::Nothing},
        {"the exchange not in this kernel", true, [](FileCheckTest&, Seam& s) { s.exchangeErrno = ENOSYS; },
         R::Placed, 0, At::Ours, At::Nothing},
        {"the exchange unsupported, written in place during the check", true,
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EOPNOTSUPP;
             s.beforeFinalCheck = [&t] { t.WriteInPlaceTimeBack(); };
         },
         R::Changed, 0, At::Changed, At::Ours},
        {"the exchange unsupported, no file times, written in place after the check", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.timeless = true;
             s.beforeExchange = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"the exchange unsupported, written in place once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"the exchange unsupported, no file times, written in place once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.timeless = true;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"the exchange denied", true, [](FileCheckTest&, Seam& s) { s.exchangeErrno = EACCES; }, R::Failed, EACCES,
         At::Old, At::Ours},
        {"the replaced file unread once the new file is in place", true,
         [](FileCheckTest&, Seam& s) { s.afterPlaced = [&s] { s.statErrno = EIO; }; }, R::Failed, EIO, At::Old,
         At::Ours},
        {"the exchange unsupported, the replaced file unread once the new file is in place", true,
         [=](FileCheckTest&, Seam& s) {
             exchangeUnsupported(s);
             s.afterPlaced = [&s] { s.statErrno = EIO; };
         },
         R::FailedPlaced, EIO, At::Ours, At::Nothing, At::Old},
        // Without the exchange the file at the path is kept under a second name before the
        // rename, or where there are no links, room for its copy is taken first.
        {"the exchange unsupported, saved over right before the exchange", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.beforeExchange = [&t] { t.SaveTheirs(); };
         },
         R::ChangedDuringSave, 0, At::Theirs, At::Ours},
        {"the exchange unsupported, no room for a copy, written in place once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.allocateErrno = ENOSPC;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"no exchange, no links", true,
         [=](FileCheckTest&, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
         },
         R::Placed, 0, At::Ours, At::Nothing},
        {"no exchange, no links, written in place once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"no exchange, no links, no allocation, written in place once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
             s.allocateErrno = EOPNOTSUPP;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, 0, At::Ours, At::Nothing, At::Changed},
        {"no exchange, no links, the replaced file unread once the new file is in place", true,
         [=](FileCheckTest&, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
             s.afterPlaced = [&s] { s.statErrno = EIO; };
         },
         R::FailedPlaced, EIO, At::Ours, At::Nothing},
        {"no exchange, no links, no room for a copy", true,
         [=](FileCheckTest&, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
             s.allocateErrno = ENOSPC;
         },
         R::CannotKeep, ENOSPC, At::Old, At::Ours},
        // The last check comes again once the file is kept aside, right before the rename.
        {"no exchange, saved over while kept aside", true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.afterKeptAside = [&t] { t.SaveTheirs(); };
         },
         R::ChangedDuringSave, 0, At::Theirs, At::Ours},
        {"no exchange, no links, saved over while kept aside", true,
         [=](FileCheckTest& t, Seam& s) {
             noLinks(s);
             s.afterKeptAside = [&t] { t.SaveTheirs(); };
         },
         R::ChangedDuringSave, 0, At::Theirs, At::Ours},
        {"no exchange, no links, no allocation, saved over while kept aside", true,
         [=](FileCheckTest& t, Seam& s) {
             noLinks(s);
             s.allocateErrno = EOPNOTSUPP;
             s.afterKeptAside = [&t] { t.SaveTheirs(); };
         },
         R::ChangedDuringSave, 0, At::Theirs, At::Ours},
        // The copy holds what it read of the file: a write the times do not show is seen there.
        {"no exchange, no links, no file times, written in place after the check", true,
         [=](FileCheckTest& t, Seam& s) {
             noLinks(s);
             s.timeless = true;
             s.beforeExchange = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::ChangedDuringSave, 0, At::Changed, At::Ours},
        // A file system that reads nothing of the file renamed over: nothing is named as kept
        // that does not hold that file.
        {"no exchange, no links, the replaced file reads nothing once the new file is in place", true,
         [=](FileCheckTest& t, Seam& s) {
             noLinks(s);
             s.openedFd = t.fd;
             s.readsNothingFrom = 3;
         },
         R::FailedPlaced, EIO, At::Ours, At::Nothing},
        {"no exchange, no links, written in place once the new file is in place, the copy reads nothing", true,
         [=](FileCheckTest& t, Seam& s) {
             noLinks(s);
             s.openedFd = t.fd;
             s.readsNothingFrom = 4;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         R::PlacedKept, EIO, At::Ours, At::Nothing},
        {"no exchange, no links, written in place once the new file is in place, the copy reads back otherwise",
         true,
         [=](FileCheckTest& t, Seam& s) {
             exchangeUnsupported(s);
             s.linkErrno = EPERM;
             s.afterPlaced = [&t, &s] {
                 t.WriteThroughItsDescriptor();
                 s.keptReadsOtherBytes = true;
             };
         },
         R::PlacedKept, EIO, At::Ours, At::Nothing},
        {"saved over, and theirs cannot be put back", true,
         [](FileCheckTest& t, Seam& s) {
             s.beforeExchange = [&t] { t.SaveTheirs(); };
             s.putBackErrno = EIO;
         },
         R::Displaced, EIO, At::Ours, At::Theirs},
        {"the displaced file gone before it is checked", true,
         [](FileCheckTest&, Seam& s) { s.removeDisplaced = true; }, R::FailedPlaced, ENOENT, At::Ours, At::Nothing},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Seam seam;
        if (c.arrange) c.arrange(*this, seam);
        // The load took the file's identity through the same file system.
        struct stat st {};
        ASSERT_EQ(PmStatFile(fd, &st), 0);
        remembered.id = PmFileId::Of(st);
        errno = 0;
        std::string kept = "not set";
        const PmPutResult result =
            PmPutNewFile(fd, c.checked ? &remembered : nullptr, store.c_str(), fresh, store, &kept);
        const int err = errno;
        EXPECT_EQ(result, c.result);
        if (c.err) {
            EXPECT_EQ(err, c.err);
        }
        auto holds = [&](const std::string& path, At what) {
            switch (what) {
            case At::Nothing: return !fs::exists(path);
            case At::Ours: return qvtest::ReadBytes(path) == ours;
            case At::Old: return qvtest::ReadBytes(path) == old;
            case At::Theirs: return qvtest::ReadBytes(path) == theirs;
            case At::Newest: return qvtest::ReadBytes(path) == newest;
            case At::Changed: return qvtest::ReadBytes(path) == changed;
            }
            return false;
        };
        EXPECT_TRUE(holds(store, c.atPath));
        EXPECT_TRUE(holds(fresh, c.atNewPath));
        // The file named as kept: the new file's name where another program's file stays
        // there, a file beside the store where a rename replaced a file it wrote.
        if (c.kept != At::Nothing) {
            EXPECT_EQ(kept.rfind(store + ".kept-", 0), 0u) << kept;
            EXPECT_TRUE(holds(kept, c.kept));
        } else if (result == R::Displaced || result == R::SavedAgain) {
            EXPECT_EQ(kept, fresh);
        } else {
            EXPECT_EQ(kept, "");
        }
        // Nothing else is left beside the store.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().string();
            if (name.find(".kept-") == std::string::npos) continue;
            EXPECT_EQ(name, kept);
            fs::remove(name);
        }
    }
}

// The identity tells a file untouched from one written with its time put back.
TEST_F(FileCheckTest, TheChangeTimeShowsAWriteWithItsTimePutBack) {
    struct stat st {};
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    EXPECT_TRUE(PmFileId::Of(st).SameFileUntouched(remembered.id));
    WriteInPlaceTimeBack();
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    const PmFileId now = PmFileId::Of(st);
    EXPECT_TRUE(now.SameFile(remembered.id));
    EXPECT_EQ(now.nMtimeSec, remembered.id.nMtimeSec);
    EXPECT_EQ(now.nMtimeNsec, remembered.id.nMtimeNsec);
    EXPECT_FALSE(now.SameFileUntouched(remembered.id));
}

// The smallest store: its load reads the whole file, its save writes given bytes.
class Store : public PmDBUtil {
public:
    bool Load(const std::string& path) {
        Bytes all(static_cast<size_t>(fs::file_size(path)));
        const bool ok = OpenToLoad(path.c_str()) && ReadRaw(all.data(), static_cast<int>(all.size())) &&
                        RememberLoadedFile();
        Close();
        return ok;
    }
    bool Save(const std::string& path, const Bytes& bytes) {
        const bool ok = BeginReplace(path.c_str()) && WriteRaw(bytes.data(), static_cast<int>(bytes.size())) &&
                        CommitReplace();
        Close();
        return ok;
    }
    std::vector<std::string> LeftoverPaths() const {
        std::vector<std::string> paths;
        for (const PmLeftover& file : LeftoverFiles()) paths.push_back(file.strPath);
        return paths;
    }
};

// Whether a failed save left the store's file as it was, and the line that says why; a
// save that succeeded saves again ("Update More").
TEST_F(FileCheckTest, ASaveTellsWhetherItLeftTheFileAsItWas) {
    const struct {
        const char* what;
        std::function<void(FileCheckTest&, Seam&)> arrange;
        bool saved;
        bool leftAsItWas;
        PmSaveCause cause;  // what the result page is told
        std::string line;
        At atPath;
        std::string keptPrefix = {};  // the name of the file kept beside the store, up to its random end
        At kept = At::Nothing;   // what it holds
    } cases[] = {
        {"nobody else", nullptr, true, false, PmSaveCause::None, "", At::Ours},
        {"saved over right before the exchange",
         [](FileCheckTest& t, Seam& s) { s.beforeExchange = [&t] { t.SaveTheirs(); }; }, false, true,
         PmSaveCause::ChangedDuringSave,
         store + " " + kPmChangedElsewhere, At::Theirs},
        {"the exchange denied", [](FileCheckTest&, Seam& s) { s.exchangeErrno = EACCES; }, false, true,
         PmSaveCause::FolderNotWritable,
         "Failed to put the saved content in place of " + store + ": Permission denied.", At::Old},
        {"the displaced file gone before it is checked", [](FileCheckTest&, Seam& s) { s.removeDisplaced = true; },
         false, false, PmSaveCause::ReadWriteError,
         "The saved content is in place of " + store +
             ", but the file it replaced could not be checked: No such file or directory.",
         At::Ours},
        {"saved over, and theirs cannot be put back",
         [](FileCheckTest& t, Seam& s) {
             s.beforeExchange = [&t] { t.SaveTheirs(); };
             s.putBackErrno = EIO;
         },
         false, false, PmSaveCause::ChangedDuringSave,
         store + " was replaced by another program during the save, and its file could not be put back: it is kept as " +
             store + ".saving-",
         At::Ours, store + ".saving-", At::Theirs},
        {"saved over right before the exchange, and again before the put-back",
         [](FileCheckTest& t, Seam& s) {
             s.beforeExchange = [&t] { t.SaveTheirs(); };
             s.beforePutBack = [&t] { t.SaveTheirsAgain(); };
         },
         false, true, PmSaveCause::ChangedDuringSave,
         store + " was replaced by another program during the save, and its file could not be put back: it is kept as " +
             store + ".saving-",
         At::Newest, store + ".saving-", At::Theirs},
        {"the exchange unsupported, written in place once the new file is in place",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         true, false, PmSaveCause::ChangedDuringSave,
         store + " was written by another program during the save, after the saved content replaced it: that "
                 "program's file is kept as " + store + ".kept-",
         At::Ours, store + ".kept-", At::Changed},
        {"no exchange, no links, written in place once the new file is in place",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.afterPlaced = [&t] { t.WriteThroughItsDescriptor(); };
         },
         true, false, PmSaveCause::ChangedDuringSave,
         store + " was written by another program during the save, after the saved content replaced it: that "
                 "program's file is kept as " + store + ".kept-",
         At::Ours, store + ".kept-", At::Changed},
        // A file system where a write through the replaced file's descriptor reaches the
        // path (FAT through FUSE): the save is not told as done.
        {"no exchange, written in place once the new file is in place, and at the path",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.afterPlaced = [&t] {
                 t.WriteThroughItsDescriptor();
                 qvtest::WriteBytes(t.store, t.changed);
             };
         },
         false, false, PmSaveCause::ChangedDuringSave,
         store + " was written by another program during the save, after the saved content replaced it, and no "
                 "longer holds the saved content: that program's file is kept as " + store + ".kept-",
         At::Changed, store + ".kept-", At::Changed},
        // That program's write went with the replaced file: the save is not told as done.
        {"no exchange, no links, written in place once the new file is in place, the copy reads back otherwise",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.afterPlaced = [&t, &s] {
                 t.WriteThroughItsDescriptor();
                 s.keptReadsOtherBytes = true;
             };
         },
         false, false, PmSaveCause::ChangedDuringSave,
         store + " was written by another program during the save, after the saved content replaced it, and its "
                 "content could not be kept beside it: Input/output error.",
         At::Ours},
        {"no exchange, no links, no room for a copy",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.allocateErrno = ENOSPC;
         },
         false, true, PmSaveCause::NoRoomForKeptCopy,
         "Failed to save " + store + ": its file system cannot exchange two files, and the file the save would "
                                     "replace could not be kept beside it: No space left on device.",
         At::Old},
        {"no exchange, the replaced file unread once the new file is in place",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.afterPlaced = [&s] { s.statErrno = EIO; };
         },
         false, false, PmSaveCause::ReadWriteError,
         "The saved content is in place of " + store + ", but the file it replaced could not be checked: "
                                                       "Input/output error; that file is kept as " + store + ".kept-",
         At::Ours, store + ".kept-", At::Old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir logDir;
        qvtest::CapturedLog log(logDir);
        TearDown();
        SetUp();
        Store db;
        ASSERT_TRUE(db.Load(store)) << log.Text();
        EXPECT_TRUE(db.SaveLeftFileAsItWas());
        {
            Seam seam;
            if (c.arrange) c.arrange(*this, seam);
            EXPECT_EQ(db.Save(store, ours), c.saved) << log.Text();
        }
        EXPECT_EQ(db.SaveLeftFileAsItWas(), c.leftAsItWas);
        EXPECT_EQ(db.SaveCause(), c.cause);
        if (!c.line.empty()) {
            EXPECT_NE(log.Text().find("[!!!] - " + c.line), std::string::npos) << log.Text();
        }
        auto bytesOf = [&](At what) {
            switch (what) {
            case At::Ours: return ours;
            case At::Old: return old;
            case At::Theirs: return theirs;
            case At::Newest: return newest;
            case At::Changed: return changed;
            case At::Nothing: break;
            }
            return Bytes{};
        };
        EXPECT_EQ(qvtest::ReadBytes(store), bytesOf(c.atPath));
        const std::string keptFile = db.SaveKeptFile();
        EXPECT_EQ(keptFile.rfind(c.keptPrefix, 0), 0u) << keptFile;
        EXPECT_EQ(keptFile.empty(), c.keptPrefix.empty()) << keptFile;
        if (c.saved) {
            EXPECT_TRUE(db.Save(store, theirs)) << log.Text();
            EXPECT_EQ(qvtest::ReadBytes(store), theirs);
            EXPECT_FALSE(db.SaveLeftFileAsItWas());
        }
        // Only the file kept for another program is left beside the store.
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().string();
            if ((name.find(".saving-") != std::string::npos && name != fresh) || name.find(".kept-") != std::string::npos)
                beside.push_back(name);
        }
        EXPECT_EQ(beside, keptFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{keptFile});
        if (!keptFile.empty()) {
            EXPECT_EQ(qvtest::ReadBytes(keptFile), bytesOf(c.kept));
        }
        for (const std::string& name : beside) fs::remove(name);
    }
}

// Every file a save leaves beside the store, the new store file and the copy it keeps of
// another program's write, has the store's owner, group and mode, where the saver may give
// them; a group it could not give gets none of the store's group rights. The store then
// loads again.
TEST_F(FileCheckTest, WhatASaveLeavesHasTheStoresOwnerGroupAndMode) {
    const uid_t nobody = 65534;
    const struct {
        const char* what;
        bool ordinary;  // saved with an ordinary user's rights (nobody's), else root's
        uid_t uid;
        gid_t gid;
        mode_t mode;  // the store's
        gid_t leftGid;
        mode_t leftMode;  // what the save leaves has
    } cases[] = {
        {"root saves another user's store", false, 4321, 4322, 0640, 4322, 0640},
        {"a user saves a store of a group the user is not in", true, nobody, 4322, 0664, nobody, 0604},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        qvtest::TempDir logDir;
        qvtest::CapturedLog log(logDir);
        chmod(logDir.path().c_str(), 0777);
        chmod(dir.path().c_str(), 0777);
        ASSERT_EQ(chown(store.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(store.c_str(), c.mode), 0);
        std::string kept;
        PmSaveNotes notes;
        const auto saveAndReload = [&] {
            Store db;
            if (!db.Load(store)) return false;
            // No exchange and no links: the other program's write is kept in a copy.
            Seam seam;
            seam.exchangeErrno = EINVAL;
            seam.linkErrno = EPERM;
            seam.afterPlaced = [this] { WriteThroughItsDescriptor(); };
            if (!db.Save(store, ours)) return false;
            kept = db.SaveKeptFile();
            notes = db.SaveNotes();
            Store again;
            return again.Load(store);
        };
        if (c.ordinary) {
            qvtest::OrdinaryFileRights rights;
            ASSERT_TRUE(rights.Works());
            ASSERT_TRUE(saveAndReload()) << log.Text();
        } else {
            ASSERT_TRUE(saveAndReload()) << log.Text();
        }
        ASSERT_NE(kept, "");
        EXPECT_EQ(qvtest::ReadBytes(kept), changed);
        EXPECT_EQ(qvtest::ReadBytes(store), ours);
        for (const std::string& left : {store, kept}) {
            SCOPED_TRACE(left);
            struct stat st {};
            ASSERT_EQ(stat(left.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.uid);
            EXPECT_EQ(st.st_gid, c.leftGid);
            EXPECT_EQ(st.st_mode & 07777, c.leftMode);
        }
        // A group the saved file could not be given is told, with the one it has instead.
        if (c.leftGid != c.gid) {
            EXPECT_EQ(notes.strLostGroup, GroupName(c.gid));
            EXPECT_EQ(notes.strGivenGroup, GroupName(c.leftGid));
            EXPECT_NE(log.Text().find("[!!!] - The saved file " + store + " could not be given the group " +
                                      GroupName(c.gid) + " of the file it replaced (this user is not in it): it has "
                                      "the group " + GroupName(c.leftGid) +
                                      " instead, without the rights the file gave its group."),
                      std::string::npos)
                << log.Text();
        } else {
            EXPECT_EQ(notes.strLostGroup, "");
            EXPECT_EQ(notes.strGivenGroup, "");
        }
        fs::remove(kept);
    }
}

// A store that this user cannot replace by a rename is refused at the load, with a line in
// the words of the other load refusals, and nothing is made beside it: a folder with the
// sticky bit and another user's store (loaded as an ordinary user), or an append-only
// folder. The user's own store there, or one in the user's own sticky folder, loads.
TEST_F(FileCheckTest, AStoreThisUserCannotReplaceIsRefusedAtTheLoad) {
    const uid_t nobody = 65534;
    const struct {
        const char* what;
        uid_t fileOwner, folderOwner;
        bool appendOnly;
        std::string line;  // empty where it loads
    } cases[] = {
        {"sticky folder, another user's store", 4321, 0, false, "Failed to open " + store + kPmStickyFolder},
        {"sticky folder, the user's own store", nobody, 0, false, ""},
        {"the user's own sticky folder, another user's store", 4321, nobody, false, ""},
        {"append-only folder", nobody, 0, true, "Failed to open " + store + kPmAppendOnlyFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir logDir;
        qvtest::CapturedLog log(logDir);
        AloneWithALogForAnyone(logDir, log);
        ASSERT_EQ(chown(dir.path().c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        ASSERT_EQ(chown(store.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chmod(store.c_str(), 0666), 0);
        if (c.appendOnly && !qvtest::SetAppendOnly(dir.path(), true)) {
            GTEST_SKIP() << "the test folder's file system cannot make a folder append-only";
        }
        const int result = qvtest::AsOrdinaryUser([&] {
            Store db;
            if (db.Load(store)) return db.Save(store, ours) && c.line.empty() ? 0 : 1;
            return db.LoadRefusal() == c.line ? 0 : 2;
        });
        if (c.appendOnly) qvtest::SetAppendOnly(dir.path(), false);
        ASSERT_NE(result, -1) << "could not give up root's rights";
        EXPECT_EQ(result, 0) << log.Text();
        if (!c.line.empty()) {
            EXPECT_NE(log.Text().find("[!!!] - " + c.line), std::string::npos) << log.Text();
            EXPECT_EQ(qvtest::ReadBytes(store), old);
        } else {
            EXPECT_EQ(qvtest::ReadBytes(store), ours);
        }
        // Nothing is left beside the store.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().string(), store);
        }
        chown(dir.path().c_str(), 0, 0);
    }
}

// A save that cannot replace the store after all (another user's store in a sticky folder,
// loaded with root's rights and saved with an ordinary user's, or a folder made append-only
// after the load) fails with that cause, removes what it made, and names in its own result,
// and at level 0, what it could not remove.
TEST_F(FileCheckTest, ASaveThatCannotReplaceTheStoreNamesWhatItLeft) {
    enum class Folder { Sticky, AppendOnly };
    enum class Left { Nothing, Kept, New, KeptAndNew };
    const struct {
        const char* what;
        Folder folder;
        bool exchange, links;
        Left left;
    } cases[] = {
        {"sticky folder", Folder::Sticky, true, true, Left::Nothing},
        // The store's second name is the other user's file: not this user's to remove.
        {"sticky folder, no exchange", Folder::Sticky, false, true, Left::Kept},
        {"sticky folder, no exchange, no links", Folder::Sticky, false, false, Left::Nothing},
        {"append-only folder", Folder::AppendOnly, true, true, Left::New},
        {"append-only folder, no exchange", Folder::AppendOnly, false, true, Left::KeptAndNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir logDir;
        qvtest::CapturedLog log(logDir);
        AloneWithALogForAnyone(logDir, log);
        chmod(dir.path().c_str(), c.folder == Folder::Sticky ? 01777 : 0777);
        if (c.folder == Folder::Sticky) {
            ASSERT_EQ(chmod(store.c_str(), 0666), 0);
            ASSERT_EQ(chown(store.c_str(), 4321, 4321), 0);
        }
        // Loaded with root's rights, which may replace any file.
        Store db;
        ASSERT_TRUE(db.Load(store)) << log.Text();
        bool saved = true;
        if (c.folder == Folder::AppendOnly) {
            if (!qvtest::SetAppendOnly(dir.path(), true)) {
                GTEST_SKIP() << "the test folder's file system cannot make a folder append-only";
            }
            Seam seam;
            if (!c.exchange) seam.exchangeErrno = EINVAL;
            saved = db.Save(store, ours);
            qvtest::SetAppendOnly(dir.path(), false);
        } else {
            // Saved with the kernel's rights of an ordinary user for this thread's file accesses.
            qvtest::OrdinaryFileRights rights;
            ASSERT_TRUE(rights.Works());
            Seam seam;
            if (!c.exchange) seam.exchangeErrno = EINVAL;
            if (!c.links) seam.linkErrno = EPERM;
            saved = db.Save(store, ours);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(db.SaveLeftFileAsItWas());
        EXPECT_EQ(db.SaveCause(), PmSaveCause::NotReplaceable) << log.Text();
        EXPECT_EQ(qvtest::ReadBytes(store), old);
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().string() != store) beside.push_back(entry.path().string());
        std::sort(beside.begin(), beside.end());
        std::vector<std::string> named = db.SaveNotes().leftFiles;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, beside);
        const bool kept = c.left == Left::Kept || c.left == Left::KeptAndNew;
        const bool fresh = c.left == Left::New || c.left == Left::KeptAndNew;
        ASSERT_EQ(beside.size(), (kept ? 1u : 0u) + (fresh ? 1u : 0u)) << ::testing::PrintToString(beside);
        for (const std::string& name : beside) {
            const bool isKept = name.rfind(store + ".kept-", 0) == 0;
            EXPECT_TRUE(isKept ? kept : fresh && name.rfind(store + ".saving-", 0) == 0) << name;
            EXPECT_NE(log.Text().find("[!!!] - " + name + ", which the save made beside " + store +
                                      ", could not be removed"),
                      std::string::npos)
                << log.Text();
            fs::remove(name);
        }
        chown(store.c_str(), 0, 0);
    }
}

// A save that did not end leaves files beside the store: the next load names each at
// level 0 as what it is (a file that may hold Palm Desktop data, a second name of the
// store's own file, or one that holds no whole store) and removes none, and the store saves
// and loads again with them beside it. The save runs in a child process that ends at the
// case's moment; whenever it ends, a whole store stands at the path.
TEST_F(FileCheckTest, WhatAnInterruptedSaveLeftIsNamedAtTheNextLoad) {
    using K = PmLeftover::Kind;
    const struct {
        const char* what;
        std::function<void(FileCheckTest&, Seam&)> arrange;  // where the save ends
        const char* infix;  // the name of what is left, after the store's
        Bytes left;         // what it holds
        Bytes atPath;
        K kind;
    } cases[] = {
        {"ended before its new file was put in place",
         [](FileCheckTest&, Seam& s) { s.beforeExchange = [] { _exit(0); }; }, ".saving-", ours, old,
         K::MayHoldData},
        {"ended before another program's file went back",
         [](FileCheckTest& t, Seam& s) {
             s.beforeExchange = [&t] { t.SaveTheirs(); };
             s.beforePutBack = [] { _exit(0); };
         },
         ".saving-", theirs, ours, K::MayHoldData},
        {"no exchange, ended once the file was kept aside by a link",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.afterKeptAside = [] { _exit(0); };
         },
         ".kept-", old, old, K::SecondNameOfStore},
        {"no exchange, ended once its file was in place, after another program's write",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.afterPlaced = [&t] {
                 t.WriteThroughItsDescriptor();
                 _exit(0);
             };
         },
         ".kept-", changed, ours, K::MayHoldData},
        {"no exchange, no links, ended once room for the copy was taken",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.allocate = [](int fd, uint64_t size) -> int {
                 if (fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) _exit(0);
                 // No allocation here: the room a copy that ended early had taken.
                 const Bytes zeros(static_cast<size_t>(size), 0);
                 _exit(write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size()) ? 0 : 4);
             };
         },
         ".kept-", Bytes(old.size(), 0), old, K::HoldsNoStore},
        {"no exchange, no links, no allocation, ended partway through the copy",
         [](FileCheckTest& t, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.allocateErrno = EOPNOTSUPP;
             s.openedPath = t.store;
             s.endAfterCopied = 1000;
         },
         ".kept-", Bytes(old.begin(), old.begin() + 1000), old, K::HoldsNoStore},
        {"no exchange, no links, ended once the file was kept aside by a copy",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.afterKeptAside = [] { _exit(0); };
         },
         ".kept-", old, old, K::MayHoldData},
        {"no exchange, no links, ended once its file was in place",
         [](FileCheckTest&, Seam& s) {
             s.exchangeErrno = EINVAL;
             s.linkErrno = EPERM;
             s.afterPlaced = [] { _exit(0); };
         },
         ".kept-", old, ours, K::MayHoldData},
    };
    // Files of other names, which are not named (the fixture's new file among them).
    const std::vector<std::string> others = {fresh, dir.file("store.dat.saving-abc"), dir.file("store.dat.kept-abcdefg"),
                                             dir.file("other.dat.kept-abcdef"), dir.file("store.dat.kept-abc.ef")};
    for (const std::string& other : others) qvtest::WriteBytes(other, old);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store db;
            Seam seam;
            c.arrange(*this, seam);
            _exit(db.Load(store) && db.Save(store, ours) ? 2 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not end at its moment";
        // The case's file, and the new file where the save ended before its rename.
        std::vector<std::string> beside, lefts;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().string();
            if ((name.find(".saving-") != std::string::npos || name.find(".kept-") != std::string::npos) &&
                std::find(others.begin(), others.end(), name) == others.end()) {
                beside.push_back(name);
                if (name.rfind(store + c.infix, 0) == 0) lefts.push_back(name);
            }
        }
        std::sort(beside.begin(), beside.end());
        ASSERT_EQ(lefts.size(), 1u) << ::testing::PrintToString(beside);
        const std::string left = lefts[0];
        EXPECT_EQ(qvtest::ReadBytes(left), c.left);
        EXPECT_EQ(qvtest::ReadBytes(store), c.atPath);

        qvtest::TempDir logDir;
        qvtest::CapturedLog log(logDir);
        Store db;
        ASSERT_TRUE(db.Load(store)) << log.Text();
        EXPECT_EQ(db.LeftoverPaths(), beside);
        for (const PmLeftover& file : db.LeftoverFiles()) {
            EXPECT_EQ(file.eKind, file.strPath == left ? c.kind : K::MayHoldData) << file.strPath;
        }
        const std::string line =
            c.kind == K::MayHoldData
                ? left + " was left beside " + store + " by an earlier save of this program; it may hold Palm Desktop data."
            : c.kind == K::SecondNameOfStore
                ? left + ", left by an earlier save of this program, is a second name of " + store +
                      "; removing it loses nothing."
                : left + ", left by an interrupted save of this program, holds no whole store, only zeros or a part "
                         "of " + store + "; removing it loses nothing.";
        EXPECT_NE(log.Text().find("[!!!] - " + line), std::string::npos) << log.Text();
        ASSERT_TRUE(db.Save(store, newest)) << log.Text();
        Store again;
        ASSERT_TRUE(again.Load(store)) << log.Text();
        EXPECT_EQ(again.LeftoverPaths(), beside);
        EXPECT_EQ(qvtest::ReadBytes(store), newest);
        EXPECT_EQ(qvtest::ReadBytes(left), c.left);
        for (const std::string& name : beside) fs::remove(name);
    }
}

}  // namespace
