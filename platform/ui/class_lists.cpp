// The list family: list boxes, check lists, combo boxes, tree views and page controls with
// their sheets, each class with its properties, its reactions and its wizard binding.
#include <stdexcept>

#include "platform/ui/backend.h"
#include "platform/ui/class_table.h"

namespace wyx::ui::classes {
namespace {

// The text follows the chosen item. An index that names no item clears it, except the typed
// text a drop-down combo keeps from its designer file.
void SyncComboText(Component& c, bool keep_typed) {
  // Example: Items {"a","b"} with ItemIndex 1 sets Text "b"; ItemIndex -1 or 5 clears Text, unless
  // keep_typed is set and the style is not csDropDownList.
  auto items = c.Strings("Items");
  auto i = c.GetInt("ItemIndex");
  // Casting the size to signed keeps the comparison meaningful; a negative index already fails i
  // >= 0.
  if (i >= 0 && i < static_cast<std::int64_t>(items.size())) c.Store("Text", items[i]);
  else if (c.GetString("Style") == "csDropDownList" || !keep_typed) c.Store("Text", "");
}

void ComboInStep(Component& c, std::string_view property, const std::string& now) {
  // While loading, an index that names no item leaves typed text; afterwards it clears it.
  if (EqualsNoCase(property, "ItemIndex")) SyncComboText(c, c.Loading());
  if (EqualsNoCase(property, "Text") && c.GetString("Style") == "csDropDownList" && !c.Loading()) {
    // A drop-down list shows only its items: a text selects the item it names, or none
    // (while loading, the index decides once the items are there).
    auto items = c.Strings("Items");
    // Stays -1 when no item matches, which clears both index and text.
    std::int64_t index = -1;
    // Items compare without case and the first match wins, so with duplicate items the earlier
    // index is chosen.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (EqualsNoCase(items[i], now)) {
        index = static_cast<std::int64_t>(i);
        break;
      }
    c.Store("ItemIndex", std::to_string(index));
    // Text takes the item's own spelling: typing "RED" against an item "Red" stores "Red".
    c.Store("Text", index >= 0 ? items[index] : "");
  }
}

// ComboInStep stored a new ItemIndex along with the text, so the backend is told of the index here
// too.
void ComboChanged(Component& c, std::string_view property, const std::string&) {
  if (EqualsNoCase(property, "Text") && c.GetString("Style") == "csDropDownList")
    c.OwnerForm().Backend().PropertyChanged(c, "ItemIndex");
}

// Once loaded, the items are there, so the index sets the text; a drop-down combo keeps its typed
// text when the index names no item.
void ComboLoaded(Component& c) { SyncComboText(c, true); }

// Node texts are gathered in Nodes() order so the index FindAnswerItem returns is the one
// SelectNode takes; no match throws.
void ChooseNode(Component& c, std::string_view what) {
  std::vector<std::string> texts;
  for (auto& n : c.Nodes()) texts.push_back(n.text);
  int i = FindAnswerItem(texts, what);
  if (i < 0) throw std::runtime_error("no node " + std::string(what));
  c.SelectNode(i);
}

// Matches each child's name or caption without case, the first match winning; ActivePage is set to
// the sheet's name, OnChange is fired, and no match throws.
void ChoosePage(Component& c, std::string_view what) {
  for (Component* sheet : c.Controls())
    if (EqualsNoCase(sheet->Name(), what) || EqualsNoCase(sheet->GetString("Caption"), what)) {
      c.SetProperty("ActivePage", sheet->Name());
      c.Fire("OnChange");
      return;
    }
  throw std::runtime_error("no page " + std::string(what));
}

bool IsSheet(const Component* c) { return c->InheritsFrom("TTabSheet"); }

// A sheet's PageIndex is its place among the sheets of its page control.
std::optional<std::string> SheetRead(const Component& c, std::string_view property) {
  // Only PageIndex is computed, and only under a parent; otherwise nothing is returned.
  if (!EqualsNoCase(property, "PageIndex") || !c.Parent()) return std::nullopt;
  int index = 0;
  // Counts the sheets before this one, skipping other children. Example: children Sheet1, Panel1,
  // Sheet2 give Sheet2 the index "1".
  for (Component* sibling : c.Parent()->Controls()) {
    if (sibling == &c) return std::to_string(index);
    if (IsSheet(sibling)) ++index;
  }
  // Reached only if this sheet is not among its parent's controls.
  return std::nullopt;
}

void SheetChanged(Component& c, std::string_view property, const std::string& now) {
  if (!EqualsNoCase(property, "PageIndex") || !c.Parent()) return;
  // Text that does not parse as an integer counts as 0.
  std::int64_t index = ParseIntText(now).value_or(0), seen = 0;
  std::size_t position = 0;
  // Finds the position, among the parent's controls without this sheet, just after index other
  // sheets. Example: others Sheet1, Panel1, Sheet2 with index 1: Sheet1 makes seen 1 and position
  // 1, then the loop stops, so the sheet moves to position 1. An index past the last sheet gives
  // the end.
  for (Component* sibling : c.Parent()->Controls()) {
    if (sibling == &c) continue;
    if (seen >= index) break;
    if (IsSheet(sibling)) ++seen;
    ++position;
  }
  c.MoveToPosition(position);
}

}  // namespace

