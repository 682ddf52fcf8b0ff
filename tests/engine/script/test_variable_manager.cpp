// Tests of the variable store and its routines: expansion (long texts in test_long_expansion),
// command-line protection, comma text, newline codec, paths, truth texts and the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "engine/script/variable_manager.h"

using namespace wyx::script;

namespace {

// Every test starts from an empty store of an interactive run.
class Vars : public ::testing::Test {
 protected:
  TVariableManager store{false, true};  // as a run's store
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
    ClearVariables(store);
    for (const auto& [n, v] : c.vars) SetVariable(store, n, v);
    EXPECT_EQ(ExpandVariables(store, c.text), c.plain) << c.text;
    EXPECT_EQ(ExpandVariablesQuoted(store, c.text), c.quoted) << c.text;
  }
}

TEST_F(Vars, ReadsOfUndefinedAndEmptyVariables) {
  SetVariable(store, "EMPTY", "");
  EXPECT_EQ(GetVariable(store, "EMPTY"), "");
  EXPECT_EQ(GetVariable(store, "NOPE"), "");
  EXPECT_TRUE(VariableExists(store, "empty"));
  EXPECT_FALSE(VariableExists(store, "NOPE"));
  EXPECT_FALSE(VariableExists(store, ""));
  SetVariable(store, "", "x");
  EXPECT_EQ(store.Count(), 1);
}

TEST_F(Vars, ExpandedVariableAndMarker) {
  SetVariable(store, "A", "<$B$>");
  SetVariable(store, "B", "b");
  for (const char* t : {"A", "$A$", "a"}) {
    EXPECT_EQ(GetExpandedVariable(store, t), "<b>") << t;
    EXPECT_EQ(GetExpandedVariableOrMarker(store, t), "<b>") << t;
  }
  for (const char* t : {"NOPE", "$NOPE$"}) {
    EXPECT_EQ(GetExpandedVariable(store, t), "") << t;
    EXPECT_EQ(GetExpandedVariableOrMarker(store, t), "$ZELKNX$") << t;
  }
}

TEST_F(Vars, StripDollarsAndReferences) {
  const std::pair<const char*, const char*> strip[] = {
      {"$A$", "A"}, {"$A$B$", ""}, {"$", ""}, {"$$", ""}, {"A", ""}, {"$A", ""}, {"A$", ""}, {"$ab c$", "ab c"}};
  for (const auto& [in, out] : strip) EXPECT_EQ(StripDollars(in), out) << in;
  SetVariable(store, "X", "1");
  EXPECT_TRUE(ReferencedVariableExists(store, "$X$", true));
  EXPECT_FALSE(ReferencedVariableExists(store, "$Y$", true));
  EXPECT_TRUE(ReferencedVariableExists(store, "X", true));  // not a reference: nothing to check
  EXPECT_TRUE(ReferencedVariableExists(store, "", true));
  EXPECT_TRUE(ReferencedVariableExists(store, "$X$", false));
  EXPECT_TRUE(ReferencedVariableExists(store, "x", false));
  EXPECT_FALSE(ReferencedVariableExists(store, "Y", false));
  EXPECT_FALSE(ReferencedVariableExists(store, "", false));
}

TEST_F(Vars, TruthTexts) {
  EXPECT_EQ(BoolToText(true), "TRUE");
  EXPECT_EQ(BoolToText(false), "FALSE");
  for (const char* t : {"TRUE", "true", "True", "-1"}) EXPECT_TRUE(TextToBool(t)) << t;
  for (const char* t : {"1", "YES", "", "TRUE ", "FALSE", "-1 "}) EXPECT_FALSE(TextToBool(t)) << t;
}

