// The SQLite connection: opening an existing file, the cache of prepared statements, the
// column lists of the tables and transactions.
#include "statement/core/database.h"

#include <sqlite3.h>

namespace vtm::core {


Database::Database() = default;
Database::~Database() { Close(); }

void Database::Open(const std::string& path) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + path + ": " + msg, rc & 0xff);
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
    throw DatabaseError("Cannot open " + path + ": " + msg, rc & 0xff);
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

std::string Database::Quote(std::string_view identifier) {
  std::string q = "\"";
  for (char c : identifier) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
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
  if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError(msg, rc & 0xff);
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


// The outermost transaction takes the write lock at its start (BEGIN IMMEDIATE): a deferred one
// that has read first cannot wait for the lock later (the engine refuses at once to avoid a
// deadlock, whatever the busy time-out), so concurrent writers would fail with "database is
// locked". Inner transactions are savepoints inside it.
Database::Transaction::Transaction(Database& db) : db_(db) {
  int depth = db_.depth_ + 1;
  name_ = depth == 1 ? std::string() : "vtm_sp" + std::to_string(depth);
  db_.Exec(depth == 1 ? "BEGIN IMMEDIATE" : "SAVEPOINT " + name_);
  db_.depth_ = depth;
}

Database::Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.Exec(name_.empty() ? "ROLLBACK" : "ROLLBACK TO " + name_ + "; RELEASE " + name_);
  } catch (const DatabaseError&) {
    // The engine has rolled the transaction back itself (an I/O error or a full disk).
  }
  --db_.depth_;
}

void Database::Transaction::Commit() {
  db_.Exec(name_.empty() ? "COMMIT" : "RELEASE " + name_);
  done_ = true;
  --db_.depth_;
}

}  // namespace vtm::core
