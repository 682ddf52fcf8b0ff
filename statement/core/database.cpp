// The SQLite connection, prepared statements, money conversions and the cursor-style tables.
#include "statement/core/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace vtm::core {
namespace detail {
extern const char* const kSchemaSql;
}

namespace {

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string DoubleToText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::optional<double> TextToDouble(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
  return d;
}

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

std::string NotANumber(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

FieldKind KindOfDeclared(std::string_view declared) {
  if (IEquals(declared, "INTEGER")) return FieldKind::Integer;
  if (IEquals(declared, "CURRENCY")) return FieldKind::Currency;
  if (IEquals(declared, "FLOAT") || IEquals(declared, "REAL") || IEquals(declared, "DOUBLE"))
    return FieldKind::Float;
  return FieldKind::Text;
}

}  // namespace

// ---- money ------------------------------------------------------------------------------------

std::string MoneyToText(Money m) {
  bool neg = m < 0;
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(m) : m;
  std::string s = std::to_string(u / kMoneyScale);
  unsigned long long frac = u % kMoneyScale;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return neg ? "-" + s : s;
}

// Grammar: [blanks] [-|+] digits [. digits] [blanks], or any other text strtod reads whole
// (exponents); more than four decimals round to the nearest tick.
std::optional<Money> TextToMoney(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '-' || t[i] == '+') neg = t[i++] == '-';
  size_t intStart = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  size_t intEnd = i, fracStart = i, fracEnd = i;
  if (i < t.size() && t[i] == '.') {
    fracStart = ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    fracEnd = i;
  }
  bool plain = i == t.size() && (intEnd > intStart || fracEnd > fracStart) && fracEnd - fracStart <= 4 &&
               intEnd - intStart <= 14;
  if (plain) {
    Money whole = 0;
    for (size_t k = intStart; k < intEnd; ++k) whole = whole * 10 + (t[k] - '0');
    Money frac = 0;
    size_t digits = fracEnd - fracStart;
    for (size_t k = fracStart; k < fracEnd; ++k) frac = frac * 10 + (t[k] - '0');
    for (size_t k = digits; k < 4; ++k) frac *= 10;
    Money v = whole * kMoneyScale + frac;
    return neg ? -v : v;
  }
  auto d = TextToDouble(t);
  if (!d || std::fabs(*d) >= 9.0e14) return std::nullopt;
  return MoneyFromDouble(*d);
}

Money MoneyFromDouble(double d) {
  long double v = static_cast<long double>(d) * kMoneyScale;
  if (!std::isfinite(static_cast<double>(v)) || std::fabs(v) >= 9.2e18L)
    throw DatabaseError(DoubleToText(d) + " is out of the currency range");
  return static_cast<Money>(std::llroundl(v));
}

double MoneyToDouble(Money m) { return static_cast<double>(m) / kMoneyScale; }

namespace {
std::string Grouped(unsigned long long v) {
  std::string digits = std::to_string(v), out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}
// Cents rounded half away from zero, split into sign, dollars and cents.
void Cents(Money m, bool& neg, unsigned long long& dollars, unsigned& cents) {
  neg = m < 0;
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(m) : m;
  unsigned long long c = (u + 50) / 100;
  dollars = c / 100;
  cents = static_cast<unsigned>(c % 100);
  if (c == 0) neg = false;
}
}  // namespace

std::string FormatTotal(Money m) {
  bool neg;
  unsigned long long dollars;
  unsigned cents;
  Cents(m, neg, dollars, cents);
  char c[4];
  std::snprintf(c, sizeof c, "%02u", cents);
  return std::string(neg ? "-" : "") + "$" + (dollars ? Grouped(dollars) : "") + "." + c;
}

std::string FormatCurrency(Money m) {
  bool neg;
  unsigned long long dollars;
  unsigned cents;
  Cents(m, neg, dollars, cents);
  char c[4];
  std::snprintf(c, sizeof c, "%02u", cents);
  return std::string(neg ? "-" : "") + "$" + Grouped(dollars) + "." + c;
}

