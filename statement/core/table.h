// Cursor-style table components over the statement database: the rows of one table that a
// filter lets through, read and written field by field the way the statement program expects,
// with change notifications for every view that shows them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/core/database.h"

namespace vtm::core {

// A filter: every term must hold. A term "Field = Value" compares the field with the value
// (converted to the field's kind); an empty Value also matches NULL ("no statement").
struct FilterTerm {
  std::string Field;
  std::string Value;
};
using Filter = std::vector<FilterTerm>;

enum class DataSetState { Inactive, Browse, Edit, Insert };

class Table;

// A subscription to a table's change notifications: the handler is called while the
// subscription lives; dropping (or resetting) it ends the calls. It may outlive its table.
class TableSubscription {
 public:
  TableSubscription() = default;
  TableSubscription(TableSubscription&&) noexcept = default;
  TableSubscription& operator=(TableSubscription&& other) noexcept;
  TableSubscription(const TableSubscription&) = delete;
  TableSubscription& operator=(const TableSubscription&) = delete;
  ~TableSubscription() { Reset(); }
  void Reset();

 private:
  friend class Table;
  struct Handlers;
  TableSubscription(std::weak_ptr<Handlers> handlers, int id) : handlers_(std::move(handlers)), id_(id) {}
  std::weak_ptr<Handlers> handlers_;
  int id_ = 0;
};

// A field of the table's current row (or of its pending row in Edit/Insert state).
class Field {
 public:
  Field(Table& table, int index) : table_(&table), index_(index) {}
  FieldKind Kind() const;
  bool IsNull() const;
  // A null number reads as "", 0 as "0"; money exactly ("8.3333").
  std::string AsString() const;
  Money AsCurrency() const;
  std::string DisplayText() const;  // money as "$1,234.50", others as AsString
  // Writing needs Edit or Insert state. A number field refuses a text that is no number
  // (DatabaseError) and takes "" as NULL.
  void SetAsString(std::string_view text);
  // The same for typed text: false (the field left as it was) when a number field refuses it.
  bool TrySetAsString(std::string_view text);
  void SetAsFloat(double v);
  void SetAsCurrency(Money v);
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
  void Next();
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
  // Reads of the current row that never throw for a closed table or a table without rows:
  // they give "" (or 0) then, as a null field reads. The field must exist while the table is open.
  std::string FieldText(std::string_view name) const;         // as Field::AsString
  std::string FieldDisplayText(std::string_view name) const;  // as Field::DisplayText
  Money FieldMoney(std::string_view name) const;              // as Field::AsCurrency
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
  // The pending row as typed, for a save whose transaction may roll back after the row was
  // posted: RestorePending re-reads the rows and makes the row pending again with those values.
  struct PendingRow {
    DataSetState State = DataSetState::Browse;
    std::int64_t RowId = 0;
    std::vector<Value> Values;
  };
  PendingRow Pending() const;
  void RestorePending(const PendingRow& row);
  void Delete();  // the current row; a pending new row is cancelled; throws on an empty table
  // Deletes every row the current filter lets through (all rows when unfiltered); returns how many.
  int DeleteAll();
  void CheckBrowseMode();

  // `handler` is called after the current row, its values or the state changed, for as long
  // as the subscription lives. Several views subscribe to one table; they are called in the
  // order they subscribed, and one that subscribes or drops out during a call is safe.
  [[nodiscard]] TableSubscription Subscribe(std::function<void()> handler);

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
  std::shared_ptr<TableSubscription::Handlers> handlers_;
};

}  // namespace vtm::core
