// Whole-program runs of translated setups built with wyxpack: the language form and its
// preselection, the languages of maintenance runs, LANGUAGE changed by the script, the LOCMODE
// modes, the engine's messages of a language, and damaged or hostile translation files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The same code goes into instance.dat and into the product registration of
// MaintenanceLanguageRun, so both name one product.
constexpr const char* kProduct = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";  // SetupFolder::Header()
// Used as the package code, as the second line of instance.dat and as the name of the cache folder
// under the user's local AppData.
constexpr const char* kRevision = "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}";

// English and German, English the default; German engine messages.
const std::string kLanguages =
    "default-language \"English\"\n"
    "language \"English\"\n"
    "language \"German\"\n"
    "message \"German\" 20 \"Laufzeitfehler im Setup-Skript:\"\n";

// A first line whose run shows, then a box in the chosen language.
const std::string kGreeting =
    "Set Variable \"LINE1\" \"ran\"\n"
    "MessageBox \"Keyrook\" \"Welcome\" \"0\" \"0\" \"\"\n"
    "    translate \"German\" \"Keyrook\" \"Willkommen\"\n";

// Keeps the fields of every journal line of kind FORM, in journal order, so a test can count the
// forms a run showed and compare one form's fields; a run that showed none gives an empty vector.
std::vector<std::vector<std::string>> Forms(const RunResult& r) {
  std::vector<std::vector<std::string>> forms;
  for (const auto& l : r.journal)
    if (l.kind == "FORM") forms.push_back(l.fields);
  return forms;
}

// Fixture giving each test one SetupFolder; every helper below writes into or reads from that same
// folder, so the cases of a loop reuse and overwrite its files.
class LanguageRun : public ::testing::Test {
 protected:
  SetupFolder f;

  // Creates the machine root first; each call replaces the whole machine.ini, so each loop case
  // sets its own LanguageId and no earlier user setting remains.
  void Profile(const std::string& ini) {
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << ini;
  }
  // Writes a package and one support file, then builds a setup from the common header, the support
  // folder, the package, then `header`, then the script section; build errors reach the caller as
  // exceptions, which WyxpackRefusesTranslationsItCannotPlace relies on.
  fs::path BuildSetup(const std::string& header, const std::string& script, const std::string& base = "setup") {
    f.WriteFile("pkg.msi", "not really a database");
    f.WriteFile("support/readme.txt", "support file\n");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" + header + "script\n" +
                       script,
                   base);
  }
  // Joins every trace line into one newline-separated string so a test can search it with find;
  // tests that search it start their run with /l= naming TracePath.
  std::string TraceText() {
    std::string all;
    for (const auto& l : f.ReadTrace()) all += l + "\n";
    return all;
  }
};

// LanguageId 1031 matches the declared German; 1036 matches no declared language, so the default
// English is taken; in the last case the default Spanish is not declared, so the first declared
// language, English, is chosen.
TEST_F(LanguageRun, TheFormPreselectsTheUsersLanguageElseTheDefaultElseTheFirst) {
  struct Case {
    const char* what;
    int lcid;
    std::string defaultLanguage;
    std::string chosen;
  } cases[] = {
      {"German user", 1031, "English", "German"},
      {"French user: the default", 1036, "English", "English"},
      {"English user", 1033, "German", "English"},
      {"French user, a default without files: the first", 1036, "Spanish", "English"},
  };
  for (const Case& c : cases) {
    // Profile and BuildSetup rewrite the same folder in every case, so no case sees the user
    // language or header of the one before.
    Profile("[User]\nLanguageId=" + std::to_string(c.lcid) + "\n");
    const fs::path setup = BuildSetup("show-language-dialog TRUE\ndefault-language \"" + c.defaultLanguage +
                                          "\"\nlanguage \"English\"\nlanguage \"German\"\n",
                                      kGreeting);
    RunOptions o;
    o.answers = {"click BitBtn1"};  // OK with the preselection
    RunResult r = f.Run(setup, {}, o);
    EXPECT_EQ(r.exitCode, 0) << c.what << r.stderrText;
    const auto forms = Forms(r);
    ASSERT_EQ(forms.size(), 1u) << c.what;
    // The fields are the same in every case, so the form's caption does not follow the preselected
    // language.
    EXPECT_EQ(forms[0], (std::vector<std::string>{"SetLanguage", "Select Setup Language", "MODAL"})) << c.what;
    EXPECT_EQ(r.variables["LANGUAGE"], c.chosen) << c.what;
    // Only the German choice picks the translate line of kGreeting, so the box text shows which
    // language drove translation.
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{c.chosen == "German" ? "Willkommen" : "Welcome"}) << c.what;
  }
}

