// Thin RAII wrapper over SQLite for the stand-in's stores (registry, attribute store): bound
// parameters only, errors raised as wyx::win::Error with the database's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/result.h"

namespace wyx::win::sql {

class Stmt {
 public:
  // `persistent`: the statement is kept for many uses (SQLite then prepares it for that).
  Stmt(sqlite3* db, std::string_view sql, bool persistent = false);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, std::string_view v);
  Stmt& BindBlob(int i, const std::vector<uint8_t>& v);
  bool Step();  // true while a row is available
  void Run();   // steps to the end
  void Reset();
  int64_t Int(int col) const;
  std::string Text(int col) const;
  std::vector<uint8_t> Blob(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// A statement of a connection's cache, lent out for one use: reset and its bindings cleared when
// the handle goes, so a cached statement never holds a read transaction open.
class CachedStmt {
 public:
  explicit CachedStmt(Stmt& s) : s_(s) {}
  ~CachedStmt() { s_.Reset(); }
  CachedStmt(const CachedStmt&) = delete;
  CachedStmt& operator=(const CachedStmt&) = delete;
  Stmt* operator->() const { return &s_; }
  Stmt& operator*() const { return s_; }

 private:
  Stmt& s_;
};

class Db {
 public:
  // Opens an existing file or creates it (create = true); busy waits up to `busy_ms`.
  Db(const std::filesystem::path& file, bool create, int busy_ms);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }
  void Exec(std::string_view sql);
  int64_t QueryInt(std::string_view sql);
  // For a store in write-ahead-log mode: its commits are not flushed one by one
  // (synchronous=NORMAL), and a connection's close leaves the log for SQLite's automatic
  // checkpoint rather than copying it into the store and making a new one. The log outlives its
  // connections and the first connection of every process reads all of it again, so it is copied
  // into the store once it holds 256 pages (a few installs' worth) and is cut back to 1 MiB when
  // it starts anew. What this connection committed is made durable at its close instead, by one
  // flush of the log (and of its folder when the log is new); a process killed before leaves its
  // commits in the log all the same.
  void KeepLogAcrossConnections();
  // The statement for `sql`, prepared on its first use and kept until the connection closes.
  // For statements that run to their end (or are read once) before the next use of the same
  // text: a handle must go before the same text is asked for again.
  CachedStmt Prepared(std::string_view sql);

 private:
  sqlite3* db_ = nullptr;
  std::string file_;
  bool flushLogAtClose_ = false;
  std::map<std::string, std::unique_ptr<Stmt>, std::less<>> prepared_;
};

}  // namespace wyx::win::sql
