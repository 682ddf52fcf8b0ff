// The variable and text commands dispatched through the command table: names and persistence,
// translations, ABORT and progress, case, replace across line breaks, the split modes, the
// arithmetic and its generator, and conditions over quoted values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/setup_run.h"
#include "run_fixture.h"
#include "engine/exec/commands/variable_commands.h"
#include "engine/script/variable_manager.h"
#include "engine/support/text_routines.h"
#include "script_builder.h"

namespace wyx::exec {
namespace {

using testing::ScriptBuilder;

// Translations: every lookup is recorded; a key in `known` gives "<translated>".
struct FakeLanguage : LanguagePort {
  // Every call to LocalizeValue appends lineId#index here in call order, so a test can check both
  // which lookups happened and how many.
  std::vector<std::string> keys;
  // The one line id that gets a translation; every other id gets its value back unchanged.
  std::string known;
  // The translated text holds $OTHER$, so the stored result shows whether variables were expanded
  // after translating.
  std::string LocalizeValue(std::string_view lineId, int index, const std::string& value) override {
    keys.push_back(std::string(lineId) + "#" + std::to_string(index));
    return lineId == known ? "<translated $OTHER$>" : value;
  }
};

// Records each progress refresh as text|position|maximum|minimum; the handle decides whether a
// dialog counts as open.
struct FakeDialogs : DialogPort {
  std::vector<std::string> shown;
  // Zero means no dialog is open: the progress test shows that Set Variable of PROGRESSTEXT then
  // records nothing.
  ui::WindowHandle handle = 0;
  ui::WindowHandle CurrentDialogHandle() const override { return handle; }
  void SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                         std::int32_t minimum) override {
    shown.push_back(text + "|" + std::to_string(position) + "|" + std::to_string(maximum) + "|" +
                    std::to_string(minimum));
  }
};

// Each test on a fresh run.
class VariableCommands : public ::testing::Test {
 protected:
  // Runs one line through the process's command table, as the executor dispatches it.
  void Run(const std::string& name, std::vector<std::string> params) {
    // Each call builds a fresh one-line script in state_.Script, so LineId always refers to the
    // latest call.
    ScriptBuilder b;
    b.Line(name, std::move(params));
    state_.Script = b.Build();
    CommandContext c(setup_, run_, 0);
    LineDispatch d = ResolveLine(Commands(), state_.Script, 0);
    // An ASSERT in a void helper returns only from Run: a name missing from the table fails the
    // test, but the caller's next lines still run.
    ASSERT_EQ(d.kind, DispatchKind::Builtin) << name;
    // Exceptions from the command pass straight out of Run; the EXPECT_THROW checks for
    // ConversionError rely on this.
    DispatchLine(d, c);
  }
  std::string LineId() const { return state_.Script.Parameter(0, 0); }
  SetupRun setup_{testing::TestPorts()};
  // This is a reference into setup_, so it must stay declared after setup_ because members are
  // initialized in declaration order.
  EngineState& state_ = setup_.engine;
  RunState run_;
};

TEST_F(VariableCommands, SetVariableNamesAndExpansion) {
  script::SetVariable(setup_.variables, "WHO", "world");
  // The lower-case name is stored as GREETING, and the value's $WHO$ is expanded before it is
  // stored.
  Run("Set Variable", {"greeting", "hello $WHO$"});
  EXPECT_EQ(GetVariable(setup_.variables, "GREETING"), "hello world");
  std::vector<std::string> list;
  setup_.variables.ToStrings(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "GREETING"), list.end());  // new names are upper case
  // A name wrapped in dollars is used as the bare name and is not expanded, so this overwrites
  // GREETING. The lookup below ignores letter case.
  Run("Set Variable", {"$Greeting$", "bye"});
  EXPECT_EQ(GetVariable(setup_.variables, "greeting"), "bye");
  Run("Set Variable", {"", "nothing"});  // an empty name stores nothing
  // The two are WHO and GREETING.
  EXPECT_EQ(setup_.variables.Count(), 2);
  // The value refers to the variable before it exists: the reference stays.
  Run("Set Variable", {"SELF", "[$SELF$]"});
  EXPECT_EQ(GetVariable(setup_.variables, "SELF"), "[$SELF$]");
}

TEST_F(VariableCommands, SetVariablePersistenceMarker) {
  // The suffix is cut from the name before storing, and the trailing TRUE marks the name for
  // persistence.
  Run("Set Variable", {"MYVAR$ZELK$ZELK$TRUE", "one"});
  EXPECT_EQ(GetVariable(setup_.variables, "MYVAR"), "one");
  EXPECT_FALSE(script::VariableExists(setup_.variables, "MYVAR$ZELK$ZELK$TRUE"));
  Run("Set Variable", {"OTHER$ZELK$ZELK$FALSE", "two"});
  EXPECT_EQ(GetVariable(setup_.variables, "OTHER"), "two");
  Run("Set Variable", {"$myvar$$ZELK$ZELK$TRUE", "three"});  // once, without letter case
  Run("Set Variable", {"LOWER$ZELK$ZELK$true", "four"});     // exactly "TRUE" only
  Run("Set Variable", {"LATER$ZELK$ZELK$TRUE", "five"});
  EXPECT_EQ(GetVariable(setup_.variables, "MYVAR"), "three");
  // Names appear in the order they were first marked.
  EXPECT_EQ(setup_.persistedVariables, (std::vector<std::string>{"MYVAR", "LATER"}));
}

TEST_F(VariableCommands, SetVariableTranslatesWithTheLineId) {
  auto lang = std::make_shared<FakeLanguage>();
  setup_.ports.language = lang;
  script::SetVariable(setup_.variables, "OTHER", "expanded");
  ScriptBuilder b;
  b.Line("Set Variable", {"T", "original"});
  // An identical one-line script yields the line id that Run's script will carry, so FakeLanguage
  // can match it before the run.
  lang->known = b.Build().Parameter(0, 0);
  Run("Set Variable", {"T", "original"});
  EXPECT_EQ(GetVariable(setup_.variables, "T"), "<translated expanded>");  // translated first, then expanded
  // There is a single lookup, at index 1, so the name is not sent for translation.
  EXPECT_EQ(lang->keys, (std::vector<std::string>{LineId() + "#1"}));
}

TEST_F(VariableCommands, AbortAlsoAsksWorkersToStop) {
  // Preset to FALSE so that the TRUE below can only come from writing ABORT.
  script::SetVariable(setup_.variables, "ZELK_IsCancelled", "FALSE");
  Run("Set Variable", {"abort", "TRUE"});
  EXPECT_EQ(GetVariable(setup_.variables, "ABORT"), "TRUE");
  EXPECT_EQ(GetVariable(setup_.variables, "ZELK_IsCancelled"), "TRUE");
  Run("Set Variable", {"ABORTED", "TRUE"});  // only the exact name
  // ABORT copies FALSE too, not only TRUE.
  Run("Set Variable", {"Abort", "FALSE"});
  EXPECT_EQ(GetVariable(setup_.variables, "ZELK_IsCancelled"), "FALSE");
}

TEST_F(VariableCommands, ProgressRefreshesTheDialogAndMustBeANumber) {
  auto dialogs = std::make_shared<FakeDialogs>();
  setup_.ports.dialogs = dialogs;
  script::SetVariable(setup_.variables, "PROGRESS", "0");
  // With handle 0 no refresh is recorded.
  Run("Set Variable", {"PROGRESSTEXT", "No dialog yet"});
  EXPECT_TRUE(dialogs->shown.empty());
  dialogs->handle = 1;
  Run("Set Variable", {"PROGRESSTEXT", "Copying"});
  // Lower case still refreshes, and "$20" reaches the dialog as position 32, per the expected list
  // below.
  Run("Set Variable", {"progress", "$20"});
  Run("Set Variable", {"OTHER", "5"});
  // One refresh comes from the text change while PROGRESS was still 0, and one from the position
  // change; OTHER caused none.
  EXPECT_EQ(dialogs->shown, (std::vector<std::string>{"Copying|0|100|0", "Copying|32|100|0"}));
  EXPECT_EQ(run_.lastProgressText, "Copying");
  EXPECT_EQ(run_.lastProgress, 32);
  // A PROGRESS value that is not a number throws ConversionError out of the command.
  EXPECT_THROW(Run("Set Variable", {"PROGRESS", "half"}), ConversionError);
  EXPECT_EQ(GetVariable(setup_.variables, "PROGRESS"), "half");  // stored before the refresh failed
  dialogs->handle = 0;
  EXPECT_THROW(Run("Set Variable", {"PROGRESS", "half"}), ConversionError);  // with no dialog too
}

TEST_F(VariableCommands, CommandLineValuesStayInSilentRuns) {
  auto& vars = setup_.variables;
  script::SetVariable(setup_.variables, "TARGETDIR", "C:\\cmd\\");
  vars.SetSilentMode(true);
  vars.SetCommandLineVariables({"TARGETDIR", "C:\\cmd\\"});
  Run("Set Variable", {"TARGETDIR", "C:\\script\\"});
  // A Mathematics result written into TARGETDIR is held back the same way as Set Variable.
  Run("Mathematics", {"1", "2", "0", "TARGETDIR"});
  EXPECT_EQ(GetVariable(setup_.variables, "TARGETDIR"), "C:\\cmd\\");
}

TEST_F(VariableCommands, LocalizationVariable) {
  auto lang = std::make_shared<FakeLanguage>();
  setup_.ports.language = lang;
  // The lookup id here is built from the bare upper-case name LABEL, not from the line, as the
  // expected key below shows.
  lang->known = "TALWYN$LABEL$TALWYN";
  script::SetVariable(setup_.variables, "OTHER", "x");
  Run("Localization Variable", {"$label$", "Install"});
  EXPECT_EQ(GetVariable(setup_.variables, "LABEL"), "<translated x>");
  EXPECT_EQ(lang->keys, (std::vector<std::string>{"TALWYN$LABEL$TALWYN#1"}));
  // Defined before the value is computed: a reference to itself reads the empty value. No
  // persistence suffix is cut.
  Run("Localization Variable", {"LOCSELF", "[$LOCSELF$]"});
  EXPECT_EQ(GetVariable(setup_.variables, "LOCSELF"), "[]");
  Run("Localization Variable", {"LOC$ZELK$ZELK$TRUE", "v"});
  EXPECT_EQ(GetVariable(setup_.variables, "LOC$ZELK$ZELK$TRUE"), "v");
  EXPECT_TRUE(setup_.persistedVariables.empty());
  Run("Localization Variable", {"ABORT", "TRUE"});  // no ABORT handling
  // Unlike Set Variable, ABORT written here leaves ZELK_IsCancelled undefined.
  EXPECT_FALSE(script::VariableExists(setup_.variables, "ZELK_IsCancelled"));
}

TEST_F(VariableCommands, ConvertCase) {
  script::SetVariable(setup_.variables, "DIR", "C:\\\\Program Files\\\\Br\xC3\xA4nlow\\\\$SUB$");
  script::SetVariable(setup_.variables, "SUB", "Bin");
  // The stored doubled backslashes come out single, SUB is expanded even though it was defined
  // after DIR, and the two-byte letter changes case too.
  Run("Convert Case", {"DIR", "TRUE"});
  EXPECT_EQ(GetVariable(setup_.variables, "DIR"), "C:\\PROGRAM FILES\\BR\xC3\x84NLOW\\BIN");
  // A value other than TRUE, here "no", gives lower case; an undefined name is then created empty.
  Run("Convert Case", {"DIR", "no"});
  EXPECT_EQ(GetVariable(setup_.variables, "DIR"), "c:\\program files\\br\xC3\xA4nlow\\bin");
  Run("Convert Case", {"NEWONE", "-1"});
  EXPECT_TRUE(script::VariableExists(setup_.variables, "NEWONE"));
  EXPECT_EQ(GetVariable(setup_.variables, "NEWONE"), "");
}

TEST_F(VariableCommands, ReplaceStringAcrossLineBreaksOnlyWhenAsked) {
  script::SetVariable(setup_.variables, "TEXT", "first line\r\nsecond line");
  script::SetVariable(setup_.variables, "FIND", "Line");
  // With the last parameter FALSE, a search text holding CR LF matches across the break, and the
  // break goes with the match.
  Run("Replace String", {"TEXT", "line\r\nsecond", "L+S", "FALSE", "FALSE"});
  EXPECT_EQ(GetVariable(setup_.variables, "TEXT"), "first L+S line");
  script::SetVariable(setup_.variables, "TEXT", "first line\r\nsecond line");
  // With the last parameter TRUE, each CR LF is stored as $NEWLINE$. With the fourth FALSE, "Line"
  // does not match "line", so nothing else changes.
  Run("Replace String", {"$TEXT$", "$FIND$", "row", "FALSE", "TRUE"});
  EXPECT_EQ(GetVariable(setup_.variables, "TEXT"), "first line$NEWLINE$second line");
  // A fourth parameter of TRUE ignores letter case, so "SECOND Line" matches "second line" after
  // the stored $NEWLINE$.
  Run("Replace String", {"$TEXT$", "SECOND $FIND$", "row", "TRUE", "TRUE"});
  EXPECT_EQ(GetVariable(setup_.variables, "TEXT"), "first line$NEWLINE$row");
  script::SetVariable(setup_.variables, "TEXT", "a\r\nb");
  // The break is turned into $NEWLINE$ and is not dropped to join a and b.
  Run("Replace String", {"TEXT", "ab", "x", "FALSE", "TRUE"});
  EXPECT_EQ(GetVariable(setup_.variables, "TEXT"), "a$NEWLINE$b");
  Run("Replace String", {"UNDEFINED", "a", "b", "FALSE", "TRUE"});
  EXPECT_TRUE(script::VariableExists(setup_.variables, "UNDEFINED"));
  EXPECT_EQ(GetVariable(setup_.variables, "UNDEFINED"), "");
}

TEST_F(VariableCommands, ParseStringModes) {
  script::SetVariable(setup_.variables, "PATH", "C:\\\\Program Files\\\\Brenlow\\\\Keyrook.exe");
  struct Case {
    std::vector<std::string> params;
    const char* first;
    const char* second;
  };
  // Modes: 0 splits at the first separator and 1 at the last; 2 takes that many characters from
  // the left and 3 from the right. The sixth flag trims spaces and the seventh ignores case. With
  // no match, the whole text goes to the first target. A count that is not a number, such as
  // "many", empties both. The mode "$0" is read as 0.
  const Case cases[] = {
      {{"$PATH$", "\\", "A", "B", "0", "FALSE", "FALSE"}, "C:", "Program Files\\Brenlow\\Keyrook.exe"},
      {{"$PATH$", "\\", "A", "B", "1", "FALSE", "FALSE"}, "C:\\Program Files\\Brenlow", "Keyrook.exe"},
      {{"$PATH$", "3", "A", "B", "2", "FALSE", "FALSE"}, "C:\\", "Program Files\\Brenlow\\Keyrook.exe"},
      {{"$PATH$", "4", "A", "B", "3", "FALSE", "FALSE"}, "C:\\Program Files\\Brenlow\\Keyrook", ".exe"},
      {{"$PATH$", "PROGRAM FILES", "A", "B", "0", "FALSE", "TRUE"}, "C:\\", "\\Brenlow\\Keyrook.exe"},
      {{"$PATH$", "PROGRAM FILES", "A", "B", "0", "FALSE", "FALSE"}, "C:\\Program Files\\Brenlow\\Keyrook.exe", ""},
      {{" a = b ", "=", "A", "B", "0", "TRUE", "FALSE"}, "a", "b"},
      {{"abc", "many", "A", "B", "2", "FALSE", "FALSE"}, "", ""},
      {{"abc", "x", "A", "B", "$0", "FALSE", "FALSE"}, "abc", ""},
  };
  // A and B are shared by all rows, but each row writes both, empty values included.
  for (const Case& c : cases) {
    Run("Parse String", c.params);
    EXPECT_EQ(GetVariable(setup_.variables, "A"), c.first) << c.params[0] << " mode " << c.params[4];
    EXPECT_EQ(GetVariable(setup_.variables, "B"), c.second) << c.params[0] << " mode " << c.params[4];
  }
  // Only named parts are stored; the named ones are defined.
  Run("Parse String", {"left|right", "|", "", "RIGHTONLY", "0", "FALSE", "FALSE"});
  EXPECT_EQ(GetVariable(setup_.variables, "RIGHTONLY"), "right");
  // A mode that is not a number throws ConversionError.
  EXPECT_THROW(Run("Parse String", {"abc", "b", "P1", "P2", "zero", "FALSE", "FALSE"}), ConversionError);
  EXPECT_TRUE(script::VariableExists(setup_.variables, "P1"));  // defined before the mode was read
}

