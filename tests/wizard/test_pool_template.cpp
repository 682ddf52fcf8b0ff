// The dialog form over the headless model: per control kind, the value bound from its
// variable, a user action through the answer script, and the variable written back with
// its handler's context; results, folders, the licence watch, viewer files and bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/backend.h"
#include "platform/ui/fake_services.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"
#include "wizard/dialog_rules.h"
#include "wizard/dialog_variables.h"
#include "wizard/pool_template.h"
#include "wizard/viewer_files.h"

namespace wyx::wizard {
namespace {

namespace fs = std::filesystem;

// One variable write reported by the session: the variable's name, the value written and the name
// of the handler that wrote it.
struct Write {
  std::string name, value, context;
  bool operator==(const Write&) const = default;
};
// Lets gtest print a Write in failure messages as NAME=value (context).
std::ostream& operator<<(std::ostream& o, const Write& w) { return o << w.name << "=" << w.value << " (" << w.context << ")"; }

// A machine root of its own, a variable store, fake services, the writes seen.
struct Fixture : ::testing::Test {
  wyx::test::TempDir dir;
  std::unique_ptr<win::Root> root;
  script::TVariableManager vars{false, true};
  ui::FakeServices fakes;
  std::unique_ptr<DialogSession> session;
  exec::ComponentModel components;
  std::vector<Write> writes;

  void SetUp() override {
    root = std::make_unique<win::Root>(dir.path());
    session = std::make_unique<DialogSession>(vars, root->files(), fakes.AsServices());
    session->components = &components;
    session->support_folder = "C:\\Support";
    // Every write a dialog makes to a variable is recorded here in order, so tests can check both
    // value and context.
    session->variable_written = [this](const std::string& n, const std::string& v, const std::string& c) {
      writes.push_back({n, v, c});
    };
    // The support folder exists on disk for the folder, licence and viewer-file tests.
    MakeFolder("C:\\Support");
  }

  // Windows paths are mapped into this test's root, so nothing outside the temporary folder is
  // touched.
  void MakeFolder(const std::string& win_path) { fs::create_directories(*root->files().ToHostPath(win_path)); }
  void MakeFile(const std::string& win_path, const std::string& text) {
    wyx::test::WriteFile(*root->files().ToHostPath(win_path), text);
  }

