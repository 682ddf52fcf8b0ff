// Form model: property text forms and conversions, change events, handles, forms.
#include "platform/ui/model.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/ui/backend.h"
#include "platform/ui/control_class.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/string_lists.h"
#include "platform/ui/window_registration.h"

namespace wyx::ui {

// The live forms and references across them (components.cpp).
std::vector<Form*>& LiveFormList();
// Resolves a text that names a component on another form; SetProperty uses it for component
// references.
Component* FindReference(const Form& from, std::string_view text);

// ---- classes ----------------------------------------------------------------------------

bool ClassInfo::InheritsFrom(std::string_view class_name) const {
  // A class counts as inheriting from itself; names are compared without case.
  for (const ClassInfo* c = this; c; c = c->parent)
    if (EqualsNoCase(c->name, class_name)) return true;
  return false;
}

const PropertyInfo* ClassInfo::Find(std::string_view property) const {
  // Every property read and write of a dialog's load asks here: the length and the first
  // letter settle most names before the whole name is compared.
  if (property.empty()) return nullptr;
  const char first = AsciiUpper(property[0]);
  // The class is searched before its ancestors, so a redeclared property resolves to the most
  // derived declaration.
  for (const ClassInfo* c = this; c; c = c->parent)
    for (const auto& p : c->properties)
      if (p.name.size() == property.size() && AsciiUpper(p.name[0]) == first && EqualsNoCase(p.name, property))
        return &p;
  return nullptr;
}

std::vector<const PropertyInfo*> ClassInfo::All() const {
  std::vector<const ClassInfo*> chain;
  // Builds the chain root first, so properties come out in ancestor declaration order.
  for (const ClassInfo* c = this; c; c = c->parent) chain.insert(chain.begin(), c);
  std::vector<const PropertyInfo*> out;
  std::set<std::string, NoCaseLess> seen;
  for (const ClassInfo* c : chain)
    for (const auto& p : c->properties)
      if (seen.insert(p.name).second) out.push_back(Find(p.name));
  return out;
}

// ---- text forms -------------------------------------------------------------------------

namespace {

struct NamedColor {
  const char* name;
  std::int64_t value;
};
constexpr std::int64_t kSys = 0xFF000000;
const NamedColor kColors[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", kSys | 10}, {"clActiveCaption", kSys | 2}, {"clAppWorkSpace", kSys | 12},
    {"clBackground", kSys | 1}, {"clBtnFace", kSys | 15}, {"clBtnHighlight", kSys | 20},
    {"clBtnShadow", kSys | 16}, {"clBtnText", kSys | 18}, {"clCaptionText", kSys | 9},
    {"clDefault", 0x20000000}, {"clGradientActiveCaption", kSys | 27},
    {"clGradientInactiveCaption", kSys | 28}, {"clGrayText", kSys | 17}, {"clHighlight", kSys | 13},
    {"clHighlightText", kSys | 14}, {"clHotLight", kSys | 26}, {"clInactiveBorder", kSys | 11},
    {"clInactiveCaption", kSys | 3}, {"clInactiveCaptionText", kSys | 19}, {"clInfoBk", kSys | 24},
    {"clInfoText", kSys | 23}, {"clMenu", kSys | 4}, {"clMenuBar", kSys | 30},
    {"clMenuHighlight", kSys | 29}, {"clMenuText", kSys | 7}, {"clNone", 0x1FFFFFFF},
    {"clScrollBar", kSys | 0}, {"cl3DDkShadow", kSys | 21}, {"cl3DLight", kSys | 22},
    {"clWindow", kSys | 5}, {"clWindowFrame", kSys | 6}, {"clWindowText", kSys | 8},
};

[[noreturn]] void NotInteger(std::string_view text) {
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}
[[noreturn]] void InvalidValue() { throw ConvertError("Invalid property value"); }

// Every line ends with CRLF, the last one too: {"a","b"} gives "a\r\nb\r\n", and an empty list
// gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Returns the class's own spelling of the value, so any case the user writes is stored as
// declared.
std::string NormalizeIdent(const PropertyInfo& info, std::string_view text) {
  for (const auto& v : info.values)
    if (EqualsNoCase(v, Trim(text))) return v;
  InvalidValue();
}

}  // namespace

std::optional<std::int64_t> ParseIntText(std::string_view text) {
  // A property text may carry blanks and a line end around the number.
  return win::TryParseInt32(Trim(text));
}

// Compares colours as 32-bit values; a colour with no name prints as $ followed by eight hex
// digits.
std::string ColorToString(std::int64_t color) {
  std::uint32_t c = static_cast<std::uint32_t>(color);
  for (const auto& nc : kColors)
    if (static_cast<std::uint32_t>(nc.value) == c) return nc.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", c);
  return buf;
}

std::optional<std::int64_t> StringToColor(std::string_view text) {
  for (const auto& nc : kColors)
    if (EqualsNoCase(nc.name, Trim(text))) return nc.value;
  auto v = ParseIntText(text);
  if (!v) return std::nullopt;
  // The number is kept as its low 32 bits unsigned, so -1 becomes 0xFFFFFFFF.
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(*v));
}

