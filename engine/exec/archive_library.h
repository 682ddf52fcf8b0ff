// The start-up's binding of the archive library wyx.lib: loaded by path from beside the engine
// (dlopen) and reached through the two exports the start-up calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/archive/wyx_archive.h"

namespace wyx::exec {

class ArchiveLibrary {
 public:
  ArchiveLibrary() = default;
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;
  ~ArchiveLibrary();

  // Loads the library once; false when it cannot be loaded or lacks an export.
  bool Load(const std::string& hostPath);

  // Every entry of the archive into `destination`, existing files overwritten, the archive's
  // folders kept. False with `error` set ("#" + the library's error code, or why the library is
  // missing) when it fails.
  bool ExtractAll(const std::string& archive, const std::string& destination, std::string& error);

 private:
  void* handle_ = nullptr;
  decltype(&::ExtractArchive) extract_ = nullptr;
  decltype(&::GetLastArchiveError) error_ = nullptr;
};

}  // namespace wyx::exec
