// The class table: every class descriptor of the families, made into the built-in registry
// (parents first, hooks completed from the ancestors'), and the registries of the form kinds.
#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/class_table.h"

namespace wyx::ui {

FrameSize FormFrame(std::string_view border_style) {
  // Windows 7's frames at 96 dots per inch: a fixed frame of 4 pixels a side, a sizing frame of
  // 5, a caption of 26 (a tool window's small one of 22) above the client area.
  struct Row {
    const char* style;
    FrameSize frame;
  };
  // Each entry sums both sides. bsSingle is 4+4 = 8 wide and 4+4+26 = 34 high, while bsSizeToolWin
  // is 5+5 = 10 wide and 5+5+22 = 32 high. bsDialog has the same frame as bsSingle.
  static const Row kFrames[] = {{"bsNone", {0, 0}},        {"bsSingle", {8, 34}},     {"bsDialog", {8, 34}},
                                {"bsSizeable", {10, 36}},  {"bsToolWindow", {8, 30}}, {"bsSizeToolWin", {10, 32}}};
  // Styles are matched without case. An unknown style, "" included, falls through to the default.
  for (const Row& r : kFrames)
    if (EqualsNoCase(border_style, r.style)) return r.frame;
  return {10, 36};  // the class library's default style, bsSizeable
}

namespace classes {
namespace {

// These are the members of the set that Font.Style takes.
const L kFontStyle = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Font and the properties every control shares.
std::vector<PropertyInfo> ControlProps() {
  // These are published on TControl, so every control class inherits them through the parent
  // chain.
  return {I("Left"), I("Top"), I("Width"), I("Height"),
          E("Align", "alNone", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}),
          S("Anchors", "[akLeft,akTop]", {"akLeft", "akTop", "akRight", "akBottom"}),
          C("Color", "clBtnFace"), I("Cursor"), B("Enabled", true), T("Hint"),
          B("ParentColor", true), B("ParentFont", true), B("ParentShowHint", true),
          B("ShowHint"), B("Visible", true), R("PopupMenu"), I("HelpContext"),
          C("Font.Color", "clWindowText"), I("Font.Height", "-11"),
          T("Font.Name", "MS Sans Serif"), S("Font.Style", "[]", kFontStyle), I("Font.Size", "8"),
          I("Constraints.MinWidth"), I("Constraints.MinHeight"), I("Constraints.MaxWidth"), I("Constraints.MaxHeight"),
          Ev("OnClick"), Ev("OnDblClick"), Ev("OnMouseDown"), Ev("OnMouseUp"), Ev("OnMouseMove")};
}
std::vector<PropertyInfo> WinProps() {
  // These are published on TWinControl only, so graphic controls such as TLabel have no TabOrder
  // and no key events.
  return {I("TabOrder", "-1"), B("TabStop"), B("Ctl3D", true), B("ParentCtl3D", true),
          B("DoubleBuffered"), Ev("OnEnter"), Ev("OnExit"), Ev("OnKeyDown"), Ev("OnKeyUp"), Ev("OnKeyPress")};
}

// A designer file gives the client size or the outer size; each follows the other through the
// frame of the form's BorderStyle. A new BorderStyle keeps the client size a file gave while it
// loads, and afterwards keeps the outer size, as a window re-created with a new frame does.
void FormSizeInStep(Component& form, std::string_view changed, const std::string&) {
  // A single call walks the width axis and then the height axis. A change to Width or ClientWidth
  // skips the height axis, while BorderStyle passes through both.
  const bool border = EqualsNoCase(changed, "BorderStyle");
  for (const bool width : {true, false}) {
    const char* client = width ? "ClientWidth" : "ClientHeight";
    const char* outer = width ? "Width" : "Height";
    if (!border && !EqualsNoCase(changed, client) && !EqualsNoCase(changed, outer)) continue;
    const FrameSize f = FormFrame(form.GetString("BorderStyle"));
    const std::int64_t frame = width ? f.width : f.height;
    const bool loading = form.Loading();
    // The first branch derives the outer size from the client size. It runs when the client size
    // changed, or when BorderStyle arrives during a load after the file stored the client size.
    // Example: ClientWidth 400 with bsSingle gives Width 408.
    if (EqualsNoCase(changed, client) || (border && loading && form.Stores(client))) {
      form.Store(outer, std::to_string(form.GetInt(client) + frame));
      // Outside a load, the backend is told of the derived value here. During a load no notice is
      // sent.
      if (!loading) form.OwnerForm().Backend().PropertyChanged(form, outer);
    } else if (border && loading && !form.Stores(outer)) {
      // Neither size read yet: the one the file gives next sets the other.
    } else if (border || !loading || !form.Stores(client)) {
      // This branch runs when the outer size changes outside a load, when BorderStyle changes
      // outside a load, or when the file gave an outer size but no client size. Example: Width 410
      // switched to bsSingle gives ClientWidth 402, and Width 6 gives 0 rather than -2. An outer
      // size read while loading, after a client size, leaves both as the file gave them.
      form.Store(client, std::to_string(std::max<std::int64_t>(0, form.GetInt(outer) - frame)));
      if (!loading) form.OwnerForm().Backend().PropertyChanged(form, client);
    }
  }
}

}  // namespace

std::vector<ControlClass> BaseClasses() {
  // Each class must come after its parent, because BuiltIn throws on a parent it has not yet
  // registered. TPersistent is the only root.
  std::vector<ControlClass> d;
  d.push_back({.name = "TPersistent"});
  d.push_back({.name = "TComponent", .parent = "TPersistent", .properties = {T("Name"), I("Tag")}});
  d.push_back({.name = "TControl", .parent = "TComponent", .flags = kControl, .properties = ControlProps()});
  d.push_back({.name = "TGraphicControl", .parent = "TControl", .flags = kControl});
  d.push_back({.name = "TWinControl", .parent = "TControl", .flags = kControl | kWinControl, .properties = WinProps()});
  d.push_back({.name = "TScrollingWinControl", .parent = "TWinControl", .flags = kControl | kWinControl | kAcceptsChildren});
  d.push_back({.name = "TCustomForm", .parent = "TScrollingWinControl", .flags = kControl | kWinControl | kAcceptsChildren | kFormClass});
  // TForm carries keep_in_step. Form classes made later through Register copy TForm's ClassInfo
  // and so share this behaviour.
  d.push_back({.name = "TForm", .parent = "TCustomForm", .flags = kControl | kWinControl | kAcceptsChildren | kFormClass,
               .properties =
                   {T("Caption"), I("ClientWidth"), I("ClientHeight"),
                    E("BorderStyle", "bsSizeable", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}),
                    S("BorderIcons", "[biSystemMenu,biMinimize,biMaximize]", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}),
                    E("Position", "poDesigned", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}),
                    E("FormStyle", "fsNormal", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}),
                    E("WindowState", "wsNormal", {"wsNormal", "wsMinimized", "wsMaximized"}),
                    B("KeyPreview"), I("PixelsPerInch", "96"), I("TextHeight", "13"), B("OldCreateOrder"),
                    B("Scaled", true), B("AutoScroll", true), B("AutoSize"),
                    B("GlassFrame.Enabled"), I("GlassFrame.Left"), I("GlassFrame.Top"), I("GlassFrame.Right"),
                    I("GlassFrame.Bottom"), B("GlassFrame.SheetOfGlass"),
                    Ev("OnCreate"), Ev("OnShow"), Ev("OnHide"), Ev("OnClose"), Ev("OnCloseQuery"),
                    Ev("OnDestroy"), Ev("OnActivate"), Ev("OnDeactivate"), Ev("OnPaint"), Ev("OnResize")},
               .keep_in_step = FormSizeInStep});
  return d;
}

