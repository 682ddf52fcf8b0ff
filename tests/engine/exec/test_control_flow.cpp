// Labels, If / Else If / Else / End chains, their comparisons, and wizard loops walked through a
// fake dialog layer.
#include "engine/exec/commands/control_flow_commands.h"

#include "executor_fixture.h"

namespace wyx::exec {
namespace {

using testing::ExecutorTest;
using testing::ScriptBuilder;

// When both sides parse as numbers they compare as numbers, so "7" equals "07" and "$7" and "0x7"
// also count as numbers. Otherwise texts compare byte by byte, unsigned, and a prefix sorts first.
// Code 6 compares dotted versions over at most four parts: 1.10 beats 1.9, and 2.0 equals 2.
// Unknown or empty codes give false.
TEST(CompareCondition, NumbersAndTexts) {
  struct Case {
    const char *left, *code, *right;
    bool expected;
  } cases[] = {
      {"12", "1", "1", false},   // numbers: code 1 is equality
      {"a12", "1", "1", true},   // texts: contains
      {"abc", "1", "B", false},  // case-sensitive
      {"abc", "3", "B", true},
      {"10", "2", "9", true},    // numbers
      {"10a", "2", "9", false},  // texts: the first characters decide
      {"abc", "2", "ab", true},  // a prefix sorts first
      {"ab", "2", "abc", false},
      {"\xC3\xA9", "2", "z", true},  // bytes compare unsigned
      {"Abc", "0", "abc", false},
      {"Abc", "4", "aBC", true},
      {"7", "0", "07", true},    // both numbers
      {"7", "3", "$7", true},
      {"7", "4", "0x7", true},
      {"", "0", "", true},
      {"x", "7", "x", false},    // unknown code
      {"x", "", "x", false},
      {"x", "5", "x", false},    // decided by the caller
      {"1.10", "6", "1.9", true},
      {"2.0", "6", "2", false},
      {"2", "6", "2.0", false},
      {"1.2.3.5", "6", "1.2.3.4", true},
      {"1.2.3.4.9", "6", "1.2.3.4.1", false},  // four parts only
      {"3.x", "6", "3.0", false},  // a last part that is no number counts 0
      {"10", "6", "9", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareCondition(c.left, c.code, c.right), c.expected)
        << c.left << " " << c.code << " " << c.right;
  // A part before the last that is not a number throws, whereas a last part that is not a number
  // counts as 0.
  EXPECT_THROW(CompareCondition("a.1", "6", "1.0"), ConversionError);
}

// Runs lines that mark themselves with "Mathematics" (log) and returns the log.
class FlowTest : public ExecutorTest {
 protected:
  // Fails the test if any message box appeared, showing the first box's text, and returns the
  // marks in the order they ran.
  std::vector<std::string> RunLines(const std::vector<std::pair<std::string, std::vector<std::string>>>& lines) {
    ScriptBuilder b;
    for (const auto& [name, params] : lines) b.Line(name, params);
    Run(b);
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].text);
    return log;
  }
  static std::pair<std::string, std::vector<std::string>> Mark(const char* m) { return {"Mathematics", {m}}; }
  // The fourth parameter negates the condition when it reads true; left empty, the condition
  // stands as is.
  static std::pair<std::string, std::vector<std::string>> If(const char* var, const char* code, const char* value,
                                                              const char* negate = "") {
    return {"If", {var, code, value, negate}};
  }
  static std::pair<std::string, std::vector<std::string>> ElseIf(const char* var, const char* code, const char* value) {
    return {"Else If", {var, code, value}};
  }
  static std::pair<std::string, std::vector<std::string>> L(const char* name) { return {name, {}}; }
  static std::pair<std::string, std::vector<std::string>> Set(const char* var, const char* value) {
    return {"Set Variable", {var, value}};
  }
};

// Each A/B/C setting must log only its own branch and then "after", both bare and inside one or
// two true Ifs. That holds only if the chain's End closes just its own block.
TEST_F(FlowTest, ExactlyOneBranchOfAChainRunsAtAnyDepth) {
  // A, B, C choose the branch; the chain is run bare and nested inside two true Ifs.
  struct Case {
    const char *a, *b, *c, *expected;
  } cases[] = {
      {"1", "1", "1", "A"}, {"0", "1", "1", "B"}, {"0", "0", "1", "C"}, {"0", "0", "0", "E"},
  };
  for (int depth = 0; depth <= 2; ++depth) {
    for (const auto& c : cases) {
      log.clear();
      std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
          Set("A", c.a), Set("B", c.b), Set("C", c.c), Set("T", "yes")};
      // Outer true Ifs, whose Ends follow the chain's End.
      for (int d = 0; d < depth; ++d) lines.push_back(If("T", "0", "yes"));
      lines.push_back(If("A", "0", "1"));
      lines.push_back(Mark("A"));
      lines.push_back(ElseIf("B", "0", "1"));
      lines.push_back(Mark("B"));
      lines.push_back(ElseIf("C", "0", "1"));
      lines.push_back(Mark("C"));
      lines.push_back(L("Else"));
      lines.push_back(Mark("E"));
      lines.push_back(L("End"));
      for (int d = 0; d < depth; ++d) lines.push_back(L("End"));
      lines.push_back(Mark("after"));
      EXPECT_EQ(RunLines(lines), (std::vector<std::string>{c.expected, "after"}))
          << "depth " << depth << " " << c.a << c.b << c.c;
    }
  }
}

