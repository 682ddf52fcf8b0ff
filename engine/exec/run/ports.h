// Where the engine meets the layers that other modules build: the product cache, the end of the
// process, dialogs and progress, the tray, the language choice, the installer property queue,
// plug-ins and their media, media downloads and retry forms, the start-up forms and the dialog
// preload. apps/wyxstub fills one
// Ports and hands it to SetupMain; inside this module code calls directly.
//
// Required ports: `cache`, `cacheTidier` and `process`. SetupMain refuses to start without
// them (a message on stderr, exit code kExitMissingPort), as a build lacking them would run
// setups that never record their product or never end properly.
// Ports that may be absent: every other one. A null one is replaced by the default of its
// interface below, which does what the engine does before that layer exists (no dialogs, no
// tray, no translations, no installer queue, downloads failing, retry forms answering Cancel,
// no start-up forms); the plug-in and media ports default to the engine's own runner and driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/services.h"

namespace wyx::ui {
class EventLoop;
}
namespace wyx::win {
class Root;
class TaskScheduler;
}

namespace wyx::exec {

class SetupRun;
class CommandContext;
struct RunState;
class WorkerJob;

// Product cache, state file, instance file. Required.
class CachePort {
 public:
  virtual ~CachePort() = default;
  // Start-of-run decision between first installation, maintenance and upgrade; defines
  // PRODUCTCODE, REVISIONCODE, UNINSTALLLINK, ENGINECACHE, DATADIR, NEEDSUPGRADE, MAINTENANCE.
  virtual void BootStrap(SetupRun&) = 0;
  // The cache root (ends in "\"); the flag asks for the all-users location. "" when unknown.
  virtual std::string GetEngineCacheRoot(SetupRun&, bool allUsers) = 0;
  // Loads an installed product's state file (a patch run finds it through the uninstall entry).
  virtual void LoadStateFile(SetupRun&, const std::string& statePath) = 0;
  // End-of-run release besides the single-instance marker, which the executor removes itself:
  // an open text file, the loaded dialogs, the tray icon.
  virtual void ExitScript(SetupRun&, RunState&) = 0;
};

// The product cache's part of RunScript, run after the executor returned or raised. Required.
class CacheTidier {
 public:
  virtual ~CacheTidier() = default;
  // Called only when "#CACHESOURCES#" is "FALSE" (any case) and RunMode is 2: empties and
  // removes every sub-folder of the product's cache folder other than "OFFLINE". Errors are
  // ignored by the caller.
  virtual void RemoveCachedSources(SetupRun&) = 0;
  // Unless the run marked its cache as removed: hides the cache folder, sets its compression
  // from ZELK_COMPRESS_INSTALLER_CACHE and saves the state file when variables are persisted.
  // Errors are ignored by the caller.
  virtual void SaveCacheState(SetupRun&) = 0;
};

// The end of the process from inside a run (a script that fails validation, a setup medium that
// was taken out). At the removed-medium end the executor first does the start-up's tidying
// itself (the cache state through the cache tidier, the support folder removed). Required.
class ProcessPort {
 public:
  virtual ~ProcessPort() = default;
  // The engine's own medium (the drive of EXEDIR) was taken out; the default tests the drive
  // type and the program folder through the Windows stand-in.
  virtual bool IsRemovableMediaGone(SetupRun& run);
  // Ends the process with `code` (variables dump, exit-code file). Must not return; tests give
  // one that throws EndProcessRequest.
  virtual void EndProcess(SetupRun& run, int code) = 0;
};

// Dialogs, progress display and the window-message pump. May be absent.
class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // Lets pending window messages be processed once.
  virtual void ProcessMessages() {}
  // Publishes progress to the dialog on screen (worker variables and the display).
  virtual void SetThreadProgress(const std::string& /*text*/, std::int32_t /*position*/,
                                 std::int32_t /*maximum*/, std::int32_t /*minimum*/) {}
  // One wait step without a worker: what is pending is processed; it never blocks.
  virtual void WaitThreadStep() {}
  // One step of a wait for a worker: one posted call, timer or user input, waiting for one
  // when none is pending (the worker's end posts one). The default pumps the main loop.
  virtual void WaitWorkerStep();
  // Marks the progress display as paused or failed (the runtime-error path).
  virtual void SetProgressPaused(bool /*paused*/, bool /*error*/) {}

