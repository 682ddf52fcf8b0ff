// The table components: a filtered, ordered snapshot of one table's rows with a cursor, one
// pending row written back on Post, the field accessors and the change notifications.
#include "statement/core/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "statement/core/text_compare.h"

namespace vtm::core {

// LastId only grows, so an id is never handed out twice for one table and a dropped subscription
// can't remove a newer one. List keeps subscription order. Each handler sits behind its own
// shared_ptr, so a snapshot copy of List keeps every function alive while it is being called.
struct TableSubscription::Handlers {
  int LastId = 0;
  std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> List;
};

namespace {
// The same message serves number reads (ValueDouble, AsCurrency) and number writes (SetAsString
// for Float and Currency fields).
std::string NotANumber(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}
}  // namespace

// ---- fields -----------------------------------------------------------------------------------

FieldKind Field::Kind() const { return table_->defs_[index_].Kind; }
// Current gives the pending row in Edit or Insert state and the stored current row otherwise. A
// closed table and a table without rows both read as null.
bool Field::IsNull() const { return std::holds_alternative<std::monostate>(table_->Current(index_)); }

namespace {
// The text form of a stored value. NULL gives "", a Currency integer goes through MoneyToText, any
// other integer through std::to_string, and text is returned as stored.
std::string ValueText(const Value& v, FieldKind kind) {
  if (std::holds_alternative<std::monostate>(v)) return "";
  if (auto* i = std::get_if<std::int64_t>(&v)) return kind == FieldKind::Currency ? MoneyToText(*i) : std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return DoubleToText(*d);
  return std::get<std::string>(v);
}
// Only a Currency integer is shown differently from ValueText (FormatCurrency). Every other case,
// a NULL Currency value included, falls through to ValueText.
std::string ValueDisplay(const Value& v, FieldKind kind) {
  if (kind == FieldKind::Currency)
    if (auto* i = std::get_if<std::int64_t>(&v)) return FormatCurrency(*i);
  return ValueText(v, kind);
}
// NULL and blank text read as 0. A Currency integer is converted by MoneyToDouble, not by a plain
// cast. Non-blank text that TextToDouble refuses throws DatabaseError.
double ValueDouble(const Value& v, FieldKind kind) {
  if (std::holds_alternative<std::monostate>(v)) return 0;
  if (auto* i = std::get_if<std::int64_t>(&v))
    return kind == FieldKind::Currency ? MoneyToDouble(*i) : static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  const auto& s = std::get<std::string>(v);
  if (Trim(s).empty()) return 0;
  auto d = TextToDouble(s);
  if (!d) throw DatabaseError(NotANumber(s));
  return *d;
}
}  // namespace

std::string Field::AsString() const { return ValueText(table_->Current(index_), Kind()); }
std::string Field::DisplayText() const { return ValueDisplay(table_->Current(index_), Kind()); }
// A Currency integer is returned as is. Text is parsed straight to money, not through a double, so
// its digits are kept without floating-point rounding. Only real values and non-Currency integers
// take the double path.
Money Field::AsCurrency() const {
  const Value& v = table_->Current(index_);
  if (Kind() == FieldKind::Currency)
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* s = std::get_if<std::string>(&v)) {
    if (Trim(*s).empty()) return 0;
    auto m = TextToMoney(*s);
    if (!m) throw DatabaseError(NotANumber(*s));
    return *m;
  }
  return MoneyFromDouble(ValueDouble(v, Kind()));
}

namespace {
// The value a typed text gives a field of `kind`: "" is NULL for numbers; nullopt when a
// number field cannot take the text.
std::optional<Value> TypedValue(std::string_view text, FieldKind kind) {
  // A Text field takes the text untrimmed, so "" stays an empty string there and never becomes
  // NULL.
  if (kind == FieldKind::Text) return Value(std::string(text));
  std::string t = Trim(text);
  // For every number kind, blank or tab-only text means NULL.
  if (t.empty()) return Value(std::monostate{});
  switch (kind) {
    case FieldKind::Currency:
      if (auto m = TextToMoney(t)) return Value(*m);
      return std::nullopt;
    case FieldKind::Float:
      if (auto d = TextToDouble(t)) return Value(*d);
      return std::nullopt;
    // Integer, and any kind not named above. from_chars must use up the whole trimmed text, so
    // "12abc" and "1.5" are refused, and a value beyond int64 reports an error code and is refused
    // too.
    default: {
      std::int64_t v = 0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
      return Value(v);
    }
  }
}
}  // namespace