namespace {

std::vector<ControlClass> Table() {
  std::vector<ControlClass> all;
  // The families are joined in this order, and it becomes TableOrder and the order of ClassesOf. A
  // class whose parent lives in another family must be in a later family, which is why BaseClasses
  // comes first.
  for (auto family : {BaseClasses, NonVisualClasses, ButtonClasses, TextClasses, ListClasses, FolderClasses, PanelClasses})
    for (auto& c : family()) all.push_back(std::move(c));
  return all;
}

// A descriptor whose empty hooks are its parent's (the binding facts stay its own).
ControlClass Resolved(ControlClass own, const ControlClass* parent) {
  // The parent passed in is already resolved, so a single step reaches the nearest ancestor that
  // has each hook. The boolean facts are OR'd, so a true on an ancestor cannot be turned off below
  // it. name, flags, forms, properties and binding stay the class's own.
  if (!parent) return own;
  if (!own.keep_in_step) own.keep_in_step = parent->keep_in_step;
  if (!own.changed) own.changed = parent->changed;
  if (!own.loaded) own.loaded = parent->loaded;
  if (!own.event_bound) own.event_bound = parent->event_bound;
  if (!own.read) own.read = parent->read;
  if (own.change_events.empty()) own.change_events = parent->change_events;
  if (!own.click) own.click = parent->click;
  if (!own.choose) own.choose = parent->choose;
  own.click_ends_on_mouse_up |= parent->click_ends_on_mouse_up;
  own.exclusive_check |= parent->exclusive_check;
  own.choice_fires_select |= parent->choice_fires_select;
  return own;
}

// This is handed out for a class without a descriptor, so callers always get a descriptor whose
// hooks are all empty instead of a null.
const ControlClass kNoBehaviour{.name = ""};

}  // namespace
}  // namespace classes

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

