// The look-ups of the setup languages: a line's translation by the LOCMODE rules with every
// position checked against the lists, dialog texts, the names LANGUAGE may hold and the form's
// preselection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/exec/run/setup_languages.h"
#include "engine/script/variable_manager.h"
#include "platform/win/folders.h"
#include "run_fixture.h"

namespace wyx::exec {
namespace {

// kA and kB key two script lines by braced codes. kVar keys a variable's text with a marker on
// both sides of the variable name.
constexpr const char* kA = "{AAAAAAAA-0000-0000-0000-000000000000}";
constexpr const char* kB = "{BBBBBBBB-0000-0000-0000-000000000000}";
constexpr const char* kVar = "TALWYN$GREETING$TALWYN";

// Position i of keys, originals, translated and owners describes one entry. Index() is called only
// after all four lists are set. Owners matter only for dialog texts.
TranslationLists Lists(std::vector<std::string> keys, std::vector<std::string> originals,
                       std::vector<std::string> translated, std::vector<std::string> owners = {}) {
  TranslationLists l;
  l.keys = std::move(keys);
  l.originals = std::move(originals);
  l.translated = std::move(translated);
  l.owners = std::move(owners);
  l.Index();
  return l;
}

// CompilerVariables is a flat list of name/value pairs. Here PRODUCT lets a translation holding
// #PRODUCT# expand.
script::SetupScript Script() {
  script::SetupScript s;
  s.CompilerVariables = {"PRODUCT", "Keyrook"};
  return s;
}

// The index is 1-based and counts entries of the same key in list order. For example, kA index 2
// is the second kA entry, "#PRODUCT# Welt". Index 0, an index past the key's count and an unknown
// key all give the value back unchanged. NEWONLY translates only while the value equals the stored
// original, comparing letter case. VARSONLY translates only keys in the variable form. Mode names
// ignore case.
TEST(LocalizeValue, TranslatesByKeyIndexAndMode) {
  // Line A translates two parameters, the variable one, line B one.
  const TranslationLists lists =
      Lists({kA, kA, kVar, kB}, {"Hello", "World", "Hi", "Bye"}, {"Hallo", "#PRODUCT# Welt", "Servus", "Tschuess"});
  const script::SetupScript s = Script();
  struct Case {
    const char* mode;
    std::string key;
    int index;
    std::string value, expected;
  } cases[] = {
      {"", kA, 1, "Hello", "Hallo"},
      {"", kA, 2, "World", "Keyrook Welt"},  // compiler variables expanded
      {"", "{aaaaaaaa-0000-0000-0000-000000000000}", 1, "Hello", "Hallo"},  // keys ignore case
      {"", kB, 1, "edited", "Tschuess"},      // without NEWONLY an edit is not noticed
      {"", kB, 2, "past the end", "past the end"},
      {"", kA, 0, "Hello", "Hello"},
      {"", "{CCCCCCCC-0000-0000-0000-000000000000}", 1, "unknown", "unknown"},
      {"#LOCMODE#", kA, 1, "Hello", "Hallo"},  // no LOCMODE: its unexpanded name, no mode
      {"newonly", kA, 1, "Hello", "Hallo"},
      {"NEWONLY", kA, 1, "Hello again", "Hello again"},
      {"NEWONLY", kA, 2, "world", "world"},  // the original compares with letter case
      {"VARSONLY", kA, 1, "Hello", "Hello"},
      {"VarsOnly", kVar, 1, "Hi", "Servus"},
      {"VARSONLY", "TALWYN$GREETING", 1, "Hi", "Hi"},  // both markers are needed
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalizeFromLists(lists, s, c.mode, c.key, c.index, c.value), c.expected)
        << c.mode << " " << c.key << " " << c.index;
}

// Each case asks for kA's second entry. If any list lacks that position, the value passes through.
// For example, "translations short" has two keys and originals but one translation, so index 2
// gives "y".
TEST(LocalizeValue, ShortOrMismatchedListsGiveTheValue) {
  const script::SetupScript s = Script();
  struct Case {
    const char* what;
    TranslationLists lists;
    int index;
    std::string expected;
  } cases[] = {
      {"whole", Lists({kA, kA}, {"x", "y"}, {"X", "Y"}), 2, "Y"},
      {"translations short", Lists({kA, kA}, {"x", "y"}, {"X"}), 2, "y"},
      {"originals short", Lists({kA, kA}, {"x"}, {"X", "Y"}), 2, "y"},
      {"the key's second entry missing", Lists({kA}, {"x", "y"}, {"X", "Y"}), 2, "y"},
      {"all empty", Lists({}, {}, {}), 1, "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalizeFromLists(c.lists, s, "", kA, c.index, c.index == 1 ? "x" : "y"), c.expected) << c.what;
}

// An entry matches when its key equals the component and its owner equals the dialog, both
// ignoring case, and the result is its position. Entry 0 has an empty owner, so a script key is
// never found as dialog text.
TEST(TranslationLists, DialogTextsAreFoundByDialogAndComponent) {
  const TranslationLists lists =
      Lists({kA, "Label1", "Label1", "Welcome.dfm"}, {"", "", "", ""}, {"a", "Hallo", "Zweite", "Titel"},
            {"", "Welcome.dfm", "Other.dfm", "Welcome.dfm"});
  EXPECT_EQ(lists.FindDialogText("WELCOME.DFM", "label1"), 1u);
  EXPECT_EQ(lists.FindDialogText("Other.dfm", "Label1"), 2u);
  EXPECT_EQ(lists.FindDialogText("Welcome.dfm", "Welcome.dfm"), 3u);
  EXPECT_EQ(lists.FindDialogText("Welcome.dfm", kA), std::string::npos);  // a script text
  // A map shorter than the keys ends the search at its end.
  const TranslationLists cut = Lists({"Label1", "Label2"}, {}, {"x", "y"}, {"Welcome.dfm"});
  // The owners list has one entry for two keys, so Label2 at position 1 has no owner and is not
  // found.
  EXPECT_EQ(cut.FindDialogText("Welcome.dfm", "Label2"), std::string::npos);
}

// "de.at" shows a dot inside a name is accepted. A slash, a backslash, ".." or an embedded NUL
// rejects the name.
TEST(SetupLanguageNames, OnlyNamesThatStayInTheSupportFolder) {
  for (const char* good : {"German", "Chinese (Taiwan)", "Portugese (Brazil)", "de.at"})
    EXPECT_TRUE(IsSafeLanguageName(good)) << good;
  // The length argument keeps the NUL inside the string; a plain literal would end at it.
  const std::vector<std::string> bad = {"../German", "..\\German", "a/b", "a\\b", "..", std::string("Ger\0man", 7)};
  for (const std::string& name : bad) EXPECT_FALSE(IsSafeLanguageName(name)) << name;
}

// Returns the index of the user's language, else the default's, both matched ignoring case, else
// 0. Empty names fall through to 0.
TEST(SetupLanguageNames, PreselectionPrefersTheUserThenTheDefaultThenTheFirst) {
  const std::vector<std::string> names = {"English", "German", "French"};
  EXPECT_EQ(PreselectLanguage(names, "german", "French"), 1u);
  EXPECT_EQ(PreselectLanguage(names, "Japanese", "FRENCH"), 2u);
  EXPECT_EQ(PreselectLanguage(names, "Japanese", "Spanish"), 0u);
  EXPECT_EQ(PreselectLanguage(names, "", ""), 0u);
}

// The port reads LOCMODE from the script's compiler variables as they are at each look-up.
class LanguagePortTest : public testing::FreshRunTest {};

// The port loads from files written into the support folder: the .mtx named after the product
// title holds kA, plus one original, one German text and an empty map. Each file is a single CRLF
// line, so kA's first entry maps "Hello" to "Hallo".
TEST_F(LanguagePortTest, TheModeFollowsTheCompilerVariables) {
  NewMachine("");
  EngineState& s = run_->engine;
  s.SupportDir = win::GetKnownFolders(root_->profile()).temp + "\\wyx1\\";
  std::filesystem::create_directories(Host(s.SupportDir));
  s.Script.ProductTitle = "Keyrook";
  s.Script.DefaultLanguage = "German";
  const std::pair<const char*, const char*> files[] = {{"Keyrook.mtx", kA},
                                                       {"translations.Original", "Hello"},
                                                       {"translations.German", "Hallo"},
                                                       {"translations.Map", ""}};
  for (const auto& [name, text] : files) std::ofstream(Host(s.SupportDir + name)) << text << "\r\n";
  SetupLanguages port;
  ASSERT_TRUE(port.LoadSetupLanguages(*run_));
  port.ReloadTranslations(*run_);
  ASSERT_EQ(port.LoadedLanguage(), "German");
  struct Case {
    std::vector<std::string> compilerVariables;
    const char* value;
    const char* expected;
  } cases[] = {
      {{}, "Hello", "Hallo"},
      {{"LOCMODE", "VARSONLY"}, "Hello", "Hello"},
      {{"LOCMODE", "VARSONLY"}, "Hello", "Hello"},
      {{"LOCMODE", "NEWONLY"}, "Hello again", "Hello again"},
      {{"LOCMODE", "#M#", "M", "VARSONLY"}, "Hello", "Hello"},
      {{"LOCMODE", "#M#", "M", "NEWONLY"}, "Hello", "Hallo"},
      {{}, "Hello again", "Hallo"},
  };
  // CompilerVariables is swapped between look-ups without reloading, and the results follow at
  // once. The "#M#" cases show LOCMODE's value is expanded through another compiler variable
  // first. The last case shows that clearing the mode translates the edited "Hello again" again.
  for (const Case& c : cases) {
    s.Script.CompilerVariables = c.compilerVariables;
    EXPECT_EQ(port.LocalizeValue(kA, 1, c.value), c.expected)
        << (c.compilerVariables.empty() ? "" : c.compilerVariables.back()) << " " << c.value;
  }
}

}  // namespace
}  // namespace wyx::exec
