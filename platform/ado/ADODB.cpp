#include "ADODB.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <list>
#include <sys/stat.h>

#include "CodePage.h"

TParameter TParameter::Integer(int64_t v) {
    TParameter p;
    p.kind = pkInteger;
    p.intValue = v;
    return p;
}

TParameter TParameter::Text(std::u16string v) {
    TParameter p;
    p.kind = pkText;
    p.text = std::move(v);
    return p;
}

TParameter TParameter::Blob(std::vector<uint8_t> v) {
    TParameter p;
    p.kind = pkBlob;
    p.blob = std::move(v);
    return p;
}

TParameter TParameter::TextBytes(std::vector<uint8_t> v) {
    TParameter p;
    p.kind = pkTextBytes;
    p.blob = std::move(v);
    return p;
}

TParameter TParameter::Float(double v) {
    TParameter p;
    p.kind = pkFloat;
    p.floatValue = v;
    return p;
}

std::string TStrings::Text() const {
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i) out += "\r\n";
        out += m_lines[i];
    }
    return out;
}

// ---- Jet dialect ---------------------------------------------------------------

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Copies a quoted run ('...', "..." or [...]) starting at i; returns the index after it.
size_t CopyQuoted(const std::string& s, size_t i, std::string& out) {
    char close = s[i] == '[' ? ']' : s[i];
    out += s[i++];
    while (i < s.size()) {
        out += s[i];
        if (s[i] == close) {
            // A doubled quote inside a quoted text stands for one quote.
            if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                out += s[++i];
                ++i;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

}  // namespace

std::string JetToSqlite(const std::string& jet) {
    std::string out;
    out.reserve(jet.size() + 16);
    size_t i = 0;
    while (i < jet.size()) {
        char c = jet[i];
        bool wordStart = i == 0 || !IsWordChar(jet[i - 1]);
        if (c == '\'' || c == '"' || c == '[') {
            i = CopyQuoted(jet, i, out);
        } else if (wordStart && c == '0' && i + 2 < jet.size() && (jet[i + 1] == 'x' || jet[i + 1] == 'X') &&
                   std::isxdigit(static_cast<unsigned char>(jet[i + 2]))) {
            size_t j = i + 2;
            while (j < jet.size() && std::isxdigit(static_cast<unsigned char>(jet[j]))) ++j;
            std::string hex = jet.substr(i + 2, j - i - 2);
            if (hex.size() % 2) hex.insert(hex.begin(), '0');
            out += "X'" + hex + "'";
            i = j;
        } else if (wordStart && jet.size() - i >= 5 && strncasecmp(jet.c_str() + i, "LEFT", 4) == 0) {
            size_t j = i + 4;
            while (j < jet.size() && jet[j] == ' ') ++j;
            if (j < jet.size() && jet[j] == '(') {
                out += "jet_left";
                i += 4;
            } else {
                out += jet.substr(i, 4);
                i += 4;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Jet's LEFT(text, n): the first n characters.
void JetLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::u16string text(static_cast<const char16_t*>(sqlite3_value_text16(argv[0])),
                        static_cast<size_t>(sqlite3_value_bytes16(argv[0])) / 2);
    sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < text.size()) text.resize(static_cast<size_t>(n));
    sqlite3_result_text16(ctx, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

bool IsLockError(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// SQLite refuses to journal a write to a file that is no longer at its path, calling it
// read-only.
bool IsReplacedError(int rc) { return rc == SQLITE_READONLY_DBMOVED; }

}  // namespace

const char* TADOConnection::ReplacedText() {
    return "The database file was replaced or removed by another program since it was opened.";
}

void TADOConnection::NoteFault(int rc) {
    int fault = -1;
    if ((rc & 0xFF) == SQLITE_FULL)
        fault = static_cast<int>(Fault::NoRoom);
    else if (rc == SQLITE_READONLY_DIRECTORY)
        fault = static_cast<int>(Fault::FolderNotWritable);
    else if ((rc & 0xFF) == SQLITE_READONLY && !IsReplacedError(rc))
        fault = static_cast<int>(Fault::FileNotWritable);
    if (fault >= 0) ++m_faults[fault];
}

std::string TADOConnection::ErrorText(sqlite3* db, int rc) {
    NoteFault(rc);
    if (IsReplacedError(rc)) {
        m_replaced = true;
        return ReplacedText();
    }
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!IsLockError(rc)) return msg;
    ++m_lockRefusals;
    switch (m_waitOutcome) {
    case WaitOutcome::RanOut: return "The database is in use by another program and stayed locked (" + msg + ").";
    case WaitOutcome::Spent:
        return "The database is in use by another program; as an earlier wait for it ran out, it was tried once "
               "without waiting (" + msg + ").";
    case WaitOutcome::None: break;
    }
    return "The database is in use by another program (" + msg + ").";
}

// ---- Connection ----------------------------------------------------------------

// Prepared statements are kept for reuse: the same few statements run for every
// record of an update, and preparing a 95-column text costs more than running it. They
// are found by the text the query was given, so a statement found is neither translated
// nor prepared again.
struct TADOConnection::Cache {
    struct Entry {
        std::string jet;  // the text as the query was given it, before its translation
        sqlite3_stmt* stmt;
        bool inUse;
    };
    std::list<Entry> entries;  // most recently used first
    static constexpr size_t kLimit = 32;
};

TADOConnection::TADOConnection() : m_cache(std::make_unique<Cache>()) {}

TADOConnection::~TADOConnection() {
    try {
        Close();
    } catch (...) {
    }
}

std::string TADOConnection::DataSource(const std::string& cs) {
    static const char kKey[] = "data source";
    std::string lower = cs;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t pos = 0;
    while ((pos = lower.find(kKey, pos)) != std::string::npos) {
        size_t j = pos + sizeof kKey - 1;
        bool atStart = pos == 0 || lower[pos - 1] == ';' || lower[pos - 1] == ' ';
        while (j < cs.size() && cs[j] == ' ') ++j;
        if (atStart && j < cs.size() && cs[j] == '=') {
            ++j;
            while (j < cs.size() && cs[j] == ' ') ++j;
            if (j < cs.size() && (cs[j] == '"' || cs[j] == '\'')) {
                size_t end = cs.find(cs[j], j + 1);
                return cs.substr(j + 1, end == std::string::npos ? std::string::npos : end - j - 1);
            }
            size_t end = cs.find(';', j);
            std::string v = cs.substr(j, end == std::string::npos ? std::string::npos : end - j);
            while (!v.empty() && v.back() == ' ') v.pop_back();
            return v;
        }
        pos += 1;
    }
    return "";
}

void TADOConnection::Exec(const char* sql, bool writes) {
    char* err = nullptr;
    StartStatement(writes);
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (!IsLockError(rc) && !IsReplacedError(rc)) NoteFault(rc);
        std::string msg = IsLockError(rc) || IsReplacedError(rc) ? ErrorText(m_db, rc) : err ? err : sqlite3_errmsg(m_db);
        sqlite3_free(err);
        throw EDatabaseError(msg);
    }
    StatementSucceeded();
}

void TADOConnection::ExecPrepared(sqlite3_stmt*& stmt, const char* sql, bool writes) {
    StartStatement(writes);
    int rc = stmt ? SQLITE_OK : sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        if (!IsLockError(rc) && !IsReplacedError(rc)) NoteFault(rc);
        throw EDatabaseError(IsLockError(rc) || IsReplacedError(rc) ? ErrorText(m_db, rc) : sqlite3_errmsg(m_db));
    }
    StatementSucceeded();
}

namespace {

bool SameFile(const struct stat& st, uint64_t device, uint64_t inode) {
    return static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode;
}

// The write-ahead log and its index of the connection's file, as their names at the path
// show them now; false when either is missing.
bool StatLogFiles(sqlite3* db, struct stat* log, struct stat* index) {
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return false;
    const std::string name(file);
    return stat((name + "-wal").c_str(), log) == 0 && stat((name + "-shm").c_str(), index) == 0;
}

}  // namespace

namespace {

// A path as the path of a "file:" name: every byte but letters, digits, "/" and "-._~"
// percent-encoded, so that none is read as the start of the name's options.
std::string UriPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

void TADOConnection::Open() {
    if (m_db) return;
    // Counted for this open from its start: a refusal of it is not told by an earlier one's.
    m_lockRefusals = 0;
    std::fill(std::begin(m_faults), std::end(m_faults), 0);
    std::string path = DataSource(ConnectionString);
    if (path.empty()) throw EDatabaseError("The connection string names no data source.");
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDatabaseError("Could not find file '" + path + "'.");
    sqlite3* db = nullptr;
    int flags = (ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    if (ReadOnly && FileAlone) {
        name = "file:" + UriPath(path) + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw EDatabaseError("Cannot open database '" + path + "': " + msg);
    }
    // The wait applies from the first statement: a file another program holds
    // locked is waited for, and then reported as in use rather than as no database.
    m_busyWaitSpent = false;
    m_spentOnRead = false;
    m_busyWaitsRunOut = 0;
    m_replaced = false;
    m_logKnown = false;
    m_logFrames = 0;
    m_logStateKnown = false;
    m_commitsInLog = false;
    sqlite3_busy_handler(db, &TADOConnection::BusyWait, this);
    sqlite3_commit_hook(db, &TADOConnection::Committing, this);
    sqlite3_wal_hook(db, &TADOConnection::LogCommitted, this);
    sqlite3_extended_result_codes(db, 1);
    if (ReadOnly) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Every commit is on disk before it reports success, in either journal mode; this is
    // the connection's own setting, nothing another program sees.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // SQLite reads the file only when asked; reading the schema tells a database
    // from any other file.
    char* err = nullptr;
    StartStatement(false);
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        if (IsLockError(rc)) msg = ErrorText(db, rc);
        sqlite3_close(db);
        if (IsLockError(rc)) throw EDatabaseError("Cannot open database '" + path + "': " + msg);
        throw EDatabaseError("Unrecognized database format '" + path + "': " + msg);
    }
    // The file the connection opened, by device and inode: SQLite opened the path with its
    // links resolved, and tells whether the file it holds is the one at that name
    // (comparing inode numbers); the name's device and inode, the same before and after
    // that answer, are then those of the open file. The path as given must lead to it.
    const char* resolved = sqlite3_db_filename(db, "main");
    struct stat before, after, given;
    int moved = 1;
    const bool known = resolved && *resolved && stat(resolved, &before) == 0 &&
                       sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && !moved &&
                       stat(resolved, &after) == 0 && before.st_dev == after.st_dev &&
                       before.st_ino == after.st_ino && stat(path.c_str(), &given) == 0 &&
                       given.st_dev == after.st_dev && given.st_ino == after.st_ino;
    if (!known) {
        sqlite3_close(db);
        throw EDatabaseError("Cannot open database '" + path +
                             "': another program replaced or removed the file while it was opened.");
    }
    sqlite3_create_function(db, "jet_left", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, JetLeft, nullptr,
                            nullptr);
    m_path = path;
    m_fileDevice = static_cast<uint64_t>(after.st_dev);
    m_fileInode = static_cast<uint64_t>(after.st_ino);
    m_db = db;
}

// Called by SQLite as a write transaction commits; the commit may still fail after it.
int TADOConnection::Committing(void* connection) {
    static_cast<TADOConnection*>(connection)->m_committed = true;
    return 0;
}

namespace {

TADOLogSeam* g_logSeam = nullptr;

// The last frame of the log as a state read by ReadLogState tells it (the index is in the
// machine's byte order).
uint32_t LastFrameOf(const unsigned char (&state)[24]) {
    uint32_t frames = 0;
    std::memcpy(&frames, state, sizeof frames);
    return frames;
}

}  // namespace

TADOLogSeam::TADOLogSeam() : m_outer(g_logSeam) { g_logSeam = this; }
TADOLogSeam::~TADOLogSeam() { g_logSeam = m_outer; }

// Called by SQLite after a commit into a write-ahead log, with the frames the log holds
// now, this commit's included. Taking this hook turns off SQLite's automatic checkpoint;
// StatementSucceeded empties the log instead once it is sure the log is the file's alone.
int TADOConnection::LogCommitted(void* connection, sqlite3*, const char*, int frames) {
    auto* self = static_cast<TADOConnection*>(connection);
    self->m_logFrames = frames;
    self->m_commitsInLog = true;
    if (!self->m_logKnown) {
        // The log and its index this connection commits into, as the path shows them now:
        // the files to withdraw its commits from should the database be replaced.
        struct stat log, index;
        if (StatLogFiles(self->m_db, &log, &index)) {
            self->m_logKnown = true;
            self->m_logDevice = static_cast<uint64_t>(log.st_dev);
            self->m_logInode = static_cast<uint64_t>(log.st_ino);
            self->m_indexDevice = static_cast<uint64_t>(index.st_dev);
            self->m_indexInode = static_cast<uint64_t>(index.st_ino);
        }
    }
    if (g_logSeam) g_logSeam->AfterCommit(*self);
    // The log as this commit left it: a log that was emptied and filled again to the same
    // number of frames by another program has another salt and other checksums. The commit
    // has let go of its locks, so another program's commit may have landed since: the state
    // is this commit's only when it ends at the frame SQLite gives for it.
    self->m_logStateKnown =
        self->ReadLogState(self->m_logState) && LastFrameOf(self->m_logState) == static_cast<uint32_t>(frames);
    return SQLITE_OK;
}

void TADOConnection::StatementSucceeded() {
    if (m_committed) {
        m_busyWaitSpent = false;
        // Between commits the log at the path holds nothing of this connection's: a file
        // another program puts at the path would be read with them, and the last program to
        // close it would copy them into it. A reader's snapshot keeps them there until the
        // next commit, or the end of the run, tries again.
        if (m_commitsInLog && sqlite3_get_autocommit(m_db) != 0) WithdrawLog(false);
    } else if (m_busyWaitSpent && m_spentOnRead) {
        m_busyWaitSpent = false;
    }
}

bool TADOConnection::FileReplaced() {
    if (!m_db || m_replaced) return m_replaced;
    // The path as the user gave it, followed now: a link repointed on the way leads
    // elsewhere as surely as a file renamed over the end of it.
    struct stat st;
    if (stat(m_path.c_str(), &st) != 0 || !SameFile(st, m_fileDevice, m_fileInode)) m_replaced = true;
    return m_replaced;
}

bool TADOConnection::ReadLogState(unsigned char (&state)[24]) {
    sqlite3_file* handle = nullptr;
    if (!m_db || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle ||
        !handle->pMethods || handle->pMethods->iVersion < 2 || !handle->pMethods->xShmMap)
        return false;
    volatile void* region = nullptr;
    if (handle->pMethods->xShmMap(handle, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region) return false;
    // The index header is kept twice, 48 bytes each; a writer changes one copy, then the
    // other, so two that agree and are initialised (byte 12) are a whole header.
    unsigned char header[2][48];
    std::memcpy(header, const_cast<const void*>(region), sizeof header);
    if (std::memcmp(header[0], header[1], sizeof header[0]) != 0 || header[0][12] == 0) return false;
    std::memcpy(state, header[0] + 16, sizeof state);
    return true;
}

bool TADOConnection::LogHoldsOnlyOwnCommits() {
    if (!m_db || !m_logKnown || m_logFrames <= 0 || !m_logStateKnown) return false;
    struct stat log, index;
    if (!StatLogFiles(m_db, &log, &index) || !SameFile(log, m_logDevice, m_logInode) ||
        !SameFile(index, m_indexDevice, m_indexInode))
        return false;
    // The log holds nothing beyond this connection's last commit: its frames (the first
    // four bytes), checksum and salt are still those that commit left.
    unsigned char now[24];
    return ReadLogState(now) && std::memcmp(now, m_logState, sizeof now) == 0;
}

bool TADOConnection::WithdrawLog(bool wait) {
    if (!m_commitsInLog) return true;
    if (!m_db || sqlite3_get_autocommit(m_db) == 0 || !LogHoldsOnlyOwnCommits()) return false;
    // SQLite finds the log by name: while the path's log holds these commits, readers of
    // the file now at the path replay them over it, and the last of them to close copies
    // them into it. They are copied into the file this connection opened instead, and the
    // log is emptied.
    m_waitSkipped = !wait;
    StartStatement(true);
    int frames = -1;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, nullptr);
    m_waitSkipped = false;
    // Taken out only when the checkpoint ran to its end and left no frame, and the index
    // now tells a log begun again since the last commit (no frame, or another salt): its
    // frames are no longer read by anyone.
    unsigned char now[24];
    if (rc == SQLITE_OK && frames == 0 && ReadLogState(now) &&
        (LastFrameOf(now) == 0 || std::memcmp(now + 16, m_logState + 16, 8) != 0))
        m_commitsInLog = false;
    return !m_commitsInLog;
}

// Called by SQLite while a statement finds the database locked, with the number of
// calls so far for that statement: sleeps and asks for another try (non-zero) until
// BusyTimeout has passed, with SQLite's own steps of waiting. A wait that runs out is
// spent: every later call gives up at once until RenewBusyWait.
int TADOConnection::BusyWait(void* connection, int calls) {
    auto* self = static_cast<TADOConnection*>(connection);
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kSteps = static_cast<int>(sizeof kDelays / sizeof kDelays[0]);
    const int timeout = self->BusyTimeout;
    if (self->m_waitSkipped) return 0;
    if (self->m_busyWaitSpent) {
        self->m_waitOutcome = WaitOutcome::Spent;
        return 0;
    }
    if (timeout <= 0) return 0;
    int delay = kDelays[std::min(calls, kSteps - 1)];
    long long waited = 0;
    for (int i = 0; i < std::min(calls, kSteps); ++i) waited += kDelays[i];
    if (calls > kSteps) waited += static_cast<long long>(calls - kSteps) * kDelays[kSteps - 1];
    if (waited + delay > timeout) delay = static_cast<int>(timeout - waited);
    if (delay <= 0) {
        self->m_busyWaitSpent = true;
        self->m_spentOnRead = !self->m_statementWrites;
        self->m_waitOutcome = WaitOutcome::RanOut;
        ++self->m_busyWaitsRunOut;
        return 0;
    }
    sqlite3_sleep(delay);
    return 1;
}

void TADOConnection::Close() {
    if (!m_db) return;
    for (auto& e : m_cache->entries) sqlite3_finalize(e.stmt);
    m_cache->entries.clear();
    sqlite3_finalize(m_begin);
    sqlite3_finalize(m_commit);
    m_begin = m_commit = nullptr;
    if (sqlite3_get_autocommit(m_db) == 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (FileReplaced()) {
        if (!WithdrawLog(false)) WithdrawLog(true);
        // The log files at the path may be another program's now: SQLite's close would copy
        // them into this connection's file and delete them.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    ++m_generation;
}

sqlite3_stmt* TADOConnection::Prepare(const std::string& jet) {
    if (!m_db) throw EDatabaseError("The connection is closed.");
    auto& entries = m_cache->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->inUse && it->jet == jet) {
            it->inUse = true;
            entries.splice(entries.begin(), entries, it);
            return it->stmt;
        }
    }
    const std::string sql = JetToSqlite(jet);
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    StartStatement(false);  // preparing reads the schema
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           &rest) != SQLITE_OK) {
        // Preparing reads the schema: a lock met there is a lock, not a fault of the text.
        const int rc = sqlite3_extended_errcode(m_db);
        if (IsLockError(rc)) throw EDatabaseError(ErrorText(m_db, rc));
        throw EDatabaseError("Invalid SQL statement: " + ErrorText(m_db, rc));
    }
    if (!stmt) throw EDatabaseError("Command text does not contain a statement.");
    // One text is one statement: whatever follows the first is refused, not ignored.
    while (rest && *rest && (std::isspace(static_cast<unsigned char>(*rest)) || *rest == ';')) ++rest;
    if (rest && *rest) {
        sqlite3_finalize(stmt);
        throw EDatabaseError("Characters found after end of SQL statement.");
    }
    entries.push_front({jet, stmt, true});
    while (entries.size() > Cache::kLimit) {
        auto victim = std::find_if(entries.rbegin(), entries.rend(), [](const Cache::Entry& e) { return !e.inUse; });
        if (victim == entries.rend()) break;
        sqlite3_finalize(victim->stmt);
        entries.erase(std::next(victim).base());
    }
    return stmt;
}

void TADOConnection::Release(sqlite3_stmt* stmt) {
    for (auto& e : m_cache->entries) {
        if (e.stmt == stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            e.inUse = false;
            return;
        }
    }
}

void TADOConnection::BeginTrans() {
    if (!m_db) throw EDatabaseError("The connection is closed.");
    ExecPrepared(m_begin, "BEGIN IMMEDIATE", true);
}

void TADOConnection::CommitTrans() {
    if (!m_db) throw EDatabaseError("The connection is closed.");
    ExecPrepared(m_commit, "COMMIT", true);
}

void TADOConnection::RollbackTrans() {
    if (!m_db) throw EDatabaseError("The connection is closed.");
    Exec("ROLLBACK", true);
}

bool TADOConnection::InTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

// ---- Fields --------------------------------------------------------------------

namespace {

TFieldType KindOfDeclaredType(const char* decl) {
    if (!decl) return ftUnknown;
    std::string t = decl;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (has("BINARY") || has("BLOB") || has("IMAGE") || has("OLE")) return ftUnknown;
    if (has("BOOL") || has("BIT") || has("YESNO") || has("LOGICAL")) return ftBoolean;
    if (has("CHAR") || has("TEXT") || has("MEMO") || has("CLOB") || has("STRING")) return ftWideString;
    if (has("INT") || has("LONG") || has("COUNTER") || has("BYTE") || has("AUTOINCREMENT")) return ftInteger;
    return ftUnknown;
}

}  // namespace

bool TField::IsNull() const {
    sqlite3_stmt* st = m_query ? m_query->Live() : nullptr;
    return !st || m_query->m_eof || sqlite3_column_type(st, m_index) == SQLITE_NULL;
}

void TField::GetValue(VARIANT* out) const {
    if (!out) return;
    VariantInit(out);
    sqlite3_stmt* st = m_query ? m_query->Live() : nullptr;
    if (!st || m_query->m_eof) return;
    int storage = sqlite3_column_type(st, m_index);
    if (storage == SQLITE_NULL) {
        out->vt = VT_NULL;
        return;
    }
    auto setText = [&]() {
        // A text whose bytes are not UTF-8 has no UTF-16 form that is the same value: it
        // is given as any other value the field cannot take.
        const auto* u8 = sqlite3_column_text(st, m_index);
        const int n = sqlite3_column_bytes(st, m_index);
        BSTR s = nullptr;
        if (std::all_of(u8, u8 + n, [](unsigned char c) { return c < 0x80; })) {
            s = SysAllocStringLen(nullptr, static_cast<UINT>(n));
            if (s) std::copy(u8, u8 + n, s);
        } else {
            std::u16string wide;
            if (!Utf8ToUtf16Exact(std::string(reinterpret_cast<const char*>(u8), static_cast<size_t>(n)), &wide))
                return;
            s = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        }
        if (!s) return;
        out->vt = VT_BSTR;
        out->bstrVal = s;
    };
    switch (m_type) {
    case ftInteger:
        if (storage == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(st, m_index);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                out->vt = VT_I4;
                out->lVal = static_cast<int32_t>(v);
            }
        } else if (storage == SQLITE_TEXT) {
            setText();  // the value as it is stored; readers take its leading digits
        }
        break;
    case ftBoolean:
        if (storage == SQLITE_INTEGER) {
            out->vt = VT_BOOL;
            out->boolVal = sqlite3_column_int64(st, m_index) != 0 ? 1 : 0;
        }
        break;
    case ftWideString:
        if (storage == SQLITE_TEXT || storage == SQLITE_INTEGER) setText();
        break;
    case ftUnknown:
        break;
    }
}

TParameter TField::StoredValue() const {
    sqlite3_stmt* st = m_query ? m_query->Live() : nullptr;
    if (!st || m_query->m_eof) return TParameter();
    switch (sqlite3_column_type(st, m_index)) {
    case SQLITE_INTEGER: return TParameter::Integer(sqlite3_column_int64(st, m_index));
    case SQLITE_FLOAT: return TParameter::Float(sqlite3_column_double(st, m_index));
    case SQLITE_TEXT: {
        const auto* u8 = reinterpret_cast<const char*>(sqlite3_column_text(st, m_index));
        const std::string bytes(u8 ? u8 : "", static_cast<size_t>(sqlite3_column_bytes(st, m_index)));
        std::u16string wide;
        if (Utf8ToUtf16Exact(bytes, &wide)) return TParameter::Text(std::move(wide));
        return TParameter::TextBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, m_index));
        const int bytes = sqlite3_column_bytes(st, m_index);
        return TParameter::Blob(p ? std::vector<uint8_t>(p, p + bytes) : std::vector<uint8_t>());
    }
    default: return TParameter();
    }
}