namespace {

// The built-in classes in the table's order, filled once with the registry: the form kinds'
// registries pick their classes from it instead of building the whole table a second time.
std::vector<const ClassInfo*>& TableOrder() {
  // The list is filled only inside BuiltIn's one-time initializer and read afterwards by
  // ClassesOf.
  static std::vector<const ClassInfo*> order;
  return order;
}

}  // namespace

ClassRegistry& ClassRegistry::BuiltIn() {
  // The registry is built on the first call, and the static's initialization runs once even across
  // threads. It is never deleted, so the ClassInfo pointers held by components and kind registries
  // stay valid for the program's life.
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry;
    // If the initializer throws, the static remains uninitialized and the next call runs it again.
    // Clearing first drops entries that a failed run pushed.
    TableOrder().clear();
    for (auto& def : classes::Table()) {
      // The parent is looked up in the registry being built. A table order that places a class
      // before its parent fails here with a logic_error naming the class.
      const ClassInfo* parent = def.parent ? r->Find(def.parent) : nullptr;
      if (def.parent && !parent) throw std::logic_error(std::string("class table: ") + def.name + " before its parent");
      auto info = std::make_unique<ClassInfo>();
      info->name = def.name;
      info->parent = parent;
      info->control = def.flags & kControl;
      info->win_control = def.flags & kWinControl;
      info->accepts_children = def.flags & kAcceptsChildren;
      info->form = def.flags & kFormClass;
      info->properties = def.properties;
      // The parent's behaviour is already resolved, so hooks chain all the way down. def is moved
      // only after info has copied its fields.
      auto behaviour = std::make_shared<const ControlClass>(classes::Resolved(std::move(def), parent ? parent->behaviour : nullptr));
      // ClassInfo keeps a raw pointer, while the shared_ptr kept in behaviours_ owns the
      // descriptor.
      info->behaviour = behaviour.get();
      r->behaviours_.push_back(std::move(behaviour));
      r->owned_.push_back(std::move(info));
      r->classes_[r->owned_.back()->name] = r->owned_.back().get();
      TableOrder().push_back(r->owned_.back().get());
    }
    return r;
  }();
  return *registry;
}

const ControlClass& ControlClassOf(const Component& c) {
  // Form classes made through Register copy their base's behaviour pointer, so they get TForm's
  // descriptor here.
  const ControlClass* b = c.Class().behaviour;
  return b ? *b : classes::kNoBehaviour;
}

const ControlClass* FindControlClass(std::string_view name) {
  // Only the built-in registry is searched, so a class registered in a kind registry gives
  // nullptr.
  const ClassInfo* c = ClassRegistry::BuiltIn().Find(name);
  return c ? c->behaviour : nullptr;
}

const ClassInfo& ClassRegistry::Register(std::string name, std::string_view parent,
                                         std::vector<PropertyInfo> properties) {
  const ClassInfo* base = Find(parent);
  // A kind registry that lacks the parent falls back to the built-in one. This is how KindRegistry
  // derives its forms from TForm without adopting it.
  if (!base && this != &BuiltIn()) base = BuiltIn().Find(parent);
  if (!base) throw std::runtime_error("Class " + std::string(parent) + " not found");
  // Live components point at their class: a class is never replaced.
  if (const ClassInfo* existing = Find(name)) {
    // Registering the same name again with the same parent and no properties returns the existing
    // class. Any other repeat throws, even when only the properties differ.
    if (existing->parent == base && properties.empty()) return *existing;
    throw std::runtime_error("Class " + name + " is already registered");
  }
  // The copy brings over the base's flags and behaviour pointer. name, parent and properties are
  // then replaced, and properties holds only the new class's own list.
  auto info = std::make_unique<ClassInfo>(*base);
  info->name = name;
  info->parent = base;
  info->properties = std::move(properties);
  owned_.push_back(std::move(info));
  classes_[name] = owned_.back().get();
  return *owned_.back();
}