TEST_F(LanguageRun, TheUsersChoiceTranslatesTheBoxesAndTheEngineMessages) {
  Profile("[User]\nLanguageId=1033\n");
  const fs::path setup = BuildSetup("show-language-dialog TRUE\n" + kLanguages,
                                    kGreeting + "Terminate with Exit Code \"data\"\n");
  RunOptions o;
  // Switching the combo to German overrides the English user's preselection before OK is pressed.
  o.answers = {"choose LangCombo German", "click BitBtn1"};
  RunResult r = f.Run(setup, {}, o);
  EXPECT_EQ(r.exitCode, 11);  // the line that is no number fails
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
  const auto texts = r.MessageBoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Willkommen");
  // rfind at position 0 checks that the text starts with the German header; the error's details
  // follow it.
  EXPECT_EQ(texts[1].rfind("Laufzeitfehler im Setup-Skript:", 0), 0u) << texts[1];
}

TEST_F(LanguageRun, ACancelledChoiceEndsTheRunBeforeTheFirstLineWithExitCode0) {
  const fs::path setup = BuildSetup("show-language-dialog TRUE\n" + kLanguages, kGreeting);
  // Both the cancel button and closing the window end the run with code 0 after one form; LINE1
  // stays unset, so no script line ran.
  for (const char* answer : {"click BitBtn2", "close"}) {
    RunOptions o;
    o.answers = {answer};
    RunResult r = f.Run(setup, {}, o);
    EXPECT_EQ(r.exitCode, 0) << answer;
    EXPECT_EQ(Forms(r).size(), 1u) << answer;
    EXPECT_EQ(r.variables.count("LINE1"), 0u) << answer;
    EXPECT_TRUE(r.MessageBoxTexts().empty()) << answer;
  }
}

// With the dialog off, LANGUAGE is the declared default although LanguageId 1031 matches German; a
// default without files leaves LANGUAGE empty; /s suppresses the form but keeps the preselection
// from the user's language.
TEST_F(LanguageRun, WithoutTheDialogSettingOrSilentNoFormIsShown) {
  Profile("[User]\nLanguageId=1031\n");
  struct Case {
    const char* what;
    std::string header;
    std::vector<std::string> args;
    std::string language;
  } cases[] = {
      {"dialog off: the default", "default-language \"English\"\nlanguage \"English\"\nlanguage \"German\"\n", {}, "English"},
      {"dialog off, the default has no files", "default-language \"French\"\nlanguage \"English\"\nlanguage \"German\"\n", {}, ""},
      {"silent: the preselection", "show-language-dialog TRUE\n" + kLanguages, {"/s"}, "German"},
  };
  for (const Case& c : cases) {
    RunResult r = f.Run(BuildSetup(c.header, kGreeting), c.args);
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_TRUE(Forms(r).empty()) << c.what;
    EXPECT_EQ(r.variables["LANGUAGE"], c.language) << c.what;
    // LINE1 proves the script ran in each case, unlike a cancelled choice.
    EXPECT_EQ(r.variables["LINE1"], "ran") << c.what;
  }
}

