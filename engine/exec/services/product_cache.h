// The product cache of a setup: where it lives, the state file that remembers the component
// selection and chosen settings, the instance file, the start-of-run bootstrap (first install,
// maintenance, upgrade, new instance), the end-of-run upkeep and the single-instance marker.
//
// State file (text, lines ended by CR LF, UTF-8):
//   names* "$" states* "$" deleted* "$" hidden* "$" locked* "$" (size-name size)* "$"
//   TARGETDIR ALLUSERS STARTMENU data-folder (name value)* "ZELK64WOW" platform
//   "OVERRIDECACHE" value
// Every value is written on one line: CR LF, a lone CR and a lone LF each become "$NEWLINE$".
// All paths here are Windows paths; files are reached through the Windows stand-in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/engine_state.h"
#include "engine/exec/run/ports.h"
#include "platform/win/files.h"

namespace wyx::win {
class Root;
}

namespace wyx::exec {

class SetupRun;

// Values of the run that the cache, the installer commands and the state file share. Reset at
// the start of every run (Reset(); the executor does it with the component model's reset, and
// empties the run's persisted-variable list with it). The 64-bit mode is
// EngineState::InstallPlatform; the variables the state file keeps are
// SetupRun::persistedVariables.
struct ProductRunState {
  // The run's one PropertyLog: the installed product's queued installer properties (name and
  // value lines, newline-encoded), loaded by the bootstrap of a maintenance run and by a patch
  // run, followed by every property this run queues (LogQueuedProperty, install_commands.h).
  std::vector<std::string> PropertyLog;
  std::vector<std::string> PreviousPinList;  // pin requests of the installed product
  std::string MediaRoot;                     // where media lines find their files
  std::string LocalMediaFolder;              // "data\" beside the engine, kept in web/cache mode
  std::string MediaFolder;                   // where "Apply Changes" looks for the original sources
  bool SaveStateInFull = false;              // "Apply Changes" registered the product this run
  bool CacheRemoved = false;                 // the run removed the product and its cache

