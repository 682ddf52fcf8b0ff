// The sample setup of examples/sample, built and run as the demo runs it: the wizard's choices
// decide what its package installs, and the cached engine repairs, modifies and removes Keyrook.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/msi/msi.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

const fs::path kSample = fs::path(WYX_SOURCE_DIR) / "examples/sample";
constexpr const char* kProduct = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
constexpr const char* kRevision = "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The demo's answers: the language form's (choosing `language`), then the pages' of answers.txt;
// the pages they do not answer take their default button (Next).
RunOptions DemoAnswers(const std::string& language) {
  RunOptions o;
  o.answers = {"choose LangCombo " + language, "click BitBtn1"};
  std::istringstream answers(ReadBytes(kSample / "answers.txt"));
  for (std::string line; std::getline(answers, line);) o.answers.push_back(line);
  return o;
}

// The trace's own lines: the engine writes UTF-16LE, and the installer appends its log in 8-bit
// text between the header block and the engine's next line, as the installer does on Windows.
std::vector<std::string> EngineTraceLines(const fs::path& trace, std::string* installerLog) {
  const std::string bytes = ReadBytes(trace);
  const std::size_t start = bytes.find("=== Logging started");
  const std::string stop = "=== Logging stopped";
  std::size_t end = bytes.find(stop);
  if (start == std::string::npos || end == std::string::npos) return {"(no installer log in the trace)"};
  end = bytes.find("\r\n", end) + 2;
  *installerLog = bytes.substr(start, end - start);
  std::vector<std::string> lines;
  for (const std::string& wide : {bytes.substr(0, start), bytes.substr(end)}) {
    std::string line;
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
      if (wide[i] == '\n') {
        wyx::win::DropTrailingCr(line);
        lines.push_back(line);
        line.clear();
      } else {
        line += wide[i];
      }
    }
  }
  return lines;
}

// The sample setup built from examples/sample as demo-setup.sh builds it.
fs::path BuildSample(SetupFolder& f) {
  fs::copy(kSample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy(kSample / "help", f.SourceDir() / "help", fs::copy_options::recursive);
  fs::copy(kSample / "service", f.SourceDir() / "service", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  return f.Build(ReadBytes(kSample / "setup.wys"));
}

TEST(SampleSetup, BuildsAndRunsSilently) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  // The package carries the script's revision code as its package code, its files loose under
  // data\ with the product marker.
  msi::PMSIHANDLE summary;
  ASSERT_EQ(msi::MsiGetSummaryInformation(0, (f.OutDir() / "setup.msi").string(), 0, &summary), msi::ERROR_SUCCESS);
  std::uint32_t type = 0;
  int number = 0;
  std::uint64_t time = 0;
  std::string packageCode;
  msi::MsiSummaryInfoGetProperty(summary, msi::PID_REVNUMBER, &type, &number, &time, packageCode);
  EXPECT_EQ(packageCode, "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}");
  EXPECT_TRUE(fs::exists(f.OutDir() / "data/{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}"));
  EXPECT_EQ(ReadBytes(f.OutDir() / "data/Brenlow/Keyrook/README.txt"), ReadBytes(kSample / "product/README.txt"));
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["OSLEVEL"], "SEVEN");
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Program Files\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["NEEDED"], "4096");
  EXPECT_EQ(r.variables["HELPFILES"], "TRUE");
  EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  const fs::path installed = f.RootDir() / "drive_c/Program Files/Brenlow/Keyrook";
  EXPECT_EQ(ReadBytes(installed / "keyrook.sh"), ReadBytes(kSample / "product/keyrook.sh"));
  EXPECT_EQ(ReadBytes(installed / "Help/shortcuts.txt"), ReadBytes(kSample / "help/shortcuts.txt"));
  EXPECT_TRUE(r.journal.empty());
  std::string installerLog;
  EXPECT_EQ(StartupTags(EngineTraceLines(f.TracePath(), &installerLog)), kFullRunTags);
  EXPECT_NE(installerLog.find("Product: Keyrook -- the installation completed successfully"), std::string::npos)
      << installerLog;
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyx", 0), 0u) << name;
}