TEST_F(FlowTest, ATrueBranchDoesNotEvaluateTheLaterConditions) {
  // An Else If after the taken branch would fail if it were evaluated (version part not a number).
  EXPECT_EQ(RunLines({Set("A", "1"), If("A", "0", "1"), Mark("A"), {"Else If", {"A", "6", "x.1"}}, Mark("B"),
                      L("End"), Mark("after")}),
            (std::vector<std::string>{"A", "after"}));
}

// The false If's End closes it, so the next chain is evaluated fresh and its If branch runs.
TEST_F(FlowTest, AClosedFalseIfLeavesTheNextChainAlone) {
  EXPECT_EQ(RunLines({Set("X", "0"), Set("Y", "1"), Set("Z", "1"), If("X", "0", "1"), Mark("x"), L("End"),
                      If("Y", "0", "1"), Mark("y"), ElseIf("Z", "0", "1"), Mark("z"), L("End"), Mark("after")}),
            (std::vector<std::string>{"y", "after"}));
}

// While the false branch is skipped, the inner If with its Else and the Wizard Loop count as
// nested blocks, so only the outer Else is taken.
TEST_F(FlowTest, NestedBlocksInsideASkippedBranchDoNotStopTheSkip) {
  EXPECT_EQ(RunLines({Set("X", "0"), If("X", "0", "1"), If("X", "0", "0"), Mark("inner"), L("Else"),
                      Mark("inner-else"), L("End"), L("Wizard Loop"), L("End"), L("Else"), Mark("else"), L("End")}),
            (std::vector<std::string>{"else"}));
}

