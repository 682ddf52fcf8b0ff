// Whole-file replacement, file copy and folder-tree removal on host paths.
#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wyx::win {

namespace {

constexpr std::string_view kTempMark = ".~wyx";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pid in a temporary file name of `target` ("<name>.~wyx<pid>.XXXXXX"), or 0 when the name
// is not of that pattern.
pid_t TempOwner(std::string_view entry, std::string_view target) {
  if (entry.size() <= target.size() + kTempMark.size() + 8 || entry.substr(0, target.size()) != target) return 0;
  std::string_view rest = entry.substr(target.size());
  if (rest.substr(0, kTempMark.size()) != kTempMark) return 0;
  rest.remove_prefix(kTempMark.size());
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || rest.size() - dot - 1 != 6) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return static_cast<pid_t>(pid);
}

// When the running process `pid` started (seconds since the epoch), or -1 when unknown.
time_t ProcessStart(pid_t pid) {
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(statFile, line)) return -1;
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(line.substr(paren + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  std::ifstream system("/proc/stat");
  long long boot = -1;
  for (std::string l; std::getline(system, l);)
    if (l.rfind("btime ", 0) == 0) boot = std::strtoll(l.c_str() + 6, nullptr, 10);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || hz <= 0 || ticks == 0) return -1;
  return static_cast<time_t>(boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz)));
}

// A temporary file of ours that no writer will ever rename: its process is gone, or the process
// now bearing its pid started after the file was last written.
bool IsStaleTemp(const struct stat& st, pid_t pid) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || pid == ::getpid()) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const time_t started = ProcessStart(pid);
  return started >= 0 && st.st_mtime < started;
}

// Removes what earlier writers of the files `names` of `folder` killed between writing and
// renaming left beside them (each holds a whole copy of some contents, perhaps private ones):
// one listing of the folder for all of them.
void RemoveStaleTemps(const std::string& folder, const std::vector<std::string>& names) {
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  int scanFd = ::dup(dirFd);
  DIR* dir = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
  if (!dir) {
    if (scanFd >= 0) ::close(scanFd);
    ::close(dirFd);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    pid_t pid = 0;
    for (const std::string& name : names)
      if ((pid = TempOwner(e->d_name, name)) > 0) break;
    struct stat st{};
    if (pid > 0 && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsStaleTemp(st, pid))
      stale.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const auto& s : stale) ::unlinkat(dirFd, s.c_str(), 0);
  ::close(dirFd);
}

