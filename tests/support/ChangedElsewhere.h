// What another program does to a ".dat" store around a load and a save, run over the
// kinds of one family (the test program includes this once and instantiates the suite
// with its kinds): the store reached through a file or folder link, or replaced by one;
// the other program's write right after the load's parse, during the save's check or
// right before the new file is put in place; its record lock on the file. Its file must
// come out byte for byte as it wrote it, with a level-0 line; a store nobody touched
// saves, through its links, and saves again, also where the file system refuses to
// exchange two names.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CapturedLog.h"
#include "HeldLock.h"
#include "PalmCategory.h"
#include "PalmComm.h"
#include "PalmFileCheck.h"
#include "TestUtil.h"

namespace elsewhere {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Where the other program acts while the store works; each runs once.
struct Hooks {
    std::function<void()> afterParse;        // the load has parsed the records
    std::function<void()> beforeFinalCheck;  // the save has hashed the file it replaces
    std::function<void()> beforeExchange;    // the save's last check has passed
    std::function<void()> afterKeptAside;    // no exchange: the file at the path is kept aside
    std::function<void()> afterPlaced;       // the new file is at the store's path
    std::function<void()> beforePutBack;     // another program's file is about to go back
    bool exchangeRefused = false;            // the file system refuses to exchange names
    bool linksRefused = false;               // the file system has no links (FAT)
    int allocateErrno = 0;                   // room for a copy is refused so
    bool timeless = false;                   // the file system keeps no file times
    int exchangesRefused = 0;
    int exchanges = 0;
};

// The saves' seam, calling the hooks, while the store lives.
class HookedSeam : public PmFileCheckSeam {
public:
    explicit HookedSeam(Hooks* hooks) : m_hooks(hooks) {}
    void BeforeFinalCheck() override { Run(&Hooks::beforeFinalCheck); }
    void BeforeExchange() override { Run(&Hooks::beforeExchange); }
    void AfterKeptAside() override { Run(&Hooks::afterKeptAside); }
    void AfterPlaced() override { Run(&Hooks::afterPlaced); }
    int Rename(const char* from, const char* to, unsigned flags) override {
        if (m_hooks->exchangeRefused && (flags & RENAME_EXCHANGE)) {
            ++m_hooks->exchangesRefused;
            errno = EINVAL;
            return -1;
        }
        if (flags & RENAME_EXCHANGE) {
            if (m_hooks->exchanges++ > 0) Run(&Hooks::beforePutBack);
        }
        return PmFileCheckSeam::Rename(from, to, flags);
    }
    int Link(const char* from, const char* to) override {
        if (m_hooks->linksRefused) return errno = EPERM, -1;
        return PmFileCheckSeam::Link(from, to);
    }
    int Allocate(int fd, uint64_t size) override {
        if (m_hooks->allocateErrno) return errno = m_hooks->allocateErrno, -1;
        return PmFileCheckSeam::Allocate(fd, size);
    }
    // Every time of the file reads the same where the file system keeps none.
    int Stat(int fd, struct stat* st) override {
        const int rc = PmFileCheckSeam::Stat(fd, st);
        if (m_hooks->timeless) st->st_mtim = st->st_ctim = timespec{1000000000, 0};
        return rc;
    }

private:
    void Run(std::function<void()> Hooks::*hook) {
        if (m_hooks->*hook) std::exchange(m_hooks->*hook, nullptr)();
    }
    Hooks* m_hooks;
};

// A store class of either family that calls the hooks.
template <class Base>
class Hooked : public Base {
public:
    explicit Hooked(Hooks* hooks) : m_hooks(hooks), m_seam(hooks) {}
    bool LoadRecords() override {
        const bool ok = Base::LoadRecords();
        if (ok && m_hooks->afterParse) std::exchange(m_hooks->afterParse, nullptr)();
        return ok;
    }

private:
    Hooks* m_hooks;
    HookedSeam m_seam;
};

// One store of a kind behind one face.
class Store {
public:
    virtual ~Store() = default;
    virtual bool Load(const std::string& path) = 0;
    virtual bool Save() = 0;
    virtual bool SaveAs(const std::string& path) = 0;
    virtual PmCategoryMgr* Categories() = 0;
    virtual bool SaveLeftFileAsItWas() const = 0;
    virtual std::string SaveKeptFile() const = 0;
    virtual std::string LoadRefusal() const = 0;
    virtual PmSaveCause SaveCause() const = 0;
    // The paths of the files found beside the store at its load.
    virtual std::vector<std::string> LeftoverFiles() const = 0;
    Hooks hooks;
};

template <class Base>
class StoreOf : public Store {
public:
    bool Load(const std::string& path) override { return m_util.Load(path.c_str()); }
    bool Save() override { return m_util.Save(); }
    bool SaveAs(const std::string& path) override { return m_util.SaveAs(path.c_str()); }
    PmCategoryMgr* Categories() override { return m_util.GetCategoryMgr(); }
    bool SaveLeftFileAsItWas() const override { return m_util.SaveLeftFileAsItWas(); }
    std::string SaveKeptFile() const override { return m_util.SaveKeptFile(); }
    std::string LoadRefusal() const override { return m_util.LoadRefusal(); }
    PmSaveCause SaveCause() const override { return m_util.SaveCause(); }
    std::vector<std::string> LeftoverFiles() const override
    {
        std::vector<std::string> paths;
        for (const PmLeftover& file : m_util.LeftoverFiles())
            paths.push_back(file.strPath);
        return paths;
    }

private:
    Hooked<Base> m_util{&hooks};
};

// A kind of the family: its store, and a writer of a small sample file of it (or one
// of some thousand records) naming path inside.
struct Kind {
    std::string name;
    std::function<std::unique_ptr<Store>()> make;
    std::function<bool(const std::string& path, bool large)> write;
};

inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }
inline void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// Renames the store's first category that a save writes (Unfiled is not written).
inline bool RenameACategory(Store& store, const char* name) {
    PmCategoryMgr* mgr = store.Categories();
    for (PmCategory* cat = mgr ? mgr->First() : nullptr; cat; cat = mgr->Next())
        if (cat->GetID() != 0) return cat->SetName(name);
    return false;
}