// ---- components -------------------------------------------------------------------------

namespace {
// Handles come from one counter shared by all threads and step by 4.
std::atomic<WindowHandle> g_next_handle{0x10010};
}  // namespace

Component::Component(Form* form, const ClassInfo& cls, std::string name)
    : form_(form), class_(&cls), name_(std::move(name)) {}

Component::~Component() {
  // Removing the timer keeps its callback, which holds this, from firing after destruction.
  if (timer_id_) EventLoop::Main().RemoveTimer(timer_id_);
}

void Component::SetParent(Component* parent) {
  // The check comes before any unhooking, so a rejected parent leaves the component where it was.
  if (parent && !parent->Class().accepts_children)
    throw std::runtime_error("Control '" + parent->Name() + "' has no parent window");
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  // The component moves to the end of its new parent's control list.
  if (parent_) parent_->controls_.push_back(this);
}

bool Component::Loading() const { return form_->IsLoading(); }

std::vector<std::string> Component::PropertyNames() const {
  std::vector<std::string> out;
  for (const PropertyInfo* p : class_->All())
    if (!p->Nested()) out.push_back(p->name);
  for (const auto& k : kept_)
    if (k.name.find('.') == std::string::npos) out.push_back(k.name);
  return out;
}

bool Component::HasProperty(std::string_view name) const {
  if (FindProperty(name)) return true;
  for (const auto& k : kept_)
    if (EqualsNoCase(k.name, name)) return true;
  return false;
}

