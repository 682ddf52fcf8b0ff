// The window list over SQLite: a window is a row; its owner is a process id with that process's
// start time, so a row of an ended process (or one whose id was reused) is recognised and dropped.
#include "platform/win/window_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win/sqlite_db.h"

namespace wyx::win {
namespace {

// Function-local statics, so the mutex and the handler are built on first use and shared by every
// thread of the process; the mutex guards only replacing and copying the handler.
std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}
std::function<void(int64_t)>& LocalHandler() {
  static std::function<void(int64_t)> handler;
  return handler;
}

// Field 22 of /proc/PID/stat: the process's start in clock ticks since boot; 0 when it is gone.
int64_t StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  // The command name in parentheses may hold blanks: the fields count from its closing one.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  // Fields after the closing parenthesis begin at field 3, so the loop reads one field per number
  // until field 22; a line too short to reach it gives 0.
  for (int i = 3; i <= 22 && fields >> f; ++i)
    if (i == 22) return std::stoll(f);
  return 0;
}

// The file name of this process's program, taken from the /proc/self/exe link and cut after its
// last slash; empty when the link cannot be read.
std::string ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, size_t(n));
  return exe.substr(exe.find_last_of('/') + 1);
}

// Every public call opens its own connection here. CREATE ... IF NOT EXISTS lets the first call in
// a fresh root build the table, and chmod keeps the file to its owner each time.
std::unique_ptr<sql::Db> Open(const std::filesystem::path& dir) {
  const auto file = dir / "windows.db";
  auto db = std::make_unique<sql::Db>(file, true, 10000);
  ::chmod(file.c_str(), 0600);
  db->Exec(
      "CREATE TABLE IF NOT EXISTS windows(handle INTEGER PRIMARY KEY AUTOINCREMENT, z INTEGER NOT NULL, "
      "class TEXT NOT NULL, title TEXT NOT NULL, visible INTEGER NOT NULL, pid INTEGER NOT NULL, "
      "started INTEGER NOT NULL, owner TEXT NOT NULL, close_requested INTEGER NOT NULL DEFAULT 0)");
  return db;
}

// A started of 0, which StartTime gives when the stat file could not be read, always counts as
// ended. A reused pid fails the test because its new process has another start time.
bool OwnerAlive(pid_t pid, int64_t started) { return started != 0 && StartTime(pid) == started; }

// Rows of ended processes go before any look at the list.
void DropOrphans(sql::Db& db) {
  std::vector<int64_t> gone;
  {
    // Handles are gathered first and deleted only after this statement ends with its scope, so no
    // row is deleted while the SELECT still walks the table.
    sql::Stmt st(db.get(), "SELECT handle, pid, started FROM windows");
    while (st.Step())
      if (!OwnerAlive(pid_t(st.Int(1)), st.Int(2))) gone.push_back(st.Int(0));
  }
  for (int64_t h : gone) sql::Stmt(db.get(), "DELETE FROM windows WHERE handle = ?1").Bind(1, h).Run();
}

// The column order must match kColumns: handle, class, title, visible, pid, owner.
WindowInfo Row(const sql::Stmt& st) {
  return {st.Int(0), st.Text(1), st.Text(2), st.Int(3) != 0, pid_t(st.Int(4)), st.Text(5)};
}

constexpr const char* kColumns = "SELECT handle, class, title, visible, pid, owner FROM windows";

}  // namespace

void SetLocalCloseHandler(std::function<void(int64_t)> handler) {
  std::lock_guard lock(HandlerMutex());
  LocalHandler() = std::move(handler);
}

WindowList::WindowList(std::filesystem::path root_dir) : dir_(std::move(root_dir)) {}

