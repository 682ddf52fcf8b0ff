// The product cache: cache root, state and instance files, bootstrap, upkeep and the marker.
#include "engine/exec/services/product_cache.h"

#include "engine/exec/run/setup_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/exec/services/components.h"
#include "engine/exec/commands/variable_commands.h"
#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/result.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace fs = std::filesystem;
using script::DefineVariable;
using script::GetVariable;

namespace {

constexpr const char* kBootstrapContext = "Bootstrap";
constexpr const char* kLoadContext = "LoadComponents";
constexpr const char* kPlatformName = "ZELK64WOW";
constexpr const char* kOverrideCache = "OVERRIDECACHE";
constexpr int kComponentSections = 6;

using win::EqualsNoCase;
using win::AddBackslash;
using win::RemoveBackslash;

using support::ExtractFileBaseName;

std::string PackageBase(const EngineState& state, const std::string& packagePath) {
  return packagePath.empty() ? state.ProgramBaseName : ExtractFileBaseName(packagePath);
}

std::optional<fs::path> Host(win::Root& root, std::string_view path) {
  auto host = root.ToHostPath(path);
  if (!host) return std::nullopt;
  return *host;
}

std::optional<std::string> ReadWholeFile(win::Root& root, std::string_view path) {
  auto host = Host(root, path);
  if (!host) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(*host, ec)) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void CannotCreate(std::string_view path, int err) {
  throw win::Error("Cannot create file \"" + std::string(path) + "\". " + std::strerror(err));
}

// A cache file is private (mode 0600, whatever it had) and a failure raises: the one writer,
// win::ReplaceHostFile, replaces it whole through a private temporary file beside it, whose name
// never ends in ".dat", so a crash never leaves a second state file for the old-installation
// search to find.
void WritePrivateFile(win::Root& root, std::string_view path, const std::string& content,
                      win::ReplacingFileSet* set = nullptr) {
  auto host = Host(root, path);
  if (!host) CannotCreate(path, ENOENT);
  if (int err = set ? win::ReplaceHostFile(*host, content, 0600, *set)
                    : win::ReplaceHostFile(*host, content, 0600, kCacheDurability))
    CannotCreate(path, err);
}

// The lines of a state file up to its last line break: unlike other texts, a last line without
// its break was cut short by an interrupted write, and half a value must not be taken for one.
std::vector<std::string> WholeLines(std::string_view text) {
  return win::SplitLines(text.substr(0, text.rfind('\n') + 1));
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += script::EncodeLineBreaks(l);  // one value on one line
    text += "\r\n";
  }
  return text;
}

void AppendVariableTail(SetupRun& setup, std::vector<std::string>& out) {
  const EngineState& state = setup.engine;
  for (const auto& name : setup.persistedVariables) {
    out.push_back(name);
    out.push_back(GetVariable(setup.variables, name));
  }
  out.push_back(kPlatformName);
  out.push_back(state.InstallPlatform);
  out.push_back(kOverrideCache);
  out.push_back(GetVariable(setup.variables, kOverrideCache));
}

bool KnownPlatform(std::string_view p) { return p == "Win32" || p == "ia64" || p == "x64"; }

}  // namespace

std::string ReadEngineCacheKey(win::Root& root, std::string_view productCode) {
  std::string key = std::string(kEngineCacheKey) + std::string(productCode);
  for (auto hive : {win::RootKey::LocalMachine, win::RootKey::CurrentUser}) {
    auto v = root.LookupValue(hive, key, "");
    if (!v) {
      support::TraceIgnoredFailure("reading the engine cache key of " + std::string(productCode), v.error());
      return {};
    }
    if (!*v) continue;
    if (auto s = v.value()->AsString()) return *s;
  }
  return {};
}

namespace {

int64_t SelectedSize(const ComponentModel& m) { return m.SelectedComponentsSize(); }

}  // namespace

// --- run state ---

void ProductRunState::Reset() { *this = ProductRunState(); }

// --- where the cache lives ---

bool IsAdminNT(const win::Root& root) { return root.profile().IsNT() && root.profile().administrator; }

std::string DefaultTargetRoot(win::Root& root) {
  if (IsAdminNT(root) || !root.profile().IsNT()) return AddBackslash(root.GetSpecialFolder(win::CSIDL_PROGRAM_FILES));
  std::string documents = RemoveBackslash(root.GetSpecialFolder(win::CSIDL_PERSONAL));
  return AddBackslash(win::WindowsFolderPart(documents));
}

