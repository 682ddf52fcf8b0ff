// The class library's behaviours the wizard forms rely on, over the model: the class
// registry of each form kind and what the dialogs' controls do by themselves.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/dfm.h"
#include "platform/ui/model.h"

namespace wyx::ui {
namespace {

// A form of `form_class` from `registry`, loaded from designer text.
std::unique_ptr<Form> Load(const ClassRegistry& registry, std::string_view form_class, const std::string& text) {
  auto f = std::make_unique<Form>(form_class, std::string(), registry);
  LoadDfm(*f, ParseDfmText(text, "test.dfm"), "test.dfm");
  return f;
}

std::string One(const char* cls) { return "object F: TForm\n  object X: " + std::string(cls) + "\n  end\nend\n"; }

TEST(FormKindRegistries, EachKindCreatesOnlyItsOwnClasses) {
  // The dialog form: its form class and exactly its 39 classes.
  auto names = ClassRegistry::DialogForm().Names();
  EXPECT_EQ(names.size(), 40u);
  for (const auto& n : DialogFormClassNames())
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_EQ(DialogFormClassNames().size(), 39u);
  struct Case {
    const ClassRegistry* registry;
    const char* form_class;
    const char* cls;
    bool loads;
  };
  const Case cases[] = {
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TRzCheckBox", true},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TVistaGlass", true},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TCheckBox", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TRadioButton", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TTimer", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TWinControl", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TForm", false},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TImageList", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TPopupMenu", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TTrayIcon", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TApplicationEvents", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TTimer", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TEdit", false},
      {&ClassRegistry::LanguageForm(), "TSetLanguage", "TComboBox", true},
      {&ClassRegistry::LanguageForm(), "TSetLanguage", "TRzCheckBox", false},
      {&ClassRegistry::RetryForms(), "TwyxProxy", "TRadioButton", true},
      {&ClassRegistry::RetryForms(), "TwyxExtract", "TTimer", true},
      {&ClassRegistry::RetryForms(), "TwyxProxyEx", "TTreeView", false},
  };
  for (const auto& c : cases) {
    if (c.loads) {
      EXPECT_NO_THROW(Load(*c.registry, c.form_class, One(c.cls))) << c.form_class << " " << c.cls;
    } else {
      try {
        Load(*c.registry, c.form_class, One(c.cls));
        ADD_FAILURE() << c.form_class << " loaded " << c.cls;
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("Class ") + c.cls + " not found"), std::string::npos)
            << e.what();
      }
    }
  }
  // The kinds share one class table: a dialog's label is the built-in label.
  EXPECT_EQ(ClassRegistry::DialogForm().Find("TLabel"), ClassRegistry::BuiltIn().Find("TLabel"));
}

std::unique_ptr<Form> Dialog(const std::string& body, const std::string& form_props = "") {
  return Load(ClassRegistry::DialogForm(), "TPoolTemplate",
              "object Dlg: TPoolTemplate\n" + form_props + body + "end\n");
}

TEST(ButtonKinds, GiveCaptionModalResultDefaultAndCancel) {
  struct Case { const char* kind; const char* caption; const char* result; const char* def; const char* cancel; };
  const Case cases[] = {
      {"bkOK", "OK", "1", "True", "False"},       {"bkCancel", "Cancel", "2", "False", "True"},
      {"bkYes", "&Yes", "6", "True", "False"},    {"bkNo", "&No", "7", "False", "True"},
      {"bkRetry", "&Retry", "4", "False", "False"}, {"bkAbort", "Abort", "3", "False", "False"},
  };
  for (const auto& c : cases) {
    auto f = Dialog(std::string("  object B: TBitBtn\n    Kind = ") + c.kind + "\n  end\n");
    Component& b = *f->FindComponent("B");
    EXPECT_EQ(b.GetString("Caption"), c.caption) << c.kind;
    EXPECT_EQ(b.GetString("ModalResult"), c.result) << c.kind;
    EXPECT_EQ(b.GetString("Default"), c.def) << c.kind;
    EXPECT_EQ(b.GetString("Cancel"), c.cancel) << c.kind;
  }
  // A caption the designer file gives stays; a kind set at run time brings its own.
  auto f = Dialog("  object B: TBitBtn\n    Caption = '&Go'\n    Kind = bkOK\n  end\n");
  Component& b = *f->FindComponent("B");
  EXPECT_EQ(b.GetString("Caption"), "&Go");
  b.SetProperty("Kind", "bkCancel");
  EXPECT_EQ(b.GetString("Caption"), "Cancel");
  EXPECT_EQ(b.GetString("ModalResult"), "2");
  EXPECT_FALSE(b.GetBool("Default"));
}

TEST(ComboBoxes, ADropDownListsTextIsItsSelectedItem) {
  auto f = Dialog("  object C: TComboBox\n    Style = csDropDownList\n    ItemIndex = 1\n"
                  "    Items.Strings = (\n      'English'\n      'Deutsch')\n  end\n"
                  "  object E: TComboBox\n    Text = 'typed'\n    Items.Strings = (\n      'one')\n  end\n");
  Component& c = *f->FindComponent("C");
  EXPECT_EQ(c.GetString("Text"), "Deutsch") << "items arrive after the index";
  c.SetProperty("Text", "english");
  EXPECT_EQ(c.GetString("ItemIndex"), "0");
  EXPECT_EQ(c.GetString("Text"), "English");
  c.SetProperty("Text", "Klingon");
  EXPECT_EQ(c.GetString("ItemIndex"), "-1");
  EXPECT_EQ(c.GetString("Text"), "");
  EXPECT_EQ(f->FindComponent("E")->GetString("Text"), "typed") << "a drop-down keeps its typed text";
}

