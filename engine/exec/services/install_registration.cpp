// The product cache and the registry entries of an installed product: written after an install
// or advertise, taken away after a removal.
#include "engine/exec/services/install_registration.h"

#include <sys/types.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/channel/child_process.h"
#include "engine/exec/run/command_context.h"
#include "engine/exec/run/engine_modules.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_run.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/files.h"
#include "platform/win/guid.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/result.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/uninstall_entry.h"

namespace wyx::exec {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAdvertisedMarker = "__ad";

std::string Var(SetupRun& run, std::string_view name) { return script::GetVariable(run.variables, name); }
bool VarTrue(SetupRun& run, std::string_view name) { return script::TextToBool(Var(run, name)); }

void Trace(const std::string& text) { support::WriteTraceLog(text); }

// The registry root of the product's entries: the machine's for an all-users install and on
// Windows 9x, else the user's.
win::RootKey EntryRoot(SetupRun& run) {
  return VarTrue(run, "ALLUSERS") || !run.Root().profile().IsNT() ? win::RootKey::LocalMachine
                                                                     : win::RootKey::CurrentUser;
}

struct CacheFolder {
  std::string root;    // the cache root, with "\"
  std::string folder;  // root + RevisionCode + "\"
};

// The cache folder of the product, or nullopt (with the reason traced, given a purpose) when it
// must not be used.
std::optional<CacheFolder> ProductCacheFolder(SetupRun& run, const char* purpose) {
  const auto& script = run.engine.Script;
  CacheFolder c;
  c.root = GetEngineCacheRoot(run, VarTrue(run, "ALLUSERS"));
  const std::string refusal = CacheFolderRefusal(c.root, script.RevisionCode, script.ProductCode, Var(run, "TITLE"));
  if (!refusal.empty()) {
    if (purpose) Trace(std::string("The product cache is not ") + purpose + ": " + refusal);
    return std::nullopt;
  }
  c.folder = c.root + script.RevisionCode + "\\";
  return c;
}

void SetCompression(SetupRun& run, const std::string& folder) {
  support::SetNtfsCompression(run.Machine(), win::RemoveBackslash(folder),
                              Var(run, "ZELK_COMPRESS_INSTALLER_CACHE") == "TRUE");
}

void WriteUninstallEntries(SetupRun& run, const CacheFolder& c) {
  const auto& script = run.engine.Script;
  const std::string engine = c.folder + win::WindowsNamePart(run.engine.ProgramFile);
  const std::string title = Var(run, "TITLE");
  const win::RootKey root = EntryRoot(run);
  win::Registry& reg = run.Root().registry();
  reg.Transaction([&] {
    if (run.Root().profile().major >= 5) {
      // The cached engine by its own file name: it is what removes the product.
      reg.CreateKey(root, win::UninstallKey(script.ProductCode)).SetValue("UninstallString", win::RegValue::Sz(engine));
    }
    win::RegKey key = reg.CreateKey(root, win::UninstallKey(title));
    auto sz = [&](const char* name, const std::string& value) { key.SetValue(name, win::RegValue::Sz(value)); };
    sz("DisplayIcon", engine);
    sz("DisplayName", title);
    sz("UninstallString", "\"" + engine + "\" REMOVE=TRUE MODIFY=FALSE");
    sz("ModifyPath", engine);
    sz("Publisher", script.CompanyName);
    sz("Contact", script.SupportContact);
    sz("HelpLink", script.SupportUrl);
    sz("URLUpdateInfo", script.UpdateUrl);
    sz("Comments", script.ProductComments);
    sz("DisplayVersion", script.ProductVersion);
    key.SetValue("VersionMajor", win::RegValue::Dword(VersionPart(script.ProductVersion, 0)));
    key.SetValue("VersionMinor", win::RegValue::Dword(VersionPart(script.ProductVersion, 1)));
    sz("InstallLocation", script::NormalizePath(run.variables, Var(run, "TARGETDIR")));
    reg.CreateKey(root, kEngineCacheKey + script.ProductCode)
        .SetValue("", win::RegValue::Sz(c.root + script.RevisionCode + "\\"));
  });
}

using SetupCopy = std::pair<std::string, std::string>;  // source, target

// What of the setup goes into the cache, the engine first: the package `package`, the resource
// archive, wyx.lib, the splash and the engine's modules beside it.
std::vector<SetupCopy> SetupCopies(const EngineState& st, const CacheFolder& c, const std::string& package) {
  const std::string base = st.ProgramBaseName;
  const std::string from = win::AddBackslash(st.ProgramFolder);
  std::vector<SetupCopy> copies = {
      {st.ProgramFile, c.folder + win::WindowsNamePart(st.ProgramFile)},
      {package.empty() ? from + base + ".msi" : package, c.folder + base + ".msi"},
      {from + base + ".res", c.folder + base + ".res"},
      {from + "wyx.lib", c.folder + "wyx.lib"},
      {from + "setup.bmp", c.folder + "setup.bmp"},
  };
  for (const char* module : kEngineModules) copies.emplace_back(from + module, c.folder + module);
  return copies;
}

}  // namespace

