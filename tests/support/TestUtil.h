// Small helpers shared by the test programs.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// A fresh folder below the system temp folder, removed again with its content.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* p = mkdtemp(buf.data());
        m_path = p ? p : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // The folder with a trailing '/', as the programs expect folders.
    std::string folder() const { return m_path + "/"; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The state and parent of a process from /proc/<pid>/stat. A process may end while its
// file is read, so the file is read with plain read() and a failure counts as gone:
// state '-' and parent 0.
struct ProcessStat {
    char state = '-';
    int ppid = 0;
};
inline ProcessStat ReadProcessStat(int pid) {
    ProcessStat result;
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    std::string stat;
    char buf[512];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            stat.clear();  // vanished mid-read
            break;
        }
        if (n == 0) break;
        stat.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // The command name in parentheses may itself hold blanks and parentheses.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return result;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) != 2) return result;
    result.state = state;
    result.ppid = ppid;
    return result;
}

// Waits until the condition holds, checking it every 10 ms. What it waits for happens in
// another process or thread, which may be slow under load: the limit only keeps a fault
// from hanging the test, and is far above any normal wait.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns once the system's coarse clock, which stamps a file's changes, has passed the
// change time of the file at path: its next change cannot keep that time, however soon it
// comes. At most one tick of the clock.
inline void PastChangeTimeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
    }
}

// Runs what under an ordinary user's rights and gives its result (0 to 2): in a child
// that gives up root's rights when the tests run as root (root may write any file), else
// here. -1 when the rights could not be given up.
inline int AsOrdinaryUser(const std::function<int()>& what) {
    if (geteuid() != 0) return what();
    const uid_t nobody = 65534;
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 || geteuid() == 0) _exit(3);
        _exit(what());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 3 ? -1 : WEXITSTATUS(status);
}

// While it lives, this thread's file accesses are checked as an ordinary user's when the
// tests run as root (who may write any file); the process itself stays root. Works() is
// false when the rights could not be set aside.
class OrdinaryFileRights {
public:
    OrdinaryFileRights() {
        if (geteuid() != 0) return;
        const uid_t nobody = 65534;
        setfsgid(nobody);
        setfsuid(nobody);
        m_set = true;
        m_works = setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(nobody);
    }
    ~OrdinaryFileRights() {
        if (!m_set) return;
        setfsuid(0);
        setfsgid(0);
    }
    OrdinaryFileRights(const OrdinaryFileRights&) = delete;
    OrdinaryFileRights& operator=(const OrdinaryFileRights&) = delete;
    bool Works() const { return m_works; }

private:
    bool m_set = false;
    bool m_works = true;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Sets or clears the append-only flag of a file or folder; false where the file system or
// this process cannot (the caller skips with that reason).
inline bool SetAppendOnly(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

}  // namespace qvtest
