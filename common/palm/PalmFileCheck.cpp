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

// Reads the open file from offset at to its end, handing each piece to sink; false (errno
// set) on a read error or when sink refuses a piece.
template <typename Sink>
bool ReadFrom(int fd, uint64_t at, Sink sink) {
    std::vector<uint8_t> buf(kReadBufSize);
    for (;;) {
        ssize_t r = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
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
// its bytes.
Content ContentOf(int fd, const PmFileStamp& remembered) {
    struct stat st;
    PmContentHash hash;
    if (fd < 0 || PmStatFile(fd, &st) != 0 || !PmHashFile(fd, 0, &hash)) return Content::Unread;
    return hash.Final() == remembered.nHash && static_cast<uint64_t>(st.st_size) == remembered.id.nSize
               ? Content::Same
               : Content::Changed;
}

bool LeadsTo(const char* path, const PmFileId& file) {
    struct stat st;
    return ::stat(path, &st) == 0 && PmFileId::Of(st).SameFile(file);
}

// The opened file is the remembered one, neither written nor changed since as far as its
// identity tells, and both the path as given and the file it resolved to lead to it.
Content IdentityOf(int fd, const PmFileStamp& remembered, const char* givenPath, const char* targetPath,
                   PmFileId* now) {
    struct stat st;
    if (PmStatFile(fd, &st) != 0) return Content::Unread;
    *now = PmFileId::Of(st);
    return now->SameFileUntouched(remembered.id) && LeadsTo(targetPath, *now) && LeadsTo(givenPath, *now)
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

// Takes room for size bytes in the new, empty file: allocated where the file system can,
// written with zeros where it cannot (FAT through FUSE has neither allocation nor holes).
// False (errno set) when the room is not there; a file system that says so only by
// refusing the write is taken at its free room.
bool Reserve(int fd, uint64_t size) {
    if (size == 0 || AllocateFile(fd, size) == 0) return true;
    bool ok = false;
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(size, kReadBufSize)), 0);
        uint64_t left = size;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            if (!qvplatform::WriteAll(fd, zeros.data(), n)) break;
            left -= n;
        }
        ok = left == 0;
    }
    if (ok) return true;
    const int err = errno;
    struct statvfs fs;
    errno = err != ENOSPC && err != EDQUOT && fstatvfs(fd, &fs) == 0 &&
                    static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < size
                ? ENOSPC
                : err;
    return false;
}

// What a save without the exchange keeps of the store's file before its rename replaces it.
struct Aside {
    std::string path;  // a second name of the file, or the file reserved for its copy
    int copyFd = -1;   // the reserved file, open; -1 where path names the file itself
};

enum class AsideMade { Yes, NotOurs, No };

// Keeps the file at target, which must be the opened one, under a second name beside it (a
// link: no room needed, and whatever is written into the file later is in it), or, on a file
// system without links, reserves room for its copy. NotOurs: another program's file is at
// target, or none is; No (errno set): neither could be made.
AsideMade KeepAside(int openedFd, const PmFileId& opened, const std::string& target, Aside* aside) {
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
    if (!Reserve(fd, static_cast<uint64_t>(st.st_size))) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        errno = err;
        return AsideMade::No;
    }
    aside->path = tmpl;
    aside->copyFd = fd;
    return AsideMade::Yes;
}

void DropAside(Aside* aside) {
    if (aside->copyFd >= 0) ::close(aside->copyFd);
    ::unlink(aside->path.c_str());
}

// Writes the content of the open file in over the reserved one, cut to its length where it
// is longer (FAT through FUSE cuts no file); false (errno set) on failure.
bool CopyInto(int out, int in) {
    uint64_t length = 0;
    struct stat st;
    return ::lseek(out, 0, SEEK_SET) == 0 &&
           ReadFrom(in, 0,
                    [out, &length](const uint8_t* p, size_t n) {
                        length += n;
                        return qvplatform::WriteAll(out, p, n);
                    }) &&
           ::fstat(out, &st) == 0 &&
           (static_cast<uint64_t>(st.st_size) == length || ftruncate(out, static_cast<off_t>(length)) == 0) &&
           fsync(out) == 0;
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

void PmGiveStoreRights(int fd, const struct stat& store) {
    // Only root may give a file away; a member of the store's group may still give it that group.
    if (fchown(fd, store.st_uid, store.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), store.st_gid) != 0) {
        // keeps the saver's group, without the rights the store gives its own
    }
    mode_t mode = store.st_mode & 07777;
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_gid != store.st_gid) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    if (fchmod(fd, mode) != 0) {
        // a file system without modes (FAT) gives every file its own
    }
}

int PmStatFile(int fd, struct stat* st) { return g_seam ? g_seam->Stat(fd, st) : ::fstat(fd, st); }

PmPutResult PmPutNewFile(int openedFd, const PmFileStamp* remembered, const char* givenPath,
                         const std::string& newPath, const std::string& targetPath, std::string* keptPath) {
    const char* from = newPath.c_str();
    const char* to = targetPath.c_str();
    keptPath->clear();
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
    // first, so that a write in place that lands after the check is not lost with it.
    Aside aside;
    switch (KeepAside(openedFd, now, targetPath, &aside)) {
    case AsideMade::Yes: break;
    case AsideMade::NotOurs: return PmPutResult::ChangedDuringSave;
    case AsideMade::No: return PmPutResult::CannotKeep;
    }
    if (RenameFile(from, to, 0) != 0) {
        const int err = errno;
        DropAside(&aside);
        errno = err;
        return PmPutResult::Failed;
    }
    if (g_seam) g_seam->AfterPlaced();
    const Content after = ContentOf(openedFd, *remembered);
    const int err = errno;
    if (after == Content::Same) {
        DropAside(&aside);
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
        DropAside(&aside);
        errno = err;
        return PmPutResult::FailedPlaced;
    }
    const bool copied = CopyInto(aside.copyFd, openedFd);
    const int copyErr = errno;
    ::close(aside.copyFd);
    if (copied)
        *keptPath = aside.path;
    else
        ::unlink(aside.path.c_str());
    errno = copyErr;
    return PmPutResult::PlacedKept;
}

PmFileCheckSeam::PmFileCheckSeam() : m_pOuter(g_seam) { g_seam = this; }

PmFileCheckSeam::~PmFileCheckSeam() { g_seam = m_pOuter; }

int PmFileCheckSeam::Rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int PmFileCheckSeam::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }

int PmFileCheckSeam::Link(const char* from, const char* to) { return ::link(from, to); }

int PmFileCheckSeam::Allocate(int fd, uint64_t size) { return ::fallocate(fd, 0, 0, static_cast<off_t>(size)); }