TEST_F(LanguageRun, AParentFolderNamedSharedHidesNoLanguage) {
  // TEMP, and with it the support folder, lies below the user's folder.
  Profile("[User]\nUserName=shared\nLanguageId=1031\n");
  RunResult r = f.Run(BuildSetup("show-language-dialog TRUE\n" + kLanguages, kGreeting), {"/s"});
  // Checks that SUPPORTDIR really contains a folder named shared, as wyxpack refuses a language of
  // that name; German must still be found.
  EXPECT_NE(r.variables["SUPPORTDIR"].find("\\shared\\"), std::string::npos) << r.variables["SUPPORTDIR"];
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
  EXPECT_EQ(r.exitCode, 0);
}

// Each box follows the LANGUAGE in force when its line runs: English, German, English, then
// Klingon, which has no files and leaves the box as written, then German again.
TEST_F(LanguageRun, LanguageSetByTheScriptChangesTheNextBox) {
  const std::string script =
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n"
      "Set Variable \"LANGUAGE\" \"German\"\n"
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n"
      "Set Variable \"LANGUAGE\" \"English\"\n"
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n"
      // A language without files: LANGUAGE is emptied at the next line, texts stay as written.
      "Set Variable \"LANGUAGE\" \"Klingon\"\n"
      "Set Variable \"AFTERKLINGON\" \"$LANGUAGE$\"\n"
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n"
      "Set Variable \"LANGUAGE\" \"German\"\n"
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n";
  RunResult r = f.Run(BuildSetup(kLanguages, script), {}, {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.MessageBoxTexts(), (std::vector<std::string>{"Hello", "Hallo", "Hello", "Hello", "Hallo"}));
  // AFTERKLINGON is set from $LANGUAGE$ on the line right after Klingon, so it holds the emptied
  // value.
  EXPECT_EQ(r.variables["AFTERKLINGON"], "");
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
}

// Each name holds .. or a separator in either direction; the engine empties LANGUAGE, leaves the
// box untranslated and traces a line saying it is refused.
TEST_F(LanguageRun, ALanguageThatWouldLeaveTheSupportFolderIsRefused) {
  for (const char* name : {"..\\German", "../German", "x\\..\\German", "de/at"}) {
    const std::string script = std::string("Set Variable \"LANGUAGE\" \"") + name +
                               "\"\n"
                               "Set Variable \"SEEN\" \"$LANGUAGE$\"\n"
                               "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
                               "    translate \"German\" \"Keyrook\" \"Hallo\"\n";
    // /l= makes the engine write its trace to TracePath, which TraceText reads.
    RunResult r = f.Run(BuildSetup(kLanguages, script), {"/l=" + f.TracePath().string()});
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_EQ(r.variables["SEEN"], "") << name;
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{"Hello"}) << name;
    EXPECT_NE(TraceText().find("is refused"), std::string::npos) << name;
  }
}

TEST_F(LanguageRun, LocModeNewOnlyKeepsEditedTextsAndVarsOnlyTranslatesOnlyVariables) {
  const std::string script =
      "Set Variable \"LANGUAGE\" \"German\"\n"
      // Translated as written.
      "MessageBox \"Keyrook\" \"Hello\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Hallo\"\n"
      // Edited after it was translated.
      "MessageBox \"Keyrook\" \"Good morning\" \"0\" \"0\" \"\"\n"
      "    translate \"German\" \"Keyrook\" \"Guten Tag\"\n"
      "    original \"Keyrook\" \"Good day\"\n"
      "Localization Variable \"GREETING\" \"Hi\"\n"
      "    translate \"German\" \"Servus\"\n";
  // The default mode uses every translation; NEWONLY drops the box whose original line reads Good
  // day while its text now reads Good morning; varsonly leaves both boxes as written and
  // translates only the Localization Variable.
  struct Case {
    const char* mode;
    std::vector<std::string> boxes;
    std::string greeting;
  } cases[] = {
      {"", {"Hallo", "Guten Tag"}, "Servus"},
      {"NEWONLY", {"Hallo", "Good morning"}, "Servus"},
      {"varsonly", {"Hello", "Good morning"}, "Servus"},
  };
  for (const Case& c : cases) {
    // An empty mode adds no compiler-variable line, so the first case runs without LOCMODE;
    // NEWONLY in capitals and varsonly in lower case both take effect.
    const std::string header = kLanguages + (*c.mode ? std::string("compiler-variable LOCMODE \"") + c.mode + "\"\n" : "");
    RunResult r = f.Run(BuildSetup(header, script), {});
    EXPECT_EQ(r.exitCode, 0) << c.mode;
    EXPECT_EQ(r.MessageBoxTexts(), c.boxes) << c.mode;
    EXPECT_EQ(r.variables["GREETING"], c.greeting) << c.mode;
  }
}

