// The CreateFolder and RemoveFile tables: folders the components want (removed again when
// the removal leaves them empty) and files removed by pattern on install or on removal.
#include <algorithm>

#include "platform/msi/actions/action.h"
#include "platform/msi/call/steps.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

}  // namespace

bool RemoveFolderIfEmpty(Session& s, const std::string& folder) {
  auto host = s.machine.files.ToHostPath(folder);
  std::error_code ec;
  if (!host || !win::HostDirectoryExists(*host) || !fs::is_empty(*host, ec)) return false;
  s.journal.Add(UndoRecord{UndoRecord::RemovedFolder, host->string(), {}, {}});
  return fs::remove(*host, ec);
}

namespace {

// Removes the folder when it is empty, then each parent the product created while that one is
// empty too (a RemoveFile row without a file name); journalled.

void RemoveEmptyFolders(Session& s, std::string folder, const std::vector<std::string>& created) {
  auto made = [&created](const std::string& f) {
    for (auto& c : created)
      if (win::EqualsNoCase(win::AddBackslash(c), f)) return true;
    return false;
  };
  for (bool first = true; !folder.empty() && (first || made(folder)); first = false) {
    if (!RemoveFolderIfEmpty(s, folder)) return;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Folder: " + folder);
    std::string parent = win::WindowsFolderPart(win::RemoveBackslash(folder));
    if (parent.empty() || win::EqualsNoCase(parent, folder)) return;
    folder = win::AddBackslash(parent);
  }
}

void RemoveFilesOnInstall(Session& s) {
  auto rows = s.Rows("SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`");
  if (rows.empty()) return;
  s.messages.ActionStart("RemoveFiles", "Removing files");
  for (auto& row : rows) {
    if (row.size() != 5 || !s.components.count(row[1])) continue;
    int mode = ToInt(row[4]);
    if (!(mode & 1)) continue;  // 1 on install, 3 both; 2 (on removal) is kept for the removal
    std::string folder = s.Prop(row[3]);
    if (folder.empty()) continue;
    folder = win::AddBackslash(folder);
    std::string pattern = LongName(row[2]);
    if (pattern.empty()) {
      RemoveEmptyFolders(s, folder, {});  // the folder itself, when empty
      continue;
    }
    if (!IsPlainName(pattern)) s.Fail(1325, "'" + pattern + "' is not a valid file name (RemoveFile '" + row[0] + "').");
    auto list = s.machine.files.ListFolder(folder);
    if (!list) continue;
    for (auto& e : *list) {
      if (e.is_directory() || !win::MatchWildcard(pattern, e.name)) continue;
      s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + e.name + ", Directory: " + folder);
      s.RemoveFile(folder + e.name);
    }
  }
}

void CreateFolders(Session& s) {
  auto rows = s.Rows("SELECT `Directory_`, `Component_` FROM `CreateFolder`");
  s.messages.ActionStart("CreateFolders", "Creating folders");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  for (auto& row : rows) {
    if (row.size() != 2 || !s.components.count(row[1])) continue;
    std::string folder = s.FolderOf(row[0]);
    if (folder.empty()) continue;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Folder: " + folder);
    s.MakeFolders(folder, &s.manifest.folders);
  }
}

// The RemoveFile rows of the components a removal takes out, for the removal (mode 2 or 3): the
// files a pattern names, and the folders of rows without a file name (after the files).
void RemoveFilesOnRemoval(Session& s, std::vector<std::string>& folders) {
  for (auto& row : s.Rows("SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`")) {
    if (row.size() != 5 || !(ToInt(row[4]) & 2) || !s.TakingOut(row[1])) continue;
    std::string folder = s.Prop(row[3]);
    if (folder.empty()) folder = s.FolderOf(row[3]);
    std::string pattern = LongName(row[2]);
    if (folder.empty()) continue;
    folder = win::AddBackslash(folder);
    if (pattern.empty()) {
      folders.push_back(folder);
      continue;
    }
    if (!IsPlainName(pattern)) continue;
    auto list = s.machine.files.ListFolder(folder);
    if (!list) continue;
    for (auto& e : *list)
      if (!e.is_directory() && win::MatchWildcard(pattern, e.name)) {
        s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + e.name + ", Directory: " + folder);
        s.RemoveFile(folder + e.name);
      }
  }
}

void RemoveFolders(Session& s, const std::vector<std::string>& removeFileFolders) {
  s.messages.ActionStart("RemoveFolders", "Removing folders");
  // A folder another product still owns stays; one whose last owner this product was goes, also
  // when another product made it.
  FolderRelease release;
  if (s.mode == Mode::Remove) release = ReleaseFolders(s);
  auto kept = [&release](const std::string& folder) {
    return std::any_of(release.kept.begin(), release.kept.end(),
                       [&](const std::string& k) { return win::EqualsNoCase(k, win::AddBackslash(folder)); });
  };
  for (auto it = s.previous.folders.rbegin(); it != s.previous.folders.rend(); ++it)
    if (!kept(*it)) RemoveFolderIfEmpty(s, *it);
  for (const std::string& folder : release.ownerless) RemoveFolderIfEmpty(s, folder);
  for (auto& folder : removeFileFolders) RemoveEmptyFolders(s, folder, s.previous.folders);
}

class FolderAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    return kTicksPerItem * (s.Rows("SELECT * FROM `CreateFolder`").size() + s.Rows("SELECT * FROM `RemoveFile`").size());
  }
  void Install(Session& s) override {
    RemoveFilesOnInstall(s);
    CreateFolders(s);
  }
  void Remove(Session& s) override {
    std::vector<std::string> folders;
    RemoveFilesOnRemoval(s, folders);
    RemoveFolders(s, folders);
  }
};

}  // namespace

std::unique_ptr<Action> NewFolderAction() { return std::make_unique<FolderAction>(); }

}  // namespace wyx::msi::detail
