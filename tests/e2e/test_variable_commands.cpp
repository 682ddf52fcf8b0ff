// Whole-program run of the variable and text commands: a wyxpack setup that uses every one of
// them, read back through the engine's variable dump.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Builds one setup whose script runs each variable and text command, runs it, and checks every
// result in the variable dump.
TEST(VariableCommandsRun, EveryCommandLeavesItsResultInTheDump) {
  SetupFolder f;
  f.WriteFile("pkg.msi", "not really a database");
  f.WriteFile("support/readme.txt", "support file\n");
  // The KEEPME name carries a $ZELK$ZELK$TRUE suffix that the dump drops from the name. In
  // Mathematics, 1<<63 wraps to the lowest 64-bit value and 1<<64 gives 0. Division by zero, and
  // the lowest value divided by -1, both leave an empty result. The final lower-case "abort" shows
  // up as ABORT together with ZELK_IsCancelled.
  const std::string script = R"(Set Variable "PRODUCT" "Keyrook"
Set Variable "KEEPME$ZELK$ZELK$TRUE" "$PRODUCT$ 2.1"
Set Variable "NOTKEPT$ZELK$ZELK$FALSE" "x"
Localization Variable "$WELCOME$" "Welcome to $PRODUCT$"
Comment "nothing happens here"
Set Variable "LOUD" "keyrook setup"
Convert Case "LOUD" "TRUE"
Set Variable "QUIET" "C:\\PROGRAM FILES\\KEYROOK"
Convert Case "QUIET" "FALSE"
Set Variable "TEXT" "one two one"
Replace String "TEXT" "ONE" "1" "TRUE" "TRUE"
Set Variable "FIRSTONLY" "one two one"
Replace String "$FIRSTONLY$" "one" "1" "FALSE" "FALSE"
Parse String "C:\Program Files\Brenlow\Keyrook.exe" "\" "DIR" "FILE" "1" "FALSE" "FALSE"
Parse String "key = value" "=" "KEY" "VALUE" "0" "TRUE" "FALSE"
Parse String "abcdef" "2" "LEFT2" "REST2" "2" "FALSE" "FALSE"
Parse String "$FILE$" "4" "BASE" "EXT" "3" "FALSE" "FALSE"
Parse String "OneSEPTwo" "sep" "CI1" "CI2" "0" "FALSE" "TRUE"
Mathematics "7" "-2" "3" "QUOT"
Mathematics "7" "-2" "4" "REM"
Mathematics "-7" "2" "4" "NREM"
Mathematics "1" "63" "8" "SHL63"
Mathematics "1" "64" "8" "SHL64"
Mathematics "7" "0" "3" "BYZERO"
Mathematics "-9223372036854775808" "-1" "3" "MINDIV"
Mathematics "A" "" "11" "CODE"
Mathematics "66" "" "12" "CHAR"
Mathematics "10" "" "15" "RND0"
Mathematics "3" "1" "13" ""
Mathematics "5" "" "14" ""
Mathematics "10" "" "15" "RND1"
Evaluate Expression "$PRODUCT$ = ""Keyrook""" "CHECK"
Evaluate Expression "$LOUD$ < ""A""" "CHECKFALSE"
Set Variable "abort" "TRUE"
)";
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script);
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(r.journal.empty());  // no runtime error box
  // The loop below reads the dump, so a run without one stops the test here.
  ASSERT_TRUE(r.dumpWritten);
  // Worked values: 7 / -2 gives -3, 7 % -2 gives 1 and -7 % 2 gives -1. Division truncates toward
  // zero, and the remainder keeps the sign of the dividend.
  const std::map<std::string, std::string> expected = {
      {"PRODUCT", "Keyrook"},
      {"KEEPME", "Keyrook 2.1"},
      {"NOTKEPT", "x"},
      {"WELCOME", "Welcome to Keyrook"},
      {"LOUD", "KEYROOK SETUP"},
      {"QUIET", "c:\\program files\\keyrook"},
      {"TEXT", "1 two 1"},
      {"FIRSTONLY", "1 two one"},
      {"DIR", "C:\\Program Files\\Brenlow"},
      {"FILE", "Keyrook.exe"},
      {"KEY", "key"},
      {"VALUE", "value"},
      {"LEFT2", "ab"},
      {"REST2", "cdef"},
      {"BASE", "Keyrook"},
      {"EXT", ".exe"},
      {"CI1", "One"},
      {"CI2", "Two"},
      {"QUOT", "-3"},
      {"REM", "1"},
      {"NREM", "-1"},
      {"SHL63", "-9223372036854775808"},
      {"SHL64", "0"},
      {"BYZERO", ""},
      {"MINDIV", ""},
      {"CODE", "65"},
      {"CHAR", "B"},
      {"RND0", "0"},
      {"RND1", "6"},
      {"CHECK", "TRUE"},
      {"CHECKFALSE", "FALSE"},
      {"ABORT", "TRUE"},
      {"ZELK_IsCancelled", "TRUE"},
  };
  for (const auto& [name, value] : expected) {
    auto it = r.variables.find(name);
    ASSERT_NE(it, r.variables.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // The suffixed form must not appear in the dump as a name of its own.
  EXPECT_FALSE(r.variables.count("KEEPME$ZELK$ZELK$TRUE"));
}

}  // namespace
}  // namespace wyx::e2e
