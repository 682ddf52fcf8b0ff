// The run object and the port defaults.
#include "engine/exec/run/setup_run.h"

#include "platform/ui/event_loop.h"

#include "engine/exec/run/command_context.h"
#include "engine/exec/services/media_driver.h"
#include "engine/exec/plugins/plugin_runner.h"
#include "engine/support/media_checks.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

// The ports are moved in before the optional ones are filled. A required port (cache, cacheTidier,
// process) that is absent stays null. SetupMain checks for that with MissingRequiredPorts before
// it builds a run.
SetupRun::SetupRun(Ports p, std::shared_ptr<win::Root> root) : ports(std::move(p)), root_(std::move(root)) {
  FillOptionalPorts(ports);
}

SetupRun::~SetupRun() = default;

win::Root& SetupRun::Root() {
  // The root is made from the environment only on the first call, so HasRoot stays false until
  // something asks for Root().
  if (!root_) root_ = std::shared_ptr<win::Root>(win::Root::FromEnvironment());
  return *root_;
}

win::Environment& SetupRun::Environment() {
  // This calls Root(), so the first call to Environment() also creates the root if none was given.
  if (!environment_) environment_ = std::make_unique<win::Environment>(Root().MakeEnvironment());
  return *environment_;
}

void AddPersistedVariable(SetupRun& run, std::string_view name) {
  // The scan ignores letter case, so the first spelling is kept: after "Foo", marking "FOO" adds
  // nothing.
  for (const std::string& n : run.persistedVariables)
    if (win::EqualsNoCase(n, name)) return;
  run.persistedVariables.emplace_back(name);
}

// --- port defaults ---

void DialogPort::WaitWorkerStep() { MainLoop().ProcessOne(true); }

int DialogPort::MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                           unsigned style) {
  return ui::MessageBox(owner, text, caption, style);
}

std::optional<std::string> DialogPort::BrowseForFolder(ui::WindowHandle owner, const std::string& title,
                                                       const std::string& root) {
  return ui::Services().folder_browser->BrowseForFolder(owner, title, root);
}

// WaitWorkerStep and the watchdog timers both go through this call, so they share the one main
// event loop.
ui::EventLoop& DialogPort::MainLoop() { return ui::EventLoop::Main(); }

void TrayPort::ShowTrayIcon(const std::string& hint) {
  ui::Services().tray->SetTip(hint);
  ui::Services().tray->ShowIcon(true);
}

void TrayPort::HideTrayIcon() { ui::Services().tray->ShowIcon(false); }

void TrayPort::SetOverlayIcon(ui::WindowHandle window, bool visible, const std::string& title) {
  ui::Services().taskbar->SetOverlayIcon(window, visible, title);
}

void TrayPort::ShowTrayBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon,
                               int milliseconds) {
  ui::Services().tray->ShowBalloon(title, text, icon, milliseconds);
}

void DialogPort::EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick) {
  // Arming a name that is already armed first removes its old timer, so each name has at most one
  // timer in watchdogs_.
  DisableWatchdog(name);
  ui::EventLoop& loop = MainLoop();
  watchdogs_[name] = loop.AddTimer(ms, [this, name, tick = std::move(tick)] {
    // DisableWatchdog may have erased the entry before this tick fired; the callback then does
    // nothing.
    auto it = watchdogs_.find(name);
    if (it == watchdogs_.end()) return;
    // The id is read before tick runs. The comparison below can then tell this timer from one the
    // tick armed again under the same name.
    const int id = it->second;
    if (!tick()) {
      // The tick may have re-armed the timer by name; only this one ends.
      auto again = watchdogs_.find(name);
      if (again != watchdogs_.end() && again->second == id) {
        MainLoop().RemoveTimer(id);
        watchdogs_.erase(again);
      }
    }
  });
}

void DialogPort::DisableWatchdog(const std::string& name) {
  auto it = watchdogs_.find(name);
  if (it == watchdogs_.end()) return;
  MainLoop().RemoveTimer(it->second);
  watchdogs_.erase(it);
}

bool ProcessPort::IsRemovableMediaGone(SetupRun& run) {
  // The program folder stays empty until the start-up fills it; until then the media is never
  // reported gone.
  if (run.engine.ProgramFolder.empty()) return false;
  return support::IsRemovableMediaGone(run.Root().files(), run.engine.ProgramFolder);
}

std::vector<std::string> MissingRequiredPorts(const Ports& ports) {
  // The names come back in this fixed order. For example, a missing cache and process give
  // "cache", "process", which SetupMain joins into one stderr line.
  std::vector<std::string> missing;
  if (!ports.cache) missing.emplace_back("cache");
  if (!ports.cacheTidier) missing.emplace_back("cacheTidier");
  if (!ports.process) missing.emplace_back("process");
  return missing;
}

void FillOptionalPorts(Ports& p) {
  // A port the caller supplied is kept; only null ones get a default object, so a second call
  // changes nothing.
  if (!p.dialogs) p.dialogs = std::make_shared<DialogPort>();
  if (!p.tray) p.tray = std::make_shared<TrayPort>();
  if (!p.language) p.language = std::make_shared<LanguagePort>();
  if (!p.installer) p.installer = std::make_shared<InstallerPort>();
  if (!p.plugins) p.plugins = std::make_shared<PluginRunner>();
  if (!p.media) p.media = std::make_shared<MediaDriverPort>();
  if (!p.downloads) p.downloads = std::make_shared<DownloadPort>();
  if (!p.retryForms) p.retryForms = std::make_shared<RetryForms>();
  if (!p.startupForms) p.startupForms = std::make_shared<StartupForms>();
  if (!p.dialogPreload) p.dialogPreload = std::make_shared<DialogPreloader>();
  if (!p.scheduler) p.scheduler = std::make_shared<SchedulerPort>();
  if (!p.iis) p.iis = std::make_shared<IisPort>();
}

}  // namespace wyx::exec
