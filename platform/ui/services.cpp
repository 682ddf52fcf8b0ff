// The UI services' shared helpers, the headless services and the process's installed set.
#include "platform/ui/services.h"

#include <cstdlib>
#include <mutex>

#include "platform/ui/journal.h"
#include "platform/ui/text.h"

namespace wyx::ui {

// Maps the low four style bits to the buttons in display order, so an answer's position in this
// vector matches MB_DEFBUTTONn; any type outside the five listed, such as MB_OK or 0x6, shows a
// lone OK.
std::vector<int> MessageBoxButtons(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// The MB_DEFBUTTONn nibble is a zero-based button index: MB_YESNOCANCEL|MB_DEFBUTTON2 (0x103)
// gives index 1, IDNO; MB_YESNO|MB_DEFBUTTON4 gives index 3, past the two buttons, so IDYES, the
// first.
int MessageBoxDefault(unsigned style) {
  auto buttons = MessageBoxButtons(style);
  std::size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string_view MessageBoxAnswerName(int answer) {
  // Slot 0 is empty so that names[answer] lines up with IDOK=1 through IDNO=7.
  static constexpr std::string_view names[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  return answer >= 1 && answer <= 7 ? names[answer] : std::string_view();
}

std::optional<int> ParseMessageBoxAnswer(std::string_view text) {
  text = Trim(text);
  // A single digit 1..7 is taken as the answer number itself, so "6" gives IDYES.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') return text[0] - '0';
  if (text.size() > 2 && EqualsNoCase(text.substr(0, 2), "ID")) {
    // Strips an "ID" prefix and parses the rest, so "IDYES" gives 6; the recursion also trims the
    // remainder.
    if (auto a = ParseMessageBoxAnswer(text.substr(2)); a && text.size() > 3) return a;
  }
  // Falls back to matching the whole trimmed text against each answer name in any letter case, so
  // "cancel" gives 2.
  for (int a = 1; a <= 7; ++a)
    if (EqualsNoCase(text, MessageBoxAnswerName(a))) return a;
  return std::nullopt;
}

std::string_view TaskbarStateName(TaskbarState state) {
  switch (state) {
    case TaskbarState::NoProgress: return "NOPROGRESS";
    case TaskbarState::Indeterminate: return "INDETERMINATE";
    case TaskbarState::Normal: return "NORMAL";
    case TaskbarState::Error: return "ERROR";
    case TaskbarState::Paused: return "PAUSED";
  }
  // Reached only for a value outside the five enumerators, such as one made by a cast.
  return "NOPROGRESS";
}

namespace {

// A script line meant for a message box: an answer, optionally after "messagebox".
std::optional<int> MessageBoxLine(std::string_view line) {
  // Accepts both "msgbox yes" and a bare "yes"; only the part after the verb is parsed when the
  // verb is present.
  auto [verb, rest] = SplitWord(line);
  if (EqualsNoCase(verb, "messagebox") || EqualsNoCase(verb, "msgbox")) return ParseMessageBoxAnswer(rest);
  return ParseMessageBoxAnswer(line);
}

class HeadlessMessageBox : public MessageBoxService {
 public:
  int MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                 unsigned style) override {
    // The next script line is consumed only when it reads as a message-box answer; any other line
    // stays for the service it is meant for.
    auto& script = AnswerScript::Process();
    int answer = MessageBoxDefault(style);
    if (auto line = script.Peek()) {
      if (auto a = MessageBoxLine(*line)) {
        script.Take();
        // An answer the style does not show is ignored after its line is taken: "Yes" on an MB_OK
        // box still returns IDOK.
        auto buttons = MessageBoxButtons(style);
        for (int b : buttons)
          if (b == *a) answer = b;
      }
    }
    // Journals caption, text, the numeric style and the final answer, whether it came from the
    // script or the default.
    Journal::Process().Write("MESSAGEBOX", {caption, text, std::to_string(style), std::to_string(answer)});
    return answer;
  }
};

class HeadlessFolderBrowser : public FolderBrowserService {
 public:
  std::optional<std::string> BrowseForFolder(WindowHandle, const std::string& title,
                                             const std::string& initial) override {
    auto& script = AnswerScript::Process();
    std::optional<std::string> answer;
    // Without a script line, a non-empty initial folder is returned as if the user had confirmed
    // it; an empty one means cancel.
    if (!initial.empty()) answer = initial;
    if (auto line = script.Peek()) {
      auto [verb, rest] = SplitWord(*line);
      if (EqualsNoCase(verb, "folder")) {
        script.Take();
        rest = Trim(rest);
        // "folder" alone or "folder cancel" cancels; any other text becomes the chosen folder
        // verbatim.
        if (rest.empty() || EqualsNoCase(rest, "cancel")) answer.reset();
        else answer = std::string(rest);
      }
    }
    Journal::Process().Write("FOLDERBROWSER", {title, initial, answer.value_or("")});
    return answer;
  }
};

class HeadlessShell : public ShellService {
 public:
  bool ShellOpen(WindowHandle, const std::string& operation, const std::string& file,
                 const std::string& parameters, const std::string& directory, int show) override {
    // Nothing is opened; the request is only journalled and always reported as taken.
    Journal::Process().Write("SHELLOPEN", {operation, file, parameters, directory, std::to_string(show)});
    return true;
  }
};

class HeadlessScreen : public ScreenService {
 public:
  ScreenInfo Screen() override {
    ScreenInfo info;
    // WYX_UI_SCREEN="1920x1080" gives a 1920 by 1080 screen with a 1920 by 1040 work area, leaving
    // 40 pixels for a taskbar; a height of 40 or less keeps the full height, and a malformed or
    // non-positive value keeps the ScreenInfo defaults.
    if (const char* s = std::getenv("WYX_UI_SCREEN")) {
      int w = 0, h = 0;
      if (std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        info.width = info.work_width = w;
        info.height = h;
        info.work_height = h > 40 ? h - 40 : h;
      }
    }
    return info;
  }
};

class HeadlessTray : public TrayService {
 public:
  void ShowIcon(bool visible) override { Journal::Process().Write("TRAYICON", {visible ? "SHOW" : "HIDE"}); }
  void SetTip(const std::string& tip) override { Journal::Process().Write("TRAYTIP", {tip}); }
  void ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                   int timeout_ms) override {
    Journal::Process().Write("BALLOON", {title, text, std::to_string(static_cast<int>(icon)),
                                         std::to_string(timeout_ms)});
  }
};

class HeadlessTaskbar : public TaskbarService {
 public:
  void SetProgressState(WindowHandle, TaskbarState state) override {
    Journal::Process().Write("TASKBARSTATE", {std::string(TaskbarStateName(state))});
  }
  void SetProgressValue(WindowHandle, std::uint64_t completed, std::uint64_t total) override {
    Journal::Process().Write("TASKBARVALUE", {std::to_string(completed), std::to_string(total)});
  }
  void SetOverlayIcon(WindowHandle, bool present, const std::string& description) override {
    Journal::Process().Write("TASKBAROVERLAY", {present ? "ON" : "OFF", description});
  }
  void AddThumbnailButton(WindowHandle, int id, const std::string& tip) override {
    Journal::Process().Write("THUMBBUTTON", {std::to_string(id), tip});
  }
};

class HeadlessSound : public SoundService {
 public:
  void PlaySound(const std::string& name) override { Journal::Process().Write("SOUND", {name}); }
};

// A menu item's caption without its accelerator marks.
std::string PlainCaption(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A single '&' is dropped and a doubled "&&" yields one '&': "&File" becomes "File", "A&&B"
    // becomes "A&B".
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    if (caption[i] == '&') ++i;
    out += caption[i];
  }
  return out;
}

// Takes "menu CAPTION" or "menu #N" from the answer script; no line: the menu is dismissed.
class HeadlessPopupMenu : public PopupMenuService {
 public:
  int Popup(WindowHandle, const std::vector<MenuEntry>& items, int x, int y) override {
    auto& script = AnswerScript::Process();
    int answer = -1;
    if (auto line = script.Peek()) {
      auto [verb, rest] = SplitWord(*line);
      if (EqualsNoCase(verb, "menu")) {
        script.Take();
        rest = Trim(rest);
        for (std::size_t i = 0; i < items.size(); ++i) {
          // "#N" selects by zero-based index; a bare "#" has size 1 and so is matched as a caption
          // instead. Captions are compared without accelerator marks.
          bool named = rest.size() > 1 && rest[0] == '#' ? rest.substr(1) == std::to_string(i)
                                                         : EqualsNoCase(PlainCaption(items[i].caption), rest);
          // Disabled items and separators are never chosen; when several captions match, the last
          // one wins.
          if (named && items[i].enabled && items[i].caption != "-") answer = static_cast<int>(i);
        }
      }
    }
    // Journals through the shared helper so every backend writes the same POPUPMENU line.
    JournalPopupMenu(items, x, y, answer);
    return answer;
  }
};

class HeadlessSystemMenu : public SystemMenuService {
 public:
  void ResetMenu(WindowHandle window) override {
    // Calls the base first so its greyed list, which Enabled reads, stays in step with what is
    // journalled.
    SystemMenuService::ResetMenu(window);
    Journal::Process().Write("SYSMENU", {"RESET"});
  }
  void GreyItem(WindowHandle window, int command) override {
    SystemMenuService::GreyItem(window, command);
    Journal::Process().Write("SYSMENU", {"GREY", std::to_string(command)});
  }
  void AddSeparator(WindowHandle) override { Journal::Process().Write("SYSMENU", {"-"}); }
  void AddItem(WindowHandle, int id, const std::string& caption) override {
    Journal::Process().Write("SYSMENU", {std::to_string(id), caption});
  }
  void SetItemBitmap(WindowHandle, int id, const std::string& picture) override {
    Journal::Process().Write("SYSMENUBITMAP", {std::to_string(id), picture});
  }
};

std::mutex g_services_mutex;
std::optional<UiServices> g_services;

void FillMissing(UiServices& s) {
  // Builds a complete headless set and copies only the members left null, which keeps every
  // installed UiServices free of null members.
  UiServices h = HeadlessServices();
  if (!s.message_box) s.message_box = h.message_box;
  if (!s.folder_browser) s.folder_browser = h.folder_browser;
  if (!s.shell) s.shell = h.shell;
  if (!s.screen) s.screen = h.screen;
  if (!s.tray) s.tray = h.tray;
  if (!s.taskbar) s.taskbar = h.taskbar;
  if (!s.sound) s.sound = h.sound;
  if (!s.popup_menu) s.popup_menu = h.popup_menu;
  if (!s.system_menu) s.system_menu = h.system_menu;
}

}  // namespace

UiServices HeadlessServices() {
  UiServices s;
  s.message_box = std::make_shared<HeadlessMessageBox>();
  s.folder_browser = std::make_shared<HeadlessFolderBrowser>();
  s.shell = std::make_shared<HeadlessShell>();
  s.screen = std::make_shared<HeadlessScreen>();
  s.tray = std::make_shared<HeadlessTray>();
  s.taskbar = std::make_shared<HeadlessTaskbar>();
  s.sound = std::make_shared<HeadlessSound>();
  s.popup_menu = std::make_shared<HeadlessPopupMenu>();
  s.system_menu = std::make_shared<HeadlessSystemMenu>();
  return s;
}

BackendKind ChosenBackend() {
  const char* ui = std::getenv("WYX_UI");
  // An explicit WYX_UI choice wins over everything that follows.
  if (ui && EqualsNoCase(ui, "headless")) return BackendKind::Headless;
  if (ui && EqualsNoCase(ui, "qt")) return BackendKind::Qt;
  // An offscreen platform is no display: nobody could answer a box shown there.
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  // With QT_QPA_PLATFORM=offscreen the result is headless even when DISPLAY is set.
  if (qpa && (EqualsNoCase(qpa, "offscreen") || EqualsNoCase(qpa, "minimal"))) return BackendKind::Headless;
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset.
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return BackendKind::Qt;
  return BackendKind::Headless;
}

UiServices& Services() {
  // The set is created lazily under the mutex; a later SetServices assigns into the same optional,
  // so references handed out earlier then see the new set.
  std::lock_guard lock(g_services_mutex);
  if (!g_services) g_services = HeadlessServices();
  return *g_services;
}

void SetServices(UiServices services) {
  // Filling happens before the lock is taken, since it only builds fresh headless objects and
  // touches no shared state.
  FillMissing(services);
  std::lock_guard lock(g_services_mutex);
  g_services = std::move(services);
}

void JournalPopupMenu(const std::vector<MenuEntry>& items, int x, int y, int answer) {
  std::string captions;
  // Captions are joined raw with their accelerator marks: {"&Open","-","Exit"} with answer 2 gives
  // "&Open|-|Exit" and the chosen caption "Exit".
  for (const auto& item : items) captions += (captions.empty() ? "" : "|") + item.caption;
  // Any answer outside the item range, -1 included, journals an empty chosen caption.
  bool chosen = answer >= 0 && static_cast<std::size_t>(answer) < items.size();
  Journal::Process().Write("POPUPMENU", {captions, std::to_string(x), std::to_string(y),
                                         chosen ? items[static_cast<std::size_t>(answer)].caption : ""});
}

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
  // Goes through Services(), so the headless box answers when nothing was installed.
  return Services().message_box->MessageBox(owner, text, caption, style);
}

}  // namespace wyx::ui
