// The button family: push, bitmap and speed buttons, check boxes and radio buttons, each
// class with its properties, its reactions and its wizard binding.
#include "platform/ui/backend.h"
#include "platform/ui/class_table.h"

namespace wyx::ui::classes {
namespace {

// The captions, results and roles a bitmap button's Kind gives it.
struct ButtonKind {
  const char* kind;
  const char* caption;
  int modal_result;
  bool is_default, is_cancel;
};
// One entry per Kind except bkCustom, which has none, so choosing bkCustom stores nothing and
// leaves Caption and the rest as they were; the kinds are unique, so at most one entry matches.
const ButtonKind kButtonKinds[] = {
    {"bkOK", "OK", mrOk, true, false},          {"bkCancel", "Cancel", mrCancel, false, true},
    {"bkHelp", "&Help", mrNone, false, false},  {"bkYes", "&Yes", mrYes, true, false},
    {"bkNo", "&No", mrNo, false, true},         {"bkClose", "&Close", mrNone, false, false},
    {"bkAbort", "Abort", mrAbort, false, false}, {"bkRetry", "&Retry", mrRetry, false, false},
    {"bkIgnore", "&Ignore", mrIgnore, false, false}, {"bkAll", "&All", 8, false, false}};
// The four properties BitBtnInStep stores for a matched Kind; BitBtnChanged reports exactly these
// names, so another stored property would need adding here as well.
const char* const kKindGives[] = {"Caption", "ModalResult", "Default", "Cancel"};

// The property name is compared without case, the value with it, so "bkok" matches no entry. For
// Kind = "bkNo" the loop stores Caption "&No", ModalResult as the decimal text of mrNo, Default
// "False" and Cancel "True".
void BitBtnInStep(Component& c, std::string_view property, const std::string& now) {
  if (!EqualsNoCase(property, "Kind")) return;
  for (const auto& k : kButtonKinds) {
    if (now != k.kind) continue;
    // While a designer file loads, a caption it gave stays.
    if (!c.Loading() || c.GetString("Caption").empty()) c.Store("Caption", k.caption);
    c.Store("ModalResult", std::to_string(k.modal_result));
    c.Store("Default", k.is_default ? "True" : "False");
    c.Store("Cancel", k.is_cancel ? "True" : "False");
  }
}

// Reports all four names after any Kind change, bkCustom included, even though then nothing was
// stored.
void BitBtnChanged(Component& c, std::string_view property, const std::string&) {
  if (EqualsNoCase(property, "Kind"))
    for (const char* p : kKindGives) c.OwnerForm().Backend().PropertyChanged(c, p);
}

// Checked and State are one value seen two ways, also while a designer file loads.
void CheckInStep(Component& c, std::string_view property, const std::string& now) {
  // Checked "True" gives cbChecked and any other text cbUnchecked; State cbGrayed, like
  // cbUnchecked, gives Checked "False".
  if (EqualsNoCase(property, "Checked")) c.Store("State", now == "True" ? "cbChecked" : "cbUnchecked");
  else if (EqualsNoCase(property, "State")) c.Store("Checked", now == "cbChecked" ? "True" : "False");
}

void CheckChanged(Component& c, std::string_view property, const std::string&) {
  // Either name fires OnClick, so a change to Checked and a change to State both end in the same
  // click event.
  if (EqualsNoCase(property, "Checked") || EqualsNoCase(property, "State")) c.Fire("OnClick");
}

// A click flips Checked through SetBool; a grayed box, whose Checked is False, becomes checked.
void Toggle(Component& c) { c.SetBool("Checked", !c.GetBool("Checked")); }

// Only classes marked exclusive_check, the radio buttons below, count; a checked check box beside
// a radio button is never unchecked by it.
bool CheckedRadio(const Component& c) { return ControlClassOf(c).exclusive_check && c.GetBool("Checked"); }

// A radio button checked unchecks the checked one of its parent, then reports its click.
void RadioChanged(Component& c, std::string_view property, const std::string& now) {
  // Unchecking, or writing any text other than exactly "True", neither clears siblings nor fires
  // OnClick.
  if (!EqualsNoCase(property, "Checked") || now != "True") return;
  // The controls are copied before the loop, so the walk runs over a fixed list while
  // PropertyChanged is called; without a parent only OnClick fires.
  if (Component* parent = c.Parent())
    for (Component* sibling : std::vector<Component*>(parent->Controls()))
      if (sibling != &c && CheckedRadio(*sibling)) {
        // The sibling is written with Store and reported to the backend right after, one sibling
        // at a time.
        sibling->Store("Checked", "False");
        c.OwnerForm().Backend().PropertyChanged(*sibling, "Checked");
      }
  c.Fire("OnClick");
}

// Of the radio buttons a designer file checked under one parent, the last one wins.
void RadioLoaded(Component& c) {
  if (!c.GetBool("Checked")) return;
  // Walks the form's components in their order up to this one. Example: radios A and C under one
  // panel both load checked; A's pass finds nothing before it, C's pass unchecks A, so C stays
  // checked.
  for (Component* earlier : c.OwnerForm().Components()) {
    if (earlier == &c) break;
    // Siblings are found by equal Parent pointers, so radio buttons with no parent count as one
    // group.
    if (earlier->Parent() == c.Parent() && CheckedRadio(*earlier)) earlier->Store("Checked", "False");
  }
}

// A click only checks; clicking a radio button that is already checked leaves it checked.
void Select(Component& c) { c.SetBool("Checked", true); }

std::vector<PropertyInfo> CheckProps() {
  return {T("Caption"), B("Checked"), E("State", "cbUnchecked", {"cbUnchecked", "cbChecked", "cbGrayed"}), B("AllowGrayed"),
          E("Alignment", "taRightJustify", {"taLeftJustify", "taRightJustify"}), B("WordWrap")};
}
std::vector<PropertyInfo> RadioProps() {
  return {T("Caption"), B("Checked"), E("Alignment", "taRightJustify", {"taLeftJustify", "taRightJustify"}), B("WordWrap")};
}

BindingFacts Clicked(const char* handler) { return {.handlers = {{"OnClick", handler}}, .text = ShownText::Caption}; }
BindingFacts Checked(const char* handler) {
  return {.handlers = {{"OnClick", handler}}, .text = ShownText::Caption, .value = BoundValue::Checked};
}

// Shared by both check box classes: Checked and State kept in step, OnClick fired on either
// change, a click toggles.
ControlClass CheckBox(const char* name, unsigned forms, std::vector<PropertyInfo> props) {
  return {.name = name, .parent = "TButtonControl", .flags = kControl | kWinControl, .forms = forms,
          .properties = std::move(props), .keep_in_step = CheckInStep, .changed = CheckChanged, .click = Toggle,
          .binding = Checked("CheckBox1Click")};
}
ControlClass RadioButton(const char* name, unsigned forms, std::vector<PropertyInfo> props) {
  return {.name = name, .parent = "TButtonControl", .flags = kControl | kWinControl, .forms = forms,
          .properties = std::move(props), .changed = RadioChanged, .loaded = RadioLoaded, .click = Select,
          .exclusive_check = true, .binding = Checked("RadioButton1Click")};
}

}  // namespace

// A parent must come before its children, so TButtonControl leads and TBitBtn follows TButton.
std::vector<ControlClass> ButtonClasses() {
  const L glyph_kind = {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"};
  const int win = kControl | kWinControl;
  std::vector<ControlClass> d;
  d.push_back({.name = "TButtonControl", .parent = "TWinControl", .flags = win});
  d.push_back({.name = "TButton", .parent = "TButtonControl", .flags = win, .forms = kDialogForm | kRetryForms,
               .properties = {T("Caption"), B("Default"), B("Cancel"), I("ModalResult")},
               .binding = Clicked("Button1Click")});
  d.push_back({.name = "TBitBtn", .parent = "TButton", .flags = win, .forms = kDialogForm | kLanguageForm | kRetryForms,
               .properties = {E("Kind", "bkCustom", glyph_kind), Bin("Glyph.Data"), E("Layout", "blGlyphLeft", ButtonLayouts()),
                              I("NumGlyphs", "1"), I("Spacing", "4"), I("Margin", "-1")},
               .keep_in_step = BitBtnInStep, .changed = BitBtnChanged, .binding = Clicked("BitBtn1Click")});
  // Not windowed: its parent is TGraphicControl and its flags hold only kControl.
  d.push_back({.name = "TSpeedButton", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm,
               .properties = {T("Caption"), B("Flat"), Bin("Glyph.Data"), I("GroupIndex"), B("Down"), B("AllowAllUp"),
                              I("NumGlyphs", "1"), E("Layout", "blGlyphLeft", ButtonLayouts()), I("Spacing", "4"),
                              I("Margin", "-1"), B("Transparent", true)},
               .binding = Clicked("SpeedButton1Click")});
  d.push_back({.name = "TRzBmpButton", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {T("Caption"), I("ModalResult"), B("Default"), B("Cancel"), Bin("Bitmaps.Up.Data"),
                              Bin("Bitmaps.Down.Data"), Bin("Bitmaps.Hot.Data"), Bin("Bitmaps.Disabled.Data"), B("Transparent")},
               .binding = Clicked("Button1Click")});
  d.push_back(CheckBox("TCheckBox", kRetryForms, CheckProps()));
  // The Rz variants add HotTrack and Transparent to the base list through operator+ from
  // class_table.h.
  d.push_back(CheckBox("TRzCheckBox", kDialogForm, CheckProps() + std::initializer_list<PropertyInfo>{B("HotTrack"), B("Transparent")}));
  d.push_back(RadioButton("TRadioButton", kRetryForms, RadioProps()));
  d.push_back(RadioButton("TRzRadioButton", kDialogForm, RadioProps() + std::initializer_list<PropertyInfo>{B("HotTrack"), B("Transparent")}));
  return d;
}

}  // namespace wyx::ui::classes
