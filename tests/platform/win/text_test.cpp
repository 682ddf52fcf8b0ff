// The letter-case helpers every module shares: ASCII folding only, ordering for listings and for
// map keys, hashing for unordered indexes, searching and trimming.
#include "platform/win/text.h"

#include <gtest/gtest.h>

#include <algorithm>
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
