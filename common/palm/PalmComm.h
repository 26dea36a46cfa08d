#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PalmFileCheck.h"
#include "PmChangedElsewhere.h"
#include "PmTime.h"

class PmCategoryMgr;

// One opaque blob field of a 4.1.2+ record, kept as read and written back unchanged.
struct PmBlob {
    int32_t nTag;
    int32_t nCount;   // 0: empty; 1 to 3: header form; 4 and more: that many data bytes
    int32_t nHeader1;
    int32_t nHeader2;
    uint32_t nSize;   // bytes in pData
    uint8_t* pData;   // malloc'd, owned by the record holding the blob; null when none
};

// Copies all members; the copy gets its own data buffer. On failure the copy holds no
// data pointer at all (never one shared with the source).
bool CopyBlob(const PmBlob* from, PmBlob* to);
// Frees the blob's data buffer and forgets it.
void FreeBlob(PmBlob* blob);

// Why the last save of a ".dat" store failed, or what kept it from doing all it should.
enum class PmSaveCause {
    None,               // the save did all it should, or failed for none of these causes
    ChangedSinceLoad,   // another program changed, replaced or removed the file since the load
    ChangedDuringSave,  // another program changed or replaced the file during the save (one
                        // that put its new file in place kept what that program wrote)
    Locked,             // another program holds the file locked
    NoRoom,             // the file system has no room for the new file
    NoRoomForKeptCopy,  // the file system has no room for the copy of the file the save replaces
                        // (kept beside it where the file system has neither exchange nor links)
    FileNotWritable,    // the file cannot be written
    FolderNotWritable,  // the file's folder cannot take a new file
    NotReplaceable,     // this user may not replace the file in its folder (a folder with the
                        // sticky bit and a file of another user, or an append-only folder)
    ReadWriteError,     // reading or writing a file failed
};

// What the last save of a ".dat" store has to tell beyond its cause.
struct PmSaveNotes {
    // The files it made beside the store (its new file, or what it kept of the file it
    // replaces) and could not remove again.
    std::vector<std::string> leftFiles;
    // Where its new file went in place of the store's: the group of the store's file that
    // the new file could not be given (this user is not in it), and the group it has
    // instead, without the rights the store gave its group; both empty when it has the
    // store's group.
    std::string strLostGroup, strGivenGroup;
};

// A file found beside a ".dat" store at its load under a name this program's saves give
// the files they make there (kPmNewFileInfix, kPmKeptFileInfix).
struct PmLeftover {
    enum class Kind {
        MayHoldData,        // may hold Palm Desktop data (another program's file, or a store)
        SecondNameOfStore,  // a second name of the store's own file: removing it loses nothing
        HoldsNoStore,       // holds no store (an interrupted save's unfinished file)
    };
    std::string strPath;
    Kind eKind = Kind::MayHoldData;
};

enum PmDBOpenMode {
    PM_OPEN_READ = 0,
    PM_OPEN_WRITE = 1,
    PM_OPEN_READWRITE = 2,
    PM_OPEN_CREATE = 3,  // read and write; created, an existing file is emptied
};

// Tagged field kinds of the ".dat" files.
enum PmFieldTag : int32_t {
    PM_TAG_INT = 1,
    PM_TAG_DATE = 3,
    PM_TAG_TEXT = 5,
    PM_TAG_BOOL = 6,
    PM_TAG_REPEAT = 8,
    PM_TAG_BLOB1 = 64,
    PM_TAG_BLOB4 = 67,
    PM_TAG_8BYTE = 68,
};

// Base of every ".dat" reader-writer: the open file, its path, the category table and
// the encodings both ".dat" families are made of. The primitives keep exact results
// (a short read fails, the position is the logical one) while the file is read and
// written through a buffer, so a store costs a few system calls, not one per field.
class PmDBUtil {
public:
    PmDBUtil();
    virtual ~PmDBUtil();

    // Opens the file locked against other holders: an exclusive flock, and a whole-file
    // record lock (open-file-description lock) that other programs' fcntl and lockf locks
    // conflict with, a read lock for PM_OPEN_READ and a write lock otherwise.
    bool Open(const char* path, int mode);
    void Close();
    unsigned GetFilePosition() const;
    bool IsOpen() const { return m_fd >= 0; }
    const char* GetPath() const { return m_szPath; }

    // Raw values.
    bool ReadRaw(void* buf, int n);
    bool ReadRawCount(void* buf, unsigned* n);
    bool WriteRaw(const void* buf, int n);
    bool ReadInt32(int32_t* out);
    bool ReadInt16(int16_t* out);
    bool ReadUInt16(uint16_t* out);
    bool ReadByte(uint8_t* out);
    bool ReadInt64(int64_t* out);
    bool WriteInt32(int32_t value);
    bool WriteInt16(int16_t value);
    bool WriteUInt16(uint16_t value) { return WriteInt16(static_cast<int16_t>(value)); }
    bool WriteByte(uint8_t value);
    bool WriteInt64(int64_t value);
    // Moves the position forward over n bytes (they must exist).
    bool SkipRaw(unsigned n);