// z is one above the highest so far (1 in an empty table, 6 when the highest is 5), which puts the
// window on top. AUTOINCREMENT keeps the handles of destroyed rows from coming back.
int64_t WindowList::Create(std::string_view class_name, std::string_view title, bool visible) {
  auto db = Open(dir_);
  const pid_t pid = getpid();
  sql::Stmt(db->get(),
            "INSERT INTO windows(z, class, title, visible, pid, started, owner) "
            "VALUES((SELECT coalesce(max(z), 0) + 1 FROM windows), ?1, ?2, ?3, ?4, ?5, ?6)")
      .Bind(1, class_name)
      .Bind(2, title)
      .Bind(3, int64_t(visible))
      .Bind(4, int64_t(pid))
      .Bind(5, StartTime(pid))
      .Bind(6, ProgramName())
      .Run();
  // This is read on the same connection that ran the INSERT, so an insert by another process does
  // not change it.
  return sqlite3_last_insert_rowid(db->get());
}

void WindowList::SetTitle(int64_t handle, std::string_view title) {
  auto db = Open(dir_);
  sql::Stmt(db->get(), "UPDATE windows SET title = ?2 WHERE handle = ?1").Bind(1, handle).Bind(2, title).Run();
}

void WindowList::SetVisible(int64_t handle, bool visible) {
  auto db = Open(dir_);
  sql::Stmt(db->get(), "UPDATE windows SET visible = ?2 WHERE handle = ?1").Bind(1, handle).Bind(2, int64_t(visible)).Run();
}

void WindowList::BringToTop(int64_t handle) {
  auto db = Open(dir_);
  // Even the top window moves up one (from 5 to 6 when it already holds 5), so z values only grow.
  sql::Stmt(db->get(), "UPDATE windows SET z = (SELECT max(z) + 1 FROM windows) WHERE handle = ?1").Bind(1, handle).Run();
}

void WindowList::Destroy(int64_t handle) {
  auto db = Open(dir_);
  sql::Stmt(db->get(), "DELETE FROM windows WHERE handle = ?1").Bind(1, handle).Run();
}

std::vector<WindowInfo> WindowList::List() const {
  auto db = Open(dir_);
  DropOrphans(*db);
  std::vector<WindowInfo> out;
  // Windows with equal z come newest handle first.
  sql::Stmt st(db->get(), std::string(kColumns) + " ORDER BY z DESC, handle DESC");
  while (st.Step()) out.push_back(Row(st));
  return out;
}

std::optional<WindowInfo> WindowList::Find(int64_t handle) const {
  auto db = Open(dir_);
  DropOrphans(*db);
  sql::Stmt st(db->get(), std::string(kColumns) + " WHERE handle = ?1");
  st.Bind(1, handle);
  if (!st.Step()) return std::nullopt;
  return Row(st);
}

bool WindowList::SendClose(int64_t handle, int timeout_ms) {
  std::optional<WindowInfo> w = Find(handle);
  if (!w) return false;
  if (w->owner_pid == getpid()) {
    // The handler is copied under the lock and called outside it, so it may itself call
    // SetLocalCloseHandler without blocking on the mutex.
    std::function<void(int64_t)> handler;
    {
      std::lock_guard lock(HandlerMutex());
      handler = LocalHandler();
    }
    // Without a handler nothing happens, and the call still returns true.
    if (handler) handler(handle);
    return true;
  }
  {
    auto db = Open(dir_);
    sql::Stmt(db->get(), "UPDATE windows SET close_requested = 1 WHERE handle = ?1").Bind(1, handle).Run();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls every 5 ms on fresh connections. The wait ends when the row is gone (destroyed, or
  // dropped because its owner ended) or when DeclineClose has set close_requested back to 0.
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<WindowInfo> now = Find(handle);  // also drops the window of an ended owner
    if (!now || !CloseRequested(handle)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;  // a hung owner: the request stays posted
}

bool WindowList::CloseRequested(int64_t handle) const {
  auto db = Open(dir_);
  sql::Stmt st(db->get(), "SELECT close_requested FROM windows WHERE handle = ?1");
  st.Bind(1, handle);
  // A missing row reads as no request.
  return st.Step() && st.Int(0) != 0;
}

void WindowList::DeclineClose(int64_t handle) {
  auto db = Open(dir_);
  sql::Stmt(db->get(), "UPDATE windows SET close_requested = 0 WHERE handle = ?1").Bind(1, handle).Run();
}

}  // namespace wyx::win
