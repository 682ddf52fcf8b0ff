// The class library's behaviours the wizard forms rely on, over the model: the class
// registry of each form kind and what the dialogs' controls do by themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/dfm.h"
#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "platform/ui/model.h"
#include "tests/support/temp_dir.h"

namespace wyx::ui {
namespace {

// A form of `form_class` from `registry`, loaded from designer text.
std::unique_ptr<Form> Load(const ClassRegistry& registry, std::string_view form_class, const std::string& text) {
  // LoadDfm resolves each object's class through the registry given here, so a class outside it
  // throws while loading.
  auto f = std::make_unique<Form>(form_class, std::string(), registry);
  LoadDfm(*f, ParseDfmText(text, "test.dfm"), "test.dfm");
  return f;
}

// The outer object is always written as TForm; the form's own class comes from the Form
// constructor, not from this text.
std::string One(const char* cls) { return "object F: TForm\n  object X: " + std::string(cls) + "\n  end\nend\n"; }

// Checks that each form kind's registry accepts its own classes and rejects the others with a
// "Class X not found" error.
TEST(FormKindRegistries, EachKindCreatesOnlyItsOwnClasses) {
  // The dialog form: its form class and exactly its 39 classes.
  auto names = ClassRegistry::DialogForm().Names();
  // 40 is the 39 dialog classes plus the dialog form class itself.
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
  // Rejected rows show the kinds are not supersets of one another: TTimer loads in pool and retry
  // forms but not in a dialog, and TRzCheckBox loads in a dialog but not in the language form.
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
  // A case that should fail must throw with the class named, and a load that succeeds instead is a
  // test failure.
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

// form_props come before the child objects, as in designer files. body must close each of its
// objects with its own "end".
std::unique_ptr<Form> Dialog(const std::string& body, const std::string& form_props = "") {
  return Load(ClassRegistry::DialogForm(), "TPoolTemplate",
              "object Dlg: TPoolTemplate\n" + form_props + body + "end\n");
}

TEST(ButtonKinds, GiveCaptionModalResultDefaultAndCancel) {
  struct Case { const char* kind; const char* caption; const char* result; const char* def; const char* cancel; };
  // ModalResult numbers are the Windows dialog result codes: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 6
  // Yes, 7 No.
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
  // In C, Items arrive after ItemIndex, yet Text reads "Deutsch", so the index takes effect once
  // items exist. Setting Text matches items ignoring case ("english" gives 0, "English"); no match
  // gives -1 and empty text.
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

// R1 and R2 share the form as parent and both load checked, so the later one, R2, wins. R3 sits in
// a panel and forms its own group.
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

// bsDialog adds 8 to the width and 34 to the height: 462 gives 470 and 181 gives 215, while 500
// gives 492 and 400 gives 366. A write to either size updates the other (600 gives 608, 300 gives
// 266).
TEST(FormSizes, ClientAndOuterSizesFollowEachOther) {
  auto f = Dialog("", "  BorderStyle = bsDialog\n  ClientWidth = 462\n  ClientHeight = 181\n");
  EXPECT_EQ(f->GetString("Width"), "470");
  EXPECT_EQ(f->GetString("Height"), "215");
  auto g = Dialog("", "  BorderStyle = bsDialog\n  Width = 500\n  Height = 400\n");
  EXPECT_EQ(g->GetString("ClientWidth"), "492");
  EXPECT_EQ(g->GetString("ClientHeight"), "366");
  g->SetInt("ClientWidth", 600);
  EXPECT_EQ(g->GetString("Width"), "608");
  g->SetInt("Height", 300);
  EXPECT_EQ(g->GetString("ClientHeight"), "266");
}

// Each border style adds the frame Windows gives it; a borderless form is its client area.
TEST(FormSizes, EachBorderStyleAddsItsOwnFrame) {
  struct Case {
    const char* style;
    const char* width;
    const char* height;
  };
  // Frame widths and heights: bsNone 0/0, bsSingle and bsDialog 8/34, bsSizeable 10/36,
  // bsToolWindow 8/30, bsSizeToolWin 10/32.
  const Case cases[] = {{"bsNone", "320", "200"},        {"bsSingle", "328", "234"},
                        {"bsDialog", "328", "234"},      {"bsSizeable", "330", "236"},
                        {"bsToolWindow", "328", "230"},  {"bsSizeToolWin", "330", "232"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto f = Dialog("", std::string("  BorderStyle = ") + c.style + "\n  ClientHeight = 200\n  ClientWidth = 320\n");
    EXPECT_EQ(f->GetString("Width"), c.width);
    EXPECT_EQ(f->GetString("Height"), c.height);
    // A file that gives the outer size reads back the same client size.
    auto g = Dialog("", std::string("  BorderStyle = ") + c.style + "\n  Height = " + c.height + "\n  Width = " + c.width + "\n");
    EXPECT_EQ(g->GetString("ClientWidth"), "320");
    EXPECT_EQ(g->GetString("ClientHeight"), "200");
  }
  // A new border style after loading keeps the window's outer size, as a re-created window does.
  auto f = Dialog("", "  BorderStyle = bsDialog\n  ClientHeight = 200\n  ClientWidth = 320\n");
  // bsNone has no frame, so the kept outer size 328x234 becomes the client size.
  f->SetProperty("BorderStyle", "bsNone");
  EXPECT_EQ(f->GetString("Width"), "328");
  EXPECT_EQ(f->GetString("ClientWidth"), "328");
  EXPECT_EQ(f->GetString("ClientHeight"), "234");
}

// P grows by 60 and 30. Moves (right, bottom) shifts from 120,60 to 180,90 and keeps width 75.
// Stretches (left, top, right) widens from 100 to 160. Stays has no anchors and does not move. The
// form grows by 38, so OnForm goes from 380 to 418.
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

// Scaling by 96/120 = 4/5: 500x250 becomes 400x200, 10/20/100/15 become 8/16/80/12, and
// Font.Height -15 becomes -12. PixelsPerInch then reads the screen's 96. A file already at 96 is
// left unscaled.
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

// With the screen unknown, loading neither asks nor scales. The first Show asks once and scales by
// 120/96 = 5/4: 400 becomes 500, 8 becomes 10 and 100 becomes 125. Moved's width of 90, written
// before the show, stays 90.
TEST(PixelsPerInch, AScreenNotYetKnownIsAskedAtTheFirstShowOnly) {
  FakeServices fakes;
  fakes.screen->known = false;
  fakes.screen->info.pixels_per_inch = 120;
  fakes.Install();
  auto f = Dialog("  object Kept: TLabel\n    Left = 8\n    Width = 100\n  end\n"
                  "  object Moved: TLabel\n    Left = 8\n    Width = 100\n  end\n",
                  "  ClientWidth = 400\n  PixelsPerInch = 96\n");
  EXPECT_EQ(fakes.screen->asked, 0) << "a form loaded and never shown needs no screen";
  EXPECT_EQ(f->GetString("ClientWidth"), "400");
  // Written before the show: already in screen pixels, as after a scaling load.
  f->FindComponent("Moved")->SetInt("Width", 90);
  f->Show();
  EXPECT_EQ(fakes.screen->asked, 1);
  EXPECT_EQ(f->GetString("PixelsPerInch"), "120");
  EXPECT_EQ(f->GetString("ClientWidth"), "500");
  struct Case { const char* name; const char* prop; const char* value; };
  const Case cases[] = {{"Kept", "Left", "10"}, {"Kept", "Width", "125"}, {"Moved", "Left", "10"}, {"Moved", "Width", "90"}};
  for (const auto& c : cases) EXPECT_EQ(f->FindComponent(c.name)->GetString(c.prop), c.value) << c.name << "." << c.prop;
  f->Hide();
  f->Show();
  EXPECT_EQ(fakes.screen->asked, 1) << "scaled once";
  EXPECT_EQ(f->GetString("ClientWidth"), "500");
  // FakeServices were installed process-wide, so the headless services are put back for the tests
  // that follow.
  SetServices(HeadlessServices());
}

// PageIndex follows the order of the child sheets. Moving Two to index 0 pushes One to 1.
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

// The pool form's designer text. The handler names PopupOpens and ItemClick must be published
// before loading. One menu item is invisible, and the tray icon is visible once loaded.
const char* kPool = R"(object ImageListPool: TImageListPool
  object ImageList: TImageList
    Width = 32
    Height = 32
  end
  object Popup: TPopupMenu
    Images = ImageList
    OnPopup = PopupOpens
    object InstallComponentOnly1: TMenuItem
      Caption = 'Will be &installed on local hard drive'
      OnClick = ItemClick
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object DoNotInstallComponentOnly1: TMenuItem
      Caption = 'Do Not Install Component &Only'
      Visible = False
      OnClick = ItemClick
    end
    object Entirefeaturewillbeunavailable1: TMenuItem
      Caption = 'Entire feature will be &unavailable'
      OnClick = ItemClick
    end
  end
  object Tray: TTrayIcon
    Hint = 'Keyrook Setup'
    BalloonTitle = 'Setup'
    BalloonHint = 'Still working'
    BalloonFlags = bfWarning
    Visible = True
  end
  object ApplicationEvents: TApplicationEvents
  end
  object plugTimer: TTimer
    Enabled = False
    Interval = 5000
  end
end
)";

// Installs the fakes, then publishes the file's two handler names, each recording "sender.handler"
// in calls, before LoadDfm binds them. The destructor restores the headless services.
struct PoolFixture {
  FakeServices fakes;
  std::vector<std::string> calls;
  std::unique_ptr<Form> pool;
  PoolFixture() {
    fakes.Install();
    pool = std::make_unique<Form>("TImageListPool", std::string(), ClassRegistry::PoolForm());
    for (const char* h : {"PopupOpens", "ItemClick"})
      pool->PublishHandler(h, [this, h](Component& sender, EventArgs&) { calls.push_back(sender.Name() + "." + h); });
    LoadDfm(*pool, ParseDfmText(kPool, "pool.dfm"), "pool.dfm");
  }
  ~PoolFixture() { SetServices(HeadlessServices()); }
};

// An image list on another form is named "Form.Component". The lookup ignores case and reads back
// in the stored case, an unknown form or component throws ConvertError, and freeing the pool form
// clears the reference to null.
TEST(PoolForm, ImageListsAreSharedByNameAcrossForms) {
  PoolFixture p;
  auto dialog = Dialog("  object TreeView1: TTreeView\n  end\n");
  Component& tree = *dialog->FindComponent("TreeView1");
  tree.SetProperty("Images", "imagelistpool.ImageList");
  EXPECT_EQ(tree.GetString("Images"), "ImageListPool.ImageList");
  EXPECT_EQ(ReferencedComponent(tree, "Images"), p.pool->FindComponent("ImageList"));
  EXPECT_EQ(ReferencedComponent(*p.pool->FindComponent("Popup"), "Images"), p.pool->FindComponent("ImageList"));
  EXPECT_THROW(tree.SetProperty("Images", "Nowhere.ImageList"), ConvertError);
  EXPECT_THROW(tree.SetProperty("Images", "ImageListPool.Nothing"), ConvertError);
  p.pool.reset();
  EXPECT_EQ(ReferencedComponent(tree, "Images"), nullptr) << "a freed form's list is gone";
}

TEST(PoolForm, ThePopupMenuShowsVisibleItemsAndRunsTheChosenOne) {
  struct Case { int answer; const char* clicked; };
  // answer indexes the shown list, which omits the invisible item, so 2 is the third visible
  // entry. 1 is the separator and -1 is a dismissal; neither runs a handler, but OnPopup always
  // fires first.
  const Case cases[] = {{0, "InstallComponentOnly1"}, {2, "Entirefeaturewillbeunavailable1"}, {1, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    PoolFixture p;
    p.fakes.popup_menu->answer = c.answer;
    Component* chosen = PopupMenu(*p.pool->FindComponent("Popup"), 10, 20);
    EXPECT_EQ(p.fakes.popup_menu->shown,
              (std::vector<std::string>{"Will be &installed on local hard drive", "-", "Entire feature will be &unavailable"}));
    std::vector<std::string> want = {"Popup.PopupOpens"};
    if (c.clicked) want.push_back(std::string(c.clicked) + ".ItemClick");
    EXPECT_EQ(p.calls, want) << c.answer;
    EXPECT_EQ(chosen ? chosen->Name() : std::string(), c.clicked ? c.clicked : "");
  }
}

// The headless menu takes its choice from the answer script: "menu <caption>" matches ignoring
// case and '&', and "#1" picks by position. An exhausted script or a separator gives -1. Each call
// writes a journal line with the captions joined by '|', x, y and the chosen caption.
TEST(PoolForm, HeadlessMenusAndWindowMenusJournalAndTakeTheScript) {
  wyx::test::TempDir dir("wyx_ui_menus");
  std::string journal = (dir / "journal.txt").string();
  Journal::Process().SetPath(journal);
  SetServices(HeadlessServices());
  AnswerScript::Process().Load({"menu entire feature will be unavailable"});
  auto& menu = *Services().popup_menu;
  std::vector<MenuEntry> items = {{"&Install", true, false}, {"-", true, false}, {"Entire feature will be &unavailable", true, false}};
  EXPECT_EQ(menu.Popup(0, items, 5, 6), 2);
  EXPECT_EQ(menu.Popup(0, items, 5, 6), -1) << "no line left: dismissed";
  AnswerScript::Process().Load({"menu #1"});
  EXPECT_EQ(menu.Popup(0, items, 5, 6), -1) << "a separator is not chosen";
  Services().system_menu->AddItem(0, 314, "About...");
  std::ifstream in(journal);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "POPUPMENU\t&Install|-|Entire feature will be &unavailable\t5\t6\tEntire feature will be &unavailable\n"
            "POPUPMENU\t&Install|-|Entire feature will be &unavailable\t5\t6\t\n"
            "POPUPMENU\t&Install|-|Entire feature will be &unavailable\t5\t6\t\n"
            "SYSMENU\t314\tAbout...\n");
  // Clears the journal path so no later test writes into this temporary folder.
  Journal::Process().SetPath("");
}

// Hint sets the tray tip, a balloon is recorded as "title|hint", and Visible false hides the tray
// icon.
TEST(PoolForm, TheTrayIconDrivesTheTrayService) {
  PoolFixture p;
  EXPECT_TRUE(p.fakes.tray->visible) << "shown once loaded";
  EXPECT_EQ(p.fakes.tray->tip, "Keyrook Setup");
  Component& tray = *p.pool->FindComponent("Tray");
  tray.SetProperty("Hint", "Installing");
  EXPECT_EQ(p.fakes.tray->tip, "Installing");
  ShowBalloonHint(tray);
  EXPECT_EQ(p.fakes.tray->balloons, (std::vector<std::string>{"Setup|Still working"}));
  tray.SetBool("Visible", false);
  EXPECT_FALSE(p.fakes.tray->visible);
}

// In L each item keeps its own selection, and ItemIndex follows the last one selected (2). Index 3
// throws std::out_of_range, and new items clear the selection. Single-select S derives its
// selection from ItemIndex and holds at most one item.
TEST(ListBoxes, MultiSelectionKeepsEveryItemsState) {
  auto f = Dialog("  object L: TListBox\n    MultiSelect = True\n    Items.Strings = (\n      'a'\n      'b'\n      'c')\n  end\n"
                  "  object S: TListBox\n    ItemIndex = 1\n    Items.Strings = (\n      'a'\n      'b')\n  end\n");
  Component& l = *f->FindComponent("L");
  l.SetSelected(0, true);
  l.SetSelected(2, true);
  EXPECT_EQ(l.SelectedItems(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(l.GetString("ItemIndex"), "2");
  l.SetSelected(0, false);
  EXPECT_EQ(l.SelectedItems(), (std::vector<std::string>{"c"}));
  EXPECT_THROW(l.SetSelected(3, true), std::out_of_range);
  l.SetStrings("Items", {"x", "y"});
  EXPECT_TRUE(l.SelectedItems().empty()) << "new items, no selection";
  Component& single = *f->FindComponent("S");
  EXPECT_EQ(single.SelectedItems(), (std::vector<std::string>{"b"}));
  single.SetSelected(0, true);
  EXPECT_EQ(single.SelectedItems(), (std::vector<std::string>{"a"})) << "one item at most";
}

// Setting FileName points Directory at the folder part. At a drive root the trailing backslash
// stays, as "D:\".
TEST(FileLists, AFileNamePointsTheListAtItsFolder) {
  auto f = Dialog("  object F: TFileListBox\n    Directory = 'C:\\'\n  end\n");
  Component& files = *f->FindComponent("F");
  files.SetProperty("FileName", "C:\\Program Files\\Maker\\readme.txt");
  EXPECT_EQ(files.GetString("Directory"), "C:\\Program Files\\Maker");
  EXPECT_EQ(files.GetString("FileName"), "C:\\Program Files\\Maker\\readme.txt");
  files.SetProperty("FileName", "D:\\setup.ini");
  EXPECT_EQ(files.GetString("Directory"), "D:\\");
}

// The refresh handler is bound before the source is set, so loading fires it with delay 3 and the
// URL. ClickHotSpot returns the handler's handled flag, which is set only for http links. The
// title is trimmed, and a page without a title gives an empty one.
TEST(HtmlViewers, TitleMetaRefreshAndLinks) {
  auto f = Dialog("  object htmlLite1: THTMLViewer\n  end\n");
  std::vector<std::string> seen;
  f->PublishHandler("htmlLite1HotSpotClick", [&](Component&, EventArgs& a) {
    seen.push_back("link " + a.text);
    a.handled = a.text.rfind("http", 0) == 0;
  });
  f->PublishHandler("htmlLite1MetaRefresh", [&](Component&, EventArgs& a) {
    seen.push_back("refresh " + std::to_string(a.x) + " " + a.text);
  });
  Component& v = *f->FindComponent("htmlLite1");
  v.BindEvent("OnHotSpotClick", "htmlLite1HotSpotClick");
  v.BindEvent("OnMetaRefresh", "htmlLite1MetaRefresh");
  v.SetProperty("DocumentSource", "<html><head><TITLE> Welcome </TITLE>"
                                  "<meta http-equiv=\"Refresh\" content=\"3; URL=next.htm\"></head><body>Hi</body></html>");
  EXPECT_EQ(v.GetString("DocumentTitle"), "Welcome");
  EXPECT_TRUE(ClickHotSpot(v, "http://example.invalid/"));
  EXPECT_FALSE(ClickHotSpot(v, "page2.htm"));
  v.SetProperty("DocumentSource", "<p>no title</p>");
  EXPECT_EQ(v.GetString("DocumentTitle"), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"refresh 3 next.htm", "link http://example.invalid/", "link page2.htm"}));
}

// The model stores these values as given, and an unset GlassFrame.Left reads its default "0".
TEST(ProgressAndGlass, TheModelKeepsEveryValue) {
  auto f = Dialog("  object P: TProgressBar\n    Style = pbstMarquee\n  end\n",
                  "  GlassFrame.Enabled = True\n  GlassFrame.Bottom = 40\n  GlassFrame.SheetOfGlass = True\n");
  EXPECT_EQ(f->FindComponent("P")->GetString("Style"), "pbstMarquee");
  EXPECT_EQ(f->GetString("GlassFrame.Enabled"), "True");
  EXPECT_EQ(f->GetString("GlassFrame.Bottom"), "40");
  EXPECT_EQ(f->GetString("GlassFrame.Left"), "0");
  EXPECT_EQ(f->GetString("GlassFrame.SheetOfGlass"), "True");
}

}  // namespace
}  // namespace wyx::ui
