// The Qt windows live in a module loaded at run time: wyxpack ships it beside the setup, a run
// that shows no window never loads it, and one that does fails clearly without it.
#include <gtest/gtest.h>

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
