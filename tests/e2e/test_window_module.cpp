// The parts of the engine that need large libraries live in modules loaded at run time (the Qt
// windows, the installer, web downloads): wyxpack ships them beside the setup, a run that needs
// none of them loads none, and one that needs a missing one fails clearly without it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

class WindowModule : public ::testing::Test {
 protected:
  SetupFolder f;
  // Without its resource archive the start-up shows its error in a message box.
  fs::path Setup(const std::string& script, bool withResources = true) {
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("pkg.msi", "MSI");
    return f.Build(SetupFolder::Header() + (withResources ? "support-folder \"support\"\n" : "") +
                   "package \"pkg.msi\"\nscript\n" + script);
  }
  // Windows chosen, drawn off screen.
  RunResult RunWithWindows(const fs::path& setup, const std::vector<std::string>& args) {
    RunOptions o;
    o.env = {{"WYX_UI", "qt"}, {"QT_QPA_PLATFORM", "offscreen"}};
    return f.Run(setup, args, o);
  }
};

// A run whose script shows nothing of its own; an interactive one still shows the wizard.
const std::string kScript = "Comment \"nothing else\"\n";

const char* const kModules[] = {"wyxqt.so", "wyxmsi.so", "wyxnet.so"};

TEST_F(WindowModule, ASilentRunNeedsNoneOfTheModules) {
  const fs::path setup = Setup(kScript);
  for (const char* m : kModules) {
    ASSERT_TRUE(fs::is_regular_file(setup.parent_path() / m)) << m;  // wyxpack ships each
    fs::remove(setup.parent_path() / m);
  }
  for (const char* ui : {"qt", "headless"}) {
    RunOptions o;
    o.env = {{"WYX_UI", ui}, {"QT_QPA_PLATFORM", "offscreen"}};
    RunResult r = f.Run(setup, {"/s"}, o);
    EXPECT_EQ(r.status, 0) << ui << ": " << r.stderrText;
    EXPECT_EQ(r.exitCode, 0) << ui << ": " << r.stderrText;
    EXPECT_EQ(r.stderrText, "") << ui;
  }
}

// The installer and download modules hold none of the engine's code: what they call of it must
// be among the engine's exports. Each module, bound whole at the engine's start, resolves; the
// bare engine then ends as it does without a script.
TEST_F(WindowModule, TheEngineExportsAllTheModulesCall) {
  for (const char* m : kModules) {
    RunOptions o;
    // A sanitizer build's runtime would refuse a preloaded library ahead of it.
    o.env = {{"LD_PRELOAD", (WyxstubPath().parent_path() / m).string()},
             {"LD_BIND_NOW", "1"},
             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    RunResult r = f.Run(WyxstubPath(), {"/s"}, o);
    EXPECT_EQ(r.status, 13) << m << ": " << r.stderrText;
    EXPECT_EQ(r.stderrText.find("undefined symbol"), std::string::npos) << m << ": " << r.stderrText;
  }
}

// With the modules beside it, a silent run maps none of them nor the libraries they bring, nor
// the XML and Unicode libraries a shared libarchive would bring with wyx.lib.
TEST_F(WindowModule, ASilentRunMapsNoModuleLibrary) {
  const fs::path setup = Setup(kScript);
  RunOptions o;
  o.env = {{"WYX_UI", "qt"}, {"QT_QPA_PLATFORM", "offscreen"}, {"LD_DEBUG", "files"}};
  RunResult r = f.Run(setup, {"/s"}, o);
  ASSERT_EQ(r.status, 0) << r.stderrText;
  std::vector<std::string> mapped;
  std::istringstream lines(r.stderrText);
  for (std::string line; std::getline(lines, line);)
    if (auto at = line.find("file="); at != std::string::npos)
      mapped.push_back(line.substr(at + 5, line.find(' ', at) - at - 5));
  ASSERT_FALSE(mapped.empty()) << "no loader trace: " << r.stderrText.substr(0, 400);
  for (const std::string& name : mapped)
    for (const char* kept : {"wyxqt", "wyxmsi", "wyxnet", "libQt6", "libcurl", "libmsi", "libgcab", "libglib", "libgio",
                             "libxml2", "libicu", "libarchive.so"})
      EXPECT_EQ(name.find(kept), std::string::npos) << name;
}

TEST_F(WindowModule, ASilentRunNeverLoadsIt) {
  const fs::path setup = Setup(kScript);
  ASSERT_TRUE(fs::is_regular_file(setup.parent_path() / "wyxqt.so"));  // wyxpack ships it
  fs::remove(setup.parent_path() / "wyxqt.so");
  RunResult r = RunWithWindows(setup, {"/s"});
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

// The start-up preloads every displayed dialog, and a file designed at another density is
// scaled to the screen; a silent run shows none of them, so it asks the screen nothing.
TEST_F(WindowModule, ASilentRunPreloadsItsDialogsWithoutIt) {
  for (const char* ppi : {"96", "120"}) {
    f.WriteFile("support/Page.dfm", std::string("object Page: TPoolTemplate\n  Caption = 'Page'\n"
                                                "  ClientHeight = 200\n  ClientWidth = 300\n  PixelsPerInch = ") +
                                        ppi + "\n  object Next: TButton\n    Left = 200\n    Caption = 'Next'\n"
                                              "    Default = True\n  end\nend\n");
    const fs::path setup = Setup("Display Dialog \"Page\" \"RESULT\" \"TRUE\"\n");
    fs::remove(setup.parent_path() / "wyxqt.so");
    RunResult r = RunWithWindows(setup, {"/s"});
    EXPECT_EQ(r.status, 0) << ppi << ": " << r.stderrText;
    EXPECT_EQ(r.stderrText.find("the window module"), std::string::npos) << ppi << ": " << r.stderrText;
  }
}

TEST_F(WindowModule, AMissingModuleIsARuntimeErrorAtTheFirstWindow) {
  const fs::path setup = Setup(kScript, false);
  fs::remove(setup.parent_path() / "wyxqt.so");
  RunResult r = RunWithWindows(setup, {"/s"});
  EXPECT_EQ(r.status, 14) << r.stderrText;  // silent: the error has no box
  r = RunWithWindows(setup, {});
  EXPECT_EQ(r.status, 11);
  EXPECT_NE(r.stderrText.find("the window module"), std::string::npos) << r.stderrText;
}

}  // namespace
}  // namespace wyx::e2e