TEST_F(VariableCommands, MathematicsResultsAndGenerator) {
  script::SetVariable(setup_.variables, "SEVEN", "7");
  struct Case {
    std::vector<std::string> params;
    const char* expect;
  };
  const Case cases[] = {
      {{"$SEVEN$", "-2", "3", "R"}, "-3"},
      {{"$SEVEN$", "-2", "4", "R"}, "1"},
      {{"-7", "2", "4", "R"}, "-1"},
      {{"1", "63", "8", "R"}, "-9223372036854775808"},
      {{"1", "64", "8", "R"}, "0"},
      {{"$SEVEN$", "0", "3", "R"}, ""},
      {{"-9223372036854775808", "-1", "3", "R"}, ""},
      {{"A", "", "11", "R"}, "65"},
      {{"66", "", "12", "R"}, "B"},
      {{"7", "1", "$SEVEN$", "R"}, ""},  // the operation number is not expanded
      {{"7", "1", "99", "R"}, ""},
  };
  for (const Case& c : cases) {
    // R is reset to "old" before each row, so an empty expectation proves the command cleared R.
    // No row throws, not even the zero operand or the unknown operation 99.
    script::SetVariable(setup_.variables, "R", "old");
    Run("Mathematics", c.params);
    EXPECT_EQ(GetVariable(setup_.variables, "R"), c.expect) << c.params[0] << " op " << c.params[2] << " " << c.params[1];
  }
  // Before any seeding, the input 10 gives 0. The later identical call gives 6 only because of the
  // two calls in between, so their order matters.
  Run("Mathematics", {"10", "", "15", "RND"});
  EXPECT_EQ(GetVariable(setup_.variables, "RND"), "0");
  Run("Mathematics", {"3", "1", "13", ""});  // no result variable: the generator is still seeded
  Run("Mathematics", {"5", "", "14", "SEED"});
  EXPECT_EQ(GetVariable(setup_.variables, "SEED"), "5");
  Run("Mathematics", {"10", "", "15", "RND"});
  EXPECT_EQ(GetVariable(setup_.variables, "RND"), "6");
  // The generator state lives in setup_.math and carries over between all Mathematics calls on
  // this setup.
  EXPECT_EQ(setup_.math.seed, 16);
}

TEST_F(VariableCommands, EvaluateExpressionQuotesValues) {
  script::SetVariable(setup_.variables, "V", "abc");
  Run("Evaluate Expression", {"$V$ = \"abc\"", "RES"});
  EXPECT_EQ(GetVariable(setup_.variables, "RES"), "TRUE");
  // An undefined variable gives ERROR, not FALSE.
  Run("Evaluate Expression", {"$NOPE$ = \"abc\"", "RES"});
  EXPECT_EQ(GetVariable(setup_.variables, "RES"), "ERROR");
  script::SetVariable(setup_.variables, "V", "x\" = \"x\" or \"a");  // cannot reach out of its quotes
  Run("Evaluate Expression", {"$V$ = \"a\"", "RES"});
  EXPECT_EQ(GetVariable(setup_.variables, "RES"), "FALSE");
  // Compared as text, "10" sorts before "9".
  Run("Evaluate Expression", {"(\"10\" < \"9\") and \"b\" >= \"a\"", "$NEWRES$"});
  EXPECT_EQ(GetVariable(setup_.variables, "$NEWRES$"), "TRUE");  // the result variable is a bare name
}

TEST_F(VariableCommands, CommentDoesNothing) {
  Run("Comment", {"Set Variable", "X"});
  // The fresh fixture starts with no variables, so zero shows the comment's parameters caused no
  // write.
  EXPECT_EQ(setup_.variables.Count(), 0);
}

}  // namespace
}  // namespace wyx::exec
