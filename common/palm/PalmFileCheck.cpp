#include "PalmFileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xxhash.h>

#include "PlatformText.h"

namespace {

constexpr size_t kReadBufSize = 64 * 1024;

PmFileCheckSeam* g_seam = nullptr;

ssize_t ReadAt(int fd, uint8_t* p, size_t n, uint64_t at) {
    return g_seam ? g_seam->Read(fd, p, n, at) : ::pread(fd, p, n, static_cast<off_t>(at));
}

// Reads the open file from offset at to its end, handing each piece to sink; false (errno
// set) on a read error or when sink refuses a piece.
template <typename Sink>
bool ReadFrom(int fd, uint64_t at, Sink sink) {
    std::vector<uint8_t> buf(kReadBufSize);
    for (;;) {
        ssize_t r = ReadAt(fd, buf.data(), buf.size(), at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        if (!sink(buf.data(), static_cast<size_t>(r))) return false;
        at += static_cast<uint64_t>(r);
    }
}

int RenameFile(const char* from, const char* to, unsigned flags) {
    return g_seam ? g_seam->Rename(from, to, flags) : renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int LinkFile(const char* from, const char* to) { return g_seam ? g_seam->Link(from, to) : ::link(from, to); }

int AllocateFile(int fd, uint64_t size) {
    return g_seam ? g_seam->Allocate(fd, size) : ::fallocate(fd, 0, 0, static_cast<off_t>(size));
}

// A file system (or kernel) without the exchange says so with one of these.
bool ExchangeUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// What a look at the open file found: as remembered, changed, or nothing (errno set).
enum class Content { Same, Changed, Unread };

// Whether the open file still holds the remembered content: its size and the hash of all
// its bytes. A read that gives fewer bytes than the file still says it has (a file system
// that reads nothing of a file renamed over) read nothing to compare.
Content ContentOf(int fd, const PmFileStamp& remembered) {
    struct stat st;
    PmContentHash hash;
    if (fd < 0 || PmStatFile(fd, &st) != 0 || !PmHashFile(fd, 0, &hash)) return Content::Unread;
    if (hash.Length() < static_cast<uint64_t>(st.st_size) && PmStatFile(fd, &st) == 0 &&
        hash.Length() < static_cast<uint64_t>(st.st_size)) {
        errno = EIO;
        return Content::Unread;
    }
    return hash.Final() == remembered.nHash && hash.Length() == remembered.id.nSize ? Content::Same
                                                                                      : Content::Changed;
}

bool LeadsTo(const char* path, const PmFileId& file) {
    struct stat st;
    return ::stat(path, &st) == 0 && PmFileId::Of(st).SameFile(file);
}

// The opened file is the remembered one, neither written nor changed since as far as its
// identity tells, and both the path as given and the file it resolved to lead to it. Once a
// second name was given to it, which changes its change time, only its size and last write
// can tell (what is written into it then stays in that second name).
Content IdentityOf(int fd, const PmFileStamp& remembered, const char* givenPath, const char* targetPath,
                   PmFileId* now, bool named = false) {
    struct stat st;
    if (PmStatFile(fd, &st) != 0) return Content::Unread;
    *now = PmFileId::Of(st);
    return (named ? now->SameFileSizeAndMtime(remembered.id) : now->SameFileUntouched(remembered.id)) &&
                   LeadsTo(targetPath, *now) && LeadsTo(givenPath, *now)
               ? Content::Same
               : Content::Changed;
}

bool IsFile(const char* path, const PmFileId& file) {
    struct stat st;
    return lstat(path, &st) == 0 && PmFileId::Of(st).SameFile(file);
}

// After the exchange put another program's file (theirs) at from: it goes back to the
// path by one more exchange, which must bring this save's new file (ours) away from it.
// When that program saved again meanwhile, what came away is its newest file, which is
// exchanged back to the path: the file it replaced stays at from.
PmPutResult PutBack(const char* from, const char* to, const PmFileId& ours, std::string* keptPath) {
    if (RenameFile(from, to, RENAME_EXCHANGE) != 0) {
        *keptPath = from;
        return PmPutResult::Displaced;
    }
    if (IsFile(from, ours)) return PmPutResult::ChangedDuringSave;
    *keptPath = from;
    return RenameFile(from, to, RENAME_EXCHANGE) == 0 ? PmPutResult::SavedAgain : PmPutResult::Displaced;
}

// prefix and six letters or digits drawn at random, as mkostemp draws them.
std::string RandomName(const std::string& prefix) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and a count still make a name unlikely to be taken.
        static unsigned count = 0;
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t v = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^ ++count;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(v >>= 5);
    }
    std::string name = prefix;
    for (uint8_t b : bytes) name += kChars[b % (sizeof kChars - 1)];
    return name;
}

// Whether the file system has no room for size more bytes in the file: ENOSPC or EDQUOT, or
// a file system that says so only by refusing the write (FAT through FUSE), taken at its
// free room. errno is set to ENOSPC then, and kept otherwise.
bool NoRoomFor(int fd, uint64_t size) {
    const int err = errno;
    struct statvfs fs;
    const bool none = err == ENOSPC || err == EDQUOT ||
                      (fstatvfs(fd, &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < size);
    errno = none ? ENOSPC : err;
    return none;
}

// Writes the content of the open file in over the file out from its start, cut to its
// length where out is longer (FAT through FUSE cuts no file), and hashes what it read into
// read; false (errno set) on failure, or where it read fewer bytes than the file says it has.
bool CopyInto(int out, int in, PmContentHash* read) {
    read->Reset();
    struct stat st;
    if (::lseek(out, 0, SEEK_SET) != 0 || !ReadFrom(in, 0, [out, read](const uint8_t* p, size_t n) {
            read->Add(p, n);
            return qvplatform::WriteAll(out, p, n);
        }))
        return false;
    if (PmStatFile(in, &st) != 0) return false;
    if (read->Length() < static_cast<uint64_t>(st.st_size)) return errno = EIO, false;
    return ::fstat(out, &st) == 0 && (static_cast<uint64_t>(st.st_size) == read->Length() ||
                                      ftruncate(out, static_cast<off_t>(read->Length())) == 0);
}

// What a save without the exchange keeps of the store's file before its rename replaces it.
struct Aside {
    std::string path;  // a second name of the file, or its copy
    int copyFd = -1;   // the copy, open; -1 where path names the file itself
};

enum class AsideMade { Yes, NotOurs, Changed, No };

// Keeps the file at target, which must be the opened one, under a second name beside it (a
// link: no room needed, and whatever is written into the file later is in it), or, on a file
// system without links, in a copy that must read back, by its name, as the remembered
// content: the room it takes is taken by writing the content itself (allocated first where
// the file system can, so that a want of room shows before anything is written). NotOurs:
// another program's file is at target, or none is; Changed: the opened file no longer holds
// the remembered content; No (errno set): neither could be made.
AsideMade KeepAside(int openedFd, const PmFileId& opened, const PmFileStamp& remembered, const std::string& target,
                    Aside* aside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName(target + kPmKeptFileInfix);
        if (LinkFile(target.c_str(), name.c_str()) == 0) {
            if (IsFile(name.c_str(), opened)) {
                aside->path = name;
                return AsideMade::Yes;
            }
            ::unlink(name.c_str());
            return AsideMade::NotOurs;
        }
        if (errno == ENOENT) return AsideMade::NotOurs;
        if (errno != EEXIST) break;
    }
    struct stat st;
    if (PmStatFile(openedFd, &st) != 0) return AsideMade::No;
    std::string tmpl = target + kPmKeptFileInfix + "XXXXXX";
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return AsideMade::No;
    PmGiveStoreRights(fd, st);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    PmContentHash copied;
    AsideMade made = AsideMade::Yes;
    if (size > 0 && AllocateFile(fd, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        NoRoomFor(fd, size);
        made = AsideMade::No;
    } else if (!CopyInto(fd, openedFd, &copied)) {
        NoRoomFor(fd, size);
        made = AsideMade::No;
    } else if (copied.Length() != remembered.id.nSize || copied.Final() != remembered.nHash) {
        made = AsideMade::Changed;
    } else if (!PmFileHolds(tmpl, copied.Length(), copied.Final())) {
        errno = EIO;
        made = AsideMade::No;
    }
    if (made != AsideMade::Yes) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        errno = err;
        return made;
    }
    aside->path = tmpl;
    aside->copyFd = fd;
    return AsideMade::Yes;
}

// False where what was kept could not be removed.
bool DropAside(Aside* aside) {
    if (aside->copyFd >= 0) ::close(aside->copyFd);
    aside->copyFd = -1;
    return ::unlink(aside->path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void PmContentHash::Free::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

PmContentHash::PmContentHash() : m_state(XXH3_createState()) {
    if (!m_state) throw std::bad_alloc();
    XXH3_64bits_reset(m_state.get());
}

PmContentHash::~PmContentHash() = default;

void PmContentHash::Reset() {
    XXH3_64bits_reset(m_state.get());
    m_nLength = 0;
}

void PmContentHash::Add(const uint8_t* p, size_t n) {
    if (n == 0) return;
    XXH3_64bits_update(m_state.get(), p, n);
    m_nLength += n;
}

uint64_t PmContentHash::Final() const { return XXH3_64bits_digest(m_state.get()); }

PmFileId PmFileId::Of(const struct stat& st) {
    PmFileId id;
    id.nDevice = static_cast<uint64_t>(st.st_dev);
    id.nInode = static_cast<uint64_t>(st.st_ino);
    id.nSize = static_cast<uint64_t>(st.st_size);
    id.nMtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.nMtimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
    id.nCtimeSec = static_cast<int64_t>(st.st_ctim.tv_sec);
    id.nCtimeNsec = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return id;
}

bool PmFileId::SameFileSizeAndMtime(const PmFileId& other) const {
    return SameFile(other) && nSize == other.nSize && nMtimeSec == other.nMtimeSec && nMtimeNsec == other.nMtimeNsec;
}

bool PmFileId::SameFileUntouched(const PmFileId& other) const {
    return SameFileSizeAndMtime(other) && nCtimeSec == other.nCtimeSec && nCtimeNsec == other.nCtimeNsec;
}

bool PmHashFile(int fd, uint64_t at, PmContentHash* hash) {
    return ReadFrom(fd, at, [hash](const uint8_t* p, size_t n) {
        hash->Add(p, n);
        return true;
    });
}

bool PmFileHolds(const std::string& path, uint64_t length, uint64_t hash) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    PmContentHash read;
    const bool same = PmHashFile(fd, 0, &read) && read.Length() == length && read.Final() == hash;
    ::close(fd);
    return same;
}

bool PmGiveStoreRights(int fd, const struct stat& store) {
    // Only root may give a file away; a member of the store's group may still give it that group.
    if (fchown(fd, store.st_uid, store.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), store.st_gid) != 0) {
        // keeps the saver's group, without the rights the store gives its own
    }
    mode_t mode = store.st_mode & 07777;
    struct stat now;
    const bool group = ::fstat(fd, &now) == 0 && now.st_gid == store.st_gid;
    if (!group) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    if (fchmod(fd, mode) != 0) {
        // a file system without modes (FAT) gives every file its own
    }
    return group;
}

int PmStatFile(int fd, struct stat* st) { return g_seam ? g_seam->Stat(fd, st) : ::fstat(fd, st); }

PmPutResult PmPutNewFile(int openedFd, const PmFileStamp* remembered, const char* givenPath,
                         const std::string& newPath, const std::string& targetPath, std::string* keptPath,
                         std::string* leftPath) {
    const char* from = newPath.c_str();
    const char* to = targetPath.c_str();
    keptPath->clear();
    if (leftPath) leftPath->clear();
    if (!remembered) return RenameFile(from, to, 0) == 0 ? PmPutResult::Placed : PmPutResult::Failed;
    struct stat st;
    if (lstat(from, &st) != 0) return PmPutResult::Failed;
    const PmFileId ours = PmFileId::Of(st);
    // The slow part first: the file opened for this save must hold what was loaded from
    // it (or saved to it last).
    Content content = ContentOf(openedFd, *remembered);
    PmFileId now;
    if (content == Content::Same) {
        if (g_seam) g_seam->BeforeFinalCheck();
        content = IdentityOf(openedFd, *remembered, givenPath, to, &now);
    }
    if (content != Content::Same) return content == Content::Changed ? PmPutResult::Changed : PmPutResult::Failed;
    if (g_seam) g_seam->BeforeExchange();
    // The exchange leaves whatever stood at the path beside it, under the new file's name:
    // a save by rename that landed since the check is seen there, and put back. The old
    // file is hashed once more, now that it has left the path: a write in place since the
    // first hash that its times do not show (times kept in whole seconds, or none) is seen
    // there. That second hash costs about 2 to 4 per cent of a save.
    if (RenameFile(from, to, RENAME_EXCHANGE) == 0) {
        if (lstat(from, &st) != 0) return PmPutResult::FailedPlaced;
        if (!PmFileId::Of(st).SameFile(now)) return PutBack(from, to, ours, keptPath);
        if (g_seam) g_seam->AfterPlaced();
        content = ContentOf(openedFd, *remembered);
        if (content == Content::Same) {
            // The store's old file; it stays open (and locked) until the save closes it.
            ::unlink(from);
            return PmPutResult::Placed;
        }
        // Written in place by another program, or not to be read: the old file goes back
        // to the path as it is.
        const int err = errno;
        const PmPutResult back = PutBack(from, to, ours, keptPath);
        if (content == Content::Changed || back != PmPutResult::ChangedDuringSave) return back;
        errno = err;
        return PmPutResult::Failed;
    }
    if (!ExchangeUnsupported(errno)) return PmPutResult::Failed;
    // A rename over the path cannot be undone: the file it replaces is kept under a name
    // first, so that a write in place that lands after the check is not lost with it. The
    // last check then comes again, after that slow part and right before the rename, so that
    // only a save in the same instant as the rename can be replaced.
    Aside aside;
    switch (KeepAside(openedFd, now, *remembered, targetPath, &aside)) {
    case AsideMade::Yes: break;
    case AsideMade::NotOurs:
    case AsideMade::Changed: return PmPutResult::ChangedDuringSave;
    case AsideMade::No: return PmPutResult::CannotKeep;
    }
    const auto drop = [&aside, leftPath] {
        const int err = errno;
        if (!DropAside(&aside) && leftPath) *leftPath = aside.path;
        errno = err;
    };
    if (g_seam) g_seam->AfterKeptAside();
    content = IdentityOf(openedFd, *remembered, givenPath, to, &now, aside.copyFd < 0);
    if (content != Content::Same) {
        drop();
        return content == Content::Changed ? PmPutResult::ChangedDuringSave : PmPutResult::Failed;
    }
    if (RenameFile(from, to, 0) != 0) {
        drop();
        return PmPutResult::Failed;
    }
    if (g_seam) g_seam->AfterPlaced();
    const Content after = ContentOf(openedFd, *remembered);
    const int err = errno;
    if (after == Content::Same) {
        drop();
        return PmPutResult::Placed;
    }
    if (aside.copyFd < 0) {
        // The file itself under its second name: kept with that program's write, or where
        // it could not be read, with whatever it holds.
        *keptPath = aside.path;
        errno = err;
        return after == Content::Changed ? PmPutResult::PlacedKept : PmPutResult::FailedPlaced;
    }
    if (after == Content::Unread) {
        // The copy holds the file as it was before the rename, which is not known to be
        // what it held at the end.
        drop();
        errno = err;
        return PmPutResult::FailedPlaced;
    }
    // Written in place since the copy was made: copied again, and named as kept only once
    // the copy, read by its name, holds what the save read of that file this time.
    PmContentHash read;
    const bool copied = CopyInto(aside.copyFd, openedFd, &read) && fsync(aside.copyFd) == 0;
    int copyErr = errno;
    ::close(aside.copyFd);
    aside.copyFd = -1;
    if (copied && PmFileHolds(aside.path, read.Length(), read.Final())) {
        *keptPath = aside.path;
        return PmPutResult::PlacedKept;
    }
    if (copied) copyErr = EIO;
    errno = copyErr;
    drop();
    return PmPutResult::PlacedKept;
}

PmFileCheckSeam::PmFileCheckSeam() : m_pOuter(g_seam) { g_seam = this; }

PmFileCheckSeam::~PmFileCheckSeam() { g_seam = m_pOuter; }

int PmFileCheckSeam::Rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int PmFileCheckSeam::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }

int PmFileCheckSeam::Link(const char* from, const char* to) { return ::link(from, to); }

ssize_t PmFileCheckSeam::Read(int fd, void* p, size_t n, uint64_t at) {
    return ::pread(fd, p, n, static_cast<off_t>(at));
}

int PmFileCheckSeam::Allocate(int fd, uint64_t size) { return ::fallocate(fd, 0, 0, static_cast<off_t>(size)); }
