// The form model: components with Name, Owner, Parent and class; per-class tables of
// published properties read and written by name in their text forms; events bound to
// handlers by name and fired on programmatic changes as the class library fires them.
// Qt stays out of this header: backends watch the model through FormBackend (backend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/services.h"
#include "platform/ui/text.h"

namespace wyx::ui {

// The conversion error a property write raises for a text the property cannot take
// ("'abc' is not a valid integer value", "Invalid property value").
struct ConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class PropKind {
  Integer,    // decimal text; writes take decimal or $hex
  Boolean,    // "True" / "False"
  Enum,       // an identifier of `values`
  Set,        // "[a,b]" of `values`, in table order
  String,     // the text as it is
  Char,       // one character; "" stands for #0
  Color,      // a colour name, else "$00BBGGRR"
  Component,  // a component of the form, by name ("" for none)
  Float,      // decimal with '.'
  Strings,    // a list of lines; its text form is each line followed by CR LF
  Binary,     // designer data such as Picture.Data; not readable as text
  Event,      // an event: its text is the bound handler's name
};

struct PropertyInfo {
  std::string name;
  PropKind kind = PropKind::String;
  std::string default_text;
  std::vector<std::string> values;  // Enum and Set identifiers
  // Nested properties (Font.Name) are known to the reader but are not top-level.
  bool Nested() const { return name.find('.') != std::string::npos; }
};

struct ControlClass;

struct ClassInfo {
  std::string name;
  const ClassInfo* parent = nullptr;
  bool control = false;       // has Left/Top/Width/Height, may have a parent
  bool win_control = false;   // has a window handle; may hold child controls
  bool accepts_children = false;
  bool form = false;
  std::vector<PropertyInfo> properties;  // own properties (ancestors' come from `parent`)
  // What the class does (control_class.h); a class registered on a form kind has its parent's.
  const ControlClass* behaviour = nullptr;
  bool InheritsFrom(std::string_view class_name) const;
  const PropertyInfo* Find(std::string_view property) const;  // own or inherited, no case
  // Every property, ancestors' first, each name once.
  std::vector<const PropertyInfo*> All() const;
};

// The classes the designer loader can create by name. Each form kind has its registry,
// holding what that kind's designer files may name; the classes themselves are one table
// of class descriptors (control_class.h).
class ClassRegistry {
 public:
  // Every class the model knows: the wizard's 39 dialog classes, the pool form's, TCheckBox,
  // TRadioButton, TTimer, TForm and their ancestors.
  static ClassRegistry& BuiltIn();
  // The dialog form's: its form class TPoolTemplate and exactly the 39 classes it registers.
  static ClassRegistry& DialogForm();
  // The hidden pool form's (TImageListPool): image lists, the popup menu and its items, images,
  // the tray icon, application events and timers.
  static ClassRegistry& PoolForm();
  // The language form's (TSetLanguage) and the retry forms' (TwyxProxyEx, TwyxProxy, TwyxExtract).
  static ClassRegistry& LanguageForm();
  static ClassRegistry& RetryForms();