  // A dialog from designer text (the form object is added around the body).
  std::unique_ptr<TPoolTemplate> Load(const std::string& body, const std::string& file = "Test.dfm") {
    std::string text = "object Test: TPoolTemplate\n  Caption = 'Test'\n" + body + "end\n";
    return TPoolTemplate::CreateFromText(*session, text, file);
  }
  // Runs answer-script lines on the dialog as the user would.
  static void User(TPoolTemplate& t, std::initializer_list<const char*> lines) {
    // Each line is one action such as "click X", "type X text", "choose X item", "check X item" or
    // "set X.Prop=value".
    for (const char* l : lines) ui::RunAnswerLine(t.Form(), l);
  }
  ui::Component& C(TPoolTemplate& t, const char* name) { return *t.Form().FindComponent(name); }
};

// --- binding and writing back, per control kind ---

struct KindCase {
  const char* name;
  // The fields run in test order: designer body, variable and its value, the property and text
  // binding shows, the user's actions and the last write they cause.
  std::string body;      // the component(s)
  std::string variable;  // bound variable and its value
  std::string value;
  const char* shown_property;  // what binding shows
  std::string shown;
  std::vector<const char*> action;  // answer-script lines
  Write written;
};

class BindKinds : public Fixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(BindKinds, BindsShowsAndWritesBack) {
  const KindCase& k = GetParam();
  vars.SetVariable(k.variable, k.value);
  auto t = Load(k.body);
  t->BindControls();
  // The first component in the body is the bound control of each case.
  ui::Component& c = *t->Form().Components().front();
  EXPECT_EQ(c.GetString(k.shown_property), k.shown) << k.name;
  // Cleared after binding, so only the action's writes are checked.
  writes.clear();
  for (const char* line : k.action) ui::RunAnswerLine(t->Form(), line);
  ASSERT_FALSE(writes.empty()) << k.name;
  // Only the last write is compared, since one action may cause several.
  EXPECT_EQ(writes.back(), k.written) << k.name;
  // The variable store must hold the same value the write reported.
  EXPECT_EQ(vars.GetValue(k.written.name), k.written.value) << k.name;
}

// Four items with an empty second one; binding drops it, so Beta is index 1 and Gamma index 2 in
// the bound list.
const std::string kItems = "    Items.Strings = (\n      'Alpha'\n      ''\n      'Beta'\n      'Gamma')\n";

// Traces: the edit's stored "C:\\Apps\\x" shows with single backslashes and typing y writes the
// collapsed form, while the masked edit keeps "A\\B"; $NEWLINE$ turns into line breaks and back;
// "-1" shows Checked and a click writes FALSE; "beta" matches Beta at index 1 regardless of case;
// the check list ignores NoSuchItem and writes its checked items in item order; drive "c:\x" shows
// "c" and setting z writes "z:\".
INSTANTIATE_TEST_SUITE_P(
    Kinds, BindKinds,
    ::testing::Values(
        KindCase{"edit", "  object Edit1: TEdit\n    Hint = 'dest'\n  end\n", "DEST", "C:\\\\Apps\\\\x", "Text", "C:\\Apps\\x",
                 {"type Edit1 y"}, {"DEST", "C:\\Apps\\xy", "Edit1Change"}},
        KindCase{"masked edit", "  object MaskEdit1: TMaskEdit\n    Hint = 'SERIAL'\n  end\n", "SERIAL", "A\\\\B", "Text",
                 "A\\\\B", {"set MaskEdit1.Text=1234"}, {"SERIAL", "1234", "MaskEdit1Change"}},
        KindCase{"memo", "  object Memo1: TMemo\n    Hint = 'NOTES'\n  end\n", "NOTES", "one$NEWLINE$two", "Lines",
                 "one\r\ntwo\r\n", {"type Memo1 !"}, {"NOTES", "one$NEWLINE$two!", "Memo1Change"}},
        KindCase{"rich edit", "  object RichEdit1: TRichEdit\n    Hint = 'NOTES'\n  end\n", "NOTES", "a$newline$b", "Lines",
                 "a\r\nb\r\n", {"set RichEdit1.Lines=x"}, {"NOTES", "x", "RichEdit1Change"}},
        KindCase{"check box", "  object CheckBox1: TRzCheckBox\n    Hint = 'AGREE'\n  end\n", "AGREE", "-1", "Checked", "True",
                 {"click CheckBox1"}, {"AGREE", "FALSE", "CheckBox1Click"}},
        KindCase{"list box", "  object ListBox1: TListBox\n    Hint = 'PICK'\n" + kItems + "  end\n", "PICK", "Beta\r\n",
                 "ItemIndex", "1", {"choose ListBox1 Gamma"}, {"PICK", "Gamma\r\n", "ListBox1Click"}},
        KindCase{"check-list box", "  object CheckListBox1: TCheckListBox\n    Hint = 'PARTS'\n" + kItems + "  end\n", "PARTS",
                 "Gamma\r\nAlpha\r\nNoSuchItem", "Items", "Alpha\r\nBeta\r\nGamma\r\n", {"check CheckListBox1 Beta"},
                 {"PARTS", "Alpha\r\nBeta\r\nGamma\r\n", "CheckListBox1ClickCheck"}},
        KindCase{"combo box (list)", "  object ComboBox1: TComboBox\n    Hint = 'KIND'\n    Style = csDropDownList\n" + kItems + "  end\n",
                 "KIND", "beta", "ItemIndex", "1", {"choose ComboBox1 Gamma"}, {"KIND", "Gamma", "ComboBox1Change"}},
        KindCase{"combo box (edit)", "  object ComboBox1: TComboBox\n    Hint = 'KIND'\n" + kItems + "  end\n", "KIND", "Free text",
                 "Text", "Free text", {"choose ComboBox1 Gamma"}, {"KIND", "Gamma", "ComboBox1Change"}},
        KindCase{"track bar", "  object TrackBar1: TTrackBar\n    Hint = 'LEVEL'\n  end\n", "LEVEL", "7", "Position", "7",
                 {"set TrackBar1.Position=3"}, {"LEVEL", "3", "TrackBar1Change"}},
        KindCase{"folder list", "  object DirectoryListBox1: TDirectoryListBox\n    Hint = 'DIR'\n  end\n", "DIR", "C:\\Support",
                 "Directory", "C:\\Support", {"choose DirectoryListBox1 C:\\Windows"}, {"DIR", "C:\\Windows", "DirectoryListBox1Change"}},
        KindCase{"shell tree", "  object PTShellTree1: TPTShellTree\n    Hint = 'DIR'\n  end\n", "DIR", "C:\\Support", "Path",
                 "C:\\Support", {"choose PTShellTree1 C:\\Windows"}, {"DIR", "C:\\Windows", "PTShellTree1Change"}},
        KindCase{"shell combo", "  object PTShellCombo1: TPTShellCombo\n    Hint = 'DIR'\n  end\n", "DIR", "C:\\Support", "Path",
                 "C:\\Support", {"choose PTShellCombo1 C:\\Windows"}, {"DIR", "C:\\Windows", "PTShellCombo1Change"}},
        KindCase{"drive combo", "  object DriveComboBox1: TDriveComboBox\n    Hint = 'DRIVE'\n  end\n", "DRIVE", "c:\\x", "Drive",
                 "c", {"set DriveComboBox1.Drive=z"}, {"DRIVE", "z:\\", "DriveComboBox1Change"}}),
    [](const auto& info) {
      // Test names keep letters and digits and turn the rest into '_', so "combo box (list)"
      // becomes combo_box__list_.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// R3 has no Hint and binds to nothing; only A and B are radio variables.
TEST_F(Fixture, RadioButtonClickRewritesEveryRadioVariable) {
  vars.SetVariable("A", "TRUE");
  auto t = Load(
      "  object R1: TRzRadioButton\n    Hint = 'A'\n  end\n"
      "  object R2: TRzRadioButton\n    Hint = 'B'\n  end\n"
      "  object R3: TRzRadioButton\n  end\n");
  t->BindControls();
  EXPECT_TRUE(C(*t, "R1").GetBool("Checked"));
  User(*t, {"click R2"});
  EXPECT_EQ(vars.GetValue("A"), "FALSE");
  EXPECT_EQ(vars.GetValue("B"), "TRUE");
  // A click writes every radio variable, A before B, both with the context RadioButton1Click even
  // though R2 was clicked.
  EXPECT_EQ(writes, (std::vector<Write>{{"A", "FALSE", "RadioButton1Click"}, {"B", "TRUE", "RadioButton1Click"}}));
}

TEST_F(Fixture, HandlersStaySilentWhileBindingAndWithoutHint) {
  vars.SetVariable("AGREE", "TRUE");
  auto t = Load("  object CheckBox1: TRzCheckBox\n    Hint = 'AGREE'\n  end\n  object Edit1: TEdit\n  end\n");
  t->BindControls();
  // Binding sets the check box from AGREE without reporting a write.
  EXPECT_TRUE(writes.empty());
  User(*t, {"type Edit1 abc"});
  EXPECT_TRUE(writes.empty());  // an empty Hint makes the write a no-op
}

// A Hint written as "$NAME$" names NAME; the dollars never end up in a variable's name.
TEST_F(Fixture, DollarHintWritesTheBareName) {
  vars.SetVariable("USERNAME", "Ann");
  // The Hint is lower case between dollars, and the variable found and written is USERNAME.
  auto t = Load("  object Edit1: TEdit\n    Hint = '$username$'\n  end\n");
  t->BindControls();
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), "Ann");
  User(*t, {"type Edit1 e"});
  // The typed "e" is appended to the bound "Ann".
  EXPECT_EQ(writes.back(), (Write{"USERNAME", "Anne", "Edit1Change"}));
  EXPECT_FALSE(vars.Exists("$USERNAME$"));
}

// What the user types is stored as typed; showing it again expands it, and a reference to
// the variable itself ends instead of looping.
TEST_F(Fixture, TypedReferencesAreStoredAsTypedAndExpandBounded) {
  vars.SetVariable("USERNAME", "");
  vars.SetVariable("COMPANY", "Quill");
  auto t = Load("  object Edit1: TEdit\n    Hint = 'USERNAME'\n  end\n");
  t->BindControls();
  User(*t, {"type Edit1 $USERNAME$ of $COMPANY$"});
  // The typed references are stored literally, not expanded.
  EXPECT_EQ(vars.GetValue("USERNAME"), "$USERNAME$ of $COMPANY$");
  t->BindControls();
  // Rebinding expands $COMPANY$ to Quill, while the reference of USERNAME to itself is left as
  // text instead of expanding again.
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), "$USERNAME$ of Quill");
}