// Only an Integer field gets the integer message; Float and Currency get the floating point one.
void Field::SetAsString(std::string_view text) {
  auto v = TypedValue(text, Kind());
  if (!v) {
    if (Kind() == FieldKind::Integer) throw DatabaseError("'" + std::string(text) + "' is not a valid integer value");
    throw DatabaseError(NotANumber(text));
  }
  table_->Set(index_, std::move(*v));
}

// No exception here: a refused text leaves both the pending value and modified_ untouched.
bool Field::TrySetAsString(std::string_view text) {
  auto v = TypedValue(text, Kind());
  if (!v) return false;
  table_->Set(index_, std::move(*v));
  return true;
}

// Each kind stores the double in its own form. Integer rounds half away from zero through llround,
// so 2.5 becomes 3 and -2.5 becomes -3. Like every write, this throws outside Edit or Insert
// state.
void Field::SetAsFloat(double v) {
  switch (Kind()) {
    case FieldKind::Currency: return table_->Set(index_, MoneyFromDouble(v));
    case FieldKind::Float: return table_->Set(index_, v);
    case FieldKind::Integer: return table_->Set(index_, static_cast<std::int64_t>(std::llround(v)));
    case FieldKind::Text: return table_->Set(index_, DoubleToText(v));
  }
}

// Float and Integer fields go through MoneyToDouble and SetAsFloat, so an Integer field gets the
// money rounded to a whole number.
void Field::SetAsCurrency(Money v) {
  switch (Kind()) {
    case FieldKind::Currency: return table_->Set(index_, v);
    case FieldKind::Text: return table_->Set(index_, MoneyToText(v));
    default: return SetAsFloat(MoneyToDouble(v));
  }
}

// Stores NULL; it needs Edit or Insert state like any other write.
void Field::Clear() { table_->Set(index_, std::monostate{}); }

// ---- tables -----------------------------------------------------------------------------------

Table::Table(Database& db, std::string tableName, std::string indexName)
    : db_(&db), name_(std::move(tableName)), index_(std::move(indexName)) {}

void Table::RequireActive() const {
  if (state_ == DataSetState::Inactive) throw DatabaseError(name_ + ": Cannot perform this operation on a closed dataset");
}

// Column definitions are read before the index check, because FieldIndex searches defs_. State
// becomes Browse before Load, because Load's Changed lets handlers read fields. If the read fails,
// the table goes back to Inactive and the error is rethrown, so it never stays open without rows.
void Table::Open() {
  if (Active()) return;
  defs_ = db_->Columns(name_);
  if (!index_.empty() && FieldIndex(index_) < 0) throw DatabaseError(name_ + ": Index '" + index_ + "' not found");
  state_ = DataSetState::Browse;
  try {
    Load(std::nullopt, 0);
  } catch (...) {
    state_ = DataSetState::Inactive;
    throw;
  }
}

// The pending row is dropped without posting. Subscribers are notified so views can clear.
void Table::Close() {
  state_ = DataSetState::Inactive;
  rows_.clear();
  modified_ = false;
  eof_ = bof_ = true;
  Changed();
}