std::string GetEngineCacheRoot(SetupRun& setup, bool allUsers) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  std::string over = GetVariable(setup.variables, kOverrideCache);
  if (!over.empty()) return over;
  std::string cached = RemoveBackslash(ReadEngineCacheKey(root, state.Script.ProductCode));
  if (!cached.empty() && win::WindowsNamePart(cached) == state.Script.RevisionCode)
    return AddBackslash(win::WindowsFolderPart(cached));
  if (!root.profile().IsNT()) return AddBackslash(root.GetSpecialFolder(win::CSIDL_PROGRAM_FILES_COMMON));
  std::string folder = root.GetSpecialFolder(allUsers ? win::CSIDL_COMMON_APPDATA : win::CSIDL_LOCAL_APPDATA);
  if (folder.empty() && !allUsers) folder = root.GetSpecialFolder(win::CSIDL_APPDATA);
  if (!folder.empty()) return AddBackslash(folder);
  std::string desktop = RemoveBackslash(root.GetSpecialFolder(win::CSIDL_DESKTOPDIRECTORY));
  return AddBackslash(win::WindowsFolderPart(desktop)) + "Application Data\\";
}

std::string RevisionFolder(const EngineState& state) {
  return state.Script.RunMode == 3 ? state.InstalledRevisionFolder : state.Script.RevisionCode;
}

bool IsFirstInstall(SetupRun& setup, const std::string& packagePath) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  std::string file = GetEngineCacheRoot(setup, false) + RevisionFolder(state) + "\\" +
                     PackageBase(state, packagePath) + ".dat";
  return !root.files().FileExists(file);
}

std::string StateFilePath(SetupRun& setup, const std::string& packagePath) {
  EngineState& state = setup.engine;
  return GetEngineCacheRoot(setup, IsFirstInstall(setup, packagePath)) + state.Script.RevisionCode + "\\" +
         PackageBase(state, packagePath) + ".dat";
}

// --- the state file ---

void SaveStateFile(SetupRun& setup, const std::string& path, bool emptyDataLine, bool full,
                   win::ReplacingFileSet* set) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  std::vector<std::string> out;
  if (full) {
    const ComponentModel& m = setup.components;
    for (const auto* list : {&m.ComponentNames, &m.ComponentStates, &m.DeletedComponents, &m.HiddenComponents,
                             &m.LockedComponents, &m.ComponentSizes}) {
      out.insert(out.end(), list->begin(), list->end());
      out.push_back("$");
    }
    out.push_back(GetVariable(setup.variables, "TARGETDIR"));
    out.push_back(GetVariable(setup.variables, "ALLUSERS"));
    out.push_back(GetVariable(setup.variables, "STARTMENU"));
    out.push_back(emptyDataLine ? std::string() : state.DataFolder);  // short names are the long names here
  } else {
    auto old = ReadWholeFile(root, path);
    if (!old) return;
    std::vector<std::string> lines = WholeLines(*old);
    int dollars = 0;
    size_t keep = 0;
    for (size_t i = 0; i < lines.size() && dollars < kComponentSections; ++i)
      if (lines[i] == "$" && ++dollars == kComponentSections) keep = i + 1 + 4;
    // A file that is not whole as far as its variables is left as it stands.
    if (dollars < kComponentSections || keep > lines.size()) return;
    out.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  AppendVariableTail(setup, out);
  WritePrivateFile(root, path, JoinCrLf(out), set);
}