    // Strings: a length byte, 0xFF escaping to a uint16 length, then the bytes.
    bool ReadString(char* buf, unsigned* capacity);
    bool WriteString(const char* text);
    // Writes exactly len bytes as one string (the text may hold zero bytes).
    bool WriteStringBytes(const char* text, size_t len);
    // Reads a whole string of any length.
    bool ReadStringBytes(std::string* out);

    // Tagged fields.
    bool WriteIntField(int32_t value) { return WriteTagged(PM_TAG_INT, value); }
    bool WriteDateField(int32_t value) { return WriteTagged(PM_TAG_DATE, value); }
    bool WriteBoolField(int32_t value) { return WriteTagged(PM_TAG_BOOL, value); }
    bool WriteTextField(const char* text, int32_t extra);
    bool Write8ByteField(const void* value);
    bool WriteBlobField(const PmBlob* blob);
    bool ReadIntField(int32_t* out);
    // Reads a text field into out (capacity bytes, the field's width); a longer text is
    // cut to capacity - 1 characters but consumed whole, so the next field stays in step.
    bool ReadTextField(char* out, unsigned capacity, int32_t* extra);
    // As ReadTextField; when the stored text cannot be held by the field exactly (too
    // long, or holding a zero byte), *whole receives all of it and *cut is set.
    bool ReadTextFieldKeep(char* out, unsigned capacity, int32_t* extra, std::string* whole,
                           bool* cut);
    bool Read8ByteField(void* out);
    bool ReadBlobField(PmBlob* out);

    // Categories.
    bool GetCategoryName(int id, char* out);
    PmCategoryMgr* GetCategoryMgr() const { return m_pCatMgr; }

    // After a failed save: true when the store's file at its path was never replaced (the
    // save was refused, failed before the new file was put in place, or its exchange was
    // undone); false when it failed after the new file was put in place, and after a
    // save that succeeded.
    bool SaveLeftFileAsItWas() const { return !m_bFilePlaced; }
    // After the last save: the file beside the store that holds another program's file
    // the save could not leave at the store's path (its write in place that a rename
    // replaced, or a file of its own that could not be put back), or the file a save that
    // failed once its new file was in place replaced; empty when none.
    const std::string& SaveKeptFile() const { return m_strSaveKept; }
    // After the last save: why it failed, or what kept it from doing all it should (a save
    // that kept another program's write, or could not); None after a save that did all.
    PmSaveCause SaveCause() const { return m_eSaveCause; }
    // After the last save: what it has to tell beyond its cause, each also said at level 0.
    const PmSaveNotes& SaveNotes() const { return m_notes; }
    // After a load refused for a reason the user can mend (a file held locked, missing, that
    // cannot be read or written, or a folder that cannot take the save's new file): the
    // level-0 line that says so; empty otherwise.
    const std::string& LoadRefusal() const { return m_strLoadRefusal; }
    // The files found beside the store at the last load under the names a save gives its new
    // file and what it keeps (kPmNewFileInfix, kPmKeptFileInfix): a save that did not end, or
    // kept another program's file, left them. Each is named at level 0 as the kind of file it
    // is (one that holds nothing but zeros or a part of the store's file holds no store, one
    // that is the store's file under another name is its second name); none is removed.
    const std::vector<PmLeftover>& LeftoverFiles() const { return m_leftovers; }

protected:
    // Loading: opens the store for reading and writing with a read record lock, which
    // other programs' readers share; a file held locked, missing or that cannot be read,
    // one that can be read but not written, or one whose folder cannot take a new file, is
    // refused with that reason (LoadRefusal).
    // The files earlier saves left beside it are named first.
    bool OpenToLoad(const char* path);
    // Saving: the store at path must exist and be writable (it is opened for reading and
    // writing with a write record lock, and stays locked); everything written then goes
    // to a new file in the same folder, which CommitReplace puts in the store's place
    // once all was written.
    // Close without a commit removes the new file and leaves the store as it was.
    bool BeginReplace(const char* path);
    // Puts the new file in the store's place (over the file the path resolves to, so a
    // link stays a link). A save to the path the remembered file was loaded from, to any
    // path resolving to where that file was, or to any other name of that very file (by
    // device and inode), is checked: what the path leads to must
    // still be the remembered file with the remembered content, or nothing is put in its
    // place and the save fails (PmPutNewFile: the new file goes in by an exchange of the
    // names, undone when it displaced another program's file). A checked commit
    // remembers the file it wrote.
    bool CommitReplace();
    // After a complete load and before the file is closed: remembers what identifies the
    // open file and the hash of the bytes the load read from it. False (logged) when the
    // file was written while it was loaded, or its end cannot be read.
    bool RememberLoadedFile();
    void ForgetLoadedFile();

    void SetPath(const char* path);

