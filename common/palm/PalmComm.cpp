#include "PalmComm.h"
#include "CxAlloc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "CxAssert.h"
#include "CxDebugUtil.h"
#include "PalmCategory.h"
#include "PlatformText.h"

namespace {

constexpr size_t kBufSize = 64 * 1024;

ssize_t ReadSome(int fd, uint8_t* p, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// The system's words for a failure's errno.
std::string Reason(int err) { return std::generic_category().message(err); }

std::string ResolvedPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

// What a failed call on the store's folder (the new file, a rename) tells of a save.
PmSaveCause FolderCause(int err) {
    if (err == ENOSPC || err == EDQUOT) return PmSaveCause::NoRoom;
    if (err == EACCES || err == EPERM || err == EROFS) return PmSaveCause::FolderNotWritable;
    return PmSaveCause::ReadWriteError;
}

// The same of a failed write into the open file: a file system that says it has no room
// only by refusing the write (FAT through FUSE) is taken at its free room.
PmSaveCause WriteCause(int err, int fd) {
    struct statvfs fs;
    if (err == ENOSPC || err == EDQUOT ||
        (fstatvfs(fd, &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < kBufSize))
        return PmSaveCause::NoRoom;
    return PmSaveCause::ReadWriteError;
}

// The same of a failed open of the store's file for a save.
PmSaveCause OpenCause(int err) {
    switch (err) {
    case EWOULDBLOCK: return PmSaveCause::Locked;
    case 0:  // not a regular file
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP: return PmSaveCause::ChangedSinceLoad;
    case EACCES:
    case EPERM:
    case EROFS: return PmSaveCause::FileNotWritable;
    default: return PmSaveCause::ReadWriteError;
    }
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Why this user cannot put a new file in place of the store's file by a rename, where the
// file and its folder may be written: a folder with the sticky bit lets only the file's
// owner, the folder's owner or root replace it. Empty when nothing keeps the rename out. (A
// 6.x database is not asked: it is written where it is, and the journal beside it is made
// and removed by this user.)
std::string ReplaceRefusal(const char* path) {
    const std::string file = ResolvedPath(path);
    struct stat st, folder;
    if (::stat(file.c_str(), &st) != 0 || ::stat(FolderOf(file).c_str(), &folder) != 0) return std::string();
    const uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) == 0 || user == 0 || user == st.st_uid || user == folder.st_uid)
        return std::string();
    return std::string("Failed to open ") + path + kPmStickyFolder;
}

// Whether the file at path holds no whole store: nothing but zeros, or a part of the store's
// file (its first bytes, then zeros or its end), as an interrupted save's copy of it holds.
bool HoldsNoWholeStore(const std::string& path, const std::string& store) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const int storeFd = ::open(store.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> mine(kBufSize), theirs(kBufSize);
    bool part = true, differs = false, zeros = true;
    for (uint64_t at = 0; part;) {
        const ssize_t n = ::pread(fd, mine.data(), mine.size(), static_cast<off_t>(at));
        if (n <= 0) {
            part = n == 0;
            break;
        }
        const ssize_t m =
            storeFd < 0 ? 0 : ::pread(storeFd, theirs.data(), static_cast<size_t>(n), static_cast<off_t>(at));
        for (ssize_t i = 0; i < n && part; ++i) {
            differs = differs || i >= m || mine[i] != theirs[i];
            part = !differs || mine[i] == 0;
            zeros = zeros && mine[i] == 0;
        }
        at += static_cast<uint64_t>(n);
    }
    // The store's whole content is a store.
    struct stat mineSt, storeSt;
    if (part && !zeros && !differs &&
        (fstat(fd, &mineSt) != 0 || fstat(storeFd, &storeSt) != 0 || mineSt.st_size >= storeSt.st_size))
        part = false;
    if (storeFd >= 0) ::close(storeFd);
    ::close(fd);
    return part;
}

// What a file found beside the store at target under a save's name is.
PmLeftover::Kind LeftoverKind(const std::string& path, const std::string& target) {
    struct stat st, store;
    if (::lstat(path.c_str(), &st) == 0 && ::stat(target.c_str(), &store) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == store.st_dev && st.st_ino == store.st_ino)
        return PmLeftover::Kind::SecondNameOfStore;
    return S_ISREG(st.st_mode) && HoldsNoWholeStore(path, target) ? PmLeftover::Kind::HoldsNoStore
                                                                  : PmLeftover::Kind::MayHoldData;
}

// The name of a group, or its number where it has none.
std::string GroupName(gid_t gid) {
    std::vector<char> buf(16 * 1024);
    struct group grp;
    struct group* found = nullptr;
    if (getgrgid_r(gid, &grp, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

}  // namespace

bool CopyBlob(const PmBlob* from, PmBlob* to) {
    if (!from || !to) return false;
    *to = *from;
    to->pData = nullptr;
    if (from->nSize != 0 && from->pData) {
        auto* data = static_cast<uint8_t*>(CxAlloc(from->nSize));
        if (!data) return false;
        std::memcpy(data, from->pData, from->nSize);
        to->pData = data;
    }
    return true;
}

void FreeBlob(PmBlob* blob) {
    if (!blob) return;
    std::free(blob->pData);
    blob->pData = nullptr;
}

void PmCopyText(char* out, size_t cap, const char* text) {
    if (!out || cap == 0) return;
    size_t n = text ? strnlen(text, cap - 1) : 0;
    if (n) std::memmove(out, text, n);
    out[n] = '\0';
}

bool PmBuildPath(char* out, size_t cap, const char* folder, const char* sub, const char* file) {
    if (!out || cap == 0) return false;
    out[0] = '\0';
    std::string path = std::string(folder ? folder : "") + (sub ? sub : "") + (file ? file : "");
    if (path.size() + 1 > cap) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::string PmUpdateRefusal(const char* path, std::span<const PmSideFile> sides) {
    if (!path || !*path) return std::string();
    const auto denied = [](const char* file, int mode) {
        return ::faccessat(AT_FDCWD, file, mode, AT_EACCESS) != 0 &&
               (errno == EACCES || errno == EPERM || errno == EROFS);
    };
    if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
        if ((errno == EACCES || errno == EPERM || errno == EROFS) &&
            ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0)
            return std::string("Failed to open ") + path + kPmReadOnlyFile;
        return std::string();
    }
    char* real = ::realpath(path, nullptr);
    if (!real) return std::string();
    const std::string file(real);
    std::free(real);
    const size_t slash = file.rfind('/');
    const std::string folder = file.substr(0, slash == 0 ? 1 : slash);
    if (denied(folder.c_str(), W_OK | X_OK)) return std::string("Failed to open ") + path + kPmReadOnlyFolder;
    // New files may be made there, but none removed or renamed over: a ".dat" save's rename
    // fails, and so does a database's removal of its journal at each commit.
    struct statx folderAttrs {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &folderAttrs) == 0 &&
        (folderAttrs.stx_attributes_mask & folderAttrs.stx_attributes & STATX_ATTR_APPEND) != 0)
        return std::string("Failed to open ") + path + kPmAppendOnlyFolder;
    for (const PmSideFile& side : sides) {
        const std::string name = file + side.suffix;
        if (denied(name.c_str(), W_OK))
            return std::string("Failed to open ") + path + " to load it: its " + side.name + " " + name +
                   " is read-only and so the file cannot be updated.";
    }
    return std::string();
}

PmDBUtil::PmDBUtil()
    : m_pCatMgr(nullptr), m_fd(-1), m_ioFd(-1), m_bCanRead(false), m_bCanWrite(false), m_nOpenError(0),
      m_state(IoState::Idle), m_nBufPos(0), m_nBufLen(0), m_nIdx(0), m_nPos(0), m_nFileSize(0), m_nHashedTo(0),
      m_bHashInStep(false), m_bFilePlaced(false) {
    m_szPath[0] = '\0';
}

PmDBUtil::~PmDBUtil() {
    Close();
    delete m_pCatMgr;
}

void PmDBUtil::SetPath(const char* path) { PmCopyText(m_szPath, sizeof m_szPath, path); }

bool PmDBUtil::Open(const char* path, int mode) {
    return OpenLocked(path, mode, mode == PM_OPEN_READ ? F_RDLCK : F_WRLCK);
}

bool PmDBUtil::OpenToLoad(const char* path) {
    FindLeftovers(path);
    // A file that cannot be written, whose folder cannot take the save's new file, or that
    // this user may not replace by a rename: loading it would only lead to a save that must
    // fail. Asked without opening it.
    m_strLoadRefusal = PmUpdateRefusal(path);
    if (m_strLoadRefusal.empty()) m_strLoadRefusal = ReplaceRefusal(path);
    if (!m_strLoadRefusal.empty()) {
        CX_LOG(0, "%s", m_strLoadRefusal.c_str());
        return false;
    }
    if (OpenLocked(path, PM_OPEN_READWRITE, F_RDLCK)) return true;
    // The causes the user can mend are told as the 6.x load tells its own.
    const int err = m_nOpenError;
    const char* const cause = err == EWOULDBLOCK            ? "another program or store holds it locked"
                              : err == ENOENT || err == ENOTDIR ? "the file is missing"
                              : err == EACCES                ? "the file cannot be read"
                                                             : nullptr;
    if (cause) {
        m_strLoadRefusal = std::string("Failed to open ") + (path ? path : "") + " to load it: " + cause + ".";
        CX_LOG(0, "%s", m_strLoadRefusal.c_str());
    }
    return false;
}

void PmDBUtil::FindLeftovers(const char* path) {
    m_leftovers.clear();
    if (!path || !*path) return;
    // Named as BeginReplace and PmPutNewFile name them: after the path with its links resolved.
    const std::string target = ResolvedPath(path);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        for (const char* infix : {kPmNewFileInfix, kPmKeptFileInfix}) {
            const std::string prefix = base + infix;
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
                m_leftovers.push_back({target + name.substr(base.size()), PmLeftover::Kind::MayHoldData});
        }
    }
    ::closedir(dir);
    std::sort(m_leftovers.begin(), m_leftovers.end(),
              [](const PmLeftover& a, const PmLeftover& b) { return a.strPath < b.strPath; });
    for (PmLeftover& file : m_leftovers) {
        file.eKind = LeftoverKind(file.strPath, target);
        switch (file.eKind) {
        case PmLeftover::Kind::MayHoldData:
            CX_LOG(0, "%s was left beside %s by an earlier save of this program; it may hold Palm Desktop data.",
                   file.strPath.c_str(), path);
            break;
        case PmLeftover::Kind::SecondNameOfStore:
            CX_LOG(0, "%s, left by an earlier save of this program, is a second name of %s; removing it loses "
                      "nothing.",
                   file.strPath.c_str(), path);
            break;
        case PmLeftover::Kind::HoldsNoStore:
            CX_LOG(0, "%s, left by an interrupted save of this program, holds no whole store, only zeros or a part of "
                      "%s; removing it loses nothing.",
                   file.strPath.c_str(), path);
            break;
        }
    }
}

bool PmDBUtil::OpenLocked(const char* path, int mode, short lockType) {
    m_nOpenError = EINVAL;
    if (!path || !*path) return false;
    Close();
    if (mode < PM_OPEN_READ || mode > PM_OPEN_CREATE) return false;
    if (std::strlen(path) >= sizeof m_szPath) {
        m_nOpenError = ENAMETOOLONG;
        return false;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case PM_OPEN_READ: flags |= O_RDONLY; break;
    case PM_OPEN_WRITE: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
    }
    if (mode == PM_OPEN_CREATE) flags |= O_CREAT;
    int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        m_nOpenError = errno;
        return false;
    }
    struct stat st;
    bool ok = PmStatFile(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = 0;  // not a regular file: the system reports no error
    }
    // No sharing: a file another holder has open is refused, like a share mode of 0.
    ok = ok && flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Programs that lock records (fcntl, lockf, or a compatibility layer's share modes)
    // do not see a flock; a record lock of the whole file conflicts with theirs. It
    // belongs to this open file, not to the process: closing another descriptor of the
    // file here does not drop it. A system that cannot lock records at all is no reason
    // to refuse the file.
    if (ok) {
        struct flock lock {};
        lock.l_type = lockType;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            if (errno == EAGAIN || errno == EACCES) {
                errno = EWOULDBLOCK;
                ok = false;
            }
        }
    }
    ok = ok && (mode != PM_OPEN_CREATE || ftruncate(fd, 0) == 0);
    if (!ok) {
        m_nOpenError = errno;
        ::close(fd);
        return false;
    }
    m_nOpenError = 0;
    m_fd = m_ioFd = fd;
    m_nFileSize = mode == PM_OPEN_CREATE ? 0 : static_cast<uint64_t>(st.st_size);
    m_bCanRead = mode != PM_OPEN_WRITE;
    m_bCanWrite = mode != PM_OPEN_READ;
    m_state = IoState::Idle;
    m_nPos = m_nBufPos = 0;
    m_nBufLen = m_nIdx = 0;
    if (m_buf.size() != kBufSize) m_buf.assign(kBufSize, 0);
    // Taken before anything is read, to tell at the end of a load whether the file was
    // written meanwhile.
    m_openedId = PmFileId::Of(st);
    m_passedHash.Reset();
    m_nHashedTo = 0;
    m_bHashInStep = mode != PM_OPEN_CREATE;
    SetPath(path);
    return true;
}

void PmDBUtil::ReleaseFile(bool commit) {
    if (m_fd < 0) return;
    if (!commit && m_state == IoState::Writing && m_strTempPath.empty()) FlushWrite();
    if (m_ioFd != m_fd) {
        ::close(m_ioFd);
        if (!commit && !m_strTempPath.empty() && ::unlink(m_strTempPath.c_str()) != 0 && errno != ENOENT)
            LeftBeside(m_strTempPath, errno);
    }
    ::close(m_fd);
    m_fd = m_ioFd = -1;
    m_strTempPath.clear();
    m_strTargetPath.clear();
    m_state = IoState::Idle;
    m_bCanRead = m_bCanWrite = false;
}

void PmDBUtil::Close() { ReleaseFile(false); }

void PmDBUtil::LeftBeside(const std::string& file, int err) {
    CX_LOG(0, "%s, which the save made beside %s, could not be removed%s%s.", file.c_str(), m_szPath,
           err ? ": " : "", err ? Reason(err).c_str() : "");
    m_notes.leftFiles.push_back(file);
}

bool PmDBUtil::BeginReplace(const char* path) {
    m_bFilePlaced = false;
    m_strSaveKept.clear();
    m_notes = PmSaveNotes();
    m_eSaveCause = PmSaveCause::None;
    if (!OpenLocked(path, PM_OPEN_READWRITE, F_WRLCK)) {
        const int err = m_nOpenError;
        m_eSaveCause = OpenCause(err);
        CX_LOG(0, "Failed to open %s to save it: %s.", path ? path : "",
               err == EWOULDBLOCK ? "another program or store holds it locked"
               : err == 0         ? "it is not a regular file"
                                  : Reason(err).c_str());
        return false;
    }
    m_strTargetPath = ResolvedPath(path);
    std::string tmpl = m_strTargetPath + kPmNewFileInfix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        CX_LOG(0, "Failed to create a new file beside %s: %s.", m_strTargetPath.c_str(), Reason(err).c_str());
        m_eSaveCause = FolderCause(err);
        Close();
        return false;
    }
    struct stat st, given;
    if (fstat(m_fd, &st) == 0 && !PmGiveStoreRights(fd, st) && fstat(fd, &given) == 0) {
        // Said once the new file is in place: till then the store keeps its group.
        m_notes.strLostGroup = GroupName(st.st_gid);
        m_notes.strGivenGroup = GroupName(given.st_gid);
    }
    m_strTempPath = name.data();
    m_ioFd = fd;
    m_bCanRead = false;
    m_bCanWrite = true;
    m_state = IoState::Idle;
    m_nPos = 0;
    // The new file is hashed as it is written, for the commit to remember it.
    m_passedHash.Reset();
    m_nHashedTo = 0;
    m_bHashInStep = true;
    return true;
}