void LoadStateFile(SetupRun& setup, const std::string& path, bool merge, bool sizesAside) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  auto text = ReadWholeFile(root, path);
  if (!text) return;
  std::vector<std::string> lines = WholeLines(*text);
  std::vector<std::string> saved[kComponentSections];
  int section = 0;  // sections before it were ended by their "$"
  size_t i = 0;
  for (; i < lines.size() && section < kComponentSections; ++i) {
    if (lines[i] == "$")
      ++section;
    else
      saved[section].push_back(lines[i]);
  }
  auto& [names, states, deleted, hidden, locked, sizes] = saved;
  ComponentModel& m = setup.components;

  // Size pairs whose size is no integer, and a name left without its size, are not taken.
  std::vector<std::string> goodSizes;
  for (size_t k = 0; k + 1 < sizes.size(); k += 2) {
    int64_t v = 0;
    if (ParseComponentSize(sizes[k + 1], v)) {
      goodSizes.push_back(sizes[k]);
      goodSizes.push_back(sizes[k + 1]);
    }
  }

  if (merge) {
    size_t pairs = std::min(names.size(), states.size());
    for (size_t c = 0; c < m.ComponentNames.size(); ++c)
      for (size_t k = 0; k < pairs; ++k)
        if (EqualsNoCase(m.ComponentNames[c], names[k])) {
          m.SetComponentStateAt(static_cast<int>(c), false);
          m.ComponentStates[c] = states[k];
          break;
        }
    if (section > 2) m.DeletedComponents = deleted;
    if (section > 3) m.HiddenComponents = hidden;
    if (section > 4) m.LockedComponents = locked;
  } else {
    // Names and states stay parallel: a state missing from a cut-short file is left empty (not
    // known yet), a state without a name is dropped.
    size_t base = m.ComponentNames.size();
    m.ComponentNames.insert(m.ComponentNames.end(), names.begin(), names.end());
    m.ComponentStates.resize(base);
    for (size_t k = 0; k < names.size(); ++k) m.ComponentStates.push_back(k < states.size() ? states[k] : "");
    m.DeletedComponents.insert(m.DeletedComponents.end(), deleted.begin(), deleted.end());
    m.HiddenComponents.insert(m.HiddenComponents.end(), hidden.begin(), hidden.end());
    m.LockedComponents.insert(m.LockedComponents.end(), locked.begin(), locked.end());
    if (!sizesAside) m.ComponentSizes.insert(m.ComponentSizes.end(), goodSizes.begin(), goodSizes.end());
  }
  if (section < kComponentSections) return;

  // The tail: three values, the data folder (not used), then name and value pairs.
  const char* fixed[] = {"TARGETDIR", "ALLUSERS", "STARTMENU"};
  for (const char* name : fixed) {
    if (i >= lines.size()) return;
    DefineVariable(setup.variables, name, lines[i++], kLoadContext);
  }
  if (i >= lines.size()) return;
  ++i;  // data folder
  bool afterPlatform = false;
  for (; i + 1 < lines.size(); i += 2) {
    const std::string& name = lines[i];
    const std::string& value = lines[i + 1];
    if (name == kPlatformName) {
      if (KnownPlatform(value)) state.InstallPlatform = value;
      afterPlatform = true;
      continue;
    }
    if (name.empty()) continue;
    if (afterPlatform) {
      afterPlatform = false;
      DefineVariable(setup.variables, name, value, kLoadContext);
      continue;
    }
    AddPersistedVariable(setup, name);
    DefineVariable(setup.variables, name, value, kLoadContext);
  }
}

// --- list files and the instance file ---

std::optional<std::vector<std::string>> LoadTextLines(win::Root& root, const std::string& path) {
  auto text = ReadWholeFile(root, path);
  if (!text) return std::nullopt;
  return win::SplitLines(*text);
}

void SaveTextLines(win::Root& root, const std::string& path, const std::vector<std::string>& lines,
                   win::ReplacingFileSet* set) {
  WritePrivateFile(root, path, JoinCrLf(lines), set);
}

std::optional<InstanceInfo> ReadInstanceFile(win::Root& root, const std::string& path) {
  auto lines = LoadTextLines(root, path);
  if (!lines || lines->size() < 3) return std::nullopt;
  InstanceInfo info{(*lines)[0], (*lines)[1], (*lines)[2]};
  if (info.ProductCode.empty() || info.RevisionCode.empty()) return std::nullopt;
  return info;
}

void WriteInstanceFile(win::Root& root, const std::string& path, const InstanceInfo& info) {
  SaveTextLines(root, path, {info.ProductCode, info.RevisionCode, info.ProductTitle});
}

// --- the bootstrap ---