// The engine's side of an install maps the installer module but none of the package database
// libraries: only the executor's process, which opens the package, maps them.
TEST(SampleSetup, OnlyTheExecutorMapsThePackageDatabaseLibraries) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  RunOptions o;
  o.env = {{"LD_DEBUG", "files"}};
  RunResult r = f.Run(setup, {"/s"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText.substr(0, 400);
  ASSERT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  // The loader's lines begin with the process id; the engine's is the first.
  std::map<std::string, std::vector<std::string>> mapped;
  std::string engine;
  std::istringstream lines(r.stderrText);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    const auto at = line.find("file=");
    if (colon == std::string::npos || at == std::string::npos) continue;
    std::string pid(win::Trim(line.substr(0, colon)));
    if (engine.empty()) engine = pid;
    mapped[pid].push_back(line.substr(at + 5, line.find(' ', at) - at - 5));
  }
  auto maps = [&](const std::string& pid, const std::string& name) {
    for (const std::string& m : mapped[pid])
      if (m.find(name) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(maps(engine, "wyxmsi.so")) << r.stderrText.substr(0, 400);
  for (const char* library : {"libmsi", "libgcab", "libglib", "libgio", "libxml2", "libicu"})
    EXPECT_FALSE(maps(engine, library)) << library;
  bool executorMaps = false;
  for (const auto& [pid, names] : mapped)
    if (pid != engine && maps(pid, "libmsi")) executorMaps = true;
  EXPECT_TRUE(executorMaps);
}

// The same setup run headless with the demo's answers: the journal shows the wizard's pages in order.
TEST(SampleSetup, RunsTheWizardHeadless) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  RunResult r = f.Run(setup, {}, DemoAnswers("English"));
  std::string forms;
  for (const auto& l : r.journal)
    if (l.kind == "FORM" || l.kind == "CLOSE" || l.kind == "SCRIPTERROR") forms += l.kind + " " + l.fields[0] + (l.kind == "SCRIPTERROR" ? " " + l.fields[1] : "") + "\n";
  EXPECT_EQ(r.exitCode, 0) << r.stderrText << forms;
  // Each page is on screen before the one it replaces goes; Back from Destination shows the
  // licence again. The modeless progress page goes with Hide Dialog, the last page at the end.
  EXPECT_EQ(forms,
            "FORM SetLanguage\nCLOSE SetLanguage\n"
            "FORM Welcome\n"
            "FORM Licence\nCLOSE Welcome\n"
            "FORM Destination\nCLOSE Licence\n"
            "FORM Licence\nCLOSE Destination\n"
            "FORM Destination\nCLOSE Licence\n"
            "FORM Features\nCLOSE Destination\n"
            "FORM Ready\nCLOSE Features\n"
            "FORM Progress\nCLOSE Ready\n"
            "CLOSE Progress\n"
            "FORM Finish\nCLOSE Finish\n");
  EXPECT_EQ(r.variables["ACCEPTLICENCE"], "TRUE");
  EXPECT_EQ(r.variables["HELPFILES"], "FALSE");  // made unavailable through the feature menu
  // The feature tree's pictures: both features installed, then the help files not.
  std::string pictures;
  for (const auto& l : r.journal)
    if (l.kind == "TREENODE") pictures += l.fields[0] + " " + l.fields[1] + " " + l.fields[2] + " " + l.fields[3] + "\n";
  EXPECT_EQ(pictures,
            "Features FeatureTree Complete 1\nFeatures FeatureTree Complete\\Help 1\n"
            "Features FeatureTree Complete\\Help 0\n");
  // The chosen folder keeps the product's folders below it.
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Tools\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["RESULT"], "NEXT");
  EXPECT_EQ(r.variables["PROGRESSRESULT"], "NOTMODAL");
  EXPECT_EQ(r.variables["WINDOWHANDLE"], "0");
}

// Chosen German on the language form: the pages, the script's box and the engine's own texts
// speak German.
TEST(SampleSetup, RunsInGerman) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  RunResult r = f.Run(setup, {}, DemoAnswers("German"));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
  std::vector<std::string> captions;
  for (const auto& l : r.journal)
    if (l.kind == "FORM") captions.push_back(l.fields[0] + ": " + l.fields[1]);
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions[0], "SetLanguage: Select Setup Language");
  EXPECT_EQ(captions[1], "Welcome: Keyrook Installation - Quorvane Wizard");
  EXPECT_TRUE(r.MessageBoxTexts().empty());
  EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(r.variables["FINISHTEXT"],
            "Keyrook wurde auf Ihrem Computer installiert. Klicken Sie auf Fertig stellen, um den Assistenten zu "
            "schlie\xC3\x9F" "en.");  // the dump is UTF-8
  EXPECT_EQ(r.variables["ACCEPTLICENCE"], "TRUE");  // the German licence was read to its end
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Tools\\Brenlow\\Keyrook\\");
}