void PmDBUtil::HashPassed(uint64_t at, const uint8_t* p, size_t n) {
    if (!m_bHashInStep) return;
    if (at != m_nHashedTo) {
        m_bHashInStep = false;  // StampPassed reads the file whole instead
        return;
    }
    m_passedHash.Add(p, n);
    m_nHashedTo += n;
}

bool PmDBUtil::StampPassed(PmFileStamp* out) {
    if (!m_bHashInStep) {
        m_passedHash.Reset();
        m_nHashedTo = 0;
    }
    // Only what did not pass through is read: the rest of the file from there.
    struct stat st;
    if (!PmHashFile(m_ioFd, m_nHashedTo, &m_passedHash) || PmStatFile(m_ioFd, &st) != 0) return false;
    m_nHashedTo = m_passedHash.Length();
    out->bSet = true;
    out->id = PmFileId::Of(st);
    out->nHash = m_passedHash.Final();
    return true;
}

void PmDBUtil::ForgetLoadedFile() {
    m_loaded = PmFileStamp();
    m_bFilePlaced = false;
    m_strSaveKept.clear();
    m_notes = PmSaveNotes();
    m_eSaveCause = PmSaveCause::None;
}

bool PmDBUtil::RememberLoadedFile() {
    ForgetLoadedFile();
    if (m_fd < 0) return false;
    // What the load left unread is hashed from where its reads stopped; the hash is
    // then of the very bytes the load parsed, whatever happens to the file later.
    PmFileStamp stamp;
    if (!StampPassed(&stamp)) {
        const int err = errno;
        CX_LOG(0, "Failed to read %s to its end to know it at the next save: %s.", m_szPath, Reason(err).c_str());
        return false;
    }
    // The change time is not compared: a replacement of the file during the load
    // changes it too, and is refused at the save, as a write the hash shows is.
    if (!stamp.id.SameFileSizeAndMtime(m_openedId) || m_passedHash.Length() != stamp.id.nSize) {
        CX_LOG(0, "%s %s", m_szPath, kPmChangedWhileLoading);
        return false;
    }
    stamp.strGivenPath = m_szPath;
    stamp.strPath = ResolvedPath(m_szPath);
    m_loaded = std::move(stamp);
    return true;
}