void BootStrap(SetupRun& setup, const std::string& packagePath) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  auto& run = setup.productRun;
  ComponentModel& model = setup.components;
  auto& script = state.Script;
  const std::string engineName = win::WindowsNamePart(state.ProgramFile);
  const std::string base = PackageBase(state, packagePath);

  // Running from a product cache: the instance file names the product.
  const bool fromCache = root.files().FileExists(state.ProgramFolder + kInstanceFileName);
  if (fromCache) {
    if (auto info = ReadInstanceFile(root, state.ProgramFolder + kInstanceFileName)) {
      script.ProductCode = info->ProductCode;
      script.RevisionCode = info->RevisionCode;
      script.ProductTitle = info->ProductTitle;
    }
  }

  // The product's codes, the default target, the cache and the media folders.
  DefineVariable(setup.variables, "PRODUCTCODE", script.ProductCode, kBootstrapContext);
  DefineVariable(setup.variables, "REVISIONCODE", script.RevisionCode, kBootstrapContext);
  const std::string defaultTarget = DefaultTargetRoot(root) + script.ProductTitle + "\\";
  state.DefaultTargetFolder = defaultTarget;
  const std::string cache = GetEngineCacheRoot(setup, IsAdminNT(root)) + script.RevisionCode + "\\";
  DefineVariable(setup.variables, "UNINSTALLLINK", cache + engineName, kBootstrapContext);
  DefineVariable(setup.variables, "ENGINECACHE", cache, kBootstrapContext);
  run.MediaRoot = state.DataFolder;
  if (script.RunMode == 2) {
    run.LocalMediaFolder = state.DataFolder;
    state.DataFolder = cache;
    run.MediaRoot = cache;
  }
  DefineVariable(setup.variables, "DATADIR", state.DataFolder, kBootstrapContext);

  // The installer's view of the product.
  int productState = msi::INSTALLSTATE_UNKNOWN;
  bool needsUpgrade = false;
  try {
    msi::ProductStore products(root.registry(), root.profile());
    productState = products.MsiQueryProductState(script.ProductCode);
    if (productState == msi::INSTALLSTATE_DEFAULT) {
      std::string packageCode;
      if (products.MsiGetProductInfo(script.ProductCode, "PackageCode", packageCode) == msi::ERROR_SUCCESS)
        needsUpgrade = !EqualsNoCase(packageCode, script.RevisionCode);
    }
  } catch (const win::Error& e) {  // an unusable store knows no product: the run starts as a first one
    support::TraceIgnoredFailure("querying the installer's state of the product", e.what());
    productState = msi::INSTALLSTATE_UNKNOWN;
    needsUpgrade = false;
  }
  DefineVariable(setup.variables, "NEEDSUPGRADE", script::BoolToText(needsUpgrade), kBootstrapContext);
  bool loadOldData = false;
  if (GetVariable(setup.variables, "NEEDSUPGRADE") != "FALSE") {
    DefineVariable(setup.variables, "MAINTENANCE", "FALSE", kBootstrapContext);
    loadOldData = script::ExpandCompilerVariables(script, "#LOADOLDDATA#") == "TRUE";
  } else {
    DefineVariable(setup.variables, "MAINTENANCE", script::BoolToText(productState == msi::INSTALLSTATE_DEFAULT),
                   kBootstrapContext);
  }

  // The saved selection.
  model.InstalledComponentsSize = 0;
  const std::string stateFile = StateFilePath(setup, packagePath);
  const std::string stateFolder = win::WindowsFolderPart(stateFile);
  if (script::TextToBool(GetVariable(setup.variables, "MAINTENANCE"))) {
    LoadStateFile(setup, stateFile, false, false);
    model.InstalledComponentsSize = SelectedSize(model);
    if (auto pins = LoadTextLines(root, stateFolder + base + ".lnk")) run.PreviousPinList = *pins;
    if (auto props = LoadTextLines(root, stateFolder + base + ".par")) run.PropertyLog = *props;
  } else {
    model.ResetComponents();
    model.DefineComponent(kPredefinedComponent, "", true);
    run.PropertyLog.clear();
    DefineVariable(setup.variables, "TARGETDIR", defaultTarget, kBootstrapContext);
    DefineVariable(setup.variables, "STARTMENU", script.ProductTitle, kBootstrapContext);
    DefineVariable(setup.variables, "ALLUSERS", script::BoolToText(IsAdminNT(root)), kBootstrapContext);
    LoadStateFile(setup, stateFile, false, false);  // a cache kept after a removal restores its selection
  }

  // An older installation of the product, found through the engine cache key.
  std::string oldFolder = ReadEngineCacheKey(root, script.ProductCode);
  if (!oldFolder.empty() && root.files().DirectoryExists(oldFolder)) {
    oldFolder = AddBackslash(oldFolder);
    std::vector<std::string> datFiles;
    if (auto found = root.files().FindFiles(oldFolder + "*.dat"))
      for (const auto& e : *found)
        if (!e.is_directory() && !EqualsNoCase(e.name, kInstanceFileName)) datFiles.push_back(e.name);
    std::string oldState, oldPins;
    const std::string engineExtension = support::ExtractFileExt(engineName);
    if (datFiles.size() == 1) {
      oldState = oldFolder + datFiles[0];
    } else {
      for (const auto& name : datFiles) {
        std::string b = oldFolder + ExtractFileBaseName(name);
        // The cached engine bears the base name with the running engine's own extension (none
        // here), as the uninstall entry names it.
        if (root.files().FileExists(b + engineExtension) && root.files().FileExists(b + ".res") && root.files().FileExists(b + ".msi") &&
            root.files().FileExists(b + ".par")) {
          oldState = oldFolder + name;
          if (root.files().FileExists(b + ".lnk")) oldPins = b + ".lnk";
          break;
        }
      }
    }
    if (loadOldData && !oldState.empty()) LoadStateFile(setup, oldState, false, true);
    if (!oldPins.empty())
      if (auto pins = LoadTextLines(root, oldPins)) run.PreviousPinList = *pins;
  }

  // A new instance: a first run of this product that is not maintenance or upgrade.
  DefineVariable(setup.variables, "NEWINSTANCE", "FALSE", "Initialization");
  if (!fromCache && (script::TextToBool(GetVariable(setup.variables, "MAINTENANCE")) ||
                     script::TextToBool(GetVariable(setup.variables, "NEEDSUPGRADE"))))
    DefineVariable(setup.variables, "NEWINSTANCE", "TRUE", "Initialization");
}