// The engine reads support texts in the setup's code page (Windows-1252 here), never as UTF-8:
// a licence saved as UTF-8 shows every umlaut as two wrong letters.
TEST(SampleSetup, GermanLicenceIsInTheSetupsCodePage) {
  const std::string licence = ReadBytes(kSample / "support/license.German.txt");
  EXPECT_NE(licence.find("Sch\xE4" "den"), std::string::npos) << "\"Schäden\" in Windows-1252";
  EXPECT_EQ(licence.find('\xC3'), std::string::npos) << "no UTF-8 sequence of an umlaut";
  EXPECT_NE(licence.find("\r\n"), std::string::npos) << "lines end as the English licence's do";
}

// Keyrook installed by the wizard for an ordinary user, then maintained by the engine the
// install left in the product cache.
class SampleInstall : public ::testing::Test {
 protected:
  SetupFolder f;
  fs::path setup;

  void SetUp() override {
    fs::create_directories(f.RootDir() / "drive_c");
    std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
    setup = BuildSample(f);
  }
  fs::path C(const std::string& rel) const { return f.RootDir() / "drive_c" / rel; }
  fs::path Installed() const { return C("Tools/Brenlow/Keyrook"); }
  fs::path Cache() const { return C("Users/tester/AppData/Local") / kRevision; }
  fs::path Shortcut() const {
    return C("Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Keyrook/Keyrook.lnk");
  }
  std::optional<std::string> Reg(const std::string& key, const std::string& name) {
    win::Root root(f.RootDir());
    auto v = root.registry().GetValue(win::RootKey::CurrentUser, key, name, win::View::Reg64);
    if (!v) return std::nullopt;
    if (auto text = v->AsString()) return *text;
    return std::nullopt;
  }
  bool KeyExists(const std::string& key) {
    win::Root root(f.RootDir());
    return root.registry().KeyExists(win::RootKey::CurrentUser, key) ||
           root.registry().KeyExists(win::RootKey::LocalMachine, key);
  }
  // The first install, as the demo's user answers it: C:\Tools, the help files unavailable.
  RunResult InstallWithTheWizard() {
    RunResult r = f.Run(setup, {}, DemoAnswers("English"));
    EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;
    return r;
  }
  // A maintenance run of the cached engine: Modify on the maintenance page, `features` answer the
  // Features page, Next goes on through it and the Ready page, and the sources browser is
  // pointed at the setup's folder.
  RunResult Maintain(const std::vector<std::string>& features) {
    RunOptions o;
    o.answers = {"click Next"};
    o.answers.insert(o.answers.end(), features.begin(), features.end());
    for (const char* line : {"click Next", "click Next"}) o.answers.push_back(line);
    o.answers.push_back("folder " + f.OutDir().string());
    return f.Run(Cache() / "setup", {}, o);
  }
  // The cached engine started as the Programs list starts it: Change without arguments, the
  // Uninstall entry with REMOVE=TRUE MODIFY=FALSE (never /s).
  RunResult RunCached(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
    RunOptions o;
    o.answers = answers;
    return f.Run(Cache() / "setup", args, o);
  }
  // The pages a run showed, one "FORM name" or "CLOSE name" a line.
  static std::string Pages(const RunResult& r) {
    std::string forms;
    for (const auto& l : r.journal)
      if (l.kind == "FORM" || l.kind == "CLOSE" || l.kind == "SCRIPTERROR")
        forms += l.kind + " " + l.fields[0] + (l.kind == "SCRIPTERROR" ? " " + l.fields[1] : "") + "\n";
    return forms;
  }
  // Nothing of Keyrook on drive C:, in the registry, in the cache or in the installer's records.
  void ExpectNothingOfTheProduct() {
    EXPECT_FALSE(fs::exists(C("Tools/Brenlow")));
    EXPECT_FALSE(fs::exists(Shortcut().parent_path()));
    EXPECT_FALSE(fs::exists(Cache()));
    EXPECT_FALSE(Reg("Software\\Brenlow\\Keyrook", "InstallFolder"));
    EXPECT_FALSE(Reg("Environment", "KEYROOK_HOME"));
    EXPECT_FALSE(KeyExists(std::string(kUninstall) + "Keyrook"));
    EXPECT_FALSE(KeyExists(std::string(kUninstall) + kProduct));
    EXPECT_FALSE(KeyExists(std::string("SOFTWARE\\Telvorin\\Quorvane\\Ident.Cache\\") + kProduct));
    win::Root root(f.RootDir());
    msi::ProductStore store(root.registry(), root.profile());
    EXPECT_NE(store.MsiQueryProductState(kProduct), msi::INSTALLSTATE_DEFAULT);
  }
  static std::vector<std::string> HelpMenu(const std::string& item) {
    return {"choose FeatureTree Help", "click FeatureTree", "menu " + item};
  }
};

