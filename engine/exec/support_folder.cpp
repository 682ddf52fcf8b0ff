// Creating, filling and removing the support folder on the host.
#include "engine/exec/support_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace wyx::exec {

namespace {

// Removes the entries of an open folder; false when something stays.
bool EmptyFolderAt(int dirFd, int depth) {
  if (depth > 256) return false;
  ::fchmod(dirFd, 0700);  // an extracted read-only folder must still give up its entries
  // The scan runs on a duplicate because closedir closes the descriptor fdopendir took; dirFd
  // stays open for the fstatat, unlinkat and openat calls below, and the caller closes it.
  int scanFd = ::dup(dirFd);
  if (scanFd < 0) return false;
  DIR* dir = ::fdopendir(scanFd);
  if (!dir) {
    ::close(scanFd);
    return false;
  }
  // Names are collected first and removed only after the scan, so nothing is deleted while readdir
  // still walks the folder.
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a file, so it is unlinked and never
    // entered; an entry that cannot be examined is skipped.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(st.st_mode) ? folders : files).push_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const auto& f : files)
    if (::unlinkat(dirFd, f.c_str(), 0) != 0 && errno != ENOENT) ok = false;
  for (const auto& d : folders) {
    // O_NOFOLLOW makes the open fail if a link now stands where the folder was, so the recursion
    // never leaves the tree; the folder then counts as left behind.
    int sub = ::openat(dirFd, d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ok = false;
      continue;
    }
    // The recursive call comes before `&& ok`, so it still runs after earlier failures.
    ok = EmptyFolderAt(sub, depth + 1) && ok;
    ::close(sub);
    // A sub-folder that could not be emptied fails here with ENOTEMPTY and keeps ok false.
    if (::unlinkat(dirFd, d.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
  }
  return ok;
}

}  // namespace

std::string CreateSupportFolder(const win::FileSystem& files, const std::string& tempFolder,
                                std::string& hostPath, int limit) {
  for (int n = 1; n <= limit; ++n) {
    const std::string win = tempFolder + "wyx" + std::to_string(n);
    auto host = files.ToHostPath(win);
    // A name that cannot be mapped to the host ends the search at once instead of trying the next
    // number.
    if (!host) throw std::runtime_error(host.error());
    // mkdir claims the number: it fails with EEXIST for any existing entry. With wyx1 taken, n = 2
    // returns tempFolder + "wyx2\".
    if (::mkdir(host->c_str(), 0700) == 0) {
      hostPath = host->string();
      return win + "\\";
    }
    if (errno != EEXIST) throw std::runtime_error(win + ": " + std::strerror(errno));
  }
  throw std::runtime_error("No free support folder " + tempFolder + "wyx1 to wyx" + std::to_string(limit));
}

bool RemoveFolderTree(const std::string& hostPath) {
  // Only rmdir decides success; the result of emptying is ignored, and each pass reopens the
  // folder in case entries appeared or failed before.
  for (int pass = 0; pass < 3; ++pass) {
    // With O_NOFOLLOW, a link at hostPath fails to open with an error other than ENOENT, so the
    // answer is false and the link's target is untouched.
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    EmptyFolderAt(fd, 0);
    ::close(fd);
    if (::rmdir(hostPath.c_str()) == 0 || errno == ENOENT) return true;
  }
  return false;
}

// Copies in 64 KiB blocks, retrying on EINTR and finishing partial writes. The target is created
// with mode 0644 or truncated, and a link there is refused. False when either open, a read, a
// write or the final close fails.
bool CopyHostFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write that returns 0 counts as a failure, so the loop cannot spin.
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // A delayed write error can first show up in close, so its result counts.
  if (::close(out) != 0) ok = false;
  return ok;
}

// Records the entry's device and inode (lstat, so a link's own identity). If lstat fails nothing
// is recorded and a later Remove does nothing.
void CreatedFolder::Remember(const std::string& hostPath) {
  struct stat st{};
  if (::lstat(hostPath.c_str(), &st) != 0) return;
  host_ = hostPath;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

// The tree goes only if the path is still a directory with the recorded identity. Anything else
// now at the path is left alone. The reset makes a second call do nothing.
void CreatedFolder::Remove() {
  if (host_.empty()) return;
  struct stat st{};
  if (::lstat(host_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
    RemoveFolderTree(host_);
  *this = CreatedFolder{};
}

}  // namespace wyx::exec
