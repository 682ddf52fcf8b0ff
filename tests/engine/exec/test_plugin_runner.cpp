// The plug-in runner inside one run: the progress a library reports, and where a patch setup
// looks for a library that is not under its media root (the sources switch, the data folder,
// the folder browser, and what a search without result does).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "command_fixture.h"
#include "engine/exec/plugins/plugin_runner.h"
#include "engine/script/message_table.h"

namespace wyx::exec::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kPlugins = WYX_TEST_PLUGINS;
constexpr const char* kProduct = "{5D0B6A3C-2E41-4F7A-9C8B-1A2B3C4D5E6F}";

// Remembers the worker variables each time the wait takes a step.
class RecordingDialogs : public DialogPort {
 public:
  explicit RecordingDialogs(script::TVariableManager& vars) : vars_(vars) {}
  void WaitWorkerStep() override {
    DialogPort::WaitWorkerStep();
    seen.push_back(script::GetVariable(vars_, "ZELK_thProgressText") + " " +
                   script::GetVariable(vars_, "ZELK_thProgress") + " of " + script::GetVariable(vars_, "ZELK_thMin") +
                   ".." + script::GetVariable(vars_, "ZELK_thMax"));
  }
  std::vector<std::string> seen;

 private:
  script::TVariableManager& vars_;
};

class PluginRunnerTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    TheRun().ports.plugins = std::make_shared<PluginRunner>(WYX_PLUGIN_HOST);
    Engine().SupportDir = "C:\\Support\\";
    Engine().RunProductCode = kProduct;
    Engine().SilentMode = true;
    Vars().SetVariable("ABORTONERROR", "FALSE");
  }
  void Place(const std::string& library, const std::string& winPath) {
    fs::create_directories(Host(winPath).parent_path());
    fs::copy_file(kPlugins / library, Host(winPath), fs::copy_options::overwrite_existing);
  }
  void Marker(const std::string& folder) { Write(Host(folder + kProduct), ""); }
  // Runs one plug-in line "Tool" with the state and library file, under `media` when given.
  void RunTool(const std::string& state, const std::string& library, const std::string& media = "", int mode = 1) {
    ScriptBuilder b;
    b.Line("Tool", {state, library});
    b.Script().PluginCommands = {"TOOL"};
    b.Script().RunMode = mode;
    Engine().Script = b.Build();
    Engine().Script.LineMedia = {media};
    CommandContext c(TheRun(), lines_, 0);
    DispatchLine(ResolveLine(Commands(), Engine().Script, 0), c);
  }
};

TEST_F(PluginRunnerTest, ProgressReachesTheWorkerVariablesOfOneToAHundred) {
  Engine().SilentMode = false;
  auto dialogs = std::make_shared<RecordingDialogs>(Vars());
  TheRun().ports.dialogs = dialogs;
  Place("slow.so", "C:\\Support\\slow.so");
  RunTool("s", "slow.so");
  ASSERT_FALSE(dialogs->seen.empty());
  EXPECT_EQ(dialogs->seen.back(), "step 100 100 of 1..100");
  // The answer was made from the variables before the run: the reports are gone with them.
  EXPECT_EQ(Var("PLUGIN_STOPPED"), "FALSE");
  EXPECT_EQ(Var("ZELK_thProgressText"), "");
}

TEST_F(PluginRunnerTest, APatchSetupFindsTheLibraryWithTheFirstInstallationsSources) {
  struct Case {
    const char* what;
    std::string sourcesSwitch;        // the "/p=" folder
    std::string markedDataFolder;     // DataFolder holds the product marker
    std::optional<std::string> pick;  // the folder browser's answer (interactive runs)
    std::string found;                // the media root the library was found under
  } cases[] = {
      {"the sources switch", "C:\\Src", "", std::nullopt, "C:\\Src\\"},
      {"the marked data folder wins", "C:\\Src", "yes", std::nullopt, "C:\\Data\\"},
      {"the user's folder with its data subfolder", "", "", "C:\\Chosen", "C:\\Chosen\\data\\"},
  };
  for (const auto& k : cases) {
    UseProfile(win::DefaultProfile());
    TheRun().ports.plugins = std::make_shared<PluginRunner>(WYX_PLUGIN_HOST);
    Engine().RunProductCode = kProduct;
    Vars().SetVariable("ABORTONERROR", "FALSE");
    Engine().SilentMode = !k.pick;
    Engine().SourcesFolder = k.sourcesSwitch;
    Engine().DataFolder = "C:\\Data\\";
    TheRun().productRun.MediaRoot = "C:\\Elsewhere\\";
    if (!k.markedDataFolder.empty()) Marker("C:\\Data\\");
    fakes_.folder_browser->answers.clear();
    fakes_.folder_browser->titles.clear();
    if (k.pick) {
      fakes_.folder_browser->answers = {"C:\\Nothing", *k.pick};
      Marker(*k.pick + "\\data\\");
    }
    Place("good.so", k.found + "OFFLINE\\tools\\good.so");
    RunTool(k.what, "tools\\good.so", "OFFLINE\\", 3);
    EXPECT_EQ(Var("PLUGIN_STATE"), k.what) << k.what;
    EXPECT_EQ(TheRun().productRun.MediaRoot, k.found) << k.what;
    EXPECT_EQ(Engine().DataFolder, k.found) << k.what;
    // A folder without the marker is asked for again.
    if (k.pick) {
      EXPECT_EQ(fakes_.folder_browser->titles, std::vector<std::string>(2, script::Messages().msgLocateSources))
          << k.what;
    }
  }
}

TEST_F(PluginRunnerTest, ASearchWithoutResultFailsUnderAbortOnErrorElseReportsTheMissingLibrary) {
  Engine().DataFolder = "C:\\Data\\";
  TheRun().productRun.MediaRoot = "C:\\Data\\";
  Engine().SilentMode = false;  // the browser is closed without a choice
  Vars().SetVariable("SENTINEL", "before");
  Vars().SetVariable("ABORTONERROR", "TRUE");
  try {
    RunTool("s", "good.so", "OFFLINE\\", 3);
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.what(), script::Messages().msgSourcesNotFound);
  }
  Vars().SetVariable("ABORTONERROR", "FALSE");
  RunTool("s", "good.so", "OFFLINE\\", 3);
  ASSERT_EQ(fakes_.message_box->calls.size(), 1u);
  EXPECT_EQ(fakes_.message_box->calls[0].text, kPluginMissingText);
  EXPECT_EQ(Var("SENTINEL"), "before");
  EXPECT_EQ(fakes_.folder_browser->titles.size(), 2u);
}

// A library that starts a helper process and then crashes ends its line at once: the host's end
// is the end of the call, though the helper still holds the host's channel.
TEST_F(PluginRunnerTest, AHostThatCrashesEndsTheLineWhileItsLibrarysHelperLivesOn) {
  Place("fork_crash.so", "C:\\Support\\fork_crash.so");
  const fs::path pidFile = dir_ / "helper.pid";
  RunTool(pidFile.string(), "fork_crash.so");
  pid_t helper = 0;
  std::ifstream(pidFile) >> helper;
  ASSERT_GT(helper, 0);
  // Alive, not a zombie that waits for whoever inherited it.
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(helper) + "/stat"), stat);
  const std::size_t name = stat.rfind(')');
  const bool alive = name != std::string::npos && stat.compare(name, 3, ") Z") != 0;
  ::kill(helper, SIGKILL);
  EXPECT_TRUE(alive) << "the line waited for the library's helper";
}

}  // namespace
}  // namespace wyx::exec::testing