TEST_F(LanguageRun, DialogTextsFollowTheLanguage) {
  // Its caption Hello and the caption of Label1 get German texts from the dialog-text lines below.
  f.WriteFile("support/Hello.dfm",
              "object Hello: TPoolTemplate\n  Caption = 'Hello'\n  ClientWidth = 300\n  ClientHeight = 200\n"
              "  object Label1: TLabel\n    Caption = 'Welcome to $TITLE$'\n  end\n"
              "  object Next: TButton\n    Caption = 'Next'\n    Tag = 1\n    Default = True\n    OnClick = Button1Click\n  end\nend\n");
  // After language and dialog name, the third field is the dfm file name for the form's own
  // caption, or a control name for that control's caption.
  const std::string header = kLanguages +
                             "dialog-text \"German\" \"Hello\" \"Hello.dfm\" \"Hallo\"\n"
                             "dialog-text \"German\" \"Hello\" \"Label1\" \"Willkommen bei $TITLE$\"\n";
  RunResult r = f.Run(BuildSetup(header, "Set Variable \"LANGUAGE\" \"German\"\nDisplay Dialog \"Hello\" \"R\" \"TRUE\"\n"),
                      {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const auto forms = Forms(r);
  ASSERT_EQ(forms.size(), 1u);
  // The form's caption is the German Hallo rather than the dfm's Hello, followed by the suffix the
  // run appends.
  EXPECT_EQ(forms[0][1], "Hallo - Quorvane Wizard");
}

// The cache of an installed product, the run started from it (a maintenance run).
class MaintenanceLanguageRun : public LanguageRun {
 protected:
  // Copies four build outputs into a per-user cache named by kRevision, writes instance.dat, sets
  // or drops setup.lan and registers the product for the user, so running the returned cache/setup
  // is a maintenance run.
  fs::path InstalledSetup(const std::string* lan) {
    // LanguageId 1033 is English, so a German result can only come from setup.lan;
    // Administrator=false matches the per-user registration below.
    Profile("[User]\nAdministrator=false\nUserName=tester\nLanguageId=1033\n");
    BuildSetup("show-language-dialog TRUE\n" + kLanguages, kGreeting);
    fs::path cache = f.RootDir() / "drive_c/Users/tester/AppData/Local" / kRevision;
    fs::create_directories(cache);
    for (const char* name : {"setup", "setup.res", "setup.msi", "wyx.lib"})
      fs::copy_file(f.OutDir() / name, cache / name, fs::copy_options::overwrite_existing);
    std::ofstream(cache / "instance.dat", std::ios::binary) << kProduct << "\r\n" << kRevision << "\r\nKeyrook\r\n";
    // Removing first keeps a setup.lan of an earlier loop case from carrying over when lan is
    // null.
    fs::remove(cache / "setup.lan");
    if (lan) std::ofstream(cache / "setup.lan", std::ios::binary) << *lan;
    // The registry and profile are reached through win::Root over the same root directory the run
    // then uses.
    win::Root root(f.RootDir());
    msi::ProductStore store(root.registry(), root.profile());
    msi::ProductRegistration p;
    p.ProductCode = kProduct;
    p.PackageCode = kRevision;
    p.ProductName = "Keyrook";
    p.ProductVersion = "1.0.0";
    p.PerMachine = false;
    store.RegisterProduct(p);
    return cache / "setup";
  }
};

TEST_F(MaintenanceLanguageRun, TheInstallationsLanguageReturnsWithoutAForm) {
  const std::string german = "German\r\n";
  const std::string hostile = "../German\r\n";
  struct Case {
    const char* what;
    const std::string* lan;
    std::string language, box;
  } cases[] = {
      {"the .lan file", &german, "German", "Willkommen"},
      {"no .lan file: the default", nullptr, "English", "Welcome"},
      {"a .lan file naming a path", &hostile, "", "Welcome"},
  };
  for (const Case& c : cases) {
    RunResult r = f.Run(InstalledSetup(c.lan), {});
    EXPECT_EQ(r.exitCode, 0) << c.what << r.stderrText;
    EXPECT_EQ(r.variables["MAINTENANCE"], "TRUE") << c.what;
    EXPECT_TRUE(Forms(r).empty()) << c.what;
    EXPECT_EQ(r.variables["LANGUAGE"], c.language) << c.what;
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{c.box}) << c.what;
  }
}

// Support folders with hand-made translation files: damaged ones leave texts untranslated (or the
// messages as they were) and the trace names the file; nothing crashes.
class DamagedTranslationRun : public LanguageRun {
 protected:
  // Writes the hand-made files into the support folder, then builds a German-default setup whose
  // one box carries the id of kKey and whose exit-code line fails, so the engine's runtime-error
  // box also appears; the run is traced.
  RunResult RunWith(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, content] : files) f.WriteFile("support/" + name, content);
    const std::string script =
        "[id \"{11111111-2222-3333-4444-555555555555}\"] MessageBox \"Caption\" \"Text\" \"0\" \"0\" \"\"\n"
        "Terminate with Exit Code \"data\"\n";
    return f.Run(BuildSetup("default-language \"German\"\n", script), {"/l=" + f.TracePath().string()});
  }
  // One key line per translatable box parameter: the good key file holds it twice, so line one of
  // each file is the caption and line two the text.
  static constexpr const char* kKey = "{11111111-2222-3333-4444-555555555555}\r\n";
};

