/*
 * Runs a separate holder program that keeps a database file locked, and talks to it through its
 * standard input and output. Hold and TakeOver build the argument list and hand it to Start, which
 * spawns the holder and blocks until it prints "locked". Release closes the holder's input, reads
 * its "released" line and reaps it. An m_pid above zero marks a live holder.
 */
#include "HeldLock.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtools {

namespace {

// The holder's next line, read until its end or the end of its output.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        // Reads one byte at a time so nothing past the newline is consumed, which leaves the later
        // "released" line in the pipe for Release.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

// Resetting to -1 lets repeated calls, such as the destructor's Release, run without closing a
// descriptor twice.
void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

HeldDatabaseLock::~HeldDatabaseLock() { Release(); }

bool HeldDatabaseLock::Hold(const std::string& program, const std::string& path, std::string* error, Mode mode) {
    // Exclusive maps to no option, so the holder gets the path alone.
    const char* option = mode == Mode::Immediate     ? "--immediate"
                         : mode == Mode::Reader      ? "--reader"
                         : mode == Mode::RecordWrite ? "--record-write"
                         : mode == Mode::RecordRead  ? "--record-read"
                                                     : nullptr;
    std::vector<std::string> args{path};
    if (option) args.push_back(option);
    return Start(program, args, error);
}

bool HeldDatabaseLock::TakeOver(const std::string& program, const std::string& path, const std::string& copy,
                                const std::string& sql, std::string* error) {
    std::vector<std::string> args{path, "--take-over", copy};
    if (!sql.empty()) args.push_back(sql);
    return Start(program, args, error);
}

bool HeldDatabaseLock::Start(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Release();
        return false;
    };
    if (Held()) return fail("a lock is held already");
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return fail("no pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return fail("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here means closing m_toHolder gives the holder end of input, and a
    // holder that has ended gives ReadLine end of output instead of a hang.
    close(in[0]);
    close(out[1]);
    m_toHolder = in[1];
    m_fromHolder = out[0];
    if (rc != 0) {
        CloseFd(&m_toHolder);
        CloseFd(&m_fromHolder);
        return fail("cannot start " + program);
    }
    m_pid = pid;
    // Blocks until the holder has the lock, or has ended without it.
    if (ReadLine(m_fromHolder) != "locked") return fail("the holder could not lock " + args.front());
    return true;
}

bool HeldDatabaseLock::Release() {
    if (!Held()) {
        CloseFd(&m_toHolder);
        CloseFd(&m_fromHolder);
        return false;
    }
    CloseFd(&m_toHolder);
    const bool released = ReadLine(m_fromHolder) == "released";
    CloseFd(&m_fromHolder);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // True only when the holder wrote "released" and then exited with status 0.
    return released && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvtools
