// The comma-text codec of the variables and of a dialog's rule lines.
#include "engine/support/comma_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wyx::support {
namespace {

using List = std::vector<std::string>;

TEST(CommaText, QuotesOnlyWhatNeedsIt) {
  const struct {
    List entries;
    std::string text;
  } cases[] = {
      {{"A", "1", "B", "x y", "C", "", "D", "q\"", "E", "a,b"}, "A,1,B,\"x y\",C,,D,\"q\"\"\",E,\"a,b\""},
      {{}, ""},
      {{""}, "\"\""},  // one empty entry must not read back as none
      {{"", ""}, ","},
      {{"", "x"}, ",x"},
      {{"tab\there", "\x01", "\x7f"}, "\"tab\there\",\"\x01\",\x7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinCommaText(c.entries), c.text) << c.text;
    EXPECT_EQ(SplitCommaText(c.text), c.entries) << c.text;
  }
}

TEST(CommaText, SplitsAtCommasAndBlanks) {
  const struct {
    const char* text;
    List entries;
  } cases[] = {
      {"A,1,B", {"A", "1", "B"}},
      {"A,", {"A", ""}},
      {"A,,B", {"A", "", "B"}},
      {"  A  ,  1  ", {"A", "1"}},
      {"A 1", {"A", "1"}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"\"open", {"open"}},
      {"\"a\"b", {"a", "b"}},  // text after a closing quote starts the next entry
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.entries) << c.text;
}

TEST(CommaText, RuleLinesRoundTrip) {
  const List lists[] = {
      {"IF (A.B = C)  THEN  D.E := \"q\", x;", "", "plain", "  lead"},
      {""},
      {"", ""},
      {"trailing", ""},
      {std::string("nul\0inside", 10)},
  };
  for (const auto& lines : lists) EXPECT_EQ(SplitCommaText(JoinCommaText(lines)), lines);
}

}  // namespace
}  // namespace wyx::support