// The copies made while the installer ran: each written whole into a set of its own, taken into
// the cache's set by the registration.
class CacheStaging {
 public:
  struct Copy {
    SetupCopy names;
    CacheCopyPlan plan;
    int error = 0;  // the copy's errno once the thread ended
    win::ReplacingFileSet file{kCacheDurability};
  };

  // The thread looks at the sources and targets itself: the run goes on to the installer at once.
  CacheStaging(std::string folder, fs::path hostFolder, bool madeFolder, const win::Root& root,
               std::vector<SetupCopy> names)
      : folder(std::move(folder)), hostFolder_(std::move(hostFolder)), madeFolder_(madeFolder) {
    thread_ = std::thread([this, &root, names = std::move(names)] {
      // Work beside the run, which waits for it only at its end: it does not take the run's one
      // processor from it.
      if (const auto processors = win::ProcessorsBeforeBinding()) channel::MoveToProcessors(*processors);
      // The registration keeps the cache's attributes: the store is ready for it.
      root.files().OpenAttributeStore();
      for (const SetupCopy& n : names) {
        CacheCopyPlan plan;
        try {
          // What the registration skips or cannot copy is left to it.
          if (PlanCacheCopy(root, n.first, n.second, plan) != CacheCopy::Copied) continue;
        } catch (const win::Error&) {
          continue;
        }
        Copy& copy = copies_.emplace_back();
        copy.names = n;
        copy.plan = std::move(plan);
        copy.error = win::CopyHostFile(copy.plan.from, copy.plan.to, copy.plan.mode, copy.file);
      }
    });
  }
  ~CacheStaging() {
    Wait();
    copies_.clear();  // the copies not taken go with their temporary files
    std::error_code ec;
    if (madeFolder_ && fs::is_empty(hostFolder_, ec)) fs::remove(hostFolder_, ec);
  }
  CacheStaging(const CacheStaging&) = delete;
  CacheStaging& operator=(const CacheStaging&) = delete;

  // The staged copy of source to target, once written; nullptr when there is none.
  Copy* Find(const SetupCopy& names) {
    Wait();
    for (Copy& copy : copies_)
      if (copy.error == 0 && !copy.file.empty() && win::EqualsNoCase(copy.names.first, names.first) &&
          win::EqualsNoCase(copy.names.second, names.second))
        return &copy;
    return nullptr;
  }

  const std::string folder;  // the cache folder the copies are for

 private:
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  fs::path hostFolder_;
  bool madeFolder_;
  std::vector<Copy> copies_;
  std::thread thread_;
};

void DropCacheStaging(CacheStaging* staging) { delete staging; }

StagedCopies StageSetupCopies(CommandContext& ctx) {
  SetupRun& run = ctx.Setup();
  auto c = ProductCacheFolder(run, nullptr);
  if (!c) return nullptr;
  support::Machine m = run.Machine();
  auto hostFolder = support::HostPath(m, c->folder);
  if (!hostFolder) return nullptr;
  std::error_code ec;
  const bool existed = fs::is_directory(*hostFolder, ec);
  if (!support::ForceFolders(m, c->folder)) return nullptr;
  return StagedCopies(new CacheStaging(c->folder, *hostFolder, !existed, run.Root(), SetupCopies(run.engine, *c, {})));
}