TEST_F(SampleInstall, TheWizardsChoicesDecideWhatThePackageInstalls) {
  RunResult r = InstallWithTheWizard();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["FINISHTEXT"], "Keyrook has been installed on your computer. Click Finish to close the wizard.");
  // The folder chosen on the Destination page, without the help files made unavailable.
  for (const char* name : {"keyrook.sh", "README.txt", "LICENSE.txt"})
    EXPECT_EQ(ReadBytes(Installed() / name), ReadBytes(kSample / "product" / name)) << name;
  EXPECT_FALSE(fs::exists(Installed() / "Help"));
  EXPECT_FALSE(fs::exists(C("Program Files/Brenlow/Keyrook")));
  // The tracked lines: a registry value, a Start-menu shortcut pinned to the taskbar, an INI
  // setting and an environment value, each with the chosen folder.
  EXPECT_EQ(Reg("Software\\Brenlow\\Keyrook", "InstallFolder"), "C:\\Tools\\Brenlow\\Keyrook\\");
  EXPECT_EQ(Reg("Environment", "KEYROOK_HOME"), "C:\\Tools\\Brenlow\\Keyrook\\");
  EXPECT_EQ(ReadBytes(Installed() / "keyrook.ini"), "[Settings]\r\nLanguage=English\r\n");
  const std::string link = ReadBytes(Shortcut());
  EXPECT_NE(link.find("Target=C:\\Tools\\Brenlow\\Keyrook\\keyrook.sh\r\n"), std::string::npos) << link;
  const std::string pins = ReadBytes(Cache() / "setup.lnk");
  EXPECT_NE(pins.find("Keyrook.lnk|7|"), std::string::npos) << pins;
  // Registered for maintenance: the Uninstall entry starts the cached engine.
  EXPECT_EQ(Reg(std::string(kUninstall) + "Keyrook", "UninstallString"),
            std::string("\"C:\\Users\\tester\\AppData\\Local\\") + kRevision + "\\setup\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(Reg(std::string(kUninstall) + "Keyrook", "InstallLocation"), "C:\\Tools\\Brenlow\\Keyrook\\");
  for (const char* name : {"setup", "setup.msi", "setup.res", "setup.dat", "setup.par", "instance.dat"})
    EXPECT_TRUE(fs::exists(Cache() / name)) << name;
}

// The installed program starts: its script is executable as its source is, and the product's
// other files are readable by every user.
TEST_F(SampleInstall, TheInstalledProgramRuns) {
  InstallWithTheWizard();
  auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(mode(Installed() / "keyrook.sh"), 0755u);
  for (const char* name : {"README.txt", "LICENSE.txt", "keyrook.ini"}) EXPECT_EQ(mode(Installed() / name), 0644u) << name;
  EXPECT_EQ(mode(Shortcut()), 0644u);
  // "Run Program" of it, from another setup on the same machine.
  fs::path runner = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"keyrook.msi\"\nscript\n" +
                                ScriptLine("Run Program", {"C:\\Tools\\Brenlow\\Keyrook\\keyrook.sh", "FALSE", "", "TRUE", "RC"}),
                            "runner");
  RunResult r = f.Run(runner, {"/s"});
  EXPECT_EQ(r.variables["RC"], "0") << r.stderrText;
}

