// The component model: lists, queries, changes, space texts and the dialogs' tree and check list.
#include "engine/exec/services/components.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using win::EqualsNoCase;

// Linear scan with ASCII case-insensitive comparison; the first match wins, so a name listed twice
// is always found at its earlier index, and -1 means absent.
int IndexIn(const std::vector<std::string>& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (EqualsNoCase(list[i], name)) return static_cast<int>(i);
  return -1;
}

// Only the first matching entry is erased, so a name entered twice stays in the list after one
// removal.
bool RemoveFirst(std::vector<std::string>& list, std::string_view name) {
  int i = IndexIn(list, name);
  if (i < 0) return false;
  list.erase(list.begin() + i);
  return true;
}

// The name and each of its ancestors, nearest first, until `test` answers true.
bool SelfOrAncestor(std::string_view name, const std::function<bool(std::string_view)>& test) {
  // For "A\B\C" the test sees "A\B\C", then "A\B", then "A"; with no "\" left the loop answers
  // false.
  for (;;) {
    if (test(name)) return true;
    size_t cut = name.rfind('\\');
    if (cut == std::string_view::npos) return false;
    name = name.substr(0, cut);
  }
}

const char* StateText(bool selected) { return selected ? "TRUE" : "FALSE"; }

}  // namespace

ComponentSizeError::ComponentSizeError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

