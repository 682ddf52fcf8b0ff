// The letter-case helpers every module shares: ASCII folding only, ordering for listings and for
// map keys, hashing for unordered indexes, searching and trimming.
#include "platform/win/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace wyx::win {
namespace {

TEST(LetterCase, FoldsAsciiLettersOnly) {
  const struct {
    std::string text, upper, lower;
  } cases[] = {
      {"", "", ""},
      {"Program Files\\x86", "PROGRAM FILES\\X86", "program files\\x86"},
      {"@[`{_", "@[`{_", "@[`{_"},                               // the neighbours of the letters
      {"\xC3\xA4\xC3\x84", "\xC3\xA4\xC3\x84", "\xC3\xA4\xC3\x84"},  // UTF-8 letters stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUpperAscii(c.text), c.upper) << c.text;
    EXPECT_EQ(ToLowerAscii(c.text), c.lower) << c.text;
  }
}

TEST(LetterCase, EqualsStartsAndFinds) {
  const struct {
    std::string a, b;
    bool equal;
  } pairs[] = {
      {"", "", true},        {"Setup.EXE", "setup.exe", true}, {"abc", "abd", false},
      {"abc", "ab", false},  {"_", "\x7f", false},             {"@", "`", false},  // no bit-5 folding
      {"\xC3\xA4", "\xC3\x84", false},
  };
  for (const auto& p : pairs) EXPECT_EQ(EqualsNoCase(p.a, p.b), p.equal) << p.a << " / " << p.b;

  EXPECT_TRUE(StartsWithNoCase("VMware Virtual Platform", "vmWARE"));
  EXPECT_TRUE(StartsWithNoCase("x", ""));
  EXPECT_FALSE(StartsWithNoCase("VM", "VMware"));

  const struct {
    std::string text, part;
    std::size_t from, at;
  } finds[] = {
      {"Hello World", "WORLD", 0, 6}, {"aAaA", "AA", 1, 1}, {"abc", "", 0, 0}, {"abc", "", 3, 3},
      {"abc", "", 4, std::string::npos}, {"ab", "abc", 0, std::string::npos}, {"abc", "x", 0, std::string::npos},
  };
  for (const auto& f : finds) EXPECT_EQ(FindNoCase(f.text, f.part, f.from), f.at) << f.text << " / " << f.part;
  EXPECT_TRUE(ContainsNoCase("Product: VMWARE", "vmware"));
  EXPECT_FALSE(ContainsNoCase("", "a"));
}

TEST(LetterCase, ListingOrderIsTotalAndFoldsToUpperCase) {
  // Folding to upper case puts "_" after the letters (as Windows sorts), and the raw bytes break
  // ties, so a sort of case variants is stable from run to run.
  std::vector<std::string> names = {"b", "_x", "A", "a", "B", "ab", ""};
  std::sort(names.begin(), names.end(), LessNoCase);
  EXPECT_EQ(names, (std::vector<std::string>{"", "A", "a", "ab", "B", "b", "_x"}));
  EXPECT_EQ(CompareNoCase("abc", "ABD"), -1);
  EXPECT_EQ(CompareNoCase("a", "a"), 0);
  EXPECT_EQ(CompareNoCase("a", "A"), 1);
}

TEST(LetterCase, MapKeysAndHashIndexesIgnoreCase) {
  std::map<std::string, int, NoCaseLess> ordered;
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> hashed;
  for (const char* key : {"Path", "PATH", "path", "TEMP", "_under", "a_long_name_past_eight_bytes"}) {
    ++ordered[key];
    ++hashed[key];
  }
  EXPECT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered.at("pAtH"), 3);
  EXPECT_EQ(ordered.find("PATH")->first, "Path");  // the first spelling stays
  EXPECT_EQ(std::prev(ordered.end())->first, "_under");
  EXPECT_EQ(hashed.size(), 4u);
  EXPECT_EQ(hashed.at("A_LONG_NAME_PAST_EIGHT_BYTES"), 1);
  EXPECT_EQ(hashed.count("temp"), 1u);
  EXPECT_EQ(hashed.count("TEMP2"), 0u);
  EXPECT_EQ(NoCaseHash{}("Some Longer Name"), NoCaseHash{}("sOME lONGER nAME"));
}

TEST(LetterCase, TrimTakesBlanksAndLineEndsOnly) {
  const struct {
    std::string text, trimmed;
  } cases[] = {{"", ""}, {" \t\r\n", ""}, {"  a b \r\n", "a b"}, {"\x01x\x01", "\x01x\x01"}};
  for (const auto& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed);
}

}  // namespace
}  // namespace wyx::win

namespace wyx::win {
namespace {

TEST(NumberGrammar, ReadsDecimalAndHexadecimalWholeNumbers) {
  const struct {
    const char* text;
    std::optional<std::int64_t> as32, as64;
  } cases[] = {
      {"0", 0, 0},
      {"  42", 42, 42},                                  // leading spaces only
      {"-17", -17, -17},
      {"+5", 5, 5},
      {"$ff", 255, 255},
      {"x10", 16, 16},
      {"X10", 16, 16},
      {"0x1F", 31, 31},
      {"0X1f", 31, 31},
      {"-$10", -16, -16},                                // the sign applies to the hex value
      {"$FFFFFFFF", -1, 0xFFFFFFFFll},                   // hex reads the type's bits
      {"-$80000000", INT32_MIN, -0x80000000ll},          // negation wraps inside the type
      {"$FFFFFFFFFFFFFFFF", std::nullopt, -1},
      {"$100000000", std::nullopt, 0x100000000ll},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"2147483648", std::nullopt, 2147483648ll},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"-2147483649", std::nullopt, -2147483649ll},
      {"9223372036854775807", std::nullopt, INT64_MAX},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"0000000000000000000000012", 12, 12},             // leading zeros are no overflow
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},               // nothing may follow the digits
      {"\t12", std::nullopt, std::nullopt},              // only spaces lead
      {"1e3", std::nullopt, std::nullopt},
      {"$fg", std::nullopt, std::nullopt},
      {"- 1", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"$-1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto v32 = TryParseInt32(c.text);
    EXPECT_EQ(v32 ? std::optional<std::int64_t>(*v32) : std::nullopt, c.as32) << '"' << c.text << '"';
    EXPECT_EQ(TryParseInt64(c.text), c.as64) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace wyx::win
