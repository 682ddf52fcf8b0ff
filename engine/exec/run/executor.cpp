// The command executor: the run's prologue, the line loop with its per-line refresh of engine
// values, dispatch, the runtime-error handler and the two ends of a run.
#include "engine/exec/run/executor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/compile_script.h"
#include "engine/exec/commands/control_flow_commands.h"
#include "engine/exec/commands/file_query_commands.h"
#include "engine/exec/commands/install_commands.h"
#include "engine/exec/services/media_threads.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/shown_text.h"
#include "engine/exec/run/support_folder.h"
#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/media_checks.h"
#include "engine/support/script_names.h"
#include "engine/support/trace_log.h"
#include "platform/msi/products/product_store.h"
#include "platform/ui/services.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/uninstall_entry.h"

namespace wyx::exec {

namespace {

namespace fs = std::filesystem;
using script::DefineVariable;
using script::SetVariable;

constexpr const char* kInitialization = "Initialization";
constexpr const char* kPreInitialization = "Pre-Initialization";
constexpr const char* kCancelState = "Cancel State";
constexpr const char* kFailedCacheOverride = "Failed Cache Override";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

using win::AddBackslash;

// Every variable that the per-line refresh and the cancel check read or define: a store of any of
// them has the next line read them again (see Executor::RefreshBeforeLine).
const std::vector<std::string>& RefreshedVariables() {
  static const std::vector<std::string> names = {
      "LOGGED", "SILENT",        "TITLE",       "ZELKLOGO", "OVERRIDECACHE",    "DATE",  "TIME",
      "LANGUAGE", "ALLUSERS", "UNINSTALLLINK", "ENGINECACHE", "ZELK_IsCancelled", "ABORT"};
  return names;
}

// "M/d/yyyy" and "h:mm:ss AM": the short date and long time formats of the engine's default
// (English, United States) locale.
std::string ShortDate(const win::LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d/%04d", t.month, t.day, t.year);
  return buf;
}
std::string LongTime(const win::LocalTime& t) {
  char buf[32];
  int h = t.hour % 12;
  if (h == 0) h = 12;
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
  return buf;
}

// The UninstallString of the product's uninstall entry under `hive`; nullopt when it is missing
// or the store cannot be read, which leaves a trace line: no entry is then known.
std::optional<std::string> ReadUninstallString(win::Root& machine, win::RootKey hive, const std::string& title) {
  auto v = machine.LookupValue(hive, win::UninstallKey(title), "UninstallString");
  if (!v) {
    support::TraceIgnoredFailure("reading the uninstall entry of \"" + title + "\"", v.error());
    return std::nullopt;
  }
  return *v ? v.value()->AsString() : std::nullopt;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return win::SplitLines(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The single-instance marker: held with an exclusive lock for the run, so a marker left by a run
// that is gone (no lock on it) is taken over and a live one is seen as live. The owner deletes the
// file while still holding the lock, so a starter that locked a file no longer at the path (or
// replaced since) has locked nothing anyone else sees: it lets go and tries the path again.
class InstanceMarker {
 public:
  enum class Result { Owned, Busy, Failed };

  ~InstanceMarker() { Release(); }

  Result Acquire(const fs::path& path) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return Result::Failed;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::Busy : Result::Failed;
      }
      struct stat held{}, named{};
      if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        fd_ = fd;
        path_ = path;
        return Result::Owned;
      }
      ::close(fd);  // the file was deleted (or replaced) between our open and our lock
    }
    return Result::Failed;
  }

