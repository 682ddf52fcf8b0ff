// Backup and restore of the database file: SQLite's online backup of one read transaction into
// a private temporary file beside the target, flushed, checked (restore), then renamed over the
// target and the folder flushed. Temporaries of a killed run are swept before the next one.
#include "statement/core/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "statement/core/database.h"

namespace vtm::core {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempPrefix = ".vtm.ABS.";
constexpr size_t kTempRandomLength = 6;  // mkostemp's XXXXXX

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary file in a folder, removed unless Keep() ran. It stays locked (flock) while it
// lives, which tells a later sweep that its owner is still at work.
class TempFile {
 public:
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  // Creates folder/.vtm.ABS.XXXXXX with mode 0600, locked; false with *detail on failure.
  bool Create(const fs::path& folder, std::string* detail) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string tmpl = (folder / (std::string(kTempPrefix) + "XXXXXX")).string();
      int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
      if (fd < 0) {
        *detail = ErrnoText("Cannot create a file in", folder.string());
        return false;
      }
      // A sweep that ran between the creation and the lock may have taken the file away.
      struct stat mine {}, named {};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::lstat(tmpl.c_str(), &named) == 0 &&
          SameInode(mine, named)) {
        fd_ = fd;
        path_ = tmpl;
        return true;
      }
      ::close(fd);
    }
    *detail = "Cannot create a file in " + folder.string();
    return false;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// ".vtm.ABS." and six characters of mkostemp's alphabet, nothing else.