TEST_F(DamagedTranslationRun, ShortEmptyAndForeignFilesAreReadAsFarAsTheyGo) {
  const std::string twoKeys = std::string(kKey) + kKey;
  const std::string whole = "Caption\r\nText\r\n";
  const std::string english = "Runtime error in setup script:";
  std::string shortBlock;
  // Forty lines, too few for a file of engine messages, so the file is refused as no language
  // file.
  for (int i = 0; i < 40; ++i) shortBlock += "Zeile\r\n";
  std::string germanBlock;
  for (int i = 1; i <= 115; ++i) germanBlock += (i == 20 ? "Laufzeitfehler:" : "") + std::string("\r\n");
  using Files = std::vector<std::pair<std::string, std::string>>;
  const Files good = {{"Keyrook.mtx", twoKeys}, {"translations.Original", whole}, {"translations.Map", "\r\n\r\n"},
                      {"translations.German", "Titel\r\nText DE\r\n"}};
  // Starts from the good set; each change replaces the file of that name, and the content "-"
  // removes it instead.
  auto with = [&](Files changes) {
    Files files = good;
    for (auto& [name, content] : changes) {
      std::erase_if(files, [&, n = name](const auto& p) { return p.first == n; });
      if (content != "-") files.emplace_back(name, content);
    }
    return files;
  };
  struct Case {
    const char* what;
    Files files;
    std::string caption, text, error, traced;
  } cases[] = {
      {"whole", good, "Titel", "Text DE", english, ""},
      {"engine messages", with({{"shared.translations.German", germanBlock}}), "Titel", "Text DE", "Laufzeitfehler:", ""},
      {"translations shorter than the keys", with({{"translations.German", "Titel\r\n"}}), "Titel", "Text", english,
       "\"translations.German\" has 1 lines for 2 keys"},
      {"originals shorter than the keys", with({{"translations.Original", ""}}), "Caption", "Text", english,
       "\"translations.Original\" has 0 lines for 2 keys"},
      {"an empty key file", with({{"Keyrook.mtx", ""}}), "Caption", "Text", english, "\"Keyrook.mtx\" holds no keys"},
      {"no map: the language is not loaded", with({{"translations.Map", "-"}}), "Caption", "Text", english,
       "\"translations.Map\" cannot be read"},
      {"engine messages too short", with({{"shared.translations.German", shortBlock}}), "Titel", "Text DE", english,
       "\"shared.translations.German\" is no language file"},
      {"a file in code page 1252", with({{"translations.German", "Schlie\xDF" "en\r\nGr\xFC\xDF" "e\r\n"}}),
       "Schlie\xC3\x9F" "en", "Gr\xC3\xBC\xC3\x9F" "e", english, "\"translations.German\" is not UTF-8"},
  };
  // Clearing the support folder keeps files of an earlier case from reaching this one's run.
  for (const Case& c : cases) {
    fs::remove_all(f.SourceDir() / "support");
    RunResult r = RunWith(c.files);
    // A file that is not UTF-8 is still used in its case: its code page 1252 bytes come out as
    // UTF-8, and the trace names the file.
    EXPECT_EQ(r.exitCode, 11) << c.what << r.stderrText;  // the line that is no number fails
    ASSERT_EQ(r.MessageBoxTexts().size(), 2u) << c.what;
    EXPECT_EQ(r.MessageBoxCaptions()[0], c.caption) << c.what;
    EXPECT_EQ(r.MessageBoxTexts()[0], c.text) << c.what;
    // Box 0 is the script's box, box 1 the runtime error; an untranslated engine message starts
    // with the English header.
    EXPECT_EQ(r.MessageBoxTexts()[1].rfind(c.error, 0), 0u) << c.what << ": " << r.MessageBoxTexts()[1];
    // Cases with an empty traced text check only the boxes.
    if (!c.traced.empty()) {
      EXPECT_NE(TraceText().find(c.traced), std::string::npos) << c.what << "\n" << TraceText();
    }
  }
}

