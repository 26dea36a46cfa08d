// qvmkenv <folder> [--version 4.1.4.0] [--fresh]
// Makes a sample Palm Desktop environment in folder and says how to run with it. With
// --fresh the Palm Desktop folder <folder>/Palm is removed first, whatever it holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SampleEnv.h"
#include "SampleStores.h"

namespace {

int Usage() {
    fprintf(stderr, "usage: qvmkenv <folder> [--version MAJOR.MINOR.BUILD.REVISION] [--fresh]\n"
                    "  default version 4.1.4.0; 6.x versions select the database family\n"
                    "  --fresh removes <folder>/Palm first, with everything in it\n");
    return 2;
}

// "4.1.4.0" (missing trailing parts are 0) into four 16-bit parts.
bool ParseVersion(const char* text, int version[4]) {
    int parts = 0;
    const char* p = text;
    for (int i = 0; i < 4; ++i) version[i] = 0;
    while (*p) {
        if (parts == 4 || *p < '0' || *p > '9') return false;
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        if (v > 65535 || (*end != '.' && *end != '\0')) return false;
        version[parts++] = static_cast<int>(v);
        p = *end == '.' ? end + 1 : end;
        if (*end == '.' && !*p) return false;
    }
    return parts > 0;
}

// The text as one word of the shell: in single quotes, each single quote of it written
// as '\'' (close the quotes, an escaped quote, open them again).
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    qvtools::SampleEnvOptions options;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--version") == 0) {
            if (i + 1 >= argc || !ParseVersion(argv[++i], options.version)) return Usage();
        } else if (strcmp(argv[i], "--fresh") == 0) {
            options.fresh = true;
        } else if (argv[i][0] == '-' || folder) {
            return Usage();
        } else {
            folder = argv[i];
        }
    }
    if (!folder) return Usage();

    qvtools::SampleEnv env;
    std::string error;
    if (!qvtools::SampleEnv::Create(folder, options, &env, &error)) {
        fprintf(stderr, "qvmkenv: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& userFolder : env.userDataFolders) {
        if (!qvtools::WriteSampleStoresForVersion(userFolder, options.version, &error))
            fprintf(stderr, "qvmkenv: no sample stores in %s: %s\n", userFolder.c_str(), error.c_str());
    }
    printf("Palm Desktop folder: %s (palm.exe %d.%d.%d.%d)\n", env.palmFolder.c_str(),
           options.version[0], options.version[1], options.version[2], options.version[3]);
    for (size_t i = 0; i < options.users.size(); ++i)
        printf("  user %d \"%s\": %s\n", options.users[i].id, options.users[i].name.c_str(),
               env.userDataFolders[i].c_str());
    printf("Registry files: %s\n", env.registryFolder.c_str());
    printf("Run a program with this environment:\n  KORVANE_REGISTRY=%s <program>\n",
           ShellQuoted(env.registryFolder).c_str());
    return 0;
}
