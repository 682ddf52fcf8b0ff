// Whole-program runs of wyxstub's start-up: exit codes and their messages, the trace, the
// support folder, the switches and the language block.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Only lines that do nothing in any executor, so the runs show the start-up alone.
const std::string kScript = "script\nComment \"first\"\nComment \"nothing else\"\n";

class StartupRun : public ::testing::Test {
 protected:
  SetupFolder f;

  // A complete setup: support folder with two files, a package.
  fs::path Complete(const std::string& extra = "", const std::string& packageName = "pkg.msi") {
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("support/sub/data.txt", "more\n");
    f.WriteFile(packageName, "not really a database");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"" + packageName + "\"\n" + extra +
                   kScript);
  }
  std::string Log() const { return "/l=" + f.TracePath().string(); }
  // A setup without resource archive whose wyx.lib has a German and then a French block.
  fs::path GermanAndFrenchSetup() {
    const fs::path lib = f.Dir() / "wyx-languages.lib";
    // Line 2 of a block is "Setup resource not found".
    WriteWyxLibWithLanguages(lib, {{"German", {{2, "Setup-Ressource nicht gefunden"}}},
                                   {"French", {{2, "Ressource d'installation introuvable"}}}});
    f.WriteFile("pkg.msi", "MSI");
    return f.Build(SetupFolder::Header() + "package \"pkg.msi\"\n" + kScript, "setup", lib);
  }
  // A run whose only locale setting is LANG.
  RunResult RunInLocale(const fs::path& setup, const std::string& lang) {
    RunOptions o;
    o.env = {{"LANG", lang}};
    o.unset = {"LC_ALL", "LC_MESSAGES", "LANGUAGE"};
    return f.Run(setup, {}, o);
  }
};

TEST_F(StartupRun, NormalRunTracesEveryPhaseAndRemovesItsSupportFolder) {
  const fs::path setup = Complete();
  RunResult r = f.Run(setup, {"/s", Log()});
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.journal.empty());
  EXPECT_TRUE(r.dumpWritten);
  const std::vector<std::string> trace = f.ReadTrace();
  EXPECT_EQ(StartupTags(trace), kFullRunTags);
  // The executor's phases, in order, inside the run.
  std::vector<std::string> inRun;
  for (auto it = std::find(trace.begin(), trace.end(), "  <RunScript>"); it != trace.end() && *it != "  </RunScript>"; ++it)
    if (std::find(kExecutorTags.begin(), kExecutorTags.end(), *it) != kExecutorTags.end()) inRun.push_back(*it);
  EXPECT_EQ(inRun, kExecutorTags);
  EXPECT_TRUE(f.TempEntries().empty());
  // What the engine leaves before the run: the maker's folder and the compatibility value of the
  // engine's file name.
  win::Root root(f.RootDir());
  const auto known = win::GetKnownFolders(root.profile());
  EXPECT_TRUE(fs::is_directory(root.ToHostPath(known.local_app_data + "\\Sorvelle").value()));
  EXPECT_EQ(root.registry().GetValue(win::RootKey::ClassesRoot, "Applications\\setup", "IsHostApp"),
            win::RegValue::Sz(""));
  // The raw trace: UTF-16LE, CR LF, no byte-order mark.
  const std::string bytes = ReadBytes(f.TracePath());
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("<\0Q\0", 4));
  EXPECT_EQ(bytes.substr(20, 4), std::string("\r\0\n\0", 4));
}

