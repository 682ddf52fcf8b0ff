// Tests of the variable store and its routines: expansion (long texts in test_long_expansion),
// command-line protection, comma text, newline codec, paths, truth texts and the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/script/variable_manager.h"

using namespace wyx::script;

namespace {

// Every test starts from an empty store of an interactive run.
class Vars : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearVariables();
    ScriptVariables().SetSilentMode(false);
    ScriptVariables().SetCommandLineVariables({});
  }
};

struct Expansion {
  std::vector<std::pair<const char*, const char*>> vars;
  const char* text;
  const char* plain;
  const char* quoted;
};

}  // namespace

TEST_F(Vars, ExpansionTable) {
  const Expansion cases[] = {
      {{{"A", "x$B$y"}, {"B", "1"}}, "[$A$]", "[x1y]", "[\"x1y\"]"},
      {{{"B", "1"}}, "$B$", "1", "\"1\""},
      {{}, "$UNKNOWN$", "$UNKNOWN$", "$UNKNOWN$"},
      {{}, "50$", "50$", "50$"},
      {{}, "$", "$", "$"},
      {{}, "$$", "$$", "$$"},
      {{{"B", "1"}}, "$$B$", "$1", "$\"1\""},
      {{{"TOTAL", "9"}}, "cost $5 or $TOTAL$", "cost $5 or 9", "cost $5 or \"9\""},
      {{{"a", "v"}}, "$A$ $a$", "v v", "\"v\" \"v\""},
      {{{"E", ""}}, "<$E$>", "<>", "<\"\">"},
      {{{"Q", "say \"hi\""}}, "$Q$", "say \"hi\"", "\"say \"\"hi\"\"\""},
      // the closing dollar of an unknown name opens the next reference
      {{{"B", "1"}}, "$X$B$", "$X1", "$X\"1\""},
      // inserted text is scanned again, also across its end
      {{{"D", "$"}, {"B", "1"}}, "$D$B$", "1", "\"$\"B$"},
      {{{"P", "$Q"}, {"Q", "z"}}, "$P$$", "z", "\"$Q\"$"},
      // self-references stay in place and the scan goes on after them
      {{{"A", "$A$"}}, "$A$", "$A$", "\"$A$\""},
      {{{"A", "$B$"}, {"B", "$A$"}}, "$A$", "$A$", "\"$A$\""},
      {{{"A", "$A"}}, "$A$$", "$A$", "\"$A\"$"},
      {{{"A", "<$A$>"}, {"C", "c"}}, "$A$ $C$", "<$A$> c", "\"<$A$>\" \"c\""},
      // the same name twice side by side is no cycle
      {{{"A", "$B$$B$"}, {"B", "1"}}, "$A$", "11", "\"11\""},
  };
  for (const Expansion& c : cases) {
    ClearVariables();
    for (const auto& [n, v] : c.vars) SetVariable(n, v);
    EXPECT_EQ(ExpandVariables(c.text), c.plain) << c.text;
    EXPECT_EQ(ExpandVariablesQuoted(c.text), c.quoted) << c.text;
  }
}

TEST_F(Vars, ReadsOfUndefinedAndEmptyVariables) {
  SetVariable("EMPTY", "");
  EXPECT_EQ(GetVariable("EMPTY"), "");
  EXPECT_EQ(GetVariable("NOPE"), "");
  EXPECT_TRUE(VariableExists("empty"));
  EXPECT_FALSE(VariableExists("NOPE"));
  EXPECT_FALSE(VariableExists(""));
  SetVariable("", "x");
  EXPECT_EQ(ScriptVariables().Count(), 1);
}

TEST_F(Vars, ExpandedVariableAndMarker) {
  SetVariable("A", "<$B$>");
  SetVariable("B", "b");
  for (const char* t : {"A", "$A$", "a"}) {
    EXPECT_EQ(GetExpandedVariable(t), "<b>") << t;
    EXPECT_EQ(GetExpandedVariableOrMarker(t), "<b>") << t;
  }
  for (const char* t : {"NOPE", "$NOPE$"}) {
    EXPECT_EQ(GetExpandedVariable(t), "") << t;
    EXPECT_EQ(GetExpandedVariableOrMarker(t), "$ZELKNX$") << t;
  }
}

