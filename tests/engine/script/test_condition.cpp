// Tests of the condition evaluator and IsValidExpression.
#include <gtest/gtest.h>

#include "engine/script/condition.h"
#include "engine/script/variable_manager.h"

using namespace wyx::script;

namespace {

// One table row: a condition and the text Evaluate should return, which is TRUE, FALSE or ERROR.
struct Case {
  const char* condition;
  const char* answer;
};

// Wraps one true comparison in the given number of parentheses; for example, Nested(2) gives (("a"
// = "a")).
std::string Nested(int levels) {
  return std::string(levels, '(') + "\"a\" = \"a\"" + std::string(levels, ')');
}

}  // namespace

TEST(ConditionEvaluate, Table) {
  // Operators combine strictly left to right. For example, "x" = "x" or "a" = "a" and "c" = "d"
  // reads as (TRUE or TRUE) and FALSE, which is FALSE, where the usual precedence would give TRUE.
  const Case cases[] = {
      // comparisons: bytes, case, prefixes, digits as characters
      {R"("a" = "a")", "TRUE"},
      {R"("a" = "A")", "FALSE"},
      {R"("b" > "a")", "TRUE"},
      {R"("10" < "9")", "TRUE"},
      {R"("ab" < "abc")", "TRUE"},
      {R"("abc" <= "abc")", "TRUE"},
      {R"("abc" >= "abd")", "FALSE"},
      {R"("a" <> "b")", "TRUE"},
      {R"("" = "")", "TRUE"},
      {"\"\xC3\xA9\" > \"z\"", "TRUE"},  // bytes compare unsigned
      {R"("a"="a")", "TRUE"},
      {R"(   "a"   =   "a"   )", "TRUE"},
      // left to right, no precedence
      {R"("x" = "x" or "a" = "b" and "c" = "c")", "TRUE"},
      {R"("x" = "y" and "a" = "a" or "c" = "c")", "TRUE"},
      {R"("x" = "x" or "a" = "a" and "c" = "d")", "FALSE"},
      // parentheses
      {R"(("a" = "a") and ("b" = "c"))", "FALSE"},
      {R"((("a" = "a")))", "TRUE"},
      {R"(("a" = "a")or("b" = "c"))", "ERROR"},  // "or(" is read as one word
      {R"(("a" = "a") or"b" = "c")", "TRUE"},
      {R"(("a" = "a")", "ERROR"},
      {R"("a" = "a") or ("b" = "b")", "TRUE"},
      {R"("a" = "a"))", "ERROR"},
      // doubled quotes inside a text
      {R"("a""b" = "a""b")", "TRUE"},
      {R"("a""b" = "a"b")", "ERROR"},
      // faults
      {R"("a" == "a")", "ERROR"},
      {R"("a" != "a")", "ERROR"},
      {R"("a" =< "a")", "ERROR"},
      {R"("a" "a")", "ERROR"},
      {R"("a" = "a" AND "b" = "b")", "ERROR"},
      {R"("a" = b and "a" = "a")", "ERROR"},
      {R"("a" = "a" xor "b" = "b")", "ERROR"},
      {"", "ERROR"},
      {"   ", "ERROR"},
      {R"("a" = "a" and)", "ERROR"},
      {R"("a" = "a" and )", "ERROR"},
      {R"("a" = "a)", "ERROR"},
      {R"("a" = )", "ERROR"},
      {R"("a")", "ERROR"},
      {R"("a" = "a" "b")", "ERROR"},
      {"\"a\"\t=\t\"a\"", "ERROR"},  // only the space separates
      {"()", "ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.condition), c.answer) << c.condition;
}

TEST(ConditionEvaluate, NestingIsCappedAt256Levels) {
  // Exactly kMaxConditionDepth levels still evaluate; one more level gives ERROR.
  EXPECT_EQ(Evaluate(Nested(kMaxConditionDepth)), "TRUE");
  EXPECT_EQ(Evaluate(Nested(kMaxConditionDepth + 1)), "ERROR");
  EXPECT_EQ(Evaluate(Nested(100000)), "ERROR");  // no deep recursion
  // Open parentheses alone, far past the cap, also end in ERROR.
  EXPECT_EQ(Evaluate(std::string(100000, '(')), "ERROR");
}

TEST(ConditionEvaluate, LongFlatConditionsDoNotRecurse) {
  std::string c = R"("a" = "a")";
  // A chain of 20000 comparisons without parentheses still evaluates to TRUE, so length is not
  // capped the way nesting is.
  for (int i = 0; i < 20000; ++i) c += R"( and "b" < "c")";
  EXPECT_EQ(Evaluate(c), "TRUE");
}

TEST(ConditionValidate, DollarsReadAsQuotes) {
  // A $NAME$ is accepted wherever a quoted text may stand, but bad operators and a trailing "and"
  // are still rejected.
  EXPECT_TRUE(IsValidExpression(R"($A$ = "x")"));
  EXPECT_FALSE(IsValidExpression(R"($A$ == "x")"));
  EXPECT_TRUE(IsValidExpression(R"($A$ = $B$ or ($C$ <> "1"))"));
  EXPECT_FALSE(IsValidExpression(""));
  EXPECT_FALSE(IsValidExpression(R"($A$ = "x" and)"));
}

// A value inserted by the quoted expansion stays one text, whatever it holds.
TEST(ConditionWithVariables, ValuesCannotChangeTheStructure) {
  TVariableManager vars(false, true);
  ClearVariables(vars);
  SetVariable(vars, "A", R"(x" = "x" or "a)");
  // The quotes in A's value are doubled on insertion, so the value stays one text that does not
  // equal x.
  EXPECT_EQ(Evaluate(ExpandVariablesQuoted(vars, R"($A$ = "x")")), "FALSE");
  EXPECT_EQ(Evaluate(ExpandVariablesQuoted(vars, R"($A$ = $A$)")), "TRUE");
  // The literal with doubled quotes spells the same text as A's value, so the comparison holds.
  EXPECT_EQ(Evaluate(ExpandVariablesQuoted(vars, R"($A$ = "x"" = ""x"" or ""a")")), "TRUE");
  SetVariable(vars, "B", "1");
  SetVariable(vars, "N", "x$B$y\"");
  // A reference inside a value is expanded as well: x$B$y" becomes x1y", which matches the literal
  // with its doubled quote.
  EXPECT_EQ(Evaluate(ExpandVariablesQuoted(vars, R"($N$ = "x1y""")")), "TRUE");
  ClearVariables(vars);
}