TEST_F(SampleInstall, TheCachedEngineRepairsWithTheSourcesTheUserPointsAt) {
  InstallWithTheWizard();
  fs::remove(Installed() / "README.txt");
  // Silent, the engine cannot ask where the sources are (the cache holds none in RunMode 1).
  RunResult silent = f.Run(Cache() / "setup", {"/s"});
  EXPECT_EQ(silent.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(silent.variables["INSTALLRESULT"], "CANCEL");
  EXPECT_EQ(silent.variables["LASTERROR"], "Original setup sources required to complete operation, sources not found");
  // A cancelled modify says the product is still there, and why nothing changed.
  EXPECT_EQ(silent.variables["FINISHTEXT"],
            "The changes were cancelled; Keyrook is still installed as it was. "
            "Original setup sources required to complete operation, sources not found");
  EXPECT_EQ(silent.exitCode, 1602);
  EXPECT_FALSE(fs::exists(Installed() / "README.txt"));

  RunResult repair = Maintain({});
  EXPECT_EQ(repair.variables["INSTALLRESULT"], "COMPLETE") << repair.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(Installed() / "README.txt"), ReadBytes(kSample / "product/README.txt"));
  bool asked = false;
  for (const auto& line : repair.journal)
    if (line.kind == "FOLDERBROWSER") asked = line.fields[0] == "Please locate your original setup sources to continue operation";
  EXPECT_TRUE(asked);
  EXPECT_FALSE(fs::exists(Installed() / "Help")) << "the saved choice stays";
}

// The help files come in with a modify into the folder the help line names now (the first
// install never resolved it), and go again with the next one; the rest stays where it was.
TEST_F(SampleInstall, ModifyAddsThenRemovesTheHelpFiles) {
  InstallWithTheWizard();
  RunResult added = Maintain(HelpMenu("Entire feature will be installed on local hard drive"));
  EXPECT_EQ(added.variables["HELPFILES"], "TRUE");
  EXPECT_EQ(added.variables["INSTALLRESULT"], "COMPLETE") << added.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(Installed() / "Help/keyrook-help.txt"), ReadBytes(kSample / "help/keyrook-help.txt"));

  RunResult removed = Maintain(HelpMenu("Entire feature will be unavailable"));
  EXPECT_EQ(removed.variables["HELPFILES"], "FALSE");
  EXPECT_EQ(removed.variables["INSTALLRESULT"], "COMPLETE") << removed.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(Installed() / "Help"));
  EXPECT_TRUE(fs::exists(Installed() / "keyrook.sh")) << "the rest of the product stays";
  EXPECT_EQ(Reg("Software\\Brenlow\\Keyrook", "InstallFolder"), "C:\\Tools\\Brenlow\\Keyrook\\");
}

// The user confirms Cancel on the progress page while the installer copies the help files: the
// installer rolls back, and nothing of the product is left or registered.
TEST_F(SampleInstall, ACancelWhileTheInstallerRunsLeavesTheMachineAsItWas) {
  // Enough help files that the installer is still at work when the cancel reaches it: the
  // progress page's timer hands a confirmed cancel to the installer once a second (a few
  // thousand files are installed within that second).
  for (int i = 0; i < 20000; ++i) std::ofstream(f.SourceDir() / "help" / ("page" + std::to_string(i) + ".txt")) << i << "\n";
  setup = f.Build(ReadBytes(kSample / "setup.wys"));
  RunOptions o = DemoAnswers("English");
  std::erase_if(o.answers, [](const std::string& line) {
    return line.rfind("choose FeatureTree", 0) == 0 || line.rfind("click FeatureTree", 0) == 0 || line.rfind("menu ", 0) == 0;
  });
  for (const char* line : {"click Next", "click Next", "click Cancel", "Yes"}) o.answers.push_back(line);
  RunResult r = f.Run(setup, {}, o);
  EXPECT_EQ(r.variables["HELPFILES"], "TRUE");
  EXPECT_EQ(r.variables["INSTALLRESULT"], "CANCEL") << r.variables["LASTERROR"];
  EXPECT_EQ(r.exitCode, 1602);
  EXPECT_EQ(r.variables["FINISHTEXT"].rfind("The installation was cancelled; Keyrook has not been installed.", 0), 0u)
      << r.variables["FINISHTEXT"];
  ExpectNothingOfTheProduct();
}

