// Waits for a worker with the dialog engine plugged in: progress reaching the page's bar, the
// cancel question answered Yes and No, the watchdog's heartbeat and an abandoned worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "platform/win/root.h"
#include "wizard/pool_form.h"
#include "tests/support/temp_dir.h"
#include "wizard/dialog_engine.h"

namespace wyx::wizard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kProgressPage =
    "object Progress: TPoolTemplate\n  Caption = 'Installing'\n"
    "  object Status: TStaticText\n    Tag = 1\n  end\n"
    "  object Bar: TProgressBar\n    Tag = 1\n  end\n"
    "  object Cancel: TButton\n    Caption = 'Cancel'\n    Tag = 3\n    OnClick = Button1Click\n  end\n"
    "end\n";

// Sleeps up to `total`, in short steps, until the stop request.
void SleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds total) {
  for (auto end = std::chrono::steady_clock::now() + total; std::chrono::steady_clock::now() < end && !stop.stop_requested();)
    std::this_thread::sleep_for(5ms);
}

struct WorkerWaitTest : ::testing::Test {
  wyx::test::TempDir dir;
  std::shared_ptr<win::Root> root;
  ui::FakeServices fakes;
  std::shared_ptr<DialogEngine> engine;
  std::unique_ptr<exec::SetupRun> run;
  exec::RunState state;
  std::unique_ptr<exec::CommandContext> context;

  void SetUp() override {
    root = std::make_shared<win::Root>(dir.path());
    engine = std::make_shared<DialogEngine>(fakes.AsServices());
    exec::Ports ports;
    ports.dialogs = engine;
    run = std::make_unique<exec::SetupRun>(ports, root);
    fakes.Install();  // the "Setup cancelled" prompt goes to the process's message box
    fs::create_directories(*root->files().ToHostPath("C:\\Support"));
    wyx::test::WriteFile(*root->files().ToHostPath("C:\\Support\\Progress.dfm"), kProgressPage);
    wyx::test::WriteFile(*root->files().ToHostPath("C:\\Support\\Progress.dfm.wyxf"), "");
    engine->InitDialogs(*run, "C:\\Support\\");
    engine->LoadDialog("1", "C:\\Support\\Progress.dfm");
    script::DefineVariable(run->variables, "TITLE", "Keyrook", "test");
    context = std::make_unique<exec::CommandContext>(*run, state, 0);
  }
  void TearDown() override {
    ui::AnswerScript::Process().Load({});
    engine->FreeDialogs();
    ui::SetServices(ui::HeadlessServices());
  }
  void ShowProgressPage() {
    std::string clicked;
    engine->BindDialog("1");
    engine->ShowDialog("1", clicked, false);
  }
  ui::Component& C(const char* name) { return *engine->Find("1")->Form().FindComponent(name); }
  std::string Var(const char* name) { return script::GetVariable(run->variables, name); }
};

TEST_F(WorkerWaitTest, AWorkersProgressReachesTheProgressBar) {
  ShowProgressPage();
  auto outcome = exec::WorkerWait(*context, exec::kExtractWait, [](exec::WorkerJob& job, std::stop_token stop) {
    job.Report("copying", 30, 100, 0);
    SleepUnlessStopped(stop, 1300ms);  // the page's one-second timer refreshes meanwhile
  });
  EXPECT_EQ(outcome, exec::WorkerOutcome::Finished);
  EXPECT_EQ(C("Bar").GetInt("Position"), 30);
  EXPECT_EQ(C("Status").GetString("Caption"), "copying");
  EXPECT_FALSE(run->engine.ThreadProgressActive);
  EXPECT_TRUE(fakes.message_box->calls.empty());
}

TEST_F(WorkerWaitTest, CancelAnsweredYesStopsTheWorkerAndPromptsOnce) {
  ShowProgressPage();
  ui::AnswerScript::Process().Load({"click Cancel"});
  fakes.message_box->answers = {ui::IDYES};
  script::DefineVariable(run->variables, "PROGRESSMODE", "MARQUEE", "test");
  exec::PublishThreadProgress(run->variables, "start", 0, 10, 0);
  auto body = [](exec::WorkerJob& job, std::stop_token stop) {
    job.Report("working", 1, 10, 0);
    SleepUnlessStopped(stop, 10s);
  };
  EXPECT_EQ(exec::WorkerWait(*context, exec::kExtractWait, body), exec::WorkerOutcome::Cancelled);
  ASSERT_EQ(fakes.message_box->calls.size(), 2u);  // the question, then "Setup cancelled"
  EXPECT_EQ(fakes.message_box->calls[1].text, "Setup cancelled");
  EXPECT_EQ(fakes.message_box->calls[1].caption, "Keyrook - Quorvane Wizard");
  EXPECT_EQ(Var("ABORTEDONERROR"), "TRUE");
  EXPECT_FALSE(Var("ZELK_LastActiveTick").empty());  // the heartbeat as the cancel found it
  EXPECT_EQ(Var("PROGRESSMODE"), "MARQUEE");  // paused while asking, then given back
  EXPECT_FALSE(state.endRequested);

  // A second cancelled wait of the run asks nothing more; with ABORTONERROR the run ends.
  script::DefineVariable(run->variables, "ABORTONERROR", "TRUE", "test");
  EXPECT_EQ(exec::WorkerWait(*context, exec::kExtractWait, body), exec::WorkerOutcome::Cancelled);
  EXPECT_EQ(fakes.message_box->calls.size(), 2u);
  EXPECT_TRUE(state.endRequested);
}