// How the store's path reaches its file at the load: data/store.dat is the file, a
// link to real/store.dat, or data is a link to the folder real.
enum class Layout { Plain, FileLink, FolderLink };

// What the other program does; its file is the loaded one with bytes added, or with
// one byte changed (the same size).
enum class Act {
    None,
    RenameOverPath,     // a new file renamed over data/store.dat (a link becomes a file)
    RenameOverTarget,   // a new file renamed over the file the path resolves to
    PathBecomesLink,    // data/store.dat moved aside, a link to its own file put there
    FolderBecomesLink,  // data moved aside, a link to its own folder put there
    InPlaceLonger,      // the file written again, longer
    InPlaceSameSize,    // one byte changed in the file (its time moves on)
    InPlaceSameSizeAndTime,  // one byte changed, the file's time put back
    InPlaceThroughItsDescriptor,  // one byte changed through a descriptor opened at the load,
                                  // wherever the file's name has gone since
    RenameOverPathAgain,  // a second new file renamed over data/store.dat
};

enum class Outcome { Saved, Refused, LoadFails };

struct Case {
    Layout layout;
    Act act;
    Outcome outcome;
    const char* what;
};

class ChangedElsewhere : public ::testing::TestWithParam<Kind> {
protected:
    std::string Log() const { return log.Text(); }
    bool LoggedAtLevel0(const std::string& text) const {
        return Log().find("[!!!] - " + text) != std::string::npos;
    }

    // A fresh folder for one case, with the store written in the layout and loaded
    // from given.
    void Prepare(Layout layout, bool large = false) {
        root = tmp.file("case" + std::to_string(++cases));
        fs::create_directories(root);
        given = root + "/data/store.dat";
        const std::string file = layout == Layout::Plain ? given : root + "/real/store.dat";
        fs::create_directories(fs::path(file).parent_path());
        if (layout == Layout::FileLink) {
            fs::create_directories(root + "/data");
            fs::create_symlink(file, given);
        } else if (layout == Layout::FolderLink) {
            fs::create_directory_symlink(root + "/real", root + "/data");
        }
        EXPECT_TRUE(GetParam().write(given, large));
        loaded = qvtest::ReadBytes(given);
    }

