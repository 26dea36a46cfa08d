// Opening documents and links through the desktop (xdg-open) and starting
// programs. Nothing goes through a shell: each target is one argument of a
// directly started program. Children are waited for by a small thread each, so
// none stays a zombie and no other child of the process is touched (a program
// with its own child processes, such as a Qt one, keeps their exit statuses).
#include "Windows.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex g_hookMutex;
std::function<bool(const std::string&)> g_shellHook;
std::function<bool(const std::string&)> g_startHook;

// A copy, so that the hook runs without the lock held.
std::function<bool(const std::string&)> CurrentHook(const std::function<bool(const std::string&)>& hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return hook;
}

// Waits for the child in the background. Should no thread be available, it is
// waited for at once rather than left unreaped.
void ReapWhenDone(pid_t pid) {
    auto wait = [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(wait).detach();
    } catch (const std::system_error&) {
        wait();
    }
}

// posix_spawn(p) of argv[0]; 0 or the error number.
int Spawn(const char* program, char* const argv[], bool searchPath, const char* folder, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
    int rc = searchPath ? posix_spawnp(pid, program, &actions, nullptr, argv, environ)
                        : posix_spawn(pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) ReapWhenDone(*pid);
    return rc;
}

constexpr intptr_t kShellNoAssociation = 31;  // SE_ERR_NOASSOC
constexpr intptr_t kShellFileNotFound = 2;    // ERROR_FILE_NOT_FOUND
constexpr intptr_t kShellOk = 42;             // any value above 32 means success

HINSTANCE ShellResult(intptr_t v) { return reinterpret_cast<HINSTANCE>(v); }

}  // namespace

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char* dir, int) {
    if (verb && *verb && std::strcmp(verb, "open") != 0) return ShellResult(kShellNoAssociation);
    if (!file || !*file) return ShellResult(kShellFileNotFound);
    std::string target = file;
    if (auto hook = CurrentHook(g_shellHook)) return ShellResult(hook(target) ? kShellOk : kShellFileNotFound);
    // xdg-open takes a leading '-' for an option; "./" keeps a file name a file name.
    if (target[0] == '-') target = "./" + target;
    char program[] = "xdg-open";
    char* argv[] = {program, target.data(), nullptr};
    pid_t pid = 0;
    return ShellResult(Spawn(program, argv, true, dir, &pid) == 0 ? kShellOk : kShellFileNotFound);
}

BOOL StartProcess(const char* path, int* pid) {
    if (pid) *pid = 0;
    if (!path || !*path) return FALSE;
    std::string program = path;
    if (auto hook = CurrentHook(g_startHook)) return hook(program) ? TRUE : FALSE;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    if (Spawn(program.c_str(), argv, false, nullptr, &child) != 0) return FALSE;
    if (pid) *pid = int(child);
    return TRUE;
}

void SetShellExecuteHook(std::function<bool(const std::string& target)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_shellHook = std::move(hook);
}

void SetStartProcessHook(std::function<bool(const std::string& path)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_startHook = std::move(hook);
}