namespace {

// The copies of the setup in the cache, joined to `cache`: those `staged` made, the others made
// now. False (with the reason traced) when the engine itself could not be copied: without it the
// cache cannot maintain the product.
bool CopySetupIntoCache(CommandContext& ctx, const CacheFolder& c, win::ReplacingFileSet& cache, CacheStaging* staged) {
  SetupRun& run = ctx.Setup();
  win::Root& root = run.Root();
  const std::vector<SetupCopy> copies = SetupCopies(run.engine, c, run.ports.installer->InstancePackagePath());
  for (const SetupCopy& names : copies) {
    const auto& [source, target] = names;
    try {
      if (CacheStaging::Copy* done = staged ? staged->Find(names) : nullptr) {
        std::error_code ec;
        if (fs::exists(done->plan.to, ec)) root.files().SetAttributes(target, win::FILE_ATTRIBUTE_NORMAL);
        cache.Take(std::move(done->file));
      } else {
        CopyFileIntoCache(root, source, target, &cache);
      }
    } catch (const win::Error& e) {
      if (&names == &copies.front()) {
        Trace(std::string("The engine cannot be copied into the product cache: ") + e.what());
        return false;
      }
      Trace(std::string("A file of the setup cannot be copied into the product cache: ") + e.what());
    }
  }
  return true;
}

// The state, the property log, the pin list and the language of the installation, joined to
// `cache`.
void WriteCacheFiles(CommandContext& ctx, const CacheFolder& c, win::ReplacingFileSet& cache) {
  SetupRun& run = ctx.Setup();
  win::Root& root = run.Root();
  const std::string base = c.folder + run.engine.ProgramBaseName;
  SaveStateFile(run, base + ".dat", false, true, &cache);
  SaveTextLines(root, base + ".par", run.productRun.PropertyLog, &cache);
  SaveTextLines(root, base + ".lnk", ctx.Run().PinRequests, &cache);
  if (!run.engine.CurrentLanguage.empty()) {
    SaveTextLines(root, base + ".lan", {run.engine.CurrentLanguage}, &cache);
  } else if (auto host = support::HostPath(run.Machine(), base + ".lan")) {
    std::error_code ec;
    fs::remove(*host, ec);
  }
}

// Removes the folder and what is in it. When something stays (a file in use), the folder is
// renamed to the first free "~N" beside it and its engine, wyx.lib and itself are deleted at
// the next restart.
void RemoveCacheFolder(SetupRun& run, const CacheFolder& c) {
  support::Machine m = run.Machine();
  support::EmptyFolder(m, c.folder, true);
  auto host = support::HostPath(m, c.folder);
  if (!host) return;
  std::error_code ec;
  fs::remove(*host, ec);
  if (!fs::exists(*host, ec)) return;
  for (int n = 0;; ++n) {
    const std::string renamed = c.root + "~" + std::to_string(n) + "\\";
    auto to = support::HostPath(m, renamed);
    if (!to) return;
    if (fs::exists(*to, ec)) continue;
    fs::rename(*host, *to, ec);
    if (ec) {
      Trace("The product cache " + c.folder + " cannot be removed: " + ec.message());
      return;
    }
    support::DeleteFileAtReboot(m, renamed + win::WindowsNamePart(run.engine.ProgramFile));
    support::DeleteFileAtReboot(m, renamed + "wyx.lib");
    support::DeleteFileAtReboot(m, win::RemoveBackslash(renamed));
    return;
  }
}

// After an upgrade the cache of the revision it replaced is named by no key: it goes. Only a
// product cache of this product (a braced revision folder whose instance file names the
// product) is taken; the bootstrap read the old selection and pins from it before.
void RemoveReplacedCache(SetupRun& run, const std::string& oldFolder, const CacheFolder& now) {
  const std::string old = win::RemoveBackslash(oldFolder);
  if (old.empty() || win::EqualsNoCase(win::AddBackslash(old), now.folder)) return;
  const auto& script = run.engine.Script;
  const CacheFolder replaced{win::AddBackslash(win::WindowsFolderPart(old)), win::AddBackslash(old)};
  if (!CacheFolderRefusal(replaced.root, win::WindowsNamePart(old), script.ProductCode, Var(run, "TITLE")).empty()) return;
  auto info = ReadInstanceFile(run.Root(), replaced.folder + kInstanceFileName);
  if (!info || !win::EqualsNoCase(info->ProductCode, script.ProductCode)) return;
  Trace("The product cache " + replaced.folder + " of the replaced revision is removed");
  RemoveCacheFolder(run, replaced);
}

}  // namespace

std::string CacheFolderRefusal(std::string_view cacheRoot, std::string_view revisionCode, std::string_view productCode,
                               std::string_view title) {
  if (!win::IsBracedGuid(revisionCode)) return "the revision code '" + std::string(revisionCode) + "' is not a braced GUID";
  if (!win::IsBracedGuid(productCode)) return "the product code '" + std::string(productCode) + "' is not a braced GUID";
  if (title.find_first_not_of('\\') == std::string_view::npos) return "the product has no title";
  const std::string folder = std::string(cacheRoot) + std::string(revisionCode) + "\\";
  if (support::IsDriveRootOrEmpty(folder) || support::ExtractFileDrive(folder).empty())
    return "the cache folder '" + folder + "' is a drive root or names no drive";
  if (win::EqualsNoCase(win::RemoveBackslash(folder), win::RemoveBackslash(cacheRoot)))
    return "the cache folder '" + folder + "' is the cache root";
  return {};
}