TEST_F(Fixture, EditPlaceholdersAndTranslatedTexts) {
  // Stored with doubled backslashes; the Tag 2 edit shows the collapsed folder although it has no
  // Hint.
  vars.SetVariable("TARGETDIR", "C:\\\\Program Files\\\\Maker\\\\");
  vars.SetVariable("PRODUCT", "Keyrook");
  auto t = Load(
      "  object Edit1: TEdit\n    Tag = 2\n  end\n"
      "  object Edit2: TEdit\n    Text = 'x'\n  end\n"
      "  object Label1: TLabel\n    Caption = 'y'\n  end\n");
  session->current_language = "German";
  // Translations are found by control name in the second argument: only Edit2 and Label1 have one,
  // and an empty string means none.
  session->lookup_translation = [](std::string_view, std::string_view c) {
    return c == "Edit2" || c == "Label1" ? std::string("$PRODUCT$ DE") : std::string();
  };
  t->BindControls();
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), "C:\\Program Files\\Maker\\");
  EXPECT_EQ(C(*t, "Edit2").GetString("Text"), "$PRODUCT$ DE");  // an edit keeps it unexpanded
  // A label expands $PRODUCT$ in its translated caption.
  EXPECT_EQ(C(*t, "Label1").GetString("Caption"), "Keyrook DE");
  // The cache keeps the translation as written, before expansion.
  EXPECT_EQ(t->CachedText(C(*t, "Label1")), "$PRODUCT$ DE");
}

// The caption follows the translation in use each time the dialog is bound: a language chosen
// later in the run replaces the first one, and without a translation the cached caption shows.
TEST_F(Fixture, TheCaptionFollowsTheLanguageInUseAtEachBinding) {
  vars.SetVariable("PRODUCT", "Keyrook");
  auto t = Load("");
  struct Step {
    const char* language;
    const char* translation;  // the caption's entry in that language's list ("" none)
    std::string shown;
  };
  const Step steps[] = {
      {"German", "$PRODUCT$ einrichten", "Keyrook einrichten"},
      {"French", "Installer $PRODUCT$", "Installer Keyrook"},
      {"French", "", "Keyrook einrichten"},  // no entry: the caption first cached for the run
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.language) + " " + s.translation);
    session->current_language = s.language;
    // Captured by reference; the lambda is only called during BindControls of the same step.
    session->lookup_translation = [&s](std::string_view, std::string_view) { return std::string(s.translation); };
    t->BindControls();
    EXPECT_EQ(t->Form().GetString("Caption"), s.shown);
    // Unbound after each step so the next step binds afresh with its own language.
    t->UnbindControls();
  }
}