  void Reset();
};

inline constexpr const char* kEngineCacheKey = "SOFTWARE\\Telvorin\\Quorvane\\Ident.Cache\\";
inline constexpr const char* kInstanceFileName = "instance.dat";
// How the cache's files are written: each replaced whole by a rename, so a reader or a run that
// dies sees it old or new, but not flushed to the disk, as a copy of files is on Windows. Forcing
// its megabytes out made every install wait for the disk as long as the installer worked; after
// a power loss a cached file can be empty, and running the setup again writes the cache anew.
inline constexpr win::Durability kCacheDurability = win::Durability::Unflushed;

// --- where the cache lives ---

// Whether the user is an administrator; false on Windows 9x.
bool IsAdminNT(const win::Root& root);
// Parent of the default TARGETDIR, with "\": the program files folder for administrators and on
// Windows 9x, else the folder that holds the user's documents folder.
std::string DefaultTargetRoot(win::Root& root);
// The cache root: OVERRIDECACHE as it stands; else the parent of the folder named by the engine
// cache key (HKLM, else HKCU) when that folder is named RevisionCode; else the all-users or the
// user's application data folder (Windows 9x: the common files folder), with "\".
std::string GetEngineCacheRoot(SetupRun& run, bool allUsers);
// The run's revision folder name: InstalledRevisionFolder when RunMode is 3, else RevisionCode.
std::string RevisionFolder(const EngineState& state);
// True when the user's own cache holds no state file for this revision.
bool IsFirstInstall(SetupRun& run, const std::string& packagePath);
// The run's state file: the user's cache when it holds one, else the all-users cache, +
// RevisionCode + "\" + base name of the package + ".dat".
std::string StateFilePath(SetupRun& run, const std::string& packagePath);

// --- the state file ---

// full: the whole file (line 10 empty when emptyDataLine). Not full: an existing file keeps its
// component part and four lines after it, and gets the current variables; a file that is not
// whole that far stays as it is; a missing file stays missing. Every save writes a temporary
// file beside the target and renames it over the target; with a set, the file joins it and the
// target is replaced at the set's Commit. Write failures raise std::runtime_error.
void SaveStateFile(SetupRun& run, const std::string& path, bool emptyDataLine, bool full,
                   win::ReplacingFileSet* set = nullptr);
// Nothing when the file is missing. Normal mode adds the lists to the model (sizes to a list
// that is dropped when sizesAside); merge mode takes the saved states of existing components by
// name and replaces the deleted, hidden and locked lists. Then the variables. Only whole lines
// count (a last line without its line end is cut short and ignored), a list section that was
// cut short fills what it reached, and no variable is defined from lines that are not there.
// The 64-bit mode goes to the run's InstallPlatform.
void LoadStateFile(SetupRun& run, const std::string& path, bool merge, bool sizesAside);

// --- the instance file ---

struct InstanceInfo {
  std::string ProductCode;
  std::string RevisionCode;
  std::string ProductTitle;
};
// nullopt when the file is missing, has fewer than three lines, or an empty code.
std::optional<InstanceInfo> ReadInstanceFile(win::Root& root, const std::string& path);
// The default value of the engine cache key of the product (the cache folder of the installed
// revision): HKLM, else HKCU; "" when neither can be read (a store that cannot be read counts as
// no key and leaves a trace line).
std::string ReadEngineCacheKey(win::Root& root, std::string_view productCode);
void WriteInstanceFile(win::Root& root, const std::string& path, const InstanceInfo& info);

// --- the run ---

// The start-of-run decision (see the variables it defines: PRODUCTCODE, REVISIONCODE,
// UNINSTALLLINK, ENGINECACHE, DATADIR, NEEDSUPGRADE, MAINTENANCE, NEWINSTANCE, and for a first
// installation TARGETDIR, STARTMENU, ALLUSERS). packagePath is the package the run was started
// for; its base name names the state file. Reads the installer's product store.
void BootStrap(SetupRun& run, const std::string& packagePath);

// The single-instance marker's file: TEMPDIR (the start-up's instance copy when set) +
// RevisionCode + ".wyx". The executor creates and removes it (holding a lock on it).
std::string SingleInstanceMarkerFile(const EngineState& state);
// "#SINGLEINSTANCE#" is exactly "TRUE".
bool SingleInstanceWanted(const EngineState& state);

// The cache's part of the end of every run: empties the run's lists (PropertyLog, pin lists).
// The persisted variables and the run flags stay for the start-up's upkeep after the run.
void ExitScript(SetupRun& run);

// The start-up's end-of-run upkeep, in the cache root that ALLUSERS chooses.
// RemoveCachedSources: every sub-folder of the revision folder but "OFFLINE" is removed (the
// caller asks only in web/cache mode with "#CACHESOURCES#" FALSE). SaveProductCacheState:
// unless the run removed the product, hides the run's cache folder, sets its compression from
// ZELK_COMPRESS_INSTALLER_CACHE and, with persisted variables, saves the state file (in full
// when the product was registered in this run); only the save raises.
void RemoveCachedSources(SetupRun& run);
void SaveProductCacheState(SetupRun& run, const std::string& packagePath);
// The start-up's upkeep after the executor returned or raised, through the tidier: its
// RemoveCachedSources only with "#CACHESOURCES#" FALSE (any case) in web/cache mode (RunMode 2),
// then its SaveCacheState. A failure of either step leaves a trace line and is not raised.
void TidyProductCache(SetupRun& run, CacheTidier& tidier);

// The product cache as the executor's cache port and the start-up's cache tidier; wyxstub hands
// both to SetupMain. The bootstrap first fills the component sizes from the script when the
// run's model was just reset.
class ProductCachePort : public CachePort {
 public:
  void BootStrap(SetupRun& run) override;
  std::string GetEngineCacheRoot(SetupRun& run, bool allUsers) override;
  void LoadStateFile(SetupRun& run, const std::string& statePath) override;
  void ExitScript(SetupRun& run, RunState&) override;
};

class ProductCacheTidier : public CacheTidier {
 public:
  void RemoveCachedSources(SetupRun& run) override;
  void SaveCacheState(SetupRun& run) override;
};

// --- copying into the cache ---

enum class CacheCopy { Copied, SourceMissing, SameFile };
// Copies source over target (target's attributes set to normal first). A missing source and a
// target that is the source itself (the engine running from its own cache) are skipped. Write
// failures raise std::runtime_error. With a set, the copy joins it (the target is replaced at
// the set's Commit).
CacheCopy CopyFileIntoCache(win::Root& root, const std::string& source, const std::string& target,
                            win::ReplacingFileSet* set = nullptr);
// What CopyFileIntoCache looks at before it copies, without changing anything: Copied with
// `plan` filled, or why the copy is skipped. A target with no place raises as it does.
struct CacheCopyPlan {
  std::filesystem::path from, to;  // host paths
  mode_t mode = 0;                 // the source's
  bool replaces = false;           // something is at the target
};
CacheCopy PlanCacheCopy(const win::Root& root, const std::string& source, const std::string& target,
                        CacheCopyPlan& plan);

// Text lines of a file as the state and list files store them (CR LF); missing file: nullopt.
std::optional<std::vector<std::string>> LoadTextLines(win::Root& root, const std::string& path);
// Writes lines ended by CR LF through a temporary file and a rename (at the set's Commit, with one).
void SaveTextLines(win::Root& root, const std::string& path, const std::vector<std::string>& lines,
                   win::ReplacingFileSet* set = nullptr);

}  // namespace wyx::exec
