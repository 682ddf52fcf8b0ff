// Prepared statements: binding, stepping and reading columns; engine failures become DatabaseError.
#include <sqlite3.h>

#include "statement/core/database.h"

namespace vtm::core {

void ThrowEngineError(sqlite3* db, std::string_view what) {
  if (!db) throw DatabaseError(std::string(what) + ": no connection");
  // The code passed on is the primary result code, the low byte of SQLite's extended code.
  throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff);
}


Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // Only the first SQL statement in the text is compiled; any text after it is ignored.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    ThrowEngineError(db, "Cannot prepare \"" + std::string(sql) + "\"");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, const Value& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(stmt_, index);
  else if (auto* i = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(stmt_, index, *i);
  else if (auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt_, index, *d);
  else {
    const auto& s = std::get<std::string>(v);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) ThrowEngineError(db_, "Cannot bind a value");
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is copied before the reset, and the reset lets the statement be stepped again
  // after the error.
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw DatabaseError(msg, rc & 0xff);
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  // Parameters go back to NULL as well, so each one must be bound again before the next Step.
  sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

Value Statement::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    // BLOB values fall through here and come back as text.
    default: return Text(index);
  }
}

bool Statement::IsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
std::int64_t Statement::Int(int index) const { return sqlite3_column_int64(stmt_, index); }
std::string_view Statement::TextView(int index) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The view points into SQLite's buffer and holds only until the next Step, Reset or conversion
  // of that column. NULL reads as an empty view, the same as empty text.
  return p ? std::string_view(p, sqlite3_column_bytes(stmt_, index)) : std::string_view();
}
bool Statement::IsInteger(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_INTEGER; }
std::string Statement::Text(int index) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return p ? std::string(p, sqlite3_column_bytes(stmt_, index)) : std::string();
}

}  // namespace vtm::core
