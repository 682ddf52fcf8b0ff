// What an archive's own index says before any entry is read: formats that keep a table of
// their entries (zip's central directory at the end) tell the unpacked total without a
// listing pass over every entry.
#pragma once

#include <cstdint>
#include <string>

namespace wyx::archive {

struct IndexTotals {
  std::uint64_t files = 0;      // entries that are neither folders nor links
  std::uint64_t bytes = 0;      // their unpacked sizes, saturating at the 64-bit limit
};

// The totals of a zip archive from its central directory. False when the file is not a zip
// archive, spans several disks, or its directory is damaged: the caller lists it instead.
bool ReadZipIndex(const std::string& path, IndexTotals& out);

}  // namespace wyx::archive