  ClassRegistry() = default;
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  const ClassInfo* Find(std::string_view name) const;
  // Adds a class deriving from `parent` (of this registry, else of BuiltIn()) with extra
  // properties (e.g. TPoolTemplate from TForm). Registering a name again with the same parent
  // and no properties gives the existing class; any other repeat throws (classes are never
  // replaced).
  const ClassInfo& Register(std::string name, std::string_view parent,
                            std::vector<PropertyInfo> properties = {});
  // Makes a class of BuiltIn() creatable here by its name (the same class, not a copy).
  void Adopt(std::string_view name);
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, const ClassInfo*, NoCaseLess> classes_;
  std::vector<std::unique_ptr<ClassInfo>> owned_;
  std::vector<std::shared_ptr<const ControlClass>> behaviours_;  // resolved descriptors
};

// The 39 classes the dialog form registers, in the class table's order.
const std::vector<std::string>& DialogFormClassNames();

// The text form of colours: clRed, $00BBGGRR, ...
std::string ColorToString(std::int64_t color);
std::optional<std::int64_t> StringToColor(std::string_view text);
// StrToInt: the text without surrounding blanks and line ends, read as win::TryParseInt32 reads
// it; nothing when it is no 32-bit number.
std::optional<std::int64_t> ParseIntText(std::string_view text);

class Form;
class Component;

// What an event handler gets besides its sender.
struct EventArgs {
  bool can_close = true;   // OnCloseQuery
  int key = 0;             // OnKeyUp / OnKeyDown virtual key
  int x = 0, y = 0, button = 0;
  int node = -1;           // tree OnChange: the node index
  std::string text;        // HTML viewer OnHotSpotClick / OnMetaRefresh: the address
  bool handled = false;    // OnHotSpotClick: the handler took the link; WM_SYSCOMMAND: no default handling
  int command = 0;         // WM_SYSCOMMAND: the system command
};
using EventHandler = std::function<void(Component& sender, EventArgs& args)>;

// One node of a tree view, kept flat: parent is an index or -1.
struct TreeNode {
  std::string text;
  int parent = -1;
  std::intptr_t data = 0;
  int image = 0, selected_image = 0;
  bool expanded = false;
};

class Component {
 public:
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const ClassInfo& Class() const { return *class_; }
  const std::string& ClassName() const { return class_->name; }
  bool InheritsFrom(std::string_view class_name) const { return class_->InheritsFrom(class_name); }
  bool IsControl() const { return class_->control; }
  bool IsWinControl() const { return class_->win_control; }

  // The form that owns this component (for the form itself: itself).
  Form& OwnerForm() const { return *form_; }
  Component* Parent() const { return parent_; }
  // Where a non-visual component sits in its designer file (nullptr: the form).
  Component* DesignParent() const { return design_parent_; }
  // Moves the control under `parent` (nullptr: no parent); a parent must accept children.
  void SetParent(Component* parent);
  const std::vector<Component*>& Controls() const { return controls_; }

  // Published properties, top-level ones of the class table first, then the kept ones
  // (names a designer file set that the table lacks), in the order they were first set.
  std::vector<std::string> PropertyNames() const;
  const PropertyInfo* FindProperty(std::string_view name) const { return class_->Find(name); }
  bool HasProperty(std::string_view name) const;
  // The property's text form; nothing when the component has no such property.
  std::optional<std::string> GetProperty(std::string_view name) const;
  // Writes the property from its text form: converts (ConvertError on a wrong text),
  // stores, and fires what the class library fires for the change. An unknown name is kept
  // as text. Returns false when the text equals the current text (nothing happens).
  bool SetProperty(std::string_view name, std::string_view text);