std::uint32_t VersionPart(std::string_view version, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = version.find('.', start);
    if (start == std::string_view::npos) return 0;
    ++start;
  }
  const std::string_view part = version.substr(start, version.find('.', start) - start);
  if (part.empty() || part.size() > 9) return 0;
  std::uint32_t n = 0;
  for (char ch : part) {
    if (ch < '0' || ch > '9') return 0;
    n = n * 10 + std::uint32_t(ch - '0');
  }
  return n;
}

void RegisterInstalledProduct(CommandContext& ctx, bool advertised, CacheStaging* staged) {
  SetupRun& run = ctx.Setup();
  auto c = ProductCacheFolder(run, "written");
  if (!c) return;
  if (staged && !win::EqualsNoCase(staged->folder, c->folder)) staged = nullptr;
  support::Machine m = run.Machine();
  // The attributes the cache's folders and files get are one commit of the attribute store.
  win::FileSystem::AttributeBatch attributes(run.Root().files());
  const std::string marker = c->folder + kAdvertisedMarker;
  if (advertised) {
    support::ForceFolders(m, marker);
    SetCompression(run, marker);
  } else if (auto host = support::HostPath(m, marker)) {
    std::error_code ec;
    fs::remove_all(*host, ec);
  }
  if (!support::ForceFolders(m, c->folder)) {
    Trace("The product cache " + c->folder + " cannot be created: the product is not registered");
    return;
  }
  SetCompression(run, c->folder);
  win::Root& root = run.Root();
  try {
    // The cache is written whole before the entries that name it: a run that dies leaves no
    // entry naming a cache that is not there.
    win::ReplacingFileSet cache{kCacheDurability};
    if (run.engine.Script.RunMode == 2) SaveTextLines(root, c->folder + run.engine.RunProductCode, {}, &cache);
    if (!CopySetupIntoCache(ctx, *c, cache, staged)) return;
    WriteCacheFiles(ctx, *c, cache);
    if (int err = cache.Commit()) throw win::Error(std::string("Cannot write the files of ") + c->folder + ". " + std::strerror(err));
  } catch (const win::Error& e) {
    Trace(std::string("The product cache cannot be written: ") + e.what() + "; the product is not registered");
    return;
  }
  run.productRun.SaveStateInFull = true;
  run.productRun.CacheRemoved = false;
  const std::string oldFolder = ReadEngineCacheKey(root, run.engine.Script.ProductCode);
  try {
    WriteUninstallEntries(run, *c);
    WriteInstanceFile(root, c->folder + kInstanceFileName,
                      {run.engine.Script.ProductCode, run.engine.Script.RevisionCode, Var(run, "TITLE")});
  } catch (const win::Error& e) {
    Trace(std::string("The product's uninstall entries cannot be written: ") + e.what());
    return;
  }
  RemoveReplacedCache(run, oldFolder, *c);
}

void RemoveInstalledProduct(CommandContext& ctx) {
  SetupRun& run = ctx.Setup();
  auto c = ProductCacheFolder(run, "removed");
  if (!c) return;
  if (Var(run, "SAVEDATA") != "TRUE") {
    if (run.engine.Script.RunMode == 2)
      if (auto host = support::HostPath(run.Machine(), c->folder + run.engine.RunProductCode)) {
        std::error_code ec;
        fs::remove(*host, ec);
      }
    RemoveCacheFolder(run, *c);
    run.productRun.CacheRemoved = true;
  }
  const auto& script = run.engine.Script;
  try {
    win::Registry& reg = run.Root().registry();
    for (win::RootKey root : {win::RootKey::LocalMachine, win::RootKey::CurrentUser}) {
      reg.DeleteTree(root, win::UninstallKey(Var(run, "TITLE")));
      reg.DeleteTree(root, kEngineCacheKey + script.ProductCode);
      reg.DeleteTree(root, win::UninstallKey(script.ProductCode));
    }
  } catch (const win::Error& e) {
    Trace(std::string("The product's uninstall entries cannot be deleted: ") + e.what());
  }
}

}  // namespace wyx::exec
