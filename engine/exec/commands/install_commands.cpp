// The installer commands of the script: the property queue and its log, the sources check
// before a maintenance run, the run of the package or its patch through the installer port,
// the outcome in script variables, and the feature selection files.
#include "engine/exec/commands/install_commands.h"

#include "engine/exec/services/browse_folder.h"
#include "engine/exec/run/command_context.h"
#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/install_registration.h"
#include "engine/exec/services/installer_call.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/shown_text.h"
#include "engine/script/languages.h"
#include "engine/script/message_table.h"
#include "engine/support/script_names.h"
#include "engine/support/trace_log.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/guid.h"
#include "platform/win/result.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/uninstall_entry.h"

namespace wyx::exec {

namespace {

// The action context under which PrepareInstallerRun assigns LASTERROR when the sources cannot be
// found.
constexpr const char* kApplyChangesContext = "Apply Changes Action";

std::string Var(SetupRun& run, std::string_view name) { return script::GetVariable(run.variables, name); }
// A variable's text taken as a truth by TextToBool.
bool VarTrue(SetupRun& run, std::string_view name) { return script::TextToBool(Var(run, name)); }

// Cuts off the extension that ExtractFileExt reports, so RunPatchPath turns "C:\pkg\setup.msi"
// into "C:\pkg\setup" and then "C:\pkg\setup.msp".
std::string WithoutExtension(const std::string& path) {
  const std::string ext = support::ExtractFileExt(path);
  return path.substr(0, path.size() - ext.size());
}

}  // namespace

// Answers the folder of the program named by the UninstallString of the uninstall entry for TITLE,
// with a trailing backslash. ALLUSERS, or a profile that is not NT, selects the machine hive;
// otherwise the current user's hive is read. A missing entry or a non-string value gives "", and a
// registry error is traced and also gives "".
std::string PreviousSourcesFolder(SetupRun& run) {
  const bool machine = VarTrue(run, "ALLUSERS") || !run.Root().profile().IsNT();
  try {
    auto v = run.Root().registry().GetValue(machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser,
                                            win::UninstallKey(Var(run, "TITLE")), "UninstallString");
    if (!v || !v->AsString()) return {};
    const std::string folder = support::ExtractFilePath(win::UninstallProgramPath(*v->AsString()));
    // An empty folder part is answered as it is, not with a backslash added.
    return folder.empty() ? folder : win::AddBackslash(folder);
  } catch (const win::Error& e) {
    support::WriteTraceLog(std::string("The uninstall entry cannot be read: ") + e.what());
    return {};
  }
}

// A folder counts as holding the sources when it contains a file named after the run's product
// code.
bool HasProductMarker(SetupRun& run, const std::string& folder) {
  if (folder.empty()) return false;
  return support::WideFileExists(run.Machine(), win::AddBackslash(folder) + run.engine.RunProductCode);
}

// Asks for the sources folder until the chosen one holds the product marker, either directly or in
// its "data\" subfolder. It answers false in silent mode or when browsing is cancelled. On success
// the matching folder becomes both DataFolder and the product run's MediaRoot.
bool LocateSources(CommandContext& c) {
  SetupRun& run = c.Setup();
  if (run.engine.SilentMode) {
    support::WriteTraceLog("The original setup sources are not there and a silent run cannot ask for them");
    return false;
  }
  DialogPort& dialogs = *run.ports.dialogs;
  for (;;) {
    std::string chosen;
    // Progress is paused while the browse dialog is open and resumed on every way out, the rethrow
    // included, so a throwing dialog does not leave it paused.
    dialogs.SetProgressPaused(true, false);
    bool ok = false;
    try {
      ok = BrowseForFolder(dialogs, script::Messages().msgLocateSources, "", chosen, dialogs.CurrentDialogHandle());
    } catch (...) {
      dialogs.SetProgressPaused(false, false);
      throw;
    }
    dialogs.SetProgressPaused(false, false);
    if (!ok) return false;
    const std::string folder = win::AddBackslash(chosen);
    if (HasProductMarker(run, folder)) {
      run.engine.DataFolder = folder;
    } else if (HasProductMarker(run, folder + "data\\")) {
      run.engine.DataFolder = folder + "data\\";
    } else {
      // A folder without the marker asks again; only a cancel ends the loop without a folder.
      continue;
    }
    run.productRun.MediaRoot = run.engine.DataFolder;
    return true;
  }
}

namespace {

// The steps shared by "Apply Changes" and "Apply Patch" before the installer runs: the media
// folder, the sources check, the offline block and MSINTEMP. False when the command ends here.
bool PrepareInstallerRun(CommandContext& c, bool patch, std::size_t resultParameter) {
  SetupRun& run = c.Setup();
  EngineState& st = run.engine;
  auto& pr = run.productRun;
  // The previous uninstall folder is the default media folder, and a SourcesFolder overrides it.
  // In run mode 3 the data folder replaces a media folder that lacks the marker, but only when the
  // data folder has it.
  pr.MediaFolder = PreviousSourcesFolder(run);
  if (!st.SourcesFolder.empty()) pr.MediaFolder = win::AddBackslash(st.SourcesFolder);
  const int mode = st.Script.RunMode;
  if (mode == 3 && !HasProductMarker(run, pr.MediaFolder) && HasProductMarker(run, st.DataFolder)) pr.MediaFolder = st.DataFolder;

  // In mode 3 the media folder is checked; in every other mode the data folder is.
  const bool present = HasProductMarker(run, mode == 3 ? pr.MediaFolder : st.DataFolder);
  const bool firstInstall = !patch && !VarTrue(run, "MAINTENANCE");
  // The check is skipped on a first install, in mode 2, and for Apply Changes when its install
  // parameter (3) is false. A patch is checked in every mode but 2.
  const bool needless = firstInstall || mode == 2 || (!patch && !script::TextToBool(c.Expanded(3)));
  // Example: a maintenance Apply Changes with install TRUE in mode 1 and no marker calls
  // LocateSources. A cancel there sets LASTERROR and writes "CANCEL" to the result.
  if (!present && !needless && !LocateSources(c)) {
    script::AssignVariable(run.variables, "LASTERROR", script::Messages().msgSourcesNotFound, kApplyChangesContext);
    c.SetResult(resultParameter, "CANCEL", true);
    return false;
  }

  if (mode == 2 && !VarTrue(run, "ABORTEDONERROR"))
    if (!run.ports.media->MakeMediaAvailable(c, "OFFLINE\\")) return false;

  QueueLoggedProperty(run, "MSINTEMP", win::AddBackslash(st.TempFolder));
  return true;
}

// The outcome in the script: LASTERROR (and the trace) and the result variable.
void PublishOutcome(CommandContext& c, int result, const std::string& errorText, std::size_t resultParameter) {
  // Maps the result: 1 gives COMPLETE, 2 gives REBOOT, 0 gives CANCEL, and any other value gives
  // ERROR.
  SetupRun& run = c.Setup();
  if (!errorText.empty()) {
    script::AssignVariable(run.variables, "LASTERROR", ShownText(run, errorText), c.ActionContext());
    support::WriteTraceLog(c.Name() + ": " + errorText);
  }
  // With no result parameter written, LASTERROR is still set, but REBOOTCOMPUTER is not.
  if (c.Raw(resultParameter).empty()) return;
  const char* text = result == 1 ? "COMPLETE" : result == 2 ? "REBOOT" : result == 0 ? "CANCEL" : "ERROR";
  c.SetResult(resultParameter, text, true);
  if (result == 2) script::AssignVariable(run.variables, "REBOOTCOMPUTER", "TRUE", c.ActionContext());
}

void ApplyChanges(CommandContext& c) {
  SetupRun& run = c.Setup();
  if (!PrepareInstallerRun(c, false, 2)) return;
  const bool install = script::TextToBool(c.Expanded(3));
  // Install (parameter 3) wins over uninstall (parameter 4); when both are false, the run
  // advertises.
  const bool uninstall = !install && script::TextToBool(c.Expanded(4));
  const bool advertise = !install && !uninstall;
  const bool translated = !run.engine.CurrentLanguage.empty();
  // With a current language, ProductLanguage is queued as that language's LCID, and the advertised
  // shortcut and file-type texts go with the request.
  if (translated) QueueMsiProperty(run, "ProductLanguage", script::LanguageNameToLCID(run.engine.CurrentLanguage));
  InstallerRequest r = MakeInstallerRequest(c, false, install, advertise);
  r.packagePath = RunPackagePath(run);
  r.dialogFile = support::DialogFileName(run.engine.SupportDir, c.Expanded(1));
  if (translated) {
    r.shortcutTexts = c.Run().AdvertisedShortcuts;
    r.progIdTexts = c.Run().AdvertisedFileTypes;
  }
  // The setup's own files go into the product cache while the installer works; a call that
  // fails leaves nothing of them there.
  const StagedCopies staged = uninstall ? nullptr : StageSetupCopies(c);
  const InstallerOutcome outcome = RunInstallerCall(c, r);
  PublishOutcome(c, outcome.result, outcome.errorText, 2);
  // Only COMPLETE or REBOOT goes on to register or remove the product; a cancel or an error leaves
  // the registration untouched.
  if (outcome.result != 1 && outcome.result != 2) return;
  if (uninstall) RemoveInstalledProduct(c);
  else RegisterInstalledProduct(c, advertise, staged.get());
}

void ApplyPatch(CommandContext& c) {
  SetupRun& run = c.Setup();
  if (!PrepareInstallerRun(c, true, 1)) return;
  // A patch always uses the data folder as its media, replacing the folder PrepareInstallerRun
  // chose, and its result goes to parameter 1.
  run.productRun.MediaFolder = run.engine.DataFolder;
  InstallerRequest r = MakeInstallerRequest(c, true, false, false);
  r.packagePath = RunPatchPath(run);
  const InstallerOutcome outcome = RunInstallerCall(c, r);
  PublishOutcome(c, outcome.result, outcome.errorText, 1);
}

void InstallFiles(CommandContext& c) {
  // The "A<header>" property is queued before the media check, so declined media in mode 2 leaves
  // it queued without "P<header>_1". A line beyond LineMedia, or with empty media, needs no media.
  const std::string header = MarkTrackedLine(c);
  const auto& media = c.Script().LineMedia;
  if (c.Script().RunMode == 2 && c.Line() < media.size() && !media[c.Line()].empty())
    if (!c.Port().media->MakeMediaAvailable(c, media[c.Line()])) return;
  QueueLoggedProperty(c.Setup(), "P" + header + "_1", c.Path(3));
}

void IsMsiSetupInstalled(CommandContext& c) {
  // The state stays UNKNOWN when the store cannot be read, so the answer is FALSE; only
  // INSTALLSTATE_DEFAULT gives TRUE.
  int state = msi::INSTALLSTATE_UNKNOWN;
  const std::string productCode = c.Expanded(1);
  try {
    win::Root& root = c.Setup().Root();
    msi::ProductStore products(root.registry(), root.profile());
    state = products.MsiQueryProductState(productCode);
  } catch (const win::Error& e) {
    support::WriteTraceLog(std::string("The installer's product store cannot be read: ") + e.what());
  }
  const std::string name = c.ResultVariable(2, false);
  script::AssignVariable(c.Variables(), name, script::BoolToText(state == msi::INSTALLSTATE_DEFAULT),
                         "MsiQueryProductState");
}

void TransformInstance(CommandContext& c) {
  SetupRun& run = c.Setup();
  // Acts only when NEWINSTANCE is true and no patch file lies beside the package. It sets fresh
  // upper-case product and revision codes, switches the installer to new-instance mode, and then
  // calls BootStrap on the cache.
  if (!VarTrue(run, "NEWINSTANCE")) return;
  if (support::WideFileExists(run.Machine(), RunPatchPath(run))) return;
  auto& script = run.engine.Script;
  script.ProductCode = win::ToUpperAscii(win::NewGuidString());
  script.RevisionCode = win::ToUpperAscii(win::NewGuidString());
  run.ports.installer->SetNewInstanceMode(true);
  run.ports.cache->BootStrap(run);
}

void SaveFeatureSelections(CommandContext& c) {
  support::Machine machine = c.Machine();
  support::Wow64RedirectionOff off(machine, false);
  SaveStateFile(c.Setup(), c.Path(1), true, true);
}

void LoadFeatureSelections(CommandContext& c) {
  support::Machine machine = c.Machine();
  support::Wow64RedirectionOff off(machine, false);
  const std::string path = c.Path(1);
  // A missing selection file leaves the current selections as they are.
  if (support::WideFileExists(machine, path)) LoadStateFile(c.Setup(), path, true, false);
}

}  // namespace

// Queues the property only; nothing is added to the property log.
void QueueMsiProperty(SetupRun& run, const std::string& name, const std::string& value) {
  run.ports.installer->QueueProperty(name, value);
}

void LogQueuedProperty(SetupRun& run, std::string_view line) {
  // Each entry stays one line, because EncodeNewlines rewrites any line break inside it.
  run.productRun.PropertyLog.push_back(script::EncodeNewlines(line));
}

// The name and then the value go in as two entries, so PropertyLog alternates names and values.
void QueueLoggedProperty(SetupRun& run, const std::string& name, const std::string& value) {
  QueueMsiProperty(run, name, value);
  LogQueuedProperty(run, name);
  LogQueuedProperty(run, value);
}

// Marks the script line as reached and answers its header, which callers such as InstallFiles use
// to build further property names.
std::string MarkTrackedLine(CommandContext& c) {
  std::string header = script::GetCommandHeader(c.Script(), c.Line());
  QueueLoggedProperty(c.Setup(), "A" + header, "TRUE");
  return header;
}

std::string RunPackagePath(const SetupRun& run) { return run.engine.PackagePath; }

std::string RunPatchPath(const SetupRun& run) { return WithoutExtension(run.engine.PackagePath) + ".msp"; }

// The script command names, each bound to its handler.
void RegisterInstallCommands(CommandRegistry& r) {
  r.Register("Apply Changes", ApplyChanges);
  r.Register("Apply Patch", ApplyPatch);
  r.Register("Install Files", InstallFiles);
  r.Register("Is MSI Setup Installed", IsMsiSetupInstalled);
  r.Register("Transform Instance", TransformInstance);
  r.Register("Save Feature Selections", SaveFeatureSelections);
  r.Register("Load Feature Selections", LoadFeatureSelections);
}

}  // namespace wyx::exec
