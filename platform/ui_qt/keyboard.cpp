// Qt form backend, the keyboard's way through a form as Windows' dialog manager gives it: Tab
// and Shift+Tab in TabOrder within each parent, a radio group as one tab stop whose arrow keys
// move and check inside it, the first focus of a form shown, and the default button's frame.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

namespace {

bool IsRadio(const Component& c) { return c.InheritsFrom("TRadioButton") || c.InheritsFrom("TRzRadioButton"); }

// The window controls of `parent` in their tab order (a control without one last, in creation
// order), each followed by its own: the order Tab walks.
void TabList(const Component& parent, std::vector<Component*>& out) {
  std::vector<Component*> children;
  for (Component* c : parent.Controls())
    if (c->IsWinControl()) children.push_back(c);
  std::stable_sort(children.begin(), children.end(), [](const Component* a, const Component* b) {
    const auto order = [](const Component* c) {
      const std::int64_t t = c->GetInt("TabOrder");
      return t < 0 ? INT64_MAX : t;
    };
    return order(a) < order(b);
  });
  for (Component* c : children) {
    out.push_back(c);
    TabList(*c, out);
  }
}

// The radio buttons beside `radio` (the same parent), in tab order.
std::vector<Component*> RadioGroup(const std::vector<Component*>& tabs, const Component& radio) {
  std::vector<Component*> group;
  for (Component* c : tabs)
    if (IsRadio(*c) && c->Parent() == radio.Parent()) group.push_back(c);
  return group;
}

// Up and Left go to the group's previous button, Down and Right to the next (wrapping), which
// is focused and checked as an automatic radio button is.
class RadioKeys : public QObject {
 public:
  RadioKeys(QtFormBackend::Impl& d, FormView& fv, Component& radio, QObject* parent)
      : QObject(parent), d_(d), form_(*fv.form), radio_(radio) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = k->key();
    const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1 : key == Qt::Key_Up || key == Qt::Key_Left ? -1 : 0;
    if (step == 0) return false;
    std::vector<Component*> tabs;
    TabList(form_, tabs);
    std::vector<Component*> group;
    for (Component* c : RadioGroup(tabs, radio_))
      if (c == &radio_ || c->CanFocus()) group.push_back(c);
    const auto at = std::find(group.begin(), group.end(), &radio_);
    if (at == group.end() || group.size() < 2) return true;
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    Component* next = group[static_cast<std::size_t>(((at - group.begin()) + step + n) % n)];
    if (View* v = d_.Find(*next)) {
      v->w->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      d_.Answer(*next, "click");
      d_.Apply(*v);
    }
    return true;
  }

 private:
  QtFormBackend::Impl& d_;
  Form& form_;
  Component& radio_;
};

}  // namespace

void QtFormBackend::Impl::ArrangeTabs(FormView& fv) {
  std::vector<Component*> tabs;
  TabList(*fv.form, tabs);
  // Group boxes and panels only hold controls: Tab passes into them, never stops on them.
  for (Component* c : tabs)
    if (c->InheritsFrom("TGroupBox") || c->InheritsFrom("TPanel"))
      if (View* v = Find(*c)) v->w->setFocusPolicy(Qt::NoFocus);
  // A radio group is one tab stop: its checked button, else its first.
  for (Component* c : tabs) {
    if (!IsRadio(*c)) continue;
    View* v = Find(*c);
    if (!v) continue;
    const std::vector<Component*> group = RadioGroup(tabs, *c);
    Component* stop = group.front();
    for (Component* g : group)
      if (g->GetBool("Checked")) {
        stop = g;
        break;
      }
    v->w->setFocusPolicy(c == stop ? Qt::StrongFocus : Qt::ClickFocus);
    if (!v->w->property("wyxRadioKeys").toBool()) {
      v->w->installEventFilter(new RadioKeys(*this, fv, *c, v->w));
      v->w->setProperty("wyxRadioKeys", true);
    }
  }
  QWidget* previous = nullptr;
  for (Component* c : tabs) {
    View* v = Find(*c);
    if (!v || v->w->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, v->w);
    previous = v->w;
  }
}

void QtFormBackend::Impl::FocusFirst(FormView& fv) {
  Form& form = *fv.form;
  // A control the form had focused that can still take it keeps the focus, as on Windows.
  if (QWidget* had = fv.window->focusWidget(); had && had->isEnabled() && had->focusPolicy() != Qt::NoFocus) {
    for (auto& [c, v] : fv.views)
      if (v.w == had && c->CanFocus()) return;
  }
  std::vector<Component*> candidates;
  if (Component* active = form.FindComponent(form.GetString("ActiveControl"))) candidates.push_back(active);
  TabList(form, candidates);
  for (Component* c : candidates) {
    View* v = Find(*c);
    if (!v || !c->CanFocus() || !(v->w->focusPolicy() & Qt::TabFocus)) continue;
    v->w->setFocus(Qt::TabFocusReason);
    return;
  }
}

bool QtFormBackend::Impl::ShowsAsDefault(const Component& button) {
  View* v = Find(button);
  if (!v) return button.GetBool("Default");
  // A focused push button is the default one meanwhile; with the focus anywhere else (an edit,
  // a list, a check box) the form's Default button keeps its frame.
  QWidget* focus = v->w->window()->focusWidget();
  if (focus && qobject_cast<QPushButton*>(focus) && focus->window() == v->w->window()) return focus == v->w;
  return button.GetBool("Default");
}

void QtFormBackend::Impl::FollowFocus(QWidget* now) {
  if (!now) return;
  for (auto& [form, fv] : forms) {
    if (fv->window != now->window()) continue;
    for (auto& [c, v] : fv->views)
      if (auto* b = qobject_cast<QPushButton*>(v.w)) b->setDefault(ShowsAsDefault(*c));
  }
}

}  // namespace wyx::ui_qt