  // The dialogs of "Display Dialog" and "Hide Dialog", by their key (the line index as decimal
  // text). Without a dialog layer nothing is shown: a modal display answers Next (6), a
  // modeless one has no window (0), as in a silent run.
  // Whether a dialog of that key was loaded at start-up.
  virtual bool HasDialog(const std::string& /*name*/) { return true; }
  // Prepares the dialog for showing (variables into controls, handlers attached).
  virtual void BindDialog(const std::string& /*name*/) {}
  // Detaches what BindDialog attached; a dialog that is not bound is left alone.
  virtual void UnbindDialog(const std::string& /*name*/) {}
  // Modal: waits for the user and returns 6 Next, 7 Back, 2 cancelled or 8 a custom button
  // (its name in `clicked`). Modeless: shows the dialog and returns its window handle.
  virtual std::int64_t ShowDialog(const std::string& /*name*/, std::string& clicked, bool modal) {
    clicked.clear();
    return modal ? 6 : 0;
  }
  // Hides the current dialog and the named one (a name that is no dialog's hides only the
  // current one).
  virtual void HideDialog(const std::string& /*name*/) {}
  // Window updates of a window held back while a dialog is bound (no-op where there are none).
  virtual void LockWindowUpdate(ui::WindowHandle /*window*/, bool /*locked*/) {}
  // The end of the dialog engine: every loaded dialog freed (and no dialog window left).
  virtual void FreeDialogs() {}

  // --- the dialog window on screen ---
  // The dialog layer alone keeps it: set when it shows a dialog's window, 0 once that goes.
  // It owns the engine's message boxes and receives the progress. Without a dialog layer there
  // is never one.
  virtual ui::WindowHandle CurrentDialogHandle() const { return 0; }
  // The script's flow let go of the window (a modal display outside wizard mode returned, a
  // "Hide Dialog", a silent modeless display): from now on CurrentDialogHandle is 0.
  virtual void DropDialogHandle() {}

  // --- the UI the engine shows itself ---
  // The engine's own message boxes (runtime errors, "MessageBox", "Setup cancelled", the
  // start-up's errors): the answer, 0 when the owner window was refused. The default, like the
  // folder browser and the main loop below, is the process's UI services: the engine shows its
  // errors even where no dialog layer was built.
  virtual int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style);
  // The shell's folder browser starting at `root`; nullopt when cancelled.
  virtual std::optional<std::string> BrowseForFolder(ui::WindowHandle owner, const std::string& title,
                                                     const std::string& root);
  // The main loop that worker waits pump and that a worker's end wakes (from any thread).
  virtual ui::EventLoop& MainLoop();

  // --- the watchdog timers of a worker wait ---
  // Enables the watchdog timer `name` (the wait table's "plugTimer", "tfafTimer", ...) with
  // the period `ms`. When it fires it disables itself and runs `tick`, which answers whether the
  // timer runs another period. The default keeps plain timers of the main loop.
  virtual void EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick);
  // Disables the timer (nothing when it is idle).
  virtual void DisableWatchdog(const std::string& name);

 private:
  std::map<std::string, int> watchdogs_;  // the default's timers of the main loop, by name
};

// The wizard's window in the notification area: the tray icon itself is the UI services' tray;
// hiding and restoring the dialog window and the balloon timer belong to the wizard. The default
// has no tray to bring a hidden wizard back, so it never hides. May be absent.
class TrayPort {
 public:
  virtual ~TrayPort() = default;
  // Whether a tray icon exists that can bring a hidden wizard back.
  virtual bool TrayAvailable() { return false; }
  virtual void HideWindow(ui::WindowHandle) {}
  // Shows the window, brings it to the top, restores it from a minimised state and makes it the
  // foreground window.
  virtual void RestoreWindow(ui::WindowHandle) {}
  // Starts the pool form's balloon timer with the display time as its interval.
  virtual void StartBalloonTimer(int /*milliseconds*/) {}
  // The tray icon itself: made visible with `hint` as its tooltip, removed, or showing a
  // balloon. The defaults tell the UI services' tray directly.
  virtual void ShowTrayIcon(const std::string& hint);
  virtual void HideTrayIcon();
  virtual void ShowTrayBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon,
                               int milliseconds);
  // The overlay icon of `window`'s taskbar button that goes with the tray icon (its description
  // `title`), set or removed. The default tells the UI services' taskbar.
  virtual void SetOverlayIcon(ui::WindowHandle window, bool visible, const std::string& title);
  // The dialog engine's InTray flag.
  virtual void SetInTray(bool inTray) { inTray_ = inTray; }
  virtual bool InTray() const { return inTray_; }

 private:
  bool inTray_ = false;
};

