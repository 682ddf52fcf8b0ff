// The journal of one installer call: every change registers its undo, and a cancel or a failure
// runs them last first; beside it the work folder that holds the call's staged files and the
// backups those undos put back. Every undo is also written to a rollback file in the work folder
// before its change, so that the next call can undo a run that was killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/msi/products/product_store.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"

namespace wyx::msi::detail {

class Messages;
class WorkFolder;

// An undo the rollback file can hold: the kind of change and its host paths.
struct UndoRecord {
  enum Kind : char {
    PlacedFile = 'F',   // a file put in place: it goes
    MadeFolder = 'D',   // a folder made: it goes when empty
    Backup = 'B',       // a file or folder moved to the backups (first) from its place (second)
    Rewritten = 'R',    // a file rewritten (first), its old copy in the backups (second, "" when new)
    RegistryValue = 'V',  // a value (second) of a key (first) set or deleted; `third` holds the
                          // root, the view and the old value ("-" when there was none)
    MadeKey = 'K',        // a registry key (first) made: it goes (when it has no subkeys); `third`
                          // holds the root and the view
    DeletedKey = 'k',     // an empty registry key (first) deleted: it is made again; `third` as above
    RemovedFolder = 'd',  // an empty folder (first) removed: it is made again
    Registered = 'P',     // a product (first) registered with its Uninstall key (second): both go;
                          // `third` holds the Uninstall key's root and view
    Service = 'S',        // a service (first) installed, changed, started, stopped or deleted: it
                          // goes back to `third`, its configuration and state then ("-": none)
  };
  Kind kind;
  std::string first, second, third;
  // Carries the undo out; what is gone already stays gone.
  void Undo(win::Registry& registry, ProductStore& store) const;
  // The record of a registry value's change, with the value it had before.
  static UndoRecord ForValue(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                             const std::optional<win::RegValue>& old);
  // The record of a key made (MadeKey) or deleted (DeletedKey).
  static UndoRecord ForKey(Kind kind, win::RootKey root, win::View view, const std::string& key);
  // The record of a product's first registration, with its Uninstall key ("" for none) there.
  static UndoRecord ForRegistration(const std::string& productCode, win::RootKey root, win::View view,
                                    const std::string& uninstallKey);
  // The record of a change to the service `name`, with its configuration and state before
  // (none when it did not exist).
  static UndoRecord ForService(const std::string& name, const std::optional<win::ServiceConfig>& old, int state);
};

class Journal {
 public:
  Journal(Messages& messages, WorkFolder& work, win::Registry& registry, ProductStore& store)
      : messages_(messages), work_(work), registry_(registry), store_(store) {}
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // An undo, kept in the rollback file as well; added before the change it undoes is made.
  void Add(UndoRecord record);
  // The undos of many changes about to be made, in one write to the rollback file.
  void AddAll(std::vector<UndoRecord> records);
  void Reserve(size_t more) { steps_.reserve(steps_.size() + more); }
  // Keeps every change made so far: nothing is undone any more, and the rollback file goes.
  void Keep();
  // Undoes every change, last first. An undo that the registry store refuses leaves that one
  // change, says so in the log, and the rest are still undone.
  void Rollback();

 private:
  // Appends a line (with its end) to the rollback file; `sync` for a record that a change waits on.
  void Write(const std::string& line, bool sync);
  void Discard();

  Messages& messages_;
  WorkFolder& work_;
  win::Registry& registry_;
  ProductStore& store_;
  std::vector<UndoRecord> steps_;
  static constexpr int kUnusable = -2;  // a record could not be taken back out of the file
  int fd_ = -1;
  off_t size_ = 0;  // the rollback file's length: whole records only
  std::chrono::steady_clock::time_point lastSync_;
};

// Undoes the runs of this machine root that ended without finishing (a killed process): the
// changes in their rollback files, last first, and then their work folders. Called with the
// installer lock held, so that no running call's folder is touched; answers the runs undone.
int RecoverInterruptedRuns(const std::filesystem::path& rootDir, win::Registry& registry, ProductStore& store,
                           Messages& messages);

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