bool IsTempName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomLength || name.substr(0, kTempPrefix.size()) != kTempPrefix)
    return false;
  for (char c : name.substr(kTempPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Removes the temporary copies that a killed backup or restore left in the folder: only files of
// the exact name pattern, owned by this user, with one link, empty or the start of a database,
// and not locked by a run still at work.
void SweepStaleTemporaries(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  DIR* d = ::fdopendir(::dup(dir.get()));
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (IsTempName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names) {
    Fd f(::openat(dir.get(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (f.get() < 0) continue;
    struct stat st {}, named {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
    char head[16] = {};
    ssize_t got = st.st_size == 0 ? 0 : ::pread(f.get(), head, sizeof head, 0);
    if (got != 0 && !(got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0))
      continue;
    if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its owner still runs
    if (::fstatat(dir.get(), n.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(st, named))
      ::unlinkat(dir.get(), n.c_str(), 0);
  }
}

void SyncFolder(const fs::path& folder) {
  Fd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

// A journal left beside a database file by an interrupted run would be played back into the
// new file at its first opening; it belongs to the file being replaced.
bool RemoveStaleJournals(const std::string& target, std::string* detail) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string j = target + suffix;
    if (::unlink(j.c_str()) != 0 && errno != ENOENT) {
      *detail = ErrnoText("Cannot remove", j);
      return false;
    }
  }
  return true;
}

// The name of a non-empty journal beside `file` (an unfinished transaction of its own), or "".
std::string JournalBeside(const std::string& file) {
  for (const char* suffix : {"-journal", "-wal"}) {
    struct stat st {};
    if (::stat((file + suffix).c_str(), &st) == 0 && st.st_size > 0) return file + suffix;
  }
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

CopyOutcome Fail(std::string detail) { return {false, std::move(detail)}; }

// Empty when the file starts with the SQLite header, else why not.
std::string HeaderProblem(const std::string& path) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return ErrnoText("cannot open", path);
  char head[16] = {};
  if (::read(in.get(), head, sizeof head) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head, "SQLite format 3", 16) != 0)
    return "it is not a statement database";
  return {};
}

class Connection {
 public:
  ~Connection() { sqlite3_close_v2(db_); }
  // Opens an existing file; false with *detail on failure.
  bool Open(const std::string& path, int flags, std::string* detail) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      *detail = "Cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    return true;
  }
  bool Exec(const char* sql, std::string* detail) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    *detail = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return false;
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Copies the database `source` into the open, empty temporary file as of one read transaction:
// whatever another program commits meanwhile, the copy holds the state before or after each of
// its transactions, never a part of one. Opening the source read-write lets SQLite roll back the
// hot journal of a writer that was killed mid-transaction before anything is read.
bool OnlineCopy(const std::string& source, int sourceFlags, const TempFile& tmp, std::string* detail) {
  Connection src, dst;
  if (!src.Open(source, sourceFlags, detail)) return false;
  if (!src.Exec("BEGIN; SELECT count(*) FROM sqlite_master;", detail)) {
    *detail = "Cannot read " + source + ": " + *detail;
    return false;
  }
  if (!dst.Open(tmp.path(), SQLITE_OPEN_READWRITE, detail)) return false;
  // The temporary file is private and thrown away on failure: it needs no journal of its own.
  if (!dst.Exec("PRAGMA journal_mode=OFF;", detail)) return false;
  sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
  if (!b) {
    *detail = "Cannot copy " + source + ": " + sqlite3_errmsg(dst.get());
    return false;
  }
  int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    *detail = "Cannot copy " + source + ": " + sqlite3_errstr(rc);
    return false;
  }
  src.Exec("COMMIT;", detail);
  if (::fsync(tmp.fd()) != 0) {
    *detail = ErrnoText("Cannot flush", tmp.path());
    return false;
  }
  return true;
}

// The shared copy: source into a temporary file beside target, `check` on the copy, then the
// rename over target.
template <class Check>
CopyOutcome CopyOver(const std::string& source, int sourceFlags, const std::string& target, mode_t mode,
                     Check check) {
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  SweepStaleTemporaries(folder);
  std::string detail;
  TempFile tmp;
  if (!tmp.Create(folder, &detail)) return Fail(detail);
  if (::fchmod(tmp.fd(), mode) != 0) return Fail(ErrnoText("Cannot set the mode of", tmp.path()));
  if (!OnlineCopy(source, sourceFlags, tmp, &detail)) return Fail(detail);
  detail = check(tmp.path());
  if (!detail.empty()) return Fail(detail);
  if (!RemoveStaleJournals(target, &detail)) return Fail(detail);
  if (::rename(tmp.path().c_str(), target.c_str()) != 0) return Fail(ErrnoText("Cannot replace", target));
  tmp.Keep();
  SyncFolder(folder);
  return {true, {}};
}

}  // namespace

std::string BackupFilePath(const std::string& folder) {
  if (folder.empty()) return kBackupFileName;
  if (folder.back() == '/') return folder + kBackupFileName;
  return folder + "/" + kBackupFileName;
}

std::string CheckStatementDatabase(const std::string& path) {
  if (std::string why = HeaderProblem(path); !why.empty()) return why;
  try {
    Database db;
    db.Open(path);
    Statement& st = db.Prepare("PRAGMA integrity_check");
    std::string first = st.Step() ? st.Text(0) : std::string("no answer");
    st.Reset();
    if (first != "ok") return "it is damaged (" + first + ")";
    db.CheckSchema();
    db.Close();
  } catch (const DatabaseError& e) {
    return std::string("it is not a statement database (") + e.what() + ")";
  }
  return {};
}

CopyOutcome BackupDatabaseFile(const std::string& databaseFile, const std::string& folder) {
  if (databaseFile.empty()) return Fail("The database file was not found");
  if (folder.empty()) return Fail("No backup folder");
  std::error_code ec;
  if (!fs::is_regular_file(databaseFile, ec)) return Fail("The database file " + databaseFile + " was not found");
  if (!fs::is_directory(folder, ec)) return Fail("The folder " + folder + " does not exist");
  std::string target = BackupFilePath(folder);
  if (SameFile(databaseFile, target)) return Fail(target + " is the database file itself");
  if (std::string why = HeaderProblem(databaseFile); !why.empty())
    return Fail("The database file " + databaseFile + " was not backed up: " + why);
  return CopyOver(databaseFile, SQLITE_OPEN_READWRITE, target, 0600,
                  [](const std::string&) { return std::string(); });
}

CopyOutcome RestoreDatabaseFile(const std::string& folder, const std::string& databaseFile) {
  if (databaseFile.empty()) return Fail("The database file was not found");
  if (folder.empty()) return Fail("No backup folder");
  std::string source = BackupFilePath(folder);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return Fail("No backup file " + source);
  if (SameFile(source, databaseFile)) return Fail(source + " is the database file itself");
  // A database file that is a link is restored where the link points; the link stays.
  std::string target = databaseFile;
  if (fs::is_symlink(databaseFile, ec)) {
    fs::path real = fs::canonical(databaseFile, ec);
    if (ec)
      return Fail("The database file " + databaseFile + " is a link to " +
                  fs::read_symlink(databaseFile, ec).string() + ", which does not exist");
    if (!fs::is_regular_file(real, ec))
      return Fail("The database file " + databaseFile + " is a link to " + real.string() + ", which is not a file");
    target = real.string();
  }
  // The backup's own unfinished transaction would be lost by copying the file alone.
  if (std::string journal = JournalBeside(source); !journal.empty())
    return Fail(source + " was not restored: an unfinished transaction lies beside it (" + journal + ")");
  if (std::string why = HeaderProblem(source); !why.empty()) return Fail(source + " was not restored: " + why);
  // The restored file keeps the permissions the database file had.
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return CopyOver(source, SQLITE_OPEN_READONLY, target, mode, [&](const std::string& copy) {
    std::string why = CheckStatementDatabase(copy);
    RemoveStaleJournals(copy, &why);
    return why.empty() ? why : source + " was not restored: " + why;
  });
}

}  // namespace vtm::core
