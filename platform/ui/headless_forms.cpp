// The headless form backend: forms are shown into the journal and driven by the answer
// script (syntax in platform/ui/ANSWER-SCRIPT.md); and the process's installed backend.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ui/backend.h"
#include "platform/ui/control_class.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/image_list.h"
#include "platform/ui/journal.h"
#include "platform/ui/window_commands.h"

namespace wyx::ui {
// Declared at namespace scope so the friend declaration inside the backend class below names this
// function; it runs one answer line against a form outside the idle loop.
void RunAnswerLine(Form& form, std::string_view line);
namespace {

// Tries message-box answer words first, then the mr names by position (mrNone is 0, mrOk 1, up to
// mrNo 7), then a plain number; for example "mrCancel" gives 2 and "7" gives 7. Nothing when no
// form fits.
std::optional<int> ParseModalResult(std::string_view t) {
  if (auto a = ParseMessageBoxAnswer(t)) return a;
  static const char* const names[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo"};
  for (int i = 0; i < 8; ++i)
    if (EqualsNoCase(t, names[i])) return i;
  if (auto v = ParseIntText(t)) return static_cast<int>(*v);
  return std::nullopt;
}

// Acts as the user during event-loop idle rounds: each round runs the next answer line against the
// topmost shown form. Once the script is used up it presses the form's default button once, then
// closes the form. Shown forms are kept in show order, and destruction removes them from every
// list.
class HeadlessFormBackend : public FormBackend {
 public:
  void FormShown(Form& form, bool modal) override {
    // Erasing before pushing keeps each form in the list once and moves a re-shown form to the
    // top; showing it again also earns it a fresh default-button try.
    std::erase(shown_, &form);
    shown_.push_back(&form);
    default_tried_.erase(&form);
    Journal::Process().Write("FORM", {form.Name(), form.GetString("Caption"), modal ? "MODAL" : "MODELESS"});
    // The first look at a form journals every tree node's picture; later looks journal only
    // changes.
    pictures_.Look(form);
  }
  void FormHidden(Form& form) override {
    std::erase(shown_, &form);
    Journal::Process().Write("CLOSE", {form.Name(), std::to_string(form.ModalResult())});
  }
  void EventFired(Component& c, std::string_view event, std::string_view handler) override {
    // Events are journaled only while an answer or default answer is running, so events the
    // program raises on its own leave no EVENT line; the form's own events carry an empty
    // component field.
    if (in_script_ > 0)
      Journal::Process().Write("EVENT", {c.OwnerForm().Name(), &c == &c.OwnerForm() ? "" : c.Name(),
                                         std::string(event), std::string(handler)});
  }
  void ComponentDestroyed(Component& c) override {
    // The comparison is made as Component pointers because c may be any component; only the form
    // itself can match an entry.
    std::erase_if(shown_, [&](Form* f) { return static_cast<Component*>(f) == &c; });
    default_tried_.erase(&c);
    pictures_.Forget(c);
  }

  // Returns true when it acted on something. It returns false only when no form is on screen, none
  // was passed and no tray answer waits. A form that keeps refusing to close makes DefaultAnswer
  // throw out of here.
  bool Idle(Form* form, long max_wait_ms) override {
    // What the last round changed on screen (a feature menu's choice) shows in the pictures.
    for (Form* f : shown_) pictures_.Look(*f);
    // The most recently shown form takes the answer; the form passed in (the waiting modal form,
    // or nullptr from PumpOne) counts only when the list is empty.
    Form* top = shown_.empty() ? form : shown_.back();
    auto& script = AnswerScript::Process();
    // The tray icon needs no form on screen: a wizard hidden in the tray comes back by it.
    if (auto next = script.Peek(); next && EqualsNoCase(SplitWord(*next).first, "tray")) {
      // The tray answer is taken even when no form is shown; a bad tray word is journaled, and the
      // line is still used up.
      script.Take();
      try {
        ClickTray(SplitWord(*next).second);
      } catch (const std::exception& e) {
        Journal::Process().Write("SCRIPTERROR", {*next, e.what()});
      }
      return true;
    }
    if (!top) return false;
    auto line = script.Take();
    if (!line) return DefaultAnswer(*top);
    // The count is raised around the try, so the decrement runs even when the answer throws. A
    // failing answer is journaled as SCRIPTERROR and the round still counts as done.
    ++in_script_;
    try {
      Run(*top, *line);
    } catch (const std::exception& e) {
      Journal::Process().Write("SCRIPTERROR", {*line, e.what()});
    }
    --in_script_;
    return true;
  }

 private:
  // With the script used up: the default button, once; then the window's close button.
  bool DefaultAnswer(Form& form) {
    // Only the first call per form looks for a usable component whose Default is True. If none is
    // found, the same call falls through to closing the form.
    if (!default_tried_.count(&form)) {
      default_tried_.insert(&form);
      for (Component* c : form.Components())
        if (c->HasProperty("Default") && c->GetBool("Default") && Usable(*c)) {
          ++in_script_;
          Click(form, *c);
          --in_script_;
          return true;
        }
    }
    // Close attempts are counted per form across calls: attempts one to three close, and the
    // fourth throws, ending a run whose OnCloseQuery keeps refusing.
    if (++close_attempts_[&form] > 3) throw std::runtime_error("form " + form.Name() + " refuses to close");
    ++in_script_;
    // A modal form gets mrCancel, which ends ShowModal's wait; a modeless form goes through Close
    // and its OnCloseQuery.
    if (form.IsModal()) form.SetModalResult(mrCancel);
    else form.Close();
    --in_script_;
    return true;
  }

  static bool Usable(Component& c) {
    // Walks from the component up through its parents but stops before the owner form, so the
    // form's own Enabled and Visible are never checked; Visible counts only where the class has
    // it.
    for (Component* p = &c; p && p != &c.OwnerForm(); p = p->Parent())
      if (!p->GetBool("Enabled") || (p->HasProperty("Visible") && !p->GetBool("Visible"))) return false;
    return true;
  }

  // The user acts on the notification-area icon: a click, a double click or a right click.
  static void ClickTray(std::string_view what) {
    what = Trim(what);
    TrayService& tray = *Services().tray;
    if (EqualsNoCase(what, "click")) {
      // A click is a down and an up message; a double click sends only the double-click message.
      tray.Deliver(TrayMessage::LeftDown);
      tray.Deliver(TrayMessage::LeftUp);
    } else if (EqualsNoCase(what, "dblclick")) {
      tray.Deliver(TrayMessage::LeftDblClk);
    } else if (EqualsNoCase(what, "rightclick")) {
      tray.Deliver(TrayMessage::RightDown);
      tray.Deliver(TrayMessage::RightUp);
    } else {
      // Callers catch this and journal it as SCRIPTERROR.
      throw std::runtime_error("expected tray click, dblclick or rightclick");
    }
  }

  static Component& Target(Form& form, std::string_view name) {
    // The form's own name, in any case, selects the form before any component is searched.
    if (EqualsNoCase(name, form.Name())) return form;
    Component* c = form.FindComponent(name);
    if (!c) throw std::runtime_error("no component " + std::string(name) + " on " + form.Name());
    return *c;
  }

  static void Click(Form& form, Component& c) {
    if (!Usable(c)) throw std::runtime_error(c.Name() + " is disabled or hidden");
    const ControlClass& cls = ControlClassOf(c);
    // A class with its own click hook takes over completely: no ModalResult hand-over and no
    // OnClick from here.
    if (cls.click) {
      cls.click(c);
      return;
    }
    // A button hands its ModalResult to the form before its OnClick runs.
    if (c.HasProperty("ModalResult") && c.GetInt("ModalResult") != 0)
      form.SetModalResult(static_cast<int>(c.GetInt("ModalResult")));
    c.Fire("OnClick");
    // OnMouseUp follows OnClick for controls without a window and for classes marked to end their
    // click on mouse up.
    if (!c.IsWinControl() || cls.click_ends_on_mouse_up) c.Fire("OnMouseUp");
  }

  static void Choose(Component& c, std::string_view what) {
    if (!Usable(c)) throw std::runtime_error(c.Name() + " is disabled or hidden");
    const ControlClass& cls = ControlClassOf(c);
    if (cls.choose) {
      cls.choose(c, what);
      return;
    }
    if (!c.HasProperty("Items")) throw std::runtime_error(c.Name() + " has no items");
    // ItemIndex is set before OnClick, so the handler already sees the new choice.
    int i = FindAnswerItem(c.Strings("Items"), what);
    if (i < 0) throw std::runtime_error("no item " + std::string(what) + " in " + c.Name());
    c.SetInt("ItemIndex", i);
    c.Fire("OnClick");
    if (cls.choice_fires_select) {
      c.Fire("OnChange");
      c.Fire("OnSelect");
    }
  }

  // The friendship lets the namespace-level RunAnswerLine call the private Run.
  friend void wyx::ui::RunAnswerLine(Form& form, std::string_view line);
  // Dispatches on the first word, in any case; every failure is a runtime_error for the caller to
  // journal.
  static void Run(Form& form, const std::string& line) {
    auto [verb, rest] = SplitWord(line);
    if (EqualsNoCase(verb, "set")) {
      // For "set Edit1.Text=a.b" the dot is at 5 and the equals sign at 10: component "Edit1",
      // property "Text", and value "a.b", whose blanks are kept. A dot only after the equals sign
      // is rejected.
      std::size_t dot = rest.find('.'), eq = rest.find('=');
      if (dot == std::string_view::npos || eq == std::string_view::npos || dot > eq)
        throw std::runtime_error("expected set Comp.Prop=Value");
      Component& c = Target(form, Trim(rest.substr(0, dot)));
      c.SetProperty(Trim(rest.substr(dot + 1, eq - dot - 1)), rest.substr(eq + 1));
    } else if (EqualsNoCase(verb, "type")) {
      auto [name, text] = SplitWord(rest);
      Component& c = Target(form, name);
      if (!Usable(c)) throw std::runtime_error(c.Name() + " is disabled or hidden");
      std::string t = UnescapeJournalText(text);
      // Text is unescaped first, so \t in the script types a tab. It is then appended one
      // character at a time, so each keystroke passes through SetText and its change events as
      // typing would.
      for (char ch : t) c.SetText(c.Text() + ch);
    } else if (EqualsNoCase(verb, "click")) {
      Click(form, Target(form, Trim(rest)));
    } else if (EqualsNoCase(verb, "tray")) {
      ClickTray(rest);
    } else if (EqualsNoCase(verb, "choose")) {
      auto [name, item] = SplitWord(rest);
      Choose(Target(form, name), item);
    } else if (EqualsNoCase(verb, "check")) {
      auto [name, item] = SplitWord(rest);
      Component& c = Target(form, name);
      int i = FindAnswerItem(c.Strings("Items"), item);
      if (i < 0) throw std::runtime_error("no item " + std::string(item) + " in " + c.Name());
      auto& checks = c.ItemChecks();
      // ItemChecks is grown to cover the index; each check toggles, so the same line twice
      // restores the state.
      if (checks.size() <= static_cast<std::size_t>(i)) checks.resize(i + 1);
      checks[i] = !checks[i];
      c.SetInt("ItemIndex", i);
      c.Fire("OnClickCheck");
    } else if (EqualsNoCase(verb, "scroll")) {
      // The user scrolls a text to its end (the scroll watch of read-only memos).
      Component& c = Target(form, Trim(rest));
      EventArgs a;
      a.y = 1;
      c.Fire("WM_VSCROLL", a);
    } else if (EqualsNoCase(verb, "close")) {
      rest = Trim(rest);
      // A bare close asks OnCloseQuery and journals a refusal. Given a result, a modal form takes
      // it; a modeless form ignores the value and simply closes.
      if (rest.empty()) {
        if (!form.Close()) Journal::Process().Write("EVENT", {form.Name(), "", "OnCloseQuery", "refused"});
      } else {
        auto r = ParseModalResult(rest);
        if (!r) throw std::runtime_error("expected a modal result");
        if (form.IsModal()) form.SetModalResult(*r);
        else form.Close();
      }
    } else if (EqualsNoCase(verb, "minimize") || EqualsNoCase(verb, "minimise")) {
      SystemCommand(form, SC_MINIMIZE);
    } else if (EqualsNoCase(verb, "sysmenu")) {
      auto command = ParseSystemCommand(rest);
      if (!command) throw std::runtime_error("expected a system command (minimize, restore, close or a number)");
      // SystemCommand returns false when that window-menu item is greyed.
      if (!SystemCommand(form, *command)) throw std::runtime_error("the window menu's item " + std::to_string(*command) + " is greyed");
    } else if (EqualsNoCase(verb, "link")) {
      auto [name, address] = SplitWord(rest);
      Component& c = Target(form, name);
      if (!c.HasProperty("OnHotSpotClick")) throw std::runtime_error(c.Name() + " shows no links");
      if (!Usable(c)) throw std::runtime_error(c.Name() + " is disabled or hidden");
      ClickHotSpot(c, std::string(Trim(address)));
    } else if (EqualsNoCase(verb, "thumbbutton")) {
      // An empty number means thumbnail button 0.
      auto id = Trim(rest).empty() ? std::optional<std::int64_t>(0) : ParseIntText(rest);
      if (!id) throw std::runtime_error("expected a thumbnail button number");
      Services().taskbar->ClickThumbnail(form.Handle(), static_cast<int>(*id));
    } else if (EqualsNoCase(verb, "wait") || EqualsNoCase(verb, "advance")) {
      auto ms = ParseIntText(rest);
      if (!ms || *ms < 0) throw std::runtime_error("expected milliseconds");
      auto& loop = EventLoop::Main();
      // Under a manual clock, time jumps at once and due timers run in one pass. Otherwise real
      // time passes with the loop pumped about every 5 ms, so "wait 100" takes about 100 ms.
      if (dynamic_cast<ManualClock*>(&loop.GetClock())) {
        loop.AdvanceClock(*ms);
        loop.ProcessAll();
      } else {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
        while (std::chrono::steady_clock::now() < end) {
          loop.ProcessAll();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    } else if (ParseMessageBoxAnswer(line) || EqualsNoCase(verb, "messagebox") || EqualsNoCase(verb, "msgbox") ||
               EqualsNoCase(verb, "folder")) {
      throw std::runtime_error("no message box or folder browser is open");
    } else {
      throw std::runtime_error("unknown answer");
    }
  }

  // Shown forms, oldest first; the back is the form answers go to.
  std::vector<Form*> shown_;
  // Forms whose default button has been tried since they were last shown.
  std::set<const Component*> default_tried_;
  TreePictureJournal pictures_;
  // Close attempts per form, counted by DefaultAnswer.
  std::map<const Component*, int> close_attempts_;
  // A nesting count rather than a flag, so answers run from inside handlers stay journaled.
  int in_script_ = 0;
};

// Guards g_backend for ProcessFormBackend and SetFormBackend.
std::mutex g_backend_mutex;
std::shared_ptr<FormBackend> g_backend;

}  // namespace

void RunAnswerLine(Form& form, std::string_view line) { HeadlessFormBackend::Run(form, std::string(line)); }

std::shared_ptr<FormBackend> MakeHeadlessFormBackend() { return std::make_shared<HeadlessFormBackend>(); }

std::shared_ptr<FormBackend> ProcessFormBackend() {
  std::lock_guard lock(g_backend_mutex);
  // The headless backend is made on first use, so callers never see a null backend.
  if (!g_backend) g_backend = MakeHeadlessFormBackend();
  return g_backend;
}

void SetFormBackend(std::shared_ptr<FormBackend> backend) {
  std::lock_guard lock(g_backend_mutex);
  // Passing null installs a fresh headless backend. Forms cache their backend on first use in
  // Form::Backend, so a form that has already asked keeps its old one.
  g_backend = backend ? std::move(backend) : MakeHeadlessFormBackend();
}

bool PumpOne(bool wait) {
  auto backend = ProcessFormBackend();
  // The copied shared_ptr keeps the backend alive for the call; passing nullptr means Idle answers
  // only a shown form or a waiting tray line.
  return EventLoop::Main().ProcessOne(wait, [&](long ms) { return backend->Idle(nullptr, ms); });
}

}  // namespace wyx::ui