// ---- Query ---------------------------------------------------------------------

TADOQuery::TADOQuery() = default;

TADOQuery::~TADOQuery() { Close(); }

TField* TADOQuery::Fields(int index) {
    if (index < 0 || index >= FieldCount()) return nullptr;
    return &m_fields[static_cast<size_t>(index)];
}

sqlite3_stmt* TADOQuery::Live() const {
    if (!m_stmt || !Connection || Connection->Generation() != m_generation) return nullptr;
    return m_stmt;
}

void TADOQuery::Close() {
    if (Live()) Connection->Release(m_stmt);
    m_stmt = nullptr;
    m_eof = true;
    m_fields.clear();
}

sqlite3_stmt* TADOQuery::Start() {
    Close();
    if (!Connection || !Connection->Connected()) throw EDatabaseError("Operation is not allowed when the object is closed.");
    sqlite3_stmt* stmt = Connection->Prepare(SQL.Text());
    m_generation = Connection->Generation();
    sqlite3* db = Connection->Handle();
    int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(Parameters.size())) {
        Connection->Release(stmt);
        throw EDatabaseError("Parameter count mismatch: the statement has " + std::to_string(expected) +
                             ", " + std::to_string(Parameters.size()) + " given.");
    }
    for (int i = 0; i < expected; ++i) {
        const TParameter& p = Parameters[static_cast<size_t>(i)];
        int rc = SQLITE_OK;
        switch (p.kind) {
        case TParameter::pkNull: rc = sqlite3_bind_null(stmt, i + 1); break;
        case TParameter::pkInteger: rc = sqlite3_bind_int64(stmt, i + 1, p.intValue); break;
        case TParameter::pkText:
            rc = sqlite3_bind_text16(stmt, i + 1, p.text.data(), static_cast<int>(p.text.size() * 2),
                                     SQLITE_STATIC);
            break;
        case TParameter::pkBlob:
            // No bytes at all are still bytes, not NULL.
            rc = p.blob.empty() ? sqlite3_bind_zeroblob(stmt, i + 1, 0)
                                : sqlite3_bind_blob(stmt, i + 1, p.blob.data(), static_cast<int>(p.blob.size()),
                                                    SQLITE_STATIC);
            break;
        case TParameter::pkFloat: rc = sqlite3_bind_double(stmt, i + 1, p.floatValue); break;
        case TParameter::pkTextBytes:
            rc = sqlite3_bind_text(stmt, i + 1, reinterpret_cast<const char*>(p.blob.data()),
                                   static_cast<int>(p.blob.size()), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK) {
            Connection->Release(stmt);
            throw EDatabaseError("Cannot bind parameter " + std::to_string(i + 1) + ": " +
                                 Connection->ErrorText(db, sqlite3_extended_errcode(db)));
        }
    }
    return stmt;
}

