// The journal of one installer call: every change registers its undo, and a cancel or a failure
// runs them last first; beside it the work folder that holds the call's staged files and the
// backups those undos put back.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wyx::msi::detail {

class Messages;

class Journal {
 public:
  explicit Journal(Messages& messages) : messages_(messages) {}

  void Add(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
  void Reserve(size_t more) { steps_.reserve(steps_.size() + more); }
  // Keeps every change made so far: nothing is undone any more.
  void Keep() { steps_.clear(); }
  // Undoes every change, last first. An undo that the registry store refuses leaves that one
  // change, says so in the log, and the rest are still undone.
  void Rollback();

 private:
  Messages& messages_;
  std::vector<std::function<void()>> steps_;
};

// The work folder (staging and backups), made on first use inside the machine root so that
// renames into place stay on one disk, and removed with everything in it at the call's end.
class WorkFolder {
 public:
  explicit WorkFolder(std::filesystem::path rootDir) : rootDir_(std::move(rootDir)) {}
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The folder; a Failure (1632) when it cannot be made.
  const std::filesystem::path& Path();
  // A new name in it: `kind` followed by a number of this call.
  std::filesystem::path NewName(const std::string& kind) { return Path() / (kind + std::to_string(++count_)); }
  // A new number of this call, for names in the folder's own subfolders.
  int NextNumber() { return ++count_; }

 private:
  std::filesystem::path rootDir_;
  std::filesystem::path path_;
  int count_ = 0;
};

}  // namespace wyx::msi::detail
