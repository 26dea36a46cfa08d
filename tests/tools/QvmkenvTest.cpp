// The sample-environment maker as a command: the run command it prints works in the
// shell for any folder name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "TestUtil.h"

namespace {

// Runs the program with its arguments (no shell) and gives what it wrote to its output,
// with its exit status in status.
std::string RunCommand(const std::vector<std::string>& args, int* status) {
    int out[2];
    if (pipe(out) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    *status = -1;
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) *status = WEXITSTATUS(raw);
    return text;
}

// The text of the output line that starts with prefix (after leading blanks), without it.
std::string LineAfter(const std::string& output, const std::string& prefix) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        start = end + 1;
    }
    return "";
}

TEST(Qvmkenv, PrintedRunCommandWorksInTheShell) {
    for (const char* name : {"plain", "it's here", "two '' quotes", "$HOME and \"double\" `quotes`"}) {
        SCOPED_TRACE(name);
        qvtest::TempDir dir;
        const std::string folder = dir.file(name) + "/palm";
        ASSERT_TRUE(std::filesystem::create_directories(dir.file(name)));
        int status = -1;
        const std::string output = RunCommand({QV_QVMKENV, folder}, &status);
        ASSERT_EQ(status, 0) << output;
        const std::string registry = LineAfter(output, "Registry files: ");
        ASSERT_FALSE(registry.empty()) << output;
        std::string command = LineAfter(output, "KORVANE_REGISTRY=");
        const std::string program = " <program>";
        ASSERT_GE(command.size(), program.size()) << output;
        ASSERT_EQ(command.substr(command.size() - program.size()), program) << output;
        command = "KORVANE_REGISTRY=" + command.substr(0, command.size() - program.size()) +
                  " printenv KORVANE_REGISTRY";
        EXPECT_EQ(RunCommand({"/bin/sh", "-c", command}, &status), registry + "\n") << command;
        EXPECT_EQ(status, 0);
    }
}

// The files below folder, by path relative to it, with their contents.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = qvtest::ReadText(entry.path().string());
    return files;
}

// As the run command uses it: each run makes the sample's Palm Desktop folder anew, with
// only the stores of the family its version selects, whatever an earlier run or a user left
// there; what lies beside that folder (the wizard's settings and log) stays.
TEST(Qvmkenv, FreshMakesThePalmDesktopFolderAnew) {
    qvtest::TempDir dir;
    const std::string sample = dir.file("sample");
    const std::string palm = sample + "/Palm";
    int status = -1;
    // What one run of each version makes by itself.
    std::map<std::string, std::map<std::string, std::string>> alone;
    for (const char* version : {"6.0.0.0", "4.1.1.0"}) {
        std::filesystem::remove_all(sample);
        RunCommand({QV_QVMKENV, sample, "--version", version}, &status);
        ASSERT_EQ(status, 0) << version;
        alone[version] = FilesBelow(palm);
        ASSERT_FALSE(alone[version].empty());
    }
    ASSERT_NE(alone["6.0.0.0"], alone["4.1.1.0"]);

    const std::string settings = sample + "/data/korvane/PD-QV/korvane.ini";
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    qvtest::WriteText(settings, "[PD-QV]\r\nAppFlag=8\r\n");
    const char* runs[] = {"6.0.0.0", "4.1.1.0", "4.1.1.0", "6.0.0.0"};
    for (const char* version : runs) {
        SCOPED_TRACE(version);
        // A store broken, a file of the user's own and a folder of the user's own.
        for (const auto& [path, bytes] : FilesBelow(palm))
            if (bytes.size() > 100) {
                qvtest::WriteText(palm + "/" + path, "broken");
                break;
            }
        qvtest::WriteText(palm + "/notes.txt", "left by a user");
        std::filesystem::create_directories(palm + "/Other User/address");
        RunCommand({QV_QVMKENV, sample, "--version", version, "--fresh"}, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(FilesBelow(palm), alone[version]);
        EXPECT_FALSE(std::filesystem::exists(palm + "/Other User"));
        EXPECT_EQ(qvtest::ReadText(settings), "[PD-QV]\r\nAppFlag=8\r\n");
    }
}

}  // namespace