TEST_F(StartupRun, InteractiveNormalRunShowsNothingOfItsOwn) {
  RunResult r = f.Run(Complete(), {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(r.MessageBoxTexts().empty());
  EXPECT_FALSE(fs::exists(f.TracePath()));  // no "/l=": no trace
}

TEST_F(StartupRun, APatchAloneIsAPackage) {
  RunResult r = f.Run(Complete("", "fix.msp"), {"/s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

TEST_F(StartupRun, BareEngineIsForInternalUseOnly) {
  RunResult r = f.Run(WyxstubPath(), {Log()});
  EXPECT_EQ(r.status, 13);
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{"For internal use only"});
  EXPECT_EQ(r.MessageBoxCaptions(), std::vector<std::string>{"Quorvane Wizard"});
  ASSERT_FALSE(r.journal.empty());
  EXPECT_EQ(r.journal[0].fields.at(2), "16");  // MB_OK | MB_ICONERROR
  EXPECT_EQ(f.ReadTrace(), FirstTags(TagIndex("    <StubSize>") + 1));
  EXPECT_TRUE(r.dumpWritten);

  r = f.Run(WyxstubPath(), {"/s"});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_TRUE(r.journal.empty());
}

// The three start-up failures after the support folder exists: message, code, the trace up to
// the failing phase, and the support folder left behind.
TEST_F(StartupRun, MissingOrBadResourcesAndPackage) {
  struct Case {
    const char* name;
    std::string directives;
    std::string damage;  // written over out/setup.res when not empty
    int code;
    std::string message;
    std::string lastTag;
  };
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("pkg.msi", "MSI");
  const Case cases[] = {
      {"no .res", "package \"pkg.msi\"\n", "", 14, "Setup resource not found", "    <ExtractArchive>"},
      {"damaged .res", "support-folder \"support\"\npackage \"pkg.msi\"\n", "7z\xBC\xAF\x27\x1C garbage", 15,
       "Setup resource decompression failure", "    <ExtractArchive>"},
      {"foreign .res", "support-folder \"support\"\npackage \"pkg.msi\"\n", std::string(4096, 'x'), 15,
       "Setup resource decompression failure", "    <ExtractArchive>"},
      {"empty .res", "support-folder \"support\"\npackage \"pkg.msi\"\n", std::string("\0", 1), 15,
       "Setup resource decompression failure", "    <ExtractArchive>"},
      {"no .msi or .msp", "support-folder \"support\"\n", "", 16, "Setup database not found", "    <ExtractResource>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.OutDir());
    fs::create_directories(f.OutDir());
    const fs::path setup = f.Build(SetupFolder::Header() + c.directives + kScript);
    if (!c.damage.empty()) {
      std::ofstream(f.OutDir() / "setup.res", std::ios::binary | std::ios::trunc)
          << (c.damage == std::string("\0", 1) ? std::string() : c.damage);
    }
    const std::vector<std::string> before = f.TempEntries();
    RunResult r = f.Run(setup, {Log()});
    EXPECT_EQ(r.status, c.code);
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(f.ReadTrace(), FirstTags(TagIndex(c.lastTag) + 1));
    // The support folder stays, and nothing else appears in TEMP.
    std::vector<std::string> added;
    for (const auto& name : f.TempEntries())
      if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    ASSERT_EQ(added.size(), 1u);
    if (c.code == 16) {
      EXPECT_TRUE(fs::exists(f.TempFolder() / added[0] / "readme.txt"));
    }
    // Silent: the same code without a box.
    r = f.Run(setup, {"-s"});
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_TRUE(r.journal.empty());
  }
}

TEST_F(StartupRun, DamagedOverlayIsARuntimeError) {
  std::string engine = ReadBytes(WyxstubPath());
  const fs::path setup = f.OutDir() / "broken";
  std::ofstream(setup, std::ios::binary) << engine << "only a few words\r\n";
  fs::permissions(setup, fs::perms(0755));
  RunResult r = f.Run(setup, {Log()});
  EXPECT_EQ(r.exitCode, 11);
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(r.MessageBoxTexts()[0].rfind("Runtime error in install: ", 0), 0u) << r.MessageBoxTexts()[0];
  EXPECT_GT(r.MessageBoxTexts()[0].size(), std::string("Runtime error in install: ").size());
  std::vector<std::string> expected = FirstTags(TagIndex("    <GlobalLists>") + 1);
  for (const char* t : {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Quorvane>"}) expected.push_back(t);
  EXPECT_EQ(f.ReadTrace(), expected);
  EXPECT_TRUE(f.TempEntries().empty());
  EXPECT_TRUE(r.dumpWritten);
}

TEST_F(StartupRun, SupportFolderTakesTheFirstFreeNumber) {
  const fs::path setup = Complete();
  fs::create_directories(f.TempFolder() / "wyx1");
  std::ofstream(f.TempFolder() / "wyx1" / "keep.txt") << "someone else's";
  // A run that keeps its folder shows which number it took.
  fs::rename(f.OutDir() / "setup.msi", f.OutDir() / "setup.msi.away");
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_EQ(f.TempEntries(), (std::vector<std::string>{"wyx1", "wyx2"}));
  EXPECT_TRUE(fs::exists(f.TempFolder() / "wyx2" / "sub" / "data.txt"));
  EXPECT_EQ((fs::status(f.TempFolder() / "wyx2").permissions() & fs::perms::all), fs::perms::owner_all);
  // A normal run takes wyx3 and removes only that one.
  fs::rename(f.OutDir() / "setup.msi.away", f.OutDir() / "setup.msi");
  r = f.Run(setup, {"/s", Log()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(f.TempEntries(), (std::vector<std::string>{"wyx1", "wyx2"}));
  EXPECT_TRUE(fs::exists(f.TempFolder() / "wyx1" / "keep.txt"));
  EXPECT_EQ(StartupTags(f.ReadTrace()), kFullRunTags);
}

TEST_F(StartupRun, ResourceArchiveThatLeavesItsFolderIsNotExtracted) {
  f.WriteFile("pkg.msi", "MSI");
  const fs::path setup = f.Build(SetupFolder::Header() + "package \"pkg.msi\"\n" + kScript);
  for (const char* name : {"../escaped.txt", "/tmp/absolute-escape.txt"}) {
    SCOPED_TRACE(name);
    WriteSevenZip(f.OutDir() / "setup.res", {{"fine.txt", "ok"}, {name, "out of bounds"}});
    RunResult r = f.Run(setup, {"/s"});
    EXPECT_EQ(r.exitCode, 15);
    EXPECT_FALSE(fs::exists(f.TempFolder() / "escaped.txt"));
  }
  EXPECT_FALSE(fs::exists("/tmp/absolute-escape.txt"));
}

TEST_F(StartupRun, NoFreeSupportFolderIsARuntimeError) {
  const fs::path setup = Complete();
  const fs::path temp = f.TempFolder();
  // Files take the names as well as folders do, and cost less to make and remove.
  for (int n = 1; n <= 10000; ++n) std::ofstream(temp / ("wyx" + std::to_string(n)));
  RunResult r = f.Run(setup, {Log()});
  EXPECT_EQ(r.exitCode, 11);
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(r.MessageBoxTexts()[0].rfind("Runtime error in install: ", 0), 0u);
  std::vector<std::string> expected = FirstTags(TagIndex("    <SupportDir>") + 1);
  for (const char* t : {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Quorvane>"}) expected.push_back(t);
  EXPECT_EQ(f.ReadTrace(), expected);
  EXPECT_FALSE(fs::exists(temp / "wyx10001"));
  EXPECT_TRUE(fs::exists(temp / "wyx10000"));  // nobody else's folder was removed
}

// --- switches ---

TEST_F(StartupRun, SilentSwitches) {
  struct Case {
    std::string arg;
    bool silent;
  };
  const Case cases[] = {
      {"/s", true},  {"-s", true},   {"/S", true},   {"-QN", true},  {"/qn", true}, {"/sx", false},
      {"s", false},  {"/q", false},  {"--s", false}, {"/silent", false},
  };
  for (const Case& c : cases) {
    RunResult r = f.Run(WyxstubPath(), {c.arg});
    EXPECT_EQ(r.exitCode, 13) << c.arg;
    EXPECT_EQ(r.MessageBoxTexts().empty(), c.silent) << c.arg;
  }
}

TEST_F(StartupRun, LogSwitches) {
  const fs::path setup = Complete();
  struct Case {
    std::string arg;
    fs::path file;
  };
  const Case cases[] = {
      {"/l=" + (f.Dir() / "slash.log").string(), f.Dir() / "slash.log"},
      {"-l=" + (f.Dir() / "dash.log").string(), f.Dir() / "dash.log"},
      {"/L=" + (f.Dir() / "UPPER.LOG").string(), f.Dir() / "upper.log"},  // written lower-cased
  };
  for (const Case& c : cases) {
    RunResult r = f.Run(setup, {"/s", c.arg});
    EXPECT_EQ(r.exitCode, 0) << c.arg;
    EXPECT_EQ(StartupTags(f.ReadTrace(c.file)), kFullRunTags) << c.arg;
  }
  // With both, "/l=" wins wherever it stands.
  RunResult r = f.Run(setup, {"/s", "-l=" + (f.Dir() / "second.log").string(), "/l=" + (f.Dir() / "first.log").string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(StartupTags(f.ReadTrace(f.Dir() / "first.log")), kFullRunTags);
  EXPECT_FALSE(fs::exists(f.Dir() / "second.log"));
}

// The switches the executor turns into variables (CMDLINE, GPOPATH, SFXPATH, SFXFILE and the
// command-line presets); checked through the variables dump once the executor defines them.
TEST_F(StartupRun, ValuedSwitchesAndPresetsReachTheRun) {
  const fs::path setup = Complete();
  RunResult r = f.Run(setup, {"/s", "/g=C:\\GPO\\Policy.ini", "/m=Z:\\Media\\Setup.EXE", "/p=D:\\Sources\\",
                              "target=C:\\Apps", "Mixed=a=b", "/x=y", "-k=v"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  if (!r.variables.count("CMDLINE")) GTEST_SKIP() << "the executor does not define its variables yet";
  EXPECT_EQ(r.variables["CMDLINE"],
            "/s /g=C:\\GPO\\Policy.ini /m=Z:\\Media\\Setup.EXE /p=D:\\Sources\\ target=C:\\Apps Mixed=a=b /x=y -k=v");
  EXPECT_EQ(r.variables["GPOPATH"], "c:\\gpo\\");
  EXPECT_EQ(r.variables["SFXPATH"], "z:\\media\\");
  EXPECT_EQ(r.variables["SFXFILE"], "setup.exe");
  EXPECT_EQ(r.variables["TARGET"], "C:\\Apps");
  EXPECT_EQ(r.variables["MIXED"], "a=b");
  EXPECT_FALSE(r.variables.count("/X"));
  EXPECT_FALSE(r.variables.count("X"));
}

// --- language ---

TEST_F(StartupRun, LanguageBlockFollowsLang) {
  const fs::path setup = GermanAndFrenchSetup();
  struct Case {
    std::string lang, message;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "Setup-Ressource nicht gefunden"},        // the user's block wins
      {"fr_FR.UTF-8", "Ressource d'installation introuvable"},
      {"ja_JP.UTF-8", "Ressource d'installation introuvable"},  // none named: the last block read
  };
  for (const Case& c : cases) {
    RunResult r = RunInLocale(setup, c.lang);
    EXPECT_EQ(r.exitCode, 14) << c.lang;
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{c.message}) << c.lang;
  }
  // The library of the build carries the English block only.
  const fs::path plain = f.Build(SetupFolder::Header() + "package \"pkg.msi\"\n" + kScript, "plain");
  RunOptions o;
  o.env = {{"LANG", "de_DE.UTF-8"}};
  EXPECT_EQ(f.Run(plain, {}, o).MessageBoxTexts(), std::vector<std::string>{"Setup resource not found"});
}

TEST_F(StartupRun, LanguageBlockFollowsTheProfilesLanguageId) {
  const fs::path setup = GermanAndFrenchSetup();
  struct Case {
    std::string profile, lang, message;
  };
  const Case cases[] = {
      // The profile is the machine: its user language wins over the host's locale.
      {"[User]\nLanguageId=1031\n", "fr_FR.UTF-8", "Setup-Ressource nicht gefunden"},
      {"[User]\nLanguageId=1036\n", "de_DE.UTF-8", "Ressource d'installation introuvable"},
      {"[User]\nLanguageId=1041\n", "de_DE.UTF-8", "Ressource d'installation introuvable"},  // none named
      // A profile that names no language leaves the choice to the host's locale.
      {"[User]\nUserName=tester\n", "de_DE.UTF-8", "Setup-Ressource nicht gefunden"},
  };
  fs::create_directories(f.RootDir());
  for (const Case& c : cases) {
    std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << c.profile;
    RunResult r = RunInLocale(setup, c.lang);
    EXPECT_EQ(r.exitCode, 14) << c.profile;
    EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{c.message}) << c.profile;
  }
}

}  // namespace
}  // namespace wyx::e2e
