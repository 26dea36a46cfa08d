// The database components the data module uses: a connection and a query with the
// members the callers need, on SQLite files. "Data Source" of the connection string
// names the database file; the declared column types give the field kinds. Texts in
// the Jet dialect ([bracketed names], 0x... binary literals, LEFT()) are accepted.
// Failures raise EDatabaseError, whose message names the cause.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "OleAuto.h"

struct sqlite3;
struct sqlite3_stmt;

class EDatabaseError : public std::exception {
public:
    explicit EDatabaseError(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Field kinds from the declared column type.
enum TFieldType { ftUnknown, ftInteger, ftWideString, ftBoolean };

// One value bound to a '?' of the query's text.
struct TParameter {
    // pkTextBytes: a text whose stored bytes are not UTF-8, kept as those bytes (in blob).
    enum Kind { pkNull, pkInteger, pkText, pkBlob, pkFloat, pkTextBytes };
    Kind kind = pkNull;
    int64_t intValue = 0;
    double floatValue = 0;
    std::u16string text;            // may hold NUL characters
    std::vector<uint8_t> blob;

    static TParameter Integer(int64_t v);
    static TParameter Text(std::u16string v);
    static TParameter Blob(std::vector<uint8_t> v);
    static TParameter Float(double v);
    static TParameter TextBytes(std::vector<uint8_t> v);
};

// Lines of SQL text.
class TStrings {
public:
    void Clear() { m_lines.clear(); }
    void Add(const std::string& line) { m_lines.push_back(line); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    // The lines joined with line ends, as the query runs them.
    std::string Text() const;

private:
    std::vector<std::string> m_lines;
};

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    bool LoginPrompt = true;
    std::string Provider;
    std::string ConnectionString;
    // How long a statement, the first one of Open included, waits for a database that
    // another program holds locked before it fails, in milliseconds. The wait is paid
    // once while the lock stays: after a wait ran out, later statements try once without
    // waiting, until RenewBusyWait, the next Open, or a statement that shows the lock the
    // wait ran out on is gone: a commit (of a transaction, or of a write outside one), or
    // a read when a read's wait ran out. A statement that needs no more than the write
    // lock of a transaction (its BEGIN IMMEDIATE, its writes) shows nothing of the lock a
    // commit needs, which a program reading the file holds off. So a batch of statements
    // against a database that stays locked ends after one wait, a lock let go part way
    // lets the rest through, and a lock that comes back is waited for again.
    int BusyTimeout = 5000;
    // Opened to read only: nothing this connection does, its close included, writes the
    // file (no checkpoint of a write-ahead log). In WAL mode it still makes the log and its
    // index where they are missing, and leaves them.
    bool ReadOnly = false;
    // With ReadOnly: the file alone is read, as it is, without a lock and without its
    // journal or log; nothing is made beside it.
    bool FileAlone = false;

    // Raises EDatabaseError: no Data Source, missing file, not a database, or a path that
    // led to another file by the time the file was open. The file is written in the
    // journal mode it has: a rollback journal stays one, a write-ahead log stays one, and
    // every commit is synced before it reports success.
    void Open();
    // Once the file was found replaced, this connection's commits are first moved out of
    // the write-ahead log at the path (WithdrawLog, tried at once, then waiting for readers
    // once), and the close then neither copies, empties nor deletes the log files at the
    // path: they may hold another program's commits to the file now there. CommitsInLog
    // then tells whether some of this connection's commits were left in that log.
    void Close();
    bool Connected() const { return m_db != nullptr; }

    // Whether the path, as the connection string gives it and followed through any link
    // now, no longer leads to the file the connection opened (by device and inode): another
    // program put another file in its place, repointed a link on the way, or removed it.
    // Asks the file system on every call until found; once found, it stays so until the
    // next Open. The connection itself then refuses only a write outside a transaction
    // (which commits as it runs); what else a replaced file means is the caller's to decide.
    bool FileReplaced();
    // What FileReplaced last found, without asking again.
    bool FoundReplaced() const { return m_replaced; }
    // The text of a write refused because the file was no longer at its path.
    static const char* ReplacedText();
    // Moves what this connection committed into the write-ahead log at the path into the
    // file it opened, and empties the log, but only while that log holds nothing else: it
    // is the log this connection committed into, and it holds as many frames as it did
    // after this connection's last commit. SQLite finds the log by name, so a file another
    // program puts at the path would otherwise be read with these commits; a log that also
    // holds another program's commits is left as it is. Tried without waiting for readers
    // unless wait; nothing happens inside a transaction. Each commit into a log is
    // withdrawn as it ends without waiting (and so again, with the ones before it, after
    // the next commit). True when none of this connection's commits is left in the log.
    bool WithdrawLog(bool wait = false);
    // Whether commits of this connection went into a write-ahead log and were not since
    // seen taken out of it: the checkpoint that emptied the log ran to its end, and the
    // log's index then no longer held the last of them. Kept after the close, until the
    // next Open.
    bool CommitsInLog() const { return m_commitsInLog; }

    // Lets the next statement that finds the database locked wait again (once).
    void RenewBusyWait() { m_busyWaitSpent = false; }
    // How many waits for a locked database ran out since the connection was opened.
    int BusyWaitsRunOut() const { return m_busyWaitsRunOut; }
    // How many statements failed since the connection was opened because another program
    // held the database locked: after a wait that ran out, or at once after one was spent.
    int LockRefusals() const { return m_lockRefusals; }
    // Faults of the file or its disk that refused statements since the connection was
    // opened, by cause: a write the disk had no room for, a journal the database's folder
    // could not take, a file that could not be written.
    enum class Fault { NoRoom, FolderNotWritable, FileNotWritable };
    int Faults(Fault fault) const { return m_faults[static_cast<int>(fault)]; }

    // Begins a transaction holding the write lock from its start (BEGIN IMMEDIATE):
    // SQLite waits for a lock only when a transaction asks for it before reading, so
    // one begun deferred would fail at its first write without waiting.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // The file the connection string names ("" when it names none).
    static std::string DataSource(const std::string& connectionString);

    sqlite3* Handle() const { return m_db; }
    // A prepared statement for the Jet text, translated and prepared once and reused
    // while the connection stays open.
    sqlite3_stmt* Prepare(const std::string& jet);
    void Release(sqlite3_stmt* stmt);

    // Counts the closes, so that a query can tell its statement was finalised.
    uint64_t Generation() const { return m_generation; }

private:
    friend class TADOQuery;
    void Exec(const char* sql, bool writes);
    // As Exec, with the statement prepared once into stmt and kept until Close: a
    // transaction's BEGIN and COMMIT run for every record. It is reset as soon as it ran,
    // so that it holds nothing between transactions.
    void ExecPrepared(sqlite3_stmt*& stmt, const char* sql, bool writes);
    static int BusyWait(void* connection, int calls);
    static int Committing(void* connection);
    static int LogCommitted(void* connection, sqlite3* db, const char* name, int frames);
    // Whether the write-ahead log at the path is still the one this connection committed
    // into, and holds no frame beyond its last commit.
    bool LogHoldsOnlyOwnCommits();
    // The state of the write-ahead log as its index, shared by every program using it,
    // tells it now: the last frame, the database's pages, the last frame's checksum and
    // the log's salt (bytes 16 to 39 of the index header). False when the index cannot be
    // read or its two header copies disagree.
    bool ReadLogState(unsigned char (&state)[24]);
    // What became of the wait for a lock in the statement that runs now.
    enum class WaitOutcome { None, RanOut, Spent };
    void StartStatement(bool writes) {
        m_waitOutcome = WaitOutcome::None;
        m_statementWrites = writes;
        m_committed = false;
    }
    // A statement got past every lock it needed. A spent wait is renewed when that shows
    // the lock it ran out on is gone: the statement committed, or it read after a read's
    // wait ran out.
    void StatementSucceeded();
    // SQLite's message for a failed statement, with the cause spelt out when another
    // program holds the file, saying whether a wait for it really ran out (and counted in
    // LockRefusals), or when the file was replaced.
    std::string ErrorText(sqlite3* db, int rc);
    // Counts a failed statement's result code among the Faults it stands for.
    void NoteFault(int rc);
    sqlite3* m_db = nullptr;
    bool m_busyWaitSpent = false;
    bool m_spentOnRead = false;
    bool m_statementWrites = false;
    bool m_committed = false;    // the statement that runs now committed a write
    bool m_waitSkipped = false;  // the statement tries once, and spends no wait
    bool m_replaced = false;     // FileReplaced found so
    // The path as given, and the device and inode of the file the connection opened.
    std::string m_path;
    uint64_t m_fileDevice = 0;
    uint64_t m_fileInode = 0;
    // The write-ahead log and its index at the path when this connection first committed
    // into them, and the log's frames after its last commit (0: none committed in a log).
    bool m_logKnown = false;
    uint64_t m_logDevice = 0, m_logInode = 0, m_indexDevice = 0, m_indexInode = 0;
    int m_logFrames = 0;
    // The log's state after this connection's last commit (ReadLogState); not known when
    // it could not be read or did not end at that commit's last frame, and then the log is
    // never taken for this connection's alone.
    bool m_logStateKnown = false;
    bool m_commitsInLog = false;  // CommitsInLog
    unsigned char m_logState[24] = {};
    WaitOutcome m_waitOutcome = WaitOutcome::None;
    int m_busyWaitsRunOut = 0;
    int m_lockRefusals = 0;
    int m_faults[3] = {};
    uint64_t m_generation = 0;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
    sqlite3_stmt* m_begin = nullptr;   // BEGIN IMMEDIATE
    sqlite3_stmt* m_commit = nullptr;  // COMMIT
};

// For tests: what happens in the moment between a commit into a write-ahead log, which has
// let go of its locks, and the connection's look at the log's state after it, in which
// another program may commit. One seam at a time is in force: the last one made, until its
// end.
class TADOLogSeam {
public:
    TADOLogSeam();
    virtual ~TADOLogSeam();
    TADOLogSeam(const TADOLogSeam&) = delete;
    TADOLogSeam& operator=(const TADOLogSeam&) = delete;
    virtual void AfterCommit(TADOConnection& connection) = 0;

private:
    TADOLogSeam* m_outer;
};

class TADOQuery;

// One column of the current row.
class TField {
public:
    const std::string& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    bool IsNull() const;
    // The value as OLE automation gives it: VT_I4 for an integer, VT_BOOL (0 or 1)
    // for yes/no, VT_BSTR for a text, VT_NULL for NULL, VT_EMPTY for any other value
    // (dates, floating point, bytes, a text whose bytes are not UTF-8). The receiver
    // owns a string it gets.
    void GetValue(VARIANT* out) const;
    // The value exactly as the row stores it, in its own storage class.
    TParameter StoredValue() const;

private:
    friend class TADOQuery;
    TADOQuery* m_query = nullptr;
    int m_index = 0;
    std::string m_name;
    TFieldType m_type = ftUnknown;
};

class TADOQuery {
public:
    TADOQuery();
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    TADOConnection* Connection = nullptr;
    TStrings SQL;
    std::vector<TParameter> Parameters;

    void Open();     // runs the text and stands on the first row
    int ExecSQL();   // runs the text as a command; returns the rows it changed
    void Close();
    bool Active() const { return Live() != nullptr; }
    bool Eof() const { return m_eof || !Live(); }
    void Next();
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField* Fields(int index);
    int RowsAffected() const { return m_rowsAffected; }

private:
    friend class TField;
    sqlite3_stmt* Start();
    void Step();
    // The statement, or null when the query or its connection was closed since.
    sqlite3_stmt* Live() const;
    sqlite3_stmt* m_stmt = nullptr;
    uint64_t m_generation = 0;
    bool m_eof = true;
    int m_rowsAffected = 0;
    std::vector<TField> m_fields;
};

// The Jet text in SQLite's dialect: binary literals become blobs and LEFT() the
// function the connection registers for it. Quoted texts and bracketed names are
// left as they are.
std::string JetToSqlite(const std::string& jet);

// Whether the database file at path keeps its changes in a write-ahead log (its "-wal" and
// the log's index "-shm" beside it) rather than in a rollback journal (its "-journal"), as
// the file's header says. False for a file that cannot be read or is no database. It only
// reads: no file is made, no lock is taken, and this process's locks on the file stay.
bool KeepsWriteAheadLog(const std::string& path);