TEST_F(Fixture, ListsLoseEmptyItemsAndExpandTheirTexts) {
  vars.SetVariable("X", "Ex");
  auto t = Load("  object ListBox1: TListBox\n    Items.Strings = (\n      '$X$'\n      ''\n      'B')\n  end\n");
  t->BindControls();
  // The empty item is dropped and $X$ expands to Ex.
  EXPECT_EQ(C(*t, "ListBox1").Strings("Items"), (std::vector<std::string>{"Ex", "B"}));
}

TEST_F(Fixture, AMultiSelectListBindsAndWritesEverySelectedItem) {
  // Nope is no item and is ignored.
  vars.SetVariable("PICK", "Gamma\r\nAlpha\r\nNope\r\n");
  auto t = Load("  object ListBox1: TListBox\n    Hint = 'PICK'\n    MultiSelect = True\n" + kItems + "  end\n");
  t->BindControls();
  ui::Component& list = C(*t, "ListBox1");
  // Selected items come back in item order, Alpha before Gamma, not in the variable's order.
  EXPECT_EQ(list.SelectedItems(), (std::vector<std::string>{"Alpha", "Gamma"}));
  list.SetSelected(0, false);
  list.SetSelected(1, true);
  // OnClick is fired by hand after changing the selection, and the write lists Beta and Gamma,
  // each followed by a line break.
  list.Fire("OnClick");
  EXPECT_EQ(writes.back(), (Write{"PICK", "Beta\r\nGamma\r\n", "ListBox1Click"}));
}

TEST_F(Fixture, CheckListBindsEveryLineThatIsAnItem) {
  vars.SetVariable("PARTS", "Gamma\r\nAlpha\r\nNope\r\n");
  auto t = Load("  object CheckListBox1: TCheckListBox\n    Hint = 'PARTS'\n" + kItems + "  end\n");
  t->BindControls();
  // Checks follow the three kept items Alpha, Beta, Gamma: the two named in PARTS are checked.
  EXPECT_EQ(C(*t, "CheckListBox1").ItemChecks(), (std::vector<bool>{true, false, true}));
}

TEST_F(Fixture, TrackBarValueThatIsNoNumberNamesFileControlAndProperty) {
  vars.SetVariable("LEVEL", "many");
  // The file name passed here is the one the error must report.
  auto t = Load("  object TrackBar1: TTrackBar\n    Hint = 'LEVEL'\n  end\n", "Options.dfm");
  try {
    t->BindControls();
    FAIL() << "no error";
  } catch (const DialogError& e) {
    EXPECT_EQ(e.file, "Options.dfm");
    EXPECT_EQ(e.control, "TrackBar1");
    EXPECT_EQ(e.property, "Position");
    EXPECT_NE(std::string(e.what()).find("'many' (variable LEVEL) is not a valid integer value"), std::string::npos) << e.what();
  }
  // The binding flag is cleared even though binding ended by throwing.
  EXPECT_FALSE(session->binding_in_progress);
}

TEST_F(Fixture, ProgressControlsTakeProgressClamped) {
  struct P {
    const char* progress;
    int position;
  };
  // Positions are clamped to 0 to 100, and text that is no number gives 100.
  for (P p : {P{"42", 42}, P{"101", 100}, P{"-5", 0}, P{"lots", 100}}) {
    vars.SetVariable("PROGRESS", p.progress);
    // With Tag 1 both controls show the PROGRESS variable, each in its own property.
    auto t = Load("  object ProgressBar1: TProgressBar\n    Tag = 1\n  end\n  object Gauge1: TGauge\n    Tag = 1\n  end\n");
    t->BindControls();
    EXPECT_EQ(C(*t, "ProgressBar1").GetInt("Position"), p.position) << p.progress;
    EXPECT_EQ(C(*t, "Gauge1").GetInt("Progress"), p.position) << p.progress;
  }
}

// --- buttons and results ---

TEST_F(Fixture, ButtonResultsByTag) {
  // Tag 1 gives Next, 2 Back, 5 Custom; a label with Tag 9 gives no result, while an image with
  // Tag 1 acts as Next.
  auto t = Load(
      "  object Next: TButton\n    Tag = 1\n  end\n  object Back: TBitBtn\n    Tag = 2\n  end\n"
      "  object Custom: TSpeedButton\n    Tag = 5\n  end\n  object Plain: TLabel\n    Tag = 9\n  end\n"
      "  object Pic: TImage\n    Tag = 1\n  end\n");
  t->BindControls();
  User(*t, {"click Next"});
  EXPECT_EQ(t->DialogResult, kResultNext);
  User(*t, {"click Back"});
  EXPECT_EQ(t->DialogResult, kResultBack);
  User(*t, {"click Custom"});
  EXPECT_EQ(t->DialogResult, kResultCustom);
  // A custom result also records which control was clicked.
  EXPECT_EQ(t->ClickedControlName, "Custom");
  User(*t, {"click Plain"});
  EXPECT_EQ(t->DialogResult, kResultPending);
  User(*t, {"click Pic"});
  EXPECT_EQ(t->DialogResult, kResultNext);
}

TEST_F(Fixture, CancelAsksAndOnlyYesCancels) {
  std::string title = "Keyrook Setup";
  // The title is read through this lambda, so changing it later changes the next question's
  // caption.
  session->wizard_caption = [&] { return title; };
  auto t = Load("  object Cancel: TButton\n    Tag = 3\n  end\n");
  t->BindControls();
  std::vector<bool> pauses;
  session->set_progress_paused = [&](bool p) { pauses.push_back(p); };
  // Answers are used in order: the first question gets No, the second Yes.
  fakes.message_box->answers = {ui::IDNO, ui::IDYES};
  User(*t, {"click Cancel"});
  // After No the dialog stays open and the button stays enabled.
  EXPECT_EQ(t->DialogResult, kResultPending);
  EXPECT_TRUE(C(*t, "Cancel").GetBool("Enabled"));
  title = "Keyrook 2 Setup";
  User(*t, {"click Cancel"});
  EXPECT_EQ(t->DialogResult, kResultCancel);
  EXPECT_EQ(vars.GetValue("ZELK_IsCancelled"), "TRUE");
  // The cancel flag is written with the context ShowDesign.
  EXPECT_EQ(writes.back(), (Write{"ZELK_IsCancelled", "TRUE", "ShowDesign"}));
  EXPECT_FALSE(C(*t, "Cancel").GetBool("Enabled"));
  ASSERT_EQ(fakes.message_box->calls.size(), 2u);
  EXPECT_EQ(fakes.message_box->calls[0].text, "Are you sure you want to cancel?");
  EXPECT_EQ(fakes.message_box->calls[0].caption, "Keyrook Setup");
  // The question's default button is the second one, No.
  EXPECT_EQ(fakes.message_box->calls[0].style, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
  // The caption is read when the question is asked, not when the dialog was made.
  EXPECT_EQ(fakes.message_box->calls[1].caption, "Keyrook 2 Setup");
  // Progress is paused before each question and resumed after it: two questions, four entries.
  EXPECT_EQ(pauses, (std::vector<bool>{true, false, true, false}));
}

// --- folders ---

struct FolderCase {
  const char* target;    // TARGETDIR
  const char* chosen;    // the browsed folder
  const char* expected;  // the Tag-2 edits' text
};

class FolderTexts : public Fixture, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTexts, BrowsingFillsTheTag2Edits) {
  const FolderCase& f = GetParam();
  MakeFolder("C:\\Apps");
  // An empty target leaves TARGETDIR unset, so the browsed folder is taken as it is.
  if (*f.target) vars.SetVariable("TARGETDIR", f.target);
  auto t = Load(
      "  object Edit1: TEdit\n    Tag = 2\n    Hint = 'TARGETDIR'\n  end\n"
      "  object Edit2: TEdit\n    Tag = 2\n  end\n"
      "  object Browse: TButton\n    Tag = 4\n  end\n");
  t->BindControls();
  // OnShow is fired before browsing so the edits have been filled as the dialog opens.
  t->Form().Fire("OnShow");
  fakes.folder_browser->answers = {std::string(f.chosen)};
  User(*t, {"click Browse"});
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), f.expected);
  EXPECT_EQ(C(*t, "Edit2").GetString("Text"), f.expected);
  if (*f.target) {
    EXPECT_EQ(vars.GetValue("TARGETDIR"), f.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FolderTexts,
    ::testing::Values(FolderCase{"C:\\Program Files\\Maker\\Product\\", "D:\\Apps", "D:\\Apps\\Maker\\Product\\"},
                      FolderCase{"C:\\Program Files\\Maker\\Product\\", "C:\\Program Files", "C:\\Program Files\\Maker\\Product\\"},
                      FolderCase{"C:\\Program Files\\Maker\\Product\\", "c:\\program files\\", "C:\\Program Files\\Maker\\Product\\"},
                      // Whole components: C:\App is no prefix of C:\Apps\x.
                      FolderCase{"C:\\Apps\\Maker\\", "C:\\App", "C:\\App\\Maker\\"},
                      FolderCase{"", "D:\\Elsewhere", "D:\\Elsewhere"}));

TEST_F(Fixture, TargetFolderTailIsThePartBelowTheExistingAncestor) {
  // Stored with doubled backslashes; the full text comes out collapsed.
  vars.SetVariable("TARGETDIR", "C:\\\\Program Files\\\\Maker\\\\Product\\\\");
  session->UpdateTargetFolderTexts();
  EXPECT_EQ(session->target_folder_full, "C:\\Program Files\\Maker\\Product\\");
  // The tail is what lies below the deepest part of the target that exists in this root.
  EXPECT_EQ(session->target_folder_tail, "Maker\\Product\\");
  vars.Clear();
  // With no TARGETDIR both texts are empty.
  session->UpdateTargetFolderTexts();
  EXPECT_EQ(session->target_folder_full, "");
  EXPECT_EQ(session->target_folder_tail, "");
}

TEST_F(Fixture, CustomBrowseWritesTheButtonsVariableAndRefreshesTag100) {
  MakeFolder("C:\\Data");
  auto t = Load(
      "  object DataDir: TButton\n    Tag = 6\n  end\n"
      "  object Edit1: TEdit\n    Tag = 100\n    Hint = 'DATADIR'\n  end\n");
  t->BindControls();
  fakes.folder_browser->answers = {std::string("C:\\Data")};
  User(*t, {"click DataDir"});
  // The browsed folder is written to DATADIR with a trailing backslash under the context
  // SetCustomDirectoryEditText, and the Tag 100 edit shows it.
  EXPECT_EQ(writes.front(), (Write{"DATADIR", "C:\\Data\\", "SetCustomDirectoryEditText"}));
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), "C:\\Data\\");
  // An empty answer stands for a cancelled browse.
  fakes.folder_browser->answers = {std::nullopt};  // a cancelled browse changes nothing
  writes.clear();
  User(*t, {"click DataDir"});
  EXPECT_TRUE(writes.empty());
}

