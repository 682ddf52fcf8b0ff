// The Qt 6 Widgets form backend: forms shown and hidden, model changes passed to the
// mirror, user actions written back into the model, and the modal loop's idle step.
#include "platform/ui_qt/qt_forms.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QKeySequence>
#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/ui/event_loop.h"
#include "platform/ui_qt/form_views.h"
#include "platform/ui_qt/qt_app.h"

namespace wyx::ui_qt {

using ui::AnswerScript;
using ui::Journal;
using ui::RunAnswerLine;

namespace {

int g_instances = 0;  // backends alive; the last one takes the wake hook away

// The click script named by WYX_QT_CLICKS: a test's user acting on the real windows with
// mouse events, played while the wizard waits for its user. One action a line:
//   form NAME    waits until NAME is the form on top and its window is on screen
//   click COMP   presses and releases the left button in the middle of the control (waits
//                until the control is visible and enabled)
//   scroll COMP  scrolls the control's text to its end, as dragging its bar down does
//   shot FILE    saves a picture of the top window (PNG), drawn afresh from its widgets
//   screen FILE  saves what the screen shows where the top window stands, as it was last
//                painted (the format by FILE's extension: .png, .bmp, ...)
//   move X Y     moves the top window to X,Y on the screen as the user dragging it does
//                (waits until the form has taken the new place)
//   at X Y       waits until the top window stands at X,Y on the screen
//   box BUTTON   clicks the button of that text ("&" ignored) on the message box on screen
//   key KEYS     presses and releases each key of KEYS (blank-separated: Tab, Shift+Tab, Alt+W,
//                Down, Space, Enter, Escape, ...) on the control with the keyboard focus
//   type TEXT    types TEXT into the control with the keyboard focus, one key a character
//   focus COMP   waits until the control COMP has the keyboard focus
// Clicks and keys are posted to the widgets, not delivered inside the line: what they start (a
// modal box) runs after the line, so the next line can answer it. Waiting lines wait on their
// condition, never on a time; one whose condition does not hold within kClickPatienceMs ends
// the process (exit code 70) after a CLICKERROR journal line naming the line and the form it
// waited on, so a broken click-through fails instead of waiting for a user who never comes.
constexpr long kClickPatienceMs = 30000;

class ClickScript {
 public:
  static ClickScript& Process() {
    static ClickScript script = [] {
      ClickScript s;
      if (const char* file = std::getenv("WYX_QT_CLICKS"); file && *file) {
        ui::AnswerScript lines = ui::AnswerScript::FromFile(file);
        while (auto line = lines.Take()) s.lines_.push_back(*line);
      }
      return s;
    }();
    return script;
  }
  bool Pending() const { return next_ < lines_.size(); }

