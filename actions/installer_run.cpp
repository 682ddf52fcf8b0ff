// The installer run: ApplyChanges on the main thread and the installer thread's preparation,
// installer call, busy retry, pin passes and outcome.
#include "actions/installer_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <thread>

#include "actions/executor_process.h"
#include "engine/exec/setup_run.h"
#include "engine/exec/worker_wait.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/comma_text.h"
#include "engine/support/text_routines.h"
#include "platform/win/guid.h"
#include "engine/support/trace_log.h"
#include "platform/ui/event_loop.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::actions {

namespace {

constexpr const char* kProgressTitle = "Windows Installer";
constexpr const char* kSecretMask = "**********";
constexpr const char* kTempPackagesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";

std::string Read(script::TVariableManager& vars, std::string_view name) {
  std::string v;
  if (!vars.TryGetValue(name, v)) v.clear();
  return v;
}

bool HasBlank(std::string_view s) { return s.find(' ') != std::string_view::npos; }

// A value as the installer's property string reads it: quoted when asked for or when it holds a
// blank or a double quote, every double quote inside doubled.
std::string PropertyValue(std::string_view value, bool quote) {
  const bool hasQuote = value.find('"') != std::string_view::npos;
  if (!quote && !hasQuote && !HasBlank(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Piece(std::string_view name, std::string_view value, bool quote) {
  return std::string(name) + "=" + PropertyValue(value, quote) + " ";
}

// The short (8.3) form of an existing path, which is its long form on this platform; nothing
// for a path that does not exist.
std::optional<std::string> ShortForm(const support::Machine& m, const std::string& path) {
  if (support::DirExists(m, path) || support::WideFileExists(m, path)) return path;
  return std::nullopt;
}

// Calls `call` on the main thread and waits for it (the thread class's synchronisation).
void Synchronize(const std::function<void()>& call) {
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  ui::EventLoop::Main().Post([&call, done] {
    try {
      call();
      done->set_value();
    } catch (...) {  // carried to the waiting thread, which raises it there
      done->set_exception(std::current_exception());
    }
  });
  result.get();
}

// Comma text with every secret entry's value masked.
std::string MaskedCommaText(const std::string& text) {
  auto items = support::SplitCommaText(text);
  for (std::size_t i = 0; i + 1 < items.size(); i += 2)
    if (IsSecretName(items[i])) items[i + 1] = kSecretMask;
  return support::JoinCommaText(items);
}

// The local date and time in the system's short date and long time format (United States).
std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, hour,
                tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

// The variables file: created exclusively with mode 0600 in the user's private temporary
// folder, never through a link, and removed on every way out of the run.
class VariablesFileGuard {
 public:
  VariablesFileGuard(const support::Machine& m, const std::string& tempFolder, const std::string& productCode,
                     const std::string& text) {
    auto folder = support::HostPath(m, tempFolder);
    if (!folder) return;
    struct stat st{};
    // Only a folder of this user that no one else may enter keeps the file private.
    if (::lstat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
    if ((st.st_mode & 077) != 0 && ::chmod(folder->c_str(), 0700) != 0) return;
    const fs::path file = *folder / productCode;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) ::unlink(file.c_str());  // a stale file (or link) of an earlier run
    }
    if (fd < 0) return;
    path_ = file;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::close(fd);
  }
  ~VariablesFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  VariablesFileGuard(const VariablesFileGuard&) = delete;
  VariablesFileGuard& operator=(const VariablesFileGuard&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::string NormalizeMsiPath(script::TVariableManager& vars, std::string_view path) {
  return script::NormalizePath(vars, path);
}

std::string FormatInstallerError(std::uint32_t code) {
  std::string text = msi::FormatSystemMessage(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
  return text;
}

std::string GetCurrentUserName(const win::Profile& p) {
  if (p.user_name.empty()) return "";
  if (!p.IsNT()) return p.user_name;
  return (p.domain.empty() ? p.computer_name : p.domain) + "\\" + p.user_name;
}

bool RetryWhileInstallerBusy(std::uint32_t code, std::string& dots, const BusyWait& wait) {
  if (code != msi::ERROR_INSTALL_ALREADY_RUNNING) return true;
  dots = dots == "..." ? "." : dots + ".";
  if (wait.report) wait.report(std::string(kProgressTitle) + dots);
  if (wait.pause) wait.pause();
  return wait.cancelled && wait.cancelled();
}

void RemoveTempPackages(win::Registry& registry, const std::string& productCode) {
  try {
    auto key = registry.OpenKey(win::RootKey::LocalMachine, kTempPackagesKey);
    if (!key) return;
    const std::string code = win::ToUpperAscii(productCode);
    auto values = key->EnumValues();
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      if (it->name.find(code) != std::string::npos) key->DeleteValue(it->name);
  } catch (const win::Error& e) {  // the store is out of reach: nothing to tidy
    support::TraceIgnoredFailure("removing the temporary package entries", e.what());
  }
}

void RegisterSourceList(win::Registry& registry, const std::string& productCode, const std::string& msiDirectory,
                        const std::string& dataFolder, const std::string& mediaDirectory, bool nt) {
  const std::string packed = win::PackGuid(productCode);
  if (packed.empty()) return;
  auto text = [nt](const std::string& v) { return nt ? win::RegValue::ExpandSz(v) : win::RegValue::Sz(v); };
  const std::pair<win::RootKey, std::string> roots[] = {
      {win::RootKey::CurrentUser, "SOFTWARE\\Microsoft\\Installer\\Products\\"},
      {win::RootKey::ClassesRoot, "Installer\\Products\\"},
  };
  try {
    for (const auto& [root, base] : roots) {
      const std::string product = base + packed;
      if (auto key = registry.OpenKey(root, product + "\\SourceList")) {
        std::string last;
        if (auto v = key->GetValue("LastUsedSource")) last = v->AsString().value_or("");
        std::size_t semi = last.rfind(';');
        key->SetValue("LastUsedSource", text(semi == std::string::npos ? msiDirectory : last.substr(0, semi + 1) + msiDirectory));
      }
      if (auto key = registry.OpenKey(root, product + "\\SourceList\\Media"))
        if (key->HasValue("MediaPackage")) key->SetValue("MediaPackage", text(mediaDirectory));
      if (auto key = registry.OpenKey(root, product + "\\SourceList\\Net")) {
        long long largest = 0;
        for (const auto& v : key->EnumValues())
          if (auto n = win::TryParseInt32(v.name); n && *n > largest) largest = *n;
        key->SetValue(std::to_string(largest + 1), text(msiDirectory));
        key->SetValue(std::to_string(largest + 2), text(dataFolder));
      }
    }
  } catch (const win::Error& e) {  // a store that cannot be used leaves the source lists as they are
    support::TraceIgnoredFailure("updating the source lists", e.what());
  }
}

InstallerPaths DeriveInstallerPaths(const support::Machine& m, const std::string& packagePath,
                                    const std::string& dataFolder, const std::string& mediaFolder) {
  InstallerPaths p;
  p.msiDirectory = win::AddBackslash(support::ExtractFilePath(packagePath));
  if (auto s = ShortForm(m, p.msiDirectory)) {
    p.msiDirectory = *s;
    p.msiQuote = HasBlank(*s);
  } else {
    p.msiQuote = true;
  }
  p.dataFolder = dataFolder;
  p.mediaFolder = mediaFolder;
  const bool isPatchFile = win::EqualsNoCase(support::ExtractFileExt(packagePath), ".msp");
  auto shorten = [&](std::string& folder) {
    if (auto s = ShortForm(m, folder)) {
      folder = *s;
      if (HasBlank(*s)) p.mediaQuote = true;
    } else {
      p.mediaQuote = true;
    }
  };
  if (!isPatchFile) support::ForceFolders(m, p.dataFolder);
  else if (support::DirExists(m, p.mediaFolder)) shorten(p.mediaFolder);
  if (support::DirExists(m, p.dataFolder)) shorten(p.dataFolder);
  const std::string parent = support::ExtractFilePath(win::RemoveBackslash(p.dataFolder));
  const std::string drive = support::ExtractFileDrive(parent);
  p.mediaDirectory = win::AddBackslash(parent.substr(drive.size()));
  p.sourceList = p.dataFolder + ";" + p.msiDirectory;
  return p;
}

InstallerMode ChooseInstallerMode(const exec::InstallerRequest& r, bool installed, bool onlyAdvertised) {
  if (r.patch) return InstallerMode::Patch;
  if (!r.install && !r.advertise) return InstallerMode::Remove;
  if (!installed) return r.advertise ? InstallerMode::Advertise : InstallerMode::Install;
  return onlyAdvertised && !r.advertise ? InstallerMode::AddLocalOverAdvertised : InstallerMode::Reinstall;
}

std::string BuildPropertyString(script::TVariableManager& vars, InstallerMode mode, const std::string& targetFolder,
                                const InstallerPaths& p) {
  std::string common = Read(vars, "ALLUSERS") == "TRUE" ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  if (Read(vars, "ZELK_DISABLE_ROLLBACK") == "TRUE") common += "DISABLEROLLBACK=1 ";
  if (Read(vars, "ZELK_DISABLE_VISTA_RESTART_MANAGER") == "TRUE") common += "MSIRESTARTMANAGERCONTROL=Disable ";
  const std::string sources = Piece("SRCDIR", p.dataFolder, p.mediaQuote) +
                              Piece("SOURCELIST", p.sourceList, p.mediaQuote || p.msiQuote) +
                              Piece("MEDIAPACKAGEPATH", p.mediaDirectory, p.mediaQuote) + "REBOOT=R ";
  const std::string install = "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 " +
                              Piece("ARPINSTALLLOCATION", targetFolder, true) + sources;
  switch (mode) {
    case InstallerMode::Install: return "ADDLOCAL=ALL " + common + install;
    case InstallerMode::Advertise: return "ADVERTISE=ALL " + common + install;
    case InstallerMode::AddLocalOverAdvertised: return "ADDLOCAL=ALL ADVERTISE=\"\" " + common + install;
    case InstallerMode::Reinstall: return "REINSTALL=ALL REINSTALLMODE=vomus " + common + install;
    case InstallerMode::Remove: return "REMOVE=ALL " + common + sources;
    case InstallerMode::Patch:
      return "ADDLOCAL=ALL " + common + Piece("SRCDIR", p.mediaFolder, p.mediaQuote) +
             Piece("SRCDIREX", p.mediaFolder, p.mediaQuote);
  }
  return common;
}

VariablesFile BuildVariablesFile(const support::Machine& m, script::TVariableManager& vars,
                                 const exec::InstallerRequest& r, const InstallerPaths& p) {
  VariablesFile out;
  auto entry = [&](const std::string& name, const std::string& value) {
    out.text += name + "\r\n" + value + "\r\n$ex\r\n";
  };
  entry("SourceDir", r.patch ? p.mediaFolder : p.dataFolder);
  if (r.patch) entry("SRCDIREX", p.mediaFolder);
  else entry("MEDIAPACKAGEPATH", p.mediaDirectory);
  const bool removal = !r.install && !r.advertise && !r.patch;
  auto props = support::SplitCommaText(r.properties);
  for (std::size_t i = 0; i < props.size(); i += 2) {
    std::string value = NormalizeMsiPath(vars, i + 1 < props.size() ? props[i + 1] : "");
    // A removal finds the sources of a path that is gone in its data folder.
    if (removal && !support::WideFileExists(m, value) && !support::DirExists(m, value) &&
        !support::ExtractFileDrive(value).empty())
      value = p.dataFolder;
    entry(props[i], value);
  }
  auto items = support::SplitCommaText(r.variables);
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const std::string& name = items[i];
    const std::string value = i + 1 < items.size() ? items[i + 1] : "";
    if (support::AnsiUpperCase(name) == "SILENT") out.quiet = support::AnsiUpperCase(value) == "TRUE";
    if (win::EqualsNoCase(name, "TITLE")) out.caption = value;
    if (!IsMsiProperty(name)) entry(name, NormalizeMsiPath(vars, value));
  }
  return out;
}

std::string BuildLogHeader(const std::string& caption, const std::string& dateTime, const exec::InstallerRequest& r,
                           const InstallerPaths& p) {
  std::string h = "=== " + caption + ": Applying Changes @" + dateTime + " ===\r\n\r\n";
  auto section = [&](const char* title, const std::string& value) { h += std::string(title) + "\r\n" + value + "\r\n\r\n"; };
  section("*** Variables ***", MaskedCommaText(r.variables));
  section("*** Properties ***", MaskedCommaText(r.properties));
  section("*** MSI Database ***", r.packagePath);
  section("*** GUID ***", r.productCode);
  section("*** Data Directory ***", p.dataFolder);
  section("*** Media Directory ***", p.mediaDirectory);
  section("*** MSI Directory ***", p.msiDirectory);
  return h + "\r\n";
}

// ---------------------------------------------------------------------------------------------

struct InstallerLayer::Run {
  Run(exec::SetupRun& s, const exec::InstallerRequest& r) : setup(s), in(r), machine(s.Machine()) {}
  exec::SetupRun& setup;
  exec::InstallerRequest in;
  support::Machine machine;
  // Copied on the main thread before the thread starts.
  std::string tempFolder, logFile, wizardCaption, revisionCode, platform;
  bool onlyAdvertised = false;
  ui::WindowHandle owner = 0;
  // Outputs.
  bool reboot = false, failed = false, cancelledEarly = false;
  std::string errorText;
  std::atomic<bool> finished{false};
};

InstallerLayer::InstallerLayer(std::shared_ptr<ShellApplication> shell)
    : executorProgram(DefaultExecutorProgram()), shell_(std::move(shell)), ui_(InstallerUiHost{}) {}

void InstallerLayer::QueueProperty(const std::string& name, const std::string& value) {
  edits_.AddPendingProperty(name, value);
}

void InstallerLayer::SetNewInstanceMode(bool on) {
  edits_.state.NewInstanceMode = on;
  edits_.state.ComponentIdsRenewed = false;
}

std::string InstallerLayer::InstancePackagePath() { return edits_.state.InstancePackagePath; }

void InstallerLayer::UpdatePackageTexts(const std::string& packagePath, const std::vector<std::string>& shortcuts,
                                        const std::vector<std::string>& progIds) {
  if (shortcuts.size() < 3 && progIds.size() < 3) return;
  // In the executor's process, as every edit of the package: a damaged package ends it, not us.
  ExecutorProcess executor(executorProgram, executorHangMs);
  std::string why;
  if (!executor.EditTexts({packagePath, shortcuts, progIds}, why))
    support::WriteTraceLog("The package's shortcut and file-type texts were not written: " + why);
}

int InstallerLayer::ApplyChanges(exec::SetupRun& setup, const exec::InstallerRequest& request, std::string& errorText) {
  script::TVariableManager& vars = setup.variables;
  exec::EngineState& st = setup.engine;
  Run r(setup, request);
  if (r.in.advertise) r.in.install = true;
  r.owner = setup.ports.dialogs->CurrentDialogHandle();
  r.tempFolder = win::AddBackslash(st.TempFolder.empty() ? Read(vars, "TEMPDIR") : st.TempFolder);
  r.logFile = st.LogFileName;
  r.wizardCaption = script::WizardCaption(st.WizardTitle, st.ShowTitleOnly);
  r.revisionCode = st.Script.RevisionCode;
  r.platform = st.InstallPlatform;
  if (!r.in.advertise && r.in.install && !r.in.patch) {
    const std::string cacheRoot = setup.ports.cache
                                      ? setup.ports.cache->GetEngineCacheRoot(setup, script::TextToBool(Read(vars, "ALLUSERS")))
                                      : std::string();
    r.onlyAdvertised = !cacheRoot.empty() && support::DirExists(r.machine, cacheRoot + r.revisionCode + "\\__ad");
  }

  script::AssignVariable(vars, "ZELK_thFinished", "FALSE", "ApplyChanges");
  script::AssignVariable(vars, "ZELK_thCancelled", "FALSE", "ApplyChanges");
  ui_.ClearLastErrorMessage();
  exec::PublishThreadProgress(vars, "", -1, 0, 0);
  st.ThreadProgressActive = true;

  std::thread worker([this, &r] {
    try {
      Execute(r);
    } catch (const std::exception& e) {
      // The worker's top: its failure is the run's failure text, raised nowhere.
      support::TraceIgnoredFailure("the installer run", e.what());
      r.failed = true;
      if (r.errorText.empty()) r.errorText = script::Messages().msgGeneralFailure;
    }
    r.finished.store(true, std::memory_order_release);
    // SetMsiFinished, on the main thread.
    script::TVariableManager* v = &r.setup.variables;
    ui::EventLoop::Main().Post([v] { script::AssignVariable(*v, "ZELK_thFinished", "TRUE", "SetMsiFinished"); });
  });
  ui::EventLoop& loop = ui::EventLoop::Main();
  try {
    while (!(r.finished.load(std::memory_order_acquire) && Read(vars, "ZELK_thFinished") == "TRUE")) {
      if (st.SilentMode) loop.ProcessOne(true);
      else setup.ports.dialogs->WaitWorkerStep();
    }
  } catch (...) {
    // The pump failed: the thread still needs its synchronised calls to end.
    while (!r.finished.load(std::memory_order_acquire)) loop.ProcessOne(true);
    worker.join();
    st.ThreadProgressActive = false;
    throw;
  }
  worker.join();
  loop.ProcessAll();
  st.ThreadProgressActive = false;

  errorText = r.errorText;
  if (r.cancelledEarly) return 0;
  if (Read(vars, "ZELK_thCancelled") == "TRUE") return r.failed ? 0 : r.reboot ? 2 : 1;
  return r.failed ? -1 : r.reboot ? 2 : 1;
}

namespace {

// The context of the external UI callback.
struct UiContext {
  ExternalUiHandler* handler;
  InstallerProgress* progress;
};

int UiCallback(void* context, std::uint32_t type, const char* message) {
  auto* c = static_cast<UiContext*>(context);
  return c->handler->Handle(c->progress, type, message ? message : "");
}

}  // namespace

void InstallerLayer::Execute(Run& r) {
  script::TVariableManager& vars = r.setup.variables;
  win::Root& root = r.setup.Root();
  const win::Profile& profile = root.profile();
  const exec::InstallerRequest& in = r.in;
  auto progress = [&](const std::string& text, std::int64_t pos, std::int64_t max, std::int64_t min) {
    exec::PublishThreadProgress(vars, text, pos, max, min);
  };
  auto cancelled = [&] { return Read(vars, "ZELK_thCancelled") == "TRUE"; };

  RemoveTempPackages(root.registry(), in.productCode);
  InstallerPaths paths = DeriveInstallerPaths(r.machine, in.packagePath, in.dataFolder, in.mediaFolder);
  progress(kProgressTitle, 0, 100, 0);

  VariablesFile vf = BuildVariablesFile(r.machine, vars, in, paths);
  VariablesFileGuard variablesFile(r.machine, r.tempFolder, in.productCode, vf.text);

  // The package edits open the package by its place on the run's machine. They and the
  // installer calls run in the executor's process: a package that crashes or exhausts it ends
  // that process with the installer's error, never this one.
  auto packageHost = root.files().ToHostPath(in.packagePath);
  const std::string packageFile = packageHost ? packageHost->string() : std::string();
  ExecutorProcess executor(executorProgram, executorHangMs);
  auto executorFailed = [&](const std::string& why) {
    support::WriteTraceLog("The installer run failed: " + why);
    r.failed = true;
    r.errorText = FormatInstallerError(msi::ERROR_INSTALL_FAILURE);
  };
  progress(kProgressTitle, 50, 100, 0);
  // A patch's summary names its target products and patch type; only a package gets the
  // queued properties and the platform and word-count edits.
  if (!in.patch) {
    edits_.state.ProductCode = in.productCode;
    edits_.state.RevisionCode = r.revisionCode;
    std::string why;
    if (!executor.Edit(edits_, packageFile, r.platform, why)) {
      edits_.ReplacePending({});
      executorFailed(why);
      return;
    }
  }
  progress(kProgressTitle, 100, 100, 0);

  // A run that ended without finishing (its executor crashed or was killed) is undone before
  // the product's state decides this run's mode.
  if (std::string why; !executor.Recover(root.dir().string(), why)) {
    executorFailed(why);
    return;
  }
  msi::InstallerService service(root.registry(), profile, root.dir());
  const bool installed = service.MsiQueryProductState(in.productCode) == msi::INSTALLSTATE_DEFAULT;

  if (beforeInstallerCall) beforeInstallerCall(r.setup);
  if (cancelled()) {
    // The user cancelled before the installer was called: nothing was installed.
    r.cancelledEarly = true;
    r.failed = true;
    r.errorText = FormatInstallerError(msi::ERROR_INSTALL_USEREXIT);
    return;
  }

  if (!r.logFile.empty()) {
    support::ForceFolders(r.machine, support::ExtractFilePath(r.logFile));
    if (auto host = support::HostPath(r.machine, r.logFile)) {
      struct stat st{};
      const bool exists = ::lstat(host->c_str(), &st) == 0;
      int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
      flags |= exists && !support::TraceLogFirstWritePending() ? O_APPEND : O_TRUNC;
      int fd = ::open(host->c_str(), flags, 0600);
      if (fd >= 0) {
        ::fchmod(fd, 0600);  // the log may carry the run's paths and names: the user's alone
        const std::string header = BuildLogHeader(r.wizardCaption, NowText(), in, paths);
        if (profile.IsNT()) {
          const std::string wide = support::ToUtf16le(header);
          (void)!::write(fd, wide.data(), wide.size());
        } else {
          (void)!::write(fd, header.data(), header.size());
        }
        ::close(fd);
        support::ClearTraceLogFirstWrite();
      }
    }
  }
  executor::ExecutorCall call;
  call.rootDir = root.dir().string();
  call.packagePath = in.packagePath;
  if (!r.logFile.empty()) {
    call.logMode = kLogModes;
    call.logFile = r.logFile;
    call.logAttributes = msi::INSTALLLOGATTRIBUTES_APPEND | msi::INSTALLLOGATTRIBUTES_FLUSHEACHLINE;
  }
  call.uiLevel = msi::INSTALLUILEVEL_NONE | msi::INSTALLUILEVEL_SOURCERESONLY;
  call.uiFilter = kExternalUiFilter;
  exec::DialogPort* dialogs = r.setup.ports.dialogs.get();
  ui_.BeginRun(vf.quiet, vf.caption, r.owner);
  InstallerProgress report = [&vars](const std::string& text, std::int64_t pos, std::int64_t total, std::int64_t min) {
    return ReportInstallerProgress(vars, text, pos, total, min);
  };
  UiContext context{&ui_, &report};
  ui_.SetHost(InstallerUiHost{
      [](ui::WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
        int answer = 0;
        Synchronize([&] { answer = ui::MessageBox(owner, text, caption, style); });
        return answer;
      },
      [dialogs](bool paused, bool error) {
        if (dialogs) Synchronize([&] { dialogs->SetProgressPaused(paused, error); });
      }});
  const ExecutorProcess::UiRelay relay = [&context](std::uint32_t type, const std::string& text) {
    return UiCallback(&context, type, text.c_str());
  };
  std::string executorWhy;

  const InstallerMode mode = ChooseInstallerMode(in, installed, r.onlyAdvertised);
  if (mode == InstallerMode::Remove)
    RegisterSourceList(root.registry(), in.productCode, paths.msiDirectory, paths.dataFolder, paths.mediaDirectory,
                       profile.IsNT());
  const std::string properties = BuildPropertyString(vars, mode, in.targetFolder, paths);
  call.properties = properties;
  call.patch = mode == InstallerMode::Patch;

  auto pinPass = [&](bool pin, const std::vector<std::string>& entries) {
    if (entries.empty()) return;
    Synchronize([&] {
      std::shared_ptr<ShellApplication> shell = shell_;
      if (!shell) {
        auto emulated = std::make_shared<EmulatedShell>(root);
        emulated->InstallResources();
        shell = emulated;
      }
      Pinner pinner(r.machine, *shell);
      pinner.UpdatePinnedItems(pin, entries, [&](const std::string& verb, int pos, int min, int max) {
        exec::PublishThreadProgress(vars, verb, pos, max, min);
        if (dialogs) dialogs->ProcessMessages();
      });
    });
  };

  std::uint32_t code = 0;
  if (mode == InstallerMode::Patch) {
    service.MsiSourceListAddSource(in.productCode, "", 0, in.mediaFolder);
    service.MsiSourceListAddSource(in.productCode, GetCurrentUserName(profile), 0, in.mediaFolder);
    pinPass(false, in.previousPinList);
    code = executor.Call(call, relay, executorWhy);
  } else {
    pinPass(false, in.previousPinList);
    std::string dots;
    BusyWait wait{[&](const std::string& text) { progress(text, 100, 100, 0); },
                  [this] { std::this_thread::sleep_for(std::chrono::milliseconds(busyRetryMs)); }, cancelled};
    do {
      code = executor.Call(call, relay, executorWhy);
    } while (executorWhy.empty() && !RetryWhileInstallerBusy(code, dots, wait));
  }
  if (!executorWhy.empty()) support::WriteTraceLog("The installer run failed: " + executorWhy);

  const bool success = code == msi::ERROR_SUCCESS || code == msi::ERROR_SUCCESS_REBOOT_INITIATED ||
                       code == msi::ERROR_SUCCESS_REBOOT_REQUIRED;
  if (code == msi::ERROR_SUCCESS_REBOOT_INITIATED || code == msi::ERROR_SUCCESS_REBOOT_REQUIRED) r.reboot = true;
  if (!success) {
    r.failed = true;
    r.errorText = FormatInstallerError(code);
  }
  if (success && mode != InstallerMode::Remove) pinPass(true, in.pinList);
  if (!success && mode == InstallerMode::Remove) pinPass(true, in.previousPinList);

  if (r.failed && r.errorText.empty()) {
    r.errorText = ui_.LastErrorMessage();
    if (r.errorText.empty()) r.errorText = script::Messages().msgGeneralFailure;
  }
  const std::size_t dot = r.errorText.find('.');
  if (dot != std::string::npos && dot + 1 == r.errorText.size()) r.errorText.pop_back();
}

}  // namespace wyx::actions
