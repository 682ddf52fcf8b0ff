// The class library's non-visual components and viewers as the wizard forms use them: image
// lists shared by name across forms, popup menus, the tray icon over the tray service, the
// HTML viewer's document (title, meta refresh, links) and the file list's file name.
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/ui/model.h"

namespace wyx::ui {

std::vector<Form*>& LiveFormList() {
  static std::vector<Form*> forms;  // main thread only, as the forms themselves
  return forms;
}

const std::vector<Form*>& LiveForms() { return LiveFormList(); }

// "Form.Component": a component of another live form, by the form's name.
Component* FindReference(const Form& from, std::string_view text) {
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view form_name = text.substr(0, dot), name = text.substr(dot + 1);
  for (Form* f : LiveFormList())
    if (f != &from && EqualsNoCase(f->Name(), form_name)) return f->FindComponent(name);
  return nullptr;
}

Component* ReferencedComponent(const Component& c, std::string_view property) {
  std::string text = c.GetString(property);
  if (text.empty()) return nullptr;
  Form& form = c.OwnerForm();
  if (Component* own = form.FindComponent(text)) return own;
  if (EqualsNoCase(text, form.Name())) return &form;
  return FindReference(form, text);
}

namespace {

std::string Lower(std::string_view s) { return LowerCase(s); }

// The text between <tag ...> and </tag>, without letter case in the tag; "" when absent.
std::string ElementText(const std::string& html, const std::string& tag) {
  std::string lower = Lower(html);
  std::size_t open = lower.find("<" + tag);
  if (open == std::string::npos) return {};
  std::size_t start = lower.find('>', open);
  std::size_t end = lower.find("</" + tag, start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return std::string(Trim(std::string_view(html).substr(start + 1, end - start - 1)));
}

// An attribute's value inside one tag ("" when absent).
std::string Attribute(const std::string& tag, const std::string& name) {
  std::string lower = Lower(tag);
  std::size_t at = lower.find(name + "=");
  if (at == std::string::npos) return {};
  std::size_t v = at + name.size() + 1;
  if (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) {
    std::size_t close = tag.find(tag[v], v + 1);
    return tag.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
  }
  std::size_t end = tag.find_first_of(" >", v);
  return tag.substr(v, end == std::string::npos ? std::string::npos : end - v);
}

// <meta http-equiv="refresh" content="5; URL=next.htm">: the delay and the address.
bool MetaRefresh(const std::string& html, int& delay, std::string& address) {
  std::string lower = Lower(html);
  for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 5)) {
    std::size_t end = lower.find('>', at);
    std::string tag = html.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (!EqualsNoCase(Attribute(tag, "http-equiv"), "refresh")) continue;
    std::string content = Attribute(tag, "content");
    delay = std::atoi(content.c_str());
    address.clear();
    std::size_t url = Lower(content).find("url=");
    if (url != std::string::npos) address = std::string(Trim(std::string_view(content).substr(url + 4)));
    return true;
  }
  return false;
}

BalloonIcon BalloonIconOf(const std::string& flags) {
  if (flags == "bfInfo") return BalloonIcon::Info;
  if (flags == "bfWarning") return BalloonIcon::Warning;
  if (flags == "bfError") return BalloonIcon::Error;
  return BalloonIcon::None;
}

void DocumentChanged(Component& viewer, bool fire) {
  std::string html = viewer.GetString("DocumentSource");
  viewer.SetProperty("DocumentTitle", ElementText(html, "title"));
  int delay = 0;
  std::string address;
  if (fire && MetaRefresh(html, delay, address)) {
    EventArgs a;
    a.x = delay;
    a.text = address;
    viewer.Fire("OnMetaRefresh", a);
  }
}

}  // namespace

namespace {

std::map<const Component*, TrayIconDriver*>& TrayDrivers() {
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

void ComponentChanged(Component& c, std::string_view property) {
  if (c.InheritsFrom("TTrayIcon") && DriverOf(c)) {
    DriverOf(c)->TrayPropertyChanged(c, property);
  } else if (c.InheritsFrom("TTrayIcon")) {
    if (EqualsNoCase(property, "Visible")) Services().tray->ShowIcon(c.GetBool("Visible"));
    if (EqualsNoCase(property, "Hint")) Services().tray->SetTip(c.GetString("Hint"));
  } else if (c.InheritsFrom("THTMLViewer") && EqualsNoCase(property, "DocumentSource")) {
    DocumentChanged(c, true);
  } else if (c.InheritsFrom("TFileListBox") && EqualsNoCase(property, "FileName")) {
    // A file name with a folder points the list at that folder.
    std::string name = c.GetString("FileName");
    std::size_t slash = name.rfind('\\');
    if (slash != std::string::npos && slash > 0) {
      std::string folder = name.substr(0, slash == 2 && name[1] == ':' ? 3 : slash);
      if (!EqualsNoCase(folder, c.GetString("Directory"))) c.SetProperty("Directory", folder);
    }
  }
}

void ComponentsLoaded(Form& form) {
  for (Component* c : form.Components()) {
    if (c->InheritsFrom("TTrayIcon") && c->GetBool("Visible")) {
      Services().tray->SetTip(c->GetString("Hint"));
      Services().tray->ShowIcon(true);
    } else if (c->InheritsFrom("THTMLViewer") && !c->GetString("DocumentSource").empty()) {
      DocumentChanged(*c, false);
    }
  }
}

Component* PopupMenu(Component& menu, int x, int y) {
  menu.Fire("OnPopup");
  std::vector<Component*> items;
  std::vector<MenuEntry> entries;
  for (Component* c : menu.OwnerForm().Components())
    if (c->DesignParent() == &menu && c->InheritsFrom("TMenuItem") && c->GetBool("Visible")) {
      items.push_back(c);
      entries.push_back({c->GetString("Caption"), c->GetBool("Enabled"), c->GetBool("Checked")});
    }
  WindowHandle owner = menu.OwnerForm().HandleAllocated() ? menu.OwnerForm().Handle() : 0;
  int chosen = Services().popup_menu->Popup(owner, entries, x, y);
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= items.size()) return nullptr;
  Component* item = items[static_cast<std::size_t>(chosen)];
  if (!item->GetBool("Enabled") || item->GetString("Caption") == "-") return nullptr;
  item->Fire("OnClick");
  return item;
}

void ShowBalloonHint(Component& tray) {
  if (TrayIconDriver* driver = DriverOf(tray)) {
    driver->TrayBalloon(tray);
    return;
  }
  Services().tray->ShowBalloon(tray.GetString("BalloonTitle"), tray.GetString("BalloonHint"),
                               BalloonIconOf(tray.GetString("BalloonFlags")),
                               static_cast<int>(tray.GetInt("BalloonTimeout")));
}

bool ClickHotSpot(Component& viewer, const std::string& address) {
  EventArgs a;
  a.text = address;
  viewer.Fire("OnHotSpotClick", a);
  return a.handled;
}

}  // namespace wyx::ui
