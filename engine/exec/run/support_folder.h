// The support folder of a run: its creation under TEMP, the copy of the package into it, and
// its removal at the end of the run (only the very folder this run made).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/win/paths.h"

namespace wyx::exec {

// The support folder is TEMP + "wyx" + N for the first N (1..kMaxSupportFolders) whose mkdir
// succeeds; beyond that the start-up fails with a runtime error.
inline constexpr int kMaxSupportFolders = 10000;

// Creates the support folder: TEMP (a Windows folder with trailing backslash) + "wyx" + N, mode
// 0700, for the first N from 1 whose mkdir succeeds; never reuses a folder that exists. Returns
// the Windows path with trailing backslash and sets `hostPath`. Raises std::runtime_error after
// `limit` numbers or when mkdir fails for another reason than an existing entry.
std::string CreateSupportFolder(const win::FileSystem& files, const std::string& tempFolder,
                                std::string& hostPath, int limit = kMaxSupportFolders);
// Empties and removes a folder (win::RemoveHostTree): links are removed, never followed; a
// folder that is itself a link is left alone. True when the folder is gone.
bool RemoveFolderTree(const std::string& hostPath);

// The support folder a run created, as the host knows it: removed at the end only while the
// same folder (device and inode) is still there, so a folder or link put in its place stays.
class CreatedFolder {
 public:
  // Notes the folder just created (nothing when it cannot be looked at).
  void Remember(const std::string& hostPath);
  // Removes it when it is still the folder remembered, then forgets it.
  void Remove();

 private:
  std::string host_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace wyx::exec
