// SQLite wrapper used by the registry and attribute stores.
#include "platform/win/sqlite_db.h"

#include <cerrno>
#include <mutex>

#include "platform/win/files.h"

namespace wyx::win::sql {

Stmt::Stmt(sqlite3* db, std::string_view sql, bool persistent) : db_(db) {
  if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &st_,
                         nullptr) != SQLITE_OK)
    throw Error(std::string("database error: ") + sqlite3_errmsg(db));
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

Stmt& Stmt::Bind(int i, int64_t v) {
  sqlite3_bind_int64(st_, i, v);
  return *this;
}

Stmt& Stmt::Bind(int i, std::string_view v) {
  sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::BindBlob(int i, const std::vector<uint8_t>& v) {
  // A zero-length blob is still a blob, not NULL.
  static const uint8_t empty = 0;
  sqlite3_bind_blob(st_, i, v.empty() ? &empty : v.data(), int(v.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(st_);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) throw Error("database is damaged: " + msg);
  throw Error("database error: " + msg);
}

void Stmt::Run() {
  while (Step()) {
  }
  Reset();
}

void Stmt::Reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(st_, col); }

std::string Stmt::Text(int col) const {
  const unsigned char* t = sqlite3_column_text(st_, col);
  return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col)))
           : std::string();
}

std::vector<uint8_t> Stmt::Blob(int col) const {
  const uint8_t* b = static_cast<const uint8_t*>(sqlite3_column_blob(st_, col));
  int n = sqlite3_column_bytes(st_, col);
  return b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}


namespace {

// SQLite's page cache starts each connection with a block of twenty pages and writes a header
// into every one of them; a store of a few pages then pays for twenty (a page fault each on a
// setup's start). Without the block, pages are allocated as they are read. This must come
// before SQLite initialises; a process that opened a database before is left as it is.
void ConfigureOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); });
}

}  // namespace

Db::Db(const std::filesystem::path& file, bool create, int busy_ms) : file_(file.string()) {
  ConfigureOnce();
  // SQLite opens whatever is there and would wait for ever on a FIFO (or read a device without
  // end), so only a regular file, or none yet, is a store; its journals are checked the same.
  if (file_ != ":memory:") {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      const std::string part = file_ + suffix;
      const int state = StoreFileState(part);
      if (state != 0 && state != ENOENT)
        throw Error(part + ": " + ReadFailureText(state, 0) + "; refusing to open it");
    }
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(file_ + ": cannot open: " + msg);
  }
  sqlite3_busy_timeout(db_, busy_ms);
  sqlite3_extended_result_codes(db_, 0);
}

Db::~Db() {
  prepared_.clear();  // a connection with statements left does not close
  if (flushLogAtClose_ && sqlite3_total_changes(db_) != 0) {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods)
      log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  }
  sqlite3_close(db_);
}

void Db::KeepLogAcrossConnections() {
  Exec("PRAGMA synchronous=NORMAL");
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Exec("PRAGMA wal_autocheckpoint=256");
  Exec("PRAGMA journal_size_limit=1048576");
  flushLogAtClose_ = true;
}

void Db::Exec(std::string_view sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) throw Error("database is damaged: " + msg);
    throw Error("database error: " + msg);
  }
}

int64_t Db::QueryInt(std::string_view sql) {
  Stmt s(db_, sql);
  return s.Step() ? s.Int(0) : 0;
}

CachedStmt Db::Prepared(std::string_view sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) it = prepared_.emplace(std::string(sql), std::make_unique<Stmt>(db_, sql, true)).first;
  return CachedStmt(*it->second);
}


}  // namespace wyx::win::sql