bool PmDBUtil::SavesToLoadedPath() const {
    return m_loaded.strGivenPath == m_szPath || m_loaded.strPath == m_strTargetPath;
}

bool PmDBUtil::ReplacesRemembered() const {
    // The path of the load, or any other name of its file (a hard link): the file is told
    // by its device and inode, whatever name reaches it.
    return m_loaded.bSet && (SavesToLoadedPath() || m_openedId.SameFile(m_loaded.id));
}

bool PmDBUtil::CommitReplace() {
    if (m_fd < 0 || m_ioFd == m_fd || m_strTempPath.empty()) return false;
    const bool checked = ReplacesRemembered();
    PmFileStamp written;
    // Each step keeps the system's errno of its failure for the log line.
    bool ok = FlushWrite() && fsync(m_ioFd) == 0;
    if (!ok) {
        const int err = errno;
        m_eSaveCause = WriteCause(err, m_ioFd);
        errno = err;
    } else if (checked && !StampPassed(&written)) {
        ok = false;
        m_eSaveCause = PmSaveCause::ReadWriteError;
    }
    // Checked as late as possible: what another program wrote since the load is kept.
    std::string kept, left;
    const PmPutResult put = !ok ? PmPutResult::Failed
                                : PmPutNewFile(m_fd, checked ? &m_loaded : nullptr, m_szPath, m_strTempPath,
                                               m_strTargetPath, &kept, &left);
    const int err = errno;
    if (!left.empty()) LeftBeside(left, 0);
    m_bFilePlaced = put == PmPutResult::Placed || put == PmPutResult::PlacedKept ||
                    put == PmPutResult::FailedPlaced || put == PmPutResult::Displaced;
    if (!m_bFilePlaced) {
        m_notes.strLostGroup.clear();
        m_notes.strGivenGroup.clear();
    } else if (!m_notes.strLostGroup.empty()) {
        CX_LOG(0, "The saved file %s could not be given the group %s of the file it replaced (this user is not in "
                  "it): it has the group %s instead, without the rights the file gave its group.",
               m_strTargetPath.c_str(), m_notes.strLostGroup.c_str(), m_notes.strGivenGroup.c_str());
    }
    switch (put) {
    case PmPutResult::Placed: break;
    case PmPutResult::PlacedKept:
        // Saved, but not all is well: the page says what became of that program's write.
        m_eSaveCause = PmSaveCause::ChangedDuringSave;
        if (!PmFileHolds(m_strTargetPath, written.id.nSize, written.nHash)) {
            // A file system that lets a write through the replaced file's descriptor reach
            // the path (FAT through FUSE): the saved content is not what stands there.
            CX_LOG(0, "%s was written by another program during the save, after the saved content replaced it, "
                      "and no longer holds the saved content%s%s.",
                   m_szPath, kept.empty() ? "" : ": that program's file is kept as ", kept.c_str());
            m_strSaveKept = kept;
            m_strTempPath.clear();
            ReleaseFile(false);
            return false;
        }
        if (kept.empty()) {
            // That program's write is lost: the save is not told as done.
            CX_LOG(0, "%s was written by another program during the save, after the saved content replaced it, "
                      "and its content could not be kept beside it: %s.",
                   m_szPath, Reason(err).c_str());
            m_strTempPath.clear();
            ReleaseFile(false);
            return false;
        }
        CX_LOG(0, "%s was written by another program during the save, after the saved content replaced it: "
                  "that program's file is kept as %s.",
               m_szPath, kept.c_str());
        m_strSaveKept = kept;
        break;
    case PmPutResult::Changed:
    case PmPutResult::ChangedDuringSave:
        m_eSaveCause =
            put == PmPutResult::Changed ? PmSaveCause::ChangedSinceLoad : PmSaveCause::ChangedDuringSave;
        CX_LOG(0, "%s %s", m_szPath, kPmChangedElsewhere);
        ReleaseFile(false);
        return false;
    case PmPutResult::CannotKeep:
        m_eSaveCause = FolderCause(err) == PmSaveCause::NoRoom ? PmSaveCause::NoRoomForKeptCopy : FolderCause(err);
        CX_LOG(0, "Failed to save %s: its file system cannot exchange two files, and the file the save would "
                  "replace could not be kept beside it: %s.",
               m_szPath, Reason(err).c_str());
        ReleaseFile(false);
        return false;
    case PmPutResult::Displaced:
    case PmPutResult::SavedAgain:
        m_eSaveCause = PmSaveCause::ChangedDuringSave;
        CX_LOG(0, "%s was replaced by another program during the save, and its file could not be put back: "
                  "it is kept as %s (%s).",
               m_szPath, kept.c_str(),
               put == PmPutResult::SavedAgain ? "that program saved again, its newest file is in place"
                                              : Reason(err).c_str());
        m_strSaveKept = kept;
        m_strTempPath.clear();  // that program's file now: kept
        ReleaseFile(false);
        return false;
    case PmPutResult::Failed:
        // A rename the folder refuses although it takes new files: the file is not ours to
        // replace there.
        if (ok) m_eSaveCause = err == EPERM ? PmSaveCause::NotReplaceable : FolderCause(err);
        CX_LOG(0, "Failed to put the saved content in place of %s: %s.", m_strTargetPath.c_str(),
               Reason(err).c_str());
        ReleaseFile(false);
        return false;
    case PmPutResult::FailedPlaced:
        m_eSaveCause = PmSaveCause::ReadWriteError;
        if (kept.empty()) {
            CX_LOG(0, "The saved content is in place of %s, but the file it replaced could not be checked: %s.",
                   m_strTargetPath.c_str(), Reason(err).c_str());
        } else {
            CX_LOG(0, "The saved content is in place of %s, but the file it replaced could not be checked: %s; "
                      "that file is kept as %s.",
                   m_strTargetPath.c_str(), Reason(err).c_str(), kept.c_str());
            m_strSaveKept = kept;
        }
        m_strTempPath.clear();  // what stands at the new file's old name is not known: kept
        ReleaseFile(false);
        return false;
    }
    int dir = ::open(FolderOf(m_strTargetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    if (checked && SavesToLoadedPath()) {
        // The rename changed the new file's change time: it is remembered as it is now.
        struct stat st;
        if (PmStatFile(m_ioFd, &st) == 0) written.id = PmFileId::Of(st);
        // The path the load was given stays the key of the check.
        written.strGivenPath = m_loaded.strGivenPath;
        written.strPath = m_strTargetPath;
        m_loaded = std::move(written);
    } else if (checked) {
        // Saved through another name of the loaded file: the loaded file keeps its own
        // name and the content it had, checked just now; losing a name changed its
        // change time.
        struct stat st;
        if (PmStatFile(m_fd, &st) == 0) m_loaded.id = PmFileId::Of(st);
    }
    ReleaseFile(true);
    return true;
}

unsigned PmDBUtil::GetFilePosition() const {
    if (m_fd < 0) return 0;
    if (m_state == IoState::Idle) return static_cast<unsigned>(m_nPos);
    return static_cast<unsigned>(m_nBufPos + m_nIdx);
}

bool PmDBUtil::StartRead() {
    if (m_fd < 0 || !m_bCanRead) return false;
    if (m_state == IoState::Reading) return true;
    uint64_t pos = GetFilePosition();
    if (m_state == IoState::Writing && !FlushWrite()) return false;
    if (lseek(m_ioFd, static_cast<off_t>(pos), SEEK_SET) < 0) return false;
    m_nBufPos = pos;
    m_nBufLen = m_nIdx = 0;
    m_state = IoState::Reading;
    return true;
}

bool PmDBUtil::StartWrite() {
    if (m_fd < 0 || !m_bCanWrite) return false;
    if (m_state == IoState::Writing) return true;
    if (m_ioFd == m_fd) m_bHashInStep = false;  // the bytes hashed may be written over
    uint64_t pos = GetFilePosition();
    if (lseek(m_ioFd, static_cast<off_t>(pos), SEEK_SET) < 0) return false;
    m_nBufPos = pos;
    m_nIdx = 0;
    m_state = IoState::Writing;
    return true;
}

bool PmDBUtil::Fill() {
    // The file offset stands at m_nBufPos + m_nBufLen.
    m_nBufPos += m_nBufLen;
    m_nBufLen = m_nIdx = 0;
    ssize_t r = ReadSome(m_ioFd, m_buf.data(), m_buf.size());
    if (r <= 0) return false;
    m_nBufLen = static_cast<size_t>(r);
    HashPassed(m_nBufPos, m_buf.data(), m_nBufLen);
    return true;
}

bool PmDBUtil::FlushWrite() {
    if (m_state != IoState::Writing) return true;
    bool ok = qvplatform::WriteAll(m_ioFd, m_buf.data(), m_nIdx);
    if (ok) HashPassed(m_nBufPos, m_buf.data(), m_nIdx);
    if (ok && m_ioFd == m_fd) m_nFileSize = std::max<uint64_t>(m_nFileSize, m_nBufPos + m_nIdx);
    // After a failed write the position is unknown to the caller anyway; keep the
    // logical one so that nothing pretends the bytes arrived.
    m_nPos = m_nBufPos + m_nIdx;
    m_nBufPos = m_nPos;
    m_nIdx = 0;
    m_state = IoState::Idle;
    return ok;
}

bool PmDBUtil::ReadRawCount(void* buf, unsigned* n) {
    if (!buf || !n || *n == 0) return false;
    if (!StartRead()) return false;
    auto* out = static_cast<uint8_t*>(buf);
    unsigned want = *n, got = 0;
    while (got < want) {
        if (m_nIdx == m_nBufLen) {
            size_t left = want - got;
            if (left >= m_buf.size()) {
                // Large reads go straight into the caller's buffer.
                m_nBufPos += m_nBufLen;
                m_nBufLen = m_nIdx = 0;
                ssize_t r = ReadSome(m_ioFd, out + got, left);
                if (r < 0) {
                    *n = got;
                    return false;
                }
                if (r == 0) break;
                HashPassed(m_nBufPos, out + got, static_cast<size_t>(r));
                got += static_cast<unsigned>(r);
                m_nBufPos += static_cast<uint64_t>(r);
                continue;
            }
            if (!Fill()) break;
        }
        size_t take = std::min<size_t>(m_nBufLen - m_nIdx, want - got);
        std::memcpy(out + got, m_buf.data() + m_nIdx, take);
        m_nIdx += take;
        got += static_cast<unsigned>(take);
    }
    *n = got;
    return true;
}

bool PmDBUtil::ReadRaw(void* buf, int n) {
    if (!buf || n <= 0) return false;
    unsigned got = static_cast<unsigned>(n);
    return ReadRawCount(buf, &got) && got == static_cast<unsigned>(n);
}

bool PmDBUtil::SkipRaw(unsigned n) {
    uint8_t scratch[4096];
    while (n > 0) {
        unsigned step = std::min<unsigned>(n, sizeof scratch);
        if (!ReadRaw(scratch, static_cast<int>(step))) return false;
        n -= step;
    }
    return true;
}

bool PmDBUtil::WriteRaw(const void* buf, int n) {
    if (!buf || n <= 0) return false;
    if (!StartWrite()) return false;
    const auto* in = static_cast<const uint8_t*>(buf);
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
        if (m_nIdx == m_buf.size()) {
            if (!qvplatform::WriteAll(m_ioFd, m_buf.data(), m_nIdx)) {
                if (m_ioFd != m_fd) {
                    const int err = errno;
                    CX_LOG(0, "Failed to write the new file beside %s: %s.", m_strTargetPath.c_str(),
                           Reason(err).c_str());
                    m_eSaveCause = WriteCause(err, m_ioFd);
                }
                return false;
            }
            HashPassed(m_nBufPos, m_buf.data(), m_nIdx);
            m_nBufPos += m_nIdx;
            m_nIdx = 0;
        }
        size_t take = std::min(left, m_buf.size() - m_nIdx);
        std::memcpy(m_buf.data() + m_nIdx, in, take);
        m_nIdx += take;
        in += take;
        left -= take;
    }
    // Straight into the opened file every write reports its own result; into a new
    // file the buffer is flushed and checked before that file replaces the store.
    return m_ioFd != m_fd || FlushWrite();
}

bool PmDBUtil::ReadInt32(int32_t* out) { return out && ReadRaw(out, 4); }
bool PmDBUtil::ReadInt16(int16_t* out) { return out && ReadRaw(out, 2); }
bool PmDBUtil::ReadUInt16(uint16_t* out) { return out && ReadRaw(out, 2); }
bool PmDBUtil::ReadByte(uint8_t* out) { return out && ReadRaw(out, 1); }
bool PmDBUtil::ReadInt64(int64_t* out) { return out && ReadRaw(out, 8); }
bool PmDBUtil::WriteInt32(int32_t value) { return WriteRaw(&value, 4); }
bool PmDBUtil::WriteInt16(int16_t value) { return WriteRaw(&value, 2); }
bool PmDBUtil::WriteByte(uint8_t value) { return WriteRaw(&value, 1); }
bool PmDBUtil::WriteInt64(int64_t value) { return WriteRaw(&value, 8); }

bool PmDBUtil::ReadLength(uint32_t* len) {
    uint8_t b = 0;
    if (!ReadByte(&b)) return false;
    if (b != 0xFF) {
        *len = b;
        return true;
    }
    uint16_t w = 0;
    if (!ReadUInt16(&w)) return false;
    *len = w;
    return true;
}

bool PmDBUtil::ReadString(char* buf, unsigned* capacity) {
    if (!buf || !capacity || *capacity == 0) return false;
    buf[0] = '\0';
    uint32_t len = 0;
    if (!ReadLength(&len)) return false;
    if (len > *capacity) {
        *capacity = len;
        return false;
    }
    if (len == 0) return true;
    if (!ReadRaw(buf, static_cast<int>(len))) {
        buf[0] = '\0';
        return false;
    }
    buf[len] = '\0';
    return true;
}

bool PmDBUtil::ReadStringBytes(std::string* out) {
    if (!out) return false;
    out->clear();
    uint32_t len = 0;
    if (!ReadLength(&len)) return false;
    if (len == 0) return true;
    out->resize(len);
    if (!ReadRaw(out->data(), static_cast<int>(len))) {
        out->clear();
        return false;
    }
    return true;
}

bool PmDBUtil::WriteStringBytes(const char* text, size_t len) {
    if (len > 65535) return false;
    if (len == 0 || !text) return WriteByte(0);
    if (len < 255) {
        if (!WriteByte(static_cast<uint8_t>(len))) return false;
    } else if (!WriteByte(0xFF) || !WriteUInt16(static_cast<uint16_t>(len))) {
        return false;
    }
    return WriteRaw(text, static_cast<int>(len));
}

bool PmDBUtil::WriteString(const char* text) {
    return WriteStringBytes(text, text ? std::strlen(text) : 0);
}

bool PmDBUtil::WriteTagged(int32_t tag, int32_t value) {
    int32_t pair[2] = {tag, value};
    return WriteRaw(pair, sizeof pair);
}

bool PmDBUtil::WriteTextField(const char* text, int32_t extra) {
    // Checked first so that a refused text writes nothing at all.
    if (text && std::strlen(text) > 65535) return false;
    return WriteTagged(PM_TAG_TEXT, extra) && WriteString(text);
}

bool PmDBUtil::Write8ByteField(const void* value) {
    if (!value) return false;
    return WriteInt32(PM_TAG_8BYTE) && WriteRaw(value, 8);
}

bool PmDBUtil::WriteBlobField(const PmBlob* blob) {
    if (!blob) return false;
    if (!WriteInt32(blob->nTag) || !WriteInt32(blob->nCount)) return false;
    if (blob->nCount == 0) return true;
    uint32_t n = static_cast<uint32_t>(blob->nCount);
    if (n >= 4) {
        // The data bytes of this form are the n bytes the count announces.
        if (!blob->pData || blob->nSize < n) return false;
        return WriteRaw(blob->pData, blob->nCount);
    }
    if (!WriteInt32(blob->nHeader1) || !WriteInt32(blob->nHeader2) ||
        !WriteInt32(static_cast<int32_t>(blob->nSize)))
        return false;
    if (blob->nSize == 0) return true;
    if (!blob->pData || blob->nSize > INT_MAX) return false;
    return WriteRaw(blob->pData, static_cast<int>(blob->nSize));
}

bool PmDBUtil::ReadIntField(int32_t* out) {
    if (!out) return false;
    int32_t tag = 0;
    if (!ReadInt32(&tag)) return false;
    if (tag != PM_TAG_INT && tag != PM_TAG_DATE && tag != PM_TAG_BOOL) return false;
    return ReadInt32(out);
}

bool PmDBUtil::ReadTextFieldKeep(char* out, unsigned capacity, int32_t* extra, std::string* whole,
                                 bool* cut) {
    if (cut) *cut = false;
    if (!out || capacity == 0) return false;
    int32_t tag = 0;
    if (!ReadInt32(&tag) || tag != PM_TAG_TEXT) return false;
    out[0] = '\0';
    int32_t ex = 0;
    if (!ReadInt32(&ex)) return false;
    if (extra) *extra = ex;
    uint32_t len = 0;
    if (!ReadLength(&len)) return false;
    if (len == 0) return true;
    if (len < capacity) {
        if (!ReadRaw(out, static_cast<int>(len))) {
            out[0] = '\0';
            return false;
        }
        out[len] = '\0';
        if (std::memchr(out, 0, len) != nullptr) {
            // A zero byte inside the text: the field shows the part before it.
            if (whole) whole->assign(out, len);
            if (cut) *cut = true;
        }
        return true;
    }
    // Longer than the field: the field keeps its first capacity - 1 characters and the
    // rest is consumed so that the following fields stay in step.
    std::string all(len, '\0');
    if (!ReadRaw(all.data(), static_cast<int>(len))) return false;
    PmCopyText(out, capacity, all.c_str());
    if (whole) *whole = std::move(all);
    if (cut) *cut = true;
    return true;
}

bool PmDBUtil::ReadTextField(char* out, unsigned capacity, int32_t* extra) {
    return ReadTextFieldKeep(out, capacity, extra, nullptr, nullptr);
}

bool PmDBUtil::Read8ByteField(void* out) {
    if (!out) return false;
    int32_t tag = 0;
    return ReadInt32(&tag) && ReadRaw(out, 8);
}

bool PmDBUtil::ReadBlobField(PmBlob* out) {
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    if (!ReadInt32(&out->nTag) || !ReadInt32(&out->nCount)) return false;
    if (out->nCount == 0) return true;
    uint32_t n = static_cast<uint32_t>(out->nCount);
    uint32_t size = n;
    if (n < 4) {
        if (!ReadInt32(&out->nHeader1) || !ReadInt32(&out->nHeader2)) return false;
        int32_t s = 0;
        if (!ReadInt32(&s)) return false;
        size = static_cast<uint32_t>(s);
        if (size == 0) return true;
    }
    // A size beyond the end of the file is refused before anything is allocated.
    uint64_t pos = GetFilePosition();
    if (size > INT_MAX || pos > m_nFileSize || size > m_nFileSize - pos) return false;
    auto* data = static_cast<uint8_t*>(CxAlloc(size));
    if (!data) return false;
    if (!ReadRaw(data, static_cast<int>(size))) {
        std::free(data);
        return false;
    }
    out->nSize = size;
    out->pData = data;
    return true;
}

bool PmDBUtil::GetCategoryName(int id, char* szCatText) {
    CX_ASSERT(m_pCatMgr!=NULL && szCatText!=NULL);
    PmCategory* cat = m_pCatMgr->FindByID(id);
    if (!cat) return false;
    PmCopyText(szCatText, 16, cat->GetName());
    return true;
}
