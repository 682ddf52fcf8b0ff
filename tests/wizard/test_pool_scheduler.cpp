// The pool form's task scheduler component: designed inactive, without automatic refresh and
// with duplicates raising an error, and the scheduler port's state shown on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/exec/run/setup_run.h"
#include "platform/ui/fake_services.h"
#include "platform/win/root.h"
#include "platform/win/tasks.h"
#include "tests/support/temp_dir.h"
#include "wizard/dialog_engine.h"
#include "wizard/pool_form.h"
#include "wizard/pool_scheduler.h"

namespace wyx::wizard {
namespace {

struct PoolSchedulerFixture : ::testing::Test {
  wyx::test::TempDir dir;
  // Shared because the setup run is given the same root.
  std::shared_ptr<win::Root> root;
  ui::FakeServices fakes;
  std::unique_ptr<exec::SetupRun> run;
  std::shared_ptr<DialogEngine> engine;

  void SetUp() override {
    root = std::make_shared<win::Root>(dir.path());
    // A run with default ports, which the engine and the scheduler port act on.
    run = std::make_unique<exec::SetupRun>(exec::Ports{}, root);
    engine = std::make_shared<DialogEngine>(fakes.AsServices());
    // The support folder must exist on the host side before InitDialogs is given "C:\\Support\\".
    std::filesystem::create_directories(*root->files().ToHostPath("C:\\Support"));
  }
  void TearDown() override { engine.reset(); }
  // Looks the component up on the engine's pool form, so it is only usable after InitDialogs; the
  // last test never calls it.
  ui::Component& Component() { return *engine->Pool()->Form().FindComponent("TaskScheduler"); }
};

TEST_F(PoolSchedulerFixture, TheComponentIsDesignedInactiveAndRefusingDuplicates) {
  engine->InitDialogs(*run, "C:\\Support\\");
  ui::Component& c = Component();
  EXPECT_TRUE(c.InheritsFrom("TTaskScheduler"));
  EXPECT_FALSE(c.GetBool("Active"));
  EXPECT_FALSE(c.GetBool("AutoRefresh"));
  // The designed values are checked before any port has touched the component.
  EXPECT_EQ(c.GetString("Duplicates"), "dupError");
}

TEST_F(PoolSchedulerFixture, TheSchedulerWorksThroughThePoolFormsComponent) {
  engine->InitDialogs(*run, "C:\\Support\\");
  // The port holds the engine and reaches the scheduler through its pool form.
  PoolTaskScheduler port(engine);
  win::TaskScheduler& s = port.TaskScheduler(*run);
  // dupError on the component shows up as a scheduler whose duplicates raise.
  EXPECT_TRUE(s.DuplicatesRaise());
  s.SetActive(true);
  // Each scheduler call is mirrored on the pool form's component, as Active and TargetComputer
  // read back.
  EXPECT_TRUE(Component().GetBool("Active"));
  s.SetTargetComputer(".");
  EXPECT_EQ(Component().GetString("TargetComputer"), ".");
  s.Save("Nightly", {});
  // "Nightly" was just saved, so creating it again throws because duplicates raise.
  EXPECT_THROW(s.Create("Nightly"), win::TaskSchedulerError);
  s.SetActive(false);
  EXPECT_FALSE(Component().GetBool("Active"));
}

// No InitDialogs here: the engine has no pool form, and the port falls back to a component of its
// own, shown by the task being found after saving.
TEST_F(PoolSchedulerFixture, WithoutAPoolFormThePortsOwnComponentServes) {
  PoolTaskScheduler port(engine);
  win::TaskScheduler& s = port.TaskScheduler(*run);
  s.SetActive(true);
  s.Save("Nightly", {});
  EXPECT_TRUE(s.Exists("Nightly"));
  s.SetActive(false);
}

}  // namespace
}  // namespace wyx::wizard
