// The property string of an installer call, the installer's conditional expressions and the
// text form of an installed product's manifest.
#include <gtest/gtest.h>

#include <map>

#include "platform/msi/call/condition.h"
#include "platform/msi/call/executor.h"
#include "platform/msi/call/property_string.h"

namespace wyx::msi {
namespace {

// Each case is compared as a whole list of pairs, so both order and count matter. Blank text still
// counts as parsed and gives an empty list. The "A=1 A=2" case shows that a repeated name keeps
// one pair with the last value. The last case shows that a tab, a CR or an LF each separate pairs.
TEST(PropertyString, ParsesPairsAndQuotedValues) {
  struct Case {
    const char* text;
    PropertyPairs pairs;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"ADDLOCAL=ALL ", {{"ADDLOCAL", "ALL"}}},
      {"ALLUSERS=\"\" REBOOT=R", {{"ALLUSERS", ""}, {"REBOOT", "R"}}},
      {"ALLUSERS= REBOOT=R", {{"ALLUSERS", ""}, {"REBOOT", "R"}}},
      {"ARPINSTALLLOCATION=\"C:\\Program Files\\My App\\\" SRCDIR=C:\\src\\",
       {{"ARPINSTALLLOCATION", "C:\\Program Files\\My App\\"}, {"SRCDIR", "C:\\src\\"}}},
      // A doubled quote is one quote of the value and cannot end it early.
      {"TARGETDIR=\"C:\\a\"\" ADDLOCAL=x\"", {{"TARGETDIR", "C:\\a\" ADDLOCAL=x"}}},
      {"REINSTALL=ALL REINSTALLMODE=vomus", {{"REINSTALL", "ALL"}, {"REINSTALLMODE", "vomus"}}},
      {"A=1 A=2", {{"A", "2"}}},
      {"My.Prop_1=x", {{"My.Prop_1", "x"}}},
      {"\tX=1\r\nY=2", {{"X", "1"}, {"Y", "2"}}},
  };
  for (const auto& c : cases) {
    auto parsed = ParsePropertyString(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.pairs) << c.text;
  }
}

TEST(PropertyString, RefusesWhatIsNoPropertyString) {
  // Each text is refused as a whole: a name alone, an empty name, a name starting with a digit, an
  // unclosed quote, text right after a closing quote, a quote inside an unquoted value, a word
  // with no "=" after a valid pair, and a command-line switch.
  for (const char* bad : {"ADDLOCAL", "=x", "1A=x", "A=\"open", "A=\"x\"y", "A=x\"y", "A=1 junk", "/qn"})
    EXPECT_FALSE(ParsePropertyString(bad)) << bad;
}

// A fixed machine for the condition and format tests. NUM is 42, while EMPTY and Installed are set
// to empty text. Lower-case "installed" and "allusers" are unset and read as empty. Only HOMEVAR
// exists in the environment, "Core" is the only feature and "Main" the only component, and only
// app.txt and Main resolve to paths. Everything else comes back empty or -1.
detail::ConditionContext Context() {
  static const std::map<std::string, std::string> props = {
      {"VersionNT", "601"}, {"NAME", "Tally"}, {"EMPTY", ""}, {"NUM", "42"}, {"Installed", ""}, {"ALLUSERS", "1"}};
  detail::ConditionContext c;
  c.property = [](std::string_view n) {
    auto it = props.find(std::string(n));
    return it == props.end() ? std::string() : it->second;
  };
  c.environment = [](std::string_view n) -> std::optional<std::string> {
    if (n == "HOMEVAR") return std::string("/home/x");
    return std::nullopt;
  };
  // The answer depends on the flag pair. For "$Main" both flags are false and the result is 3; for
  // "?Main" installed is true and it is 2. "&" and "!" ask the same of features, which is how
  // "$Main = 3 AND ?Main = 2" comes out true.
  c.state = [](std::string_view n, bool feature, bool installed) {
    if (feature) return n == "Core" ? (installed ? 2 : 3) : -1;
    return n == "Main" ? (installed ? 2 : 3) : -1;
  };
  c.filePath = [](std::string_view k) { return k == "app.txt" ? std::string("C:\\App\\app.txt") : std::string(); };
  c.componentFolder = [](std::string_view k) { return k == "Main" ? std::string("C:\\App\\") : std::string(); };
  return c;
}

TEST(Condition, EvaluatesTheInstallerGrammar) {
  struct Case {
    const char* expr;
    int result;
  };
  // Empty or blank text is NONE rather than FALSE. A property alone is true only when its value is
  // not empty, so EMPTY and the unset UNSET are false. "><", "<<" and ">>" test contains,
  // starts-with and ends-with, and "~=" compares ignoring case. The last five cases give ERROR
  // rather than FALSE: a missing operand, an unclosed parenthesis or quote, two values with no
  // operator, and a lone "~".
  const Case cases[] = {
      {"", MSICONDITION_NONE},
      {"  ", MSICONDITION_NONE},
      {"VersionNT", MSICONDITION_TRUE},
      {"EMPTY", MSICONDITION_FALSE},
      {"UNSET", MSICONDITION_FALSE},
      {"NOT Installed", MSICONDITION_TRUE},
      {"VersionNT >= 600", MSICONDITION_TRUE},
      {"VersionNT < 600", MSICONDITION_FALSE},
      {"NUM = 42 AND NAME = \"Tally\"", MSICONDITION_TRUE},
      {"NAME = \"tally\"", MSICONDITION_FALSE},
      {"NAME ~= \"tally\"", MSICONDITION_TRUE},
      {"NAME >< \"all\"", MSICONDITION_TRUE},
      {"NAME << \"Ta\"", MSICONDITION_TRUE},
      {"NAME >> \"ly\"", MSICONDITION_TRUE},
      // A text never equals a number.
      {"NAME = 5", MSICONDITION_FALSE},
      {"NAME <> 5", MSICONDITION_TRUE},
      {"EMPTY = \"\"", MSICONDITION_TRUE},
      {"NOT (NUM = 1 OR NUM = 2)", MSICONDITION_TRUE},
      {"NUM = 1 OR NUM = 42 AND EMPTY", MSICONDITION_FALSE},  // AND binds tighter than OR
      {"1 XOR 1", MSICONDITION_FALSE},
      {"0 IMP 0", MSICONDITION_TRUE},
      {"1 EQV 0", MSICONDITION_FALSE},
      {"%HOMEVAR = \"/home/x\"", MSICONDITION_TRUE},
      {"%NOVAR", MSICONDITION_FALSE},
      {"$Main = 3 AND ?Main = 2", MSICONDITION_TRUE},
      {"&Core = 3 AND !Core = 2", MSICONDITION_TRUE},
      {"$Other = -1", MSICONDITION_TRUE},
      {"not installed and allusers", MSICONDITION_FALSE},  // property names keep their case
      {"ALLUSERS and not Installed", MSICONDITION_TRUE},  // keywords do not
      {"NUM = ", MSICONDITION_ERROR},
      {"(NUM = 42", MSICONDITION_ERROR},
      {"NAME = \"open", MSICONDITION_ERROR},
      {"NUM 42", MSICONDITION_ERROR},
      {"NUM ~ 42", MSICONDITION_ERROR},
  };
  auto ctx = Context();
  for (const auto& c : cases) EXPECT_EQ(detail::EvaluateCondition(c.expr, ctx), c.result) << c.expr;
}

TEST(FormatText, ExpandsReferences) {
  auto ctx = Context();
  EXPECT_EQ(detail::FormatText("[NAME] v[NUM]", ctx), "Tally v42");
  EXPECT_EQ(detail::FormatText("[UNSET]x", ctx), "x");
  // "#" and "!" both give a file's full path through filePath, and "$" gives the component's
  // folder through componentFolder, here "C:\App\".
  EXPECT_EQ(detail::FormatText("[#app.txt]|[!app.txt]|[$Main]", ctx), "C:\\App\\app.txt|C:\\App\\app.txt|C:\\App\\");
  EXPECT_EQ(detail::FormatText("[%HOMEVAR]", ctx), "/home/x");
  // A backslash inside brackets makes the next character literal, so "[\[]" becomes "[" and "[\]]"
  // becomes "]".
  EXPECT_EQ(detail::FormatText("a[\\[]b[\\]]", ctx), "a[b]");
  // "[~]" stands for a NUL character. The expected string is built with an explicit length of 3
  // because a C string would stop at the NUL.
  EXPECT_EQ(detail::FormatText("a[~]b", ctx), std::string("a\0b", 3));
  // Braces around a resolved reference drop out, and a "[" with no closing bracket stays as text.
  EXPECT_EQ(detail::FormatText("{[NAME]} open[", ctx), "Tally open[");
}


// The manifest of an installed product is read back by the removal: every text comes back as it
// was written, whatever separators and escapes it holds.
TEST(Manifest, TextsSurviveTheRoundTrip) {
  // The NUL text gets its length of 10 given explicitly, since the const char* constructor would
  // stop at the NUL.
  const std::string texts[] = {
      "C:\\Program Files\\Orrin\\Tally\\app.txt",  // backslashes
      "tab\there",
      "line\nbreak\r\nend",
      std::string("nul\0inside", 10),
      "\\t is no tab",  // an escape's look-alike
      "trailing\\",
      "",
  };
  detail::Manifest m;
  for (const auto& t : texts) {
    m.files.push_back(t);
    // The keys run from "D1" to "D7" because the file has just been pushed, so each text is also a
    // map value under its own key.
    m.directories["D" + std::to_string(m.files.size())] = t;
    m.environment.push_back({true, "NAME", t, 1});
  }
  m.registry.push_back({2, true, texts[1], texts[3], false});
  m.ini.push_back({texts[0], texts[2], texts[4], detail::Manifest::IniEntry::Delete, {}});
  // The undo of a tag added and of a value replaced keep their texts.
  m.ini.push_back({texts[0], texts[2], texts[4], detail::Manifest::IniEntry::RemoveTag, texts[1]});
  m.ini.push_back({texts[0], texts[2], texts[4], detail::Manifest::IniEntry::PutBack, texts[3]});
  auto back = detail::Manifest::Parse(m.Serialize());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->files, m.files);
  EXPECT_EQ(back->directories, m.directories);
  ASSERT_EQ(back->environment.size(), m.environment.size());
  for (size_t i = 0; i < m.environment.size(); ++i) EXPECT_EQ(back->environment[i].value, m.environment[i].value);
  ASSERT_EQ(back->registry.size(), 1u);
  EXPECT_EQ(back->registry[0].key, texts[1]);
  EXPECT_EQ(back->registry[0].name, texts[3]);
  ASSERT_EQ(back->ini.size(), 3u);
  EXPECT_EQ(back->ini[0].section, texts[2]);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->ini[i].undo, m.ini[i].undo);
    EXPECT_EQ(back->ini[i].text, m.ini[i].text);
  }
}
}  // namespace
}  // namespace wyx::msi