    // Does what the other program does; returns the bytes its file holds.
    Bytes Interfere(elsewhere::Act act) {
        Bytes longer = loaded;
        for (char c : std::string("their own bytes")) longer.push_back(static_cast<unsigned char>(c));
        Bytes changed = loaded;
        changed[changed.size() / 2] ^= 0x5A;
        const std::string their = root + "/theirs/store.dat";
        auto writeTheirs = [&]() {
            fs::create_directories(root + "/theirs");
            qvtest::WriteBytes(their, longer);
        };
        switch (act) {
        case Act::None: return loaded;
        case Act::RenameOverPath:
            qvtest::WriteBytes(root + "/data/new.tmp", longer);
            fs::rename(root + "/data/new.tmp", given);
            return longer;
        case Act::RenameOverTarget: {
            const fs::path target = fs::canonical(given);
            qvtest::WriteBytes((target.parent_path() / "new.tmp").string(), longer);
            fs::rename(target.parent_path() / "new.tmp", target);
            return longer;
        }
        case Act::PathBecomesLink:
            writeTheirs();
            fs::rename(given, given + ".old");
            fs::create_symlink(their, given);
            return longer;
        case Act::FolderBecomesLink:
            writeTheirs();
            fs::rename(root + "/data", root + "/data.old");
            fs::create_directory_symlink(root + "/theirs", root + "/data");
            return longer;
        case Act::InPlaceLonger: qvtest::WriteBytes(given, longer); return longer;
        case Act::InPlaceThroughItsDescriptor:
            EXPECT_EQ(pwrite(theirFd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
            return changed;
        case Act::RenameOverPathAgain: {
            Bytes newest = longer;
            newest.push_back('!');
            qvtest::WriteBytes(root + "/data/newest.tmp", newest);
            fs::rename(root + "/data/newest.tmp", given);
            return newest;
        }
        case Act::InPlaceSameSize:
        case Act::InPlaceSameSizeAndTime: {
            struct stat before {};
            EXPECT_EQ(stat(given.c_str(), &before), 0);
            qvtest::PastChangeTimeOf(given);
            int fd = open(given.c_str(), O_WRONLY);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
            // The time is set outright: a write within the clock's tick could keep it.
            timespec times[2] = {before.st_atim, before.st_mtim};
            if (act == Act::InPlaceSameSize) times[1].tv_sec += 1;
            EXPECT_EQ(futimens(fd, times), 0);
            close(fd);
            return changed;
        }
        }
        return {};
    }

    // The new files of saves left anywhere in the case's folder.
    int SavingFilesLeft() const {
        int n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            n += entry.path().filename().string().find(".saving-") != std::string::npos;
        return n;
    }

    // Loads and saves one store of the kind in the layout while the other program acts
    // in the store's hook, or between the load and the save when there is none, and
    // checks the outcome.
    void Run(const Case& c, std::function<void()> Hooks::*hook, bool exchangeRefused = false) {
        SCOPED_TRACE(c.what);
        Prepare(c.layout);
        auto store = GetParam().make();
        store->hooks.exchangeRefused = exchangeRefused;
        Bytes theirs = loaded;
        bool acted = false;
        auto act = [&]() {
            theirs = Interfere(c.act);
            acted = true;
        };
        if (hook) store->hooks.*hook = act;
        const bool loadedOk = store->Load(given);
        if (c.outcome == Outcome::LoadFails) {
            EXPECT_FALSE(loadedOk);
            EXPECT_TRUE(LoggedAtLevel0(given + " " + kPmChangedWhileLoading)) << Log();
            EXPECT_FALSE(store->Save());
        } else {
            ASSERT_TRUE(loadedOk) << Log();
            if (!hook) act();
            ASSERT_TRUE(RenameACategory(*store, "Changed"));
            const bool saved = store->Save();
            EXPECT_EQ(saved, c.outcome == Outcome::Saved) << Log();
            EXPECT_EQ(store->SaveLeftFileAsItWas(), c.outcome != Outcome::Saved);
            if (c.outcome == Outcome::Refused) {
                EXPECT_TRUE(LoggedAtLevel0(given + " " + kPmChangedElsewhere)) << Log();
            }
            if (exchangeRefused) {
                EXPECT_EQ(store->hooks.exchangesRefused, c.outcome == Outcome::Saved ? 1 : 0);
            }
        }
        EXPECT_TRUE(acted);
        EXPECT_EQ(SavingFilesLeft(), 0);
        if (c.outcome != Outcome::Saved) {
            EXPECT_EQ(qvtest::ReadBytes(given), theirs) << "the other program's file is as it wrote it";
            return;
        }
        // Saved through the links, which stay links; a new load shows the change, and
        // a second save of the same store ("Update More") goes through too.
        EXPECT_EQ(fs::is_symlink(given), c.layout == Layout::FileLink);
        EXPECT_EQ(fs::is_symlink(root + "/data"), c.layout == Layout::FolderLink);
        EXPECT_NE(qvtest::ReadBytes(given), loaded);
        auto reloadedHas = [&](const char* name) {
            auto again = GetParam().make();
            return again->Load(given) && again->Categories()->FindByName(name) != nullptr;
        };
        EXPECT_TRUE(reloadedHas("Changed")) << Log();
        ASSERT_TRUE(RenameACategory(*store, "Again"));
        EXPECT_TRUE(store->Save()) << Log();
        EXPECT_TRUE(reloadedHas("Again")) << Log();
        if (exchangeRefused) {
            EXPECT_EQ(store->hooks.exchangesRefused, 2);
        }
        EXPECT_EQ(SavingFilesLeft(), 0);
    }

    // The files a save kept beside the store for another program, in the case's folder.
    std::vector<std::string> KeptFilesLeft() const {
        std::vector<std::string> kept;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".saving-") != std::string::npos || name.find(".kept-") != std::string::npos)
                kept.push_back(entry.path().string());
        }
        return kept;
    }

    qvtest::TempDir tmp;
    qvtest::CapturedLog log{tmp};
    int cases = 0;
    std::string root, given;
    Bytes loaded;
    int theirFd = -1;  // the other program's descriptor of the store's file
};