// Setup language choice and script translations. May be absent (no translations).
class LanguagePort {
 public:
  virtual ~LanguagePort() = default;
  // Chooses the language and defines LANGUAGE; false when the user cancelled the choice.
  virtual bool LoadSetupLanguages(SetupRun&) { return true; }
  // Before every line, with CurrentLanguage just set from LANGUAGE: loads the translations when
  // that language is not the loaded one (CurrentLanguage := "" on failure). The executor then
  // defines LANGUAGE := CurrentLanguage.
  virtual void ReloadTranslations(SetupRun&) {}
  // The translation of a line's parameter, or `value` itself when no language is in use.
  virtual std::string LocalizeValue(std::string_view /*lineId*/, int /*index*/, const std::string& value) {
    return value;
  }
  // The translated text of a dialog's component (the dialog's own name for its caption); "" when
  // none or no language is in use.
  virtual std::string LookupDialogTranslation(std::string_view /*dialog*/, std::string_view /*component*/) {
    return {};
  }
};

// One installer operation of "Apply Changes" or "Apply Patch": everything the call needs, taken
// from the run before the call, so that the installer layer reads nothing of the run itself.
struct InstallerRequest {
  bool patch = false;        // a patch file (".msp") rather than a package
  std::string packagePath;   // full Windows path of the ".msi" or ".msp"
  std::string dialogFile;    // the line's dialog file; "" for a patch
  std::string variables;     // every script variable, comma text of name, value, ...
  std::string properties;    // the queued installer properties, comma text of name, value, ...
  std::string productCode;   // ProductCode, a braced GUID
  bool install = true;       // false: remove the product
  bool advertise = false;    // advertise only (counts as an install)
  std::string targetFolder;  // the normalised TARGETDIR
  std::string dataFolder;    // DataFolder
  std::string mediaFolder;   // MediaFolder
  std::vector<std::string> pinList;          // this run's pin entries
  std::vector<std::string> previousPinList;  // the installed product's pin entries
  win::Root* root = nullptr;                 // the machine the run works on
  ui::WindowHandle owner = 0;                // the dialog on screen: the owner of the installer's boxes
  std::string caption;                       // WizardCaption, for the log header
  std::string tempFolder;                    // the engine's temporary folder (trailing "\")
  std::string logFile;                       // the trace log ("" none); the installer's log joins it
  std::string platform;                      // InstallPlatform
  std::string revisionCode;                  // RevisionCode (a new instance's package code)
  bool onlyAdvertised = false;               // the product's cache holds the advertising run's marker
  // The translated Shortcut texts (directory key, name, description triples) and ProgId texts
  // (ProgId, new ProgId, description triples) written into the package before the call.
  std::vector<std::string> shortcutTexts, progIdTexts;
};

// What an installer operation ended with: 1 success, 2 success with a reboot needed, 0
// cancelled, -1 failed (errorText then says why).
struct InstallerOutcome {
  int result = -1;
  std::string errorText;
};

// The engine's side of an installer operation, called from the thread that runs it: the
// progress, the installer's message boxes with the progress mode while one is up, the user's
// cancel and the window messages of the main thread.
class InstallerHost {
 public:
  virtual ~InstallerHost() = default;
  // Publishes the action text, position, total and minimum; false once the user cancelled
  // (ZELK_thCancelled holds anything but "FALSE").
  virtual bool Progress(const std::string& text, std::int64_t position, std::int64_t total, std::int64_t minimum) = 0;
  // A message box owned by `owner`, shown on the main thread: the button pressed, 0 when it
  // could not be shown.
  virtual int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) = 0;
  // The progress mode while a box is up ("ERROR" or "PAUSE"), and back.
  virtual void SetProgressPaused(bool paused, bool error) = 0;
  // Whether the user's cancel reached the operation (ZELK_thCancelled is "TRUE").
  virtual bool Cancelled() = 0;
  // Lets the main thread process its pending window messages.
  virtual void ProcessMessages() = 0;
};

// One component of a package's assemblies (InstallerPort::ReadPackageAssemblies).
struct PackageAssembly {
  std::string component;
  std::vector<std::string> names;
  std::vector<std::string> versions;
};