std::vector<ControlClass> ListClasses() {
  const int win = kControl | kWinControl, box = win | kAcceptsChildren;
  std::vector<ControlClass> d;
  // Binds the selected items, with the items as the shown text.
  d.push_back({.name = "TListBox", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {Ls("Items"), I("ItemIndex", "-1"), B("MultiSelect"), B("ExtendedSelect", true), B("Sorted"),
                              B("IntegralHeight"), I("ItemHeight", "13"), I("Columns"),
                              E("Style", "lbStandard", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"}),
                              E("BorderStyle", "bsSingle", Borders())},
               .binding = {.handlers = {{"OnClick", "ListBox1Click"}}, .text = ShownText::Items,
                           .value = BoundValue::SelectedItems}});
  // OnClickCheck is bound only under BindWhen::HintOrRole1, and the checked items are the bound
  // value.
  d.push_back({.name = "TCheckListBox", .parent = "TListBox", .flags = win, .forms = kDialogForm,
               .properties = {B("AllowGrayed"), B("Flat", true), Ev("OnClickCheck")},
               .binding = {.handlers = {{"OnClick", "CheckListBox1Click"},
                                        {"OnClickCheck", "CheckListBox1ClickCheck", BindWhen::HintOrRole1}},
                           .text = ShownText::Items, .value = BoundValue::CheckedItems, .role = Role1::FeatureCheckList,
                           .first_selection = FirstSelection::Item}});
  // The combo keeps Text and ItemIndex in step through ComboInStep, ComboChanged and ComboLoaded;
  // OnClick is bound only with a hint.
  d.push_back({.name = "TComboBox", .parent = "TWinControl", .flags = win, .forms = kDialogForm | kLanguageForm,
               .properties = {Ls("Items"), T("Text"), I("ItemIndex", "-1"),
                              E("Style", "csDropDown", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}),
                              B("Sorted"), I("DropDownCount", "8"), I("MaxLength"), I("ItemHeight", "13"), Ev("OnChange"), Ev("OnSelect")},
               .keep_in_step = ComboInStep, .changed = ComboChanged, .loaded = ComboLoaded, .choice_fires_select = true,
               .binding = {.handlers = {{"OnChange", "ComboBox1Change"}, {"OnClick", "ComboBox1Click", BindWhen::WithHint}},
                           .text = ShownText::Items, .value = BoundValue::ComboChoice}});
  // A tree is chosen by node text through ChooseNode; its mouse-up and key-up handlers bind only
  // under Role1.
  d.push_back({.name = "TTreeView", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {B("HideSelection", true), B("ReadOnly"), B("ShowButtons", true), B("ShowLines", true),
                              B("ShowRoot", true), B("AutoExpand"), B("RowSelect"), I("Indent", "19"), R("Images"),
                              R("StateImages"), E("BorderStyle", "bsSingle", Borders()), Ev("OnChange"), Ev("OnChanging"),
                              Ev("OnExpanding")},
               .choose = ChooseNode, .click_ends_on_mouse_up = true,
               .binding = {.handlers = {{"OnChange", "TreeView1Change"}, {"OnMouseUp", "TreeView1MouseUp", BindWhen::Role1},
                                        {"OnKeyUp", "TreeView1KeyUp", BindWhen::Role1}},
                           .role = Role1::FeatureTree, .shows_selection = true, .read_only = true, .expands_nodes = true,
                           .first_selection = FirstSelection::Node}});
  // box adds kAcceptsChildren, so the page control can hold its sheets; a choice goes through
  // ChoosePage.
  d.push_back({.name = "TPageControl", .parent = "TWinControl", .flags = box, .forms = kDialogForm,
               .properties = {R("ActivePage"), B("MultiLine"), E("TabPosition", "tpTop", {"tpTop", "tpBottom", "tpLeft", "tpRight"}),
                              E("Style", "tsTabs", {"tsTabs", "tsButtons", "tsFlatButtons"}), I("TabHeight"), I("TabWidth"),
                              Ev("OnChange"), Ev("OnChanging")},
               .choose = ChoosePage});
  // PageIndex is computed by SheetRead and, when written, moves the sheet through SheetChanged.
  d.push_back({.name = "TTabSheet", .parent = "TWinControl", .flags = box, .forms = kDialogForm,
               .properties = {T("Caption"), R("PageControl"), I("PageIndex"), B("TabVisible", true), I("ImageIndex", "-1")},
               .changed = SheetChanged, .read = SheetRead, .binding = {.text = ShownText::Caption}});
  return d;
}

}  // namespace wyx::ui::classes