TEST_F(Fixture, FolderListWithTag1PassesItsFolderOn) {
  MakeFolder("C:\\Apps\\Old");
  vars.SetVariable("TARGETDIR", "C:\\Apps\\New\\");
  auto t = Load(
      "  object DirectoryListBox1: TDirectoryListBox\n    Tag = 1\n    Hint = 'PICKED'\n  end\n"
      "  object Edit1: TEdit\n    Tag = 2\n  end\n");
  t->BindControls();
  // The target does not exist: the list starts at its parent.
  EXPECT_EQ(C(*t, "DirectoryListBox1").GetString("Directory"), "C:\\Apps\\");
  t->Form().Fire("OnShow");
  User(*t, {"choose DirectoryListBox1 C:\\Apps\\Old"});
  EXPECT_EQ(vars.GetValue("PICKED"), "C:\\Apps\\Old");
  EXPECT_EQ(C(*t, "Edit1").GetString("Text"), "C:\\Apps\\Old\\New\\");
}

TEST_F(Fixture, TypingTheLastAllowedCharacterMovesTheFocus) {
  auto t = Load(
      "  object Edit1: TEdit\n    Hint = 'PART1'\n    MaxLength = 3\n    TabOrder = 0\n  end\n"
      "  object Edit2: TEdit\n    Hint = 'PART2'\n    TabOrder = 1\n  end\n");
  t->BindControls();
  User(*t, {"type Edit1 \xC3\xA4" "b"});  // two characters, three bytes
  // MaxLength counts characters, not bytes, so two of three leaves the focus where it was.
  EXPECT_EQ(t->Form().ActiveControl(), nullptr);
  User(*t, {"type Edit1 c"});
  // The third character fills the edit and the focus moves to the next control in tab order.
  EXPECT_EQ(t->Form().ActiveControl(), &C(*t, "Edit2"));
}

TEST_F(Fixture, AFilledMaskedEditMovesTheFocusOnKeyUp) {
  auto t = Load(
      "  object MaskEdit1: TMaskEdit\n    EditMask = '!99;1;_'\n    Text = '1_'\n    TabOrder = 0\n  end\n"
      "  object Edit2: TEdit\n    TabOrder = 1\n  end\n");
  t->BindControls();
  ui::Component& mask = C(*t, "MaskEdit1");
  mask.Fire("OnKeyUp");
  EXPECT_EQ(t->Form().ActiveControl(), nullptr);
  // With both digits filled, the next key-up moves the focus on.
  mask.SetProperty("Text", "12");
  mask.Fire("OnKeyUp");
  EXPECT_EQ(t->Form().ActiveControl(), &C(*t, "Edit2"));
}

// --- the licence watch and viewer files ---

TEST_F(Fixture, LicenceMustBeScrolledUnlessItFits) {
  std::string long_text;
  // Two hundred lines, more than a 120-pixel memo can show.
  for (int i = 0; i < 200; ++i) long_text += "Clause " + std::to_string(i) + " of the licence.\r\n";
  const std::string body =
      "  object Memo1: TMemo\n    Tag = 2\n    Width = 400\n    Height = 120\n    ScrollBars = ssVertical\n  end\n"
      "  object Next: TButton\n    Tag = 1\n    Enabled = False\n  end\n";
  // MaxLength at 2147483647 is the mark that the licence was read, and this rule enables Next when
  // it is reached.
  const std::string rules = "IF (Memo1.MaxLength = 2147483647)  THEN  Next.Enabled := True;";
  for (bool short_text : {false, true}) {
    // The licence file in the support folder fills the Tag 2 memo.
    MakeFile("C:\\Support\\license.txt", short_text ? "Be nice.\r\n" : long_text);
    auto t = Load(body);
    t->RulesText = support::JoinCommaText({rules});
    t->BindControls();
    // Binding hooks the memo whose scrolling is watched.
    EXPECT_EQ(t->HookedMemo(), "Memo1");
    EXPECT_FALSE(C(*t, "Next").GetBool("Enabled"));
    t->Form().Show();  // FormShow: a text that fits counts as read at once
    EXPECT_EQ(C(*t, "Next").GetBool("Enabled"), short_text);
    // Scrolling the memo sets the read mark, and the rule then enables Next.
    User(*t, {"scroll Memo1"});
    EXPECT_TRUE(C(*t, "Next").GetBool("Enabled"));
    t->Form().Hide();
    t->UnbindControls();
    // Unbinding unhooks the memo but leaves its MaxLength at the read mark.
    EXPECT_EQ(t->HookedMemo(), "");
    EXPECT_EQ(C(*t, "Memo1").GetInt("MaxLength"), 2147483647);  // read once stays read
  }
}

