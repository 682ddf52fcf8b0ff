// Fakes of the UI services for tests: they record every call and answer from queues.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/services.h"

namespace wyx::ui {

// One recorded call, including the answer that was returned for it.
struct FakeMessageBoxCall {
  WindowHandle owner;
  std::string text, caption;
  unsigned style;
  int answer;
};

class FakeMessageBox : public MessageBoxService {
 public:
  std::deque<int> answers;  // taken in order; when empty, the default button
  std::vector<FakeMessageBoxCall> calls;
  std::function<void()> while_shown;  // runs while the box is up
  // while_shown runs before the answer is chosen, so a hook that pushes into answers decides this
  // very call's result. Otherwise the answer is the style's MessageBoxDefault, and the call is
  // recorded with the answer it got.
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override {
    if (while_shown) while_shown();
    int a = MessageBoxDefault(style);
    if (!answers.empty()) { a = answers.front(); answers.pop_front(); }
    calls.push_back({owner, text, caption, style, a});
    return a;
  }
};

// Records each title and answers from the queue; a queued nullopt also cancels. The initial folder
// argument is ignored.
class FakeFolderBrowser : public FolderBrowserService {
 public:
  std::deque<std::optional<std::string>> answers;  // when empty: cancel
  std::vector<std::string> titles;
  std::optional<std::string> BrowseForFolder(WindowHandle, const std::string& title,
                                             const std::string&) override {
    titles.push_back(title);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Records operation, file and parameters, and returns result every time. The directory and show
// arguments are not kept.
class FakeShell : public ShellService {
 public:
  bool result = true;
  std::vector<std::string> opened;  // operation + "|" + file + "|" + parameters
  bool ShellOpen(WindowHandle, const std::string& operation, const std::string& file,
                 const std::string& parameters, const std::string&, int) override {
    opened.push_back(operation + "|" + file + "|" + parameters);
    return result;
  }
};

// Only Screen() is counted in asked; KnownScreen() returns the same info without counting, or
// nullopt while known is false.
class FakeScreen : public ScreenService {
 public:
  ScreenInfo info;
  bool known = true;  // false: like a window backend not yet started
  int asked = 0;      // calls of Screen()
  ScreenInfo Screen() override {
    ++asked;
    return info;
  }
  std::optional<ScreenInfo> KnownScreen() override {
    if (!known) return std::nullopt;
    return info;
  }
};

// Only visibility, the tip and balloon title and text are kept; the balloon icon and timeout are
// ignored.
class FakeTray : public TrayService {
 public:
  bool visible = false;
  std::string tip;
  std::vector<std::string> balloons;  // title + "|" + text
  void ShowIcon(bool v) override { visible = v; }
  void SetTip(const std::string& t) override { tip = t; }
  void ShowBalloon(const std::string& title, const std::string& text, BalloonIcon, int) override {
    balloons.push_back(title + "|" + text);
  }
};

// state holds the latest progress state and states holds the full history, while completed and
// total keep only the last values. For thumbnail buttons only the tip is kept.
class FakeTaskbar : public TaskbarService {
 public:
  TaskbarState state = TaskbarState::NoProgress;
  std::vector<TaskbarState> states;  // every state set, in order
  std::uint64_t completed = 0, total = 0;
  bool overlay = false;
  std::vector<std::string> buttons;
  void SetProgressState(WindowHandle, TaskbarState s) override {
    state = s;
    states.push_back(s);
  }
  void SetProgressValue(WindowHandle, std::uint64_t c, std::uint64_t t) override { completed = c; total = t; }
  void SetOverlayIcon(WindowHandle, bool present, const std::string&) override { overlay = present; }
  void AddThumbnailButton(WindowHandle, int, const std::string& tip) override { buttons.push_back(tip); }
};

class FakeSound : public SoundService {
 public:
  std::vector<std::string> played;
  void PlaySound(const std::string& name) override { played.push_back(name); }
};

// Returns answer whatever the number of entries, so an answer outside the list is passed through
// unchanged. Each popup replaces the captions in shown; the position is ignored.
class FakePopupMenu : public PopupMenuService {
 public:
  int answer = -1;                       // the index the user picks
  std::vector<std::string> shown;        // captions of the last menu
  int Popup(WindowHandle, const std::vector<MenuEntry>& items, int, int) override {
    shown.clear();
    for (const auto& i : items) shown.push_back(i.caption);
    return answer;
  }
};

class FakeSystemMenu : public SystemMenuService {
 public:
  std::vector<std::string> items;  // id + "|" + caption, "-", "grey " + id, "reset", "bitmap " + id + " " + picture
  // ResetMenu and GreyItem first run the base service's behaviour and then log the call. The other
  // three methods only log, in the formats listed on items.
  void ResetMenu(WindowHandle w) override {
    SystemMenuService::ResetMenu(w);
    items.push_back("reset");
  }
  void GreyItem(WindowHandle w, int command) override {
    SystemMenuService::GreyItem(w, command);
    items.push_back("grey " + std::to_string(command));
  }
  void AddSeparator(WindowHandle) override { items.push_back("-"); }
  void AddItem(WindowHandle, int id, const std::string& caption) override {
    items.push_back(std::to_string(id) + "|" + caption);
  }
  void SetItemBitmap(WindowHandle, int id, const std::string& picture) override {
    items.push_back("bitmap " + std::to_string(id) + " " + picture);
  }
};

// A full set of fakes, kept reachable for the test's checks.
struct FakeServices {
  // Each fake is shared, so the services handed out by AsServices and the test's checks see the
  // same objects.
  std::shared_ptr<FakeMessageBox> message_box = std::make_shared<FakeMessageBox>();
  std::shared_ptr<FakeFolderBrowser> folder_browser = std::make_shared<FakeFolderBrowser>();
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
  std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
  std::shared_ptr<FakeTaskbar> taskbar = std::make_shared<FakeTaskbar>();
  std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
  std::shared_ptr<FakePopupMenu> popup_menu = std::make_shared<FakePopupMenu>();
  std::shared_ptr<FakeSystemMenu> system_menu = std::make_shared<FakeSystemMenu>();
  UiServices AsServices() const {
    // The braced list is matched by position, so its order must follow UiServices' members.
    return {message_box, folder_browser, shell, screen, tray, taskbar, sound, popup_menu, system_menu};
  }
  // Installs these fakes as the process's services.
  void Install() const { SetServices(AsServices()); }
};

}  // namespace wyx::ui