  // Carries out the next line when its condition holds; true when it did.
  // `top` is the form on top and `window` its window; `widget_of` gives a control's widget.
  bool Step(Form* top, QWidget* window, const std::function<QWidget*(Component&)>& widget_of) {
    const std::string& line = lines_[next_];
    const auto [verb, rest] = ui::SplitWord(line);
    const std::string arg(ui::Trim(rest));
    if (since_ == 0) since_ = Now();
    const bool onScreen = window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    bool done = false;
    if (EqualsNoCase(verb, "form")) {
      done = onScreen && EqualsNoCase(top->Name(), arg);
    } else if (EqualsNoCase(verb, "shot")) {
      done = onScreen && window->grab().save(Q(arg), "PNG");
    } else if (EqualsNoCase(verb, "screen")) {
      done = onScreen && window->screen()->grabWindow(window->winId()).save(Q(arg));
    } else if (EqualsNoCase(verb, "move") || EqualsNoCase(verb, "at")) {
      const std::optional<QPoint> to = Point(arg);
      if (!to) Fail(line, "needs X and Y");
      if (onScreen && EqualsNoCase(verb, "move") && window->pos() != *to) window->move(*to);
      done = onScreen && window->pos() == *to &&
             (EqualsNoCase(verb, "at") || (top->GetInt("Left") == to->x() && top->GetInt("Top") == to->y()));
    } else if (EqualsNoCase(verb, "click") || EqualsNoCase(verb, "scroll")) {
      Component* c = top ? top->FindComponent(arg) : nullptr;
      QWidget* w = c ? widget_of(*c) : nullptr;
      if (onScreen && w && w->isVisible() && w->isEnabled()) {
        if (EqualsNoCase(verb, "click")) Click(w);
        else if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
          area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        done = true;
      }
    } else if (EqualsNoCase(verb, "key") || EqualsNoCase(verb, "type")) {
      // Accelerators reach only the active window: the line first makes the window active.
      if (onScreen && !window->isActiveWindow()) window->activateWindow();
      if (onScreen && window->isActiveWindow()) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        done = EqualsNoCase(verb, "key") ? PostKeys(target, arg) : (PostText(target, Q(arg)), true);
        if (!done) Fail(line, "names a key there is none of");
      }
    } else if (EqualsNoCase(verb, "focus")) {
      Component* c = top ? top->FindComponent(arg) : nullptr;
      QWidget* w = c ? widget_of(*c) : nullptr;
      // The control nearest the focused widget (itself, or the one holding it: a combo's edit).
      Component* holder = nullptr;
      for (QWidget* f = onScreen ? window->focusWidget() : nullptr; f && !holder && f != window; f = f->parentWidget())
        for (Component* other : top->Components())
          if (widget_of(*other) == f) {
            holder = other;
            break;
          }
      done = w && holder == c;
    } else if (EqualsNoCase(verb, "box")) {
      done = false;  // only a message box on screen takes it (StepBox)
    } else {
      Fail(line, "unknown action");
    }
    if (!done) {
      waited_on_ = top ? top->Name() : std::string();
      if (window && (EqualsNoCase(verb, "at") || EqualsNoCase(verb, "move")))
        waited_on_ += " (its window stands at " + std::to_string(window->pos().x()) + " " +
                      std::to_string(window->pos().y()) + ")";
    }
    return Settle(line, done);
  }

  // The next line while the message box `box` is on screen: "box BUTTON" and "shot FILE".
  bool StepBox(QMessageBox& box) {
    const std::string& line = lines_[next_];
    const auto [verb, rest] = ui::SplitWord(line);
    const std::string arg(ui::Trim(rest));
    if (since_ == 0) since_ = Now();
    const bool onScreen = box.isVisible() && box.windowHandle() && box.windowHandle()->isExposed();
    bool done = false;
    if (EqualsNoCase(verb, "shot")) {
      done = onScreen && box.grab().save(Q(arg), "PNG");
    } else if (EqualsNoCase(verb, "box")) {
      for (QAbstractButton* b : box.buttons())
        if (onScreen && b->isVisible() && EqualsNoCase(b->text().remove('&').toStdString(), arg)) {
          Click(b);
          done = true;
          break;
        }
    }
    if (!done) waited_on_ = "the message box " + box.windowTitle().toStdString();
    return Settle(line, done);
  }

 private:
  // Moves on after a line that was carried out; a line that waits too long fails the run.
  bool Settle(const std::string& line, bool done) {
    if (!done) {
      if (Now() - since_ > kClickPatienceMs) {
        const std::string on = waited_on_.empty() ? std::string("no form on screen") : "form " + waited_on_;
        Fail(line, "line " + std::to_string(next_ + 1) + " waited " + std::to_string(kClickPatienceMs / 1000) +
                       " s on " + on + ": its condition did not hold in time");
      }
      return false;
    }
    ++next_;
    since_ = 0;
    return true;
  }