// The disabled Else and End are passed over, so the false branch runs on to the enabled End and
// only "after" logs.
TEST_F(FlowTest, DisabledElseAndEndAreInvisible) {
  ScriptBuilder b;
  b.Line("Set Variable", {"X", "0"});
  b.Line("If", {"X", "0", "1"});
  b.Line("Mathematics", {"then"});
  b.Line("Else", {}, "C");
  b.Line("Mathematics", {"still-then"});
  b.Line("End", {}, "C");
  b.Line("Mathematics", {"still-then-2"});
  b.Line("End");
  b.Line("Mathematics", {"after"});
  Run(b);
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

// NAME holds "$OTHER$", which resolves when it is compared. So both the reference form and the
// bare name reach the value set after it.
TEST_F(FlowTest, ConditionsReadVariablesReferencesAndNegation) {
  // MISSING is written only in a branch that does not run, so it is known to validation but not
  // defined when the conditions are evaluated.
  EXPECT_EQ(RunLines({If("TITLE", "0", "never"), Set("MISSING", "x"), L("End"),
                      Set("NAME", "$OTHER$"), Set("OTHER", "Keyrook"), Set("WANT", "keyrook"),
                      If("$NAME$", "4", "$WANT$"), Mark("ref"), L("End"),
                      If("NAME", "0", "Keyrook"), Mark("expanded"), L("End"),
                      If("MISSING", "5", "", "TRUE"), Mark("undefined"), L("End"),
                      If("NAME", "5", "", "-1"), Mark("never"), L("End"),
                      If("$NAME$", "5", ""), Mark("defined"), L("End")}),
            (std::vector<std::string>{"ref", "expanded", "undefined", "defined"}));
}

// Trace: N = 0 sets 1 and jumps back to top. N = 1 passes both Ifs, sets 2 and jumps forward to
// out, past never2. Then "two" logs.
TEST_F(FlowTest, LabelsAndGoToIntoAndOutOfBlocks) {
  // Backwards out of an If branch and forwards out of a nested one; the jumps reset the open
  // blocks, so the Ends met later close nothing.
  EXPECT_EQ(RunLines({Set("N", "0"), {"Label", {"top"}}, Mark("top"), If("N", "0", "0"), Set("N", "1"),
                      {"GoTo Label", {"TOP"}}, Mark("never"), L("End"), If("N", "0", "1"), If("N", "1", "1"),
                      Set("N", "2"), {"GoTo Label", {"Out"}}, L("End"), L("End"), Mark("never2"),
                      {"Label", {"out"}}, Mark("out"), If("N", "0", "2"), Mark("two"), L("End")}),
            (std::vector<std::string>{"top", "top", "out", "two"}));
}

// A disabled label still serves as the jump target; the run goes on with the line after it.
TEST_F(FlowTest, GoToADisabledLabel) {
  ScriptBuilder b;
  b.Line("GoTo Label", {"skip"});
  b.Line("Mathematics", {"never"});
  b.Line("Label", {"SKIP"}, "C");
  b.Line("Mathematics", {"after"});
  Run(b);
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

// The final GoTo jumps back. On the second pass DONE is 1, so Terminate Install ends the run and x
// logs twice.
TEST_F(FlowTest, GoToOnTheLastLineStillJumps) {
  ScriptBuilder b;
  b.Line("Set Variable", {"DONE", "0"});
  b.Line("Label", {"a"});
  b.Line("Mathematics", {"x"});
  b.Line("If", {"DONE", "0", "1"});
  b.Line("Terminate Install");
  b.Line("End");
  b.Line("Set Variable", {"DONE", "1"});
  b.Line("GoTo Label", {"a"});
  // Registered here so that the command ends the run through its context.
  Commands().Register("Terminate Install", [](CommandContext& c) { c.EndRun(); });
  Run(b);
  EXPECT_EQ(log, (std::vector<std::string>{"x", "x"}));
}

// The failure shows one box and sets the engine exit code to 11; the line before the Else has
// already run.
TEST_F(FlowTest, BlocksThatRunPastTheScriptEndFailWithARuntimeError) {
  ScriptBuilder b;
  b.Line("Mathematics", {"a"});
  b.Line("Else");  // validation does not look at Else; running it skips to an End that is missing
  b.Line("Mathematics", {"never"});
  Run(b);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("Insufficient END statements"), std::string::npos);
  EXPECT_EQ(state.EngineExitCode, 11);
}

// The conversion error from the version comparison becomes a box naming the bad part.
TEST_F(FlowTest, AVersionPartThatIsNoNumberFailsTheLine) {
  ScriptBuilder b;
  b.Line("If", {"TITLE", "6", "a.1"});
  b.Line("End");
  Run(b);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("'a' is not a valid integer value"), std::string::npos);
}

class WizardTest : public ExecutorTest {
 protected:
  // Welcome, License, Folder in a loop; the If...End inside must not end the loop.
  void Build(ScriptBuilder& b, bool nestedIf) {
    b.Line("Mathematics", {"before"});
    b.Line("Wizard Loop");
    b.Line("Display Dialog", {"Welcome", "R"});
    b.Line("Set Variable", {"PASSED", "over"});
    if (nestedIf) b.Line("If", {"TITLE", "0", ""});
    b.Line("Display Dialog", {"License", "R"});
    if (nestedIf) b.Line("End");
    // A disabled dialog is never shown.
    b.Line("Display Dialog", {"Hidden", "R"}, "C");
    b.Line("Ignore");
    b.Line("Display Dialog", {"Folder", "R"});
    b.Line("End");
    b.Line("Mathematics", {"after"});
  }
};

