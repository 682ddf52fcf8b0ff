// Qt form backend, widget factory: the view table keyed by model class, and one widget per
// model control made by its class's entry.
#include <map>

#include "platform/ui/window_commands.h"
#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

namespace {

// Built once, on the first call, from each family's list in the order shown; keys compare without
// letter case, and emplace keeps the first entry, so if two families name the same class the
// earlier family wins.
const std::map<std::string, ViewClass, ui::NoCaseLess>& ViewTable() {
  static const auto table = [] {
    std::map<std::string, ViewClass, ui::NoCaseLess> t;
    for (auto family : {TextViews, ButtonViews, ListViews, FolderViews, PanelViews})
      for (const ViewClass& v : family()) t.emplace(v.name, v);
    return t;
  }();
  return table;
}

// A class nothing here knows: drawn as a placeholder that names it.
const ViewClass kPlaceholder{.name = "", .create = PaintedView, .apply = [](QtFormBackend::Impl&, View& v, bool) { v.w->update(); }};

}  // namespace

// The pointer points into the static table and stays valid for the rest of the program; an unknown
// name gives null.
const ViewClass* FindViewClass(std::string_view name) {
  auto it = ViewTable().find(name);
  return it == ViewTable().end() ? nullptr : &it->second;
}

// Walks from the component's own class up through its parents, and the nearest class with an entry
// wins: a class derived from TEdit with no entry of its own gets TEdit's view. A chain with no
// known class gets the placeholder.
const ViewClass& ViewClassOf(const Component& c) {
  for (const ui::ClassInfo* cls = &c.Class(); cls; cls = cls->parent)
    if (const ViewClass* v = FindViewClass(cls->name)) return *v;
  return kPlaceholder;
}

void QtFormBackend::Impl::Styled(QWidget* w) {
  if (style) w->setStyle(style);
}

QWidget* QtFormBackend::Impl::Create(FormView&, Component& c, QWidget* parent, View& v) {
  v.c = &c;
  v.cls = &ViewClassOf(c);
  // The View's component and class are set before the creator runs, because creators capture v.c
  // in their callbacks; an entry without a creator falls back to the placeholder's painter.
  v.w = (v.cls->create ? v.cls->create : kPlaceholder.create)(*this, v, parent);
  Styled(v.w);
  // Children of this control are parented onto container, so it starts as the widget itself.
  v.container = v.w;
  return v.w;
}

void QtFormBackend::Impl::Build(FormView& fv) {
  Form& form = *fv.form;
  auto* win = new QWidget(nullptr, Qt::Window);
  // With this false, closing only hides the window, so fv.window stays a live widget.
  win->setAttribute(Qt::WA_DeleteOnClose, false);
  Styled(win);
  fv.window = win;
  // The user's minimise button is the form's SC_MINIMIZE (a wizard page may go into the tray).
  win->installEventFilter(new ResizeWatch(win, [this, &form, win] {
    // The WindowState check keeps a minimise that the model itself asked for from coming back as a
    // user command.
    if (win->isMinimized() && form.GetString("WindowState") != "wsMinimized")
      AsUser([&] { ui::SystemCommand(form, ui::SC_MINIMIZE); });
  }, QEvent::WindowStateChange));
  WatchWindow(fv);
  auto* client = new Painted(win);
  fv.client = client;
  client->setAutoFillBackground(true);
  Styled(client);
  // The form is registered before its controls, so lookups through owner resolve it while views
  // are made.
  owner[&form] = &fv;
  for (Component* c : form.Components()) {
    if (!c->IsControl()) continue;
    QWidget* parent = client;
    if (Component* p = c->Parent(); p && p != &form) {
      View* pv = Find(*p);
      // Controls are made in the form's component order; one whose parent has no view yet is
      // skipped.
      if (!pv) continue;
      parent = pv->container;
    }
    View& v = fv.views[c];
    owner[c] = &fv;
    Create(fv, *c, parent, v);
  }
  // Runs for every component, controls or not, once all widgets exist.
  for (Component* c : form.Components())
    if (auto on_form = ViewClassOf(*c).on_form) on_form(fv, *c);
  ApplyForm(fv, true);
  for (auto& [c, v] : fv.views) Apply(v);
  ArrangeTabs(fv);
  Relayout(fv, &form);
  // The form is looked up again on each resize, so a resize after the form is gone does nothing.
  client->installEventFilter(new ResizeWatch(client, [this, f = fv.form] {
    auto it = forms.find(f);
    if (it != forms.end()) Relayout(*it->second, f);
  }));
  for (auto& [c, v] : fv.views)
    if (c->Controls().size()) {
      Relayout(fv, c);
      Component* cp = c;
      v.container->installEventFilter(new ResizeWatch(v.container, [this, cp] {
        if (owner.count(cp)) Relayout(*owner[cp], cp);
      }));
    }
}

}  // namespace wyx::ui_qt
