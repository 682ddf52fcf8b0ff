// Writing archive entries under a destination folder without ever leaving it: every folder is
// opened relative to its parent without following links, files land by rename from a private
// temporary name, so an entry never writes through a link or leaves a half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::archive {

// Splits an entry path into its components ("\" and "/" both separate). False for an empty
// path, an absolute one ("/x", "\x", "C:..."), or one with a ".." component; "." and empty
// components are dropped.
bool SplitEntryPath(std::string_view path, std::vector<std::string>& components);

// True when a link stored at `linkComponents` with the text `target` resolves inside the tree.
bool LinkStaysInside(const std::vector<std::string>& linkComponents, std::string_view target);

// Lower-cased path with "/" between components: the key that matches listing names.
std::string EntryKey(const std::vector<std::string>& components);

class SafeTree {
 public:
  SafeTree() = default;
  ~SafeTree();
  SafeTree(const SafeTree&) = delete;
  SafeTree& operator=(const SafeTree&) = delete;

  // Opens (creating it with its parents) the destination folder. False with errno set.
  bool Open(const std::string& destination);
  const std::string& Root() const { return root_; }

  // The folder of components[0..n-1] (n = size - 1 for an entry's parent), created when
  // `create`; -1 when a component is a link, not a folder, or cannot be made. The descriptor
  // belongs to the tree.
  int Parent(const std::vector<std::string>& components, bool create);
  bool MakeFolders(const std::vector<std::string>& components);

  // Where a link stored at `linkComponents` with the text `target` really leads: the target is
  // walked through the tree as the kernel would walk it, following the links already in it, so
  // a chain of links that each look harmless cannot climb out. Fills `canonical` with a link
  // text that leads to the same place through real folders only (a missing name followed by
  // ".." is dropped with it), so later entries cannot change where the link leads. False when
  // the target leaves the tree, is absolute, or loops.
  bool ResolveLink(const std::vector<std::string>& linkComponents, std::string_view target,
                   std::string& canonical);

  // A fresh private file in `parentFd` for the data of `name`; returns its descriptor and
  // fills `tempName`.
  int CreateTemp(int parentFd, std::string& tempName, unsigned mode);
  // Moves the temporary file (or link) over `name`; false (temp removed) when that fails.
  bool Commit(int parentFd, const std::string& tempName, const std::string& name);
  void Discard(int parentFd, const std::string& tempName);

 private:
  // A new descriptor of the folder components[0..count-1], opened without following links.
  int OpenFolder(const std::vector<std::string>& components, size_t count);

  int rootFd_ = -1;
  std::string root_;
  std::string cachedKey_;
  int cachedFd_ = -1;
  std::uint64_t counter_ = 0;
};

}  // namespace wyx::archive
