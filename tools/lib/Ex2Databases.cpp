/*
 * Builds SQLite files with a Main table whose columns depend on the Ex2Kind, plus Category and
 * Information tables, and fills them from an Ex2DatabaseSpec. MainColumns supplies the column
 * list, and Ex2MainTableSql turns it into CREATE TABLE text. CreateEx2Database replaces any old
 * file and creates the three tables. In one transaction it then inserts categories, info pairs and
 * Main rows, each row through Insert and Bind. SampleEx2Spec supplies fixed rows per kind, and
 * CreateEx2UserDatabases writes all four kinds below a data folder using Ex2FolderName and
 * Ex2FileName, while SetEx2JournalMode runs separately on an existing file.
 */
#include "Ex2Databases.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace qvtools {

namespace {

// One column of Main: the unquoted name and the declared type text placed after it in CREATE
// TABLE; both point at string literals, so they never dangle.
struct ColumnDef {
    const char* name;
    const char* type;
};

// Declared types give the field kinds: INTEGER, BIT (yes/no), TEXT, LONGBINARY (other).
const std::vector<ColumnDef>& MainColumns(Ex2Kind kind) {
    // Six leading columns shared by every kind, so each Main table begins Record ID, Status,
    // Placement, Private, Category, Note.
    static const std::vector<ColumnDef> kHead = {
        {"Record ID", "INTEGER UNIQUE"}, {"Status", "INTEGER"}, {"Placement", "INTEGER"},
        {"Private", "BIT"},              {"Category", "TEXT"},  {"Note", "TEXT"}};
    // Copies kHead and appends a kind's own columns; it runs only while the static lists are first
    // built.
    auto with = [](std::vector<ColumnDef> tail) {
        std::vector<ColumnDef> all = kHead;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // All four lists are declared before the switch, so the first call builds every one of them,
    // whatever kind it asks for.
    static const std::vector<ColumnDef> kMemo = with({{"Blob", "LONGBINARY"}});
    static const std::vector<ColumnDef> kDate = with({{"Start Time", "TEXT"},
                                                      {"End Time", "TEXT"},
                                                      {"Untimed", "BIT"},
                                                      {"Time Zone", "TEXT"},
                                                      {"Location", "TEXT"},
                                                      {"Summary", "TEXT"},
                                                      {"Alarm", "BIT"},
                                                      {"Alarm Advance", "INTEGER"},
                                                      {"Alarm Unit", "INTEGER"},
                                                      {"Repeated Event", "TEXT"},
                                                      {"Blob", "LONGBINARY"}});
    static const std::vector<ColumnDef> kTodo = with({{"Description", "TEXT"},
                                                      {"Due Date", "TEXT"},
                                                      {"Completed", "BIT"},
                                                      {"Priority", "INTEGER"},
                                                      {"Repeat On Complete Date", "BIT"},
                                                      {"Complete Date", "TEXT"},
                                                      {"Alarm Set", "BIT"},
                                                      {"Alarm Time", "TEXT"},
                                                      {"Alarm Advance", "INTEGER"},
                                                      {"Repeat Start Date", "TEXT"},
                                                      {"Repeat Info", "TEXT"},
                                                      {"Blob", "LONGBINARY"}});
    // Built in an immediately invoked lambda because the address list is long and mixes types;
    // text and integer append runs of names with one type, and the order of the calls is the
    // column order of Main.
    static const std::vector<ColumnDef> kAddr = [&] {
        std::vector<ColumnDef> tail;
        auto text = [&](std::initializer_list<const char*> names) {
            for (const char* n : names) tail.push_back({n, "TEXT"});
        };
        auto integer = [&](std::initializer_list<const char*> names) {
            for (const char* n : names) tail.push_back({n, "INTEGER"});
        };
        text({"Prefix", "First Name", "Middle Name", "Last Name", "Suffix", "NickName"});
        integer({"Anniversary", "Birthday"});
        text({"Profession", "Company", "Job Title", "Assistant Name", "Assistant Phone", "Work Street", "Work City",
              "Work State", "Work Zip", "Work Country", "Home Street", "Home City", "Home State", "Home Zip",
              "Home Country", "Other Street", "Other City", "Other State", "Other Zip", "Other Country", "Work Phone",
              "Work Fax", "Work Mobile", "Home Phone", "Home Fax", "Home Mobile", "Other Phone", "Other Fax",
              "Other Mobile", "Work E-mail", "E-mail 1", "E-mail 2", "E-mail 3", "Pager", "Custom 1", "Custom 2",
              "Custom 3", "Custom 4"});
        integer({"Primary Contact", "Phone Label1", "Phone Label2", "Phone Label3", "Phone Label4", "Phone Label5",
                 "Phone Label6", "Phone Label7"});
        text({"First Yomi", "Last Yomi", "Company Yomi", "Chat1", "Chat2"});
        integer({"Chat1 LabelID", "Chat2 LabelID"});
        text({"Website", "Custom 5", "Custom 6", "Custom 7", "Custom 8", "Custom 9", "Custom 10", "Custom 11",
              "Custom 12", "Custom 13", "Custom 14"});
        tail.push_back({"Birthday AlarmSet", "BIT"});
        integer({"Birthday AlarmAdv", "Avatar", "Addr Label1", "Addr Label2", "Addr Label3"});
        tail.push_back({"Anniversary AlarmSet", "BIT"});
        integer({"Anniversary AlarmAdv"});
        text({"English Name", "Picture URL", "Picture Filename", "Picture MIME type", "Picture Sync counter",
              "Ringtone URL", "Ringtone Filename", "Ringtone MIME type", "Ringtone Sync counter"});
        for (const char* n : {"Photo", "VoiceTag", "Ringtone", "Blob"}) tail.push_back({n, "LONGBINARY"});
        return with(tail);
    }();
    // Memo and any value outside the other three kinds fall to kMemo, the same default Ex2FileName
    // and Ex2FolderName use.
    switch (kind) {
    case Ex2Kind::Addr: return kAddr;
    case Ex2Kind::Date: return kDate;
    case Ex2Kind::Todo: return kTodo;
    default: return kMemo;
    }
}

// Brackets a name so names with spaces or hyphens, such as "E-mail 1", are accepted as SQLite
// identifiers.
std::string Quoted(const std::string& name) { return "[" + name + "]"; }

// Stores the message and, when a connection is given, SQLite's latest error text after ": "; it
// always returns false so callers can write ok = Fail(...) or return Fail(...).
bool Fail(std::string* error, const std::string& what, sqlite3* db) {
    if (error) *error = what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
    return false;
}

// Maps each Ex2Value alternative to a binding: int64_t as a 64-bit integer, bool as 0 or 1, string
// as text with its explicit length, std::monostate as NULL. SQLITE_TRANSIENT makes SQLite copy the
// text, so the row's strings need not outlive the statement.
bool Bind(sqlite3_stmt* st, int index, const Ex2Value& v) {
    int rc;
    if (std::holds_alternative<int64_t>(v))
        rc = sqlite3_bind_int64(st, index, std::get<int64_t>(v));
    else if (std::holds_alternative<bool>(v))
        rc = sqlite3_bind_int(st, index, std::get<bool>(v) ? 1 : 0);
    else if (std::holds_alternative<std::string>(v))
        rc = sqlite3_bind_text(st, index, std::get<std::string>(v).data(), static_cast<int>(std::get<std::string>(v).size()),
                               SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(st, index);
    return rc == SQLITE_OK;
}

// Names only the columns the row sets, so every other column stays NULL; a row {Name, Note} gives
// INSERT INTO Information ([Name], [Note]) VALUES (?, ?). A column name the table lacks makes the
// prepare fail, and the SQL text then becomes the error message.
bool Insert(sqlite3* db, const std::string& table, const Ex2Row& row, std::string* error) {
    // An empty row would produce invalid SQL with no columns, so it inserts nothing and counts as
    // success.
    if (row.empty()) return true;
    std::string cols, marks;
    for (size_t i = 0; i < row.size(); ++i) {
        cols += (i ? ", " : "") + Quoted(row[i].first);
        marks += i ? ", ?" : "?";
    }
    std::string sql = "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return Fail(error, sql, db);
    bool ok = true;
    // Parameters are numbered from 1; binding stops at the first failure, and the step is then
    // skipped.
    for (size_t i = 0; i < row.size() && ok; ++i) ok = Bind(st, static_cast<int>(i + 1), row[i].second);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    // The statement is finalised on success and failure alike before the result is reported.
    sqlite3_finalize(st);
    return ok ? true : Fail(error, sql, db);
}

}  // namespace

const char* Ex2FileName(Ex2Kind kind) {
    switch (kind) {
    case Ex2Kind::Addr: return "Address.mdb";
    case Ex2Kind::Date: return "DateBook.mdb";
    case Ex2Kind::Todo: return "Todolist.mdb";
    default: return "MemoPad.mdb";
    }
}

const char* Ex2FolderName(Ex2Kind kind) {
    switch (kind) {
    case Ex2Kind::Addr: return "address";
    case Ex2Kind::Date: return "datebook";
    case Ex2Kind::Todo: return "todo";
    default: return "MemoPad";
    }
}

// Each column becomes its bracketed name and type, so the memo kind gives CREATE TABLE Main
// ([Record ID] INTEGER UNIQUE, [Status] INTEGER, ..., [Blob] LONGBINARY).
std::string Ex2MainTableSql(Ex2Kind kind) {
    std::string sql = "CREATE TABLE Main (";
    const auto& cols = MainColumns(kind);
    for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + Quoted(cols[i].name) + " " + cols[i].type;
    return sql + ")";
}

// The old file is removed first so the result holds only what spec lists; errors from remove and
// create_directories are ignored and surface only if the open then fails.
bool CreateEx2Database(const std::string& path, Ex2Kind kind, const Ex2DatabaseSpec& spec, std::string* error) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    sqlite3* db = nullptr;
    // On a failed open SQLite may still hand back a handle, which gives Fail its message and is
    // then closed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        Fail(error, "cannot create " + path, db);
        sqlite3_close(db);
        return false;
    }
    // Table creation and every insert share one transaction; once ok turns false all later
    // statements are skipped and COMMIT is never sent, so closing the connection rolls the partial
    // work back and error keeps the first failure.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& sql :
         {Ex2MainTableSql(kind), std::string("CREATE TABLE Category ([ID] INTEGER, [Name] TEXT, [Status] INTEGER, [Color] INTEGER)"),
          std::string("CREATE TABLE Information ([Name] TEXT, [Note] TEXT)")}) {
        if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ok = Fail(error, sql, db);
    }
    for (const auto& c : spec.categories) {
        // Category id, status and colour are widened to int64_t so Bind picks the integer
        // alternative rather than bool.
        Ex2Row row = {{"ID", int64_t{c.id}}, {"Name", c.name}, {"Status", int64_t{c.status}}, {"Color", int64_t{c.color}}};
        if (ok) ok = Insert(db, "Category", row, error);
    }
    for (const auto& [name, note] : spec.info)
        if (ok) ok = Insert(db, "Information", {{"Name", name}, {"Note", note}}, error);
    // Main rows are inserted as given, with their own column order and any subset of Main's
    // columns.
    for (const auto& row : spec.rows)
        if (ok) ok = Insert(db, "Main", row, error);
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) ok = Fail(error, "COMMIT", db);
    sqlite3_close(db);
    return ok;
}

