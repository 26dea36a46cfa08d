#include "PalmFileCheck.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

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
    if (IsFile(from, ours)) return PmPutResult::Changed;
    *keptPath = from;
    return RenameFile(from, to, RENAME_EXCHANGE) == 0 ? PmPutResult::SavedAgain : PmPutResult::Displaced;
}

// Writes the content of the open file to a new file beside target; its name goes to keptPath.
bool KeepCopy(int fd, const std::string& target, std::string* keptPath) {
    std::string tmpl = target + ".kept-XXXXXX";
    int out = mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0) return false;
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(out, st.st_mode & 07777);
    bool ok = ReadFrom(fd, 0, [out](const uint8_t* p, size_t n) { return PmWriteAll(out, p, n); });
    ok = ok && fsync(out) == 0;
    const int err = errno;
    ::close(out);
    if (!ok) {
        ::unlink(tmpl.c_str());
        errno = err;
        return false;
    }
    *keptPath = tmpl;
    return true;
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

bool PmWriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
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
        if (content == Content::Changed || back != PmPutResult::Changed) return back;
        errno = err;
        return PmPutResult::Failed;
    }
    if (!ExchangeUnsupported(errno)) return PmPutResult::Failed;
    // A rename over the path cannot be undone: a write in place that lands after the
    // check is kept beside the store, from the old file's descriptor.
    if (RenameFile(from, to, 0) != 0) return PmPutResult::Failed;
    if (g_seam) g_seam->AfterPlaced();
    switch (ContentOf(openedFd, *remembered)) {
    case Content::Same: return PmPutResult::Placed;
    case Content::Unread: return PmPutResult::FailedPlaced;
    case Content::Changed: break;
    }
    KeepCopy(openedFd, targetPath, keptPath);
    return PmPutResult::PlacedKept;
}

PmFileCheckSeam::PmFileCheckSeam() : m_pOuter(g_seam) { g_seam = this; }

PmFileCheckSeam::~PmFileCheckSeam() { g_seam = m_pOuter; }

int PmFileCheckSeam::Rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int PmFileCheckSeam::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }
