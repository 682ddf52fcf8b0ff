// Script validation: block balance, labels, early definitions and the per-command checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exec/run/compile_script.h"
#include "engine/script/variable_manager.h"
#include "script_builder.h"

namespace wyx::exec {
namespace {

using testing::ScriptBuilder;

// A script line; the parameters and flags a case leaves out are empty.
struct L {
  // Command name, passed to the builder unchanged.
  std::string name;
  // The default member initializers leave omitted parameters and flags empty, so a row can be
  // written as just {"End"}.
  std::vector<std::string> params{};
  // The rows use "C" to disable a line. The table shows what that does: a disabled Label still
  // counts for redefinition and as a GoTo target. A disabled If, End or Label is left out of block
  // counting and nesting, and a disabled If is not checked.
  std::string flags{};
};

// One row of the check table: the lines to compile and the result that CompileScript must give for
// them.
struct Case {
  // Streamed into each failure message so that a failing row can be found.
  const char* what;
  std::vector<L> lines;
  // Expected return of CompileScript. It is -1 on success and kCompileNoLine when the If/Wizard
  // Loop/End count does not balance. Otherwise it is the zero-based index of the first failing
  // line.
  int line;
  // Expected message. For an undefined variable it is kCompileVariableNotDefined followed by the
  // name as written on the line, for example "ZZ" or "$NOPE$".
  std::string message;
};

// Rows become script lines in order, so a row's index is the line index that CompileScript
// reports. The call refills vars from the reserved names before checking, as
// StartsFromTheReservedNamesOnly shows.
int Compile(script::TVariableManager& vars, const std::vector<L>& lines, std::string& message) {
  ScriptBuilder b;
  for (const auto& l : lines) b.Line(l.name, l.params, l.flags);
  script::SetupScript s = b.Build();
  return CompileScript(s, vars, message);
}

class CompileScriptTest : public ::testing::Test {
 protected:
  // Shared by every row. Each compile starts it over, so one row never sees the definitions of
  // another.
  script::TVariableManager vars{false, true};  // as a run's store
};

// Each row is checked for both its return value and its message.
TEST_F(CompileScriptTest, TheCheckTable) {
  // Prefix of every undefined-variable message; the rows append the name.
  const std::string nd = kCompileVariableNotDefined;
  // A variable counts as defined only when an earlier line sets it. The exception is a Set
  // Variable whose name ends in the marker with TRUE: that name is defined before the checks. If
  // and Else If check the variable and a $-reference in the value, but not plain value text; when
  // both are undefined, the value's name is reported. "Label after a stray End" shows that nesting
  // is tracked line by line. The End drops the depth, so the Label counts as nested even though
  // the End/If pair balances overall.
  const Case cases[] = {
      {"empty script", {}, -1, kCompileSuccess},
      {"balanced blocks", {{"If", {"TITLE", "0", "x"}}, {"Wizard Loop"}, {"End"}, {"End"}}, -1, kCompileSuccess},
      {"missing End", {{"If", {"TITLE", "0", "x"}}, {"Wizard Loop"}, {"End"}}, kCompileNoLine, kCompileInsufficientEnd},
      {"extra End", {{"End"}}, kCompileNoLine, kCompileTooManyEnd},
      {"disabled If without End", {{"If", {"TITLE", "0", "x"}, "C"}}, -1, kCompileSuccess},
      {"disabled End does not close", {{"If", {"TITLE", "0", "x"}}, {"End", {}, "C"}}, kCompileNoLine, kCompileInsufficientEnd},
      {"Label in If", {{"If", {"TITLE", "0", "x"}}, {"Label", {"A"}}, {"End"}}, 1, kCompileLabelNested},
      {"Label in Wizard Loop", {{"Wizard Loop"}, {"Label", {"A"}}, {"End"}}, 1, kCompileLabelNested},
      {"Label after a stray End", {{"End"}, {"Label", {"A"}}, {"If", {"TITLE", "0", "x"}}}, 1, kCompileLabelNested},
      {"disabled Label in If", {{"If", {"TITLE", "0", "x"}}, {"Label", {"A"}, "C"}, {"End"}}, -1, kCompileSuccess},
      {"label redefined ignoring case", {{"Label", {"Start"}}, {"Label", {"START"}}}, 1, "LABEL re-defined: START"},
      {"disabled label still counts", {{"Label", {"a"}, "C"}, {"Label", {"A"}}}, 1, "LABEL re-defined: A"},
      {"GoTo a disabled label", {{"GoTo Label", {"later"}}, {"Label", {"LATER"}, "C"}}, -1, kCompileSuccess},
      {"GoTo missing label", {{"GoTo Label", {"nowhere"}}}, 0, "LABEL undefined: nowhere"},
      {"If on an undefined variable", {{"If", {"LATER", "0", "x"}}, {"End"}, {"Set Variable", {"LATER", "1"}}}, 0, nd + "LATER"},
      {"If on a variable set before", {{"Get Folder Location", {"folder", "5"}}, {"If", {"$FOLDER$", "0", "x"}}, {"End"}}, -1, kCompileSuccess},
      {"If value reference undefined", {{"If", {"TITLE", "0", "$NOPE$"}}, {"End"}}, 0, nd + "$NOPE$"},
      {"If value text is not checked", {{"If", {"TITLE", "0", "NOPE"}}, {"End"}}, -1, kCompileSuccess},
      {"If both undefined names the later", {{"If", {"A1", "0", "$B1$"}}, {"End"}}, 0, nd + "$B1$"},
      {"If without variable", {{"If", {"", "0", "x"}}, {"End"}}, 0, kCompileVariableRequired},
      {"Else If checked too", {{"If", {"TITLE", "0", "x"}}, {"Else If", {"ZZ", "0", "x"}}, {"End"}}, 1, nd + "ZZ"},
      {"disabled If is not checked", {{"If", {"ZZ", "0", "x"}, "C"}}, -1, kCompileSuccess},
      {"early definition of a remembered variable", {{"If", {"KEPT", "0", "x"}}, {"End"}, {"Set Variable", {"kept$ZELK$ZELK$TRUE", "1"}}}, -1, kCompileSuccess},
      {"not remembered: no early definition", {{"If", {"KEPT", "0", "x"}}, {"End"}, {"Set Variable", {"kept$ZELK$ZELK$FALSE", "1"}}}, 0, nd + "KEPT"},
      {"Set Variable cut before the marker", {{"Set Variable", {"cut$ZELK$ZELK$no", "1"}}, {"Convert Case", {"CUT", "1"}}}, -1, kCompileSuccess},
      {"Convert Path needs a defined variable", {{"Convert Path", {"P", "1"}}}, 0, nd + "P"},
      {"Replace String on a reference", {{"Set Variable", {"S", "x"}}, {"Replace String", {"$S$", "a", "b"}}}, -1, kCompileSuccess},
      {"Extract Path", {{"Extract Path", {"Q", "1"}}}, 0, nd + "Q"},
      {"Delete Files without mode", {{"Delete Files", {"x", "y", "FALSE", "FALSE"}}}, 0, kCompileDeleteMode},
      {"Delete Files with -1", {{"Delete Files", {"x", "y", "FALSE", "-1"}}}, -1, kCompileSuccess},
      {"Delete Files with true", {{"Delete Files", {"x", "y", "true", ""}}}, -1, kCompileSuccess},
      {"Install Files without target", {{"Install Files", {"a", "b", ""}}}, 0, kCompileTargetFolder},
      {"Install Files with target", {{"Install Files", {"a", "b", "$TARGETDIR$"}}}, -1, kCompileSuccess},
      {"bad expression", {{"Evaluate Expression", {"\"a\" = ", "R"}}}, 0, kCompileSyntaxError},
      {"good expression defines", {{"Evaluate Expression", {"$A$ = \"x\"", "r"}}, {"If", {"R", "0", "TRUE"}}, {"End"}}, -1, kCompileSuccess},
      {"web media bad name", {{"Web Media Block", {"a*b", "http://x"}}}, 0, kCompileWebMediaName},
      {"web media without URL", {{"Web Media Block", {"block1", ""}}}, 0, kCompileWebMediaUrl},
      {"web media name after folder", {{"Web Media Block", {"C:\\ok", "u"}}}, -1, kCompileSuccess},
      {"Is MSI Setup Installed needs var", {{"Is MSI Setup Installed", {"{code}", ""}}}, 0, kCompileVariableRequired},
      {"Find All Files needs var", {{"Find All Files", {"a", "b", "c", ""}}}, 0, kCompileVariableRequired},
      {"Check Disk Space needs var", {{"Check Disk Space", {""}}}, 0, kCompileVariableRequired},
      {"Dialog without name", {{"Display Dialog", {"", "R"}}}, 0, kCompileDialogName},
      {"Dialog condition undefined", {{"Display Dialog", {"d", "R", "", "NOPE"}}}, 0, nd + "NOPE"},
      {"Dialog defines its result", {{"Display Dialog", {"d", "res"}}, {"If", {"RES", "0", "NEXT"}}, {"End"}}, -1, kCompileSuccess},
      {"unknown names pass", {{"Code Folding Region"}, {"set variable"}}, -1, kCompileSuccess},
      {"first failure wins", {{"Convert Path", {"A9"}}, {"GoTo Label", {"x"}}}, 0, nd + "A9"},
  };
  for (const auto& c : cases) {
    // Starts as "unset", so a compile that returns without writing any message fails the row.
    std::string message = "unset";
    EXPECT_EQ(Compile(vars, c.lines, message), c.line) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
  }
}

// One script holds a command of each result-producing kind. Each result name sits in a different
// parameter position: the fourth for Mathematics, the fifth for Run Program. Read from Text File
// and Parse String define two names each. The names are written in lower case and found under
// upper-case spellings.
TEST_F(CompileScriptTest, DefinesEveryResultVariableOfTheTable) {
  std::vector<L> lines = {
      {"Get Folder Location", {"a1"}},          {"Mathematics", {"1", "2", "0", "a2"}},
      {"Is MSI Setup Installed", {"c", "a3"}},  {"Extract 7Zip Archive", {"x", "y", "a4"}},
      {"Get Environment", {"PATH", "a5"}},       {"Read from Text File", {"f", "a6", "a7"}},
      {"Parse String", {"t", "p", "a8", "a9"}},  {"Run Program", {"", "", "", "", "b1"}},
      {"Run Program As", {"", "", "", "", "", "", "", "b2"}},
      {"Find All Files", {"", "", "", "b3"}},    {"Check Disk Space", {"b4"}},
      {"MessageBox", {"", "", "", "", "b5"}},    {"Check Service", {"", "", "b6"}},
      {"Register Library", {"", "", "b7"}},      {"Check Process", {"", "b8"}},
      {"Apply Changes", {"", "b9"}},             {"Get Component State", {"", "c1"}},
      {"Get Component Space", {"", "c2"}},       {"Apply Patch", {"c3"}},
      {"IIS Anonymous User", {"c4"}},            {"Display Dialog", {"d", "c5"}},
      {"Get IIS Site List", {"c6"}},             {"Localization Variable", {"c7", "v"}},
      {"Get OS or SP Level", {"c8"}, "C"},       // disabled: defines nothing
  };
  std::string message;
  // ASSERT stops here, because checking definitions after a failed compile would say nothing; the
  // message is printed to show why it failed.
  ASSERT_EQ(Compile(vars, lines, message), -1) << message;
  for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "B1", "B2", "B3",
                           "B4", "B5", "B6", "B7", "B8", "B9", "C1", "C2", "C3", "C4", "C5", "C6", "C7"})
    EXPECT_TRUE(script::VariableExists(vars, name)) << name;
  // The disabled line defines nothing, unlike a disabled Label, which still counts.
  EXPECT_FALSE(script::VariableExists(vars, "C8"));
}