std::optional<std::string> Component::Stored(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Resolution order: Name from name_, then the class's read hook, then by kind. Names the class
// lacks are answered from the kept texts, or give nothing.
std::optional<std::string> Component::GetProperty(std::string_view name) const {
  const PropertyInfo* info = FindProperty(name);
  if (!info) {
    for (const auto& k : kept_)
      if (EqualsNoCase(k.name, name)) return k.text;
    return std::nullopt;
  }
  if (EqualsNoCase(info->name, "Name")) return name_;
  if (auto read = ControlClassOf(*this).read)
    if (auto computed = read(*this, info->name)) return computed;
  switch (info->kind) {
    case PropKind::Strings: {
      auto it = strings_.find(info->name);
      return it == strings_.end() ? std::string() : JoinLines(it->second);
    }
    case PropKind::Binary: return std::nullopt;
    case PropKind::Event: return EventHandlerName(info->name);
    // Plain kinds return the stored text, or the declared default when none is stored.
    default: return Stored(info->name).value_or(info->default_text);
  }
}

bool Component::SetProperty(std::string_view name, std::string_view text) {
  const PropertyInfo* info = FindProperty(name);
  // Names the class lacks are kept as raw text. A change is reported to the backend only outside
  // loading, and AfterChange never runs for them.
  if (!info) {
    for (auto& k : kept_)
      if (EqualsNoCase(k.name, name)) {
        if (k.text == text) return false;
        k.text = std::string(text);
        if (!Loading()) form_->Backend().PropertyChanged(*this, k.name);
        return true;
      }
    kept_.push_back({std::string(name), std::string(text)});
    if (!Loading()) form_->Backend().PropertyChanged(*this, name);
    return true;
  }
  std::string value;
  switch (info->kind) {
    case PropKind::Integer: {
      auto v = ParseIntText(text);
      if (!v) NotInteger(text);
      // Normalized text is stored, so " 007 " becomes "7".
      value = std::to_string(*v);
      break;
    }
    case PropKind::Boolean:
      // True and False are accepted in any case and stored in canonical case, which GetBool relies
      // on.
      if (EqualsNoCase(Trim(text), "True")) value = "True";
      else if (EqualsNoCase(Trim(text), "False")) value = "False";
      else InvalidValue();
      break;
    case PropKind::Enum: value = NormalizeIdent(*info, text); break;
    // Brackets are optional, and items are stored in declaration order: "[akTop, akLeft]" with
    // values akLeft, akTop becomes "[akLeft,akTop]". Duplicates collapse, and "[]" stays "[]".
    case PropKind::Set: {
      std::string_view t = Trim(text);
      if (!t.empty() && t.front() == '[') {
        if (t.back() != ']') InvalidValue();
        t = t.substr(1, t.size() - 2);
      }
      std::vector<bool> on(info->values.size());
      while (!Trim(t).empty()) {
        std::size_t comma = t.find(',');
        std::string_view item = Trim(t.substr(0, comma));
        bool found = false;
        for (std::size_t i = 0; i < info->values.size(); ++i)
          if (EqualsNoCase(info->values[i], item)) on[i] = found = true;
        if (!found) InvalidValue();
        if (comma == std::string_view::npos) break;
        t.remove_prefix(comma + 1);
      }
      value = "[";
      for (std::size_t i = 0; i < on.size(); ++i)
        if (on[i]) value += (value.size() > 1 ? "," : "") + info->values[i];
      value += "]";
      break;
    }
    case PropKind::String: value = std::string(text); break;
    case PropKind::Char:
      // Either one byte or empty.
      if (text.size() > 1) InvalidValue();
      value = std::string(text);
      break;
    case PropKind::Color: {
      auto c = StringToColor(text);
      if (!c) NotInteger(text);
      // Stored in canonical form, so "255" is stored as "clRed".
      value = ColorToString(*c);
      break;
    }
    case PropKind::Component: {
      std::string_view t = Trim(text);
      // While loading, the text is kept unresolved, since the target may not exist yet. Afterwards
      // it becomes a name on this form, the form's own name, or Form.Name for a component on
      // another form.
      if (t.empty() || Loading()) {
        value = std::string(t);
      } else if (Component* c = form_->FindComponent(t)) {
        value = c->Name();
      } else if (EqualsNoCase(t, form_->Name())) {
        value = form_->Name();
      } else if (Component* other = FindReference(*form_, t)) {
        value = other->OwnerForm().Name() + "." + other->Name();
      } else {
        InvalidValue();
      }
      break;
    }
    case PropKind::Float: {
      std::string t(Trim(text));
      char* end = nullptr;
      double d = t.empty() ? 0 : std::strtod(t.c_str(), &end);
      // The whole trimmed text must parse; "%.15g" stores "1.50" as "1.5".
      if (t.empty() || *end) throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      value = buf;
      break;
    }
    case PropKind::Strings: {
      // Lists are compared as joined text and stored in strings_, never in values_.
      std::string old = GetProperty(info->name).value_or("");
      auto lines = TextToStrings(text);
      if (JoinLines(lines) == old) return false;
      strings_[info->name] = std::move(lines);
      AfterChange(info->name, old, JoinLines(strings_[info->name]));
      return true;
    }
    // Binary data cannot be set from text; SetBinary stores it.
    case PropKind::Binary: InvalidValue();
    case PropKind::Event: {
      std::string h(Trim(text));
      // A handler must be published by the form; an empty text unbinds the event.
      if (!h.empty() && !form_->Publishes(h)) InvalidValue();
      if (EventHandlerName(info->name) == h) return false;
      BindEvent(info->name, h);
      return true;
    }
  }
  // A rename only replaces name_: no AfterChange, no events and no uniqueness check.
  if (EqualsNoCase(info->name, "Name")) {
    if (value == name_) return false;
    name_ = value;
    return true;
  }
  // The old value is read before storing, so a read hook or the default takes part in the
  // comparison; the value is stored even when it has not changed.
  std::string old = GetProperty(info->name).value_or("");
  values_[info->name] = value;
  if (old == value) return false;
  AfterChange(info->name, old, value);
  return true;
}

void Component::AfterChange(std::string_view name, const std::string& old_text, const std::string& new_text) {
  const ControlClass& cls = ControlClassOf(*this);
  // keep_in_step and the reset of the multi-selection run even while loading; everything after the
  // early return runs only on a loaded form.
  if (cls.keep_in_step) cls.keep_in_step(*this, name, new_text);
  if (EqualsNoCase(name, "Items")) selected_.clear();
  if (Loading()) return;
  if (this == form_ && EqualsNoCase(name, "Caption")) FormWindowRetitled(*form_);
  form_->Backend().PropertyChanged(*this, name);
  // A container's size change moves or stretches the children anchored to its far side.
  bool across = EqualsNoCase(name, "Width") || (this == form_ && EqualsNoCase(name, "ClientWidth"));
  bool down = EqualsNoCase(name, "Height") || (this == form_ && EqualsNoCase(name, "ClientHeight"));
  // Only the form, or a container with children, moves anchored children; a size text that is not
  // a number counts as 0.
  if ((across || down) && (this == form_ || !controls_.empty()))
    FollowAnchors(ParseIntText(old_text).value_or(0), ParseIntText(new_text).value_or(0), across);
  static const char* const kRecreate[] = {"BorderStyle", "BorderIcons", "FormStyle", "ScrollBars",
                                          "WordWrap", "Style", "MultiSelect", "Sorted"};
  for (const char* r : kRecreate)
    if (EqualsNoCase(name, r) && HandleAllocated() && IsWinControl()) RecreateWnd();
  if (cls.changed) cls.changed(*this, name, new_text);
  // OnChange fires at most once per change.
  for (const char* p : cls.change_events)
    if (EqualsNoCase(name, p)) {
      Fire("OnChange");
      break;
    }
}

// Width going from 300 to 340 gives a delta of 40. A child anchored [akLeft,akRight] gets 40 more
// Width, and one anchored [akRight] only gets 40 more Left. Aligned children, and children not
// anchored to the far side, stay put.
void Component::FollowAnchors(std::int64_t old_size, std::int64_t new_size, bool horizontal) {
  std::int64_t delta = new_size - old_size;
  if (delta == 0) return;
  const char* near_side = horizontal ? "akLeft" : "akTop";
  const char* far_side = horizontal ? "akRight" : "akBottom";
  // The loop runs over a copy, since the handlers the child's SetInt fires may change the list.
  for (Component* child : std::vector<Component*>(controls_)) {
    if (child->GetString("Align") != "alNone") continue;
    std::string anchors = child->GetString("Anchors");
    bool near = anchors.find(near_side) != std::string::npos, far = anchors.find(far_side) != std::string::npos;
    if (!far) continue;
    // Anchored on both sides it stretches; on the far side only it moves.
    const char* prop = near ? (horizontal ? "Width" : "Height") : (horizontal ? "Left" : "Top");
    child->SetInt(prop, child->GetInt(prop) + delta);
  }
}

// Writes the raw text with no checks and no events.
void Component::Store(std::string_view name, std::string text) { values_[std::string(name)] = std::move(text); }

void Component::MoveToPosition(std::size_t position) {
  if (!parent_) return;
  auto& siblings = parent_->controls_;
  std::erase(siblings, this);
  // The position is clamped to the end; without a parent, nothing moves.
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(position, siblings.size())), this);
}