TEST(RadioButtons, OneParentsAreExclusiveAndTheLastCheckedWinsOnLoad) {
  auto f = Dialog("  object R1: TRzRadioButton\n    Checked = True\n  end\n"
                  "  object R2: TRzRadioButton\n    Checked = True\n  end\n"
                  "  object P: TPanel\n    object R3: TRzRadioButton\n      Checked = True\n    end\n  end\n");
  EXPECT_FALSE(f->FindComponent("R1")->GetBool("Checked"));
  EXPECT_TRUE(f->FindComponent("R2")->GetBool("Checked"));
  EXPECT_TRUE(f->FindComponent("R3")->GetBool("Checked")) << "another parent is another group";
  f->FindComponent("R1")->SetBool("Checked", true);
  EXPECT_FALSE(f->FindComponent("R2")->GetBool("Checked"));
  EXPECT_TRUE(f->FindComponent("R3")->GetBool("Checked"));
}

TEST(FormSizes, ClientAndOuterSizesFollowEachOther) {
  auto f = Dialog("", "  ClientWidth = 462\n  ClientHeight = 181\n");
  EXPECT_EQ(f->GetString("Width"), "470");
  EXPECT_EQ(f->GetString("Height"), "215");
  auto g = Dialog("", "  Width = 500\n  Height = 400\n");
  EXPECT_EQ(g->GetString("ClientWidth"), "492");
  EXPECT_EQ(g->GetString("ClientHeight"), "366");
  g->SetInt("ClientWidth", 600);
  EXPECT_EQ(g->GetString("Width"), "608");
  g->SetInt("Height", 300);
  EXPECT_EQ(g->GetString("ClientHeight"), "266");
}

TEST(Anchors, FollowTheContainersSizeChange) {
  auto f = Dialog("  object P: TPanel\n    Width = 200\n    Height = 100\n"
                  "    object Moves: TButton\n      Left = 120\n      Top = 60\n      Width = 75\n      Height = 25\n"
                  "      Anchors = [akRight, akBottom]\n    end\n"
                  "    object Stretches: TEdit\n      Left = 8\n      Width = 100\n      Anchors = [akLeft, akTop, akRight]\n    end\n"
                  "    object Stays: TLabel\n      Left = 8\n      Top = 40\n    end\n"
                  "  end\n"
                  "  object OnForm: TButton\n    Left = 380\n    Anchors = [akTop, akRight]\n  end\n",
                  "  ClientWidth = 462\n  ClientHeight = 181\n");
  Component& p = *f->FindComponent("P");
  p.SetInt("Width", 260);
  p.SetInt("Height", 130);
  struct Case { const char* name; const char* prop; const char* value; };
  const Case cases[] = {{"Moves", "Left", "180"},    {"Moves", "Top", "90"},      {"Moves", "Width", "75"},
                        {"Stretches", "Width", "160"}, {"Stretches", "Left", "8"}, {"Stays", "Left", "8"},
                        {"Stays", "Top", "40"}};
  for (const auto& c : cases) EXPECT_EQ(f->FindComponent(c.name)->GetString(c.prop), c.value) << c.name << "." << c.prop;
  f->SetInt("ClientWidth", 500);
  EXPECT_EQ(f->FindComponent("OnForm")->GetString("Left"), "418") << "the form is a container too";
}

TEST(PixelsPerInch, AFileDesignedAtAnotherDensityIsScaledToTheScreens) {
  // The headless screen has 96 pixels per inch; a file written at 120 shrinks by 4/5.
  auto f = Dialog("  object L: TLabel\n    Left = 10\n    Top = 20\n    Width = 100\n    Height = 15\n"
                  "    ParentFont = False\n    Font.Height = -15\n  end\n",
                  "  ClientWidth = 500\n  ClientHeight = 250\n  PixelsPerInch = 120\n");
  EXPECT_EQ(f->GetString("PixelsPerInch"), "96");
  EXPECT_EQ(f->GetString("ClientWidth"), "400");
  EXPECT_EQ(f->GetString("ClientHeight"), "200");
  Component& l = *f->FindComponent("L");
  for (auto [prop, value] : {std::pair{"Left", "8"}, {"Top", "16"}, {"Width", "80"}, {"Height", "12"}, {"Font.Height", "-12"}})
    EXPECT_EQ(l.GetString(prop), value) << prop;
  auto same = Dialog("  object L: TLabel\n    Width = 100\n  end\n", "  PixelsPerInch = 96\n");
  EXPECT_EQ(same->FindComponent("L")->GetString("Width"), "100");
}

TEST(PageControls, SheetsReportTheirPageIndexAndTheActivePage) {
  auto f = Dialog("  object PC: TPageControl\n    ActivePage = Two\n"
                  "    object One: TTabSheet\n      Caption = 'One'\n    end\n"
                  "    object Two: TTabSheet\n      Caption = 'Two'\n    end\n  end\n");
  EXPECT_EQ(f->FindComponent("One")->GetString("PageIndex"), "0");
  EXPECT_EQ(f->FindComponent("Two")->GetString("PageIndex"), "1");
  EXPECT_EQ(f->FindComponent("PC")->GetString("ActivePage"), "Two");
  f->FindComponent("Two")->SetInt("PageIndex", 0);
  EXPECT_EQ(f->FindComponent("Two")->GetString("PageIndex"), "0");
  EXPECT_EQ(f->FindComponent("One")->GetString("PageIndex"), "1");
}

}  // namespace
}  // namespace wyx::ui