TEST_F(SampleInstall, RemovalLeavesNothingOfTheProduct) {
  InstallWithTheWizard();
  // As the Uninstall entry starts it.
  RunResult r = f.Run(Cache() / "setup", {"/s", "REMOVE=TRUE", "MODIFY=FALSE"});
  EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(r.exitCode, 0);
  ExpectNothingOfTheProduct();
}

// A folder the installer cannot make: the last page says so, and the exit code too.
TEST_F(SampleInstall, TheFinishPageSaysInstalledOnlyWhenItIs) {
  std::ofstream(C("Tools")) << "a file where the chosen folder goes";
  RunResult r = f.Run(setup, {}, DemoAnswers("English"));
  EXPECT_EQ(r.variables["INSTALLRESULT"], "ERROR");
  EXPECT_EQ(r.variables["FINISHTEXT"], "Keyrook has not been installed: " + r.variables["LASTERROR"]);
  EXPECT_FALSE(r.variables["LASTERROR"].empty());
  EXPECT_EQ(r.exitCode, 1603);
  EXPECT_FALSE(KeyExists(std::string(kUninstall) + "Keyrook"));
}

// Each road of a maintenance run, chosen on the maintenance page as the Programs list's Change
// starts it: the pages it shows, what its Ready page and its last page say, and what it leaves.
TEST_F(SampleInstall, TheMaintenancePageLeadsToEachRoad) {
  struct Road {
    const char* name;
    std::vector<std::string> answers;  // after the maintenance page's own
    std::string pages;
    const char* readyTitle;
    const char* readyText;
    const char* readyButton;
    const char* workTitle;
    const char* finish;
    bool installed;  // the product is still there afterwards
  };
  const std::string sources = "folder " + f.OutDir().string();
  const std::vector<Road> roads = {
      {"modify",
       {"click Next", "choose FeatureTree Help", "click FeatureTree", "menu Entire feature will be installed on local hard drive",
        "click Next", "click Next", sources},
       "FORM Maintenance\nFORM Features\nCLOSE Maintenance\nFORM Ready\nCLOSE Features\nFORM Progress\nCLOSE Ready\n"
       "CLOSE Progress\nFORM Finish\nCLOSE Finish\n",
       "Ready to Modify", "Click Modify to apply your choice of features. Click Back to review or change it.", "&Modify",
       "Modifying Keyrook", "The features of Keyrook have been changed. Click Finish to close the wizard.", true},
      {"repair",
       {"click Repair", "click Next", "click Next", sources},
       "FORM Maintenance\nFORM Ready\nCLOSE Maintenance\nFORM Progress\nCLOSE Ready\nCLOSE Progress\nFORM Finish\n"
       "CLOSE Finish\n",
       "Ready to Repair", "Click Repair to put back what is missing or damaged. Click Back to choose another task.",
       "&Repair", "Repairing Keyrook", "Keyrook has been repaired. Click Finish to close the wizard.", true},
      {"remove",
       {"click Remove", "click Next", "click Next"},
       "FORM Maintenance\nFORM Ready\nCLOSE Maintenance\nFORM Progress\nCLOSE Ready\nCLOSE Progress\nFORM Finish\n"
       "CLOSE Finish\n",
       "Remove Keyrook",
       "Click Remove to remove Keyrook and everything it installed. Click Back to choose another task.", "&Remove",
       "Removing Keyrook", "Keyrook has been removed from your computer. Click Finish to close the wizard.", false},
  };
  // One machine, the roads in turn: the modify adds the help files, the repair puts back a file
  // the user deleted, the removal takes everything.
  InstallWithTheWizard();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const bool repair = std::string(road.name) == "repair";
    if (repair) fs::remove(Installed() / "README.txt");
    RunResult r = RunCached({}, road.answers);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText << Pages(r);
    EXPECT_EQ(Pages(r), road.pages);
    EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
    EXPECT_EQ(r.variables["READYTITLE"], road.readyTitle);
    EXPECT_EQ(r.variables["READYTEXT"], road.readyText);
    EXPECT_EQ(r.variables["READYBUTTON"], road.readyButton);
    EXPECT_EQ(r.variables["WORKTITLE"], road.workTitle);
    EXPECT_EQ(r.variables["FINISHTEXT"], road.finish);
    // Only a product that is there is offered to be started.
    EXPECT_EQ(r.variables["LAUNCHOFFER"], road.installed ? "TRUE" : "FALSE");
    if (road.installed) {
      EXPECT_EQ(ReadBytes(Installed() / "README.txt"), ReadBytes(kSample / "product/README.txt"));
      EXPECT_TRUE(fs::exists(Installed() / "Help/keyrook-help.txt")) << "added by the modify, kept by the repair";
      EXPECT_TRUE(KeyExists(std::string(kUninstall) + "Keyrook"));
    } else {
      ExpectNothingOfTheProduct();
    }
  }
}