void Component::RunTimer(std::int64_t interval) {
  auto& loop = EventLoop::Main();
  // A zero or negative interval stops the timer; a running timer is retuned in place rather than
  // replaced.
  if (interval <= 0) {
    if (timer_id_) loop.RemoveTimer(timer_id_);
    timer_id_ = 0;
  } else if (timer_id_) {
    loop.SetTimerInterval(timer_id_, interval);
  } else {
    timer_id_ = loop.AddTimer(interval, [this] { Fire("OnTimer"); });
  }
}

std::int64_t Component::GetInt(std::string_view name) const {
  std::string t = GetString(name);
  auto v = ParseIntText(t);
  // Throws ConvertError when the text is not a number.
  if (!v) NotInteger(t);
  return *v;
}

// Only the exact text "True" counts as true.
bool Component::GetBool(std::string_view name) const { return GetString(name) == "True"; }

std::vector<std::string> Component::Strings(std::string_view name) const {
  const PropertyInfo* info = FindProperty(name);
  // Looks up the declared spelling; a name the class lacks is looked up as given, and a missing
  // list is empty.
  auto it = strings_.find(info ? std::string_view(info->name) : name);
  return it == strings_.end() ? std::vector<std::string>{} : it->second;
}

void Component::SetStrings(std::string_view name, std::vector<std::string> lines) {
  const PropertyInfo* info = FindProperty(name);
  // Only declared list properties can be set this way; AfterChange runs only when the joined text
  // differs.
  if (!info || info->kind != PropKind::Strings) throw std::runtime_error("no list property " + std::string(name));
  std::string old = JoinLines(Strings(name));
  strings_[info->name] = std::move(lines);
  std::string now = JoinLines(strings_[info->name]);
  if (old != now) AfterChange(info->name, old, now);
}