  // Typed shorthands over the text forms.
  std::int64_t GetInt(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  std::string GetString(std::string_view name) const { return GetProperty(name).value_or(""); }
  void SetInt(std::string_view name, std::int64_t value) { SetProperty(name, std::to_string(value)); }
  void SetBool(std::string_view name, bool value) { SetProperty(name, value ? "True" : "False"); }

  // The lines of a Strings property (Items, Lines).
  std::vector<std::string> Strings(std::string_view name) const;
  void SetStrings(std::string_view name, std::vector<std::string> lines);
  // Raw designer data (Picture.Data, Glyph.Data, ...); nullptr when absent.
  const std::string* Binary(std::string_view name) const;
  void SetBinary(std::string_view name, std::string bytes);

  // The shown text: Caption, Text or Lines, whichever the class has.
  std::string Text() const;
  void SetText(std::string_view text);

  // Check marks of a check-list box; tree nodes of a tree view.
  std::vector<bool>& ItemChecks() { return checks_; }
  // The selection state of a list box's items (Selected[i]); one item at most unless
  // MultiSelect, where ItemIndex is the item last selected. SetSelected raises
  // std::out_of_range "List index out of bounds (i)" for an index that names no item.
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  std::vector<std::string> SelectedItems() const;  // in list order
  std::vector<TreeNode>& Nodes() { return nodes_; }
  int SelectedNode() const { return selected_node_; }
  void SelectNode(int index);  // fires OnChange

  // Events: the handler's name bound to an event ("" when none).
  std::string EventHandlerName(std::string_view event) const;
  void BindEvent(std::string_view event, std::string_view handler);
  // Calls the bound handler through the owner form; false when none is bound.
  bool Fire(std::string_view event, EventArgs& args);
  bool Fire(std::string_view event) {
    EventArgs a;
    return Fire(event, a);
  }

  // Window handles: allocated on first use, new after every re-creation.
  WindowHandle Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  void RecreateWnd();
  void DestroyHandle() { handle_ = 0; }

  // True while the designer loader sets the component up (no events fire).
  bool Loading() const;

  // Gives the control the focus (OnExit of the old one, OnEnter of this one). A control
  // that is no window, or is disabled or hidden (itself or a parent), raises
  // std::runtime_error "Cannot focus a disabled or invisible window".
  void SetFocus();
  bool Focused() const;
  // Whether SetFocus would take: a window control, enabled and visible with all its parents.
  bool CanFocus() const;

  // For class descriptors (platform/ui/class_*.cpp):
  // stores a property's text as it is, with no conversion, event or backend told (one value
  // seen two ways, a designer default that stays);
  void Store(std::string_view name, std::string text);
  // whether a table property holds a text of its own (set, not the class default);
  bool Stores(std::string_view name) const { return values_.count(name) != 0; }
  // moves the control to `position` among its parent's controls;
  void MoveToPosition(std::size_t position);
  // runs the component's timer, firing OnTimer every `interval` ms (0 stops it).
  void RunTimer(std::int64_t interval);

 protected:
  Component(Form* form, const ClassInfo& cls, std::string name);

 private:
  friend class Form;
  struct Kept {
    std::string name;  // as first written
    std::string text;
  };
  std::optional<std::string> Stored(std::string_view name) const;
  void FollowAnchors(std::int64_t old_size, std::int64_t new_size, bool horizontal);
  void AfterChange(std::string_view name, const std::string& old_text, const std::string& new_text);

  Form* form_;
  const ClassInfo* class_;
  std::string name_;
  Component* parent_ = nullptr;
  Component* design_parent_ = nullptr;
  std::vector<Component*> controls_;
  std::map<std::string, std::string, NoCaseLess> values_;  // table properties set so far
  std::vector<Kept> kept_;
  std::map<std::string, std::vector<std::string>, NoCaseLess> strings_;
  std::map<std::string, std::string, NoCaseLess> binary_;
  std::map<std::string, std::string, NoCaseLess> events_;
  std::vector<bool> checks_;
  std::vector<bool> selected_;
  std::vector<TreeNode> nodes_;
  int selected_node_ = -1;
  WindowHandle handle_ = 0;
  int timer_id_ = 0;
};

class FormBackend;

// Modal results.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
             mrYes = 6, mrNo = 7 };

// A component named by a component property: one of the same form ("ImageList"), or of
// another live form by the form's name ("ImageListPool.ImageList"), as image lists are
// shared; nullptr when the property is empty or names nothing.
Component* ReferencedComponent(const Component& c, std::string_view property);
// The live forms of the process, in creation order (Screen.Forms).
const std::vector<Form*>& LiveForms();

// Pops up a popup menu's visible items through the popup-menu service (OnPopup first) and
// runs the chosen item's OnClick. Returns the chosen item, nullptr when none was chosen.
Component* PopupMenu(Component& menu, int x, int y);
// Shows a tray icon's balloon (BalloonTitle, BalloonHint, BalloonFlags, BalloonTimeout).
void ShowBalloonHint(Component& tray);
// The object that drives the icon of a tray icon component. Without one the component tells
// the tray service itself; with one (the wizard's tray icon behind the pool form's Tray) every
// change and balloon of the component goes to it, so one icon has one driver.
class TrayIconDriver {
 public:
  virtual ~TrayIconDriver() = default;
  virtual void TrayPropertyChanged(Component& tray, std::string_view property) = 0;
  virtual void TrayBalloon(Component& tray) = 0;
};
// Attaches `driver` to the tray icon component (nullptr: the tray service again). The driver
// must be detached before it or the component goes away.
void SetTrayIconDriver(Component& tray, TrayIconDriver* driver);
// A link of an HTML viewer's document clicked: OnHotSpotClick with the address; true when
// a handler took it. A link nobody took is the viewer's: a page beside its document becomes
// its CurrentFile.
bool ClickHotSpot(Component& viewer, const std::string& address);

// What a form's window adds around its client area for a BorderStyle (bsNone, bsSingle,
// bsDialog, bsSizeable, bsToolWindow, bsSizeToolWin): Width - ClientWidth and
// Height - ClientHeight, as Windows 7 draws the frames.
struct FrameSize {
  int width = 0, height = 0;
};
FrameSize FormFrame(std::string_view border_style);

// A form: the root component that owns every component of its designer file.
class Form : public Component {
 public:
  // A form of a registered form class (TForm or a class derived from it).
  explicit Form(std::string_view class_name = "TForm", std::string name = {},
                const ClassRegistry& registry = ClassRegistry::BuiltIn());
  ~Form() override;

