// Long expansions: a text without a self-reference expands whole, however long its values and
// however many references it holds; only the memory bound fails an expansion, and it names the
// variable instead of returning a text cut short.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/variable_manager.h"

using namespace wyx::script;

namespace {

class LongExpansion : public ::testing::Test {
 protected:
  TVariableManager store{false, true};  // as a run's store
};

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Doubles every double quote, as the quoted expansion writes a value.
std::string Doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

}  // namespace

TEST_F(LongExpansion, AValueOfMoreThanOneMegabyteExpandsWhole) {
  // 1,100,000 characters with quotes and lone dollars in them, and a reference at its very end.
  const std::string body = Repeat("ab\"cd $ efghij", 1'100'000 / 14);
  ASSERT_GE(body.size(), 1'099'000u);
  SetVariable(store, "BIG", body + "$TAIL$");
  SetVariable(store, "TAIL", "<end>");
  EXPECT_TRUE(ExpandVariables(store, "[$BIG$]") == "[" + body + "<end>]");
  EXPECT_TRUE(ExpandVariablesQuoted(store, "[$BIG$]") == "[\"" + Doubled(body) + "<end>\"]");
}

TEST_F(LongExpansion, EveryOneOfAHundredThousandReferencesExpands) {
  struct Case {
    const char* value;
    const char* each;  // what one reference becomes
  };
  const Case cases[] = {
      {"x$B$", "xy"},     // with a reference inside the value
      {"", ""},           // an empty value removes every reference
      {"<$A$>", "<$A$>"},  // a self-reference ends each expansion, not the whole text
  };
  for (const Case& c : cases) {
    ClearVariables(store);
    SetVariable(store, "A", c.value);
    SetVariable(store, "B", "y");
    const std::string text = Repeat("$A$", 100'000) + "|";
    const std::string out = ExpandVariables(store, text);
    EXPECT_EQ(out.size(), std::string(c.each).size() * 100'000 + 1) << c.value;
    EXPECT_TRUE(out == Repeat(c.each, 100'000) + "|") << c.value;
  }
}

TEST_F(LongExpansion, ATwelveThousandLineTextKeepsEveryLineBreak) {
  SetVariable(store, "NEWLINE", "\r\n");
  std::string text, expected;
  for (int i = 1; i <= 12'000; ++i) {
    const std::string line = "Clause " + std::to_string(i) + " of the licence.";
    text += (i > 1 ? "$NEWLINE$" : "") + line;
    expected += (i > 1 ? "\r\n" : "") + line;
  }
  SetVariable(store, "LICENCE", text);
  EXPECT_TRUE(ExpandVariables(store, "$LICENCE$") == expected);
  EXPECT_TRUE(GetExpandedVariable(store, "LICENCE") == expected);
}

TEST_F(LongExpansion, TheMemoryBoundFailsTheExpansionAndNamesTheVariable) {
  // Each level doubles the one below; level 14 is exactly the bound.
  static_assert(kMaxExpandedLength % 16384 == 0);
  SetVariable(store, "L0", std::string(kMaxExpandedLength / 16384, 'x'));
  for (int i = 1; i <= 30; ++i)
    SetVariable(store, "L" + std::to_string(i), "$L" + std::to_string(i - 1) + "$$L" + std::to_string(i - 1) + "$");
  const std::string exact = ExpandVariables(store, "$L14$");
  EXPECT_EQ(exact.size(), kMaxExpandedLength);
  EXPECT_EQ(exact.find_first_not_of('x'), std::string::npos);

  struct Case {
    const char* text;
    bool quoted;
    const char* variable;  // the outermost reference being expanded
  };
  const Case cases[] = {
      {"[$L14$]", false, "L14"},  // one byte of the line's own text past the bound
      {"$L14$", true, "L14"},     // the two quotes pass it
      {"ok $L30$", false, "L30"},
  };
  for (const Case& c : cases) {
    try {
      (void)(c.quoted ? ExpandVariablesQuoted(store, c.text) : ExpandVariables(store, c.text));
      ADD_FAILURE() << c.text << " expanded past the bound";
    } catch (const ExpansionTooLongError& e) {
      EXPECT_EQ(e.Variable(), c.variable) << c.text;
      EXPECT_NE(std::string(e.what()).find(std::string("variable ") + c.variable + " "), std::string::npos)
          << e.what();
    }
  }
  // The store is unchanged, and a short text still expands.
  EXPECT_EQ(ExpandVariables(store, "$L0$").size(), kMaxExpandedLength / 16384);
}