// The installer layer: the property queue of the next installer run, the package's translated
// texts and the installer run itself. May be absent: nothing is queued and every run fails.
class InstallerPort {
 public:
  virtual ~InstallerPort() = default;
  // Clears the run flags of the installation and media layers (cache removed / to be saved...).
  virtual void ResetRunFlags() {}
  virtual void QueueProperty(const std::string& /*name*/, const std::string& /*value*/) {}
  // Undoes the installer calls of the machine that ended without finishing (a killed engine's or
  // executor's), before the start of a run asks whether the product is installed.
  virtual void RecoverInterruptedCalls(win::Root& /*root*/) {}
  // The run's script calls the installer on `root`: what its first call needs may begin now (the
  // executor's process starts and opens the machine while the run goes on), so that the call
  // does not wait for it.
  virtual void Prepare(win::Root& /*root*/) {}
  // After Prepare: the run's package is in place at `packageFile` (host path), and may be opened
  // now for the first call's edits.
  virtual void PreparePackage(const std::string& /*packageFile*/) {}
  // Runs one installer operation on the calling thread (a worker of the engine's), reporting and
  // asking through `host`.
  virtual InstallerOutcome ApplyChanges(const InstallerRequest& /*request*/, InstallerHost& /*host*/) {
    return {-1, "the installer is not available in this build"};
  }
  // A new instance of the product ("Transform Instance"): the next package run renews the
  // package's component ids (the renewed mark is cleared) and writes the new product and package
  // codes. Kept in order with the queued properties until the installer layer exists.
  virtual void SetNewInstanceMode(bool /*on*/) {}
  // The package whose codes the new instance's run changed; "" while none was.
  virtual std::string InstancePackagePath() { return {}; }
  // The assemblies a package places in the global assembly cache: for each row of its
  // MsiAssembly table in order, the component and the values of its MsiAssemblyName rows named
  // "Name" and "Version". nullopt when the package cannot be opened read-only or a query fails
  // (a package without those tables among them).
  virtual std::optional<std::vector<PackageAssembly>> ReadPackageAssemblies(win::Root& /*root*/,
                                                                            const std::string& /*packagePath*/) {
    return std::nullopt;
  }
};

// Plug-in commands: runs the line's plug-in library. May be absent: the engine's own plug-in
// runner (plugin_runner.h) takes its place, with the plug-in host beside the engine.
class PluginPort {
 public:
  virtual ~PluginPort() = default;
  virtual void RunPlugin(CommandContext& context) = 0;
};

// The media of a line before its plug-in runs (web or cache setups). May be absent: the engine's
// own media driver (media_driver.h) takes its place; its base here does nothing (the media are
// where the setup was started from).
class MediaPort {
 public:
  virtual ~MediaPort() = default;
  virtual void MakeLineMediaAvailable(CommandContext&) {}
  // The per-line fetch of one block by name ("OFFLINE\" for "Apply Changes" and "Apply Patch"):
  // false when the failure ended the run and the line must not go on.
  virtual bool MakeMediaAvailable(CommandContext&, const std::string& /*block*/) { return true; }
};

// Downloads of web media blocks: the work of the media download thread (TGrabMedia), run on a
// worker thread that the media driver waits for. May be absent: every download fails.
struct GrabRequest {
  std::string destination;           // the archive's Windows path
  std::vector<std::string> mirrors;  // tried in order; the first success ends the download
  std::string proxyHost, proxyPort, proxyUser, proxyPassword;
  bool resume = true;
  std::uint64_t packedSize = 0;  // the archive's size when the setup knows it, else 0
  std::string firstLine;  // the progress text's first line ("Downloading Web Media: " + block)
  // Set by the port when it is there: the most bytes a mirror's file held when its transfer
  // ended, so the caller can tell a round that brought more of the file from one that did not.
  std::shared_ptr<std::atomic<std::uint64_t>> held;
};
class DownloadPort {
 public:
  virtual ~DownloadPort() = default;
  // Runs on the worker thread: reports progress through `job`, stops early once `stop` is
  // requested. True when one mirror delivered the whole file. `root` is the run's machine.
  virtual bool GrabMedia(win::Root& /*root*/, const GrabRequest& /*request*/, WorkerJob& /*job*/,
                         std::stop_token /*stop*/) {
    return false;
  }
  // Whether the lightweight downloader is in use (its failure asks with the resume form, the
  // other client's with the proxy form).
  virtual bool LightweightInUse() { return true; }
};