bool SetEx2JournalMode(const std::string& path, const char* mode) {
    sqlite3* db = nullptr;
    const std::string sql = std::string("PRAGMA journal_mode=") + mode;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Every kind gets the same three categories and four Information pairs; only the Main rows differ.
Ex2DatabaseSpec SampleEx2Spec(Ex2Kind kind) {
    Ex2DatabaseSpec spec;
    spec.categories = {{1, "Business"}, {2, "Personal"}, {3, "QuickList"}};
    spec.info = {{"Version", "6"}, {"Minor", "2"}, {"CodePage", "1252"}, {"FreeRecID", "100"}};
    // Fills the six shared leading columns; Category is written as text, a category id as a string
    // in most rows and a name in the second memo row.
    auto head = [](int64_t id, const char* category, const char* note) {
        return Ex2Row{{"Record ID", id}, {"Status", int64_t{0}}, {"Placement", int64_t{0}},
                      {"Private", false}, {"Category", std::string(category)}, {"Note", std::string(note)}};
    };
    // Appends the kind's columns after the head ones; the INSERT follows this order, not Main's.
    auto add = [](Ex2Row row, Ex2Row more) {
        row.insert(row.end(), more.begin(), more.end());
        return row;
    };
    switch (kind) {
    case Ex2Kind::Addr:
        // Three contacts: one with many columns set, one with a non-ASCII city in UTF-8, and one
        // with category "0" and only names.
        spec.rows = {
            add(head(1, "1", "Met at the fair"),
                {{"First Name", std::string("Ann")}, {"Last Name", std::string("Baker")},
                 {"Company", std::string("Baker's Bread")}, {"Work Phone", std::string("555-0101")},
                 {"Home Fax", std::string("ann@example.com")}, {"Phone Label1", int64_t{0}},
                 {"Phone Label2", int64_t{1}}, {"Phone Label3", int64_t{2}}, {"Phone Label4", int64_t{3}},
                 {"Phone Label5", int64_t{4}}, {"Phone Label6", int64_t{5}}, {"Phone Label7", int64_t{7}}}),
            add(head(2, "2", ""), {{"First Name", std::string("Carl")}, {"Last Name", std::string("Dunn")},
                                   {"Home City", std::string("Z\xc3\xbcrich")}}),
            add(head(3, "0", "Unfiled"), {{"First Name", std::string("Eve")}, {"Last Name", std::string("Ford")}}),
        };
        break;
    case Ex2Kind::Date:
        // Start and End Time are stored as digit strings; the first event spans 3600 between them,
        // the second has equal times with Untimed set, and the third has an empty Repeated Event.
        spec.rows = {
            add(head(1, "1", ""), {{"Start Time", std::string("1299751200")}, {"End Time", std::string("1299754800")},
                                   {"Summary", std::string("Team meeting")},
                                   {"Repeated Event", std::string("W1 MO WE FR #0")}}),
            add(head(2, "2", "Cake"), {{"Start Time", std::string("1299715200")}, {"End Time", std::string("1299715200")},
                                       {"Untimed", true}, {"Summary", std::string("Birthday")},
                                       {"Repeated Event", std::string("YM1 3 #0")}}),
            add(head(3, "0", ""), {{"Start Time", std::string("1300000000")}, {"End Time", std::string("1300003600")},
                                   {"Summary", std::string("Dentist")}, {"Repeated Event", std::string("")}}),
        };
        break;
    case Ex2Kind::Todo:
        // Two tasks, one with an empty Repeat Info and one with a repeat rule text.
        spec.rows = {
            add(head(1, "1", ""), {{"Description", std::string("File taxes")}, {"Due Date", std::string("1302000000")},
                                   {"Priority", int64_t{1}}, {"Repeat Info", std::string("")}}),
            add(head(2, "2", "Every week"), {{"Description", std::string("Water plants")},
                                             {"Due Date", std::string("1300000000")}, {"Priority", int64_t{3}},
                                             {"Repeat Info", std::string("W1 SA #0")}}),
        };
        break;
    case Ex2Kind::Memo:
        // Memo rows set only the head columns, so Blob stays NULL; the first note uses CRLF line
        // breaks and the second an apostrophe, which binding stores unchanged.
        spec.rows = {
            add(head(1, "1", "Shopping list\r\nMilk\r\nBread"), {}),
            add(head(2, "Personal", "It's a memo with a quote"), {}),
        };
        break;
    }
    return spec;
}

// The folder is joined without a separator, so it must end with '/': "/u/" gives
// "/u/address/Address.mdb". It stops at the first kind that fails, leaving files already written
// in place.
bool CreateEx2UserDatabases(const std::string& userDataFolder, std::string* error) {
    for (Ex2Kind kind : {Ex2Kind::Addr, Ex2Kind::Date, Ex2Kind::Todo, Ex2Kind::Memo}) {
        std::string path = userDataFolder + Ex2FolderName(kind) + "/" + Ex2FileName(kind);
        if (!CreateEx2Database(path, kind, SampleEx2Spec(kind), error)) return false;
    }
    return true;
}

}  // namespace qvtools