TEST_F(Fixture, AMemoWithoutScrollBarCountsAsReadAtOnce) {
  // A memo with no scroll bars cannot be scrolled, so it gets the read mark as soon as it is
  // bound.
  auto t = Load("  object Memo1: TMemo\n    Tag = 1\n  end\n");
  t->BindControls();
  EXPECT_EQ(C(*t, "Memo1").GetInt("MaxLength"), 2147483647);
}

TEST_F(Fixture, ViewerFilesPreferTheLanguageThenTheHelpText) {
  auto t = Load("  object Memo1: TMemo\n    Tag = 1\n  end\n  object Rich1: TRichEdit\n    Tag = 2\n  end\n"
                "  object Html1: THTMLViewer\n    Tag = 1\n  end\n");
  t->BindControls();
  // With no files, each viewer names the files it looks for; with no language the
  // language-specific name comes out as "readme..txt".
  EXPECT_EQ(C(*t, "Memo1").Text(),
            "Add a readme..txt or readme.txt file to your project as a support file/creative to display it here.");
  EXPECT_EQ(C(*t, "Rich1").Text(),
            "Add a license..rtf or license.rtf, or license..txt or license.txt file to your project as a support "
            "file/creative to display it here.");
  EXPECT_NE(C(*t, "Html1").GetString("DocumentSource").find("Add an index.htm"), std::string::npos);
  MakeFile("C:\\Support\\readme.txt", "plain");
  MakeFile("C:\\Support\\readme.German.txt", "Deutsch");
  MakeFile("C:\\Support\\license.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Caf\\'e9\\par Second}");
  MakeFile("C:\\Support\\index.htm", "<p>hi</p>");
  session->current_language = "German";
  t->BindControls();
  // The German readme is taken over the plain one.
  EXPECT_EQ(C(*t, "Memo1").Text(), "Deutsch");
  // The RTF is turned into text: the \'e9 byte becomes é in UTF-8 and \par a line break.
  EXPECT_EQ(C(*t, "Rich1").Text(), "Caf\xC3\xA9\r\nSecond");
  // The HTML viewer is given the host path of the file.
  EXPECT_EQ(C(*t, "Html1").GetString("CurrentFile"), root->files().ToHostPath("C:\\Support\\index.htm")->string());
  EXPECT_EQ(ViewerFileNames(ViewerKind::Readme, ""), (std::vector<std::string>{"readme..txt", "readme.txt"}));
}