// ---- statements -------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    Fail(db, "Cannot prepare \"" + std::string(sql) + "\"");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, const Value& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(stmt_, index);
  else if (auto* i = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(stmt_, index, *i);
  else if (auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt_, index, *d);
  else {
    const auto& s = std::get<std::string>(v);
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) Fail(db_, "Cannot bind a value");
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw DatabaseError(msg);
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

Value Statement::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    default: return Text(index);
  }
}

bool Statement::IsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
std::int64_t Statement::Int(int index) const { return sqlite3_column_int64(stmt_, index); }
std::string_view Statement::TextView(int index) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return p ? std::string_view(p, sqlite3_column_bytes(stmt_, index)) : std::string_view();
}
bool Statement::IsInteger(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_INTEGER; }
std::string Statement::Text(int index) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return p ? std::string(p, sqlite3_column_bytes(stmt_, index)) : std::string();
}

// ---- database ---------------------------------------------------------------------------------

Database::Database() = default;
Database::~Database() { Close(); }

void Database::Open(const std::string& path) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db, 2000);
  // Reading the schema first proves the file is a database before anything is written to it.
  char* err = nullptr;
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA journal_mode=DELETE;", nullptr, nullptr,
                    &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + path + ": " + msg);
  }
  db_ = db;
  path_ = path;
}

void Database::Close() {
  cache_.clear();
  columns_.clear();
  depth_ = 0;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::string_view Database::SchemaText() { return detail::kSchemaSql; }

std::string Database::Quote(std::string_view identifier) {
  std::string q = "\"";
  for (char c : identifier) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void Database::CreateFromSchema(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) throw DatabaseError(path + " already exists");
  fs::path target(path);
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw DatabaseError("Cannot create " + path + ": " + std::strerror(errno));
  ::close(fd);
  std::string tmpPath = name.data();
  auto discard = [&] { fs::remove(tmpPath, ec); };
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(tmpPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    discard();
    throw DatabaseError("Cannot create " + path + ": " + msg);
  }
  std::string sql = "PRAGMA journal_mode=DELETE; BEGIN; " + std::string(SchemaText()) + "\nCOMMIT;";
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    discard();
    throw DatabaseError("Cannot create " + path + ": " + msg);
  }
  // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
  if (::link(tmpPath.c_str(), path.c_str()) != 0) {
    int e = errno;
    discard();
    throw DatabaseError("Cannot create " + path + ": " + std::strerror(e));
  }
  discard();
}

void Database::Require() const {
  if (!db_) throw DatabaseError("The database is not connected");
}

Statement& Database::Prepare(const std::string& sql) {
  Require();
  auto it = cache_.find(sql);
  if (it == cache_.end()) it = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
  it->second->Reset();
  return *it->second;
}

void Database::Exec(const std::string& sql) {
  Require();
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError(msg);
  }
}

std::int64_t Database::Changes() const { return db_ ? sqlite3_changes64(db_) : 0; }
std::int64_t Database::LastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

const std::vector<FieldDef>& Database::Columns(const std::string& table) {
  Require();
  auto it = columns_.find(table);
  if (it != columns_.end()) return it->second;
  Statement st(db_, "SELECT name, type FROM pragma_table_info(?)");
  st.Bind(1, table);
  std::vector<FieldDef> defs;
  while (st.Step()) defs.push_back({st.Text(0), KindOfDeclared(st.Text(1))});
  if (defs.empty()) throw DatabaseError("Table '" + table + "' does not exist");
  return columns_.emplace(table, std::move(defs)).first->second;
}