TEST_F(Vars, StripDollarsAndReferences) {
  const std::pair<const char*, const char*> strip[] = {
      {"$A$", "A"}, {"$A$B$", ""}, {"$", ""}, {"$$", ""}, {"A", ""}, {"$A", ""}, {"A$", ""}, {"$ab c$", "ab c"}};
  for (const auto& [in, out] : strip) EXPECT_EQ(StripDollars(in), out) << in;
  SetVariable("X", "1");
  EXPECT_TRUE(ReferencedVariableExists("$X$", true));
  EXPECT_FALSE(ReferencedVariableExists("$Y$", true));
  EXPECT_TRUE(ReferencedVariableExists("X", true));  // not a reference: nothing to check
  EXPECT_TRUE(ReferencedVariableExists("", true));
  EXPECT_TRUE(ReferencedVariableExists("$X$", false));
  EXPECT_TRUE(ReferencedVariableExists("x", false));
  EXPECT_FALSE(ReferencedVariableExists("Y", false));
  EXPECT_FALSE(ReferencedVariableExists("", false));
}

TEST_F(Vars, TruthTexts) {
  EXPECT_EQ(BoolToText(true), "TRUE");
  EXPECT_EQ(BoolToText(false), "FALSE");
  for (const char* t : {"TRUE", "true", "True", "-1"}) EXPECT_TRUE(TextToBool(t)) << t;
  for (const char* t : {"1", "YES", "", "TRUE ", "FALSE", "-1 "}) EXPECT_FALSE(TextToBool(t)) << t;
}

TEST_F(Vars, SilentRunKeepsCommandLineValues) {
  ScriptVariables().SetSilentMode(true);
  ScriptVariables().SetCommandLineVariables({"TARGETDIR", "C:\\Cmd\\", "OTHER", "VALNAME"});
  AssignVariable("TARGETDIR", "C:\\Cmd\\", kInjectOverrideContext);
  AssignVariable("targetdir", "C:\\Script\\", "Set Variable Action");
  DefineVariable("TargetDir", "C:\\Script\\", "Set Variable Action");
  EXPECT_EQ(GetVariable("TARGETDIR"), "C:\\Cmd\\");
  // A value that equals a name is no name entry.
  AssignVariable("VALNAME", "1", "Set Variable Action");
  EXPECT_EQ(GetVariable("VALNAME"), "1");
  // The stored name is the upper-cased one.
  AssignVariable("mixedCase", "v", "Set Variable Action");
  std::vector<std::string> list;
  ScriptVariables().ToStrings(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "MIXEDCASE"), list.end());
  // The injection itself may overwrite.
  AssignVariable("TARGETDIR", "C:\\Again\\", kInjectOverrideContext);
  EXPECT_EQ(GetVariable("TARGETDIR"), "C:\\Again\\");
}

TEST_F(Vars, InteractiveRunOverwritesCommandLineValues) {
  ScriptVariables().SetCommandLineVariables({"TARGETDIR", "C:\\Cmd\\"});
  AssignVariable("TARGETDIR", "C:\\Cmd\\", kInjectOverrideContext);
  AssignVariable("TARGETDIR", "C:\\Script\\", "Set Variable Action");
  EXPECT_EQ(GetVariable("TARGETDIR"), "C:\\Script\\");
  DefineVariable("", "x", "Set Variable Action");
  DefineVariable("mixedCase", "v", "Set Variable Action");
  std::vector<std::string> list;
  EXPECT_EQ(ScriptVariables().ToStrings(list), 4);
  EXPECT_NE(std::find(list.begin(), list.end(), "mixedCase"), list.end());
}