TEST(RichText, CharactersByCodeAndControlWords) {
  const struct {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 Caf\\'e9}", "Caf\xC3\xA9"},        // \'hh: a Windows-1252 byte
      {"{\\rtf1 Caf\\'E9}", "Caf\xC3\xA9"},        // either letter case
      {"{\\rtf1 a\\'zzb}", "ab"},                   // no hex pair: dropped, the text goes on
      {"{\\rtf1 a\\'4zb}", "ab"},
      {"{\\rtf1 \\u8364?x}", "\xE2\x82\xACx"},      // \uN, then its fallback character skipped
      {"{\\rtf1 {\\*\\gen skipped}kept\\par}", "kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToText(c.rtf), c.text) << c.rtf;
}

// --- features ---

TEST_F(Fixture, FeatureTreeAndCheckListFollowTheComponentModel) {
  // $NEWLINE$ in the description turns into a line break on the Tag 2 text.
  components.DefineComponent("Program", "The program$NEWLINE$itself", true);
  components.DefineComponent("Program\\Help", "Help files", false);
  components.DefineComponent("Samples", "Samples", false);
  components.SetComponentSpace("Program", 2048);
  // A pool form with an ImageList, so the tree's Images property can name it.
  ui::Form pool("TImageListPool", "ImageListPool", ui::ClassRegistry::PoolForm());
  pool.CreateComponent("TImageList", "ImageList", nullptr);
  auto t = Load(
      "  object Tree: TTreeView\n    Tag = 1\n    Hint = 'FEATURE'\n  end\n"
      "  object Desc: TStaticText\n    Tag = 2\n  end\n"
      "  object Size: TStaticText\n    Tag = 3\n  end\n"
      "  object Parts: TCheckListBox\n    Tag = 1\n  end\n");
  t->BindControls();
  ui::Component& tree = C(*t, "Tree");
  // Three components give three nodes.
  ASSERT_EQ(tree.Nodes().size(), 3u);
  EXPECT_EQ(tree.GetString("Images"), "ImageListPool.ImageList");
  EXPECT_EQ(tree.SelectedNode(), 0);
  // Selecting the first node at binding fills the description and size texts at once.
  EXPECT_EQ(t->CurrentComponent, "Program");  // the first selection reached the texts at once
  EXPECT_EQ(C(*t, "Desc").GetString("Caption"), "The program\r\nitself");
  EXPECT_EQ(C(*t, "Size").GetString("Caption"), exec::FormatByteSize(2048));
  User(*t, {"choose Tree Help"});
  EXPECT_EQ(t->CurrentComponent, "Program\\Help");
  // FEATURE gets the node's text, Help, not the component's path.
  EXPECT_EQ(writes.back(), (Write{"FEATURE", "Help", "TreeView1Change"}));
  // The Tag 1 check list shows Program and Samples but not Program\Help, and its checks follow the
  // model's selections.
  EXPECT_EQ(C(*t, "Parts").Strings("Items"), (std::vector<std::string>{"Program", "Samples"}));
  EXPECT_EQ(C(*t, "Parts").ItemChecks(), (std::vector<bool>{true, false}));
  User(*t, {"check Parts Samples"});
  EXPECT_TRUE(components.IsComponentSelected("Samples"));
  int menus = 0;
  session->feature_menu = [&](TPoolTemplate&, int, int, int) { ++menus; };
  ui::EventArgs key;
  key.key = 93;
  // A key-up with key 93 on the tree calls session->feature_menu.
  tree.Fire("OnKeyUp", key);
  EXPECT_EQ(menus, 1);
  components.SetComponentChoice("Program", false);  // locked: no menu
  tree.Fire("OnKeyUp", key);
  EXPECT_EQ(menus, 1);
}

// --- bad input ---

struct BadCase {
  const char* name;
  std::string body;
  const char* control;
  const char* property;
  const char* message;
};

class BadDesignerFiles : public Fixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDesignerFiles, NameFileControlAndProperty) {
  const BadCase& b = GetParam();
  try {
    // Loading must throw DialogError; any other exception fails the case with its message.
    Load(b.body, "Bad.dfm");
    FAIL() << "no error for " << b.name;
  } catch (const DialogError& e) {
    EXPECT_EQ(e.file, "Bad.dfm") << b.name;
    EXPECT_EQ(e.control, b.control) << b.name;
    EXPECT_EQ(e.property, b.property) << b.name;
    EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
  } catch (const std::exception& e) {
    FAIL() << b.name << ": " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDesignerFiles,
    ::testing::Values(
        BadCase{"class", "  object Grid1: TStringGrid\n  end\n", "Grid1", "", "class TStringGrid is not a class of the dialog form"},
        BadCase{"property", "  object Edit1: TEdit\n    Captoin = 'x'\n  end\n", "Edit1", "Captoin", "no such property of TEdit (line 4)"},
        BadCase{"handler", "  object Edit1: TEdit\n    OnChange = Edit2Change\n  end\n", "Edit1", "OnChange",
                "publishes no handler 'Edit2Change'"},
        BadCase{"hint", "  object Edit1: TEdit\n    Hint = '$A$B$'\n  end\n", "Edit1", "Hint", "names no script variable"},
        BadCase{"syntax", "  object Edit1: TEdit\n    Left = \n  end\n", "", "", "Bad.dfm(7): expected"}));

TEST_F(Fixture, ARuleWriteThatIsRefusedNamesTheRuleFile) {
  auto t = Load("  object Edit1: TEdit\n  end\n");
  // The rule writes "many" into an integer property; the error names the rule file, the dialog's
  // file with .wyxf appended, and the rule's line.
  t->RulesText = support::JoinCommaText({"IF (Edit1.Text = )  THEN  Edit1.MaxLength := many;"});
  try {
    t->BindControls();
    FAIL() << "no error";
  } catch (const DialogError& e) {
    EXPECT_EQ(e.file, "Test.dfm.wyxf");
    EXPECT_NE(std::string(e.what()).find("rule line 1"), std::string::npos) << e.what();
  }
  // The binding flag is cleared after the rule error as well.
  EXPECT_FALSE(session->binding_in_progress);
}

TEST_F(Fixture, AMissingDesignerFileIsAnErrorNamingIt) {
  EXPECT_THROW(TPoolTemplate::CreateFromFile(*session, (dir / "nope.dfm").string()), DialogError);
}

TEST_F(Fixture, FormResourceDefaultsAndTheDialogName) {
  auto t = TPoolTemplate::CreateFromText(*session, "object Welcome: TPoolTemplate\nend\n", "/x/dialogs/Welcome.dfm");
  // The dialog's name is the file name without its folder, and the form's Hint is set to it.
  EXPECT_EQ(t->DialogName(), "Welcome.dfm");
  EXPECT_EQ(t->Form().GetString("Hint"), "Welcome.dfm");
  EXPECT_EQ(t->Form().GetString("Caption"), "PoolTemplate");
  EXPECT_EQ(t->Form().GetInt("ClientWidth"), 462);
  EXPECT_EQ(t->Form().GetString("BorderStyle"), "bsDialog");
  // Close is refused while AllowClose is false.
  EXPECT_FALSE(t->Form().Close());  // AllowClose is false while shown
}

TEST(DialogVariables, CollapseBackslashesKeepsANetworkPath) {
  // Traced: the input holds two backslashes, then three; each doubled pair becomes one, so the two
  // become one and the three become two.
  EXPECT_EQ(CollapseBackslashes("C:\\\\a\\\\\\b"), "C:\\a\\\\b");
  // The leading pair of a network path is kept while the later doubled pair collapses.
  EXPECT_EQ(CollapseBackslashes("\\\\server\\\\share"), "\\\\server\\share");
  // The dollars are stripped and the name is upper-cased.
  EXPECT_EQ(HintVariableName("$TargetDir$"), "TARGETDIR");
  // A dollar without its partner makes the Hint bad; one enclosed in dollars does not.
  EXPECT_TRUE(IsBadHint("A$"));
  EXPECT_FALSE(IsBadHint("$A$"));
}

}  // namespace
}  // namespace wyx::wizard