const std::string* Component::Binary(std::string_view name) const {
  auto it = binary_.find(name);
  return it == binary_.end() ? nullptr : &it->second;
}

void Component::SetBinary(std::string_view name, std::string bytes) { binary_[std::string(name)] = std::move(bytes); }

std::string Component::Text() const {
  if (FindProperty("Caption")) return GetString("Caption");
  if (FindProperty("Text")) return GetString("Text");
  if (FindProperty("Lines")) {
    std::string out;
    auto lines = Strings("Lines");
    // Joins with CRLF between lines but none after the last, unlike GetProperty on Lines.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
  }
  return {};
}

void Component::SetText(std::string_view text) {
  if (FindProperty("Caption")) SetProperty("Caption", text);
  else if (FindProperty("Text")) SetProperty("Text", text);
  else if (FindProperty("Lines")) SetStrings("Lines", TextToStrings(text));
}

bool Component::Selected(int index) const {
  // Without MultiSelect, only ItemIndex counts; with it, indexes past the selection vector are
  // unselected.
  if (!GetBool("MultiSelect")) return index >= 0 && index == GetInt("ItemIndex");
  return index >= 0 && static_cast<std::size_t>(index) < selected_.size() && selected_[index];
}

void Component::SetSelected(int index, bool selected) {
  auto count = static_cast<int>(Strings("Items").size());
  if (index < 0 || index >= count) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  if (GetBool("MultiSelect")) {
    selected_.resize(static_cast<std::size_t>(count));
    selected_[index] = selected;
    if (selected) SetInt("ItemIndex", index);
  } else if (selected) {
    SetInt("ItemIndex", index);
  } else if (GetInt("ItemIndex") == index) {
    SetInt("ItemIndex", -1);
  }
}

std::vector<std::string> Component::SelectedItems() const {
  std::vector<std::string> out;
  auto items = Strings("Items");
  for (std::size_t i = 0; i < items.size(); ++i)
    if (Selected(static_cast<int>(i))) out.push_back(items[i]);
  return out;
}