TEST_F(Vars, CommaTextRoundTrip) {
  const std::pair<const char*, const char*> vars[] = {
      {"PLAIN", "value"},    {"COMMA", "a,b"},      {"SPACE", "a b"},     {"QUOTE", "say \"x\""},
      {"EMPTY", ""},         {"TAB", "a\tb"},       {"LEAD", " x"},       {"CRLF", "l1\r\nl2"},
      {"ONLYQ", "\""},       {"name with space", "v"}};
  for (const auto& [n, v] : vars) SetVariable(n, v);
  const std::string text = VariablesToText();
  ClearVariables();
  SetVariable("STALE", "1");
  VariablesFromText(text);
  EXPECT_FALSE(VariableExists("STALE"));
  EXPECT_EQ(ScriptVariables().Count(), static_cast<int64_t>(std::size(vars)));
  for (const auto& [n, v] : vars) EXPECT_EQ(GetVariable(n), v) << n;
}

TEST_F(Vars, CommaTextUnpairedLastEntryIsIgnored) {
  VariablesFromText("A,1,B,2,ODD");
  EXPECT_EQ(ScriptVariables().Count(), 2);
  EXPECT_FALSE(VariableExists("ODD"));
}

TEST_F(Vars, NewlineCodec) {
  const std::string text = "one\r\ntwo\r\n\nthree\r";
  EXPECT_EQ(EncodeNewlines(text), "one$NEWLINE$two$NEWLINE$\nthree\r");
  EXPECT_EQ(DecodeNewlines(EncodeNewlines(text)), text);
  EXPECT_EQ(DecodeNewlines("a$newline$b$NewLine$"), "a\r\nb\r\n");
  EXPECT_EQ(DecodeNewlines("$NEWLINE"), "$NEWLINE");
}

TEST_F(Vars, NormalizePath) {
  SetVariable("TARGETDIR", "C:\\Program Files\\");
  const std::pair<const char*, const char*> cases[] = {
      {"$TARGETDIR$\\App", "C:\\Program Files\\App"},
      {"\\\\server\\\\share\\dir", "\\\\server\\share\\dir"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},
      {"C:\\a\\\\\\\\b", "C:\\a\\\\b"},
      {"\\\\\\x", "\\\\\\x"},
      {"C:\\plain", "C:\\plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizePath(in), out) << in;
}

TEST_F(Vars, ManagerOfItsOwn) {
  TVariableManager exact(true, false);
  exact.SetVariable("a", "1");
  exact.SetValue("A", "2");
  EXPECT_EQ(exact.GetValue("a"), "1");
  EXPECT_EQ(exact.GetValue("A"), "2");
  EXPECT_EQ(exact.Expand("$a$$A$"), "12");
  EXPECT_EQ(exact.Count(), 2);
  exact.Clear();
  EXPECT_EQ(exact.Count(), 0);
  // The table grows as the store's table does: 32 buckets, then 64 after 64 names.
  for (int i = 0; i < 64; ++i) exact.SetVariable("V" + std::to_string(i), "x");
  EXPECT_EQ(exact.BucketCount(), 32u);
  exact.SetVariable("V64", "x");
  EXPECT_EQ(exact.BucketCount(), 64u);
}

// Writers, readers, listings and expansions from several threads at once: run under the thread
// sanitizer this shows that every use of the table is inside the lock.
TEST_F(Vars, ConcurrentUseIsSerialised) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 3000; ++i) SetVariable("W" + std::to_string(t) + "_" + std::to_string(i % 97), "$W0_1$");
    });
  threads.emplace_back([&] {
    std::vector<std::string> list;
    while (!stop) {
      ScriptVariables().ToStrings(list);
      ASSERT_EQ(list.size() % 2, 0u);
      ExpandVariables("$W1_5$ $W2_7$");
      VariableExists("W0_3");
    }
  });
  for (int t = 0; t < 3; ++t) threads[t].join();
  stop = true;
  threads.back().join();
  EXPECT_EQ(ScriptVariables().Count(), 3 * 97);
  // Lock / Unlock are re-entrant, like the critical section they stand for.
  ScriptVariables().Lock(true);
  SetVariable("INSIDE", "1");
  ScriptVariables().Unlock(true);
  EXPECT_EQ(GetVariable("INSIDE"), "1");
}