// The Uninstall entry started without /s, as the Programs list starts it: the removal's
// confirmation, its progress and a last page that says Keyrook is gone.
TEST_F(SampleInstall, TheUninstallEntryConfirmsShowsProgressAndSaysRemoved) {
  InstallWithTheWizard();
  RunResult r = RunCached({"REMOVE=TRUE", "MODIFY=FALSE"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(Pages(r), "FORM Ready\nFORM Progress\nCLOSE Ready\nCLOSE Progress\nFORM Finish\nCLOSE Finish\n");
  EXPECT_EQ(r.variables["READYTITLE"], "Remove Keyrook");
  EXPECT_EQ(r.variables["FINISHTEXT"], "Keyrook has been removed from your computer. Click Finish to close the wizard.");
  EXPECT_TRUE(r.MessageBoxTexts().empty());
  ExpectNothingOfTheProduct();
}

// Back on the removal's confirmation leads to the choice; cancelling there changes nothing.
TEST_F(SampleInstall, BackFromTheRemovalLeadsToTheChoiceAndCancelKeepsTheProduct) {
  InstallWithTheWizard();
  RunResult r = RunCached({"REMOVE=TRUE", "MODIFY=FALSE"}, {"click Back", "click Cancel", "Yes"});
  EXPECT_EQ(Pages(r), "FORM Ready\nFORM Maintenance\nCLOSE Ready\nCLOSE Maintenance\n");
  EXPECT_EQ(r.exitCode, 1602);
  EXPECT_EQ(r.variables["REMOVE"], "TRUE") << "the choice shown was the removal";
  EXPECT_TRUE(fs::exists(Installed() / "keyrook.sh"));
  EXPECT_TRUE(KeyExists(std::string(kUninstall) + "Keyrook"));
}

// A modify the user gives up at the sources browser: the last page says Keyrook is still
// installed (not that it "has not been installed"), and it is.
TEST_F(SampleInstall, ACancelledModifySaysTheProductIsStillThere) {
  InstallWithTheWizard();
  RunResult r = RunCached({}, {"click Next", "click Next", "click Next", "folder cancel"});
  EXPECT_EQ(r.variables["INSTALLRESULT"], "CANCEL");
  EXPECT_EQ(r.variables["FINISHTEXT"],
            "The changes were cancelled; Keyrook is still installed as it was. "
            "Original setup sources required to complete operation, sources not found");
  EXPECT_EQ(r.exitCode, 1602);
  EXPECT_TRUE(fs::exists(Installed() / "keyrook.sh"));
}

// Installed in German, the maintenance runs speak German: the choice, the removal and its end.
TEST_F(SampleInstall, TheMaintenanceRoadsSpeakTheInstallationsLanguage) {
  RunResult installed = f.Run(setup, {}, DemoAnswers("German"));
  ASSERT_EQ(installed.variables["INSTALLRESULT"], "COMPLETE") << installed.variables["LASTERROR"];
  RunResult r = RunCached({}, {"click Remove", "click Next", "click Next"});
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
  EXPECT_EQ(r.variables["READYTITLE"], "Keyrook entfernen");
  EXPECT_EQ(r.variables["READYBUTTON"], "&Entfernen");
  EXPECT_EQ(r.variables["WORKTITLE"], "Keyrook wird entfernt");
  EXPECT_EQ(r.variables["FINISHTEXT"],
            "Keyrook wurde von Ihrem Computer entfernt. Klicken Sie auf Fertig stellen, um den Assistenten zu "
            "schlie\xC3\x9F" "en.");  // the dump is UTF-8
  ExpectNothingOfTheProduct();
}

}  // namespace
}  // namespace wyx::e2e