void Database::CheckSchema() {
  Require();
  sqlite3* ref = nullptr;
  sqlite3_open_v2(":memory:", &ref, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(ref, sqlite3_close);
  if (sqlite3_exec(ref, std::string(SchemaText()).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(ref, "The built-in schema does not load");
  Statement tables(ref, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  while (tables.Step()) {
    std::string table = tables.Text(0);
    const auto& have = Columns(table);  // throws for a missing table
    Statement cols(ref, "SELECT name, type FROM pragma_table_info(?)");
    cols.Bind(1, table);
    while (cols.Step()) {
      std::string col = cols.Text(0);
      auto found = std::find_if(have.begin(), have.end(), [&](const FieldDef& d) { return IEquals(d.Name, col); });
      if (found == have.end()) throw DatabaseError("Table '" + table + "' has no field '" + col + "'");
      if (found->Kind != KindOfDeclared(cols.Text(1)))
        throw DatabaseError("Field '" + table + "." + col + "' has the wrong type");
    }
  }
}

Database::Transaction::Transaction(Database& db) : db_(db) {
  name_ = "vtm_sp" + std::to_string(++db_.depth_);
  try {
    db_.Exec("SAVEPOINT " + name_);
  } catch (...) {
    --db_.depth_;
    throw;
  }
}

Database::Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.Exec("ROLLBACK TO " + name_ + "; RELEASE " + name_);
  } catch (...) {
  }
  --db_.depth_;
}

void Database::Transaction::Commit() {
  db_.Exec("RELEASE " + name_);
  done_ = true;
  --db_.depth_;
}

// ---- fields -----------------------------------------------------------------------------------

const std::string& Field::FieldName() const { return table_->defs_[index_].Name; }
FieldKind Field::Kind() const { return table_->defs_[index_].Kind; }
bool Field::IsNull() const { return std::holds_alternative<std::monostate>(table_->Current(index_)); }

namespace {
std::string ValueText(const Value& v, FieldKind kind) {
  if (std::holds_alternative<std::monostate>(v)) return "";
  if (auto* i = std::get_if<std::int64_t>(&v)) return kind == FieldKind::Currency ? MoneyToText(*i) : std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return DoubleToText(*d);
  return std::get<std::string>(v);
}
std::string ValueDisplay(const Value& v, FieldKind kind) {
  if (kind == FieldKind::Currency)
    if (auto* i = std::get_if<std::int64_t>(&v)) return FormatCurrency(*i);
  return ValueText(v, kind);
}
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
double Field::AsFloat() const { return ValueDouble(table_->Current(index_), Kind()); }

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

std::int64_t Field::AsInteger() const {
  const Value& v = table_->Current(index_);
  if (Kind() != FieldKind::Currency)
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  return static_cast<std::int64_t>(std::llround(ValueDouble(v, Kind())));
}

void Field::SetAsString(std::string_view text) {
  switch (Kind()) {
    case FieldKind::Text: table_->Set(index_, std::string(text)); return;
    case FieldKind::Currency: {
      if (Trim(text).empty()) return table_->Set(index_, std::monostate{});
      auto m = TextToMoney(text);
      if (!m) throw DatabaseError(NotANumber(text));
      return table_->Set(index_, *m);
    }
    case FieldKind::Float: {
      if (Trim(text).empty()) return table_->Set(index_, std::monostate{});
      auto d = TextToDouble(text);
      if (!d) throw DatabaseError(NotANumber(text));
      return table_->Set(index_, *d);
    }
    case FieldKind::Integer: {
      std::string t = Trim(text);
      if (t.empty()) return table_->Set(index_, std::monostate{});
      std::int64_t v = 0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw DatabaseError("'" + std::string(text) + "' is not a valid integer value");
      return table_->Set(index_, v);
    }
  }
}

void Field::SetAsFloat(double v) {
  switch (Kind()) {
    case FieldKind::Currency: return table_->Set(index_, MoneyFromDouble(v));
    case FieldKind::Float: return table_->Set(index_, v);
    case FieldKind::Integer: return table_->Set(index_, static_cast<std::int64_t>(std::llround(v)));
    case FieldKind::Text: return table_->Set(index_, DoubleToText(v));
  }
}

void Field::SetAsCurrency(Money v) {
  switch (Kind()) {
    case FieldKind::Currency: return table_->Set(index_, v);
    case FieldKind::Text: return table_->Set(index_, MoneyToText(v));
    default: return SetAsFloat(MoneyToDouble(v));
  }
}

void Field::SetAsInteger(std::int64_t v) {
  switch (Kind()) {
    case FieldKind::Currency: return table_->Set(index_, v * kMoneyScale);
    case FieldKind::Float: return table_->Set(index_, static_cast<double>(v));
    case FieldKind::Integer: return table_->Set(index_, v);
    case FieldKind::Text: return table_->Set(index_, std::to_string(v));
  }
}

void Field::Clear() { table_->Set(index_, std::monostate{}); }

// ---- tables -----------------------------------------------------------------------------------

Table::Table(Database& db, std::string tableName, std::string indexName)
    : db_(&db), name_(std::move(tableName)), index_(std::move(indexName)) {}

void Table::RequireActive() const {
  if (state_ == DataSetState::Inactive) throw DatabaseError(name_ + ": Cannot perform this operation on a closed dataset");
}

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

void Table::Close() {
  state_ = DataSetState::Inactive;
  rows_.clear();
  modified_ = false;
  eof_ = bof_ = true;
  Changed();
}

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
      if (d) binds.push_back(kind == FieldKind::Integer && *d == std::floor(*d) ? Value(static_cast<std::int64_t>(*d)) : Value(*d));
    }
  }
  return where;
}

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
  st.Reset();
  rows_ = std::move(rows);
  cur_ = 0;
  bool found = false;
  if (keep) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.rowid == *keep; });
    found = it != rows_.end();
    cur_ = found ? static_cast<int>(it - rows_.begin()) : fallback;
  }
  cur_ = rows_.empty() ? 0 : std::clamp(cur_, 0, RecordCount() - 1);
  eof_ = bof_ = rows_.empty();
  if (!rows_.empty() && !keep) bof_ = true;
  Changed();
  return found;
}

