// Sample Palm Desktop 6.x databases: SQLite files with the tables "Main", "Category"
// and "Information" as the 6.x stores read them, filled with chosen rows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qvtools {

enum class Ex2Kind { Addr, Date, Todo, Memo };

// "Address.mdb" ... and the folder below the user's data folder that holds it.
const char* Ex2FileName(Ex2Kind kind);
const char* Ex2FolderName(Ex2Kind kind);

// A stored value: NULL, an integer, a text (UTF-8) or a yes/no.
using Ex2Value = std::variant<std::monostate, int64_t, std::string, bool>;
// One row: the columns it sets; the others stay NULL.
using Ex2Row = std::vector<std::pair<std::string, Ex2Value>>;

struct Ex2Category {
    int id;
    std::string name;
    int status = 1;
    int color = 0;
};

struct Ex2DatabaseSpec {
    std::vector<Ex2Category> categories;
    std::vector<Ex2Row> rows;                                // into "Main"
    std::vector<std::pair<std::string, std::string>> info;   // "Information": Name, Note
};

// The CREATE TABLE text of "Main" for the kind.
std::string Ex2MainTableSql(Ex2Kind kind);

// Creates (replacing) the database file. False with a message in error on failure.
bool CreateEx2Database(const std::string& path, Ex2Kind kind, const Ex2DatabaseSpec& spec,
                       std::string* error = nullptr);

// Puts the database in the journal mode named ("WAL", "DELETE"), as the user's own
// program would have. False when the file could not be opened or the pragma not run.
bool SetEx2JournalMode(const std::string& path, const char* mode);

// A few rows of every kind with three categories, as the sample environment shows them.
Ex2DatabaseSpec SampleEx2Spec(Ex2Kind kind);

// The four databases below a user's data folder (ending with '/'), each in its folder.
bool CreateEx2UserDatabases(const std::string& userDataFolder, std::string* error = nullptr);

}  // namespace qvtools