// Another program's save over the store's path, its link's target or its folder, or a
// link put in place of the file or its folder, between the load and the save.
TEST_P(ChangedElsewhere, LinkedOrReplacedByALinkBetweenLoadAndSave) {
    const Case cases[] = {
        {Layout::Plain, Act::None, Outcome::Saved, "file, nobody else"},
        {Layout::FileLink, Act::None, Outcome::Saved, "file link, nobody else"},
        {Layout::FolderLink, Act::None, Outcome::Saved, "folder link, nobody else"},
        {Layout::Plain, Act::PathBecomesLink, Outcome::Refused, "file, replaced by a link"},
        {Layout::Plain, Act::FolderBecomesLink, Outcome::Refused, "file, its folder replaced by a link"},
        {Layout::FileLink, Act::RenameOverPath, Outcome::Refused, "file link, saved over: a file now"},
        {Layout::FileLink, Act::RenameOverTarget, Outcome::Refused, "file link, its target saved over"},
        {Layout::FileLink, Act::PathBecomesLink, Outcome::Refused, "file link, replaced by another link"},
        {Layout::FileLink, Act::InPlaceLonger, Outcome::Refused, "file link, its target written again"},
        {Layout::FolderLink, Act::RenameOverPath, Outcome::Refused, "folder link, saved over"},
        {Layout::FolderLink, Act::FolderBecomesLink, Outcome::Refused, "folder link, replaced by another"},
        {Layout::FolderLink, Act::PathBecomesLink, Outcome::Refused, "folder link, the file replaced by a link"},
    };
    for (const Case& c : cases) Run(c, nullptr);
}

// A write that lands after the load parsed the records and before it ended: the load
// fails when the file shows it (size or time); when it does not, the hash of the bytes
// parsed refuses the save.
TEST_P(ChangedElsewhere, WrittenRightAfterTheParse) {
    const Case cases[] = {
        {Layout::Plain, Act::InPlaceLonger, Outcome::LoadFails, "written again, longer"},
        {Layout::Plain, Act::InPlaceSameSize, Outcome::LoadFails, "one byte, a new time"},
        {Layout::FileLink, Act::InPlaceLonger, Outcome::LoadFails, "through a file link"},
        {Layout::Plain, Act::InPlaceSameSizeAndTime, Outcome::Refused, "one byte, the time put back"},
        {Layout::Plain, Act::RenameOverPath, Outcome::Refused, "a new file in its place"},
    };
    for (const Case& c : cases) Run(c, &Hooks::afterParse);
}

// A replacement or write that lands while the save checks the file it replaces, after
// the file's hash and before the last comparison of identities.
TEST_P(ChangedElsewhere, ReplacedDuringTheSaveCheck) {
    const Case cases[] = {
        {Layout::Plain, Act::RenameOverPath, Outcome::Refused, "a new file in its place"},
        {Layout::Plain, Act::InPlaceLonger, Outcome::Refused, "written again, longer"},
        {Layout::Plain, Act::InPlaceSameSize, Outcome::Refused, "one byte, a new time"},
        {Layout::Plain, Act::InPlaceSameSizeAndTime, Outcome::Refused, "one byte, the time put back"},
        {Layout::FileLink, Act::InPlaceSameSizeAndTime, Outcome::Refused, "file link, one byte, the time put back"},
        {Layout::Plain, Act::PathBecomesLink, Outcome::Refused, "replaced by a link"},
        {Layout::FileLink, Act::RenameOverPath, Outcome::Refused, "file link, saved over: a file now"},
        {Layout::FileLink, Act::RenameOverTarget, Outcome::Refused, "file link, its target saved over"},
        {Layout::FolderLink, Act::FolderBecomesLink, Outcome::Refused, "folder link, replaced by another"},
    };
    for (const Case& c : cases) Run(c, &Hooks::beforeFinalCheck);
}

// Another program's save by rename that lands after the last check, right before the new
// file is put in place: the exchange of the names shows it, and is undone.
TEST_P(ChangedElsewhere, ReplacedRightBeforeTheExchange) {
    const Case cases[] = {
        {Layout::Plain, Act::None, Outcome::Saved, "file, nobody else"},
        {Layout::Plain, Act::RenameOverPath, Outcome::Refused, "file, saved over"},
        {Layout::FileLink, Act::RenameOverTarget, Outcome::Refused, "file link, its target saved over"},
        {Layout::FolderLink, Act::RenameOverPath, Outcome::Refused, "folder link, saved over"},
    };
    for (const Case& c : cases) Run(c, &Hooks::beforeExchange);
}