// --- marker, end of run, upkeep ---

std::string SingleInstanceMarkerFile(const EngineState& state) {
  const std::string& temp = state.InstanceTempFolder.empty() ? state.TempFolder : state.InstanceTempFolder;
  return AddBackslash(temp) + state.Script.RevisionCode + ".wyx";
}

bool SingleInstanceWanted(const EngineState& state) {
  return script::ExpandCompilerVariables(state.Script, "#SINGLEINSTANCE#") == "TRUE";
}

void ExitScript(SetupRun& setup) {
  auto& run = setup.productRun;
  run.PropertyLog.clear();
  run.PreviousPinList.clear();
}

namespace {

// The cache that the media driver filled and that "Apply Changes" registered: the one ALLUSERS
// chooses.
std::string UpkeepCacheRoot(SetupRun& setup) {
  return GetEngineCacheRoot(setup, script::TextToBool(GetVariable(setup.variables, "ALLUSERS")));
}

}  // namespace

void RemoveCachedSources(SetupRun& setup) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  try {
    std::string folder = UpkeepCacheRoot(setup) + state.Script.RevisionCode + "\\";
    if (auto entries = root.files().ListFolder(folder))
      for (const auto& e : *entries)
        if (e.is_directory() && !EqualsNoCase(e.name, "OFFLINE"))
          if (auto host = Host(root, folder + e.name)) {
            win::RemoveHostTree(*host);
          }
  } catch (const win::Error& e) {  // the attribute store cannot be read: the sources stay cached
    support::TraceIgnoredFailure("removing the cached sources", e.what());
  }
}