// Adds one bound value per "?" in the order they appear; Load and DeleteAll bind them 1-based.
// Example: the term ClientId = "7" on an Integer column gives ` WHERE "ClientId" = ?` with the
// int64 7 bound. A value that can't convert for a number column adds "0", a false condition, so
// that term matches no row.
std::string Table::WhereClause(std::vector<Value>& binds) const {
  if (!filtered_ || filter_.empty()) return "";
  std::string where;
  for (const auto& term : filter_) {
    where += where.empty() ? " WHERE " : " AND ";
    int idx = FieldIndex(term.Field);
    if (idx < 0) throw DatabaseError(name_ + ": Field '" + term.Field + "' not found");
    std::string col = Database::Quote(defs_[idx].Name);
    FieldKind kind = defs_[idx].Kind;
    if (term.Value.empty()) {
      where += "(" + col + " IS NULL OR " + col + " = ?)";
      // An empty filter value matches NULL and also an empty text, bound as "".
      binds.push_back(std::string());
      continue;
    }
    if (kind == FieldKind::Text) {
      where += col + " = ?";
      binds.push_back(term.Value);
    } else if (kind == FieldKind::Currency) {
      auto m = TextToMoney(term.Value);
      where += m ? col + " = ?" : "0";
      if (m) binds.push_back(*m);
    } else {
      auto d = TextToDouble(term.Value);
      where += d ? col + " = ?" : "0";
      // A whole double on an Integer column is bound as int64, so "7" and "7.0" both compare as
      // the integer 7. "7.5" stays a double.
      if (d) binds.push_back(kind == FieldKind::Integer && *d == std::floor(*d) ? Value(static_cast<std::int64_t>(*d)) : Value(*d));
    }
  }
  return where;
}

// Rows come ordered by the index field, with rowid breaking ties, so equal keys keep a fixed order
// between reads. keep is the rowid to stay on. When it is gone, the cursor goes to fallback,
// clamped: keep 42 missing, fallback 5, three rows gives cur_ 2. Without keep, the cursor starts
// at row 0 with Bof set.
bool Table::Load(std::optional<std::int64_t> keep, int fallback) {
  std::vector<Value> binds;
  std::string sql = "SELECT rowid";
  for (const auto& d : defs_) sql += ", " + Database::Quote(d.Name);
  sql += " FROM " + Database::Quote(name_) + WhereClause(binds);
  sql += " ORDER BY " + (index_.empty() ? std::string() : Database::Quote(index_) + ", ") + "rowid";
  Statement& st = db_->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i + 1), binds[i]);
  std::vector<Row> rows;
  while (st.Step()) {
    Row r;
    r.rowid = st.Int(0);
    r.values.reserve(defs_.size());
    for (size_t i = 0; i < defs_.size(); ++i) r.values.push_back(st.Column(static_cast<int>(i + 1)));
    rows.push_back(std::move(r));
  }
  // Reset lets the prepared statement run again on the next call.
  st.Reset();
  rows_ = std::move(rows);
  cur_ = 0;
  bool found = false;
  if (keep) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.rowid == *keep; });
    found = it != rows_.end();
    cur_ = found ? static_cast<int>(it - rows_.begin()) : fallback;
  }
  // cur_ may point past the rows after a shrink; on an empty result it is 0, and RecNo reports -1
  // then.
  cur_ = rows_.empty() ? 0 : std::clamp(cur_, 0, RecordCount() - 1);
  eof_ = bof_ = rows_.empty();
  if (!rows_.empty() && !keep) bof_ = true;
  Changed();
  return found;
}

// A new statement is posted while Client is narrowed to another one; the selection that follows
// reads the new row's Id from the current row, so the posted row must stay current.
void Table::KeepPosted(std::int64_t rowid) {
  // Appends the posted row by rowid even when the filter hides it, so it stays current until the
  // next re-read. When the row is no longer stored, nothing is added and the cursor keeps its
  // place.
  std::string sql = "SELECT rowid";
  for (const auto& d : defs_) sql += ", " + Database::Quote(d.Name);
  sql += " FROM " + Database::Quote(name_) + " WHERE rowid = ?";
  Statement& st = db_->Prepare(sql);
  st.Bind(1, rowid);
  if (st.Step()) {
    Row r;
    r.rowid = rowid;
    for (size_t i = 0; i < defs_.size(); ++i) r.values.push_back(st.Column(static_cast<int>(i + 1)));
    rows_.push_back(std::move(r));
    cur_ = RecordCount() - 1;
  }
  st.Reset();
  eof_ = bof_ = rows_.empty();
  Changed();
}

