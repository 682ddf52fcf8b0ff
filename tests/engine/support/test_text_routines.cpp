// Text routines of the variable and text commands: whole numbers, letter case, replace, the
// four split modes and the arithmetic with its generator.
#include "engine/support/text_routines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace wyx::support;

// Each row runs its text through both ParseInt64 and ParseInt32, so one row records how the same
// text fares at each width; std::nullopt in a column means that parser must throw ConversionError.
TEST(WholeNumbers, GrammarOfCommandParameters) {
  struct Case {
    const char* text;
    std::optional<int64_t> v64;
    std::optional<int32_t> v32;
  };
  // The rows set the grammar: leading spaces but not a tab, at most one sign, then decimal digits
  // or hex after $, x, X, 0x or 0X, with nothing after the digits. Hex may fill every bit of the
  // width, so "$FFFFFFFF" is -1 at 32 bits and "$8000000000000000" is INT64_MIN at 64 bits.
  // Decimal must stay inside the signed range, so "2147483648" fails at 32 bits. "-$FFFFFFFF"
  // gives 1 at 32 bits, because negating 0xFFFFFFFF wraps there.
  const Case cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"   -17", -17, -17},
      {"+8", 8, 8},
      {"$1F", 31, 31},
      {"x1f", 31, 31},
      {"X10", 16, 16},
      {"0x10", 16, 16},
      {"-$10", -16, -16},
      {"$FFFFFFFF", 0xFFFFFFFFll, -1},
      {"$FFFFFFFFFFFFFFFF", -1, std::nullopt},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483648ll, std::nullopt},
      {"-2147483648", -2147483648ll, std::numeric_limits<int32_t>::min()},
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), std::nullopt},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"  ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"\t5", std::nullopt, std::nullopt},
      {"$1G", std::nullopt, std::nullopt},
      {"0X1f", 31, 31},
      {"-$FFFFFFFF", -0xFFFFFFFFll, 1},
      {"$100000000", 0x100000000ll, std::nullopt},
      {"$8000000000000000", std::numeric_limits<int64_t>::min(), std::nullopt},
      {"$10000000000000000", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
  };
  // Not a number: the conversion error that fails the line.
  auto as64 = [](std::string_view t) -> std::optional<int64_t> {
    // Turning the thrown error into std::nullopt lets both columns be checked with one EXPECT_EQ
    // on optionals.
    try {
      return ParseInt64(t);
    } catch (const ConversionError&) {
      return std::nullopt;
    }
  };
  auto as32 = [](std::string_view t) -> std::optional<int32_t> {
    try {
      return ParseInt32(t);
    } catch (const ConversionError&) {
      return std::nullopt;
    }
  };
  for (const Case& c : cases) {
    // The streamed text names the failing row in the test output.
    EXPECT_EQ(as64(c.text), c.v64) << c.text;
    EXPECT_EQ(as32(c.text), c.v32) << c.text;
  }
}

