// The engine's side of an installer call: the request taken from the run, the call as a worker
// job with the worker variables around it, and the host whose boxes and pauses go through the
// dialog port and whose progress lands in the worker variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "engine/exec/services/installer_call.h"
#include "engine/exec/run/setup_run.h"

namespace wyx::exec {
namespace {

// Writes down every box and pause it is asked for, answering each box with IDRETRY (4).
class RecordingDialogs : public DialogPort {
 public:
  int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) override {
    seen.push_back("box " + std::to_string(owner) + " " + caption + ": " + text + " " + std::to_string(style));
    return 4;
  }
  void SetProgressPaused(bool paused, bool error) override {
    seen.push_back(std::string(paused ? "pause" : "resume") + (error ? " error" : ""));
  }
  ui::WindowHandle CurrentDialogHandle() const override { return 77; }
  std::vector<std::string> seen;
};

// An installer that asks its host what a run asks, from the worker thread it is called on.
class AskingInstaller : public InstallerPort {
 public:
  InstallerOutcome ApplyChanges(const InstallerRequest& request, InstallerHost& host) override {
    seen = request;
    finishedDuring = variables->GetValue("ZELK_thFinished");
    goOn = host.Progress("Copying new files", 25, 600, 0);
    host.SetProgressPaused(true, true);
    answer = host.MessageBox(request.owner, "Error 1310.", "Keyrook", 0x10);
    host.SetProgressPaused(false, false);
    cancelled = host.Cancelled();
    return {2, "reboot"};
  }
  script::TVariableManager* variables = nullptr;
  InstallerRequest seen;
  std::string finishedDuring;
  bool goOn = false, cancelled = true;
  int answer = 0;
};

class InstallerCallTest : public testing::CommandTest {};

TEST_F(InstallerCallTest, TheCallRunsAsAWorkerAndItsHostGoesThroughTheDialogPort) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  auto installer = std::make_shared<AskingInstaller>();
  installer->variables = &Vars();
  TheRun().ports.dialogs = dialogs;
  TheRun().ports.installer = installer;
  Engine().TempFolder = "C:\\Temp";
  Engine().LogFileName = "C:\\logs\\setup.log";
  Engine().WizardTitle = "Keyrook";
  Engine().InstallPlatform = "x64";
  Engine().Script.RevisionCode = "{REV}";
  Engine().Script.ProductCode = "{PRODUCT}";
  Vars().SetVariable("TARGETDIR", "C:\\\\Program Files\\\\Keyrook\\\\");
  Vars().SetVariable("ZELK_thCancelled", "TRUE");  // an earlier run's

  CommandContext c(TheRun(), lines_, 0);
  const InstallerRequest request = MakeInstallerRequest(c, false, true, false);
  const InstallerOutcome outcome = RunInstallerCall(c, request);

  EXPECT_EQ(outcome.result, 2);
  EXPECT_EQ(outcome.errorText, "reboot");
  const InstallerRequest& seen = installer->seen;
  EXPECT_EQ(seen.root, &TheRun().Root());
  EXPECT_EQ(seen.owner, 77);
  EXPECT_EQ(seen.caption, "Keyrook - Quorvane Wizard");
  EXPECT_EQ(seen.tempFolder, "C:\\Temp\\");
  EXPECT_EQ(seen.logFile, "C:\\logs\\setup.log");
  EXPECT_EQ(seen.platform, "x64");
  EXPECT_EQ(seen.revisionCode, "{REV}");
  EXPECT_EQ(seen.productCode, "{PRODUCT}");
  EXPECT_EQ(seen.targetFolder, "C:\\Program Files\\Keyrook\\");
  EXPECT_NE(seen.variables.find("TARGETDIR"), std::string::npos);
  // Every box and pause went through the dialog port, on the main thread.
  EXPECT_EQ(dialogs->seen, (std::vector<std::string>{"pause error", "box 77 Keyrook: Error 1310. 16", "resume"}));
  EXPECT_EQ(installer->answer, 4);
  // The worker variables: cleared before, the progress of the call, finished after.
  EXPECT_EQ(installer->finishedDuring, "FALSE");
  EXPECT_TRUE(installer->goOn);
  EXPECT_FALSE(installer->cancelled);
  EXPECT_EQ(Var("ZELK_thProgress"), "25");
  EXPECT_EQ(Var("ZELK_thMax"), "600");
  EXPECT_EQ(Var("ZELK_thProgressText"), "Copying new files");
  EXPECT_EQ(Var("ZELK_thFinished"), "TRUE");
  EXPECT_FALSE(Engine().ThreadProgressActive);
}

TEST(InstallerProgressRoutine, PublishesTheWorkerVariablesAndReadsTheCancel) {
  script::TVariableManager vars(false, true);
  struct Case {
    const char* cancelled;  // nullptr: undefined
    bool goOn;
  } cases[] = {{"FALSE", true}, {"TRUE", false}, {"", false}, {"false", false}, {nullptr, false}};
  for (const auto& c : cases) {
    vars.Clear();
    if (c.cancelled) vars.SetVariable("ZELK_thCancelled", c.cancelled);
    EXPECT_EQ(ReportInstallerProgress(vars, "Copying", -5, 600, 0), c.goOn) << (c.cancelled ? c.cancelled : "undefined");
    EXPECT_EQ(vars.GetValue("ZELK_thProgress"), "-5");
    EXPECT_EQ(vars.GetValue("ZELK_thMax"), "600");
    EXPECT_EQ(vars.GetValue("ZELK_thMin"), "0");
    EXPECT_EQ(vars.GetValue("ZELK_thProgressText"), "Copying");
  }
}

}  // namespace
}  // namespace wyx::exec