// Each case is a header or script wyxpack cannot place: the build must throw a runtime_error
// containing the expected text.
TEST_F(LanguageRun, WyxpackRefusesTranslationsItCannotPlace) {
  struct Case {
    const char* what;
    std::string header, script, error;
  } cases[] = {
      {"an undeclared language", "", "MessageBox \"a\" \"b\" \"0\" \"0\" \"\"\n    translate \"German\" \"x\"\n",
       "the language \"German\" is not declared"},
      {"a command without translatable parameters", "language \"German\"\n",
       "Comment \"a\"\n    translate \"German\" \"x\"\n", "\"Comment\" has no translatable parameters"},
      {"too many texts", "language \"German\"\n",
       "Set Variable \"A\" \"b\"\n    translate \"German\" \"x\" \"y\"\n", "translates 1 parameter, not 2"},
      {"a language naming a path", "language \"../German\"\n", "", "cannot name a language"},
      {"a language named shared", "language \"shared\"\n", "", "cannot name a language"},
      {"translate without a line", "language \"German\"\n", "    translate \"German\" \"x\"\n",
       "translate belongs below a script line"},
      {"a message line that is not read", "language \"German\"\nmessage \"German\" 95 \"x\"\n", "",
       "message needs a block line"},
  };
  for (const Case& c : cases) {
    try {
      BuildSetup(c.header, c.script);
      // Reached only when the build did not throw.
      ADD_FAILURE() << c.what << ": built";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // The support folder cannot hold what the translations write.
  f.WriteFile("support/translations.German", "mine\n");
  EXPECT_THROW(BuildSetup("language \"German\"\n", ""), std::runtime_error);
}

}  // namespace
}  // namespace wyx::e2e