TEST_F(Vars, SilentRunKeepsCommandLineValues) {
  store.SetSilentMode(true);
  store.SetCommandLineVariables({"TARGETDIR", "C:\\Cmd\\", "OTHER", "VALNAME"});
  AssignVariable(store, "TARGETDIR", "C:\\Cmd\\", kInjectOverrideContext);
  AssignVariable(store, "targetdir", "C:\\Script\\", "Set Variable Action");
  DefineVariable(store, "TargetDir", "C:\\Script\\", "Set Variable Action");
  EXPECT_EQ(GetVariable(store, "TARGETDIR"), "C:\\Cmd\\");
  // A value that equals a name is no name entry.
  AssignVariable(store, "VALNAME", "1", "Set Variable Action");
  EXPECT_EQ(GetVariable(store, "VALNAME"), "1");
  // The stored name is the upper-cased one.
  AssignVariable(store, "mixedCase", "v", "Set Variable Action");
  std::vector<std::string> list;
  store.ToStrings(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "MIXEDCASE"), list.end());
  // The injection itself may overwrite.
  AssignVariable(store, "TARGETDIR", "C:\\Again\\", kInjectOverrideContext);
  EXPECT_EQ(GetVariable(store, "TARGETDIR"), "C:\\Again\\");
}

TEST_F(Vars, InteractiveRunOverwritesCommandLineValues) {
  store.SetCommandLineVariables({"TARGETDIR", "C:\\Cmd\\"});
  AssignVariable(store, "TARGETDIR", "C:\\Cmd\\", kInjectOverrideContext);
  AssignVariable(store, "TARGETDIR", "C:\\Script\\", "Set Variable Action");
  EXPECT_EQ(GetVariable(store, "TARGETDIR"), "C:\\Script\\");
  DefineVariable(store, "", "x", "Set Variable Action");
  DefineVariable(store, "mixedCase", "v", "Set Variable Action");
  std::vector<std::string> list;
  EXPECT_EQ(store.ToStrings(list), 4);
  EXPECT_NE(std::find(list.begin(), list.end(), "mixedCase"), list.end());
}

TEST_F(Vars, CommaTextRoundTrip) {
  const std::pair<const char*, const char*> vars[] = {
      {"PLAIN", "value"},    {"COMMA", "a,b"},      {"SPACE", "a b"},     {"QUOTE", "say \"x\""},
      {"EMPTY", ""},         {"TAB", "a\tb"},       {"LEAD", " x"},       {"CRLF", "l1\r\nl2"},
      {"ONLYQ", "\""},       {"name with space", "v"}};
  for (const auto& [n, v] : vars) SetVariable(store, n, v);
  const std::string text = VariablesToText(store);
  ClearVariables(store);
  SetVariable(store, "STALE", "1");
  VariablesFromText(store, text);
  EXPECT_FALSE(VariableExists(store, "STALE"));
  EXPECT_EQ(store.Count(), static_cast<int64_t>(std::size(vars)));
  for (const auto& [n, v] : vars) EXPECT_EQ(GetVariable(store, n), v) << n;
}

TEST_F(Vars, CommaTextUnpairedLastEntryIsIgnored) {
  VariablesFromText(store, "A,1,B,2,ODD");
  EXPECT_EQ(store.Count(), 2);
  EXPECT_FALSE(VariableExists(store, "ODD"));
}

TEST_F(Vars, NewlineCodec) {
  const std::string text = "one\r\ntwo\r\n\nthree\r";
  EXPECT_EQ(EncodeNewlines(text), "one$NEWLINE$two$NEWLINE$\nthree\r");
  EXPECT_EQ(DecodeNewlines(EncodeNewlines(text)), text);
  EXPECT_EQ(DecodeNewlines("a$newline$b$NewLine$"), "a\r\nb\r\n");
  EXPECT_EQ(DecodeNewlines("$NEWLINE"), "$NEWLINE");
}