void Component::SelectNode(int index) {
  // -1 means no node. Setting the same node again fires nothing; OnChange carries the new index in
  // node.
  if (index < -1 || index >= static_cast<int>(nodes_.size())) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  if (index == selected_node_) return;
  selected_node_ = index;
  EventArgs a;
  a.node = index;
  Fire("OnChange", a);
}

std::string Component::EventHandlerName(std::string_view event) const {
  auto it = events_.find(event);
  return it == events_.end() ? std::string() : it->second;
}

void Component::BindEvent(std::string_view event, std::string_view handler) {
  const PropertyInfo* info = FindProperty(event);
  std::string key(info ? std::string_view(info->name) : event);
  // The handler is stored under the declared event name.
  if (handler.empty()) events_.erase(key);
  else events_[key] = std::string(handler);
  if (auto bound = ControlClassOf(*this).event_bound) bound(*this, key);
}

bool Component::Fire(std::string_view event, EventArgs& args) {
  // Nothing fires during loading or without a bound name; true means a name was bound. The backend
  // hears of the event before the handler runs, so the EVENT line comes before anything the
  // handler journals.
  if (Loading()) return false;
  std::string handler = EventHandlerName(event);
  if (handler.empty()) return false;
  form_->Backend().EventFired(*this, event, handler);
  form_->CallHandler(handler, *this, args);
  return true;
}

bool Component::CanFocus() const {
  if (!IsWinControl() || this == form_) return false;
  // Unlike the script's Usable check, the whole parent chain must also have Visible true.
  for (const Component* p = this; p && p != form_; p = p->parent_)
    if (!p->GetBool("Enabled") || !p->GetBool("Visible")) return false;
  return true;
}

void Component::SetFocus() {
  if (!CanFocus()) throw std::runtime_error("Cannot focus a disabled or invisible window");
  Component* old = form_->active_control_;
  if (old == this) return;
  // OnExit fires on the old control before the active control changes and OnEnter fires on the new
  // one.
  if (old) old->Fire("OnExit");
  form_->active_control_ = this;
  Fire("OnEnter");
  form_->Backend().PropertyChanged(*this, "Focused");
}

bool Component::Focused() const { return form_->active_control_ == this; }

WindowHandle Component::Handle() {
  // A handle is assigned on first request.
  if (!handle_) handle_ = g_next_handle.fetch_add(4);
  return handle_;
}

void Component::RecreateWnd() {
  // Only components that already have a handle get a new one, and their handled windowed children
  // follow.
  if (!handle_) return;
  handle_ = g_next_handle.fetch_add(4);
  for (Component* c : controls_)
    if (c->IsWinControl() && c->HandleAllocated()) c->RecreateWnd();
}

// ---- forms ------------------------------------------------------------------------------

namespace {
const ClassInfo& FormClass(std::string_view name, const ClassRegistry& registry) {
  const ClassInfo* c = registry.Find(name);
  if (!c) throw std::runtime_error("Class " + std::string(name) + " not found");
  if (!c->form) throw std::runtime_error("Class " + std::string(name) + " is not a form class");
  return *c;
}
}  // namespace

Form::Form(std::string_view class_name, std::string name, const ClassRegistry& registry)
    : Component(this, FormClass(class_name, registry), std::move(name)), registry_(&registry) {
  // A new form is stored as not visible, and it joins the live form list right away.
  values_["Visible"] = "False";
  LiveFormList().push_back(this);
}

Form::~Form() {
  // The backend hears about every owned component, then the form, before any owned component is
  // destroyed.
  FormWindowGone(*this);
  std::erase(LiveFormList(), this);
  active_control_ = nullptr;
  for (auto& c : owned_) Backend().ComponentDestroyed(*c);
  Backend().ComponentDestroyed(*this);
  // Children go first so that no timer fires into a half-destroyed form.
  owned_.clear();
}