void ClassRegistry::Adopt(std::string_view name) {
  // Adopting shares the built-in ClassInfo itself rather than a copy. Adopting the same class
  // twice changes nothing, but a different class already under that name throws.
  const ClassInfo* c = BuiltIn().Find(name);
  if (!c) throw std::runtime_error("Class " + std::string(name) + " not found");
  if (const ClassInfo* existing = Find(name); existing && existing != c)
    throw std::runtime_error("Class " + std::string(name) + " is already registered");
  classes_[c->name] = c;
}

std::vector<std::string> ClassRegistry::Names() const {
  std::vector<std::string> out;
  // The names come out in the map's iteration order, not in table order.
  for (const auto& [n, c] : classes_) out.push_back(n);
  return out;
}

namespace {

std::vector<std::string> ClassesOf(unsigned kind) {
  // This is called only so that TableOrder is filled before it is read.
  ClassRegistry::BuiltIn();
  std::vector<std::string> out;
  for (const ClassInfo* c : TableOrder())
    if (c->behaviour->forms & kind) out.push_back(c->name);
  return out;
}

ClassRegistry& KindRegistry(std::string_view form_class, std::initializer_list<const char*> forms, unsigned kind) {
  // The form classes are registered before any class is adopted, so a name clash makes Adopt
  // throw. Example: RetryForms holds TwyxProxyEx, TwyxProxy and TwyxExtract, then every
  // kRetryForms class such as TLabel, TEdit and TTimer. The registry is never freed, so the
  // returned reference stays valid.
  auto* r = new ClassRegistry;
  r->Register(std::string(form_class), "TForm");
  for (const char* f : forms) r->Register(f, "TForm");
  for (const auto& c : ClassesOf(kind)) r->Adopt(c);
  return *r;
}

}  // namespace

const std::vector<std::string>& DialogFormClassNames() {
  // The list is taken from the built-in table on the first call. Later registrations in any
  // registry do not change it.
  static const std::vector<std::string> names = ClassesOf(kDialogForm);
  return names;
}

ClassRegistry& ClassRegistry::DialogForm() {
  // Each kind's registry is built on first use and kept for the program's life.
  static ClassRegistry& r = KindRegistry("TPoolTemplate", {}, kDialogForm);
  return r;
}

ClassRegistry& ClassRegistry::PoolForm() {
  static ClassRegistry& r = KindRegistry("TImageListPool", {}, kPoolForm);
  return r;
}

ClassRegistry& ClassRegistry::LanguageForm() {
  static ClassRegistry& r = KindRegistry("TSetLanguage", {}, kLanguageForm);
  return r;
}

ClassRegistry& ClassRegistry::RetryForms() {
  static ClassRegistry& r = KindRegistry("TwyxProxyEx", {"TwyxProxy", "TwyxExtract"}, kRetryForms);
  return r;
}

int FindAnswerItem(const std::vector<std::string>& items, std::string_view what) {
  // A "#n" answer is an index. Examples: "#1" on {"Yes","No"} gives 1, "#5" and "#-1" give -1, and
  // an unparsable "#x" gives -1 without a text search. A lone "#" is looked up as text.
  if (what.size() > 1 && what[0] == '#') {
    auto i = ParseIntText(what.substr(1));
    if (i && *i >= 0 && *i < static_cast<std::int64_t>(items.size())) return static_cast<int>(*i);
    return -1;
  }
  // The exact pass finishes before the pass without case. For {"A","a"}, the answer "a" gives 1,
  // while "NO" on {"Yes","No"} finds 1 only in the second pass.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == what) return static_cast<int>(i);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (EqualsNoCase(items[i], what)) return static_cast<int>(i);
  return -1;
}

}  // namespace wyx::ui