TEST_F(WorkerWaitTest, CancelAnsweredNoLetsTheWorkerFinish) {
  ShowProgressPage();
  ui::AnswerScript::Process().Load({"click Cancel"});
  fakes.message_box->answers = {ui::IDNO};
  std::atomic<bool> stopped{false};
  auto outcome = exec::WorkerWait(*context, exec::kExtractWait, [&](exec::WorkerJob&, std::stop_token stop) {
    SleepUnlessStopped(stop, 300ms);
    stopped = stop.stop_requested();
  });
  EXPECT_EQ(outcome, exec::WorkerOutcome::Finished);
  EXPECT_FALSE(stopped);
  ASSERT_EQ(fakes.message_box->calls.size(), 1u);  // the question only
  EXPECT_EQ(Var("ZELK_IsCancelled"), "FALSE");
  EXPECT_EQ(Var("PROGRESSMODE"), "");
}

TEST_F(WorkerWaitTest, AWorkerThatStillReportsIsNotAbandoned) {
  script::AssignVariable(run->variables, "ZELK_IsCancelled", "TRUE", "test");
  auto outcome = exec::WorkerWait(
      *context, exec::kPluginWait,
      [](exec::WorkerJob& job, std::stop_token) {
        // Ignores the stop request for a while but keeps its heartbeat going.
        for (int i = 0; i < 60; ++i) {
          job.Report("$IGNORE$", -1, 0, 0);
          std::this_thread::sleep_for(10ms);
        }
      },
      200);
  EXPECT_EQ(outcome, exec::WorkerOutcome::Cancelled);
  // The watchdog was the pool form's timer of the wait's kind, and the wait's end disabled it.
  EXPECT_EQ(engine->Pool()->Form().FindComponent("plugTimer")->GetInt("Interval"), 200);
  EXPECT_FALSE(engine->Pool()->WatchdogEnabled("plugTimer"));
}

TEST_F(WorkerWaitTest, ASilentWorkerIsAbandonedAndItsLateReportChangesNothing) {
  script::AssignVariable(run->variables, "ZELK_IsCancelled", "TRUE", "test");
  exec::PublishThreadProgress(run->variables, "before", 1, 2, 0);
  std::atomic<bool> release{false}, ended{false};
  auto outcome = exec::WorkerWait(
      *context, exec::kPluginWait,
      [&](exec::WorkerJob& job, std::stop_token) {
        while (!release) std::this_thread::sleep_for(5ms);  // deaf to the stop request
        job.Report("late", 2, 2, 0);
        ended = true;
      },
      50);
  EXPECT_EQ(outcome, exec::WorkerOutcome::Abandoned);
  EXPECT_FALSE(engine->Pool()->WatchdogEnabled("plugTimer"));
  EXPECT_EQ(Var("ABORTEDONERROR"), "TRUE");
  const std::string tick = Var("ZELK_LastDelegateTick");
  release = true;  // the abandoned thread goes on and ends on its own
  for (int i = 0; i < 400 && !ended; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(ended);
  EXPECT_EQ(Var("ZELK_thProgressText"), "before");
  EXPECT_EQ(Var("ZELK_thProgress"), "1");
  EXPECT_EQ(Var("ZELK_LastDelegateTick"), tick);
}

TEST_F(WorkerWaitTest, AStepWithoutAWorkerNeverBlocks) {
  ShowProgressPage();
  ui::AnswerScript::Process().Load({"click Cancel"});  // left alone: nothing waits for the user
  const auto start = std::chrono::steady_clock::now();
  engine->WaitThreadStep();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(ui::AnswerScript::Process().Peek(), std::optional<std::string>("click Cancel"));
}

TEST_F(WorkerWaitTest, ASilentRunWaitsOnlyForTheWorker) {
  run->engine.SilentMode = true;
  auto outcome = exec::WorkerWait(*context, exec::kFindFilesWait, [](exec::WorkerJob& job, std::stop_token) {
    job.Report("found", 5, 10, 0);
  });
  EXPECT_EQ(outcome, exec::WorkerOutcome::Finished);
  EXPECT_EQ(Var("ZELK_thProgress"), "5");
}

}  // namespace
}  // namespace wyx::wizard
