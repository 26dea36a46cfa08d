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

constexpr size_t kHashBufSize = 64 * 1024;

PmFileCheckSeam* g_seam = nullptr;

int RenameFile(const char* from, const char* to, unsigned flags) {
    return g_seam ? g_seam->Rename(from, to, flags) : renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// A file system (or kernel) without the exchange says so with one of these.
bool ExchangeUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// The hash of all the bytes of the open file, and its identity.
bool StampOf(int fd, PmFileStamp* out) {
    struct stat st;
    PmContentHash hash;
    if (fd < 0 || fstat(fd, &st) != 0 || !PmHashFile(fd, 0, &hash)) return false;
    out->bSet = true;
    out->id = PmFileId::Of(st);
    out->nHash = hash.Final();
    return true;
}

bool LeadsTo(const char* path, const PmFileId& file) {
    struct stat st;
    return ::stat(path, &st) == 0 && PmFileId::Of(st).SameFile(file);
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

bool PmFileStamp::SameFileAndContent(const PmFileStamp& other) const {
    return bSet && other.bSet && id.SameFileUntouched(other.id) && nHash == other.nHash;
}

bool PmHashFile(int fd, uint64_t at, PmContentHash* hash) {
    std::vector<uint8_t> buf(kHashBufSize);
    for (;;) {
        ssize_t r = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        hash->Add(buf.data(), static_cast<size_t>(r));
        at += static_cast<uint64_t>(r);
    }
}

PmPutResult PmPutNewFile(int openedFd, const PmFileStamp* remembered, const char* givenPath,
                         const std::string& newPath, const std::string& targetPath) {
    const char* from = newPath.c_str();
    const char* to = targetPath.c_str();
    if (!remembered) return RenameFile(from, to, 0) == 0 ? PmPutResult::Placed : PmPutResult::Failed;
    // The slow part first: the file opened for this save must be the remembered one and
    // hold what was loaded from it (or saved to it last).
    PmFileStamp opened;
    if (!StampOf(openedFd, &opened)) return PmPutResult::Failed;
    if (!opened.SameFileAndContent(*remembered)) return PmPutResult::Changed;
    if (g_seam) g_seam->BeforeFinalCheck();
    // Last: nothing was written to the opened file, nor its times put back, while it was
    // hashed, and both the path as given and the file it resolved to still lead to it.
    struct stat st;
    if (fstat(openedFd, &st) != 0) return PmPutResult::Failed;
    const PmFileId now = PmFileId::Of(st);
    if (!now.SameFileUntouched(remembered->id) || !LeadsTo(to, now) || !LeadsTo(givenPath, now))
        return PmPutResult::Changed;
    if (g_seam) g_seam->BeforeExchange();
    // The exchange leaves whatever stood at the path beside it, under the new file's name:
    // a save by rename that landed since the check is seen there, and put back.
    if (RenameFile(from, to, RENAME_EXCHANGE) != 0) {
        if (!ExchangeUnsupported(errno)) return PmPutResult::Failed;
        return RenameFile(from, to, 0) == 0 ? PmPutResult::Placed : PmPutResult::Failed;
    }
    struct stat displaced;
    if (lstat(from, &displaced) != 0) return PmPutResult::FailedPlaced;
    if (PmFileId::Of(displaced).SameFile(now)) {
        // The store's old file; it stays open (and locked) until the save closes it.
        ::unlink(from);
        return PmPutResult::Placed;
    }
    // Another program's file: back to the path, over the new file, in one step.
    if (RenameFile(from, to, 0) != 0) return PmPutResult::Displaced;
    return PmPutResult::Changed;
}

PmFileCheckSeam::PmFileCheckSeam() : m_pOuter(g_seam) { g_seam = this; }

PmFileCheckSeam::~PmFileCheckSeam() { g_seam = m_pOuter; }

int PmFileCheckSeam::Rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