  static std::optional<QPoint> Point(const std::string& text) {
    const auto [x, y] = ui::SplitWord(text);
    const std::optional<std::int64_t> px = ui::ParseIntText(x), py = ui::ParseIntText(y);
    if (!px || !py) return std::nullopt;
    return QPoint(static_cast<int>(*px), static_cast<int>(*py));
  }
  static long Now() {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
  }
  static void Click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  }
  // Each blank-separated key ("Tab", "Shift+Tab", "Alt+W", "Down") pressed and released;
  // false when one names no key.
  static bool PostKeys(QWidget* target, const std::string& keys) {
    std::vector<QKeyCombination> combos;
    for (std::string_view rest = keys; !ui::Trim(rest).empty();) {
      const auto [word, more] = ui::SplitWord(rest);
      rest = more;
      const QKeySequence seq = QKeySequence::fromString(Q(word), QKeySequence::PortableText);
      if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return false;
      combos.push_back(seq[0]);
    }
    for (const QKeyCombination k : combos) {
      Qt::Key key = k.key();
      const Qt::KeyboardModifiers mods = k.keyboardModifiers();
      if (key == Qt::Key_Tab && (mods & Qt::ShiftModifier)) key = Qt::Key_Backtab;  // as the keyboard sends it
      QString text;
      if (key >= Qt::Key_A && key <= Qt::Key_Z && !(mods & Qt::ControlModifier))
        text = QChar((mods & Qt::ShiftModifier ? 'A' : 'a') + (key - Qt::Key_A));
      else if (key == Qt::Key_Space) text = " ";
      else if (key == Qt::Key_Return || key == Qt::Key_Enter) text = "\r";
      PostKey(target, key, mods, text);
    }
    return true;
  }
  static void PostText(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
      const QChar up = ch.toUpper();
      const int key = up >= 'A' && up <= 'Z' ? Qt::Key_A + (up.unicode() - 'A') : ch.unicode();
      PostKey(target, key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
    }
  }
  static void PostKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
  }
  [[noreturn]] static void Fail(const std::string& line, const std::string& reason) {
    Journal::Process().Write("CLICKERROR", {line, reason});
    std::_Exit(70);
  }

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  long since_ = 0;          // when the current line began to wait
  std::string waited_on_;   // the form (or box) the waiting line looked at last
};

}  // namespace

void PlayClicksOnBox(QMessageBox& box) {
  if (!ClickScript::Process().Pending()) return;
  auto* timer = new QTimer(&box);
  QObject::connect(timer, &QTimer::timeout, &box, [&box, timer] {
    ClickScript& clicks = ClickScript::Process();
    if (!clicks.Pending()) {
      timer->stop();
      return;
    }
    clicks.StepBox(box);
  });
  timer->start(20);
}

View* QtFormBackend::Impl::Find(const Component& c) {
  auto it = owner.find(&c);
  if (it == owner.end()) return nullptr;
  auto v = it->second->views.find(const_cast<Component*>(&c));
  return v == it->second->views.end() ? nullptr : &v->second;
}

// A user action told as an answer-script line, so that the same line typed into the
// script gives the same model changes and events.
void QtFormBackend::Impl::Answer(Component& c, const char* verb, const std::string& rest) {
  if (!owner.count(&c)) return;  // the component went away before its widget
  AsUser([&] { RunAnswerLine(c.OwnerForm(), std::string(verb) + " " + c.Name() + rest); });
  SyncLists(*owner[&c]);
}

void QtFormBackend::Impl::Write(Component& c, const std::string& prop, const std::string& text) {
  if (!owner.count(&c)) return;
  AsUser([&] {
    echo_component = &c;
    echo_property = prop;
    c.SetProperty(prop, text);
    echo_component = nullptr;
  });
  echo_component = nullptr;
}

// An up-down arrow: moves Position by Increment within Min..Max (wrapping when asked)
// and shows it in the associated edit.
void QtFormBackend::Impl::Step(Component& c, int dir) {
  if (!owner.count(&c)) return;
  AsUser([&] {
    std::int64_t lo = c.GetInt("Min"), hi = c.GetInt("Max"), pos = std::clamp(c.GetInt("Position"), lo, hi);
    std::int64_t next = pos + dir * c.GetInt("Increment");
    if (next > hi) next = c.GetBool("Wrap") ? lo : hi;
    if (next < lo) next = c.GetBool("Wrap") ? hi : lo;
    c.SetInt("Position", next);
    if (Component* edit = c.OwnerForm().FindComponent(c.GetString("Associate"))) {
      std::string text = std::to_string(next);
      if (c.GetBool("Thousands")) {
        // Digit groups of three from the right, after the sign.
        std::size_t sign = next < 0 ? 1 : 0, digits = text.size() - sign;
        std::string grouped = text.substr(0, sign);
        for (std::size_t i = 0; i < digits; ++i) {
          if (i && (digits - i) % 3 == 0) grouped += ',';
          grouped += text[sign + i];
        }
        text = grouped;
      }
      if (edit->HasProperty("Text")) edit->SetProperty("Text", text);
    }
    c.Fire("OnClick");
  });
}

QtFormBackend::QtFormBackend(std::shared_ptr<const win::FileSystem> files)
    : QtFormBackend(FileSource([files = std::move(files)] { return files.get(); })) {}