void SaveProductCacheState(SetupRun& setup, const std::string& packagePath) {
  win::Root& root = setup.Root();
  EngineState& state = setup.engine;
  auto& run = setup.productRun;
  if (run.CacheRemoved) return;
  const std::string folder = UpkeepCacheRoot(setup) + RevisionFolder(state) + "\\";
  const std::string bare = RemoveBackslash(folder);
  const bool compress = script::TextToBool(GetVariable(setup.variables, "ZELK_COMPRESS_INSTALLER_CACHE"));
  auto& files = root.files();
  // The folders' attributes are one commit of the attribute store.
  win::FileSystem::AttributeBatch attributes(files);
  if (auto attrs = files.GetAttributes(bare))
    files.SetAttributes(bare, (*attrs & ~win::FILE_ATTRIBUTE_NORMAL) | win::FILE_ATTRIBUTE_HIDDEN);
  files.SetCompressed(bare, compress);
  if (setup.persistedVariables.empty()) return;
  // The state file goes back to the run's state-file location, where the bootstrap loaded it
  // from: the user's own cache when that holds one for this revision, else the all-users cache.
  // ALLUSERS says where the product went, not where its state was kept.
  const bool allUsers = IsFirstInstall(setup, packagePath);
  const std::string stateFolder = GetEngineCacheRoot(setup, allUsers) + RevisionFolder(state) + "\\";
  auto host = Host(root, stateFolder);
  if (!host) return;
  std::error_code ec;
  fs::create_directories(*host, ec);
  if (!fs::is_directory(*host, ec)) return;
  files.SetCompressed(RemoveBackslash(stateFolder), compress);
  SaveStateFile(setup, stateFolder + PackageBase(state, packagePath) + ".dat", false, run.SaveStateInFull);
}

void TidyProductCache(SetupRun& setup, CacheTidier& tidier) {
  const EngineState& state = setup.engine;
  // The run's own outcome stands whatever its tidying meets: a failure of either step is
  // ignored, with its trace line.
  try {
    const std::string keep = script::ExpandCompilerVariables(state.Script, "#CACHESOURCES#");
    if (win::ToUpperAscii(keep) == "FALSE" && state.Script.RunMode == 2) tidier.RemoveCachedSources(setup);
  } catch (const std::exception& e) {
    support::TraceIgnoredFailure("removing the cached sources", e.what());
  }
  try {
    tidier.SaveCacheState(setup);
  } catch (const std::exception& e) {
    support::TraceIgnoredFailure("saving the cache state", e.what());
  }
}

// --- copying into the cache ---

CacheCopy PlanCacheCopy(const win::Root& root, const std::string& source, const std::string& target,
                        CacheCopyPlan& plan) {
  auto from = root.ToHostPath(source);
  std::error_code ec;
  if (!from || !fs::is_regular_file(*from, ec)) return CacheCopy::SourceMissing;
  auto to = root.ToHostPath(target);
  if (!to) CannotCreate(target, ENOENT);
  plan.replaces = fs::exists(*to, ec);
  if (plan.replaces && fs::equivalent(*from, *to, ec)) return CacheCopy::SameFile;
  plan.from = *from;
  plan.to = *to;
  plan.mode = static_cast<mode_t>(fs::status(*from, ec).permissions()) & 07777;
  return CacheCopy::Copied;
}

CacheCopy CopyFileIntoCache(win::Root& root, const std::string& source, const std::string& target,
                            win::ReplacingFileSet* set) {
  CacheCopyPlan plan;
  if (const CacheCopy skip = PlanCacheCopy(root, source, target, plan); skip != CacheCopy::Copied) return skip;
  if (plan.replaces) root.files().SetAttributes(target, win::FILE_ATTRIBUTE_NORMAL);
  if (int err = set ? win::CopyHostFile(plan.from, plan.to, plan.mode, *set)
                    : win::CopyHostFile(plan.from, plan.to, plan.mode, kCacheDurability))
    CannotCreate(target, err);
  return CacheCopy::Copied;
}

// --- the ports ---

// The package's base name names the state file; it is the engine's own base name, so the
// bootstrap is given no package path.
void ProductCachePort::BootStrap(SetupRun& run) {
  if (run.componentSizesPending) {
    run.components.ComponentSizes = run.engine.Script.ComponentSizes;
    run.componentSizesPending = false;
  }
  exec::BootStrap(run, {});
}

std::string ProductCachePort::GetEngineCacheRoot(SetupRun& run, bool allUsers) {
  return exec::GetEngineCacheRoot(run, allUsers);
}

void ProductCachePort::LoadStateFile(SetupRun& run, const std::string& statePath) {
  exec::LoadStateFile(run, statePath, false, false);
}

void ProductCachePort::ExitScript(SetupRun& run, RunState&) { exec::ExitScript(run); }

void ProductCacheTidier::RemoveCachedSources(SetupRun& run) { exec::RemoveCachedSources(run); }

void ProductCacheTidier::SaveCacheState(SetupRun& run) { SaveProductCacheState(run, {}); }

}  // namespace wyx::exec
