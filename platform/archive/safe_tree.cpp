// Destination tree of an extraction: no-follow walks, private temporary names, rename on commit.
#include "platform/archive/safe_tree.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/text.h"

namespace wyx::archive {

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
  std::string prefix;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = destination.find('/', pos + 1);
    prefix = destination.substr(0, pos);
    if (!prefix.empty()) ::mkdir(prefix.c_str(), 0755);
  }
  rootFd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  root_ = destination;
  return rootFd_ >= 0;
}

int SafeTree::Parent(const std::vector<std::string>& components, bool create) {
  std::string key;
  for (size_t i = 0; i + 1 < components.size(); ++i) key += components[i] + '/';
  if (key.empty()) return rootFd_;
  if (cachedFd_ >= 0 && key == cachedKey_) return cachedFd_;
  int fd = rootFd_;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const char* name = components[i].c_str();
    int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(fd, name, 0755) != 0 && errno != EEXIST) next = -1;
      next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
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

bool SafeTree::Commit(int parentFd, const std::string& tempName, const std::string& name) {
  if (::renameat(parentFd, tempName.c_str(), parentFd, name.c_str()) == 0) return true;
  Discard(parentFd, tempName);
  return false;
}

void SafeTree::Discard(int parentFd, const std::string& tempName) {
  ::unlinkat(parentFd, tempName.c_str(), 0);
}

}  // namespace wyx::archive
