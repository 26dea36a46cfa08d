// A database file held locked by another process, as another program holding its write
// lock would: the qvholddb program, started on the file, holds the lock from Hold until
// Release (or the object's end). A lock on a file belongs to the process that took it, and
// closing any descriptor of the file in that process drops it, so the lock is never taken
// in the process that uses or reads the file.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtools {

class HeldDatabaseLock {
public:
    HeldDatabaseLock() = default;
    ~HeldDatabaseLock();
    HeldDatabaseLock(const HeldDatabaseLock&) = delete;
    HeldDatabaseLock& operator=(const HeldDatabaseLock&) = delete;

    // How the holder locks: EXCLUSIVE keeps readers out too (rollback journal);
    // IMMEDIATE takes only the write lock, as a writer does, and readers go on; READER
    // holds a read transaction, as a program browsing the file does: with a rollback
    // journal, others begin and write in transactions but none commits. The record modes
    // hold any file with an fcntl write or read lock of the whole file.
    enum class Mode { Exclusive, Immediate, Reader, RecordWrite, RecordRead };

    // Starts the holder program on the database file and returns once it holds the lock;
    // false, with the cause in error, when it could not take it.
    bool Hold(const std::string& program, const std::string& path, std::string* error = nullptr,
              Mode mode = Mode::Exclusive);
    // As another program restoring a copy of the database would: the holder renames copy
    // over path, opens the database at path, reads it and, when sql is given, runs it
    // (committing a change), and returns with that program keeping the database open
    // until Release, which closes it. False, with the cause in error, when a step failed.
    bool TakeOver(const std::string& program, const std::string& path, const std::string& copy,
                  const std::string& sql = "", std::string* error = nullptr);
    // Lets go of the lock and waits for the holder to end; true when it let go without
    // changing the file.
    bool Release();
    bool Held() const { return m_pid > 0; }

private:
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string* error);
    pid_t m_pid = -1;
    int m_toHolder = -1;    // its standard input: closing it releases the lock
    int m_fromHolder = -1;  // its standard output: "locked", then "released"
};

}  // namespace qvtools