TEST_F(Vars, NormalizePath) {
  SetVariable(store, "TARGETDIR", "C:\\Program Files\\");
  const std::pair<const char*, const char*> cases[] = {
      {"$TARGETDIR$\\App", "C:\\Program Files\\App"},
      {"\\\\server\\\\share\\dir", "\\\\server\\share\\dir"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},
      {"C:\\a\\\\\\\\b", "C:\\a\\\\b"},
      {"\\\\\\x", "\\\\\\x"},
      {"C:\\plain", "C:\\plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizePath(store, in), out) << in;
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

// The generation tells a reader whether anything was stored since it last looked.
TEST_F(Vars, GenerationMovesWithEveryStoreOnly) {
  const uint64_t start = store.Generation();
  store.SetVariable("A", "1");
  const uint64_t afterStore = store.Generation();
  EXPECT_NE(afterStore, start);
  (void)store.GetValue("A");
  (void)store.Expand("$A$");
  (void)store.Exists("A");
  store.SetVariable("", "ignored");  // stores nothing
  EXPECT_EQ(store.Generation(), afterStore);
  store.SetVariable("A", "1");  // the same value is still a store
  EXPECT_NE(store.Generation(), afterStore);
  const uint64_t beforeClear = store.Generation();
  store.Clear();
  EXPECT_NE(store.Generation(), beforeClear);
}

// The watched generation moves with a store of a watched name only, whichever routine stored it
// and in whatever letter case, and with every Clear.
TEST_F(Vars, WatchedGenerationMovesWithStoresOfWatchedNamesOnly) {
  store.SetWatchedNames({"TITLE", "Logged"});
  store.SetSilentMode(true);
  store.SetCommandLineVariables({"LOGGED", "x"});
  struct Step {
    const char* what;
    std::function<void()> store;
    bool moves;
  };
  const Step steps[] = {
      {"other name", [&] { SetVariable(store, "OTHER", "1"); }, false},
      {"other name assigned", [&] { AssignVariable(store, "titles", "1", "Set Variable Action"); }, false},
      {"read", [&] { (void)GetVariable(store, "TITLE"); }, false},
      {"watched name", [&] { SetVariable(store, "TITLE", "a"); }, true},
      {"same value again", [&] { SetVariable(store, "TITLE", "a"); }, true},
      {"other letter case", [&] { AssignVariable(store, "title", "b", "Set Variable Action"); }, true},
      {"defined", [&] { DefineVariable(store, "logged", "c", kInjectOverrideContext); }, true},
      {"refused command-line name", [&] { AssignVariable(store, "LOGGED", "d", "Set Variable Action"); }, false},
      {"from comma text", [&] { VariablesFromText(store, "OTHER,2"); }, true},  // it clears first
      {"clear", [&] { store.Clear(); }, true},
  };
  for (const Step& step : steps) {
    const uint64_t before = store.WatchedGeneration();
    step.store();
    EXPECT_EQ(store.WatchedGeneration() != before, step.moves) << step.what;
  }
  EXPECT_EQ(GetVariable(store, "OTHER"), "");
}

// Writers, readers, listings and expansions from several threads at once: run under the thread
// sanitizer this shows that every use of the table is inside the lock.
TEST_F(Vars, ConcurrentUseIsSerialised) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 3000; ++i)
        SetVariable(store, "W" + std::to_string(t) + "_" + std::to_string(i % 97), "$W0_1$");
    });
  threads.emplace_back([&] {
    std::vector<std::string> list;
    while (!stop) {
      store.ToStrings(list);
      ASSERT_EQ(list.size() % 2, 0u);
      ExpandVariables(store, "$W1_5$ $W2_7$");
      VariableExists(store, "W0_3");
    }
  });
  for (int t = 0; t < 3; ++t) threads[t].join();
  stop = true;
  threads.back().join();
  EXPECT_EQ(store.Count(), 3 * 97);
  // Lock / Unlock are re-entrant, like the critical section they stand for.
  store.Lock(true);
  SetVariable(store, "INSIDE", "1");
  store.Unlock(true);
  EXPECT_EQ(GetVariable(store, "INSIDE"), "1");
}
