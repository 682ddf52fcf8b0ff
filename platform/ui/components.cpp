// The non-visual family: timers, image lists shared by name across forms, popup menus and
// their items, application events, the task scheduler and the tray icon over the tray service.
#include <map>

#include "platform/ui/class_table.h"
#include "platform/ui/event_loop.h"

namespace wyx::ui {

std::vector<Form*>& LiveFormList() {
  // LiveForms hands out a read-only view of this same list.
  static std::vector<Form*> forms;  // main thread only, as the forms themselves
  return forms;
}

const std::vector<Form*>& LiveForms() { return LiveFormList(); }

// "Form.Component": a component of another live form, by the form's name.
Component* FindReference(const Form& from, std::string_view text) {
  // The text is split at the first dot, so "Main.Edit1" gives form "Main" and component "Edit1".
  // The form from is skipped, and the first other form with that name answers, even when it has no
  // such component.
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view form_name = text.substr(0, dot), name = text.substr(dot + 1);
  for (Form* f : LiveFormList())
    if (f != &from && EqualsNoCase(f->Name(), form_name)) return f->FindComponent(name);
  return nullptr;
}

Component* ReferencedComponent(const Component& c, std::string_view property) {
  // An empty text gives null. The own form's components are tried first, then the own form by its
  // name, then another form through FindReference.
  std::string text = c.GetString(property);
  if (text.empty()) return nullptr;
  Form& form = c.OwnerForm();
  if (Component* own = form.FindComponent(text)) return own;
  if (EqualsNoCase(text, form.Name())) return &form;
  return FindReference(form, text);
}

namespace {

BalloonIcon BalloonIconOf(const std::string& flags) {
  // The comparison is exact and case-sensitive. Anything else, "bfNone" included, gives None.
  if (flags == "bfInfo") return BalloonIcon::Info;
  if (flags == "bfWarning") return BalloonIcon::Warning;
  if (flags == "bfError") return BalloonIcon::Error;
  return BalloonIcon::None;
}

}  // namespace

namespace {

std::map<const Component*, TrayIconDriver*>& TrayDrivers() {
  // Drivers are keyed by the component's address and are not owned here. An entry stays until
  // SetTrayIconDriver is called with a null driver.
  static std::map<const Component*, TrayIconDriver*> drivers;
  return drivers;
}

TrayIconDriver* DriverOf(const Component& tray) {
  auto it = TrayDrivers().find(&tray);
  return it == TrayDrivers().end() ? nullptr : it->second;
}

}  // namespace

void SetTrayIconDriver(Component& tray, TrayIconDriver* driver) {
  if (driver) TrayDrivers()[&tray] = driver;
  else TrayDrivers().erase(&tray);
}

Component* PopupMenu(Component& menu, int x, int y) {
  // OnPopup fires before the items are gathered, so its handlers can still change the items.
  menu.Fire("OnPopup");
  std::vector<Component*> items;
  std::vector<MenuEntry> entries;
  for (Component* c : menu.OwnerForm().Components())
    if (c->DesignParent() == &menu && c->InheritsFrom("TMenuItem") && c->GetBool("Visible")) {
      items.push_back(c);
      entries.push_back({c->GetString("Caption"), c->GetBool("Enabled"), c->GetBool("Checked")});
    }
  // The owner is 0 while the form has no window handle.
  WindowHandle owner = menu.OwnerForm().HandleAllocated() ? menu.OwnerForm().Handle() : 0;
  int chosen = Services().popup_menu->Popup(owner, entries, x, y);
  // A negative result, meaning nothing was chosen, or an index past the list gives null.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= items.size()) return nullptr;
  Component* item = items[static_cast<std::size_t>(chosen)];
  // Enabled and the separator caption "-" are checked again on the item itself. Such items fire no
  // OnClick and give null.
  if (!item->GetBool("Enabled") || item->GetString("Caption") == "-") return nullptr;
  item->Fire("OnClick");
  return item;
}

void ShowBalloonHint(Component& tray) {
  // A registered driver takes the balloon. Otherwise the tray service gets the balloon properties,
  // with BalloonTimeout narrowed to int.
  if (TrayIconDriver* driver = DriverOf(tray)) {
    driver->TrayBalloon(tray);
    return;
  }
  Services().tray->ShowBalloon(tray.GetString("BalloonTitle"), tray.GetString("BalloonHint"),
                               BalloonIconOf(tray.GetString("BalloonFlags")),
                               static_cast<int>(tray.GetInt("BalloonTimeout")));
}

namespace classes {
namespace {

// A timer counts while it is enabled, has an interval and a handler, and its form is loaded.
void UpdateTimer(Component& c) {
  // A timer runs only when it is outside a load, Enabled, has an Interval above zero and a bound
  // OnTimer handler. The loaded hook calls this again once the form is read. Example: Interval
  // 1000 with all conditions met gives RunTimer(1000), and unbinding OnTimer gives RunTimer(0),
  // which stops it.
  bool on = !c.Loading() && c.GetBool("Enabled") && c.GetInt("Interval") > 0 && !c.EventHandlerName("OnTimer").empty();
  c.RunTimer(on ? c.GetInt("Interval") : 0);
}
void TimerChanged(Component& c, std::string_view property, const std::string&) {
  // Only Enabled and Interval can change the running state, so other properties are ignored.
  if (EqualsNoCase(property, "Enabled") || EqualsNoCase(property, "Interval")) UpdateTimer(c);
}
void TimerBound(Component& c, std::string_view event) {
  // This hook runs both on binding and on unbinding, so the same update covers both cases.
  if (EqualsNoCase(event, "OnTimer")) UpdateTimer(c);
}

void TrayChanged(Component& c, std::string_view property, const std::string&) {
  // A registered driver hears of every property change. Without one, only Visible and Hint reach
  // the tray service.
  if (TrayIconDriver* driver = DriverOf(c)) {
    driver->TrayPropertyChanged(c, property);
    return;
  }
  if (EqualsNoCase(property, "Visible")) Services().tray->ShowIcon(c.GetBool("Visible"));
  if (EqualsNoCase(property, "Hint")) Services().tray->SetTip(c.GetString("Hint"));
}

void TrayLoaded(Component& c) {
  // A hidden tray icon sends nothing at load. For a visible one, the tip is set before the icon is
  // shown.
  if (!c.GetBool("Visible")) return;
  Services().tray->SetTip(c.GetString("Hint"));
  Services().tray->ShowIcon(true);
}

}  // namespace

std::vector<ControlClass> NonVisualClasses() {
  std::vector<ControlClass> d;
  // TTimer's loaded hook is UpdateTimer itself, so a timer starts only once its form has been
  // read.
  d.push_back({.name = "TTimer", .parent = "TComponent", .forms = kPoolForm | kRetryForms,
               .properties = {B("Enabled", true), I("Interval", "1000"), Ev("OnTimer")},
               .changed = TimerChanged, .loaded = UpdateTimer, .event_bound = TimerBound});
  // With forms left at 0, no kind registry adopts TCustomImageList or TMenu by name. Only their
  // listed descendants, such as TImageList and TPopupMenu, are adopted.
  d.push_back({.name = "TCustomImageList", .parent = "TComponent",
               .properties = {I("Width", "16"), I("Height", "16"), I("AllocBy", "4"), C("BkColor", "clNone"),
                              C("BlendColor", "clNone"),
                              E("DrawingStyle", "dsNormal", {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}),
                              E("ImageType", "itImage", {"itImage", "itMask"}), B("Masked", true), B("ShareImages"),
                              Bin("Bitmap"), Ev("OnChange")}});
  d.push_back({.name = "TImageList", .parent = "TCustomImageList", .forms = kPoolForm});
  d.push_back({.name = "TMenu", .parent = "TComponent",
               .properties = {R("Images"), E("BiDiMode", "bdLeftToRight", {"bdLeftToRight", "bdRightToLeft"})}});
  d.push_back({.name = "TPopupMenu", .parent = "TMenu", .forms = kPoolForm,
               .properties = {E("Alignment", "paLeft", {"paLeft", "paRight", "paCenter"}), B("AutoPopup", true),
                              I("HelpContext"), Ev("OnPopup"), Ev("OnChange")}});
  d.push_back({.name = "TMenuItem", .parent = "TComponent", .forms = kPoolForm,
               .properties = {T("Caption"), B("Checked"), B("Default"), B("Enabled", true), B("Visible", true),
                              I("ImageIndex", "-1"), I("GroupIndex"), B("RadioItem"), T("Hint"), T("ShortCut", "0"),
                              Bin("Bitmap.Data"), Ev("OnClick")}});
  d.push_back({.name = "TApplicationEvents", .parent = "TComponent", .forms = kPoolForm,
               .properties = {Ev("OnActivate"), Ev("OnDeactivate"), Ev("OnException"), Ev("OnIdle"), Ev("OnMessage"),
                              Ev("OnMinimize"), Ev("OnRestore"), Ev("OnHint")}});
  // The task scheduler component: its state is the scheduler's, mirrored here by its owner.
  d.push_back({.name = "TTaskScheduler", .parent = "TComponent", .forms = kPoolForm,
               .properties = {B("Active"), B("AutoRefresh", true),
                              E("Duplicates", "dupIgnore", {"dupIgnore", "dupAccept", "dupError"}),
                              T("TargetComputer")}});
  // TTrayIcon's changed and loaded hooks drive the tray service, or a driver registered for the
  // component.
  d.push_back({.name = "TTrayIcon", .parent = "TComponent", .forms = kPoolForm,
               .properties = {T("Hint"), B("Visible"), Bin("Icon.Data"), R("PopupMenu"), R("Icons"), I("IconIndex"),
                              T("BalloonTitle"), T("BalloonHint"), I("BalloonTimeout", "10000"),
                              E("BalloonFlags", "bfNone", {"bfNone", "bfInfo", "bfWarning", "bfError"}), B("Animate"),
                              I("AnimateInterval", "1000"), Ev("OnClick"), Ev("OnDblClick"), Ev("OnBalloonClick"),
                              Ev("OnMouseDown"), Ev("OnMouseUp"), Ev("OnMouseMove"), Ev("OnAnimate")},
               .changed = TrayChanged, .loaded = TrayLoaded});
  return d;
}

}  // namespace classes
}  // namespace wyx::ui