    PmCategoryMgr* m_pCatMgr;

private:
    // The bytes read from the opened file, or written to the new file while replacing,
    // at offset at: the hash of a load, or of the file a save wrote.
    void HashPassed(uint64_t at, const uint8_t* p, size_t n);
    // The stamp of the file reads or writes go to: its hash is of the bytes that passed
    // through this object, and of the rest of the file read from where they stopped (the
    // whole file when they did not pass in order). False (errno set) on a read error.
    bool StampPassed(PmFileStamp* out);
    // Whether this save is checked (see CommitReplace), and whether it goes to the path
    // the remembered file was loaded from.
    bool ReplacesRemembered() const;
    bool SavesToLoadedPath() const;
    // Opens the file as Open does, with a whole-file lock of this type (F_RDLCK or F_WRLCK).
    bool OpenLocked(const char* path, int mode, short lockType);

    bool WriteTagged(int32_t tag, int32_t value);
    bool ReadLength(uint32_t* len);
    bool Fill();
    bool FlushWrite();
    bool StartRead();
    bool StartWrite();
    void ReleaseFile(bool commit);
    void FindLeftovers(const char* path);
    // Names at level 0 a file the save made beside the store and could not remove (err, or 0
    // where the reason is not known).
    void LeftBeside(const std::string& file, int err);

    int m_fd;        // the opened store (locked)
    int m_ioFd;      // where reads and writes go: m_fd, or the new file while replacing
    bool m_bCanRead;
    bool m_bCanWrite;
    int m_nOpenError;  // errno of the last Open that failed; 0: not a regular file
    char m_szPath[256];
    std::string m_strTempPath;   // the new file while replacing
    std::string m_strTargetPath; // the store it replaces (links resolved)

    enum class IoState { Idle, Reading, Writing };
    IoState m_state;
    std::vector<uint8_t> m_buf;
    uint64_t m_nBufPos;  // file offset of m_buf[0]
    size_t m_nBufLen;    // valid bytes while reading
    size_t m_nIdx;       // current index in m_buf
    uint64_t m_nPos;     // logical position while idle
    uint64_t m_nFileSize;  // size of the opened file as far as this object knows
    PmFileStamp m_loaded;  // the file loaded, or last saved over it
    PmFileId m_openedId;   // the opened file as it was when opened
    // The hash of the bytes read from the opened file (or written to the new file),
    // contiguous from its start up to m_nHashedTo; m_bHashInStep is cleared by a read or
    // write elsewhere, or a write to the opened file.
    PmContentHash m_passedHash;
    uint64_t m_nHashedTo;
    bool m_bHashInStep;
    bool m_bFilePlaced;  // the last save put a new file at the store's path
    std::string m_strSaveKept;
    PmSaveNotes m_notes;
    PmSaveCause m_eSaveCause = PmSaveCause::None;
    std::string m_strLoadRefusal;
    std::vector<PmLeftover> m_leftovers;

    PmDBUtil(const PmDBUtil&) = delete;
    PmDBUtil& operator=(const PmDBUtil&) = delete;
};

// What a store says of a file that another program wrote while it was being loaded,
// after the file's path.
inline constexpr char kPmChangedWhileLoading[] =
    "was changed by another program while it was loaded; the load failed and the file is left as that "
    "program wrote it";

// What a store says of a file it may read but not write, after "Failed to open " and the
// file's path.
inline constexpr char kPmReadOnlyFile[] = " to load it: the file is read-only and so cannot be updated.";
// The same of a file whose folder cannot take a new file (a save's new file, a database's
// journal or log).
inline constexpr char kPmReadOnlyFolder[] = " to load it: its folder is read-only and so the file cannot be updated.";
// The same of a file whose folder lets no file in it be removed or replaced (append-only):
// a save's rename, or a database's journal at each commit, would be refused.
inline constexpr char kPmAppendOnlyFolder[] =
    " to load it: its folder is append-only and so the file cannot be updated.";
// The same of a ".dat" store in a folder where only a file's owner may replace it (the
// sticky bit), owned by neither this user nor the folder's owner.
inline constexpr char kPmStickyFolder[] =
    " to load it: its folder lets only the file's owner replace it and so the file cannot be updated.";

// Why the file at path cannot be updated where it is: the line a load logs and the wizard
// shows ("Failed to open <path>" and kPmReadOnlyFile or kPmReadOnlyFolder), or empty when
// this program may write the file and make new files beside it (in the folder of the file
// the path leads to). A file that is missing or cannot be read is left to the open to name.
// It only asks, as the effective user, so no other program sees anything of it.
// sides: files that another program keeps beside the file under its name and a suffix (a
// database's journal or log), which must be writable where they exist; one that is not is
// named in the line.
struct PmSideFile {
    const char* suffix;
    const char* name;
};
std::string PmUpdateRefusal(const char* path, std::span<const PmSideFile> sides = {});

// Joins folder, sub-folder and file name into out (cap bytes with the terminator);
// false, and out empty, when the result does not fit.
bool PmBuildPath(char* out, size_t cap, const char* folder, const char* sub, const char* file);
// Copies text into a field of cap bytes: at most cap - 1 characters, always terminated.
void PmCopyText(char* out, size_t cap, const char* text);
