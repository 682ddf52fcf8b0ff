// The product's record for maintenance after "Apply Changes": the setup copied into the product
// cache with its state, property log, pin list and language, the uninstall entries and the
// engine's cache key after an install or advertise; all of it taken away again after a removal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::exec {

class CommandContext;

// Copies the setup into the cache folder and writes the registry entries. A cache folder that
// cannot be made, or an engine that cannot be copied into it, leaves the registry untouched
// (the trace says why): an uninstall entry that starts nothing is worse than none.
void RegisterInstalledProduct(CommandContext& context, bool advertised);
// Empties and removes the cache folder (kept with SAVEDATA "TRUE") and deletes the uninstall
// entry and the cache key under both registry roots.
void RemoveInstalledProduct(CommandContext& context);

// Why a cache folder may not be written or removed: "" when it may. The codes come from files a
// user can edit, so a removal only ever takes a folder named by a braced GUID inside the cache
// root, and the title names an uninstall entry of its own.
std::string CacheFolderRefusal(std::string_view cacheRoot, std::string_view revisionCode,
                               std::string_view productCode, std::string_view title);
// The index-th (0-based) dot-separated part of a version as a number; 0 when it is missing or
// is not a number that fits.
std::uint32_t VersionPart(std::string_view version, int index);

}  // namespace wyx::exec