// Makes a rename in the folder durable, so that after a power loss the name holds the old file
// or the new one. Best effort: the file itself was synced before the rename.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool HostFileExists(const std::filesystem::path& host) {
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostDirectoryExists(const std::filesystem::path& host) {
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

mode_t NewFileMode() {
  // Read from /proc, because umask() itself can only be read by changing it, which races with
  // other threads.
  static const mode_t mode = [] {
    mode_t m = 022;
    std::ifstream in("/proc/self/status");
    for (std::string l; std::getline(in, l);)
      if (l.rfind("Umask:", 0) == 0) m = mode_t(std::strtoul(l.c_str() + 6, nullptr, 8));
    return mode_t(0666 & ~m);
  }();
  return mode;
}

mode_t InstalledFileMode(std::string_view head) {
  const bool program = head.starts_with("\x7f" "ELF") || head.starts_with("#!");
  return program ? 0755 : 0644;
}

int ApplyInstalledFileMode(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  char head[4];
  ssize_t n;
  do n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  const mode_t mode = InstalledFileMode(std::string_view(head, static_cast<size_t>(n)));
  // Most files were written with the mode already: a change of mode is a write of the inode.
  if ((st.st_mode & 07777) == mode) return 0;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

int ApplyInstalledFileMode(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ApplyInstalledFileMode(fd);
  ::close(fd);
  return err;
}

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
    : target_(target.string()), temp_(target_ + std::string(kTempMark) + std::to_string(::getpid()) + ".XXXXXX") {
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno ? errno : EIO;
    temp_.clear();
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacingFile::Fail(int err) {
  if (!error_) error_ = err ? err : EIO;
  return false;
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (error_) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO);
    done += size_t(n);
  }
  return true;
}

bool ReplacingFile::SetMode(mode_t mode) {
  if (error_) return false;
  return ::fchmod(fd_, mode) == 0 || Fail(errno);
}

bool ReplacingFile::Sync() {
  if (error_) return false;
  return ::fsync(fd_) == 0 || Fail(errno);
}

bool ReplacingFile::Close() {
  if (error_) return false;
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || Fail(errno);
}

bool ReplacingFile::Rename(bool syncFolder) {
  if (error_) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  committed_ = true;
  if (syncFolder) SyncFolder(FolderOf(target_));
  return true;
}

bool ReplacingFile::Commit(mode_t mode, Durability durability) {
  const bool sync = durability == Durability::Synced;
  if (!SetMode(mode) || (sync && !Sync()) || !Close() || !Rename(sync)) return false;
  RemoveStaleTemps(FolderOf(target_), {NameOf(target_)});
  return true;
}

void ReplacingFileSet::Add(std::unique_ptr<ReplacingFile> file, mode_t mode) {
  // The disk may begin writing this file while the next is written; the Commit waits for it.
  if (durability_ == Durability::Synced && file->fd() >= 0 && !file->error())
    ::sync_file_range(file->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  members_.push_back({std::move(file), mode});
}

void ReplacingFileSet::Take(ReplacingFileSet&& other) {
  for (Member& m : other.members_) members_.push_back(std::move(m));
  other.members_.clear();
}

int ReplacingFileSet::Commit() {
  std::vector<Member> members = std::move(members_);
  members_.clear();
  const bool sync = durability_ == Durability::Synced;
  // Every file reaches the disk before any name changes, so a power loss never finds a new name
  // on contents still in flight. The modes come first: a change after a file's flush would make
  // the next flush write the file system's journal again.
  for (Member& m : members)
    if (!m.file->SetMode(m.mode)) return m.file->error();
  for (Member& m : members)
    if ((sync && !m.file->Sync()) || !m.file->Close()) return m.file->error();
  // Each folder, with the names renamed into it, is synced and cleared of stale temporary files
  // once.
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  int err = 0;
  for (Member& m : members) {
    if (!m.file->Rename(false)) {
      err = m.file->error();
      break;
    }
    const std::string folder = FolderOf(m.file->target_);
    auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
    if (it == folders.end()) it = folders.insert(folders.end(), {folder, {}});
    it->second.push_back(NameOf(m.file->target_));
  }
  for (const auto& [folder, names] : folders) {
    if (sync) SyncFolder(folder);
    RemoveStaleTemps(folder, names);
  }
  return err;
}

int ReplaceHostFile(const std::filesystem::path& target, std::string_view content, mode_t mode,
                    Durability durability) {
  ReplacingFile out(target);
  if (out.Write(content)) out.Commit(mode, durability);
  return out.error();
}

int ReplaceHostFile(const std::filesystem::path& target, std::string_view content, mode_t mode,
                    ReplacingFileSet& set) {
  auto out = std::make_unique<ReplacingFile>(target);
  if (!out->Write(content)) return out->error();
  set.Add(std::move(out), mode);
  return 0;
}

namespace {

// Opens the source of a copy: its descriptor, or -1 with the errno of CopyHostFile's contract in
// `err`. Opened without waiting, so that a FIFO cannot hold the copy before the check, and only
// a regular file is taken: a FIFO or a device could feed it without end.
int OpenCopySource(const std::filesystem::path& from, int& err) {
  int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) {
    err = errno;
    return -1;
  }
  struct stat st{};
  const bool statted = ::fstat(in, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode) || ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0) {
    err = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    return -1;
  }
  return in;
}

// Copies the bytes of `in` (closed here) into `out`: 0, or the errno of the failure. The kernel
// copies them itself where it can; the buffer copy takes over from where it stopped.
int CopyInto(int in, ReplacingFile& out) {
  while (!out.error()) {
    const ssize_t n = ::copy_file_range(in, nullptr, out.fd(), nullptr, std::size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) {
      ::close(in);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) break;
    const int err = errno;
    ::close(in);
    return err;
  }
  std::vector<char> buf(1 << 16);
  while (!out.error()) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(in);
      return err;
    }
    if (n == 0) break;
    out.Write(std::string_view(buf.data(), size_t(n)));
  }
  ::close(in);
  return out.error();
}

}  // namespace

int CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode,
                 Durability durability) {
  int err = 0;
  const int in = OpenCopySource(from, err);
  if (in < 0) return err;
  ReplacingFile out(to);
  if ((err = CopyInto(in, out))) return err;
  out.Commit(mode, durability);
  return out.error();
}

int CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode,
                 ReplacingFileSet& set) {
  int err = 0;
  const int in = OpenCopySource(from, err);
  if (in < 0) return err;
  auto out = std::make_unique<ReplacingFile>(to);
  if ((err = CopyInto(in, *out))) return err;
  set.Add(std::move(out), mode);
  return 0;
}

namespace {

// Removes the entries of an open folder; false when something stays.
bool EmptyFolderAt(int dirFd, int depth) {
  if (depth > 256) return false;
  ::fchmod(dirFd, 0700);  // an extracted read-only folder must still give up its entries
  int scanFd = ::dup(dirFd);
  if (scanFd < 0) return false;
  DIR* dir = ::fdopendir(scanFd);
  if (!dir) {
    ::close(scanFd);
    return false;
  }
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(st.st_mode) ? folders : files).push_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const auto& f : files)
    if (::unlinkat(dirFd, f.c_str(), 0) != 0 && errno != ENOENT) ok = false;
  for (const auto& d : folders) {
    int sub = ::openat(dirFd, d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ok = false;
      continue;
    }
    ok = EmptyFolderAt(sub, depth + 1) && ok;
    ::close(sub);
    if (::unlinkat(dirFd, d.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
  }
  return ok;
}

}  // namespace

bool RemoveHostTree(const std::filesystem::path& folder) {
  // A few passes: an entry another process adds meanwhile is caught by the next one.
  for (int pass = 0; pass < 3; ++pass) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    EmptyFolderAt(fd, 0);
    ::close(fd);
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) return true;
  }
  return false;
}

int ReadRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& content) {
  content.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st{};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err == 0 && static_cast<std::uint64_t>(st.st_size) > limit) err = EFBIG;
  if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  char buf[1 << 16];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if (content.size() + static_cast<std::size_t>(n) > limit) err = EFBIG;  // it grew meanwhile
    else content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err != 0) content.clear();
  return err;
}

std::optional<std::string> HostEntryIdentity(const std::filesystem::path& host) {
  struct statx st{};
  if (::statx(AT_FDCWD, host.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
  std::string out = std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor) + ":" + std::to_string(st.stx_ino);
  if (st.stx_mask & STATX_BTIME) out += "@" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
  return out;
}

int StoreFileState(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return errno;
  return S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

int OpenAppendLog(const std::filesystem::path& file, mode_t mode) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st{};
  const int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
  ::close(fd);
  errno = err ? err : EINVAL;
  return -1;
}

std::string ReadFailureText(int error, std::size_t limit) {
  switch (error) {
    case EINVAL: return "not a regular file";
    case EISDIR: return "a folder, not a file";
    case EFBIG: return "larger than " + std::to_string(limit) + " bytes";
    default: return std::strerror(error);
  }
}

namespace {

constexpr const char* kOwnerMark = ".wyx-owner";

// The names mkdtemp makes from `prefix`: the prefix and six letters or digits.
bool IsMadeName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The latest inode change in the tree of `dirFd`, itself included, or -1 when some of it cannot
// be read. Change times, not modification times: an extraction gives its files the archive's
// times, and no program can set a change time back.
time_t NewestChangeAt(int dirFd, int depth) {
  struct stat self{};
  if (depth > 256 || ::fstat(dirFd, &self) != 0) return -1;
  time_t newest = self.st_ctime;
  int scanFd = ::dup(dirFd);
  DIR* dir = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
  if (!dir) {
    if (scanFd >= 0) ::close(scanFd);
    return -1;
  }
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      newest = -1;
      break;
    }
    time_t changed = st.st_ctime;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      changed = sub < 0 ? -1 : NewestChangeAt(sub, depth + 1);
      if (sub >= 0) ::close(sub);
    }
    if (changed < 0) {
      newest = -1;
      break;
    }
    newest = std::max(newest, changed);
  }
  ::closedir(dir);
  return newest;
}

