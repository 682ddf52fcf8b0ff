// Destination tree of an extraction: no-follow walks, private temporary names, rename on commit.
#include "platform/archive/safe_tree.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/text.h"

namespace wyx::archive {

// Splits an entry name at '/' or '\' into its components, dropping empty and "." parts. It answers
// false for an absolute name, a drive-letter name, any ".." part or a name with nothing left. For
// example, "a//./b\c" gives {"a","b","c"}, while "a/../b" is refused even though it would stay
// inside.
bool SplitEntryPath(std::string_view path, std::vector<std::string>& components) {
  components.clear();
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // drive letter
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") return false;
    if (!part.empty() && part != ".") components.push_back(part);
    part.clear();
    return true;
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  if (!flush()) return false;
  return !components.empty();
}

// Checks only the text of the target and reads nothing on disk. From link {"a","l"} the depth
// starts at 1, so "../x" goes to 0 and then 1 and is accepted. From link {"l"} the depth starts at
// 0, so ".." takes it to -1 and the target is refused.
bool LinkStaysInside(const std::vector<std::string>& linkComponents, std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
  if (target.size() >= 2 && target[1] == ':') return false;
  // The link's own folder is where its target starts.
  long depth = static_cast<long>(linkComponents.size()) - 1;
  std::string part;
  auto step = [&]() -> bool {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    part.clear();
    return true;
  };
  for (char c : target) {
    if (c == '/' || c == '\\') {
      if (!step()) return false;
    } else {
      part += c;
    }
  }
  return step();
}

// ASCII letters are folded, so "Dir/File" and "dir/FILE" share the key "dir/file".
std::string EntryKey(const std::vector<std::string>& components) {
  std::string key;
  for (const auto& c : components) {
    if (!key.empty()) key += '/';
    key += win::ToLowerAscii(c);
  }
  return key;
}

SafeTree::~SafeTree() {
  if (cachedFd_ >= 0) ::close(cachedFd_);
  if (rootFd_ >= 0) ::close(rootFd_);
}

bool SafeTree::Open(const std::string& destination) {
  if (destination.empty()) {
    errno = ENOENT;
    return false;
  }
  // Create missing parents; the destination itself is the caller's choice, links included.
  // A destination that is there already (the setup's support folder) is opened at once.
  rootFd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Tries each prefix in turn. For "/a/b/c" that is "/a", then "/a/b", then "/a/b/c". A failed
  // mkdir is not checked here; the open that follows decides.
  if (rootFd_ < 0 && errno == ENOENT) {
    std::string prefix;
    size_t pos = 0;
    while (pos != std::string::npos) {
      pos = destination.find('/', pos + 1);
      prefix = destination.substr(0, pos);
      if (!prefix.empty()) ::mkdir(prefix.c_str(), 0755);
    }
    rootFd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  root_ = destination;
  return rootFd_ >= 0;
}

// Walks every component but the last with O_NOFOLLOW, so a folder that is a link ends the walk
// with -1. The descriptor returned stays owned by the tree: it is either rootFd_ or the cached
// one, which is closed when the next different key replaces it or when the tree is destroyed.
int SafeTree::Parent(const std::vector<std::string>& components, bool create) {
  std::string key;
  for (size_t i = 0; i + 1 < components.size(); ++i) key += components[i] + '/';
  if (key.empty()) return rootFd_;
  if (cachedFd_ >= 0 && key == cachedKey_) return cachedFd_;
  int fd = rootFd_;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const char* name = components[i].c_str();
    int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder made here is opened again with O_NOFOLLOW, so a link put in its place meanwhile is
    // still refused.
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(fd, name, 0755) != 0 && errno != EEXIST) next = -1;
      next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Intermediate descriptors are closed as the walk moves down; the root's never is.
    if (fd != rootFd_) ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  if (cachedFd_ >= 0) ::close(cachedFd_);
  cachedFd_ = fd;
  cachedKey_ = key;
  return fd;
}

bool SafeTree::MakeFolders(const std::vector<std::string>& components) {
  std::vector<std::string> withLeaf = components;
  withLeaf.emplace_back(".");  // so that Parent() walks every component
  return Parent(withLeaf, true) >= 0;
}

// Opens a fresh descriptor on every call, starting from a copy of the root. The caller must close
// it. The answer is -1 when any of the first `count` names is missing or is a link.
int SafeTree::OpenFolder(const std::vector<std::string>& components, size_t count) {
  int fd = ::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; i < count && fd >= 0; ++i) {
    const int next = ::openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Resolves the target as the kernel would from the link's folder, following links that exist on
// disk and taking missing names as plain folders. For example, link {"a","l"} with target "../b/x"
// and no "b": ".." leaves `at` empty, "b" and "x" go to `missing`, and the result is "../b/x". It
// answers false when the path climbs above the root, meets an absolute link, or follows more than
// 40 links.
bool SafeTree::ResolveLink(const std::vector<std::string>& linkComponents, std::string_view target,
                           std::string& canonical) {
  constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup
  if (linkComponents.empty() || target.empty() || target.front() == '/') return false;
  // The link's own folder is a chain of real folders (Parent() follows no link), so ".." from
  // there climbs as the text says; only links met on the way can lead elsewhere.
  const std::vector<std::string> home(linkComponents.begin(), linkComponents.end() - 1);
  std::vector<std::string> at = home;  // real folders (or a last non-folder) reached so far
  std::vector<std::string> missing;    // names below `at` that do not exist yet
  std::deque<std::string> pending;
  auto prepend = [&pending](std::string_view text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
      if (c == '/') parts.emplace_back();
      else parts.back() += c;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
  };
  prepend(target);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!missing.empty()) missing.pop_back();
      else if (at.empty()) return false;  // above the root
      else at.pop_back();
      continue;
    }
    if (!missing.empty()) {
      missing.push_back(name);
      continue;
    }
    // The link's own name stands for the link about to be made, so its target text replaces
    // whatever is on disk there. Each such step counts as one more link.
    if (at == home && name == linkComponents.back()) {  // the link itself, which replaces any old entry
      if (++links > kMaxLinks) return false;
      prepend(target);
      continue;
    }
    const int dir = OpenFolder(at, at.size());
    struct stat st{};
    const bool exists = dir >= 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
      char text[4096];
      const ssize_t n = ::readlinkat(dir, name.c_str(), text, sizeof text);
      ::close(dir);
      // A target of 4096 bytes or more could have been cut short, so it is refused along with
      // absolute ones.
      if (n <= 0 || static_cast<size_t>(n) >= sizeof text || text[0] == '/' || ++links > kMaxLinks) return false;
      prepend(std::string_view(text, static_cast<size_t>(n)));
      continue;
    }
    if (dir >= 0) ::close(dir);
    (exists ? at : missing).push_back(name);
  }
  // The same place, said from the link's folder through real folders only.
  at.insert(at.end(), missing.begin(), missing.end());
  // Drops the shared leading folders. What is left of `home` becomes ".." steps, and the rest of
  // `at` is appended.
  size_t common = 0;
  while (common < home.size() && common < at.size() && home[common] == at[common]) ++common;
  canonical.clear();
  for (size_t i = common; i < home.size(); ++i) canonical += canonical.empty() ? ".." : "/..";
  for (size_t i = common; i < at.size(); ++i) (canonical += canonical.empty() ? "" : "/") += at[i];
  if (canonical.empty()) canonical = ".";
  return true;
}

// O_EXCL and O_NOFOLLOW mean an existing file or link is never opened. Only EEXIST leads to
// another name, at most 100 times; any other error returns -1 at once.
int SafeTree::CreateTemp(int parentFd, std::string& tempName, unsigned mode) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = ".wyx-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_) + "-" +
               std::to_string(rng() & 0xFFFFFF);
    int fd = ::openat(parentFd, tempName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Both names are in the same folder, so the rename replaces an existing entry in one step. When it
// fails, the temporary file is removed.
bool SafeTree::Commit(int parentFd, const std::string& tempName, const std::string& name) {
  if (::renameat(parentFd, tempName.c_str(), parentFd, name.c_str()) == 0) return true;
  Discard(parentFd, tempName);
  return false;
}

void SafeTree::Discard(int parentFd, const std::string& tempName) {
  ::unlinkat(parentFd, tempName.c_str(), 0);
}

}  // namespace wyx::archive
