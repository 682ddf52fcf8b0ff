// The statement database over SQLite: a connection (Database) and cursor-style table components
// (Table) that read and write rows field by field, the way the statement program expects them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vtm::core {

// Money in ten-thousandths of a dollar (the class library's currency type): 1.5 is 15000.
using Money = std::int64_t;
inline constexpr Money kMoneyScale = 10000;

// Every failure of the database layer: open, read, write, conversion, constraint.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored value: NULL, an integer (a counter or money ticks, by the field's kind), a double, a text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Column kinds, taken from the declared type of the schema: INTEGER (the counter), CURRENCY
// (money ticks), FLOAT (percents) and TEXT (everything else).
enum class FieldKind { Integer, Currency, Float, Text };

struct FieldDef {
  std::string Name;
  FieldKind Kind = FieldKind::Text;
};

// Exact decimal text of money ("400", "8.3333", "-12.5"); the inverse parses such a text
// (also "1e3"), rounding to four decimals; nullopt for anything else.
std::string MoneyToText(Money m);
std::optional<Money> TextToMoney(std::string_view text);
Money MoneyFromDouble(double d);  // rounded to the nearest tick, half away from zero
double MoneyToDouble(Money m);
// The float format "$#,###.00": "$1,234.50", "$.00", "-$5.00".
std::string FormatTotal(Money m);
// The currency display text of a field: "$1,234.50", "$0.00", "-$5.00".
std::string FormatCurrency(Money m);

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

  // All or nothing: rolls back unless Commit() ran. Nests (inner ones are savepoints).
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

// A filter: every term must hold. A term "Field = Value" compares the field with the value
// (converted to the field's kind); an empty Value also matches NULL ("no statement").
struct FilterTerm {
  std::string Field;
  std::string Value;
};
using Filter = std::vector<FilterTerm>;

enum class DataSetState { Inactive, Browse, Edit, Insert };

class Table;

// A field of the table's current row (or of its pending row in Edit/Insert state).
class Field {
 public:
  Field(Table& table, int index) : table_(&table), index_(index) {}
  const std::string& FieldName() const;
  FieldKind Kind() const;
  bool IsNull() const;
  // A null number reads as "", 0 as "0"; money exactly ("8.3333").
  std::string AsString() const;
  // Money and numbers as double; null as 0; a text that is no number throws.
  double AsFloat() const;
  Money AsCurrency() const;
  std::int64_t AsInteger() const;
  std::string DisplayText() const;  // money as "$1,234.50", others as AsString
  // Writing needs Edit or Insert state. A number field refuses a text that is no number
  // (DatabaseError) and takes "" as NULL.
  void SetAsString(std::string_view text);
  void SetAsFloat(double v);
  void SetAsCurrency(Money v);
  void SetAsInteger(std::int64_t v);
  void Clear();

 private:
  Table* table_;
  int index_;
};

// A table component: the rows of one table that its filter lets through, in the order of its
// index field, with a cursor and one pending row. Rows are read when the table opens and after
// every change, filter or Refresh.
class Table {
 public:
  Table(Database& db, std::string tableName, std::string indexName = {});
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& TableName() const { return name_; }
  const std::string& IndexName() const { return index_; }
  Database& GetDatabase() { return *db_; }

  void Open();
  void Close();
  void SetActive(bool active) { active ? Open() : Close(); }
  bool Active() const { return state_ != DataSetState::Inactive; }
  DataSetState State() const { return state_; }
  bool Modified() const { return modified_; }

  void SetFilter(Filter filter);  // takes effect (re-reads) when Filtered
  const Filter& GetFilter() const { return filter_; }
  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }
  void Refresh();  // re-reads the rows, keeping the current row where it still shows

  // Moving posts a modified pending row and drops an unmodified one first.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.empty(); }
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  int RecNo() const { return rows_.empty() ? -1 : cur_; }  // 0-based
  void SetRecNo(int row);
  bool Locate(std::string_view field, std::string_view value);

  const std::vector<FieldDef>& Fields() const { return defs_; }
  Field FieldByName(std::string_view name);  // case-insensitive; throws when missing
  std::optional<Field> FindField(std::string_view name);
  int FieldIndex(std::string_view name) const;  // -1 when missing
  // Grid text of a stored row (0-based), for lists on screen.
  std::string CellText(int row, std::string_view field) const;
  std::string CellDisplayText(int row, std::string_view field) const;

  void Append();  // a new empty pending row (Insert state)
  void Insert() { Append(); }
  void Edit();    // on an empty table, as Append
  // Writes the pending row; on failure throws and keeps it pending. The posted row stays the
  // current row until the next re-read, even when the filter would hide it.
  void Post();
  void Cancel();
  void Delete();  // the current row; a pending new row is cancelled; throws on an empty table
  // Deletes every row the current filter lets through (all rows when unfiltered); returns how many.
  int DeleteAll();
  void CheckBrowseMode();

  // Called after the current row, its values or the state changed.
  void SetOnDataChange(std::function<void()> callback) { onChange_ = std::move(callback); }

 private:
  friend class Field;
  struct Row {
    std::int64_t rowid = 0;
    std::vector<Value> values;
  };
  void RequireActive() const;
  bool Load(std::optional<std::int64_t> keep, int fallback);  // true when keep is among the rows
  void KeepPosted(std::int64_t rowid);
  std::string WhereClause(std::vector<Value>& binds) const;
  const Value& Current(int index) const;
  void Set(int index, Value v);
  void Changed();

  Database* db_;
  std::string name_;
  std::string index_;
  std::vector<FieldDef> defs_;
  std::vector<Row> rows_;
  int cur_ = 0;
  bool eof_ = true, bof_ = true;
  DataSetState state_ = DataSetState::Inactive;
  Row pending_;
  bool modified_ = false;
  Filter filter_;
  bool filtered_ = false;
  std::function<void()> onChange_;
};

}  // namespace vtm::core
