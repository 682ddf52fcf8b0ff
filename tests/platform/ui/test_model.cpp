// Form model: property text forms, conversion errors, kept properties, change events, handles.
#include <gtest/gtest.h>

#include "platform/ui/model.h"
#include "test_support.h"

namespace wyx::ui {
namespace {

using testing::DialogForm;

// Every listed class must be found in the built-in registry. The lowercase "tmaskedit" lookup
// shows that Find ignores case.
TEST(ClassRegistryTest, HasTheDialogClassesAndTheirAncestry) {
  const char* names[] = {"TLabel", "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox",
                         "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TSpeedButton", "TMaskEdit", "TImage",
                         "TShape", "TBevel", "TStaticText", "TGauge", "TPageControl", "TTabSheet", "TRichEdit",
                         "TTrackBar", "TProgressBar", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView",
                         "THTMLViewer", "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox",
                         "TPTShellTree", "TPTShellList", "TPTShellCombo", "TFlashFrame", "TRzFormShape",
                         "TRzBmpButton", "TVistaGlass", "TCheckBox", "TRadioButton", "TTimer", "TForm"};
  for (const char* n : names) EXPECT_NE(ClassRegistry::BuiltIn().Find(n), nullptr) << n;
  const ClassInfo* mask = ClassRegistry::BuiltIn().Find("tmaskedit");
  ASSERT_NE(mask, nullptr);
  // Ancestry is followed through the registry: TMaskEdit reaches TEdit and TWinControl but not
  // TGraphicControl. TLabel is flagged as not a windowed control.
  EXPECT_TRUE(mask->InheritsFrom("TEdit"));
  EXPECT_TRUE(mask->InheritsFrom("TWinControl"));
  EXPECT_FALSE(mask->InheritsFrom("TGraphicControl"));
  EXPECT_FALSE(ClassRegistry::BuiltIn().Find("TLabel")->win_control);
}

TEST(PropertyText, ReadsDefaultsAndWritesCanonicalForms) {
  DialogForm d;
  Component& edit = d.form->CreateComponent("TEdit", "Edit1", d.form.get());
  Component& panel = d.form->CreateComponent("TPanel", "Panel1", d.form.get());
  struct Case { Component* c; const char* prop; const char* in; const char* out; };
  // Cases with a null `in` read a default, and the others write the text and read back its
  // canonical form. Names ignore case, and `$10` reads back as 16. Enum and set members take their
  // declared spelling, with sets in declared order, so `[akBottom, akleft]` becomes
  // `[akLeft,akBottom]`. A colour number with a name reads as that name (255 is clRed), text keeps
  // its blanks, and a component reference reads as the component's own name.
  const Case cases[] = {
      {&edit, "Enabled", nullptr, "True"},
      {&edit, "MaxLength", nullptr, "0"},
      {&edit, "Color", nullptr, "clBtnFace"},
      {&edit, "Anchors", nullptr, "[akLeft,akTop]"},
      {&edit, "maxlength", "$10", "16"},
      {&edit, "Tag", "-7", "-7"},
      {&edit, "ENABLED", "false", "False"},
      {&edit, "CharCase", "ECUPPERCASE", "ecUpperCase"},
      {&edit, "Anchors", "[akBottom, akleft]", "[akLeft,akBottom]"},
      {&edit, "Anchors", "[]", "[]"},
      {&edit, "Color", "clred", "clRed"},
      {&edit, "Color", "$00C08000", "$00C08000"},
      {&edit, "Color", "255", "clRed"},
      {&edit, "Color", "-16777201", "clBtnFace"},
      {&edit, "Text", " spaced  ", " spaced  "},
      {&panel, "BevelOuter", "bvLowered", "bvLowered"},
      {&edit, "PopupMenu", "panel1", "Panel1"},
      {&edit, "Font.Name", "Tahoma", "Tahoma"},
  };
  for (const auto& c : cases) {
    // All cases share one edit, so order matters: the defaults are read before later cases
    // overwrite Color and Anchors.
    if (c.in) c.c->SetProperty(c.prop, c.in);
    EXPECT_EQ(c.c->GetProperty(c.prop), c.out) << c.prop << " = " << (c.in ? c.in : "(default)");
  }
}

// Integer properties refuse non-numbers, empty text and out-of-range numbers with the integer
// message, as Color does for an unknown name. Booleans, enums, sets, unknown component names and a
// two-character PasswordChar give "Invalid property value".
TEST(PropertyText, WrongTextsRaiseTheConversionError) {
  DialogForm d;
  Component& edit = d.form->CreateComponent("TEdit", "Edit1", d.form.get());
  struct Case { const char* prop; const char* in; const char* message; };
  const Case cases[] = {
      {"MaxLength", "abc", "'abc' is not a valid integer value"},
      {"MaxLength", "", "'' is not a valid integer value"},
      {"MaxLength", "99999999999", "'99999999999' is not a valid integer value"},
      {"Enabled", "yes", "Invalid property value"},
      {"Enabled", "-1", "Invalid property value"},
      {"CharCase", "ecTitle", "Invalid property value"},
      {"Anchors", "[akNowhere]", "Invalid property value"},
      {"Color", "clNotAColour", "'clNotAColour' is not a valid integer value"},
      {"PopupMenu", "NoSuchComponent", "Invalid property value"},
      {"PasswordChar", "**", "Invalid property value"},
  };
  for (const auto& c : cases) {
    // GetProperty returns an optional; every property here is declared by TEdit, so it holds a
    // value.
    std::string before = *edit.GetProperty(c.prop);
    try {
      edit.SetProperty(c.prop, c.in);
      // Reached only when SetProperty accepted the bad text.
      ADD_FAILURE() << c.prop << " took " << c.in;
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(edit.GetProperty(c.prop), before) << "a refused write changes nothing";
  }
}

// A property the class does not declare reads as nullopt until it is written. It is then kept as
// raw text, read without regard to case. A later write under another case keeps the first
// spelling, "GlowSize".
TEST(PropertyText, UnknownPropertiesAreKeptAsText) {
  DialogForm d;
  Component& c = d.form->CreateComponent("TLabel", "Label1", d.form.get());
  EXPECT_FALSE(c.HasProperty("GlowSize"));
  EXPECT_EQ(c.GetProperty("GlowSize"), std::nullopt);
  c.SetProperty("GlowSize", "3");
  EXPECT_EQ(c.GetProperty("glowsize"), "3");
  c.SetProperty("GLOWSIZE", "anything");
  EXPECT_EQ(c.GetProperty("GlowSize"), "anything");
  // Kept properties are appended after the declared top-level names. Dotted names such as
  // Font.Name do not appear.
  auto names = c.PropertyNames();
  EXPECT_EQ(names.back(), "GlowSize");
  EXPECT_NE(std::find(names.begin(), names.end(), "Caption"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Font.Name"), names.end()) << "nested ones are not top-level";
}

// Trace of the expected calls: Checked=True fires, and writing the same value again fires nothing.
// State=cbUnchecked fires a second CheckBox1Click and clears Checked. Checking Radio2 fires its
// own handler and unchecks Radio1 without firing Radio1's. The second identical SetText fires
// nothing, and a Label's caption fires nothing.
TEST(ChangeEvents, FireAsTheClassLibraryFiresThem) {
  DialogForm d;
  Form& f = *d.form;
  Component& check = f.CreateComponent("TRzCheckBox", "CheckBox1", &f);
  Component& r1 = f.CreateComponent("TRzRadioButton", "Radio1", &f);
  Component& r2 = f.CreateComponent("TRzRadioButton", "Radio2", &f);
  Component& edit = f.CreateComponent("TEdit", "Edit1", &f);
  Component& memo = f.CreateComponent("TMemo", "Memo1", &f);
  Component& track = f.CreateComponent("TTrackBar", "TrackBar1", &f);
  Component& label = f.CreateComponent("TLabel", "Label1", &f);
  check.BindEvent("OnClick", "CheckBox1Click");
  r1.BindEvent("OnClick", "RadioButton1Click");
  r2.BindEvent("OnClick", "RadioButton1Click");
  edit.BindEvent("OnChange", "Edit1Change");
  memo.BindEvent("OnChange", "Memo1Change");
  track.BindEvent("OnChange", "TrackBar1Change");
  label.BindEvent("OnClick", "Label1Click");

  check.SetProperty("Checked", "True");
  EXPECT_EQ(check.GetProperty("State"), "cbChecked");
  check.SetProperty("Checked", "True");  // no change, no event
  check.SetProperty("State", "cbUnchecked");
  EXPECT_EQ(check.GetProperty("Checked"), "False");
  r1.SetBool("Checked", true);
  r2.SetBool("Checked", true);
  EXPECT_FALSE(r1.GetBool("Checked")) << "checking one radio button unchecks its siblings";
  r2.SetBool("Checked", false);  // unchecking fires nothing
  edit.SetText("abc");
  edit.SetText("abc");
  memo.SetText("one\r\ntwo");
  // Lines reads the memo text back with a line end after the last line.
  EXPECT_EQ(memo.GetProperty("Lines"), "one\r\ntwo\r\n");
  track.SetInt("Position", 4);
  label.SetProperty("Caption", "no event for a caption");
  EXPECT_EQ(d.calls, (std::vector<std::string>{"CheckBox1.CheckBox1Click", "CheckBox1.CheckBox1Click",
                                                "Radio1.RadioButton1Click", "Radio2.RadioButton1Click",
                                                "Edit1.Edit1Change", "Memo1.Memo1Change", "TrackBar1.TrackBar1Change"}));
}

// A change made while the form is loading fires nothing, and Loaded() does not replay it
// afterwards.
TEST(ChangeEvents, NothingFiresWhileLoading) {
  DialogForm d;
  Component& edit = d.form->CreateComponent("TEdit", "Edit1", d.form.get());
  edit.BindEvent("OnChange", "Edit1Change");
  d.form->SetLoading(true);
  edit.SetText("x");
  d.form->Loaded();
  EXPECT_TRUE(d.calls.empty());
}

TEST(ChangeEvents, HandlersMustBePublished) {
  DialogForm d;
  Component& edit = d.form->CreateComponent("TEdit", "Edit1", d.form.get());
  // Binding through the On... property checks the handler name. An unknown name is refused with
  // ConvertError, while Edit1Change is accepted and reads back under any case of the property
  // name.
  EXPECT_THROW(edit.SetProperty("OnChange", "NoSuchHandler"), ConvertError);
  edit.SetProperty("OnChange", "Edit1Change");
  EXPECT_EQ(edit.GetProperty("onchange"), "Edit1Change");
}

// The form lists every component in creation order, including those created with the panel as the
// third argument. A visual control takes that argument as its parent, while a timer gets none.
// Names must be unique ignoring case, a label cannot parent a control, and an unknown class is
// refused.
TEST(Components, OwnerOrderParentsAndNames) {
  DialogForm d;
  Form& f = *d.form;
  Component& panel = f.CreateComponent("TPanel", "Panel1", &f);
  Component& label = f.CreateComponent("TLabel", "Label1", &panel);
  Component& timer = f.CreateComponent("TTimer", "Timer1", &panel);
  EXPECT_EQ(f.Components(), (std::vector<Component*>{&panel, &label, &timer}));
  EXPECT_EQ(label.Parent(), &panel);
  EXPECT_EQ(timer.Parent(), nullptr) << "a non-visual component has no parent";
  EXPECT_EQ(f.FindComponent("LABEL1"), &label);
  EXPECT_THROW(f.CreateComponent("TLabel", "label1", &f), std::runtime_error);
  EXPECT_THROW(f.CreateComponent("TEdit", "Edit9", &label), std::runtime_error);
  EXPECT_THROW(f.CreateComponent("TNoSuchClass", "X", &f), std::runtime_error);
}

// Handle() creates the window on first use and returns the same value until a style property such
// as ScrollBars re-creates it. Re-creating the form with BorderStyle also gives the memo a new
// handle.
TEST(Components, HandlesAreNewAtEveryRecreation) {
  DialogForm d;
  Form& f = *d.form;
  Component& memo = f.CreateComponent("TMemo", "Memo1", &f);
  EXPECT_FALSE(memo.HandleAllocated());
  WindowHandle h1 = memo.Handle();
  EXPECT_EQ(memo.Handle(), h1);
  memo.SetProperty("ScrollBars", "ssVertical");  // a style change re-creates the window
  WindowHandle h2 = memo.Handle();
  EXPECT_NE(h1, h2);
  WindowHandle fh = f.Handle();
  f.SetProperty("BorderStyle", "bsDialog");
  EXPECT_NE(f.Handle(), fh);
  EXPECT_NE(memo.Handle(), h2) << "children are re-created with their parent";
}

}  // namespace
}  // namespace wyx::ui

namespace wyx::ui {
namespace {

// SetFocus makes the control the form's ActiveControl. It throws for a label, for an edit whose
// parent panel is hidden, and for a disabled edit. Moving focus to Edit2 leaves Edit1 unfocused.
TEST(Focus, OnlyEnabledVisibleWindowsTakeIt) {
  testing::DialogForm d;
  Form& f = *d.form;
  Component& panel = f.CreateComponent("TPanel", "Panel1", &f);
  Component& e1 = f.CreateComponent("TEdit", "Edit1", &panel);
  Component& e2 = f.CreateComponent("TEdit", "Edit2", &f);
  Component& label = f.CreateComponent("TLabel", "Label1", &f);
  e1.SetFocus();
  EXPECT_EQ(f.ActiveControl(), &e1);
  EXPECT_THROW(label.SetFocus(), std::runtime_error) << "a label is no window";
  panel.SetBool("Visible", false);
  EXPECT_THROW(e1.SetFocus(), std::runtime_error);
  e2.SetBool("Enabled", false);
  EXPECT_THROW(e2.SetFocus(), std::runtime_error);
  e2.SetBool("Enabled", true);
  e2.SetFocus();
  EXPECT_TRUE(e2.Focused());
  EXPECT_FALSE(e1.Focused());
}

// ParseIntText accepts one number with blanks, tabs or line ends around it, in decimal or in hex
// with `$` or `0x`. `$FFFFFFFF` wraps to -1, but the decimal 2147483648 is refused as out of
// range. Two numbers, or only blanks, give nullopt.
TEST(PropertyText, NumbersMayStandBetweenBlanksAndLineEnds) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"12", 12},          {" \t-7\r\n", -7},    {"$FF\n", 255},  {"\t0x10 ", 16},
      {"$FFFFFFFF", -1},   {"2147483648", std::nullopt}, {"1 2", std::nullopt}, {" \r\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntText(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace wyx::ui
