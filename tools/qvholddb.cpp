// qvholddb <database file> [--immediate | --reader]
// Holds a database file locked as another program would: opens it, takes its write lock
// (BEGIN EXCLUSIVE, or BEGIN IMMEDIATE with --immediate: the lock a writer holds while
// readers go on) or, with --reader, a read transaction (BEGIN and a read, as a program
// browsing the file: with a rollback journal no commit gets through it), writes "locked"
// on standard output, and keeps the lock until its standard input ends; then it rolls
// back, writes "released" and ends. Nothing in the file changes. Tests and benchmarks start it (qvtools::HeldDatabaseLock): a lock on a file
// belongs to the process that took it, so it must be held by another process than the one
// that uses the file.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool immediate = argc == 3 && std::strcmp(argv[2], "--immediate") == 0;
    const bool reader = argc == 3 && std::strcmp(argv[2], "--reader") == 0;
    if (argc != 2 && !immediate && !reader) {
        std::fprintf(stderr, "usage: qvholddb <database file> [--immediate | --reader]\n");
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
    char buf[64];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    const bool rolledBack = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!rolledBack) return 1;
    std::fputs("released\n", stdout);
    std::fflush(stdout);
    return 0;
}
