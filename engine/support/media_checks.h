// What the engine asks of files and media before it uses them: a file's size and whether the
// removable medium the setup started from is gone.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/paths.h"

namespace wyx::support {

// Size of the first entry that matches the path (a pattern may hold wildcards), 0 when none.
uint64_t GetFileSize64(const win::FileSystem& files, std::string_view path);
// The drive of exeDir (EXEDIR) is not a fixed drive and the folder no longer exists.
bool IsRemovableMediaGone(const win::FileSystem& files, std::string_view exeDir);

}  // namespace wyx::support
