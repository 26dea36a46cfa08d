// Files and folders: the common application data folder, folder creation, file
// copies, path splitting and Windows-style case-insensitive path lookup.
#include "Windows.h"
#include "CodePage.h"
#include "PlatformText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvplatform {
namespace {

constexpr off_t kMaxReadSize = off_t(256) * 1024 * 1024;

// Reads fd to its end, handing each piece to sink; false on a read error or when
// sink refuses a piece.
template <typename Sink>
bool ReadChunks(int fd, Sink sink) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!sink(chunk, size_t(n))) return false;
    }
}

// The file a write to path should change: the target of a symbolic link, else path.
std::string WriteTarget(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) return resolved;
    }
    return path;
}

// A new, empty temporary file in the folder of target, created with the usual
// permissions (0666 less the umask).
class TempBeside {
public:
    explicit TempBeside(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST) break;
        }
        if (m_fd < 0) m_path.clear();
    }
    ~TempBeside() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;

    int fd() const { return m_fd; }
    // Flushes and closes the file; it stays until Commit or destruction.
    bool Finish() {
        bool ok = m_fd >= 0 && ::fsync(m_fd) == 0;
        if (m_fd >= 0 && ::close(m_fd) != 0) ok = false;
        m_fd = -1;
        return ok;
    }
    // Puts the finished file in place of target (replacing it), or only where
    // target does not exist yet.
    bool Commit(const std::string& target, bool onlyIfAbsent) {
        if (m_path.empty()) return false;
        if (onlyIfAbsent) {
            if (::link(m_path.c_str(), target.c_str()) == 0) return true;  // destructor removes the temp name
            if (errno == EEXIST) return false;
            // Folders without hard links: check, then rename.
            struct stat st{};
            if (lstat(target.c_str(), &st) == 0) return false;
        }
        if (::rename(m_path.c_str(), target.c_str()) != 0) return false;
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace

bool WriteAll(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxReadSize;
    std::string data;
    ok = ok && ReadChunks(fd, [&data](const char* p, size_t n) {
        data.append(p, n);
        return off_t(data.size()) <= kMaxReadSize;
    });
    ::close(fd);
    if (ok) *out = std::move(data);
    return ok;
}

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    const std::string target = WriteTarget(path);
    struct stat st{};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    // A file this process may not write (write-protected, another user's) is not
    // replaced behind its owner's back: the rename needs only the folder's permission.
    if (existed) {
        int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return false;
        ::close(probe);
    }
    TempBeside temp(target);
    if (temp.fd() < 0) return false;
    if (!WriteAll(temp.fd(), content.data(), content.size())) return false;
    if (existed && fchmod(temp.fd(), st.st_mode & 07777) != 0) return false;
    if (!temp.Finish()) return false;
    return temp.Commit(target, false);
}

DWORD CopyTruncated(std::string_view text, char* buf, DWORD size) {
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return DWORD(n);
}

}  // namespace qvplatform

using namespace qvplatform;

namespace {

// The data folder: XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/.local/share";
}

// How closely a folder entry answers to a path component that is not there as written,
// best first. A component taken from Palm Desktop's own files holds its name in the code
// page, while a copy of the folder made on Linux names the entry in UTF-8; either way
// Windows would match the letters in any case.
enum class NameMatch { BytesNoCase, Text, TextNoCase, None };

std::u16string FoldedCase(std::u16string text) {
    for (char16_t& c : text) c = AnsiLetterUpper(c);
    return text;
}

// The characters an entry's name stands for: UTF-8 where it is well-formed, else its
// bytes in the code page.
std::u16string EntryText(const std::string& name) {
    std::u16string text;
    if (!Utf8ToUtf16Exact(name, &text)) text = AnsiToUtf16(name);
    return text;
}

// The entry of folder that answers best to part, the first in byte order among equals;
// empty when none does.
std::string FindEntry(const std::string& folder, const std::string& part) {
    const std::string asUtf8 = AnsiToUtf8(part);
    const std::u16string folded = FoldedCase(AnsiToUtf16(part));
    NameMatch best = NameMatch::None;
    std::string found;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            NameMatch match = NameMatch::None;
            if (EqualsNoCase(name, part))
                match = NameMatch::BytesNoCase;
            else if (name == asUtf8)
                match = NameMatch::Text;
            else if (FoldedCase(EntryText(name)) == folded)
                match = NameMatch::TextNoCase;
            if (match < best || (match == best && match != NameMatch::None && name < found)) {
                best = match;
                found = name;
            }
        }
        closedir(dir);
    }
    return found;
}

// Creates the folder and its missing parents (new ones private to the user).
bool MakeFolders(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

LONG SHGetFolderPathA(HWND, int csidl, void*, DWORD, char* path) {
    if (!path) return E_FAIL;
    // The low byte names the folder; the high bits are flags (create, don't verify).
    if ((csidl & 0xFF) != CSIDL_COMMON_APPDATA) return E_FAIL;
    std::string folder = DataHome();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.size() >= MAX_PATH) return E_FAIL;
    // On Windows this folder always exists; a fresh account here may lack it.
    if (!MakeFolders(folder)) return E_FAIL;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

BOOL CreateDirectoryA(const char* path, void*) {
    if (!path || !*path) return FALSE;
    return ::mkdir(path, 0777) == 0 ? TRUE : FALSE;
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
    if (!from || !*from || !to || !*to) return FALSE;
    int in = ::open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return FALSE;
    struct stat st{};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return FALSE;
    }
    const std::string target = WriteTarget(to);
    // Written beside the destination first, so a failed copy leaves it as it was.
    TempBeside temp(target);
    const int out = temp.fd();
    bool ok = out >= 0 && ReadChunks(in, [out](const char* p, size_t n) { return WriteAll(out, p, n); });
    ::close(in);
    ok = ok && fchmod(temp.fd(), st.st_mode & 0777) == 0;
    ok = ok && temp.Finish();
    return ok && temp.Commit(target, failIfExists != FALSE) ? TRUE : FALSE;
}

void SplitPath(const char* path, std::string* drive, std::string* dir, std::string* name,
               std::string* ext) {
    std::string_view p = path ? path : "";
    size_t slash = p.find_last_of('/');
    std::string_view d = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? p : p.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string_view n = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view e = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    if (drive) drive->clear();
    if (dir) *dir = d;
    if (name) *name = n;
    if (ext) *ext = e;
}

std::string ResolvePathCase(const std::string& path) {
    struct stat st{};
    if (path.empty() || lstat(path.c_str(), &st) == 0) return path;

    std::vector<std::string> parts;
    for (size_t pos = 0; pos <= path.size();) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    const bool absolute = path.front() == '/';
    std::string resolved = absolute ? "/" : "";
    bool matching = true;  // once a component is missing, the rest is kept as given
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        std::string candidate = resolved + part;
        if (matching && lstat(candidate.c_str(), &st) != 0) {
            std::string found = FindEntry(resolved, part);
            if (found.empty())
                matching = false;
            else
                part = std::move(found);
        }
        resolved += part;
        if (i + 1 < parts.size()) resolved += '/';
    }
    if (path.size() > 1 && path.back() == '/') resolved += '/';
    return resolved;
}
