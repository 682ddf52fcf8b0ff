// The File table's rows as an installer call carries them out; the patch reads them too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wyx::msi::detail {

class Session;

struct FileRow {
  std::string key, name, target;
  uint64_t size = 0;
  int sequence = 0;
  bool compressed = true;
  std::string sourceDirKey;
  std::filesystem::path staged;
  std::string cabinet;  // set when the file is written from its cabinet straight into place
  bool placed = false;
};

// The files of the session's chosen components in sequence order, with their target paths
// (which also go into the session's file paths for formatted texts).
std::vector<FileRow> SelectedFiles(Session& s);

// The folders in the global assembly cache of the package's machine-wide .NET assemblies, by
// component: their files go there instead of into the component's folder (action_assembly.cpp).
// `strict`: a strong name that cannot name its folder fails the call when its component is one
// this call installs; otherwise that assembly is left out.
std::map<std::string, std::string> GlobalAssemblyFolders(Session& s, bool strict);

}  // namespace wyx::msi::detail
