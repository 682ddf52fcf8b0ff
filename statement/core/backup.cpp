// Backup and restore of the database file: copy to a private temporary file beside the target,
// flush it, check it (restore), then rename it over the target and flush the folder.
#include "statement/core/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "statement/core/database.h"

namespace vtm::core {
namespace fs = std::filesystem;

namespace {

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
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// A temporary file in a folder that is removed unless Keep() ran.
class TempFile {
 public:
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Creates folder/.vtm.ABS.XXXXXX with mode 0600; false with *detail on failure.
  bool Create(const fs::path& folder, std::string* detail) {
    std::string tmpl = (folder / ".vtm.ABS.XXXXXX").string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
      *detail = ErrnoText("Cannot create a file in", folder.string());
      return false;
    }
    fd_ = fd;
    path_ = tmpl;
    return true;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool CloseFd(std::string* detail) {
    int f = fd_;
    fd_ = -1;
    if (::close(f) != 0) {
      *detail = ErrnoText("Cannot write", path_);
      return false;
    }
    return true;
  }
  void Keep() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// Copies the source's bytes into the open temporary file and flushes them to disk.
bool CopyInto(const std::string& source, TempFile& tmp, std::string* detail) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    *detail = ErrnoText("Cannot open", source);
    return false;
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *detail = source + " is not a file";
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *detail = ErrnoText("Cannot read", source);
      return false;
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(tmp.fd(), buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        *detail = ErrnoText("Cannot write", tmp.path());
        return false;
      }
      off += w;
    }
  }
  if (::fsync(tmp.fd()) != 0) {
    *detail = ErrnoText("Cannot flush", tmp.path());
    return false;
  }
  return true;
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

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

CopyOutcome Fail(std::string detail) { return {false, std::move(detail)}; }

// The shared copy: source into a temporary file beside target, `check` on the copy, then the
// rename over target.
template <class Check>
CopyOutcome CopyOver(const std::string& source, const std::string& target, mode_t mode, Check check) {
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  std::string detail;
  TempFile tmp;
  if (!tmp.Create(folder, &detail)) return Fail(detail);
  if (::fchmod(tmp.fd(), mode) != 0) return Fail(ErrnoText("Cannot set the mode of", tmp.path()));
  if (!CopyInto(source, tmp, &detail)) return Fail(detail);
  if (!tmp.CloseFd(&detail)) return Fail(detail);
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
  {
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return ErrnoText("cannot open", path);
    char head[16] = {};
    if (::read(in.get(), head, sizeof head) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, "SQLite format 3", 16) != 0)
      return "it is not a statement database";
  }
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
  return CopyOver(databaseFile, target, 0600, [](const std::string&) { return std::string(); });
}

CopyOutcome RestoreDatabaseFile(const std::string& folder, const std::string& databaseFile) {
  if (databaseFile.empty()) return Fail("The database file was not found");
  if (folder.empty()) return Fail("No backup folder");
  std::string source = BackupFilePath(folder);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return Fail("No backup file " + source);
  if (SameFile(source, databaseFile)) return Fail(source + " is the database file itself");
  // The restored file keeps the permissions the database file had.
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(databaseFile.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return CopyOver(source, databaseFile, mode, [&](const std::string& copy) {
    std::string why = CheckStatementDatabase(copy);
    RemoveStaleJournals(copy, &why);
    return why.empty() ? why : source + " was not restored: " + why;
  });
}

}  // namespace vtm::core
