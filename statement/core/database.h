// The statement database over SQLite: the connection, its prepared statements, transactions
// and the schema the program needs. The table components over it are in table.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "statement/core/database_error.h"
#include "statement/core/money.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vtm::core {

// A stored value: NULL, an integer (a counter or money ticks, by the field's kind), a double, a text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Column kinds, taken from the declared type of the schema: INTEGER (the counter), CURRENCY
// (money ticks), FLOAT (percents) and TEXT (everything else).
enum class FieldKind { Integer, Currency, Float, Text };
FieldKind KindOfDeclared(std::string_view declared);

struct FieldDef {
  std::string Name;
  FieldKind Kind = FieldKind::Text;
};

// Throws DatabaseError with `what`, the engine's message of `db` and its result code.
[[noreturn]] void ThrowEngineError(sqlite3* db, std::string_view what);

// One prepared statement; values bind by position from 1.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void Bind(int index, const Value& v);
  bool Step();  // true while a row is ready
  void Reset();
  int ColumnCount() const;
  Value Column(int index) const;
  bool IsNull(int index) const;
  std::int64_t Int(int index) const;
  std::string Text(int index) const;
  std::string_view TextView(int index) const;  // valid until the next Step or Reset
  bool IsInteger(int index) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens an existing file read-write (never creates one) with journal_mode=DELETE, so the
  // closed file is the whole database. Throws DatabaseError, leaving the file untouched.
  void Open(const std::string& path);
  void Close();
  bool Connected() const { return db_ != nullptr; }
  const std::string& DatabaseFileName() const { return path_; }

  // Makes a new database file from the schema; refuses an existing path. The file appears
  // complete or not at all.
  static void CreateFromSchema(const std::string& path);
  static std::string_view SchemaText();
  static std::string Quote(std::string_view identifier);  // "User", "401K", "a""b"

  // The columns of a table in schema order; throws when the table is missing.
  const std::vector<FieldDef>& Columns(const std::string& table);
  // Throws DatabaseError naming the first table or column of the schema the file lacks.
  void CheckSchema();

  // A cached prepared statement (reset, bindings cleared).
  Statement& Prepare(const std::string& sql);
  void Exec(const std::string& sql);
  std::int64_t Changes() const;
  std::int64_t LastInsertRowId() const;
  sqlite3* Handle() { return db_; }

  // All or nothing: rolls back unless Commit() ran. The outermost one takes the write lock at
  // once (BEGIN IMMEDIATE), so the busy time-out applies to concurrent writers; inner ones are
  // savepoints.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

   private:
    Database& db_;
    std::string name_;
    bool done_ = false;
  };

 private:
  void Require() const;
  sqlite3* db_ = nullptr;
  std::string path_;
  int depth_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  std::unordered_map<std::string, std::vector<FieldDef>> columns_;
};

}  // namespace vtm::core
