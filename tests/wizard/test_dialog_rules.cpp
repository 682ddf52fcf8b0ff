// Dialog rules: positional parse, the rule edge cases, value resolution, the bounded passes
// of one application, rule files read in the setup's code page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/dfm.h"
#include "wizard/dialog_rules.h"
#include "tests/support/temp_dir.h"

namespace wyx::wizard {
namespace {

// The form every Dialog loads: CheckBox1's OnClick names the handler that Dialog publishes.
// Button1 starts disabled, Memo1's MaxLength starts at 0, and Label1's Caption 'x' and Edit1's
// Text are the values that the rule tests match and copy.
const char* kDialog = R"(object Dlg: TForm
  object CheckBox1: TRzCheckBox
    Caption = 'Accept'
    OnClick = CheckBox1Click
  end
  object Button1: TButton
    Caption = 'Next'
    Enabled = False
  end
  object Edit1: TEdit
    Text = 'C:\Apps'
  end
  object Label1: TLabel
    Caption = 'x'
  end
  object Memo1: TMemo
    MaxLength = 0
  end
end
)";

// Couples one loaded form to a rule text. The handler is published before kDialog is loaded,
// because kDialog's OnClick line names it. Each click applies whatever `rules` holds at that
// moment.
struct Dialog {
  ui::Form form;
  std::string rules;
  int clicks = 0;
  int passes = 0;  // of the outermost application the last click started
  Dialog() {
    form.PublishHandler("CheckBox1Click", [this](ui::Component&, ui::EventArgs&) {
      ++clicks;
      // A nested call made by a rule's own write returns zero here, so only the application that
      // actually ran records its pass count.
      if (int n = ApplyDialogRules(form, rules)) passes = n;
    });
    ui::LoadDfm(form, ui::ParseDfmText(kDialog, "dlg.dfm"), "dlg.dfm");
  }
  // FindComponent's result is dereferenced without a check, so only names present in kDialog may
  // be passed.
  ui::Component& C(const char* name) { return *form.FindComponent(name); }
};

TEST(ParseRuleTest, Positional) {
  struct Case { const char* line; Rule r; };
  // Each expected Rule lists negated, comp1, prop1, value1, comp2, prop2 and value2 in that order.
  // The fields that a short line never reaches stay empty, as the last cases show.
  const Case cases[] = {
      {"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
       {false, "CheckBox1", "Checked", "True", "Button1", "Enabled", "True"}},
      {"IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False; trailing ignored",
       {true, "CheckBox1", "Checked", "True", "Button1", "Enabled", "False"}},
      {"IF (Edit1.Text = )  THEN  Label1.Caption := Edit1.Text;",
       {false, "Edit1", "Text", "", "Label1", "Caption", "Edit1.Text"}},
      // One space before THEN: no separator, Value1 empty and the rest misread.
      {"IF (CheckBox1.Checked = True) THEN  Button1.Enabled := True;",
       {false, "CheckBox1", "Checked", "", "N  Button1", "Enabled", "True"}},
      // " <> " inside Value2 makes the whole rule negated (and " <> " is then the operator).
      {"IF (CheckBox1.Checked = True)  THEN  Label1.Caption := a <> b;",
       {true, "CheckBox1", "Checked = True)  THEN  Label1.Caption := a", "", "", "", ""}},
      {"", {}},
      {"IF (", {}},
      {"IF (X", {false, "", "", "", "", "", ""}},
      {"IF (A.B = C", {false, "A", "B", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    Rule r = ParseRule(c.line);
    // Each field is checked on its own, with the line as context, so a failure names both the
    // field and the rule.
    EXPECT_EQ(r.negated, c.r.negated) << c.line;
    EXPECT_EQ(r.comp1, c.r.comp1) << c.line;
    EXPECT_EQ(r.prop1, c.r.prop1) << c.line;
    EXPECT_EQ(r.value1, c.r.value1) << c.line;
    EXPECT_EQ(r.comp2, c.r.comp2) << c.line;
    EXPECT_EQ(r.prop2, c.r.prop2) << c.line;
    EXPECT_EQ(r.value2, c.r.value2) << c.line;
  }
}

TEST(ApplyRules, EnableDisablePairFollowsTheCheckBox) {
  Dialog d;
  d.rules = support::JoinCommaText({"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
                         "IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;"});
  // The box is still unchecked here, so only the <> rule fires and Button1 stays False.
  ApplyDialogRules(d.form, d.rules);
  EXPECT_EQ(d.C("Button1").GetProperty("Enabled"), "False");
  d.C("CheckBox1").SetBool("Checked", true);  // OnClick applies the rules
  EXPECT_EQ(d.C("Button1").GetProperty("Enabled"), "True");
  d.C("CheckBox1").SetBool("Checked", false);
  EXPECT_EQ(d.C("Button1").GetProperty("Enabled"), "False");
}

TEST(ApplyRules, ValuesResolveReferencesAndCompareExactly) {
  Dialog d;
  // Label1's Caption is 'x' from kDialog, so the condition holds. Edit1.Text names a component
  // property, so it resolves to that component's current text.
  ApplyDialogRules(d.form, support::JoinCommaText({"IF (Label1.Caption = x)  THEN  Label1.Caption := Edit1.Text;"}));
  EXPECT_EQ(d.C("Label1").GetString("Caption"), "C:\\Apps");
  // 1.0 names no component: it stays as written. Names ignore case, values do not.
  ApplyDialogRules(d.form, support::JoinCommaText({"IF (label1.CAPTION <> 1.0)  THEN  Edit1.Text := 1.0;",
                                        "IF (Button1.Enabled = false)  THEN  Edit1.Text := lower;",
                                        "IF (Button1.Enabled = False)  THEN  Label1.Caption := Button1.Enabled;"}));
  // label1.CAPTION finds Label1, whose caption is now C:\Apps and differs from 1.0, so Edit1 gets
  // the literal. 'false' does not equal Button1's 'False', so 'lower' is never written.
  EXPECT_EQ(d.C("Edit1").GetString("Text"), "1.0");
  // The third rule copies Button1.Enabled, which reads back as the string False.
  EXPECT_EQ(d.C("Label1").GetString("Caption"), "False");
  EXPECT_EQ(ResolveRuleValue(d.form, "Edit1.Font.Name"), "Edit1.Font.Name") << "nested properties are out of reach";
  EXPECT_EQ(ResolveRuleValue(d.form, "Dlg.Caption"), "Dlg.Caption") << "the form is not among its components";
  // A property the component lacks and a component the form lacks both read as an empty string
  // rather than failing.
  EXPECT_EQ(GetComponentProperty(d.form, "Edit1", "OnChange"), "");
  EXPECT_EQ(GetComponentProperty(d.form, "Nobody", "Text"), "");
}

TEST(ApplyRules, ScrollWatchLineAndEmptyLines) {
  Dialog d;
  // The leading empty line must be skipped without error. 2147483647 is the largest 32-bit int.
  std::string rules = support::JoinCommaText({"", "IF (Memo1.MaxLength = 2147483647)  THEN  Button1.Enabled := True;"});
  ApplyDialogRules(d.form, rules);
  // MaxLength is still 0 from kDialog, so the first application leaves Button1 disabled.
  EXPECT_FALSE(d.C("Button1").GetBool("Enabled"));
  d.C("Memo1").SetInt("MaxLength", 2147483647);
  ApplyDialogRules(d.form, rules);
  EXPECT_TRUE(d.C("Button1").GetBool("Enabled"));
}

TEST(ApplyRules, AWrongTextEndsThePassAndReachesTheCallerWithItsRule) {
  Dialog d;
  // Rule 1 does not match. Rule 2 matches and writes a non-integer into an integer property. Rule
  // 3 would match but must never be reached.
  std::string rules = support::JoinCommaText({"IF (Label1.Caption = y)  THEN  Label1.Caption := y;",
                                   "IF (Label1.Caption = x)  THEN  Memo1.MaxLength := many;",
                                   "IF (Label1.Caption = x)  THEN  Label1.Caption := reached;"});
  try {
    ApplyDialogRules(d.form, rules);
    ADD_FAILURE() << "no error";
  } catch (const ui::ConvertError& e) {
    // The message carries the 1-based rule number and the assignment text, followed by the
    // converter's own text.
    EXPECT_STREQ(e.what(), "rule line 2 (Memo1.MaxLength := many): 'many' is not a valid integer value");
  }
  // The caption is still 'x', which shows that neither rule 1 nor rule 3 wrote it.
  EXPECT_EQ(d.C("Label1").GetString("Caption"), "x");
  // The failed application is over: the next one runs.
  EXPECT_EQ(ApplyDialogRules(d.form, support::JoinCommaText({"IF (Label1.Caption = x)  THEN  Label1.Caption := z;"})), 1);
  EXPECT_EQ(d.C("Label1").GetString("Caption"), "z");
}

// A rule write whose event applies the rules again asks for one more pass instead of
// nesting; the passes of one application are bounded, whatever the rules.
TEST(ApplyRules, ReentrantApplicationsQueueOnePassEachWithinABound) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int passes, clicks;  // of the application the first click starts
  };
  const std::string on = "IF (CheckBox1.Checked = False)  THEN  CheckBox1.Checked := True;";
  const std::string off = "IF (CheckBox1.Checked = True)  THEN  CheckBox1.Checked := False;";
  // Second case: the click that sets Checked starts pass one. Edit1.Text is 'go', so the rule
  // clears Checked, which clicks again and queues pass two. In pass two the same write changes
  // nothing and clicks no more. Third case: the six toggles of each pass each click, giving 1 + 6
  // clicks per pass until kMaxRulePasses.
  const Case cases[] = {
      {"no event: one pass", {"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;"}, 1, 1},
      {"an event once, then stable: two passes",
       {"IF (Edit1.Text = go)  THEN  CheckBox1.Checked := False;"}, 2, 2},
      // Six lines toggling back and forth: each pass writes six times, each write asks again.
      {"contradicting rules stop at the bound", {off, on, off, on, off, on}, kMaxRulePasses, 1 + 6 * kMaxRulePasses},
  };
  for (const auto& c : cases) {
    Dialog d;
    d.rules = support::JoinCommaText(c.lines);
    // Text is set before the click, so the second case's rule already matches in the first pass.
    d.C("Edit1").SetProperty("Text", "go");
    d.C("CheckBox1").SetBool("Checked", true);  // its OnClick applies the rules
    EXPECT_EQ(d.passes, c.passes) << c.what;
    EXPECT_EQ(d.clicks, c.clicks) << c.what;
  }
}

TEST(RuleFile, ReadAsTheDesignerFilesCodePage) {
  wyx::test::TempDir dir("wyx_rules");
  auto path = (dir / "Welcome.dfm.wyxf").string();
  // Written in binary with one CRLF and one LF line end, so both line ends must split into exactly
  // two rules. The high bytes are code-page text, not UTF-8.
  std::ofstream(path, std::ios::binary) << "IF (Label1.Caption = Caf\xE9)  THEN  Edit1.Text := \x93ok\x94;\r\n"
                                           "IF (Edit1.Text = x)  THEN  Button1.Caption := lf;\n";
  ui::Form form;
  // Label1's Caption is built from a quoted part and a character code. The first rule fires only
  // if the file's condition text decodes to that same string.
  ui::LoadDfm(form, ui::ParseDfmText("object D: TForm\n object Label1: TLabel\n Caption = 'Caf'#233\n end\n"
                                     " object Edit1: TEdit\n end\n object Button1: TButton\n end\nend\n", "d.dfm"),
              "d.dfm");
  std::string rules = LoadRuleFile(path);
  EXPECT_EQ(support::SplitCommaText(rules).size(), 2u);
  ApplyDialogRules(form, rules);
  EXPECT_EQ(form.FindComponent("Edit1")->GetString("Text"), "\u201Cok\u201D") << "a Windows-1252 text, as UTF-8";
  std::filesystem::remove(path);
  EXPECT_THROW(LoadRuleFile(path), std::runtime_error) << "a missing rule file fails the load";
}

TEST(CommaText, RoundTripsRuleLines) {
  // A quote and a comma inside a line, an empty line and leading spaces are the items a comma text
  // must quote to survive the round trip.
  std::vector<std::string> lines = {"IF (A.B = C)  THEN  D.E := \"q\", x;", "", "plain", "  lead"};
  EXPECT_EQ(support::SplitCommaText(support::JoinCommaText(lines)), lines);
  // Unquoted spaces split items like commas do, while quotes keep a spaced item whole.
  EXPECT_EQ(support::SplitCommaText("a b,\"c d\""), (std::vector<std::string>{"a", "b", "c d"}));
}

}  // namespace
}  // namespace wyx::wizard