int64_t AddSizes(int64_t a, int64_t b) {
  int64_t r;
  // An addition can only pass the maximum when b is positive and the minimum when b is negative,
  // so the sign of b picks the limit: INT64_MAX + 1 gives INT64_MAX.
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SubtractSizes(int64_t a, int64_t b) {
  int64_t r;
  // A subtraction passes the maximum only when b is negative: 0 - INT64_MIN gives INT64_MAX rather
  // than wrapping to the minimum.
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

bool ParseComponentSize(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  size_t start = (text[0] == '+') ? 1 : 0;  // from_chars takes "-" but not "+"
  if (start == text.size()) return false;
  // Without this check "+-5" would reach from_chars as "-5" and be accepted.
  if (start == 1 && text[1] == '-') return false;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  // from_chars reports out-of-range text such as "9223372036854775808" through ec; end == last
  // rejects trailing text such as "12 KB" or "1.5".
  return ec == std::errc() && end == last;
}

int ComponentModel::IndexOfComponent(std::string_view name) const { return IndexIn(ComponentNames, name); }

bool ComponentModel::IsComponentDeleted(std::string_view name) const { return IndexIn(DeletedComponents, name) >= 0; }
bool ComponentModel::IsComponentHidden(std::string_view name) const { return IndexIn(HiddenComponents, name) >= 0; }
bool ComponentModel::IsComponentLocked(std::string_view name) const { return IndexIn(LockedComponents, name) >= 0; }

bool ComponentModel::IsComponentOrParentHidden(std::string_view name) const {
  return SelfOrAncestor(name, [this](std::string_view n) { return IsComponentHidden(n); });
}
bool ComponentModel::IsComponentOrParentLocked(std::string_view name) const {
  return SelfOrAncestor(name, [this](std::string_view n) { return IsComponentLocked(n); });
}

bool ComponentModel::IsComponentSelected(std::string_view name) const {
  int i = IndexOfComponent(name);
  if (i < 0 || IsComponentDeleted(name)) return false;
  // A state list shorter than the names reads as unselected, and a deleted component is never
  // selected even when its state is "TRUE".
  return static_cast<size_t>(i) < ComponentStates.size() && script::TextToBool(ComponentStates[i]);
}

std::string ComponentModel::GetComponentDescription(std::string_view name) const {
  int i = IndexOfComponent(name);
  // Descriptions may be shorter than the names, so an index past their end gives an empty text.
  if (i < 0 || static_cast<size_t>(i) >= ComponentDescriptions.size()) return {};
  return ComponentDescriptions[i];
}

int ComponentModel::SizeIndex(std::string_view name) const {
  // Stepping by two compares only the name slots of the name/size pairs.
  for (size_t i = 0; i < ComponentSizes.size(); i += 2)
    if (EqualsNoCase(ComponentSizes[i], name)) return static_cast<int>(i);
  return -1;
}

int64_t ComponentModel::ComponentSize(std::string_view name) const {
  int i = SizeIndex(name);
  // A name in the last slot with no size after it counts as size 0.
  if (i < 0 || static_cast<size_t>(i) + 1 >= ComponentSizes.size()) return 0;
  const std::string& text = ComponentSizes[i + 1];
  int64_t value = 0;
  // The exception leaves ComponentSize and so also escapes SelectedComponentsSize, SpaceRequired
  // and the space texts.
  if (!ParseComponentSize(text, value)) throw ComponentSizeError(text);
  return value;
}

int64_t ComponentModel::SelectedComponentsSize() const {
  int64_t sum = 0;
  for (size_t i = 0; i < ComponentNames.size(); ++i) {
    if (i >= ComponentStates.size() || !script::TextToBool(ComponentStates[i])) continue;
    // A name listed twice (an older state file added to the run's own) is one component: every
    // query sees its first entry, so only that one counts.
    if (IndexOfComponent(ComponentNames[i]) != static_cast<int>(i)) continue;
    if (IsComponentDeleted(ComponentNames[i])) continue;
    // AddSizes saturates, so many large sizes total INT64_MAX instead of turning negative.
    sum = AddSizes(sum, ComponentSize(ComponentNames[i]));
  }
  return sum;
}

void ComponentModel::DefineComponent(std::string_view name, std::string_view description, bool selected) {
  int i = IndexOfComponent(name);
  bool known = i >= 0;
  // Redefining revives a deleted component; only the first entry in DeletedComponents is removed.
  if (known) {
    RemoveFirst(DeletedComponents, name);
  } else {
    ComponentNames.emplace_back(name);
    i = static_cast<int>(ComponentNames.size()) - 1;
  }
  // Descriptions are padded up to the index, since they may lag behind the names.
  if (ComponentDescriptions.size() <= static_cast<size_t>(i)) ComponentDescriptions.resize(i + 1);
  ComponentDescriptions[i] = std::string(description);
  // Every defined component gets a size pair, "0" unless one exists already, so ComponentSize
  // finds it.
  if (SizeIndex(name) < 0) {
    ComponentSizes.emplace_back(name);
    ComponentSizes.emplace_back("0");
  }
  // A state list cut short (a damaged state file) is padded, so the lists stay parallel.
  if (ComponentStates.size() <= static_cast<size_t>(i)) ComponentStates.resize(i + 1);
  // A known component keeps its stored state; only a new one or one whose state is still "" takes
  // `selected`.
  if (!known || ComponentStates[i].empty()) ComponentStates[i] = StateText(selected);
}

void ComponentModel::SetComponentState(std::string_view name, bool selected) {
  SetComponentStateAt(IndexOfComponent(name), selected);
}

void ComponentModel::SetComponentStateAt(int index, bool selected) {
  // The index is checked against the names, not the states, and deletion is not checked, so a
  // deleted component's state is set too.
  if (index < 0 || static_cast<size_t>(index) >= ComponentNames.size()) return;
  if (ComponentStates.size() <= static_cast<size_t>(index)) ComponentStates.resize(index + 1);
  ComponentStates[index] = StateText(selected);
}

void ComponentModel::ResetComponents() {
  // ComponentSizes and InstalledComponentsSize survive a reset, so sizes set earlier still apply
  // when the same names are defined again.
  ComponentNames.clear();
  ComponentStates.clear();
  ComponentDescriptions.clear();
  DeletedComponents.clear();
  HiddenComponents.clear();
  LockedComponents.clear();
}

bool ComponentModel::SetComponentSpace(std::string_view name, int64_t size) {
  // A deleted component still exists here, since existence is read from ComponentNames alone.
  if (!ComponentExists(name)) return false;
  int i = SizeIndex(name);
  if (i < 0) {
    ComponentSizes.emplace_back(name);
    ComponentSizes.push_back(std::to_string(size));
  } else if (static_cast<size_t>(i) + 1 < ComponentSizes.size()) {
    ComponentSizes[i + 1] = std::to_string(size);
  } else {
    // Appending to a trailing lone name completes its pair.
    ComponentSizes.push_back(std::to_string(size));  // a name left without its size
  }
  return true;
}

void ComponentModel::SetComponentChoice(std::string_view name, bool userMayChange) {
  if (userMayChange) {
    RemoveFirst(LockedComponents, name);
  } else if (ComponentExists(name) && !IsComponentLocked(name)) {
    LockedComponents.emplace_back(name);
  }
}

void ComponentModel::SetComponentVisibility(std::string_view name, bool visible) {
  if (visible) {
    RemoveFirst(HiddenComponents, name);
  } else if (ComponentExists(name) && !IsComponentHidden(name)) {
    HiddenComponents.emplace_back(name);
  }
}

void ComponentModel::DeleteComponent(std::string_view name) {
  // Deleting twice adds one entry, so the single RemoveFirst in DefineComponent revives the
  // component.
  if (ComponentExists(name) && !IsComponentDeleted(name)) DeletedComponents.emplace_back(name);
}

// --- space texts ---

std::string FormatByteSize(int64_t value) {
  const auto& messages = script::Messages();
  const std::string* unit = &messages.msgUnitBytes;
  int64_t shown = value;
  // Thresholds are 1,073,741,824 and 1,048,576 bytes: 1,610,612,736 shows as 1536 MB and 2,097,152
  // as 2048 KB; negative values always stay in bytes.
  if (value >= 1073741824) {
    shown = value / 1048576;
    unit = &messages.msgUnitMB;
  } else if (value >= 1048576) {
    shown = value / 1024;
    unit = &messages.msgUnitKB;
  }
  // The magnitude in unsigned arithmetic, so the most negative value is written too.
  uint64_t magnitude = shown < 0 ? 0 - static_cast<uint64_t>(shown) : static_cast<uint64_t>(shown);
  std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count is a multiple of three: "1234567" gives
    // "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return (shown < 0 ? "-" : "") + grouped + " " + *unit;
}

int64_t DiskFreeBytes(script::TVariableManager& vars, const win::FileSystem& files) {
  // TARGETDIR is expanded before asking for its free space, so a value holding variable references
  // is resolved first.
  std::string target = vars.Expand(script::GetVariable(vars, "TARGETDIR"));
  if (target.empty()) return -1;
  auto free = files.FreeSpace(target);
  if (!free) return -1;
  // Free space above INT64_MAX is clamped instead of turning negative on conversion.
  return *free > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(*free);
}

int64_t SpaceRemaining(const ComponentModel& model, script::TVariableManager& vars, const win::FileSystem& files) {
  // When the free space is unknown (-1), the result is -1 minus the required space.
  return SubtractSizes(DiskFreeBytes(vars, files), model.SpaceRequired());
}

std::string ComponentSizeText(const ComponentModel& model, std::string_view name) {
  return FormatByteSize(model.ComponentSize(name));
}
std::string SpaceRequiredText(const ComponentModel& model) { return FormatByteSize(model.SpaceRequired()); }
std::string DiskFreeText(script::TVariableManager& vars, const win::FileSystem& files) {
  return FormatByteSize(DiskFreeBytes(vars, files));
}
std::string SpaceRemainingText(const ComponentModel& model, script::TVariableManager& vars,
                               const win::FileSystem& files) {
  return FormatByteSize(SpaceRemaining(model, vars, files));
}

// --- tree and check list ---

std::vector<int> ComponentTree::TreeOrder() const {
  std::vector<int> order;
  order.reserve(Nodes.size());
  // The recursive walk is held in a std::function so the lambda can call itself; children come in
  // the order they were added.
  std::function<void(int)> walk = [&](int n) {
    order.push_back(n);
    for (int c : Nodes[n].Children) walk(c);
  };
  for (int r : Roots) walk(r);
  return order;
}

std::string ComponentTree::PathOf(int node) const {
  std::string path;
  // The path is built by prepending each ancestor's text until Parent is -1.
  for (int n = node; n >= 0; n = Nodes[n].Parent) path = Nodes[n].Text + (path.empty() ? "" : "\\" + path);
  return path;
}

ComponentTree FillComponentTree(const ComponentModel& model) {
  ComponentTree tree;
  // Appends a node and links it under its parent, or among the roots when parent is -1; the
  // returned index stays valid as nodes are only appended.
  auto add = [&tree](std::string_view text, int parent) {
    ComponentTreeNode node;
    node.Text = std::string(text);
    node.Parent = parent;
    tree.Nodes.push_back(std::move(node));
    int index = static_cast<int>(tree.Nodes.size()) - 1;
    (parent < 0 ? tree.Roots : tree.Nodes[parent].Children).push_back(index);
    return index;
  };
  for (size_t i = 0; i < model.ComponentNames.size(); ++i) {
    const std::string& name = model.ComponentNames[i];
    if (name == kPredefinedComponent || model.IsComponentDeleted(name) || model.IsComponentOrParentHidden(name))
      continue;
    int node = -1;
    size_t start = 0;
    bool first = true;
    for (;;) {
      size_t cut = name.find('\\', start);
      std::string_view level = std::string_view(name).substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      int found = -1;
      if (first) {
        // The first level is matched against every node, not only roots: after "A\B", the name
        // "B\C" puts C under A\B.
        for (int n : tree.TreeOrder())
          if (EqualsNoCase(tree.Nodes[n].Text, level)) {
            found = n;
            break;
          }
      } else {
        for (int c : tree.Nodes[node].Children)
          if (EqualsNoCase(tree.Nodes[c].Text, level)) {
            found = c;
            break;
          }
      }
      // A missing level is created; intermediate nodes keep image -1 and Data 0 until a component
      // with that exact path sets them.
      node = found >= 0 ? found : add(level, node);
      first = false;
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    // Only the exact text "TRUE" shows as selected, unlike IsComponentSelected, so "true" or "-1"
    // shows unchecked here.
    bool selected = i < model.ComponentStates.size() && model.ComponentStates[i] == "TRUE";
    tree.Nodes[node].ImageIndex = tree.Nodes[node].SelectedIndex = selected ? 1 : 0;
    // Data is index + 1 so that 0 can mean no component; a name listed twice reuses the node and
    // ends with the later index.
    tree.Nodes[node].Data = static_cast<int>(i) + 1;
  }
  return tree;
}

std::vector<ComponentCheckItem> FillComponentCheckList(const ComponentModel& model) {
  std::vector<ComponentCheckItem> items;
  for (size_t i = 0; i < model.ComponentNames.size(); ++i) {
    const std::string& name = model.ComponentNames[i];
    // Names with "\" are sub-components and are left out of the flat check list.
    if (name == kPredefinedComponent || model.IsComponentDeleted(name) || model.IsComponentHidden(name) ||
        name.find('\\') != std::string::npos)
      continue;
    items.push_back({name, i < model.ComponentStates.size() && model.ComponentStates[i] == "TRUE"});
  }
  return items;
}

void ApplyComponentCheckList(ComponentModel& model, std::vector<ComponentCheckItem>& items) {
  for (auto& item : items) {
    // The check is saved first because item.Checked is rewritten inside the loop below for
    // top-level items.
    const bool newState = item.Checked;
    bool topLevel = item.Text.find('\\') == std::string::npos;
    for (size_t i = 0; i < model.ComponentNames.size(); ++i) {
      const std::string& name = model.ComponentNames[i];
      // The item's own component and its sub-components only: "Main" never reaches "Mainframe".
      bool mine = EqualsNoCase(name, item.Text) ||
                  (name.size() > item.Text.size() && name[item.Text.size()] == '\\' &&
                   EqualsNoCase(std::string_view(name).substr(0, item.Text.size()), item.Text));
      if (!mine) continue;
      // A locked component, or one under a locked ancestor, keeps its state but still feeds the
      // item's check below.
      if (!model.IsComponentOrParentLocked(name)) model.SetComponentStateAt(static_cast<int>(i), newState);
      // The last matching component in list order decides: with "Main" locked FALSE before an
      // unlocked "Main\Sub", checking "Main" sets Sub TRUE and leaves the item checked.
      if (topLevel) item.Checked = i < model.ComponentStates.size() && model.ComponentStates[i] == "TRUE";
    }
  }
}

}  // namespace wyx::exec
