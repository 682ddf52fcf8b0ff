// The stand-ins that load wyxqt.so when a window is first to be shown.
#include "apps/wyxstub/qt_module.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "apps/wyxstub/engine_module.h"
#include "engine/exec/run/process_end.h"
#include "engine/exec/run/startup.h"

namespace wyx::stub {

namespace {

// The module, loaded once; its backend and services serve for the rest of the process.
class QtModule {
 public:
  explicit QtModule(FileSource files) : files_(std::move(files)) {}

  bool Loaded() const { return backend_ != nullptr; }

  ui::FormBackend& Backend() {
    Load();
    return *backend_;
  }
  ui::UiServices& Services() {
    Load();
    return services_;
  }

 private:
  void Load() {
    std::call_once(once_, [this] {
      const std::string path = EngineModulePath(kQtModuleName);
      std::string why;
      auto entry = reinterpret_cast<QtModuleEntry>(OpenEngineModule(path, kQtModuleEntry, why));
      if (!entry) {
        std::fprintf(stderr, "wyxstub: the window module %s cannot be loaded: %s\n", path.c_str(), why.c_str());
        exec::EndProcess(exec::kExitRuntimeError);
      }
      entry(&files_, &backend_, &services_);
    });
  }

  FileSource files_;
  std::once_flag once_;
  std::shared_ptr<ui::FormBackend> backend_;
  ui::UiServices services_;
};

// Before the first shown form no Qt window exists, so the model's notes about hidden forms have
// no view to update; showing a form loads the module, which then builds the window whole.
class LoadingFormBackend : public ui::FormBackend {
 public:
  explicit LoadingFormBackend(std::shared_ptr<QtModule> module) : module_(std::move(module)) {}
  void FormShown(ui::Form& form, bool modal) override { module_->Backend().FormShown(form, modal); }
  void FormHidden(ui::Form& form) override {
    if (module_->Loaded()) module_->Backend().FormHidden(form);
  }
  void PropertyChanged(ui::Component& c, std::string_view property) override {
    if (module_->Loaded()) module_->Backend().PropertyChanged(c, property);
  }
  void EventFired(ui::Component& c, std::string_view event, std::string_view handler) override {
    if (module_->Loaded()) module_->Backend().EventFired(c, event, handler);
  }
  void ComponentDestroyed(ui::Component& c) override {
    if (module_->Loaded()) module_->Backend().ComponentDestroyed(c);
  }
  void Repaint(ui::Form& form) override {
    if (module_->Loaded()) module_->Backend().Repaint(form);
  }
  // A plain wait of the engine with no window has no user input to give: the event loop waits
  // for its posts and timers itself.
  bool Idle(ui::Form* form, long max_wait_ms) override {
    if (!form && !module_->Loaded()) return false;
    return module_->Backend().Idle(form, max_wait_ms);
  }

 private:
  std::shared_ptr<QtModule> module_;
};

class LoadingMessageBox : public ui::MessageBoxService {
 public:
  explicit LoadingMessageBox(std::shared_ptr<QtModule> m) : m_(std::move(m)) {}
  int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override {
    return m_->Services().message_box->MessageBox(owner, text, caption, style);
  }

 private:
  std::shared_ptr<QtModule> m_;
};

class LoadingFolderBrowser : public ui::FolderBrowserService {
 public:
  explicit LoadingFolderBrowser(std::shared_ptr<QtModule> m) : m_(std::move(m)) {}
  std::optional<std::string> BrowseForFolder(ui::WindowHandle owner, const std::string& title,
                                             const std::string& initial) override {
    return m_->Services().folder_browser->BrowseForFolder(owner, title, initial);
  }

 private:
  std::shared_ptr<QtModule> m_;
};

class LoadingShell : public ui::ShellService {
 public:
  explicit LoadingShell(std::shared_ptr<QtModule> m) : m_(std::move(m)) {}
  bool ShellOpen(ui::WindowHandle owner, const std::string& operation, const std::string& file,
                 const std::string& parameters, const std::string& directory, int show_command) override {
    return m_->Services().shell->ShellOpen(owner, operation, file, parameters, directory, show_command);
  }

 private:
  std::shared_ptr<QtModule> m_;
};

class LoadingScreen : public ui::ScreenService {
 public:
  explicit LoadingScreen(std::shared_ptr<QtModule> m) : m_(std::move(m)) {}
  ui::ScreenInfo Screen() override { return m_->Services().screen->Screen(); }
  std::optional<ui::ScreenInfo> KnownScreen() override {
    if (!m_->Loaded()) return std::nullopt;
    return Screen();
  }

 private:
  std::shared_ptr<QtModule> m_;
};

class LoadingTray : public ui::TrayService {
 public:
  explicit LoadingTray(std::shared_ptr<QtModule> m) : m_(std::move(m)), journal_(ui::HeadlessServices().tray) {}
  bool Available() override { return Real().Available(); }
  // Hiding an icon that was never shown needs no window: the journal line alone, as Qt writes it.
  void ShowIcon(bool visible) override {
    if (!visible && !m_->Loaded()) return journal_->ShowIcon(false);
    Real().ShowIcon(visible);
  }
  void SetTip(const std::string& tip) override { Real().SetTip(tip); }
  void ShowBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon,
                   int timeout_ms) override {
    Real().ShowBalloon(title, text, icon, timeout_ms);
  }

 private:
  // The module's tray; its icon's clicks come back through this one's listener.
  ui::TrayService& Real() {
    ui::TrayService& tray = *m_->Services().tray;
    if (!forwarding_) {
      tray.SetListener([this](ui::TrayMessage m, int x, int y) { Deliver(m, x, y); });
      forwarding_ = true;
    }
    return tray;
  }
  bool forwarding_ = false;
  std::shared_ptr<QtModule> m_;
  std::shared_ptr<ui::TrayService> journal_;
};

class LoadingPopupMenu : public ui::PopupMenuService {
 public:
  explicit LoadingPopupMenu(std::shared_ptr<QtModule> m) : m_(std::move(m)) {}
  int Popup(ui::WindowHandle owner, const std::vector<ui::MenuEntry>& items, int x, int y) override {
    return m_->Services().popup_menu->Popup(owner, items, x, y);
  }

 private:
  std::shared_ptr<QtModule> m_;
};

}  // namespace

void InstallQtModule(FileSource files) {
  auto module = std::make_shared<QtModule>(std::move(files));
  ui::SetFormBackend(std::make_shared<LoadingFormBackend>(module));
  // Taskbar, sound and the window menu have no Qt counterpart: the journal serves them.
  ui::UiServices s = ui::HeadlessServices();
  s.message_box = std::make_shared<LoadingMessageBox>(module);
  s.folder_browser = std::make_shared<LoadingFolderBrowser>(module);
  s.shell = std::make_shared<LoadingShell>(module);
  s.screen = std::make_shared<LoadingScreen>(module);
  s.tray = std::make_shared<LoadingTray>(module);
  s.popup_menu = std::make_shared<LoadingPopupMenu>(module);
  ui::SetServices(std::move(s));
}

}  // namespace wyx::stub