// A pending row is posted or cancelled first. The re-read then stays on the same rowid, or on the
// same index when that row went away.
void Table::Refresh() {
  RequireActive();
  if (state_ != DataSetState::Browse) CheckBrowseMode();
  std::optional<std::int64_t> keep;
  if (!rows_.empty()) keep = rows_[cur_].rowid;
  Load(keep, cur_);
}

// The filter is stored even while unfiltered and only re-reads an open, filtered table; the cursor
// then goes back to the first row.
void Table::SetFilter(Filter filter) {
  filter_ = std::move(filter);
  if (filtered_ && Active()) {
    CheckBrowseMode();
    Load(std::nullopt, 0);
  }
}

void Table::SetFiltered(bool filtered) {
  if (filtered_ == filtered) return;
  filtered_ = filtered;
  if (Active()) {
    CheckBrowseMode();
    Load(std::nullopt, 0);
  }
}

// A modified pending row is posted and an unmodified one is cancelled. Every move, filter change
// and DeleteAll passes through here, and it throws on a closed table.
void Table::CheckBrowseMode() {
  RequireActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
    if (modified_) Post();
    else Cancel();
  }
}

// On an empty table this sets both Bof and Eof.
void Table::First() {
  CheckBrowseMode();
  cur_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  Changed();
}

// Past the last row the cursor stays on it and only Eof is set, so a `while (!Eof())` loop visits
// each row once.
void Table::Next() {
  CheckBrowseMode();
  bof_ = false;
  if (cur_ + 1 < RecordCount()) ++cur_;
  else eof_ = true;
  Changed();
}

void Table::SetRecNo(int row) {
  CheckBrowseMode();
  if (rows_.empty()) return;
  // Out-of-range numbers are clamped: -3 goes to row 0, and 99 on five rows goes to row 4.
  cur_ = std::clamp(row, 0, RecordCount() - 1);
  bof_ = eof_ = false;
  Changed();
}

// Compares the stored text form (ValueText) exactly, case included, and stops at the first match
// from the top. On a miss, the cursor, Bof and Eof stay as they were and no notification is sent.
bool Table::Locate(std::string_view field, std::string_view value) {
  CheckBrowseMode();
  int idx = FieldIndex(field);
  if (idx < 0) throw DatabaseError(name_ + ": Field '" + std::string(field) + "' not found");
  for (int i = 0; i < RecordCount(); ++i) {
    if (ValueText(rows_[i].values[idx], defs_[idx].Kind) == value) {
      cur_ = i;
      bof_ = eof_ = false;
      Changed();
      return true;
    }
  }
  return false;
}

