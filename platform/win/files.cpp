// Whole-file replacement, file copy and folder-tree removal on host paths.
#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace wyx::win {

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

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
    : target_(target.string()), temp_(target_ + ".XXXXXX") {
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

bool ReplacingFile::Commit(mode_t mode) {
  if (error_) return false;
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return Fail(errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  committed_ = true;
  return true;
}

int ReplaceHostFile(const std::filesystem::path& target, std::string_view content, mode_t mode) {
  ReplacingFile out(target);
  if (out.Write(content)) out.Commit(mode);
  return out.error();
}

int CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(in);
    return err;
  }
  ReplacingFile out(to);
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
  out.Commit(mode);
  return out.error();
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

}  // namespace wyx::win