void TADOQuery::Step() {
    Connection->StartStatement(!sqlite3_stmt_readonly(m_stmt));
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) Connection->StatementSucceeded();
    if (rc == SQLITE_ROW) {
        m_eof = false;
    } else if (rc == SQLITE_DONE) {
        m_eof = true;
    } else {
        std::string msg = Connection->ErrorText(Connection->Handle(), rc);
        Close();
        throw EDatabaseError(msg);
    }
}

void TADOQuery::Open() {
    m_stmt = Start();
    int n = sqlite3_column_count(m_stmt);
    m_fields.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TField& f = m_fields[static_cast<size_t>(i)];
        f.m_query = this;
        f.m_index = i;
        const char* name = sqlite3_column_name(m_stmt, i);
        f.m_name = name ? name : "";
        f.m_type = KindOfDeclaredType(sqlite3_column_decltype(m_stmt, i));
    }
    Step();
}

int TADOQuery::ExecSQL() {
    m_stmt = Start();
    sqlite3* db = Connection->Handle();
    // A write outside a transaction commits as it runs. SQLite refuses to journal one into
    // a file renamed away from its path; one into a file the path no longer leads to by a
    // link, or into a write-ahead log another file now shares by name, is refused alike.
    if (!sqlite3_stmt_readonly(m_stmt) && !Connection->InTransaction() && Connection->FileReplaced()) {
        Close();
        throw EDatabaseError(TADOConnection::ReplacedText());
    }
    Connection->StartStatement(!sqlite3_stmt_readonly(m_stmt));
    int rc = sqlite3_step(m_stmt);
    while (rc == SQLITE_ROW) rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) Connection->StatementSucceeded();
    if (rc != SQLITE_DONE) {
        std::string msg = Connection->ErrorText(db, rc);
        Close();
        throw EDatabaseError(msg);
    }
    m_rowsAffected = sqlite3_changes(db);
    Close();
    return m_rowsAffected;
}