// Compiling drops whatever the store held and seeds it with the reserved names only, each holding
// an empty value.
TEST_F(CompileScriptTest, StartsFromTheReservedNamesOnly) {
  script::SetVariable(vars, "LEFTOVER", "x");
  std::string message;
  ASSERT_EQ(Compile(vars, {}, message), -1);
  EXPECT_FALSE(script::VariableExists(vars, "LEFTOVER"));
  for (const char* name : {"ZELK_COMPRESSCACHE", "ZELK_DISABLEROLLBACK", "ZELK_DISABLEVISTARESTARTMANAGER",
                           "PROGRESSMODE", "SAVEDATA", "LANGUAGE", "MAINTENANCE", "TARGETDIR"}) {
    EXPECT_TRUE(script::VariableExists(vars, name)) << name;
    EXPECT_EQ(script::GetVariable(vars, name), "");
  }
  // Pins the total of reserved names; the loop above checks only a sample of them.
  EXPECT_EQ(vars.Count(), 60);
  // A name that looks close to ZELK_COMPRESSCACHE is not among the seeded names.
  EXPECT_FALSE(script::VariableExists(vars, "ZELK_COMPRESS_INSTALLER_CACHE"));
}

TEST_F(CompileScriptTest, ReportsLabelsWithTheirLines) {
  ScriptBuilder b;
  b.Line("Comment");
  b.Line("Label", {"Start"});
  b.Line("Label", {"off"}, "C");
  script::SetupScript s = b.Build();
  std::unordered_map<std::string, std::size_t> labels;
  std::string message;
  ASSERT_EQ(CompileScript(s, vars, message, &labels), -1);
  EXPECT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels["START"], 1u);
  EXPECT_EQ(labels["OFF"], 2u);
}

// Folder prefixes with backslashes, a drive colon and an empty name all pass. A forward slash
// fails, and so does any listed character in the last part, as in "C:\\x\\a|b".
TEST(IsValidFileName, ChecksTheNamePartOnly) {
  EXPECT_TRUE(IsValidFileName(""));
  EXPECT_TRUE(IsValidFileName("block1.7z"));
  EXPECT_TRUE(IsValidFileName("C:\\folder\\name"));
  EXPECT_TRUE(IsValidFileName("x:name"));
  for (const char* bad : {"a/b", "a*", "a?", "a\"", "a<", "a>", "a|", "C:\\x\\a|b"})
    EXPECT_FALSE(IsValidFileName(bad)) << bad;
}

}  // namespace
}  // namespace wyx::exec