QtFormBackend::QtFormBackend(FileSource files) : impl_(std::make_unique<Impl>()) {
  EnsureQtApplication();
  impl_->self = this;
  impl_->files = std::move(files);
  // The dialogs were drawn for the classic Windows look; Fusion stands in where it is missing.
  impl_->style = QStyleFactory::create("Windows");
  if (!impl_->style) impl_->style = QStyleFactory::create("Fusion");
  if (impl_->style) impl_->style->setParent(qApp);
  ++g_instances;
  // The default button's frame follows the focus (a focused push button takes it meanwhile).
  impl_->focus_watch = QObject::connect(qApp, &QApplication::focusChanged,
                                        [d = impl_.get()](QWidget*, QWidget* now) { d->FollowFocus(now); });
  ui::EventLoop::Main().SetWakeHook([] {
    if (QCoreApplication* app = QCoreApplication::instance())
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
  });
}

QtFormBackend::~QtFormBackend() {
  QObject::disconnect(impl_->focus_watch);
  if (--g_instances == 0) ui::EventLoop::Main().SetWakeHook({});
  for (auto& [f, fv] : impl_->forms) delete fv->window;
}

void QtFormBackend::FormShown(Form& form, bool modal) {
  auto& fv = impl_->forms[&form];
  if (!fv) {
    fv = std::make_unique<FormView>();
    fv->form = &form;
    impl_->Build(*fv);
  } else {
    impl_->ApplyForm(*fv, true);
    for (auto& [c, v] : fv->views) impl_->Apply(v);
  }
  std::erase(impl_->shown, &form);
  impl_->shown.push_back(&form);
  impl_->default_tried.erase(&form);
  fv->window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  impl_->FocusFirst(*fv);
  fv->window->show();
  fv->window->raise();
  Journal::Process().Write("FORM", {form.Name(), form.GetString("Caption"), modal ? "MODAL" : "MODELESS"});
  impl_->pictures.Look(form);
}

void QtFormBackend::FormHidden(Form& form) {
  std::erase(impl_->shown, &form);
  auto it = impl_->forms.find(&form);
  if (it != impl_->forms.end()) it->second->window->hide();
  Journal::Process().Write("CLOSE", {form.Name(), std::to_string(form.ModalResult())});
}

void QtFormBackend::PropertyChanged(Component& c, std::string_view property) {
  auto& d = *impl_;
  if (d.echo_component == &c && EqualsNoCase(d.echo_property, property)) {
    d.echo_component = nullptr;  // the echo of the user's own write: the widget shows it
    return;
  }
  auto it = d.owner.find(&c);
  if (it == d.owner.end()) return;
  FormView& fv = *it->second;
  if (&c == fv.form) {
    d.ApplyForm(fv);
    return;
  }
  View* v = d.Find(c);
  if (!v) return;
  if (EqualsNoCase(property, "Focused")) {
    v->w->setFocus(Qt::OtherFocusReason);
    return;
  }
  d.Apply(*v);
  // A radio button checked moves its group's tab stop; a new TabOrder changes the way Tab goes.
  if (EqualsNoCase(property, "Checked") || EqualsNoCase(property, "TabOrder")) d.ArrangeTabs(fv);
  static const char* const kLayout[] = {"Align", "Visible", "Width", "Height", "Left", "Top", "BorderWidth", "BevelWidth"};
  for (const char* p : kLayout)
    if (EqualsNoCase(property, p)) {
      if (Component* parent = c.Parent()) d.Relayout(fv, parent);
      if (!c.Controls().empty()) d.Relayout(fv, &c);
      break;
    }
}

void QtFormBackend::EventFired(Component& c, std::string_view event, std::string_view handler) {
  if (impl_->in_user > 0)
    Journal::Process().Write("EVENT", {c.OwnerForm().Name(), &c == &c.OwnerForm() ? "" : c.Name(), std::string(event),
                                       std::string(handler)});
}

