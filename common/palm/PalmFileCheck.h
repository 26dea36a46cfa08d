// What tells a ".dat" store's file from any other, or from itself after another program
// wrote it, and the last step of a save: the check that the file is still the one loaded,
// and the exchange that puts the new file in its place. PmDBUtil reads and writes the
// store's files; this unit compares, hashes and renames them, and keeps an old file beside
// the store when a rename could not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct stat;
struct XXH3_state_s;

// A 64-bit hash (XXH3) of a byte stream fed in pieces: any change of the bytes changes it
// with overwhelming likelihood.
class PmContentHash {
public:
    PmContentHash();
    ~PmContentHash();
    void Reset();
    void Add(const uint8_t* p, size_t n);
    uint64_t Final() const;
    uint64_t Length() const { return m_nLength; }

private:
    struct Free {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> m_state;
    uint64_t m_nLength = 0;
};

// Which file a descriptor or path leads to, with its size, its last write and its last
// change of any kind (the change time, which no program can set back).
struct PmFileId {
    uint64_t nDevice = 0;
    uint64_t nInode = 0;
    uint64_t nSize = 0;
    int64_t nMtimeSec = 0;
    int64_t nMtimeNsec = 0;
    int64_t nCtimeSec = 0;
    int64_t nCtimeNsec = 0;

    static PmFileId Of(const struct stat& st);
    bool SameFile(const PmFileId& other) const { return nDevice == other.nDevice && nInode == other.nInode; }
    // The same file, its size and last write as they were (a write whose time was put
    // back, or the file's replacement, does not show here).
    bool SameFileSizeAndMtime(const PmFileId& other) const;
    // The same file, neither written nor changed since: its size and both times as they were.
    bool SameFileUntouched(const PmFileId& other) const;
};

// The file a store was loaded from or last saved over: the path the load was given,
// where it led (links resolved), which file it was and a hash of all its bytes.
struct PmFileStamp {
    bool bSet = false;
    std::string strGivenPath;
    std::string strPath;
    PmFileId id;
    uint64_t nHash = 0;
};

// The names a save gives the files it makes beside the store's file: the file's path (links
// resolved), one of these, and six letters or digits. The new file, and what a save without
// the exchange keeps of the file it replaces.
inline constexpr char kPmNewFileInfix[] = ".saving-";
inline constexpr char kPmKeptFileInfix[] = ".kept-";

// Adds the bytes of the open file from offset at to its end; false (errno set) on a read error.
bool PmHashFile(int fd, uint64_t at, PmContentHash* hash);

// Whether the file at path, read by its name, holds exactly length bytes that hash to hash.
bool PmFileHolds(const std::string& path, uint64_t length, uint64_t hash);

// Gives a file a save leaves beside the store the store's owner, group and mode, as far as
// this process may: a group it could not give keeps none of the store's group rights.
// False when the file has another group than the store's (and so lacks those rights).
bool PmGiveStoreRights(int fd, const struct stat& store);

// The identity of the open file: fstat, or what the test seam makes of it.
int PmStatFile(int fd, struct stat* st);

// How a save's new file went in place of the store's file.
enum class PmPutResult {
    Placed,     // the new file is at the store's path
    PlacedKept, // the new file is at the store's path (by a rename: the file system has no
                // exchange), but another program wrote into the file it replaced during the
                // save: that file is kept beside the store (keptPath: a second name of it, or
                // a copy; empty, errno set, when no copy could be made that reads back as
                // that file's content)
    Changed,    // the check found that another program changed or replaced the store's file
                // since it was loaded: it is left as that program wrote it
    ChangedDuringSave,  // another program changed or replaced the store's file after the
                        // check: its file is at the path as that program wrote it
    CannotKeep, // the file system has no exchange, and the file a rename would replace could
                // be neither given a second name nor room for a copy (errno set): nothing was
                // put in place
    Failed,     // a system call failed (errno set) before anything was put in place, or
                // the file it replaced could not be read and is back at the path
    FailedPlaced,  // a system call failed (errno set) after the new file was put in place;
                   // the file it replaced is kept beside the store where it has a second
                   // name there (keptPath)
    Displaced,  // another program's file was displaced and could not be put back: it stays at
                // the new file's name (keptPath; errno set)
    SavedAgain, // another program saved again while its file was put back: its newest file
                // stands at the path, the one it replaced at the new file's name (keptPath)
};

// Puts the new file (newPath) in place of the store's file (targetPath, the path the save
// was given with its links resolved). With a remembered stamp the save is checked: the
// file opened for the save (openedFd) must still be the remembered file with its
// remembered content, and both givenPath and targetPath must still lead to it; the new
// file then takes its place by an exchange of the two names. The file it displaced must
// be the opened one, its content hashed once more still the remembered one, or the
// exchange is undone; a file another program put at the path meanwhile is put back by an
// exchange too. Where the file system refuses the exchange, the file at the path is first
// kept under a second name beside the store (a link, which needs no room), or where the
// file system has no links, in a copy that reads back as the remembered content; the last
// check then comes again, and a rename follows. As that cannot be undone, another
// program's write that the content hashed after it shows stays in what was kept (the
// copy is made again, and named only once it reads back as what the save read). Without
// a stamp the new file is simply renamed over targetPath. On Placed the displaced file's
// name is gone too; on Changed, ChangedDuringSave, CannotKeep and Failed the new file may
// still stand at newPath, for the caller to remove. leftPath, where given, receives what
// the save kept beside the store and could not remove again (empty when none).
PmPutResult PmPutNewFile(int openedFd, const PmFileStamp* remembered, const char* givenPath,
                         const std::string& newPath, const std::string& targetPath, std::string* keptPath,
                         std::string* leftPath = nullptr);

// Where a test stands in for another program, or for a file system without the exchange
// or without file times. One seam at a time is in force: the last one made, until its end.
class PmFileCheckSeam {
public:
    PmFileCheckSeam();
    virtual ~PmFileCheckSeam();
    PmFileCheckSeam(const PmFileCheckSeam&) = delete;
    PmFileCheckSeam& operator=(const PmFileCheckSeam&) = delete;

    // In a checked save, after the slow part of the check (the hash of the file to be
    // replaced) and before the last comparison of identities.
    virtual void BeforeFinalCheck() {}
    // In a checked save, after the last comparison and right before the exchange.
    virtual void BeforeExchange() {}
    // In a checked save without the exchange, once the file at the path is kept aside and
    // before the last check comes again.
    virtual void AfterKeptAside() {}
    // In a checked save, once the new file is at the path and before the file it replaced
    // is hashed.
    virtual void AfterPlaced() {}
    // Every rename of PmPutNewFile (flags 0 or RENAME_EXCHANGE): renameat2 by default.
    virtual int Rename(const char* from, const char* to, unsigned flags);
    // The second name a save without the exchange gives the file it replaces: link by default.
    virtual int Link(const char* from, const char* to);
    // The room taken for a copy where there are no links, before it is written: fallocate
    // (mode 0) by default.
    virtual int Allocate(int fd, uint64_t size);
    // Every read of a file this unit compares, hashes or copies: pread by default.
    virtual ssize_t Read(int fd, void* p, size_t n, uint64_t at);
    // Every identity taken of an open store's file: fstat by default.
    virtual int Stat(int fd, struct stat* st);

private:
    PmFileCheckSeam* m_pOuter;
};
