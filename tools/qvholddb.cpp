// qvholddb <database file> [--immediate | --reader]
// qvholddb <file> --record-write|--record-read
// qvholddb <database file> --take-over <copy> [<sql>]
// Holds a database file locked as another program would: opens it, takes its write lock
// (BEGIN EXCLUSIVE, or BEGIN IMMEDIATE with --immediate: the lock a writer holds while
// readers go on) or, with --reader, a read transaction (BEGIN and a read, as a program
// browsing the file: with a rollback journal no commit gets through it), writes "locked"
// on standard output, and keeps the lock until its standard input ends; then it rolls
// back, writes "released" and ends. Nothing in the file changes. With --record-write or
// --record-read it holds any file as a program that locks records does: an fcntl write or
// read lock of the whole file. Tests and benchmarks start it (qvtools::HeldDatabaseLock): a lock on a file
// belongs to the process that took it, so it must be held by another process than the one
// that uses the file. With --take-over it acts as a program that restores a copy of the
// database over it: renames the copy over the file, opens the database there, reads it,
// runs sql when given (committing it), writes "locked", and keeps the database open until
// its standard input ends; then it closes it and writes "released".
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Until standard input ends.
void WaitForRelease() {
    char buf[64];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
}

// The record lock is the process's: the file stays open, and no other descriptor of it is
// opened or closed, until the lock is let go.
int HoldRecordLock(const char* path, bool write) {
    const int fd = open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) {
        std::fprintf(stderr, "qvholddb: cannot lock %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    WaitForRelease();
    close(fd);
    std::fputs("released\n", stdout);
    std::fflush(stdout);
    return 0;
}

// Renames copy over path and keeps the database there open, as the restoring program.
int TakeOver(const char* path, const char* copy, const char* sql) {
    if (std::rename(copy, path) != 0) {
        std::fprintf(stderr, "qvholddb: cannot rename %s over %s: %s\n", copy, path, std::strerror(errno));
        return 1;
    }
    sqlite3* db = nullptr;
    char* err = nullptr;
    bool ok = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) sqlite3_busy_timeout(db, 5000);
    ok = ok && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) == SQLITE_OK;
    ok = ok && (!sql || sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK);
    if (!ok) {
        std::fprintf(stderr, "qvholddb: cannot use %s: %s\n", path, err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        sqlite3_close(db);
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    WaitForRelease();
    if (sqlite3_close(db) != SQLITE_OK) return 1;
    std::fputs("released\n", stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[2], "--take-over") == 0)
        return TakeOver(argv[1], argv[3], argc == 5 ? argv[4] : nullptr);
    const char* option = argc == 3 ? argv[2] : "";
    const bool recordWrite = std::strcmp(option, "--record-write") == 0;
    if (recordWrite || std::strcmp(option, "--record-read") == 0) return HoldRecordLock(argv[1], recordWrite);
    const bool immediate = std::strcmp(option, "--immediate") == 0;
    const bool reader = std::strcmp(option, "--reader") == 0;
    if (argc != 2 && !immediate && !reader) {
        std::fprintf(stderr, "usage: qvholddb <database file> [--immediate | --reader]\n"
                             "       qvholddb <file> --record-write|--record-read\n"
                             "       qvholddb <database file> --take-over <copy> [<sql>]\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "qvholddb: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    // The read runs inside the transaction, which keeps what it read until it ends.
    const char* begin = reader      ? "BEGIN; SELECT count(*) FROM sqlite_master"
                        : immediate ? "BEGIN IMMEDIATE"
                                    : "BEGIN EXCLUSIVE";
    if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "qvholddb: cannot lock %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    WaitForRelease();
    const bool rolledBack = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!rolledBack) return 1;
    std::fputs("released\n", stdout);
    std::fflush(stdout);
    return 0;
}