// Linear search with ASCII case folding; the first column that matches wins. It works on a closed
// table too, against the last loaded definitions.
int Table::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (IEquals(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// Unlike FieldIndex, this needs an open table. A missing field gives nullopt rather than an
// exception.
std::optional<Field> Table::FindField(std::string_view name) {
  RequireActive();
  int idx = FieldIndex(name);
  if (idx < 0) return std::nullopt;
  return Field(*this, idx);
}

Field Table::FieldByName(std::string_view name) {
  auto f = FindField(name);
  if (!f) throw DatabaseError(name_ + ": Field '" + std::string(name) + "' not found");
  return *f;
}

// Reads stored rows only, never the pending row. A bad row or an unknown field gives "" instead of
// throwing, which suits grid painting.
std::string Table::CellText(int row, std::string_view field) const {
  int idx = FieldIndex(field);
  if (idx < 0 || row < 0 || row >= RecordCount()) return "";
  return ValueText(rows_[row].values[idx], defs_[idx].Kind);
}

std::string Table::CellDisplayText(int row, std::string_view field) const {
  int idx = FieldIndex(field);
  if (idx < 0 || row < 0 || row >= RecordCount()) return "";
  return ValueDisplay(rows_[row].values[idx], defs_[idx].Kind);
}

// The static null lets the function return a reference in every state.
const Value& Table::Current(int index) const {
  static const Value kNull;
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return pending_.values[index];
  if (state_ == DataSetState::Inactive || rows_.empty()) return kNull;
  return rows_[cur_].values[index];
}

// Only the pending row changes; the stored rows stay as read until Post writes and re-reads them.
void Table::Set(int index, Value v) {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    throw DatabaseError(name_ + ": Dataset not in edit or insert mode");
  pending_.values[index] = std::move(v);
  modified_ = true;
  Changed();
}

void Table::Changed() {
  if (!handlers_ || handlers_->List.empty()) return;
  // A snapshot, so that a handler may subscribe or drop a subscription; one dropped meanwhile
  // is not called any more, and the handlers live on while a call runs.
  std::shared_ptr<TableSubscription::Handlers> keep = handlers_;
  auto snapshot = keep->List;
  for (const auto& [id, call] : snapshot) {
    // A handler dropped by an earlier handler in this same round is skipped, because its id is no
    // longer in the live list.
    bool alive = std::any_of(keep->List.begin(), keep->List.end(), [id = id](const auto& e) { return e.first == id; });
    if (alive) (*call)();
  }
}

// The handler list is made on first use. A subscription keeps only a weak_ptr, so once the table
// is destroyed, its Reset finds nothing to remove.
TableSubscription Table::Subscribe(std::function<void()> handler) {
  if (!handlers_) handlers_ = std::make_shared<TableSubscription::Handlers>();
  int id = ++handlers_->LastId;
  handlers_->List.emplace_back(id, std::make_shared<std::function<void()>>(std::move(handler)));
  return TableSubscription(handlers_, id);
}

// The subscription held before is ended first. The moved-from one keeps no list and id 0, so its
// destructor removes nothing.
TableSubscription& TableSubscription::operator=(TableSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    handlers_ = std::move(other.handlers_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

// When the table is already gone, lock fails and only this object is cleared.
void TableSubscription::Reset() {
  if (auto h = handlers_.lock()) {
    auto& list = h->List;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& e) { return e.first == id_; }), list.end());
  }
  handlers_.reset();
  id_ = 0;
}

// A closed table gives "". An open one throws for an unknown field even when it has no rows.
std::string Table::FieldText(std::string_view name) const {
  if (!Active()) return "";
  int idx = FieldIndex(name);
  if (idx < 0) throw DatabaseError(name_ + ": Field '" + std::string(name) + "' not found");
  return ValueText(Current(idx), defs_[idx].Kind);
}

std::string Table::FieldDisplayText(std::string_view name) const {
  if (!Active()) return "";
  int idx = FieldIndex(name);
  if (idx < 0) throw DatabaseError(name_ + ": Field '" + std::string(name) + "' not found");
  return ValueDisplay(Current(idx), defs_[idx].Kind);
}

Money Table::FieldMoney(std::string_view name) const {
  if (!Active()) return 0;
  int idx = FieldIndex(name);
  if (idx < 0) throw DatabaseError(name_ + ": Field '" + std::string(name) + "' not found");
  // Field holds a non-const Table pointer; AsCurrency only reads through it.
  return Field(const_cast<Table&>(*this), idx).AsCurrency();
}

// A pending row with one NULL per column and rowid 0. Any pending row from before has already been
// posted or cancelled.
void Table::Append() {
  CheckBrowseMode();
  pending_ = Row{};
  pending_.values.assign(defs_.size(), Value{});
  state_ = DataSetState::Insert;
  modified_ = false;
  Changed();
}

// Calling Edit while already editing or inserting changes nothing. The pending row starts as a
// copy of the current stored row, rowid included.
void Table::Edit() {
  RequireActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  if (rows_.empty()) return Append();
  pending_ = rows_[cur_];
  state_ = DataSetState::Edit;
  modified_ = false;
  Changed();
}

// Insert names only the non-NULL columns, so the others get their database defaults; an all-NULL
// row uses DEFAULT VALUES. Edit updates only the columns that differ from the stored row, and runs
// no statement when none do. State and modified_ change only after the write, so a throwing Step
// leaves the row pending.
void Table::Post() {
  RequireActive();
  if (state_ == DataSetState::Browse) return;
  std::int64_t rowid = 0;
  if (state_ == DataSetState::Insert) {
    std::string cols, marks;
    std::vector<Value> binds;
    for (size_t i = 0; i < defs_.size(); ++i) {
      if (std::holds_alternative<std::monostate>(pending_.values[i])) continue;
      cols += (cols.empty() ? "" : ", ") + Database::Quote(defs_[i].Name);
      marks += marks.empty() ? "?" : ", ?";
      binds.push_back(pending_.values[i]);
    }
    std::string sql = "INSERT INTO " + Database::Quote(name_) +
                      (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
    Statement& st = db_->Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i + 1), binds[i]);
    st.Step();
    rowid = db_->LastInsertRowId();
  } else {
    rowid = pending_.rowid;
    const Row& old = rows_[cur_];
    std::string sets;
    std::vector<Value> binds;
    for (size_t i = 0; i < defs_.size(); ++i) {
      if (pending_.values[i] == old.values[i]) continue;
      sets += (sets.empty() ? "" : ", ") + Database::Quote(defs_[i].Name) + " = ?";
      binds.push_back(pending_.values[i]);
    }
    if (!sets.empty()) {
      Statement& st = db_->Prepare("UPDATE " + Database::Quote(name_) + " SET " + sets + " WHERE rowid = ?");
      for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i + 1), binds[i]);
      st.Bind(static_cast<int>(binds.size() + 1), rowid);
      st.Step();
    }
  }
  state_ = DataSetState::Browse;
  modified_ = false;
  // Post passes keep, so Load clears Bof; this line sets Bof and Eof again from whether there are
  // rows, both false after a post.
  if (!Load(rowid, cur_)) KeepPosted(rowid);
  bof_ = eof_ = rows_.empty();
}