Component& Form::CreateComponent(std::string_view class_name, std::string name, Component* parent) {
  const ClassInfo* c = registry_->Find(class_name);
  if (!c) throw std::runtime_error("Class " + std::string(class_name) + " not found");
  if (c->form) throw std::runtime_error("Class " + std::string(class_name) + " cannot be placed on a form");
  // Names are unique without case among the components and the form; empty names may repeat.
  if (!name.empty() && (FindComponent(name) || EqualsNoCase(name, Name())))
    throw std::runtime_error("A component named " + name + " already exists");
  owned_.push_back(std::unique_ptr<Component>(new Component(this, *c, std::move(name))));
  Component& comp = *owned_.back();
  components_.push_back(&comp);
  // Only control classes take a parent, but the design parent is recorded for every component.
  if (parent && c->control) comp.SetParent(parent);
  comp.design_parent_ = parent;
  return comp;
}

Component* Form::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Component* c : components_)
    if (EqualsNoCase(c->Name(), name)) return c;
  return nullptr;
}

void Form::PublishHandler(std::string name, EventHandler handler) { handlers_[std::move(name)] = std::move(handler); }

bool Form::Publishes(std::string_view handler) const { return handlers_.count(handler) != 0; }

void Form::CallHandler(std::string_view handler, Component& sender, EventArgs& args) {
  auto it = handlers_.find(handler);
  if (it != handlers_.end() && it->second) {
    // The copy keeps the running function alive even if the handler replaces its own entry.
    EventHandler h = it->second;  // the handler may republish itself
    h(sender, args);
  }
}

void Form::Loaded() {
  // The flag is cleared before the loaded hooks run, so changes they make fire events.
  loading_ = false;
  for (Component* c : components_)
    if (auto loaded = ControlClassOf(*c).loaded) loaded(*c);
}

FormBackend& Form::Backend() const {
  // The backend is fetched once and cached; later calls to SetFormBackend do not reach this form.
  if (!backend_) const_cast<Form*>(this)->backend_ = ProcessFormBackend();
  return *backend_;
}

void Form::Show() { ShowWindow(false); }

void Form::ShowAsModal() { ShowWindow(true); }

void Form::ShowWindow(bool modal) {
  if (before_first_show_) {
    // The step is moved out and cleared before it runs, so it runs once even if it shows the form
    // again.
    auto step = std::move(before_first_show_);
    before_first_show_ = nullptr;
    step(*this);
  }
  visible_ = true;
  modal_ = modal;
  values_["Visible"] = "True";
  Handle();
  Fire("OnShow");
  FormWindowShown(*this);
  Backend().FormShown(*this, modal);
}

void Form::Repaint() {
  if (visible_) Backend().Repaint(*this);
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  modal_ = false;
  values_["Visible"] = "False";
  Fire("OnHide");
  FormWindowHidden(*this);
  Backend().FormHidden(*this);
}

int Form::ShowModal() {
  // Pumps until a modal result is set; an OnCloseQuery veto resets the result and the wait starts
  // over. The hiding is done inline, since Hide would skip OnClose.
  if (visible_ && modal_) throw std::runtime_error("Cannot make a visible window modal");
  modal_result_ = 0;
  ShowWindow(true);
  auto idle = [this](long wait) { return Backend().Idle(this, wait); };
  for (;;) {
    while (modal_result_ == 0) EventLoop::Main().ProcessOne(true, idle);
    EventArgs a;
    Fire("OnCloseQuery", a);
    if (a.can_close) break;
    modal_result_ = 0;
  }
  int result = modal_result_;
  Fire("OnClose");
  visible_ = false;
  values_["Visible"] = "False";
  Fire("OnHide");
  FormWindowHidden(*this);
  Backend().FormHidden(*this);
  modal_ = false;
  return result;
}

bool Form::Close() {
  // A visible modal form only gets mrCancel; ShowModal's loop then asks OnCloseQuery.
  if (modal_ && visible_) {
    modal_result_ = mrCancel;
    return true;
  }
  EventArgs a;
  Fire("OnCloseQuery", a);
  if (!a.can_close) return false;
  Fire("OnClose");
  Hide();
  return true;
}

}  // namespace wyx::ui