bool IsInside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Whether a process that this user can see has a file open in `folder` (an absolute path
// without links), works in it, or maps a file from it. Processes of other users cannot reach a
// private folder of ours.
bool FolderInUse(const std::string& folder) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  bool used = false;
  auto pointsInside = [&](const std::string& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string t(target, static_cast<size_t>(n));
    return t == folder || IsInside(t, folder);
  };
  while (!used) {
    dirent* e = ::readdir(proc);
    if (!e) break;
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    used = pointsInside(base + "/cwd") || pointsInside(base + "/root");
    if (DIR* fds = used ? nullptr : ::opendir((base + "/fd").c_str())) {
      while (dirent* f = ::readdir(fds))
        if (f->d_name[0] != '.' && pointsInside(base + "/fd/" + f->d_name)) {
          used = true;
          break;
        }
      ::closedir(fds);
    }
    if (!used) {
      std::ifstream maps(base + "/maps");
      for (std::string line; !used && std::getline(maps, line);) {
        const size_t slash = line.find('/');
        used = slash != std::string::npos && IsInside(line.substr(slash), folder);
      }
    }
  }
  ::closedir(proc);
  return used;
}

// A folder that an older version made without a mark: exactly the pattern, this user's, mode
// 0700 as mkdtemp makes it, unchanged for `minAge` seconds throughout, and used by no process.
// Anything less certain may be the user's and stays.
bool IsAbandonedUnmarked(const std::string& folder, const struct stat& st, time_t minAge) {
  if ((st.st_mode & 07777) != 0700) return false;
  if (std::time(nullptr) - st.st_ctime < minAge) return false;  // its tree is at least as new
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const time_t newest = NewestChangeAt(fd, 0);
  ::close(fd);
  if (newest < 0 || std::time(nullptr) - newest < minAge) return false;
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return false;
  const std::string canonical = real;
  std::free(real);
  return !FolderInUse(canonical);
}

}  // namespace

std::string MakeOwnedFolder(const std::string& parent, const std::string& prefix) {
  std::string folder = parent + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(folder.data())) return {};
  const std::string mark = folder + "/" + kOwnerMark;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const std::string pid = std::to_string(::getpid());
  const bool written = fd >= 0 && ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
  if (fd >= 0) ::close(fd);
  if (!written) {
    RemoveHostTree(folder);
    return {};
  }
  return folder;
}

void RemoveAbandonedFolders(const std::string& parent, const std::string& prefix, time_t unmarkedMinAge) {
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return;
  std::vector<std::string> abandoned;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsMadeName(name, prefix)) continue;
    const std::string folder = parent + "/" + name;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A folder whose mark names its owner is judged by its owner; the mark's time is when the
    // owner made it, which tells a reused pid from the owner.
    const std::string mark = folder + "/" + kOwnerMark;
    const int fd = ::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && IsAbandonedUnmarked(folder, st, unmarkedMinAge)) abandoned.push_back(folder);
      continue;
    }
    char buf[24] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    struct stat markStat{};
    const bool statted = ::fstat(fd, &markStat) == 0;
    ::close(fd);
    if (n <= 0 || !statted) continue;
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    if (pid <= 0 || end != buf + n) continue;
    if (IsStaleTemp(markStat, static_cast<pid_t>(pid))) abandoned.push_back(folder);
  }
  ::closedir(dir);
  for (const auto& folder : abandoned) RemoveHostTree(folder);
}

}  // namespace wyx::win