// The three retry forms of a failed media download or extraction, modal, owned by `owner`.
// Never called in silent runs. May be absent: every form answers as its Cancel (or No) button.
class RetryForms {
 public:
  virtual ~RetryForms() = default;
  // TwyxProxyEx: 1 go on, 2 cancel the setup; `resume` in and out (the Resume choice).
  virtual int RetryDownloadEx(ui::WindowHandle /*owner*/, bool& /*resume*/) { return 2; }
  // TwyxProxy: 6 try again, 7 give up; the four proxy settings in and out.
  virtual int RetryDownload(ui::WindowHandle /*owner*/, std::string& /*server*/, std::string& /*port*/,
                            std::string& /*user*/, std::string& /*password*/) {
    return 7;
  }
  // TwyxExtract: 1 go on, 2 cancel the setup; `download` out (a fresh copy asked for).
  virtual int RetryExtract(ui::WindowHandle /*owner*/, bool& /*download*/) { return 2; }
};

// TSetupSplash and TSetupInit: shown only in interactive runs that are not update runs. May be
// absent (no forms).
class StartupForms {
 public:
  virtual ~StartupForms() = default;
  // Creates both forms. With a splash picture (host path; "" when "setup.bmp" is missing) the
  // splash is shown centred and the preparing form placed below it (PreparingFormPosition);
  // without one the preparing form is centred. Then the preparing form is shown.
  virtual void Show(const std::string& /*splashPicture*/) {}
  // The preparing form's window, owner of the start-up's message boxes; 0 when not created.
  virtual ui::WindowHandle PreparingForm() const { return 0; }
  // The progress bar before the preload (minimum, maximum, position), then one step per dialog.
  virtual void SetProgress(int /*minimum*/, int /*maximum*/, int /*position*/) {}
  virtual void StepProgress() {}
  // Hides and frees both forms (the splash only when it was shown).
  virtual void Close() {}
};

// The dialog engine's start and preload. May be absent (no dialogs are loaded).
class DialogPreloader {
 public:
  virtual ~DialogPreloader() = default;
  // Starts the dialog engine on the support folder (Windows path, trailing backslash).
  virtual void InitDialogs(SetupRun& /*run*/, const std::string& /*supportDir*/) {}
  // Loads one dialog under `name` (the line index as decimal text) from its designer file
  // (Windows path). A designer file that cannot be loaded raises; the start-up reports it.
  virtual void LoadDialog(const std::string& /*name*/, const std::string& /*designerFile*/) {}
};

// The task scheduler component of the scheduled-task commands (the pool form's TaskScheduler).
// May be absent: the default is a component of its own on the run's machine.
class SchedulerPort {
 public:
  SchedulerPort();
  virtual ~SchedulerPort();
  virtual win::TaskScheduler& TaskScheduler(SetupRun& run);

 private:
  std::unique_ptr<win::TaskScheduler> own_;
  const win::Root* ownRoot_ = nullptr;
};

// The IIS side of a run that the engine itself calls: setting 59 of "Get System Settings", and
// the run's end, when what the IIS commands wrote into the support folder goes. May be absent:
// the default knows no IIS ("" and nothing to remove). apps/wyxstub fills it with the IIS
// commands' own (actions/iis_wrapper.h), which they reach through it.
class IisPort {
 public:
  virtual ~IisPort() = default;
  virtual std::string AnonymousUser(SetupRun& /*run*/) { return {}; }
  virtual void EndRun() {}
};

struct Ports {
  // --- required ---
  std::shared_ptr<CachePort> cache;
  std::shared_ptr<CacheTidier> cacheTidier;
  std::shared_ptr<ProcessPort> process;
  // --- may be absent ---
  std::shared_ptr<DialogPort> dialogs;
  std::shared_ptr<TrayPort> tray;
  std::shared_ptr<LanguagePort> language;
  std::shared_ptr<InstallerPort> installer;
  std::shared_ptr<PluginPort> plugins;
  std::shared_ptr<MediaPort> media;
  std::shared_ptr<DownloadPort> downloads;
  std::shared_ptr<RetryForms> retryForms;
  std::shared_ptr<StartupForms> startupForms;
  std::shared_ptr<DialogPreloader> dialogPreload;
  std::shared_ptr<SchedulerPort> scheduler;
  std::shared_ptr<IisPort> iis;
};

// The names of the required ports that are null ("cache", "cacheTidier", "process").
std::vector<std::string> MissingRequiredPorts(const Ports& ports);
// Replaces every null port that may be absent by its interface's default.
void FillOptionalPorts(Ports& ports);

}  // namespace wyx::exec
