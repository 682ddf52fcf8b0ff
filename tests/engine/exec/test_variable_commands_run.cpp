// A whole script of the variable and text commands run through ExecuteScript: every command,
// the values they leave behind, and a conversion error that ends the run as a runtime error.
#include <map>

#include "engine/exec/commands/variable_commands.h"
#include "engine/support/text_routines.h"
#include "executor_fixture.h"

namespace wyx::exec {
namespace {

using testing::ExecutorTest;
using testing::ScriptBuilder;

class VariableScript : public ExecutorTest {
 protected:
  void SetUp() override {
    ExecutorTest::SetUp();
    RegisterVariableCommands(Commands());  // the fixture's stand-ins give way to the real family
    // Both SetUp and TearDown clear these, so each test starts with an empty persisted list and
    // the generator in its default state; the expected RANDOM of 6 depends on that.
    run.persistedVariables.clear();
    run.math = {};
  }
  void TearDown() override {
    run.persistedVariables.clear();
    run.math = {};
    ExecutorTest::TearDown();
  }
  // Runs the script and gives every variable as it stands before its last line ("Comment").
  std::map<std::string, std::string> RunAndSnapshot(ScriptBuilder& b) {
    // The index of the appended Comment line is where the snapshot is taken, after every line the
    // test added has run.
    std::size_t last = b.Line("Comment");
    std::map<std::string, std::string> seen;
    Run(b, [&](std::ptrdiff_t pc) {
      if (pc == std::ptrdiff_t(last)) {
        std::vector<std::string> list;
        run.variables.ToStrings(list);
        // ToStrings lists names and values alternately; stepping by two while i + 1 < size pairs
        // them and skips an unpaired last item.
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) seen[list[i]] = list[i + 1];
      }
      return true;
    });
    return seen;
  }
};

TEST_F(VariableScript, EveryCommandLeavesItsResult) {
  ScriptBuilder b;
  b.Line("Set Variable", {"PRODUCT", "Keyrook"});
  b.Line("Set Variable", {"KEEPME$ZELK$ZELK$TRUE", "$PRODUCT$ 2.1"});
  b.Line("Localization Variable", {"$WELCOME$", "Welcome to $PRODUCT$"});
  b.Line("Comment", {"nothing happens here"});
  b.Line("Set Variable", {"LOUD", "keyrook setup"});
  b.Line("Convert Case", {"LOUD", "TRUE"});
  b.Line("Set Variable", {"TEXT", "one two one"});
  b.Line("Replace String", {"TEXT", "ONE", "1", "TRUE", "TRUE"});
  b.Line("Parse String", {"C:\\Program Files\\Brenlow\\Keyrook.exe", "\\", "DIR", "FILE", "1", "FALSE", "FALSE"});
  b.Line("Parse String", {"$FILE$", "4", "BASE", "EXT", "3", "FALSE", "FALSE"});
  b.Line("Mathematics", {"7", "-2", "3", "QUOT"});
  b.Line("Mathematics", {"7", "0", "4", "BYZERO"});
  // These are the same generator calls as in the single-command tests, giving RANDOM 6 from the
  // reset state.
  b.Line("Mathematics", {"3", "1", "13", ""});
  b.Line("Mathematics", {"5", "", "14", ""});
  b.Line("Mathematics", {"10", "", "15", "RANDOM"});
  // QUOT is "-3", which compares as text below "0", so CHECK is TRUE.
  b.Line("Evaluate Expression", {"$PRODUCT$ = \"Keyrook\" and $QUOT$ < \"0\"", "CHECK"});
  // Even after ABORT the run reaches the final Comment line, because the snapshot must hold every
  // expected name.
  b.Line("Set Variable", {"abort", "TRUE"});
  auto v = RunAndSnapshot(b);
  const std::map<std::string, std::string> expected = {
      {"PRODUCT", "Keyrook"},
      {"KEEPME", "Keyrook 2.1"},
      {"WELCOME", "Welcome to Keyrook"},
      {"LOUD", "KEYROOK SETUP"},
      {"TEXT", "1 two 1"},
      {"DIR", "C:\\Program Files\\Brenlow"},
      {"FILE", "Keyrook.exe"},
      {"BASE", "Keyrook"},
      {"EXT", ".exe"},
      {"QUOT", "-3"},
      {"BYZERO", ""},
      {"RANDOM", "6"},
      {"CHECK", "TRUE"},
      {"ABORT", "TRUE"},
      {"ZELK_IsCancelled", "TRUE"},
  };
  for (const auto& [name, value] : expected) {
    auto it = v.find(name);
    ASSERT_NE(it, v.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  EXPECT_EQ(run.persistedVariables, (std::vector<std::string>{"KEEPME"}));
  // No command failed, so no message box was shown.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(VariableScript, AModeThatIsNotANumberEndsTheRun) {
  ScriptBuilder b;
  b.Line("Parse String", {"abc", "b", "P1", "P2", "first", "FALSE", "FALSE"});
  b.Line("Set Variable", {"AFTER", "ran"});
  state.Script = b.Build();
  ExecuteScript(run, package);
  // The ConversionError becomes one message box naming the bad value, and the run stops before the
  // next line, so AFTER stays undefined.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("'first' is not a valid integer value"), std::string::npos) << Boxes()[0].text;
  EXPECT_FALSE(script::VariableExists(run.variables, "AFTER"));
}

}  // namespace
}  // namespace wyx::exec
