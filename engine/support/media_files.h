// Moving media trees and copying single files into the engine cache. Both replace what they
// write so that an interruption leaves the old file or tree or the new one, never a mix inside
// one file: files are written beside their target and renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "engine/support/file_routines.h"

namespace wyx::support {

// Moves (or copies) every file under `source` to the same relative place under `destination`,
// replacing files that are there already (read-only ones too) and keeping the others.
// A destination that does not exist yet is built beside itself and renamed into place whole, so
// it appears complete or not at all. Before anything is touched every source file must be
// readable: otherwise false, the source tree left as it is. Later failures return false at once;
// files handled before stay where they are. After a move the source folder is removed.
bool MoveFolderTree(const Machine& machine, std::string_view source, std::string_view destination, bool move);

// Moves or copies one file over `destination` (replaced whole, its read-only state no obstacle);
// the destination's folder must exist. False when it fails; a failed move leaves the source.
bool ReplaceFile(const Machine& machine, std::string_view source, std::string_view destination, bool move);

// Copies `source` over `destination` when their sizes differ (a missing file counts as 0 bytes);
// the destination's folder is created first and its compression set to `compress`. Nothing when
// the destination has no drive part. True when the destination now has the source's size.
bool CacheCopyFile(const Machine& machine, std::string_view source, std::string_view destination, bool compress);

}  // namespace wyx::support