void TADOQuery::Next() {
    if (!Live()) throw EDatabaseError("Operation is not allowed when the object is closed.");
    if (m_eof) return;
    Step();
}

bool KeepsWriteAheadLog(const std::string& path) {
    // Read from the header rather than asked of a connection: a connection to a database in
    // WAL mode makes its log and index as it reads, rolls back a journal it finds, and takes
    // locks that other programs see. Read through SQLite's own file layer, which takes no
    // lock and keeps this process's locks on the file when it closes it; a plain close would
    // drop them all, POSIX record locks being the process's.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs) return false;
    std::vector<std::max_align_t> room((static_cast<size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                                       sizeof(std::max_align_t));
    auto* file = reinterpret_cast<sqlite3_file*>(room.data());
    int flags = 0;
    if (vfs->xOpen(vfs, path.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
        if (file->pMethods) file->pMethods->xClose(file);
        return false;
    }
    unsigned char head[20] = {};
    const int rc = file->pMethods->xRead(file, head, sizeof head, 0);
    file->pMethods->xClose(file);
    // The file format's write and read versions (offsets 18 and 19) are 2 in WAL mode and 1
    // in every rollback mode; SQLite goes by the read version.
    return rc == SQLITE_OK && std::memcmp(head, "SQLite format 3", 16) == 0 && head[19] == 2;
}