// A new statement is posted while Client is narrowed to another one; the selection that follows
// reads the new row's Id from the current row, so the posted row must stay current.
void Table::KeepPosted(std::int64_t rowid) {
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

void Table::Refresh() {
  RequireActive();
  if (state_ != DataSetState::Browse) CheckBrowseMode();
  std::optional<std::int64_t> keep;
  if (!rows_.empty()) keep = rows_[cur_].rowid;
  Load(keep, cur_);
}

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

void Table::CheckBrowseMode() {
  RequireActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
    if (modified_) Post();
    else Cancel();
  }
}

void Table::First() {
  CheckBrowseMode();
  cur_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  Changed();
}

void Table::Last() {
  CheckBrowseMode();
  cur_ = rows_.empty() ? 0 : RecordCount() - 1;
  eof_ = true;
  bof_ = rows_.empty();
  Changed();
}

void Table::Next() {
  CheckBrowseMode();
  bof_ = false;
  if (cur_ + 1 < RecordCount()) ++cur_;
  else eof_ = true;
  Changed();
}

void Table::Prior() {
  CheckBrowseMode();
  eof_ = false;
  if (cur_ > 0) --cur_;
  else bof_ = true;
  Changed();
}

void Table::SetRecNo(int row) {
  CheckBrowseMode();
  if (rows_.empty()) return;
  cur_ = std::clamp(row, 0, RecordCount() - 1);
  bof_ = eof_ = false;
  Changed();
}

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

int Table::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (IEquals(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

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

const Value& Table::Current(int index) const {
  static const Value kNull;
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return pending_.values[index];
  if (state_ == DataSetState::Inactive || rows_.empty()) return kNull;
  return rows_[cur_].values[index];
}

void Table::Set(int index, Value v) {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    throw DatabaseError(name_ + ": Dataset not in edit or insert mode");
  pending_.values[index] = std::move(v);
  modified_ = true;
  Changed();
}

void Table::Changed() {
  if (onChange_) onChange_();
}

void Table::Append() {
  CheckBrowseMode();
  pending_ = Row{};
  pending_.values.assign(defs_.size(), Value{});
  state_ = DataSetState::Insert;
  modified_ = false;
  Changed();
}

void Table::Edit() {
  RequireActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  if (rows_.empty()) return Append();
  pending_ = rows_[cur_];
  state_ = DataSetState::Edit;
  modified_ = false;
  Changed();
}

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
  if (!Load(rowid, cur_)) KeepPosted(rowid);
  bof_ = eof_ = rows_.empty();
}

void Table::Cancel() {
  RequireActive();
  if (state_ == DataSetState::Browse) return;
  state_ = DataSetState::Browse;
  modified_ = false;
  Changed();
}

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