// One answer is used per shown dialog. NEXT moves forward. BACK returns to the previous dialog, or
// leaves the loop from the first one. CANCEL leaves at once. R holds the last answer.
TEST_F(WizardTest, ScriptedDirectionsWalkTheLoop) {
  struct Case {
    std::deque<std::string> answers;
    std::vector<std::string> shown;
    const char* result;
  } cases[] = {
      {{"NEXT", "NEXT", "NEXT"}, {"Welcome", "License", "Folder"}, "NEXT"},
      {{"NEXT", "BACK", "NEXT", "NEXT", "BACK", "NEXT"},
       {"Welcome", "License", "Welcome", "License", "Folder", "License", "Folder"}, "NEXT"},
      {{"BACK"}, {"Welcome"}, "BACK"},
      {{"NEXT", "BACK", "BACK"}, {"Welcome", "License", "Welcome"}, "BACK"},
      {{"NEXT", "CANCEL"}, {"Welcome", "License"}, "CANCEL"},
  };
  for (bool nested : {false, true}) {
    for (const auto& c : cases) {
      log.clear();
      shown.clear();
      dialogAnswers = c.answers;
      ScriptBuilder b;
      Build(b, nested);
      Run(b);
      EXPECT_EQ(shown, c.shown) << "nested " << nested;
      EXPECT_EQ(script::GetVariable(run.variables, "R"), c.result);
      // Lines inside the loop other than dialogs are passed over; the End closes no If block.
      EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
      EXPECT_FALSE(script::VariableExists(run.variables, "PASSED"));
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

// The loop's End matches the Wizard Loop, so the If stays open: in-if runs, and the Else skips to
// the outer End.
TEST_F(WizardTest, TheLoopEndClosesNoEnclosingBlock) {
  ScriptBuilder b;
  b.Line("If", {"TITLE", "0", ""});
  b.Line("Wizard Loop");
  b.Line("Display Dialog", {"Only", "R"});
  b.Line("End");
  b.Line("Mathematics", {"in-if"});
  b.Line("Else");
  b.Line("Mathematics", {"else"});
  b.Line("End");
  b.Line("Mathematics", {"after"});
  Run(b);
  EXPECT_EQ(shown, (std::vector<std::string>{"Only"}));
  EXPECT_EQ(log, (std::vector<std::string>{"in-if", "after"}));
}

// With no enabled dialog the loop is left without running its lines.
TEST_F(WizardTest, ALoopWithoutDialogsIsLeftAtOnce) {
  ScriptBuilder b;
  b.Line("Wizard Loop");
  b.Line("Mathematics", {"inside"});
  b.Line("End");
  b.Line("Mathematics", {"after"});
  Run(b);
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

// FalseBranchStop gives the next Else If or Else at the same depth (0 → 5, 5 → 7). BlockEnd gives
// the matching End (0 → 8, 3 → 4), or kNoLine when started from an End. NextRunnable steps past
// Passed lines (5 → 7) and returns the size when no line is left.
TEST(FlowScanner, SkipsAreRememberedPerStartLine) {
  using K = LineKind;
  FlowScanner s({K::If, K::Other, K::If, K::Else, K::End, K::ElseIf, K::Passed, K::Else, K::End, K::Other});
  EXPECT_EQ(s.FalseBranchStop(0), 5);
  EXPECT_EQ(s.FalseBranchStop(5), 7);
  EXPECT_EQ(s.BlockEnd(0), 8);
  EXPECT_EQ(s.BlockEnd(3), 4);
  EXPECT_EQ(s.BlockEnd(8), FlowScanner::kNoLine);
  EXPECT_EQ(s.NextRunnable(5), 7u);
  EXPECT_EQ(s.NextRunnable(9), 10u);
  // Asking again gives the same stop as the first call.
  EXPECT_EQ(s.FalseBranchStop(0), 5);
}

}  // namespace
}  // namespace wyx::exec
