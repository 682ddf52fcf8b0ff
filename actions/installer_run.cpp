// The installer run: its preparation, installer call, busy retry, pin passes and outcome, on the
// engine's worker thread.
#include "actions/installer_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "actions/installer_log.h"
#include "platform/msi/products/product_store.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/comma_text.h"
#include "engine/support/text_routines.h"
#include "platform/win/guid.h"
#include "engine/support/trace_log.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::actions {

namespace {

// Used both as the progress caption and as the stem of the busy-wait dots text.
constexpr const char* kProgressTitle = "Windows Installer";
constexpr const char* kTempPackagesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";

// A variable that is not set reads as the empty text.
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
  // For example, abc stays abc, C:\My Folder becomes "C:\My Folder", and say "hi" becomes "say
  // ""hi""".
  if (!quote && !hasQuote && !HasBlank(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Piece(std::string_view name, std::string_view value, bool quote) {
  // Each piece ends in a blank, so pieces join directly into the property string.
  return std::string(name) + "=" + PropertyValue(value, quote) + " ";
}

// The short (8.3) form of an existing path, which is its long form on this platform; nothing
// for a path that does not exist.
std::optional<std::string> ShortForm(const support::Machine& m, const std::string& path) {
  if (support::DirExists(m, path) || support::WideFileExists(m, path)) return path;
  return std::nullopt;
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
    // Group and other permission bits are cleared. If that chmod fails, no file is made.
    if ((st.st_mode & 077) != 0 && ::chmod(folder->c_str(), 0700) != 0) return;
    const fs::path file = *folder / productCode;
    int fd = -1;
    // At most two tries. An EEXIST on the first unlinks the name (a link itself, not its target)
    // and tries once more. A second failure leaves path_ empty.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) ::unlink(file.c_str());  // a stale file (or link) of an earlier run
    }
    if (fd < 0) return;
    // Set before writing, so even a partly written file is removed by the destructor. A short
    // write is not reported.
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
  // The return value is true when the caller should stop retrying. Any code other than the busy
  // one stops at once.
  if (code != msi::ERROR_INSTALL_ALREADY_RUNNING) return true;
  // The dots cycle ".", "..", "..." and then back to ".".
  dots = dots == "..." ? "." : dots + ".";
  if (wait.report) wait.report(std::string(kProgressTitle) + dots);
  if (wait.pause) wait.pause();
  // A missing report or pause callback is skipped. With no cancel callback the wait never ends by
  // itself.
  return wait.cancelled && wait.cancelled();
}

void RemoveTempPackages(win::Registry& registry, const std::string& productCode) {
  try {
    auto key = registry.OpenKey(win::RootKey::LocalMachine, kTempPackagesKey);
    if (!key) return;
    // Every value whose name contains the upper-cased product code is deleted.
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
  // A code that does not pack gives an empty text, and nothing is touched.
  if (packed.empty()) return;
  // NT gets expandable strings, other systems plain ones.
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
        // The part up to and including the last ';' is kept and the tail is replaced. So
        // "n;1;C:\old\" becomes "n;1;" followed by msiDirectory. With no ';' the value is
        // msiDirectory alone.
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
  // A path that does not exist is quoted, since its form is not known. One that exists is quoted
  // only if it holds a blank.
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
  // A package gets its data folder created. A patch instead has its media folder shortened, when
  // that folder exists. Both folders set the single mediaQuote.
  if (!isPatchFile) support::ForceFolders(m, p.dataFolder);
  else if (support::DirExists(m, p.mediaFolder)) shorten(p.mediaFolder);
  if (support::DirExists(m, p.dataFolder)) shorten(p.dataFolder);
  const std::string parent = support::ExtractFilePath(win::RemoveBackslash(p.dataFolder));
  const std::string drive = support::ExtractFileDrive(parent);
  // For a data folder C:\a\b\, the parent is C:\a\. With the drive C: cut off, the media directory
  // is \a\.
  p.mediaDirectory = win::AddBackslash(parent.substr(drive.size()));
  p.sourceList = p.dataFolder + ";" + p.msiDirectory;
  return p;
}

InstallerMode ChooseInstallerMode(const exec::InstallerRequest& r, bool installed, bool onlyAdvertised) {
  // Checked in order: a patch wins over everything. Neither install nor advertise means removal.
  // Otherwise the installed state picks between a fresh install or advertise and an update.
  if (r.patch) return InstallerMode::Patch;
  if (!r.install && !r.advertise) return InstallerMode::Remove;
  if (!installed) return r.advertise ? InstallerMode::Advertise : InstallerMode::Install;
  // An installed product that is only advertised, asked for a plain install, is added locally.
  // Every other installed case is reinstalled.
  return onlyAdvertised && !r.advertise ? InstallerMode::AddLocalOverAdvertised : InstallerMode::Reinstall;
}

std::string BuildPropertyString(script::TVariableManager& vars, InstallerMode mode, const std::string& targetFolder,
                                const InstallerPaths& p) {
  // ALLUSERS is 1 only for the exact text TRUE. Any other value gives an empty ALLUSERS.
  std::string common = Read(vars, "ALLUSERS") == "TRUE" ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  if (Read(vars, "ZELK_DISABLE_ROLLBACK") == "TRUE") common += "DISABLEROLLBACK=1 ";
  if (Read(vars, "ZELK_DISABLE_VISTA_RESTART_MANAGER") == "TRUE") common += "MSIRESTARTMANAGERCONTROL=Disable ";
  // SOURCELIST is quoted if either of its two folders needs quoting.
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
    // A removal carries the source pieces but none of the ARP entries or the install location.
    case InstallerMode::Remove: return "REMOVE=ALL " + common + sources;
    case InstallerMode::Patch:
      // A patch gets neither REBOOT=R nor the ARP pieces. Its sources are the media folder.
      return "ADDLOCAL=ALL " + common + Piece("SRCDIR", p.mediaFolder, p.mediaQuote) +
             Piece("SRCDIREX", p.mediaFolder, p.mediaQuote);
  }
  // Reached only for a mode outside the switch, and then only the common part is returned.
  return common;
}

VariablesFile BuildVariablesFile(const support::Machine& m, script::TVariableManager& vars,
                                 const exec::InstallerRequest& r, const InstallerPaths& p) {
  VariablesFile out;
  auto entry = [&](const std::string& name, const std::string& value) {
    // Each entry takes three CRLF lines: the name, the value, and "$ex".
    out.text += name + "\r\n" + value + "\r\n$ex\r\n";
  };
  entry("SourceDir", r.patch ? p.mediaFolder : p.dataFolder);
  if (r.patch) entry("SRCDIREX", p.mediaFolder);
  else entry("MEDIAPACKAGEPATH", p.mediaDirectory);
  const bool removal = !r.install && !r.advertise && !r.patch;
  auto props = support::SplitCommaText(r.properties);
  for (std::size_t i = 0; i < props.size(); i += 2) {
    // A trailing name gets an empty value. Every value is normalised as a path first.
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
    // SILENT and TITLE are matched without case. A later duplicate overrides an earlier one. Names
    // that IsMsiProperty accepts are left out of the file.
    if (support::AnsiUpperCase(name) == "SILENT") out.quiet = support::AnsiUpperCase(value) == "TRUE";
    if (win::EqualsNoCase(name, "TITLE")) out.caption = value;
    if (!IsMsiProperty(name)) entry(name, NormalizeMsiPath(vars, value));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

struct InstallerLayer::Run {
  // machine takes root, so root must stay declared before machine: members are initialised in
  // declaration order.
  Run(const exec::InstallerRequest& r, exec::InstallerHost& h) : in(r), host(h), root(*r.root), machine{root, in.platform} {
    // The run's variables as the request carries them: the package's own actions and the
    // property string see the values the call was asked with.
    auto items = support::SplitCommaText(in.variables);
    // A trailing name with no value is set to the empty text.
    for (std::size_t i = 0; i < items.size(); i += 2) vars.SetVariable(items[i], i + 1 < items.size() ? items[i + 1] : "");
  }
  exec::InstallerRequest in;
  exec::InstallerHost& host;
  win::Root& root;
  support::Machine machine;
  script::TVariableManager vars{false, false};
  InstallerPaths paths;
  // Outputs.
  bool reboot = false, failed = false, cancelledEarly = false;
  std::string errorText;
};

InstallerLayer::InstallerLayer(std::shared_ptr<ShellApplication> shell)
    : executorProgram(DefaultExecutorProgram()), shell_(std::move(shell)), ui_(InstallerUiHost{}) {}

void InstallerLayer::QueueProperty(const std::string& name, const std::string& value) {
  edits_.AddPendingProperty(name, value);
}

void InstallerLayer::SetNewInstanceMode(bool on) {
  edits_.state.NewInstanceMode = on;
  // Each switch of the mode marks the component IDs as not yet renewed.
  edits_.state.ComponentIdsRenewed = false;
}

std::string InstallerLayer::InstancePackagePath() { return edits_.state.InstancePackagePath; }

void InstallerLayer::RecoverInterruptedCalls(win::Root& root) {
  ExecutorProcess executor(executorProgram, executorHangMs);
  // A failed recovery is only traced, and startup goes on.
  if (std::string why; !executor.Recover(root.dir().string(), why))
    support::WriteTraceLog("The interrupted installer calls were not undone: " + why);
}

void InstallerLayer::Prepare(win::Root& root) {
  std::lock_guard lock(spareMutex_);
  // Only one spare executor is kept. A second Prepare keeps the first.
  if (spare_) return;
  spare_ = std::make_unique<ExecutorProcess>(executorProgram, executorHangMs);
  spare_->StartEarly(root.dir().string());
}

void InstallerLayer::PreparePackage(const std::string& packageFile) {
  std::lock_guard lock(spareMutex_);
  // With no spare, the package is not opened early.
  if (spare_) spare_->OpenPackageEarly(packageFile);
}

std::unique_ptr<ExecutorProcess> InstallerLayer::TakeExecutor() {
  std::lock_guard lock(spareMutex_);
  // The spare is handed over once. Later runs build a fresh executor.
  if (spare_) return std::move(spare_);
  return std::make_unique<ExecutorProcess>(executorProgram, executorHangMs);
}

exec::InstallerOutcome InstallerLayer::ApplyChanges(const exec::InstallerRequest& request, exec::InstallerHost& host) {
  // No root: the outcome is -1 with the general failure text, and nothing runs.
  if (!request.root) return {-1, script::Messages().msgGeneralFailure};
  Run r(request, host);
  // Advertising counts as installing for the rest of the run.
  if (r.in.advertise) r.in.install = true;
  ui_.ClearLastErrorMessage();
  try {
    Execute(r);
  } catch (const std::exception& e) {
    // The run's top: its failure is the run's failure text.
    support::TraceIgnoredFailure("the installer run", e.what());
    r.failed = true;
    if (r.errorText.empty()) r.errorText = script::Messages().msgGeneralFailure;
  }
  // Outcomes: a cancel before the call gives 0. A later cancel gives 0 on failure, 2 when a reboot
  // is needed, else 1. Without a cancel, a failure gives -1.
  if (r.cancelledEarly) return {0, r.errorText};
  if (host.Cancelled()) return {r.failed ? 0 : r.reboot ? 2 : 1, r.errorText};
  return {r.failed ? -1 : r.reboot ? 2 : 1, r.errorText};
}

namespace {

// The context of the external UI callback.
struct UiContext {
  ExternalUiHandler* handler;
  InstallerProgress* progress;
};

int UiCallback(void* context, std::uint32_t type, const char* message) {
  auto* c = static_cast<UiContext*>(context);
  // A null message is passed on as the empty text.
  return c->handler->Handle(c->progress, type, message ? message : "");
}

// The run fails with the installer's error 1603; the trace says why.
void ExecutorFailed(bool& failed, std::string& errorText, const std::string& why) {
  support::WriteTraceLog("The installer run failed: " + why);
  failed = true;
  // Any earlier error text is replaced by the text for 1603.
  errorText = FormatInstallerError(msi::ERROR_INSTALL_FAILURE);
}

}  // namespace

void InstallerLayer::Execute(Run& r) {
  const exec::InstallerRequest& in = r.in;
  // Old temporary package entries are cleared before anything else.
  RemoveTempPackages(r.root.registry(), in.productCode);
  r.paths = DeriveInstallerPaths(r.machine, in.packagePath, in.dataFolder, in.mediaFolder);
  r.host.Progress(kProgressTitle, 0, 100, 0);

  const VariablesFile vf = BuildVariablesFile(r.machine, r.vars, in, r.paths);
  // The guard removes the variables file on every way out of Execute, exceptions included.
  VariablesFileGuard variablesFile(r.machine, in.tempFolder, in.productCode, vf.text);

  // The package edits and the installer calls run in the executor's process: a package that
  // crashes or exhausts it ends that process with the installer's error, never this one.
  const std::unique_ptr<ExecutorProcess> started = TakeExecutor();
  ExecutorProcess& executor = *started;
  r.host.Progress(kProgressTitle, 50, 100, 0);
  // A failed edit or recovery has already set the failure and its text.
  if (!EditPackage(r, executor)) return;
  r.host.Progress(kProgressTitle, 100, 100, 0);
  const std::optional<bool> installed = ProductInstalled(r, executor);
  if (!installed) return;

  // The hook runs before the cancel check, so a cancel made inside it is seen here.
  if (beforeInstallerCall) beforeInstallerCall();
  if (r.host.Cancelled()) {
    // The user cancelled before the installer was called: nothing was installed.
    r.cancelledEarly = true;
    r.failed = true;
    r.errorText = FormatInstallerError(msi::ERROR_INSTALL_USEREXIT);
    return;
  }
  // The header is written just before the call, and the installer then appends its own log after
  // it.
  if (!in.logFile.empty())
    WriteLogHeader(r.machine, in.logFile, BuildLogHeader(in.caption, InstallerLogDateTime(), in, r.paths),
                   r.root.profile().IsNT());
  CallInstaller(r, executor, *installed, vf);

  // A failure with no text takes the UI's last error, and then the general failure text.
  if (r.failed && r.errorText.empty()) {
    r.errorText = ui_.LastErrorMessage();
    if (r.errorText.empty()) r.errorText = script::Messages().msgGeneralFailure;
  }
  const std::size_t dot = r.errorText.find('.');
  // A single trailing period goes only when it is the first period in the text: "Failed." becomes
  // "Failed", while "a.b." is kept.
  if (dot != std::string::npos && dot + 1 == r.errorText.size()) r.errorText.pop_back();
}

bool InstallerLayer::EditPackage(Run& r, ExecutorProcess& executor) {
  // A patch's summary names its target products and patch type; only a package is edited. The
  // edits open the package by its place on the run's machine.
  if (r.in.patch) return true;
  auto packageHost = r.root.files().ToHostPath(r.in.packagePath);
  // With no host place, an empty file name goes to the executor.
  const std::string packageFile = packageHost ? packageHost->string() : std::string();
  edits_.state.ProductCode = r.in.productCode;
  edits_.state.RevisionCode = r.in.revisionCode;
  std::string why;
  if (!executor.Edit(edits_, packageFile, r.in.shortcutTexts, r.in.progIdTexts, r.in.platform, why)) {
    // The pending properties are dropped when the edit fails.
    edits_.ReplacePending({});
    ExecutorFailed(r.failed, r.errorText, why);
    return false;
  }
  return true;
}

std::optional<bool> InstallerLayer::ProductInstalled(Run& r, ExecutorProcess& executor) {
  // A run that ended without finishing (its executor crashed or was killed) is undone before
  // the product's state decides this run's mode.
  if (std::string why; msi::HasInterruptedCalls(r.root.dir()) && !executor.Recover(r.root.dir().string(), why)) {
    ExecutorFailed(r.failed, r.errorText, why);
    return std::nullopt;
  }
  msi::ProductStore store(r.root.registry(), r.root.profile());
  // Only INSTALLSTATE_DEFAULT counts as installed. Any other state answers false.
  return store.MsiQueryProductState(r.in.productCode) == msi::INSTALLSTATE_DEFAULT;
}

void InstallerLayer::PinPass(Run& r, bool pin, const std::vector<std::string>& entries) {
  // An empty list returns before any shell is made.
  if (entries.empty()) return;
  std::shared_ptr<ShellApplication> shell = shell_;
  if (!shell) {
    // With no shell given, each pass builds and sets up its own emulated shell.
    auto emulated = std::make_shared<EmulatedShell>(r.root);
    emulated->InstallResources();
    shell = emulated;
  }
  Pinner pinner(r.machine, *shell);
  pinner.UpdatePinnedItems(pin, entries, [&](const std::string& verb, int pos, int min, int max) {
    // The pinner's max becomes the progress total and its min the last argument. Messages are
    // pumped after each step.
    r.host.Progress(verb, pos, max, min);
    r.host.ProcessMessages();
  });
}

void InstallerLayer::CallInstaller(Run& r, ExecutorProcess& executor, bool installed, const VariablesFile& vf) {
  const exec::InstallerRequest& in = r.in;
  const win::Profile& profile = r.root.profile();
  executor::ExecutorCall call;
  call.rootDir = r.root.dir().string();
  call.packagePath = in.packagePath;
  if (!in.logFile.empty()) {
    call.logMode = kLogModes;
    call.logFile = in.logFile;
    // Appended after the header and flushed line by line.
    call.logAttributes = msi::INSTALLLOGATTRIBUTES_APPEND | msi::INSTALLLOGATTRIBUTES_FLUSHEACHLINE;
  }
  call.uiLevel = msi::INSTALLUILEVEL_NONE | msi::INSTALLUILEVEL_SOURCERESONLY;
  call.uiFilter = kExternalUiFilter;
  exec::InstallerHost& host = r.host;
  ui_.BeginRun(vf.quiet, vf.caption, in.owner);
  InstallerProgress report = [&host](const std::string& text, std::int64_t pos, std::int64_t total, std::int64_t min) {
    return host.Progress(text, pos, total, min);
  };
  // The context and the report are locals that relay points to. They live until CallInstaller
  // returns, past every executor call.
  UiContext context{&ui_, &report};
  ui_.SetHost(InstallerUiHost{
      [&host](auto owner, const std::string& text, const std::string& caption, unsigned style) {
        return host.MessageBox(owner, text, caption, style);
      },
      [&host](bool paused, bool error) { host.SetProgressPaused(paused, error); }});
  const ExecutorProcess::UiRelay relay = [&context](std::uint32_t type, const std::string& text) {
    return UiCallback(&context, type, text.c_str());
  };

  const InstallerMode mode = ChooseInstallerMode(in, installed, in.onlyAdvertised);
  // Only a removal registers its source lists, and it does so before the installer is called.
  if (mode == InstallerMode::Remove)
    RegisterSourceList(r.root.registry(), in.productCode, r.paths.msiDirectory, r.paths.dataFolder,
                       r.paths.mediaDirectory, profile.IsNT());
  call.properties = BuildPropertyString(r.vars, mode, in.targetFolder, r.paths);
  call.patch = mode == InstallerMode::Patch;

  std::string executorWhy;
  std::uint32_t code = 0;
  if (mode == InstallerMode::Patch) {
    msi::ProductStore store(r.root.registry(), profile);
    // The media folder is added for an empty user name and again for the current user.
    store.MsiSourceListAddSource(in.productCode, "", 0, in.mediaFolder);
    store.MsiSourceListAddSource(in.productCode, GetCurrentUserName(profile), 0, in.mediaFolder);
    PinPass(r, false, in.previousPinList);
    code = executor.Call(call, relay, executorWhy);
  } else {
    // In both branches the previous pins are removed before the call.
    PinPass(r, false, in.previousPinList);
    std::string dots;
    BusyWait wait{[&](const std::string& text) { host.Progress(text, 100, 100, 0); },
                  [this] { std::this_thread::sleep_for(std::chrono::milliseconds(busyRetryMs)); },
                  [&host] { return host.Cancelled(); }};
    // Repeats only while the executor reports no fault, the code says another install is running,
    // and the user has not cancelled. Each round waits busyRetryMs.
    do {
      code = executor.Call(call, relay, executorWhy);
    } while (executorWhy.empty() && !RetryWhileInstallerBusy(code, dots, wait));
  }
  // The process's end (its memory given back) goes on beside the pin pass and the run's end.
  executor.Release();
  // On an executor fault, a fresh executor undoes what the dead one changed. A failed undo is only
  // traced.
  if (!executorWhy.empty()) {
    support::WriteTraceLog("The installer run failed: " + executorWhy);
    // 1603 means the machine is as it was: what the dead process changed is undone now, by a
    // fresh one, before the run reports.
    ExecutorProcess fresh(executorProgram, executorHangMs);
    if (std::string why; !fresh.Recover(call.rootDir, why))
      support::WriteTraceLog("The interrupted installer call was not undone: " + why);
  }

  const bool success = code == msi::ERROR_SUCCESS || code == msi::ERROR_SUCCESS_REBOOT_INITIATED ||
                       code == msi::ERROR_SUCCESS_REBOOT_REQUIRED;
  // Both reboot codes count as success and mark the reboot.
  if (code == msi::ERROR_SUCCESS_REBOOT_INITIATED || code == msi::ERROR_SUCCESS_REBOOT_REQUIRED) r.reboot = true;
  if (!success) {
    r.failed = true;
    r.errorText = FormatInstallerError(code);
    // The installer's own cause (a package whose edits could not be written, a folder off the
    // machine's drives, ...) is what tells why.
    if (executorWhy.empty() && !ui_.LastErrorMessage().empty())
      support::WriteTraceLog("The installer run failed: " + ui_.LastErrorMessage());
  }
  // A successful run, other than a removal, pins the new list.
  if (success && mode != InstallerMode::Remove) PinPass(r, true, in.pinList);
  // A failed removal pins the previous list back, since it was unpinned before the call.
  if (!success && mode == InstallerMode::Remove) PinPass(r, true, in.previousPinList);
  ui_.SetHost(InstallerUiHost{});  // the host lives only as long as its run
}

}  // namespace wyx::actions