// The pending values are left in pending_, but Current reads the stored rows again once the state
// is Browse.
void Table::Cancel() {
  RequireActive();
  if (state_ == DataSetState::Browse) return;
  state_ = DataSetState::Browse;
  modified_ = false;
  Changed();
}

// Outside Edit and Insert this gives a Browse PendingRow with no values, which RestorePending
// treats as nothing to restore.
Table::PendingRow Table::Pending() const {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return {};
  return {state_, pending_.rowid, pending_.values};
}

// An edited row is re-read by its rowid, and an inserted one at the old index. The values are made
// pending again only when their count still matches the columns. modified_ is set, so the next
// move posts them again.
void Table::RestorePending(const PendingRow& row) {
  if (!Active()) return;
  state_ = DataSetState::Browse;
  Load(row.State == DataSetState::Edit ? std::optional<std::int64_t>(row.RowId) : std::nullopt, cur_);
  if (row.State == DataSetState::Browse || row.Values.size() != defs_.size()) return;
  pending_ = Row{row.RowId, row.Values};
  state_ = row.State;
  modified_ = true;
  Changed();
}

// A pending new row is only cancelled and nothing is deleted. An edit is cancelled, then the
// current stored row is deleted. The cursor keeps its index, or the new last row: deleting row 4
// of five leaves cur_ 3.
void Table::Delete() {
  RequireActive();
  if (state_ == DataSetState::Insert) return Cancel();
  if (state_ == DataSetState::Edit) Cancel();
  if (rows_.empty()) throw DatabaseError(name_ + ": Cannot perform this operation on an empty dataset");
  Statement& st = db_->Prepare("DELETE FROM " + Database::Quote(name_) + " WHERE rowid = ?");
  st.Bind(1, rows_[cur_].rowid);
  st.Step();
  int at = cur_;
  Load(std::nullopt, 0);
  if (!rows_.empty()) {
    cur_ = std::min(at, RecordCount() - 1);
    bof_ = eof_ = false;
  }
}

// Uses the same WHERE clause as Load, so it deletes exactly the rows a filtered table shows, or
// every row when unfiltered. The count comes from Changes for this DELETE.
int Table::DeleteAll() {
  CheckBrowseMode();
  std::vector<Value> binds;
  std::string sql = "DELETE FROM " + Database::Quote(name_) + WhereClause(binds);
  Statement& st = db_->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i + 1), binds[i]);
  st.Step();
  int n = static_cast<int>(db_->Changes());
  Load(std::nullopt, 0);
  return n;
}

}  // namespace vtm::core
