// The product's record for maintenance after "Apply Changes": the setup copied into the product
// cache with its state, property log, pin list and language, the uninstall entries and the
// engine's cache key after an install or advertise; all of it taken away again after a removal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wyx::exec {

class CommandContext;
class CacheStaging;

// The setup's own files (the engine, its resource archive and package, wyx.lib, the splash and
// the engine's modules) copied into the product cache while the installer call runs, on a
// thread of their own, so that the disk writes them while the installer works. Nothing of them
// shows in the cache until RegisterInstalledProduct takes them; dropped (the end of the
// command without a registration), they leave the cache as it was. nullptr when the cache
// folder may not be written or cannot be made.
void DropCacheStaging(CacheStaging* staging);  // waits for the copies; removes what was not taken
struct CacheStagingDropper {
  void operator()(CacheStaging* staging) const { DropCacheStaging(staging); }
};
using StagedCopies = std::unique_ptr<CacheStaging, CacheStagingDropper>;
StagedCopies StageSetupCopies(CommandContext& context);

// Copies the setup into the cache folder and writes the registry entries; the copies `staged`
// holds for this cache folder are taken instead of made again. A cache folder that cannot be
// made, or an engine that cannot be copied into it, leaves the registry untouched (the trace
// says why): an uninstall entry that starts nothing is worse than none.
void RegisterInstalledProduct(CommandContext& context, bool advertised, CacheStaging* staged = nullptr);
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