void QtFormBackend::ComponentDestroyed(Component& c) {
  auto& d = *impl_;
  std::erase_if(d.shown, [&](Form* f) { return static_cast<Component*>(f) == &c; });
  d.default_tried.erase(&c);
  d.pictures.Forget(c);
  d.image_lists.erase(&c);
  d.close_attempts.erase(&c);
  auto fit = std::find_if(d.forms.begin(), d.forms.end(),
                          [&](const auto& entry) { return static_cast<const Component*>(entry.first) == &c; });
  if (fit != d.forms.end()) {
    for (auto& [comp, v] : fit->second->views) d.owner.erase(comp);
    d.owner.erase(&c);
    fit->second->window->hide();
    fit->second->window->deleteLater();
    d.forms.erase(fit);
    return;
  }
  auto it = d.owner.find(&c);
  if (it != d.owner.end()) {
    it->second->views.erase(&c);
    d.owner.erase(it);
  }
}

bool QtFormBackend::Idle(Form* form, long max_wait_ms) {
  auto& d = *impl_;
  for (auto& [f, fv] : d.forms) d.SyncLists(*fv);
  for (Form* f : d.shown) d.pictures.Look(*f);
  Form* top = d.shown.empty() ? form : d.shown.back();
  auto& script = AnswerScript::Process();
  if (top) {
    if (auto line = script.Take()) {
      ++d.in_user;
      try {
        RunAnswerLine(*top, *line);
      } catch (const std::exception& e) {
        // An answer line that cannot be carried out is the test script's fault: it is journaled,
        // and the form goes on as a user would leave it.
        Journal::Process().Write("SCRIPTERROR", {*line, e.what()});
      }
      --d.in_user;
      if (d.owner.count(top)) d.SyncLists(*d.owner[top]);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return true;
    }
  }
  if (d.shown.empty() && !form) return false;
  // A test's clicks on the real windows; while one waits for its condition the wait for
  // window events is kept short, so the condition is looked at again soon.
  if (ClickScript& clicks = ClickScript::Process(); clicks.Pending()) {
    Form* shownTop = d.shown.empty() ? nullptr : d.shown.back();
    QWidget* window = shownTop ? Window(*shownTop) : nullptr;
    if (clicks.Step(shownTop, window, [this](Component& c) { return Widget(c); })) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return true;
    }
    max_wait_ms = std::min(max_wait_ms, 20L);
  }
  // A run driven by a script file does not wait for a user once the script is used up:
  // as headless, the default button is clicked once, then the window's close button.
  if (const char* file = std::getenv("WYX_UI_SCRIPT"); top && file && *file) {
    if (!d.default_tried.count(top)) {
      d.default_tried.insert(top);
      for (Component* c : top->Components())
        if (c->HasProperty("Default") && c->GetBool("Default")) {
          bool clicked = false;
          d.AsUser([&] {
            RunAnswerLine(*top, "click " + c->Name());
            clicked = true;
          });
          if (clicked) return true;
        }
    }
    if (++d.close_attempts[top] > 3) throw std::runtime_error("form " + top->Name() + " refuses to close");
    d.AsUser([&] {
      if (top->IsModal()) top->SetModalResult(ui::mrCancel);
      else top->Close();
    });
    return true;
  }
  // Waits for the user; a post from another thread or the next timer ends the wait.
  QTimer timer;
  timer.setSingleShot(true);
  if (max_wait_ms < INT_MAX) timer.start(static_cast<int>(std::max<long>(0, max_wait_ms)));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  return true;
}

void QtFormBackend::Repaint(Form& form) {
  QWidget* window = Window(form);
  if (!window || !window->isVisible()) return;
  // A window just shown is painted once the display has mapped it; until then a paint is lost.
  QWindow* handle = window->windowHandle();
  // processEvents with a time drops WaitForMoreEvents and would spin: the timer wakes the wait.
  QTimer tick;
  tick.start(20);
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       handle && !handle->isExposed() && std::chrono::steady_clock::now() < until;)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  window->repaint();
  // The click script's lines that look at the windows (form, shot, screen) run here too, since
  // no wait for the user comes before these forms are gone.
  if (ClickScript& clicks = ClickScript::Process(); clicks.Pending() && !impl_->shown.empty()) {
    Form* top = impl_->shown.back();
    clicks.Step(top, Window(*top), [this](Component& c) { return Widget(c); });
  }
}

QWidget* QtFormBackend::Window(const Form& form) const {
  auto it = impl_->forms.find(&form);
  return it == impl_->forms.end() ? nullptr : it->second->window;
}

QWidget* QtFormBackend::Widget(const Component& c) const {
  View* v = impl_->Find(c);
  return v ? v->w : nullptr;
}


}  // namespace wyx::ui_qt