  const ClassRegistry& Registry() const { return *registry_; }
  // Creates a component owned by the form, appended to Components(); `parent` may be null.
  // Throws std::runtime_error "Class X not found" for an unregistered class.
  Component& CreateComponent(std::string_view class_name, std::string name, Component* parent);
  // Owned components in creation order (designer-file order, depth first); not the form.
  const std::vector<Component*>& Components() const { return components_; }
  Component* FindComponent(std::string_view name) const;  // without letter case

  // The handlers the form publishes: designer files may only name these.
  void PublishHandler(std::string name, EventHandler handler = {});
  bool Publishes(std::string_view handler) const;
  // Runs a published handler by name (a published name without code does nothing).
  void CallHandler(std::string_view handler, Component& sender, EventArgs& args);

  // While set, no event fires (the designer loader, the binding code).
  void SetLoading(bool loading) { loading_ = loading; }
  bool IsLoading() const { return loading_; }
  // Ends loading: timers whose Enabled, Interval and OnTimer allow it start counting.
  void Loaded();

  // The control that has the focus (nullptr: none).
  Component* ActiveControl() const { return active_control_; }

  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  bool IsVisible() const { return visible_; }
  bool IsModal() const { return modal_; }

  // Modeless show: visible, OnShow, the backend shows it.
  void Show();
  void Hide();
  // Shows the form and runs the event loop until ModalResult is not 0; returns it.
  int ShowModal();
  // Shows the form as a modal window whose wait for the user the caller runs itself (the
  // wizard's pages wait for their own result, and stay on screen after it until hidden).
  void ShowAsModal();
  // Paints the visible form's window now (Repaint): for a main thread that handles no events
  // for a while.
  void Repaint();
  // The window's close button: OnCloseQuery decides; a modal form gets mrCancel, a
  // modeless one is hidden. Returns whether the form closed.
  bool Close();

  // Runs once, right before the form is first shown (before OnShow): work that needs the real
  // screen waits for it, so a form loaded and never shown asks the screen nothing.
  void SetBeforeFirstShow(std::function<void(Form&)> step) { before_first_show_ = std::move(step); }

  // The backend that shows this form (default: the process's, see SetFormBackend).
  FormBackend& Backend() const;
  void SetBackend(std::shared_ptr<FormBackend> backend) { backend_ = std::move(backend); }

 private:
  friend class Component;
  void ShowWindow(bool modal);
  const ClassRegistry* registry_;
  std::vector<std::unique_ptr<Component>> owned_;
  std::vector<Component*> components_;
  std::map<std::string, EventHandler, NoCaseLess> handlers_;
  std::shared_ptr<FormBackend> backend_;
  std::function<void(Form&)> before_first_show_;
  Component* active_control_ = nullptr;
  bool loading_ = false;
  bool visible_ = false;
  bool modal_ = false;
  int modal_result_ = 0;
};

}  // namespace wyx::ui
