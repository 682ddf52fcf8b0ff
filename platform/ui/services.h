// The UI services the engine calls outside its forms: message box, folder browser, shell
// open, screen, tray icon, taskbar and sound. Each is an interface; the headless ones serve
// unless a program installs others (the Qt ones of platform/ui_qt, chosen in main by
// ChosenBackend()); tests install fakes (platform/ui/fake_services.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::ui {

// A window handle (HWND stand-in); 0 is no window.
using WindowHandle = std::uintptr_t;

// Message box style flags, as the class library's MessageBox takes them.
enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300,
  MB_DEFMASK = 0xF00,
  MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000,
};

// Message box answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The buttons a style shows, in order (an unknown button type shows OK).
std::vector<int> MessageBoxButtons(unsigned style);
// The button the style makes default (MB_DEFBUTTONn; out of range: the first).
int MessageBoxDefault(unsigned style);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"; empty for another number.
std::string_view MessageBoxAnswerName(int answer);
// A button name (any letter case, optional "ID" prefix) or number 1..7; nothing otherwise.
std::optional<int> ParseMessageBoxAnswer(std::string_view text);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box and returns the pressed button (IDOK..IDNO).
  virtual int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) = 0;
};

// The shell's folder browser (file-system folders only).
class FolderBrowserService {
 public:
  virtual ~FolderBrowserService() = default;
  // The chosen folder, or nothing when the user cancels.
  virtual std::optional<std::string> BrowseForFolder(WindowHandle owner, const std::string& title,
                                                     const std::string& initial) = 0;
};

// Opening a document or address with the desktop (ShellExecute stand-in).
class ShellService {
 public:
  virtual ~ShellService() = default;
  // True when the desktop took the request.
  virtual bool ShellOpen(WindowHandle owner, const std::string& operation, const std::string& file,
                         const std::string& parameters, const std::string& directory,
                         int show_command) = 0;
};

struct ScreenInfo {
  int width = 1024, height = 768;           // the primary screen
  int work_left = 0, work_top = 0, work_width = 1024, work_height = 728;  // without taskbar
  int pixels_per_inch = 96;
};

class ScreenService {
 public:
  virtual ~ScreenService() = default;
  virtual ScreenInfo Screen() = 0;
  // The screen when it can be told without bringing up a display (a windowing backend not yet
  // started cannot); nullopt defers the question to the first window.
  virtual std::optional<ScreenInfo> KnownScreen() { return Screen(); }
};

// Balloon icons, as the tray's balloon takes them.
enum class BalloonIcon { None = 0, Info = 1, Warning = 2, Error = 3 };

// What the shell reports of the icon (its callback message carries the mouse message; the
// balloon notifications end a shown balloon).
enum class TrayMessage {
  MouseMove, LeftDown, LeftUp, LeftDblClk, RightDown, RightUp, RightDblClk, MiddleDown, MiddleUp,
  MiddleDblClk, BalloonHidden, BalloonTimedOut,
};

// The notification-area icon.
class TrayService {
 public:
  virtual ~TrayService() = default;
  // Whether a notification area exists to put the icon in (a desktop without one: false).
  virtual bool Available() { return true; }
  virtual void ShowIcon(bool visible) = 0;
  virtual void SetTip(const std::string& tip) = 0;
  virtual void ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                           int timeout_ms) = 0;

  // Where the icon's mouse and balloon messages go: the component that owns the icon (none:
  // they are dropped). Messages come on the main thread.
  using Listener = std::function<void(TrayMessage message, int x, int y)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  // A message of the icon (from the backend, or from the answer script's `tray` lines).
  void Deliver(TrayMessage message, int x = 0, int y = 0) {
    if (listener_) listener_(message, x, y);
  }

 private:
  Listener listener_;
};

// Taskbar progress states (ITaskbarList3 stand-in).
enum class TaskbarState { NoProgress = 0, Indeterminate = 1, Normal = 2, Error = 4, Paused = 8 };
std::string_view TaskbarStateName(TaskbarState state);  // "NOPROGRESS", "NORMAL", ...