// The error message quotes the rejected text in full, so a failed line can be traced back to its
// parameter.
TEST(WholeNumbers, ConversionErrorNamesTheText) {
  try {
    ParseInt32("abc");
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_THROW(ParseInt64("1e3"), ConversionError);
  // A space before the 0x prefix is skipped. The largest 64-bit value written in hex still parses.
  EXPECT_EQ(ParseInt64(" 0x7fffffffffffffff"), std::numeric_limits<int64_t>::max());
}

TEST(LetterCase, SystemCodePageIsUtf8) {
  // Casing treats the text as UTF-8, so multi-byte letters change as well as ASCII letters.
  EXPECT_EQ(AnsiUpperCase("abc \xC3\xA4\xC3\xB6\xC3\xBC z"), "ABC \xC3\x84\xC3\x96\xC3\x9C Z");
  EXPECT_EQ(AnsiLowerCase("C:\\PROGRAM FILES\\\xC3\x84"), "c:\\program files\\\xC3\xA4");
  // Bytes that are not UTF-8 pass through unchanged.
  EXPECT_EQ(AnsiUpperCase("a\xFF" "b\xC3"), "A\xFF" "B\xC3");
  // U+023A (2 bytes) lower-cases to U+2C65 (3 bytes): the same-length fold keeps it.
  EXPECT_EQ(FoldLowerSameLength("\xC8\xBA" "A"), "\xC8\xBA" "a");
  // AnsiLowerCase may change the byte length, here from two bytes to three. FoldLowerSameLength
  // keeps such a character as it was.
  EXPECT_EQ(AnsiLowerCase("\xC8\xBA"), "\xE2\xB1\xA5");
}

TEST(Trim, SpacesAndControlCharacters) {
  // Spaces and control characters (tab, CR, LF, 0x01) go from both ends. Inner spaces stay.
  EXPECT_EQ(TrimText(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimText("   "), "");
}

// ReplaceText(source, find, repl, ignoreCase, all) replaces the first match, or every match when
// all is set.
TEST(ReplaceText, FirstAllAndLetterCase) {
  struct Case {
    const char* source;
    const char* find;
    const char* repl;
    bool ignoreCase, all;
    const char* expect;
  };
  // After a match the search continues past the matched text, so "aaa" with "aa" leaves the last
  // "a" alone. An empty find, or a find longer than the source, returns the source unchanged.
  // "$NEWLINE$" is matched as plain characters and is not expanded.
  const Case cases[] = {
      {"a-b-c", "-", "+", false, false, "a+b-c"},
      {"a-b-c", "-", "+", false, true, "a+b+c"},
      {"aaaa", "aa", "b", false, true, "bb"},  // left to right, no overlap
      {"aaa", "aa", "x", false, true, "xa"},
      {"Hello hello HELLO", "hello", "bye", false, true, "Hello bye HELLO"},
      {"Hello hello HELLO", "hello", "bye", true, true, "bye bye bye"},
      {"Hello hello", "HELLO", "x", true, false, "x hello"},
      {"MiXeD", "xe", "__", true, false, "Mi__D"},  // the source's other characters keep their case
      {"abc", "", "x", false, true, "abc"},
      {"ab", "abc", "x", false, true, "ab"},
      {"", "a", "x", false, true, ""},
      {"abc", "abc", "", false, false, ""},
      {"line1$NEWLINE$line2", "1$NEWLINE$l", "-", false, false, "line-ine2"},
  };
  // The streamed source and find name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceText(c.source, c.find, c.repl, c.ignoreCase, c.all), c.expect) << c.source << " / " << c.find;
}

TEST(ParseStringParts, EveryMode) {
  struct Case {
    const char* text;
    const char* pattern;
    int mode;
    bool trim, ignoreCase;
    const char* first;
    const char* second;
  };
  // Modes 0 and 1 search for the pattern as text. With no match, mode 0 puts the whole text in
  // first and mode 1 puts it in second. Modes 2 and 3 read the pattern as a whole number in the
  // same grammar as ParseInt ("$3" is 3). A count past the length is clamped, a negative count
  // acts as 0, and a pattern that is not a number gives two empty parts. For mode 1 on "aaa" with
  // "aa", the last match starts at index 1, so first is "a" and second is empty.
  const Case cases[] = {
      // 0: around the first occurrence.
      {"key=value=x", "=", 0, false, false, "key", "value=x"},
      {"no pattern", "=", 0, false, false, "no pattern", ""},
      {"abc", "", 0, false, false, "abc", ""},
      {"=lead", "=", 0, false, false, "", "lead"},
      {"trail=", "=", 0, false, false, "trail", ""},
      {"a::b::c", "::", 0, false, false, "a", "b::c"},
      // 1: around the last occurrence.
      {"C:\\dir\\file.txt", "\\", 1, false, false, "C:\\dir", "file.txt"},
      {"no pattern", "=", 1, false, false, "", "no pattern"},
      {"a::b::c", "::", 1, false, false, "a::b", "c"},
      {"aaa", "aa", 1, false, false, "a", ""},
      // 2: the first N characters and the rest.
      {"abcdef", "2", 2, false, false, "ab", "cdef"},
      {"abcdef", "0", 2, false, false, "", "abcdef"},
      {"abcdef", "6", 2, false, false, "abcdef", ""},
      {"abcdef", "9", 2, false, false, "abcdef", ""},
      {"abcdef", "-2", 2, false, false, "", "abcdef"},
      {"abcdef", "$3", 2, false, false, "abc", "def"},
      {"abcdef", "two", 2, false, false, "", ""},
      // 3: all but the last N characters and the last N.
      {"abcdef", "2", 3, false, false, "abcd", "ef"},
      {"abcdef", "0", 3, false, false, "abcdef", ""},
      {"abcdef", "6", 3, false, false, "", "abcdef"},
      {"abcdef", "10", 3, false, false, "", "abcdef"},
      {"abcdef", "x", 3, false, false, "", ""},
      {"", "0", 3, false, false, "", ""},
      // Other modes give nothing.
      {"abcdef", "c", 4, false, false, "", ""},
      {"abcdef", "c", -1, false, false, "", ""},
      // Ignore case finds the pattern in any case; the parts keep the text's letter case.
      {"Name=Value", "NAME=", 0, false, true, "", "Value"},
      {"OneSEPTwo", "sep", 0, false, true, "One", "Two"},
      {"OneSEPTwo", "sep", 0, false, false, "OneSEPTwo", ""},
      {"aXbxc", "X", 1, false, true, "aXb", "c"},
      // Trim.
      {"  key  =  value \t", "=", 0, true, false, "key", "value"},
      {"  key  =  value \t", "=", 0, false, false, "  key  ", "  value \t"},
  };
  for (const Case& c : cases) {
    // When trim is set, each part is trimmed after the split, so the spaces around "=" go from
    // both parts.
    StringParts got = ParseStringParts(c.text, c.pattern, c.mode, c.trim, c.ignoreCase);
    EXPECT_EQ(got.first, c.first) << c.text << " | " << c.pattern << " mode " << c.mode;
    EXPECT_EQ(got.second, c.second) << c.text << " | " << c.pattern << " mode " << c.mode;
  }
}

// Mathematics(g, a, b, op) reads a, b and op as whole numbers and returns the result as decimal
// text, or an empty string when anything fails.
TEST(Mathematics, OperationTable) {
  struct Case {
    const char* a;
    const char* b;
    const char* op;
    std::string expect;
  };
  // Rows give the op codes: 0 add, 1 subtract, 2 multiply, 3 divide toward zero (7 / -2 = -3), 4
  // remainder with the dividend's sign (-7 % 2 = -1), 5 and (12 & 10 = 8), 6 or (14), 7 xor (6).
  // Op 8 shifts left and gives 0 for counts outside 0..63, so 1 << 63 is INT64_MIN. Op 9 shifts
  // right with zero fill: -1 >> 60 is 15. Op 10 is bitwise not. Op 11 gives the code of the first
  // character of A, or 0 for empty text. Op 12 gives the character of A's lowest 8 bits: 322 = 256
  // + 66, which gives "B".
  const Case cases[] = {
      {"7", "5", "0", "12"},
      {"7", "5", "1", "2"},
      {"-7", "5", "2", "-35"},
      {"7", "-2", "3", "-3"},
      {"7", "-2", "4", "1"},
      {"-7", "2", "4", "-1"},
      {"-7", "2", "3", "-3"},
      {"12", "10", "5", "8"},
      {"12", "10", "6", "14"},
      {"12", "10", "7", "6"},
      {"1", "63", "8", "-9223372036854775808"},
      {"1", "64", "8", "0"},
      {"1", "127", "8", "0"},
      {"1", "-1", "8", "0"},
      {"1", "200", "8", "0"},
      {"-1", "60", "9", "15"},
      {"-1", "64", "9", "0"},
      {"0", "x", "10", "-1"},  // B is not read by "not"
      {"A", "", "11", "65"},
      {"", "", "11", "0"},
      {"66", "", "12", "B"},
      {"322", "", "12", "B"},  // lowest 8 bits
      {"$1F", "0x01", "0", "32"},
      // 64-bit wrapping, never undefined behaviour.
      {"9223372036854775807", "1", "0", "-9223372036854775808"},
      {"-9223372036854775808", "1", "1", "9223372036854775807"},
      {"4611686018427387904", "4", "2", "0"},
      // Failures give an empty result.
      {"7", "0", "3", ""},
      {"7", "0", "4", ""},
      {"-9223372036854775808", "-1", "3", ""},
      {"-9223372036854775808", "-1", "4", ""},
      {"seven", "1", "0", ""},
      {"7", "one", "0", ""},
      {"7", "1", "plus", ""},
      {"7", "1", "16", ""},
      {"7", "1", "-1", ""},
      {"7", "1", "$", ""},
  };
  for (const Case& c : cases) {
    // A fresh MathGenerator per row keeps generator state out of the other rows. No row here uses
    // ops 13 to 15.
    MathGenerator g;
    EXPECT_EQ(Mathematics(g, c.a, c.b, c.op), c.expect) << c.a << " op " << c.op << " " << c.b;
  }
}

// Op 13 sets multiplier = A and increment = B from their low 32 bits, and returns A + B. Op 14
// sets seed to A's low 32 bits and returns it as signed. Op 15 computes r = multiplier * seed +
// increment in wrapping 32-bit arithmetic, stores seed = r % 32767, and returns r % A. Worked:
// multiplier 3, increment 1, seed 5 gives r = 16, seed 16, result 16 % 10 = 6.
TEST(Mathematics, SeededGeneratorSequence) {
  MathGenerator g;
  // Before any seeding every value is 0.
  EXPECT_EQ(Mathematics(g, "10", "", "15"), "0");
  EXPECT_EQ(Mathematics(g, "3", "1", "13"), "4");
  EXPECT_EQ(g.multiplier, 3);
  EXPECT_EQ(g.increment, 1);
  EXPECT_EQ(Mathematics(g, "5", "", "14"), "5");
  EXPECT_EQ(Mathematics(g, "10", "", "15"), "6");  // r = 3 * 5 + 1 = 16
  EXPECT_EQ(g.seed, 16);
  // With the seed at 16, r = 3 * 16 + 1 = 49, so both the result (49 % 100) and the seed (49 %
  // 32767) are 49.
  EXPECT_EQ(Mathematics(g, "100", "", "15"), "49");  // r = 49
  EXPECT_EQ(g.seed, 49);
  // The 32-bit arithmetic wraps and the seed keeps r's sign.
  EXPECT_EQ(Mathematics(g, "1103515245", "12345", "13"), "1103527590");
  EXPECT_EQ(Mathematics(g, "$FFFFFFFF", "", "14"), "-1");
  // This repeats the generator's step with unsigned wrap: 1103515245 times seed -1, taken as
  // 0xFFFFFFFF, plus 12345, then cast back to signed.
  int32_t r = int32_t(uint32_t(1103515245u) * uint32_t(-1) + 12345u);
  EXPECT_EQ(Mathematics(g, "1000", "", "15"), std::to_string(int64_t(r) % 1000));
  // C++ % keeps the dividend's sign, so a negative r leaves a negative seed.
  EXPECT_EQ(g.seed, r % 32767);
  // Only the lowest 32 bits seed.
  EXPECT_EQ(Mathematics(g, "$100000007", "0", "13"), "4294967303");
  EXPECT_EQ(g.multiplier, 7);
  // Next number modulo 0 fails, but the generator still moved on.
  int32_t before = g.seed;
  EXPECT_EQ(Mathematics(g, "0", "", "15"), "");
  // The expected seed repeats the step with increment 0. It shows that r and seed were updated
  // before the modulo by 0 failed.
  EXPECT_EQ(g.seed, int32_t(uint32_t(7) * uint32_t(before) + uint32_t(0)) % 32767);
  // A failed seeding changes nothing.
  MathGenerator h;
  EXPECT_EQ(Mathematics(h, "3", "bad", "13"), "");
  // The multiplier stays 0 because B was not a number.
  EXPECT_EQ(h.multiplier, 0);
}