// A file system that refuses to exchange two names: the new file is renamed into place
// after the same check, which still refuses what another program did before it.
TEST_P(ChangedElsewhere, TheExchangeRefusedByTheFileSystem) {
    const Case cases[] = {
        {Layout::Plain, Act::None, Outcome::Saved, "file, nobody else"},
        {Layout::FileLink, Act::None, Outcome::Saved, "file link, nobody else"},
        {Layout::FolderLink, Act::None, Outcome::Saved, "folder link, nobody else"},
        {Layout::Plain, Act::RenameOverPath, Outcome::Refused, "a new file in its place"},
        {Layout::Plain, Act::InPlaceSameSizeAndTime, Outcome::Refused, "one byte, the time put back"},
    };
    for (const Case& c : cases) Run(c, &Hooks::beforeFinalCheck, true);
}

// Another process holding the store's file with a record lock, as programs that lock with
// fcntl or lockf do: a write lock keeps the load out, and either lock the save; a read
// lock lets the load read along. The file stays as it was.
TEST_P(ChangedElsewhere, HeldWithARecordLockAtTheLoad) {
    using Mode = qvtools::HeldDatabaseLock::Mode;
    const struct {
        Mode mode;
        bool loads;
        const char* what;
    } cases[] = {
        {Mode::RecordWrite, false, "a write lock"},
        {Mode::RecordRead, true, "a read lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(Layout::Plain);
        qvtools::HeldDatabaseLock held;
        std::string error;
        ASSERT_TRUE(held.Hold(QV_QVHOLDDB, given, &error, c.mode)) << error;
        log.Clear();
        auto store = GetParam().make();
        EXPECT_EQ(store->Load(given), c.loads) << Log();
        EXPECT_EQ(LoggedAtLevel0("Failed to open " + given + " to load it: another program or store holds it locked."),
                  !c.loads)
            << Log();
        EXPECT_TRUE(held.Release());
        EXPECT_EQ(qvtest::ReadBytes(given), loaded);
    }
}

// A save the system refuses names the system's reason on its level-0 line, and leaves
// the store and its folder as they were.
TEST_P(ChangedElsewhere, SaveFailureNamesTheReason) {
    // Level-0 lines only: the log stays far below the file size limit of the cases.
    AppDebugLog.SetLogLevel(0);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Below the size of the new file: written at the commit (a small store) or while
    // the records are written (a store larger than the writer's buffer).
    auto sizeLimited = [&](Store& store) {
        const rlim_t limit = std::min<rlim_t>(loaded.size() / 2, 32 * 1024);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = store.Save();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return saved ? 1 : 0;
    };
    // Held by another process from before the save to its end.
    auto heldWith = [&](qvtools::HeldDatabaseLock::Mode mode) {
        return [&, mode](Store& store) {
            qvtools::HeldDatabaseLock held;
            std::string error;
            if (!held.Hold(QV_QVHOLDDB, given, &error, mode)) {
                ADD_FAILURE() << error;
                return -1;
            }
            const int saved = store.Save() ? 1 : 0;
            EXPECT_TRUE(held.Release());
            return saved;
        };
    };
    const struct {
        const char* what;
        bool large;
        std::function<int(Store&)> save;  // 1 saved, 0 refused, -1 not run
        std::function<std::string()> line;
    } cases[] = {
        {"moved away", false,
         [&](Store& store) {
             fs::rename(given, given + ".moved");
             const int saved = store.Save() ? 1 : 0;
             fs::rename(given + ".moved", given);
             return saved;
         },
         [&] { return "Failed to open " + given + " to save it: No such file or directory."; }},
        {"held locked", false,
         [&](Store& store) {
             PmDBUtil holder;
             EXPECT_TRUE(holder.Open(given.c_str(), PM_OPEN_READ));
             return store.Save() ? 1 : 0;
         },
         [&] { return "Failed to open " + given + " to save it: another program or store holds it locked."; }},
        {"a write record lock held by another process", false, heldWith(qvtools::HeldDatabaseLock::Mode::RecordWrite),
         [&] { return "Failed to open " + given + " to save it: another program or store holds it locked."; }},
        {"a read record lock held by another process", false, heldWith(qvtools::HeldDatabaseLock::Mode::RecordRead),
         [&] { return "Failed to open " + given + " to save it: another program or store holds it locked."; }},
        {"read-only folder", false,
         [&](Store& store) {
             // The user reaches the folder and may write the store, not the folder.
             chmod(tmp.path().c_str(), 0755);
             chmod(root.c_str(), 0755);
             chmod(given.c_str(), 0666);
             chmod(tmp.file("appdebug.log").c_str(), 0666);
             chmod((root + "/data").c_str(), 0555);
             const int saved = qvtest::AsOrdinaryUser([&] { return store.Save() ? 1 : 0; });
             chmod((root + "/data").c_str(), 0755);
             return saved;
         },
         [&] { return "Failed to create a new file beside " + given + ": Permission denied."; }},
        {"file size limit, written at the commit", false, sizeLimited,
         [&] { return "Failed to put the saved content in place of " + given + ": File too large."; }},
        {"file size limit, written with the records", true, sizeLimited,
         [&] { return "Failed to write the new file beside " + given + ": File too large."; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(Layout::Plain, c.large);
        given = fs::canonical(given).string();  // the lines name the resolved file
        if (c.large) {
            ASSERT_GT(loaded.size(), 4u * 64 * 1024) << "larger than the writer's buffer";
        }
        auto store = GetParam().make();
        ASSERT_TRUE(store->Load(given)) << Log();
        ASSERT_TRUE(RenameACategory(*store, "Changed"));
        log.Clear();
        const int saved = c.save(*store);
        ASSERT_NE(saved, -1) << "could not give up root's rights";
        EXPECT_EQ(saved, 0);
        EXPECT_TRUE(store->SaveLeftFileAsItWas());
        EXPECT_TRUE(LoggedAtLevel0(c.line())) << Log();
        EXPECT_EQ(qvtest::ReadBytes(given), loaded);
        EXPECT_EQ(SavingFilesLeft(), 0);
    }
}

// Another program's write in place after the save's hash of the file, its times put back
// or on a file system that keeps no times; its second save by rename while its first is put
// back; or its save by rename while the old file is kept aside. With the exchange the save is refused and the other program's newest file
// stands at the path as it wrote it; where the file system has no exchange, a write the
// last check could not see is kept in a file beside the store that the log names (a
// second name of the replaced file, or on a file system without links its copy, for which
// room was taken before the rename: without that room the save is refused).
TEST_P(ChangedElsewhere, WrittenOrSavedAgainAfterTheLastCheck) {
    enum class End { Refused, SavedTheirsBeside, RefusedEarlierBeside, RefusedNoRoom };
    // What a file system without the exchange offers: links, or room for a copy allocated or
    // only written (FAT through FUSE), or no room.
    enum class Keep { ByLink, ByCopy, ByWrittenCopy, NoRoom };
    const struct {
        const char* what;
        std::function<void()> Hooks::*hook;
        Act act;
        std::function<void()> Hooks::*secondHook;  // the second act, RenameOverPathAgain
        bool exchangeRefused, timeless;
        End end;
        Keep keep = Keep::ByLink;
    } cases[] = {
        {"time put back, before the exchange", &Hooks::beforeExchange, Act::InPlaceSameSizeAndTime, nullptr, false,
         false, End::Refused},
        {"no times, before the exchange", &Hooks::beforeExchange, Act::InPlaceSameSize, nullptr, false, true,
         End::Refused},
        {"no times, during the check", &Hooks::beforeFinalCheck, Act::InPlaceSameSize, nullptr, false, true,
         End::Refused},
        {"no times, once the new file is in place", &Hooks::afterPlaced, Act::InPlaceThroughItsDescriptor, nullptr,
         false, true, End::Refused},
        {"no exchange, time put back, during the check", &Hooks::beforeFinalCheck, Act::InPlaceSameSizeAndTime,
         nullptr, true, false, End::Refused},
        {"no exchange, time put back, after the check", &Hooks::beforeExchange, Act::InPlaceSameSizeAndTime,
         nullptr, true, false, End::SavedTheirsBeside},
        {"no exchange, no times, after the check", &Hooks::beforeExchange, Act::InPlaceSameSize, nullptr, true, true,
         End::SavedTheirsBeside},
        {"no exchange, once the new file is in place", &Hooks::afterPlaced, Act::InPlaceThroughItsDescriptor,
         nullptr, true, false, End::SavedTheirsBeside},
        {"no exchange, no times, once the new file is in place", &Hooks::afterPlaced,
         Act::InPlaceThroughItsDescriptor, nullptr, true, true, End::SavedTheirsBeside},
        {"saved over before the exchange and again before the put-back", &Hooks::beforeExchange, Act::RenameOverPath,
         &Hooks::beforePutBack, false, false, End::RefusedEarlierBeside},
        {"written once the new file is in place, saved over before the put-back", &Hooks::afterPlaced,
         Act::InPlaceThroughItsDescriptor, &Hooks::beforePutBack, false, false, End::RefusedEarlierBeside},
        {"no exchange, no links, once the new file is in place", &Hooks::afterPlaced, Act::InPlaceThroughItsDescriptor,
         nullptr, true, false, End::SavedTheirsBeside, Keep::ByCopy},
        {"no exchange, no links, no allocation, once the new file is in place", &Hooks::afterPlaced,
         Act::InPlaceThroughItsDescriptor, nullptr, true, true, End::SavedTheirsBeside, Keep::ByWrittenCopy},
        // The last check comes again once the file at the path is kept aside, right before
        // the rename: another program's save by rename meanwhile is refused, and what was
        // kept is removed; a write in place that the times do not show is seen in the copy.
        {"no exchange, saved over while kept aside", &Hooks::afterKeptAside, Act::RenameOverPath, nullptr, true,
         false, End::Refused},
        {"no exchange, no links, saved over while kept aside", &Hooks::afterKeptAside, Act::RenameOverPath, nullptr,
         true, false, End::Refused, Keep::ByCopy},
        {"no exchange, no links, no allocation, saved over while kept aside", &Hooks::afterKeptAside,
         Act::RenameOverPath, nullptr, true, false, End::Refused, Keep::ByWrittenCopy},
        {"no exchange, no links, no times, after the check", &Hooks::beforeExchange, Act::InPlaceSameSize, nullptr,
         true, true, End::Refused, Keep::ByWrittenCopy},
        {"no exchange, no links, no room for a copy, after the check", &Hooks::beforeExchange,
         Act::InPlaceSameSizeAndTime, nullptr, true, false, End::RefusedNoRoom, Keep::NoRoom},
        {"no exchange, no links, no room for a copy, nobody else", &Hooks::beforeExchange, Act::None, nullptr, true,
         false, End::RefusedNoRoom, Keep::NoRoom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(Layout::Plain);
        auto store = GetParam().make();
        store->hooks.exchangeRefused = c.exchangeRefused;
        store->hooks.timeless = c.timeless;
        store->hooks.linksRefused = c.keep != Keep::ByLink;
        store->hooks.allocateErrno = c.keep == Keep::NoRoom ? ENOSPC : c.keep == Keep::ByWrittenCopy ? EOPNOTSUPP : 0;
        Bytes first, newest;
        store->hooks.*c.hook = [&] { first = Interfere(c.act); };
        if (c.secondHook) store->hooks.*c.secondHook = [&] { newest = Interfere(Act::RenameOverPathAgain); };
        ASSERT_TRUE(store->Load(given)) << Log();
        theirFd = open(given.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(theirFd, 0);
        ASSERT_TRUE(RenameACategory(*store, "Changed"));
        log.Clear();
        const bool saved = store->Save();
        close(theirFd);
        ASSERT_FALSE(first.empty()) << "the other program acted";
        const std::string kept = store->SaveKeptFile();
        EXPECT_EQ(KeptFilesLeft(), kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{kept});
        switch (c.end) {
        case End::Refused:
            EXPECT_FALSE(saved);
            EXPECT_TRUE(store->SaveLeftFileAsItWas());
            EXPECT_TRUE(LoggedAtLevel0(given + " " + kPmChangedElsewhere)) << Log();
            EXPECT_EQ(qvtest::ReadBytes(given), first);
            EXPECT_EQ(kept, "");
            break;
        case End::SavedTheirsBeside: {
            EXPECT_TRUE(saved) << Log();
            EXPECT_FALSE(store->SaveLeftFileAsItWas());
            ASSERT_NE(kept, "");
            EXPECT_EQ(qvtest::ReadBytes(kept), first);
            EXPECT_TRUE(LoggedAtLevel0(given + " was written by another program during the save, after the saved "
                                               "content replaced it: that program's file is kept as " + kept + "."))
                << Log();
            auto again = GetParam().make();
            EXPECT_TRUE(again->Load(given) && again->Categories()->FindByName("Changed") != nullptr) << Log();
            break;
        }
        case End::RefusedNoRoom:
            EXPECT_FALSE(saved);
            EXPECT_TRUE(store->SaveLeftFileAsItWas());
            EXPECT_EQ(store->SaveCause(), PmSaveCause::NoRoomForKeptCopy);
            EXPECT_TRUE(LoggedAtLevel0("Failed to save " + given + ": its file system cannot exchange two files, and "
                                       "the file the save would replace could not be kept beside it: No space left "
                                       "on device."))
                << Log();
            EXPECT_EQ(qvtest::ReadBytes(given), first);
            EXPECT_EQ(kept, "");
            break;
        case End::RefusedEarlierBeside:
            EXPECT_FALSE(saved);
            EXPECT_TRUE(store->SaveLeftFileAsItWas());
            ASSERT_NE(kept, "");
            EXPECT_EQ(qvtest::ReadBytes(given), newest) << "the other program's newest file at the path";
            EXPECT_EQ(qvtest::ReadBytes(kept), first);
            EXPECT_TRUE(LoggedAtLevel0(given + " was replaced by another program during the save, and its file could "
                                               "not be put back: it is kept as " + kept +
                                       " (that program saved again, its newest file is in place)."))
                << Log();
            break;
        }
        // Refused before the exchange was tried, or after it.
        EXPECT_EQ(store->hooks.exchangesRefused, c.exchangeRefused && c.hook != &Hooks::beforeFinalCheck ? 1 : 0);
    }
}

// Another name of the loaded file (a hard link) is the loaded file: SaveAs to it is
// checked, and refused once another program rewrote the file. Save after a SaveAs to
// another file writes the loaded file, checked as any save of it.
TEST_P(ChangedElsewhere, SaveAsAnotherNameAndSaveAfterSaveAs) {
    const struct {
        const char* what;
        bool hardLink;      // SaveAs goes to a hard link of the loaded file, else to another file
        bool rewritten;     // the other program writes the loaded file again after the load
        bool saveAsSaves, saveSaves;
    } cases[] = {
        {"hard link, rewritten", true, true, false, false},
        {"hard link, nobody else", true, false, true, true},
        {"another file, the loaded one rewritten", false, true, true, false},
        {"another file, nobody else", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(Layout::Plain);
        const std::string other = root + "/data/other.dat";
        if (c.hardLink) {
            fs::create_hard_link(given, other);
        } else {
            ASSERT_TRUE(GetParam().write(other, false));
        }
        auto store = GetParam().make();
        ASSERT_TRUE(store->Load(given)) << Log();
        ASSERT_TRUE(RenameACategory(*store, "Changed"));
        const Bytes theirs = c.rewritten ? Interfere(Act::InPlaceLonger) : loaded;
        EXPECT_EQ(store->SaveAs(other), c.saveAsSaves) << Log();
        if (c.rewritten) {
            EXPECT_EQ(qvtest::ReadBytes(given), theirs);
        }
        EXPECT_EQ(store->Save(), c.saveSaves) << Log();
        if (!c.saveSaves) {
            EXPECT_TRUE(LoggedAtLevel0(given + " " + kPmChangedElsewhere)) << Log();
            EXPECT_EQ(qvtest::ReadBytes(given), theirs) << "the other program's file as it wrote it";
        } else {
            auto again = GetParam().make();
            EXPECT_TRUE(again->Load(given) && again->Categories()->FindByName("Changed") != nullptr) << Log();
        }
        EXPECT_EQ(SavingFilesLeft(), 0);
    }
}

// A store file the user may read but not write, or in a folder the user cannot write, is
// refused at the load with a line that names it and says why; nothing is made beside it.
TEST_P(ChangedElsewhere, AStoreThatCannotBeUpdatedIsRefusedAtTheLoad) {
    const struct {
        const char* what;
        mode_t fileMode, folderMode;
        const char* why;
    } cases[] = {
        {"read-only file", 0444, 0777, kPmReadOnlyFile},
        {"read-only folder", 0666, 0555, kPmReadOnlyFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(Layout::Plain);
        {
            // Writable, it loads, and nothing is said of it.
            auto store = GetParam().make();
            EXPECT_TRUE(store->Load(given)) << Log();
            EXPECT_EQ(store->LoadRefusal(), "");
        }
        const std::string folder = root + "/data";
        chmod(tmp.path().c_str(), 0755);
        chmod(root.c_str(), 0755);
        chmod(tmp.file("appdebug.log").c_str(), 0666);
        chmod(given.c_str(), c.fileMode);
        chmod(folder.c_str(), c.folderMode);
        // Whatever is made, changed or removed in the folder meanwhile shows here.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                        IN_CLOSE_WRITE),
                  0);
        const std::string line = "Failed to open " + given + c.why;
        const int result = qvtest::AsOrdinaryUser([&] {
            auto store = GetParam().make();
            if (store->Load(given)) return 1;
            return store->LoadRefusal() == line ? 0 : 2;
        });
        ASSERT_NE(result, -1) << "could not give up root's rights";
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(LoggedAtLevel0(line)) << Log();
        EXPECT_EQ(qvtest::ReadBytes(given), loaded);
        char event[4096];
        EXPECT_LT(read(watch, event, sizeof event), 0) << "the load changed something in the store's folder";
        close(watch);
        chmod(folder.c_str(), 0755);
        chmod(given.c_str(), 0644);
    }
}

}  // namespace elsewhere
