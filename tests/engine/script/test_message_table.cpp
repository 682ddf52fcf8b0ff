// Message table defaults, language-file blocks and choice, setup languages, captions.
#include "engine/script/languages.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace wyx::script;

namespace {

// A block whose every used line reads "<tag> <line>".
std::string TaggedBlock(const std::string& tag, int lines = kLanguageBlockLines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += tag + " " + std::to_string(i) + "\r\n";
  return s;
}

}  // namespace

TEST(MessageTable, DefaultsRoundTripThroughTheBlockLayout) {
  TMessageTable defaults;
  const std::string block = WriteLanguageBlock(defaults);
  size_t lines = 0;
  // Only line feeds are counted, so each CR LF line counts once; 115 is the layout's line count.
  for (char c : block) lines += c == '\n';
  EXPECT_EQ(lines, 115u);
  // Spot checks of exact texts, leading and trailing blanks kept.
  EXPECT_NE(block.find("\r\n Proxy Information (optional) \r\n"), std::string::npos);
  EXPECT_EQ(defaults.msgRuntimeErrorInstall, "Runtime error in install: ");
  // BlockEntry takes a 1-based block line and gives a pointer to the message it holds, or null for
  // a line no message uses, as 91 and 111 are here.
  EXPECT_EQ(*BlockEntry(defaults, 2), "Setup resource not found");
  EXPECT_EQ(*BlockEntry(defaults, 54), "");
  EXPECT_EQ(*BlockEntry(defaults, 87), "Accept ranges");
  EXPECT_EQ(*BlockEntry(defaults, 90), "Please select the language to use during the installation:");
  EXPECT_EQ(BlockEntry(defaults, 91), nullptr);
  EXPECT_EQ(BlockEntry(defaults, 111), nullptr);
  EXPECT_EQ(*BlockEntry(defaults, 115), "Entire feature will be &unavailable");
  int used = 0;
  // The lines with an entry must match the number of messages one to one.
  for (int i = 1; i <= 115; ++i) used += BlockEntry(defaults, i) != nullptr;
  EXPECT_EQ(used, kMessageCount);

  TMessageTable loaded;
  // The load has to overwrite this field; otherwise the rewritten block would differ from the
  // default one.
  loaded.msgUnitKB = "changed";
  ASSERT_EQ(LoadLanguageText(block, "English", loaded), LanguageLoad::Loaded);
  EXPECT_EQ(WriteLanguageBlock(loaded), block);
}

// The first block carries no name; the later ones follow a language-name line. The user language
// is matched without letter case ("german" is chosen for "German"), and here an unknown or empty
// user language ends on the last block, "it".
TEST(MessageTable, BlockChoiceFollowsTheUserLanguage) {
  const std::string file = TaggedBlock("first") + "French\r\n" + TaggedBlock("fr") +
                           "german\r\n" + TaggedBlock("de") + "Italian\r\n" + TaggedBlock("it");
  struct Case {
    const char* user;
    const char* expectLine2;
  } cases[] = {{"German", "de 2"}, {"FRENCH", "fr 2"}, {"Japanese", "it 2"}, {"", "it 2"}};
  for (const auto& c : cases) {
    TMessageTable t;
    EXPECT_EQ(LoadLanguageText(file, c.user, t), LanguageLoad::Loaded) << c.user;
    EXPECT_EQ(t.msgSetupResourceNotFound, c.expectLine2) << c.user;
    EXPECT_EQ(t.msgDownloadStatus[33], std::string(c.expectLine2, 3) + "87") << c.user;
  }
}

TEST(MessageTable, LoneLineFeedsAndCodePagesAreRead) {
  std::string block = TaggedBlock("x");
  // Second line in Windows-1252 (e acute), LF-only line ends elsewhere.
  std::string file;
  for (int i = 1; i <= 115; ++i) file += (i == 2 ? std::string("caf\xE9") : "l" + std::to_string(i)) + "\n";
  TMessageTable t;
  ASSERT_EQ(LoadLanguageText(file, "", t), LanguageLoad::Loaded);
  EXPECT_EQ(t.msgSetupResourceNotFound, "caf\xC3\xA9");
  EXPECT_EQ(t.msgCommonControlsUpdate, "l1");
  // A Russian block is taken in its own code page (0xC4 0xE0 = "Da" in Cyrillic).
  TMessageTable r;
  std::string ru = TaggedBlock("en") + "Russian\r\n" + std::string("\xC4\xE0\r\n") + TaggedBlock("ru").substr(7);
  ASSERT_EQ(LoadLanguageText(ru, "Russian", r), LanguageLoad::Loaded);
  EXPECT_EQ(r.msgCommonControlsUpdate, "\xD0\x94\xD0\xB0");
}

// In the cases below, the table keeps what the last complete block gave before the cut: the first
// block when the German one is short, the French one when only the German name line follows it.
TEST(MessageTable, DamagedFilesLoseNothing) {
  const TMessageTable defaults;
  struct Case {
    const char* what;
    std::string content;
    LanguageLoad result;
    const char* line2;
  } cases[] = {
      {"empty", "", LanguageLoad::NotLanguageFile, "Setup resource not found"},
      {"short first block", TaggedBlock("a", 114), LanguageLoad::NotLanguageFile,
       "Setup resource not found"},
      {"binary", std::string("\x7f" "ELF\0\0", 6) + TaggedBlock("a"), LanguageLoad::NotLanguageFile,
       "Setup resource not found"},
      {"later block cut short", TaggedBlock("a") + "German\r\n" + TaggedBlock("de", 60),
       LanguageLoad::Truncated, "a 2"},
      {"cut after good block", TaggedBlock("a") + "French\r\n" + TaggedBlock("fr") + "German\r\n",
       LanguageLoad::Truncated, "fr 2"},
  };
  for (const auto& c : cases) {
    TMessageTable t;
    EXPECT_EQ(LoadLanguageText(c.content, "German", t), c.result) << c.what;
    EXPECT_EQ(t.msgSetupResourceNotFound, c.line2) << c.what;
    if (c.result == LanguageLoad::NotLanguageFile) {
      EXPECT_EQ(WriteLanguageBlock(t), WriteLanguageBlock(defaults)) << c.what;
    }
  }
}

// LoadLanguageFile fills the process-wide Messages() table, so a refused link or a missing file
// must leave it as it was.
TEST(MessageTable, LoadLanguageFileRefusesLinksAndMissingFiles) {
  wyx::test::TempDir dir("wyx-msgtest");
  const std::string real = (dir / "lang.loc").string(), link = (dir / "link.loc").string();
  std::ofstream(real, std::ios::binary) << TaggedBlock("file");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  const std::string before = Messages().msgSetupResourceNotFound;
  EXPECT_EQ(LoadLanguageFile(link), LanguageLoad::NotLanguageFile);
  EXPECT_EQ(LoadLanguageFile((dir / "missing").string()), LanguageLoad::NotLanguageFile);
  EXPECT_EQ(Messages().msgSetupResourceNotFound, before);
  EXPECT_EQ(LoadLanguageFile(real), LanguageLoad::Loaded);
  EXPECT_EQ(Messages().msgSetupResourceNotFound, "file 2");
  // The global table is reset so that later tests see the defaults.
  Messages() = TMessageTable{};
}

// Names are matched without letter case, and only the table's own spelling "Portugese (Brazil)" is
// known; an unknown or empty name gives "1033".
TEST(Languages, NamesAndLcids) {
  EXPECT_EQ(LanguageNameToLCID("german"), "1031");
  EXPECT_EQ(LanguageNameToLCID("PORTUGESE (BRAZIL)"), "1046");
  EXPECT_EQ(LanguageNameToLCID("Portuguese"), "1033");
  EXPECT_EQ(LanguageNameToLCID("Klingon"), "1033");
  EXPECT_EQ(LanguageNameToLCID(""), "1033");
  // Here a regional LCID maps to its language's setup name, and an LCID with no setup language
  // gives "English".
  EXPECT_EQ(LCIDToLanguageName(3082), "Spanish");
  EXPECT_EQ(LCIDToLanguageName(1034), "Spanish");   // through the language's English name
  EXPECT_EQ(LCIDToLanguageName(2055), "German");
  EXPECT_EQ(LCIDToLanguageName(2057), "English");
  EXPECT_EQ(LCIDToLanguageName(1026), "English");   // Bulgarian is not a setup language
  EXPECT_EQ(LCIDToLanguageName(1046), "Portugese (Brazil)");
  EXPECT_EQ(LCIDToLanguageName(0), "English");
}

// The language and territory decide the result; a codeset or "@" modifier after them is ignored
// here, a bare "pt" gives 2070, and "C", "POSIX", an empty or unknown locale give 0.
TEST(Languages, PosixLocales) {
  struct Case {
    const char* locale;
    std::uint32_t lcid;
  } cases[] = {{"de_DE.UTF-8", 1031}, {"de_CH.utf8", 2055}, {"pt_BR", 1046}, {"pt_PT.UTF-8", 2070},
               {"pt", 2070},          {"zh_TW.UTF-8", 1028}, {"zh_CN.GB18030", 2052},
               {"es_ES.UTF-8", 3082}, {"es_MX", 2058},      {"fr_CA.UTF-8", 3084},
               {"nb_NO.UTF-8", 1044}, {"en_US.UTF-8", 1033}, {"C", 0}, {"POSIX", 0},
               {"C.UTF-8", 0},        {"", 0},              {"xx_YY", 0}, {"sr_RS@latin", 2074},
               {"ja_JP.eucJP", 1041}, {"eu_ES", 1069}};
  for (const auto& c : cases) EXPECT_EQ(PosixLocaleToLCID(c.locale), c.lcid) << c.locale;
}

TEST(Languages, UserLanguageFromEnvironment) {
  const char* saved[3] = {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
  std::string keep[3];
  // The values are copied, because the pointers getenv returns may not survive the setenv calls
  // that follow.
  for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  // Each step sets one more variable; LC_ALL, once set, overrides the LANG value of French.
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(GetDefaultLanguageId(true, false), 1036u);
  setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
  EXPECT_EQ(GetDefaultLanguageId(true, true), 1040u);
  setenv("LC_ALL", "de_AT", 1);
  EXPECT_EQ(GetDefaultLanguageId(true, false), 3079u);
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Variables that were absent before are removed again, not set to an empty value.
  for (int i = 0; i < 3; ++i)
    saved[i] ? setenv(names[i], keep[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(Caption, WizardCaptionAndBrand) {
  EXPECT_EQ(BrandSuffix(), " - Quorvane Wizard");
  // An empty title gives the brand without the separator, and a true second argument leaves the
  // brand off.
  EXPECT_EQ(WizardCaption("", false), "Quorvane Wizard");
  EXPECT_EQ(WizardCaption("Keyrook", false), "Keyrook - Quorvane Wizard");
  EXPECT_EQ(WizardCaption("Keyrook", true), "Keyrook");
  EXPECT_EQ(WizardCaption("", true), "");
}