class TaskbarService {
 public:
  virtual ~TaskbarService() = default;
  virtual void SetProgressState(WindowHandle window, TaskbarState state) = 0;
  virtual void SetProgressValue(WindowHandle window, std::uint64_t completed,
                                std::uint64_t total) = 0;
  // An empty description removes the overlay icon.
  virtual void SetOverlayIcon(WindowHandle window, bool present, const std::string& description) = 0;
  virtual void AddThumbnailButton(WindowHandle window, int id, const std::string& tip) = 0;

  // Where a click on a thumbnail button goes (the window and the button's id); messages come
  // on the main thread.
  using ThumbnailListener = std::function<void(WindowHandle window, int id)>;
  void SetThumbnailListener(ThumbnailListener listener) { thumbnail_listener_ = std::move(listener); }
  // A click of the user on a thumbnail button (from the backend or the answer script).
  void ClickThumbnail(WindowHandle window, int id) {
    if (thumbnail_listener_) thumbnail_listener_(window, id);
  }

 private:
  ThumbnailListener thumbnail_listener_;
};

class SoundService {
 public:
  virtual ~SoundService() = default;
  // A system sound by its name ("SystemAsterisk", "SystemHand", ...) or a sound file.
  virtual void PlaySound(const std::string& name) = 0;
};

// One item of a popup menu; the caption "-" is a separator.
struct MenuEntry {
  std::string caption;
  bool enabled = true, checked = false;
};

// Popup menus at a screen point (TPopupMenu.Popup stand-in).
class PopupMenuService {
 public:
  virtual ~PopupMenuService() = default;
  // The chosen item's index, or -1 when the menu was dismissed.
  virtual int Popup(WindowHandle owner, const std::vector<MenuEntry>& items, int x, int y) = 0;
};

// The journal line of a shown popup menu, whichever backend showed it: POPUPMENU, the
// captions joined by "|", x, y and the chosen caption ("" when dismissed).
void JournalPopupMenu(const std::vector<MenuEntry>& items, int x, int y, int answer);

// The window menu of a form (the dialogs' About item). Commands are the system command
// numbers (SC_CLOSE 61536, ...) or an item's own id.
class SystemMenuService {
 public:
  virtual ~SystemMenuService() = default;
  // Back to the default menu: every item enabled, the added ones gone.
  virtual void ResetMenu(WindowHandle window) { greyed_.erase(window); }
  // Greys a command's item: choosing it does nothing.
  virtual void GreyItem(WindowHandle window, int command) { greyed_[window].push_back(command); }
  virtual void AddSeparator(WindowHandle window) {}
  virtual void AddItem(WindowHandle window, int id, const std::string& caption) = 0;
  // The picture an item shows in both check states (a component name such as "Image7On").
  virtual void SetItemBitmap(WindowHandle window, int id, const std::string& picture) {}
  // Whether the user can choose the command (false: greyed).
  bool Enabled(WindowHandle window, int command) const {
    auto it = greyed_.find(window);
    if (it == greyed_.end()) return true;
    for (int c : it->second)
      if (c == command) return false;
    return true;
  }

 private:
  std::map<WindowHandle, std::vector<int>> greyed_;
};

// One set of services. Members are never null once installed.
struct UiServices {
  std::shared_ptr<MessageBoxService> message_box;
  std::shared_ptr<FolderBrowserService> folder_browser;
  std::shared_ptr<ShellService> shell;
  std::shared_ptr<ScreenService> screen;
  std::shared_ptr<TrayService> tray;
  std::shared_ptr<TaskbarService> taskbar;
  std::shared_ptr<SoundService> sound;
  std::shared_ptr<PopupMenuService> popup_menu;
  std::shared_ptr<SystemMenuService> system_menu;
};

// Which backend the environment asks for: WYX_UI=headless or WYX_UI=qt when set; else Qt
// when a display is present (DISPLAY or WAYLAND_DISPLAY, and QT_QPA_PLATFORM is not
// "offscreen" or "minimal"); headless otherwise. Only a program's main acts on it.
enum class BackendKind { Headless, Qt };
BackendKind ChosenBackend();

// The headless services: journal lines and answers from the answer script.
UiServices HeadlessServices();

// The process's services: those installed with SetServices, else the headless ones.
UiServices& Services();
// Replaces the process's services (tests, or a caller that chose itself); null members are
// filled from the headless services.
void SetServices(UiServices services);

// Shorthands through Services().
int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
               unsigned style);

}  // namespace wyx::ui