  // Deletes the marker while still holding its lock, then lets go.
  void Release() {
    if (fd_ < 0) return;
    std::error_code ec;
    fs::remove(path_, ec);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

// Ends the process through the run's process port; should a port return, the run still stops
// here.
[[noreturn]] void EndProcessNow(SetupRun& run, int code) {
  run.ports.process->EndProcess(run, code);
  throw EndProcessRequest{code};
}

class Executor {
 public:
  Executor(SetupRun& setup, const std::string& packagePath, const LineCallback& onLine)
      : setup_(setup), s_(setup.engine), package_(packagePath), onLine_(onLine), vars_(setup.variables),
        ports_(setup.ports) {}

  void Run();

 private:
  win::Root& Root() { return setup_.Root(); }
  std::optional<fs::path> Host(const std::string& winPath) {
    if (winPath.empty()) return std::nullopt;
    auto r = Root().ToHostPath(winPath);
    if (!r) return std::nullopt;
    return *r;
  }
  bool FileExists(const std::string& winPath) { return !winPath.empty() && Root().files().FileExists(winPath); }
  std::string PatchPath() const {
    auto dot = package_.find_last_of(".\\");
    std::string base = (dot != std::string::npos && package_[dot] == '.') ? package_.substr(0, dot) : package_;
    return base + ".msp";
  }

  void Prologue();
  bool PrepareRun();  // variables, bootstrap, labels, package and marker; false: return at once
  void StartOfLines();
  void LineLoop();
  void RefreshBeforeLine();
  void ApplyCacheOverride(const std::string& value);
  void RefreshCacheValues(bool variablesMoved);
  bool Advance();  // false: past the last line
  void DefineIfChanged(std::string_view name, std::string_view value, std::string_view context);
  void DefineInitializationVariables();
  void LoadPatchState();
  void RemovePendingResume();
  void QueueTrackedLines();
  void ApplyCommandLineVariables();
  void ExitScript();
  void NormalEnd();
  void RuntimeError(const std::string& what);
  std::string RuntimeErrorText(const std::string& what) const;
  bool Silent() const { return s_.SilentMode; }

  SetupRun& setup_;
  EngineState& s_;
  const std::string& package_;
  const LineCallback& onLine_;
  script::TVariableManager& vars_;
  Ports& ports_;
  RunState run_;
  InstanceMarker marker_;
  bool exited_ = false;

  // Per-run tables built once, so a line costs no look-up by name and no scan of the script.
  std::vector<LineDispatch> dispatch_;
  std::vector<std::string> actionContexts_;
  std::optional<FlowScanner> scanner_;

  // Values last applied by the per-line refresh. What it reads from variables is read again only
  // when one of the variables it reads or defines was stored since (the store's watched
  // generation moved); the lines that store other variables cost it nothing.
  std::uint64_t refreshedGeneration_ = 0, abortGeneration_ = 0;
  bool refreshedOnce_ = false, abortOnce_ = false;
  std::string definedLanguage_;
  std::string scratch_;
  std::string lastOverride_;
  std::uint32_t lastClockTick_ = 0;
  bool haveClock_ = false;
  win::LocalTime lastTime_{};
  std::string date_, time_;
  int cacheGeneration_ = 0, cacheValuesGeneration_ = -1;
  bool cacheAllUsers_ = false;
  std::string cacheRevision_, engineCache_, uninstallLink_;
};

void Executor::DefineIfChanged(std::string_view name, std::string_view value, std::string_view context) {
  // Storing the value a variable already holds changes nothing, so only a difference is written.
  if (vars_.TryGetValue(name, scratch_) && scratch_ == value) return;
  DefineVariable(vars_, name, value, context);
}

void Executor::Prologue() {
  support::WriteTraceLog("    <Variables>");
  run_ = RunState{};
  s_.SecondInstance = false;
  lastOverride_.clear();
  ports_.installer->ResetRunFlags();
  s_.InstallPlatform = "Win32";
  s_.RunProductCode = s_.Script.ProductCode;
  s_.PackagePath = package_;
  support::WriteTraceLog("    </Variables>");

  support::WriteTraceLog("    <CompileScript>");
  std::string message;
  if (const int failed = CompileScript(s_.Script, vars_, message, &s_.ScriptLabels); failed != -1) {
    // The run ends without a word; the trace says why, for the author who reads it.
    const std::size_t line = CompileFailureLine(s_.Script, failed);
    std::string said = message;
    std::replace(said.begin(), said.end(), '\r', ' ');
    support::WriteTraceLog("      " + said);
    if (line < s_.Script.LineCount())
      support::WriteTraceLog("      line " + std::to_string(line + 1) + ": " + ScriptLineText(s_.Script, line));
    s_.EngineExitCode = 314;
    EndProcessNow(setup_, 314);
  }
  support::WriteTraceLog("    </CompileScript>");
}

bool Executor::PrepareRun() {
  vars_.Clear();
  // The component model's reset opens a run, so the cache's run state starts afresh with it.
  setup_.components.ResetComponents();
  setup_.productRun.Reset();
  setup_.persistedVariables.clear();
  setup_.componentSizesPending = true;
  const std::string tick = std::to_string(Root().clock().TickCount());
  SetVariable(vars_, "ZELK_thProgress", "0");
  SetVariable(vars_, "ZELK_thMax", "100");
  SetVariable(vars_, "ZELK_thMin", "0");
  SetVariable(vars_, "ZELK_thProgressText", "");
  SetVariable(vars_, "ZELK_thFinished", "FALSE");
  SetVariable(vars_, "ZELK_thCancelled", "FALSE");
  SetVariable(vars_, "ZELK_IsCancelled", "FALSE");
  SetVariable(vars_, "ZELK_LastDelegateTick", tick);
  SetVariable(vars_, "ZELK_LastActiveTick", tick);
  DefineVariable(vars_, "TARGETDIR", s_.DefaultTargetFolder, kPreInitialization);
  DefineVariable(vars_, "STARTMENU", s_.Script.ProductTitle, kPreInitialization);
  const win::Profile& profile = Root().profile();
  DefineVariable(vars_, "ALLUSERS", script::BoolToText(profile.IsNT() && profile.administrator), kPreInitialization);

  // An installer call that a killed run left half done is undone first: the product's state it
  // left decides nothing of this run (first installation or maintenance).
  if (msi::HasInterruptedCalls(Root().dir())) ports_.installer->RecoverInterruptedCalls(Root());
  support::WriteTraceLog("    <BootStrap>");
  ports_.cache->BootStrap(setup_);
  ++cacheGeneration_;
  support::WriteTraceLog("    </BootStrap>");

  run_.flow.Reset();
  s_.ScriptLabels.clear();
  run_.AdvertisedShortcuts.clear();
  run_.AdvertisedFileTypes.clear();
  for (std::size_t i = 0; i < s_.Script.LineCount(); ++i) {
    if (s_.Script.CommandNames[i] != "Label") continue;
    std::string name = win::ToUpperAscii(s_.Script.Parameter(i, 1));
    s_.ScriptLabels.emplace(std::move(name), i);
  }

  if (!FileExists(package_) && !FileExists(PatchPath())) {
    // Nothing has been shown yet; the run ends as the start-up ends without a package.
    s_.EngineExitCode = 16;
    if (!Silent())
      ports_.dialogs->MessageBox(0, script::Messages().msgSetupDatabaseNotFound,
                                 script::WizardCaption(s_.WizardTitle, s_.ShowTitleOnly),
                                 ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }

  if (script::ExpandCompilerVariables(s_.Script, "#SINGLEINSTANCE#") == "TRUE") {
    const std::string folder = AddBackslash(s_.InstanceTempFolder.empty() ? s_.TempFolder : s_.InstanceTempFolder);
    auto host = Host(folder + s_.Script.RevisionCode + ".wyx");
    if (!host) throw ScriptRuntimeError("Cannot create the single-instance marker in " + folder);
    switch (marker_.Acquire(*host)) {
      case InstanceMarker::Result::Owned:
        break;
      case InstanceMarker::Result::Busy:
        s_.SecondInstance = true;  // another run of this setup is active
        return false;
      case InstanceMarker::Result::Failed:
        throw ScriptRuntimeError("Cannot create the single-instance marker " + host->string());
    }
  }
  // What extractions of a killed run left in TEMP (their owner gone) goes now.
  if (auto temp = Host(s_.TempFolder)) win::RemoveAbandonedFolders(temp->string(), kPrivateTempPrefix);
  return true;
}

void Executor::DefineInitializationVariables() {
  const win::Profile& profile = Root().profile();
  auto def = [this](const char* name, std::string_view value) {
    DefineVariable(vars_, name, value, kInitialization);
  };
  def("ZELK_COMPRESS_INSTALLER_CACHE", "TRUE");
  def("ZELK_DISABLE_ROLLBACK", "FALSE");
  def("ZELK_DISABLE_VISTA_RESTART_MANAGER", "FALSE");
  def("IISHOST", "localhost");
  if (!vars_.Exists("OVERRIDECACHE")) def("OVERRIDECACHE", "");
  def("ZELKLOGO", "");
  def("SELECTED", "0");
  def("WINDOWHANDLE", "0");
  def("EXEFILE", s_.ProgramFile);
  def("EXEDIR", AddBackslash(s_.ProgramFolder));
  def("PROGRESSTEXT", "");
  def("PROGRESSMODE", "");
  def("ABORT", "FALSE");
  def("PROGRESS", "0");
  def("LASTERROR", "");
  def("LICENSE", "FALSE");
  def("USERNAME", profile.owner);
  def("USERCOMPANY", profile.organization);
  def("COPYWEBLOCK", "");
  def("REBOOTCOMPUTER", "FALSE");
  def("RUNAPP", "TRUE");
  def("WIZARD", "NEXT");
  def("VERSION", s_.Script.ProductVersion);
  def("SILENT", script::BoolToText(s_.SilentMode));
  def("LOGGED", s_.LogFileName);
  def("CMDLINE", s_.CommandLineTail);
  def("REBOOTNOW", "OK");
  def("SFXPATH", s_.SfxPath);
  def("SFXFILE", s_.SfxFileName);
  def("GPOPATH", s_.GpoPath);
  def("COMPLETE", "TRUE");
  def("NEWLINE", "\r\n");
  def("MINIMUM", "FALSE");
  def("PERSONALIZED", "FALSE");
  def("MODIFY", "TRUE");
  def("REPAIR", "FALSE");
  def("REMOVE", "FALSE");
  def("ROOTDIR", AddBackslash(s_.ProgramFolder));
  def("TITLE", s_.Script.ProductTitle);
  def("COMPANY", s_.Script.CompanyName);
  def("ADVERTISE", "FALSE");
  const win::LocalTime now = Root().clock().Now();
  def("DATE", ShortDate(now));
  def("TIME", LongTime(now));
  def("TEMPDIR", AddBackslash(s_.TempFolder));
  def("ABORTONERROR", "TRUE");
  def("ABORTEDONERROR", "FALSE");
  def("SAVEDATA", "FALSE");
  def("SUPPORTDIR", s_.SupportDir);
  def("MSIFILE", package_);
}

void Executor::LoadPatchState() {
  if (!FileExists(PatchPath())) return;
  const std::string title = script::GetVariable(vars_, "TITLE");
  std::string uninstall;
  for (win::RootKey hive : {win::RootKey::CurrentUser, win::RootKey::LocalMachine}) {
    uninstall = ReadUninstallString(Root(), hive, title).value_or("");
    if (!uninstall.empty()) break;
  }
  std::string program = win::UninstallProgramPath(uninstall);
  std::string folder = win::WindowsFolderPart(program);
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  s_.InstalledRevisionFolder = win::WindowsNamePart(folder);

  const std::string revision = s_.Script.RevisionCode;
  const bool allUsers = script::TextToBool(script::GetVariable(vars_, "ALLUSERS"));
  const std::string root = ports_.cache->GetEngineCacheRoot(setup_, allUsers);
  const std::string cache = root + s_.InstalledRevisionFolder + "\\" + s_.ProgramBaseName;
  ports_.cache->LoadStateFile(setup_, cache + ".dat");
  setup_.components.InstalledComponentsSize =
      AddSizes(setup_.components.InstalledComponentsSize, setup_.components.SelectedComponentsSize());
  if (auto lnk = Host(cache + ".lnk"); lnk && fs::is_regular_file(*lnk))
    for (auto& l : ReadLines(*lnk)) run_.PinRequests.push_back(l);
  if (auto par = Host(cache + ".par"); par && fs::is_regular_file(*par))
    for (auto& l : ReadLines(*par)) setup_.productRun.PropertyLog.push_back(l);
  s_.Script.RevisionCode = revision;
}

void Executor::RemovePendingResume() {
  const std::string& code = s_.Script.ProductCode;
  auto brace = code.find('{');
  if (brace == std::string::npos) return;
  const std::string name = code.substr(brace + 1, 8);
  try {
    win::Registry& reg = Root().registry();
    reg.DeleteValue(win::RootKey::CurrentUser, kRunOnceKey, name);
    reg.DeleteValue(win::RootKey::LocalMachine, kRunOnceKey, name);
  } catch (const win::Error& e) {  // an unusable store holds no resume entry that could run
    support::TraceIgnoredFailure("removing the pending resume entry " + name, e.what());
  }
}

void Executor::QueueTrackedLines() {
  for (std::size_t i = 0; i < s_.Script.LineCount(); ++i) {
    std::string header = script::FindCommandHeader(s_.Script, i);
    if (header.empty()) continue;
    QueueLoggedProperty(setup_, "A" + header, "FALSE");
  }
}

void Executor::ApplyCommandLineVariables() {
  const auto& pairs = s_.CommandLineVariables;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    std::string name = win::ToUpperAscii(pairs[i]);
    if (vars_.Exists(name))
      script::AssignVariable(vars_, name, pairs[i + 1], script::kInjectOverrideContext);
    else
      DefineVariable(vars_, name, pairs[i + 1], script::kInjectOverrideContext);
  }
}

void Executor::StartOfLines() {
  setup_.components.DefineComponent(kPredefinedComponent, "", true);
  DefineInitializationVariables();
  LoadPatchState();
  RemovePendingResume();
  QueueTrackedLines();
}

void Executor::ApplyCacheOverride(const std::string& value) {
  const std::string folder = AddBackslash(value);
  std::vector<fs::path> created;
  bool ok = false;
  if (auto host = Host(folder)) {
    // Create the folder and its missing parents, noting each one made, outermost first.
    std::vector<fs::path> chain;
    for (fs::path p = *host; !p.empty() && p != p.root_path(); p = p.parent_path()) chain.push_back(p);
    ok = true;
    for (auto it = chain.rbegin(); it != chain.rend() && ok; ++it) {
      std::error_code ec;
      if (fs::is_directory(*it, ec)) continue;
      if (fs::create_directory(*it, ec)) created.push_back(*it);
      else ok = false;
    }
  }
  if (ok) {
    script::AssignVariable(vars_, "OVERRIDECACHE", folder, script::kInjectOverrideContext);
    ports_.cache->BootStrap(setup_);
    ++cacheGeneration_;
    lastOverride_ = script::GetVariable(vars_, "OVERRIDECACHE");
  } else {
    script::AssignVariable(vars_, "OVERRIDECACHE", "", kFailedCacheOverride);
    lastOverride_.clear();
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    std::error_code ec;
    fs::remove(*it, ec);  // only an empty folder goes
  }
}

void Executor::RefreshCacheValues(bool variablesMoved) {
  if (!variablesMoved && s_.Script.RunMode != 3 && cacheValuesGeneration_ == cacheGeneration_ &&
      cacheRevision_ == s_.Script.RevisionCode)
    return;  // defined from the same values at the last refresh
  const bool allUsers = script::TextToBool(vars_.TryGetValue("ALLUSERS", scratch_) ? scratch_ : std::string());
  if (s_.Script.RunMode != 3) {
    if (cacheValuesGeneration_ != cacheGeneration_ || allUsers != cacheAllUsers_ ||
        cacheRevision_ != s_.Script.RevisionCode) {
      cacheValuesGeneration_ = cacheGeneration_;
      cacheAllUsers_ = allUsers;
      cacheRevision_ = s_.Script.RevisionCode;
      engineCache_ = ports_.cache->GetEngineCacheRoot(setup_, allUsers) + s_.Script.RevisionCode + "\\";
      uninstallLink_ = engineCache_ + win::WindowsNamePart(s_.ProgramFile);
    }
  } else {
    const win::RootKey hive = (allUsers || !Root().profile().IsNT()) ? win::RootKey::LocalMachine
                                                                     : win::RootKey::CurrentUser;
    const std::optional<std::string> uninstall =
        ReadUninstallString(Root(), hive, script::GetVariable(vars_, "TITLE"));
    const std::string link = uninstall ? win::UninstallProgramPath(*uninstall) : std::string();
    uninstallLink_ = link;
    engineCache_ = win::WindowsFolderPart(link);
    cacheValuesGeneration_ = -1;
  }
  DefineIfChanged("UNINSTALLLINK", uninstallLink_, kInitialization);
  DefineIfChanged("ENGINECACHE", engineCache_, kInitialization);
}

void Executor::RefreshBeforeLine() {
  // Messages: let the window messages through now and then during long runs without waits.
  if ((run_.programCounter + 1) % 314 == 0) ports_.dialogs->ProcessMessages();

  // Every value below that comes from variables is as the last refresh left it while none of
  // RefreshedVariables() was stored since: the store's watched generation tells.
  const bool moved = !refreshedOnce_ || vars_.WatchedGeneration() != refreshedGeneration_;

  if (moved) {
    // Engine values from variables: the log file, silent mode, the message-box caption.
    if (!vars_.TryGetValue("LOGGED", scratch_)) scratch_.clear();
    if (scratch_ != s_.LogFileName) {
      s_.LogFileName = scratch_;
      auto host = Host(s_.LogFileName);
      support::SetLogFileName(host ? host->string() : std::string());
    }
    bool silent = vars_.TryGetValue("SILENT", scratch_) && script::TextToBool(scratch_);
    if (silent != s_.SilentMode) {
      s_.SilentMode = silent;
      vars_.SetSilentMode(silent);
    }
    if (!vars_.TryGetValue("TITLE", scratch_)) scratch_.clear();
    if (scratch_ != s_.WizardTitle) s_.WizardTitle = scratch_;
    s_.ShowTitleOnly = vars_.TryGetValue("ZELKLOGO", scratch_) && scratch_ == "TRUE";

    // Cache override: a new OVERRIDECACHE moves the cache and bootstraps again.
    if (vars_.TryGetValue("OVERRIDECACHE", scratch_) && !scratch_.empty() && scratch_ != lastOverride_)
      ApplyCacheOverride(std::string(scratch_));
  }

  // DATE and TIME, formatted again only when the clock moved.
  bool clockMoved = false;
  const std::uint32_t tick = Root().clock().TickCount();
  if (!haveClock_ || tick != lastClockTick_) {
    lastClockTick_ = tick;
    win::LocalTime now = Root().clock().Now();
    now.milliseconds = 0;
    if (!haveClock_ || !(now == lastTime_)) {
      lastTime_ = now;
      date_ = ShortDate(now);
      time_ = LongTime(now);
      clockMoved = true;
    }
    haveClock_ = true;
  }
  if (moved || clockMoved) {
    DefineIfChanged("DATE", date_, kInitialization);
    DefineIfChanged("TIME", time_, kInitialization);
  }

  // The setup language; the language port may drop it while loading its translations.
  if (moved) {
    if (!vars_.TryGetValue("LANGUAGE", scratch_)) scratch_.clear();
    if (scratch_ != s_.CurrentLanguage) s_.CurrentLanguage = scratch_;
  }
  ports_.language->ReloadTranslations(setup_);
  if (moved || s_.CurrentLanguage != definedLanguage_) {
    DefineIfChanged("LANGUAGE", s_.CurrentLanguage, kInitialization);
    definedLanguage_ = s_.CurrentLanguage;
  }

  // UNINSTALLLINK and ENGINECACHE.
  RefreshCacheValues(moved);

  refreshedGeneration_ = vars_.WatchedGeneration();
  refreshedOnce_ = true;
}

bool Executor::Advance() {
  const std::size_t n = s_.Script.LineCount();
  ControlFlowState& f = run_.flow;
  f.arrivedBySkip = false;
  if (run_.jumpTarget) {
    run_.programCounter = std::ptrdiff_t(*run_.jumpTarget);
    run_.jumpTarget.reset();
    return true;
  }
  if (f.wizardMode) {
    if (f.wizardLoopEnd < 0) {
      f.wizardLoopEnd = scanner_->BlockEnd(std::size_t(f.wizardLoopLine));
      if (f.wizardLoopEnd < 0) throw ScriptRuntimeError(kCompileInsufficientEnd);
    }
    std::ptrdiff_t next = f.wizardLoopEnd;
    if (f.wizardDirection != 0) {
      next = scanner_->WizardStep(std::size_t(run_.programCounter), f.wizardDirection > 0 ? 1 : -1,
                                  std::size_t(f.wizardLoopLine), std::size_t(f.wizardLoopEnd));
      if (next == f.wizardLoopLine || next < 0) next = f.wizardLoopEnd;
    }
    run_.programCounter = next;
    if (next == f.wizardLoopEnd) {
      f.wizardMode = false;
      f.leftWizard = true;
    }
    return true;
  }
  if (f.skip != ControlFlowState::Skip::None) {
    std::ptrdiff_t stop = f.skip == ControlFlowState::Skip::FalseBranch
                              ? scanner_->FalseBranchStop(std::size_t(run_.programCounter))
                              : scanner_->BlockEnd(std::size_t(run_.programCounter));
    if (stop < 0) throw ScriptRuntimeError(kCompileInsufficientEnd);
    f.skip = ControlFlowState::Skip::None;
    f.arrivedBySkip = true;
    run_.programCounter = stop;
    return true;
  }
  std::size_t next = scanner_->NextRunnable(run_.programCounter);
  run_.programCounter = std::ptrdiff_t(next);
  return next < n;
}

void Executor::LineLoop() {
  const std::size_t n = s_.Script.LineCount();
  const ControlFlowState& f = run_.flow;
  const std::vector<LineKind>& kinds = scanner_->Kinds();
  while (run_.jumpTarget || f.wizardMode || f.skip != ControlFlowState::Skip::None ||
         run_.programCounter + 1 < std::ptrdiff_t(n)) {
    RefreshBeforeLine();
    if (!Advance()) break;
    const std::size_t line = std::size_t(run_.programCounter);
    if (kinds[line] == LineKind::Passed) continue;  // a jump may land on a disabled Label

    if (!abortOnce_ || vars_.WatchedGeneration() != abortGeneration_) {
      DefineIfChanged("ABORT",
                      script::BoolToText(vars_.TryGetValue("ZELK_IsCancelled", scratch_) &&
                                         script::TextToBool(scratch_)),
                      kCancelState);
      abortGeneration_ = vars_.WatchedGeneration();
      abortOnce_ = true;
    }

    if (ports_.dialogs->CurrentDialogHandle() != 0) {
      if (!vars_.TryGetValue("PROGRESSTEXT", scratch_)) scratch_.clear();
      std::string progressText = scratch_;
      if (!vars_.TryGetValue("PROGRESS", scratch_)) scratch_.clear();
      std::int32_t progress = ParseNumber(scratch_);
      if (progressText != run_.lastProgressText || progress != run_.lastProgress) {
        run_.lastProgressText = progressText;
        run_.lastProgress = progress;
        ports_.dialogs->SetThreadProgress(progressText, progress, 100, 0);
        ports_.dialogs->WaitThreadStep();
      }
    }

    if (onLine_ && !onLine_(run_.programCounter)) {
      ExitScript();
      return;
    }

    CommandContext context(setup_, run_, line, &actionContexts_[line]);
    DispatchLine(dispatch_[line], context);
    if (run_.endRequested) break;
  }
  NormalEnd();
}

void Executor::ExitScript() {
  if (exited_) return;
  exited_ = true;
  marker_.Release();
  CloseTextFileReader(setup_);  // a later run must not go on reading an old file
  ports_.cache->ExitScript(setup_, run_);
  ports_.dialogs->FreeDialogs();
}

void Executor::NormalEnd() {
  support::WriteTraceLog("    </zelk>");
  support::WriteTraceLog("    <ExitScript>");
  ExitScript();
  support::WriteTraceLog("    </ExitScript>");
  if (ports_.process->IsRemovableMediaGone(setup_)) {
    // Returning would need the program file that went away with its medium: the start-up's
    // tidying happens here, then the process ends.
    try {
      ports_.cacheTidier->SaveCacheState(setup_);
    } catch (const std::exception& e) {  // the process ends next whatever the cache became
      support::TraceIgnoredFailure("saving the cache state before the medium's eject", e.what());
    }
    support::WriteTraceLog("  </RunScript>");
    support::WriteTraceLog("  <Free>");
    const std::string supportDir = s_.SupportDir;
    s_.Script = script::SetupScript();
    support::WriteTraceLog("  </Free>");
    support::WriteTraceLog("  <CachedSupportDir>");
    if (auto host = Host(supportDir)) RemoveFolderTree(host->string());
    support::WriteTraceLog("  </CachedSupportDir>");
    support::WriteTraceLog("  <RemovableMediaPrematureEject>");
    support::WriteTraceLog("  </RemovableMediaPrematureEject>");
    support::WriteTraceLog("</Quorvane>");
    EndProcessNow(setup_, s_.EngineExitCode);
  }
}

std::string Executor::RuntimeErrorText(const std::string& what) const {
  std::string text = script::Messages().msgRuntimeErrorScript + "\r\r";
  const std::ptrdiff_t pc = run_.programCounter;
  if (pc >= 0 && std::size_t(pc) < s_.Script.SourceReferences.size()) {
    const std::string& item = s_.Script.SourceReferences[std::size_t(pc)];
    const std::string file = support::SourceReferenceFile(item);
    const int number = support::SourceReferenceLine(item);
    text += "Source File: " + file + "\r" + "Line Number: " + std::to_string(number + 1) + "\r\r";
  }
  return text + what;
}

void Executor::RuntimeError(const std::string& what) {
  // A failed line is a failed run, whatever the script set up to then, unless the script chose
  // its own exit code.
  if (!s_.ExitCodeSetByScript) s_.EngineExitCode = 11;
  if (!Silent()) {
    try {
      ports_.dialogs->SetProgressPaused(true, true);
      ports_.dialogs->MessageBox(0, ShownText(setup_, RuntimeErrorText(what)),
                                 script::WizardCaption(s_.WizardTitle, s_.ShowTitleOnly), ui::MB_OK | ui::MB_ICONERROR);
    } catch (const std::exception& e) {
      // The box of a failed line that cannot be shown must not fail the run a second time.
      support::TraceIgnoredFailure("showing the runtime error box", e.what());
    }
  }
  ExitScript();
}

void Executor::Run() {
  vars_.SetWatchedNames(RefreshedVariables());
  Prologue();
  if (!PrepareRun()) return;

  dispatch_.resize(s_.Script.LineCount());
  actionContexts_.resize(s_.Script.LineCount());
  for (std::size_t i = 0; i < dispatch_.size(); ++i) {
    dispatch_[i] = ResolveLine(Commands(), s_.Script, i);
    actionContexts_[i] = ActionContextOf(s_.Script.CommandNames[i]);
  }
  scanner_.emplace(ClassifyLines(s_.Script));

  support::WriteTraceLog("    <zelk>");
  try {
    run_.programCounter = -1;
    StartOfLines();
    if (!ports_.language->LoadSetupLanguages(setup_)) {
      ExitScript();
      return;
    }
    ApplyCommandLineVariables();
    LineLoop();
  } catch (const EndProcessRequest&) {
    throw;  // the process ends in main, past the run's own tidying
  } catch (const std::exception& e) {
    // The line boundary: whatever a line raises ends the run with the runtime error's box.
    RuntimeError(e.what());
  } catch (...) {
    RuntimeError("Unknown error");
  }
}

}  // namespace

void ExecuteScript(SetupRun& run, const std::string& packagePath, const LineCallback& onLine) {
  if (const auto missing = MissingRequiredPorts(run.ports); !missing.empty())
    throw std::logic_error("the setup run has no " + missing.front() + " port");
  FillOptionalPorts(run.ports);
  Executor(run, packagePath, onLine).Run();
}

}  // namespace wyx::exec
