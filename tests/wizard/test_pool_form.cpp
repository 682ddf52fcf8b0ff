// The pool form: its feature menu on the component model, the watchdog timers by name, the
// balloon and thumbnail timers, and the one road from the tray icon component to the shell.
#include <gtest/gtest.h>

#include "platform/ui/event_loop.h"
#include "platform/ui/fake_services.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"
#include "wizard/pool_form.h"

namespace wyx::wizard {
namespace {

// A tray service that records its calls in order, as the shell would see them.
struct RecordingTray : ui::TrayService {
  // Cleared by a test to act as a system without a notification area.
  bool available = true;
  // Each call the pool's tray icon makes, in order, as one string; tests compare the whole list.
  std::vector<std::string> calls;
  bool Available() override { return available; }
  void ShowIcon(bool v) override { calls.push_back(v ? "show" : "hide"); }
  void SetTip(const std::string& t) override { calls.push_back("tip " + t); }
  // The icon is recorded as its integer value, so bfWarning shows up as 2 in the expected balloon
  // line.
  void ShowBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon, int ms) override {
    calls.push_back("balloon " + title + "|" + text + "|" + std::to_string(int(icon)) + "|" + std::to_string(ms));
  }
};

struct PoolFixture : ::testing::Test {
  wyx::test::TempDir dir;
  std::unique_ptr<win::Root> root;
  script::TVariableManager vars{false, true};
  ui::FakeServices fakes;
  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
  // Time on the main event loop moves only through Advance, which makes timer deadlines exact to
  // the millisecond.
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>();
  std::unique_ptr<TImageListPool> pool;
  // Counted by the hooks below, so tests can tell how often the pool called back into the wizard.
  int restores = 0, pauses_ended = 0;
  // Returned by the dialog_handle hook; a test sets it to 0 to stand for no dialog window.
  ui::WindowHandle dialog_handle = 77;

  void SetUp() override {
    root = std::make_unique<win::Root>(dir.path());
    fakes.Install();  // popup menus go through the process's service
    // Replaced by a steady clock again in TearDown, since the main loop is shared by the whole
    // process.
    ui::EventLoop::Main().SetClock(clock);
    ui::UiServices services = fakes.AsServices();
    services.tray = tray;
    TImageListPool::Hooks hooks;
    hooks.restore_from_tray = [this] { ++restores; };
    hooks.end_progress_pause = [this] { ++pauses_ended; };
    hooks.dialog_handle = [this] { return dialog_handle; };
    // The hooks capture this fixture, so the pool must go before the fixture's members; TearDown
    // resets it first.
    pool = std::make_unique<TImageListPool>(services, std::move(hooks), "Keyrook Setup");
  }
  void TearDown() override {
    // The pool is destroyed while the fake clock and services are still installed, so its timers
    // and tray icon are torn down against the same fakes they were made with.
    pool.reset();
    ui::EventLoop::Main().SetClock(std::make_shared<ui::SteadyClock>());
    // The process's services are put back to headless so no later test reaches these fakes.
    ui::SetServices(ui::HeadlessServices());
  }
  // Moving the clock alone runs nothing; ProcessAll then runs every timer that has come due.
  void Advance(int ms) {
    ui::EventLoop::Main().AdvanceClock(ms);
    ui::EventLoop::Main().ProcessAll();
  }
};

// --- the feature menu ---

// Program > (Help, Samples > Extra); nodes carry component index + 1.
struct FeatureMenu : PoolFixture {
  exec::ComponentModel model;
  std::unique_ptr<DialogSession> session;
  // Built from inline designer text holding only the tree, so the menu has a dialog and a node to
  // act on.
  std::unique_ptr<TPoolTemplate> dialog;
  ui::Component* tree = nullptr;
  void SetUp() override {
    PoolFixture::SetUp();
    for (const char* n : {"Program", "Program\\Help", "Program\\Samples", "Program\\Samples\\Extra"})
      model.DefineComponent(n, "", true);
    session = std::make_unique<DialogSession>(vars, root->files(), fakes.AsServices());
    // The menu commands change this model, which States reads back.
    session->components = &model;
    dialog = TPoolTemplate::CreateFromText(
        *session, "object Test: TPoolTemplate\n  object Tree: TTreeView\n    Tag = 1\n  end\nend\n", "Test.dfm");
    tree = dialog->Form().FindComponent("Tree");
    tree->Nodes() = {{"Program", -1, 1}, {"Help", 0, 2}, {"Samples", 0, 3}, {"Extra", 2, 4}};
  }
  void TearDown() override {
    dialog.reset();
    PoolFixture::TearDown();
  }
  // One character per component in the order Program, Help, Samples, Extra, '1' when selected;
  // "1011" means every component but Help.
  std::string States() {
    std::string s;
    for (const char* n : {"Program", "Program\\Help", "Program\\Samples", "Program\\Samples\\Extra"})
      s += model.IsComponentSelected(n) ? '1' : '0';
    return s;
  }
};

TEST_F(FeatureMenu, ShowsTheThreeVisibleCommandsAndRunsTheChosenOneOnTheNode) {
  struct Case {
    const char* before;  // the states to start from (Program, Help, Samples, Extra)
    int node, answer;
    const char* after;
  };
  // The answer is the index in the shown list: 0 install alone, 1 with sub-features, 2 the
  // separator, 3 unavailable, -1 dismissed.
  const Case cases[] = {
      {"1111", 2, 3, "1100"},   // unavailable: the node and its sub-tree, not the parent
      {"0000", 3, 0, "1011"},   // install alone: the node and each ancestor alone
      {"0000", 2, 1, "1011"},   // install with sub-features, and the ancestors
      {"1111", 2, 2, "1111"},   // the separator runs nothing
      {"1111", 2, -1, "1111"},  // dismissed
  };
  for (const Case& c : cases) {
    // Each case starts from its own states, since the previous case changed the model.
    for (int i = 0; i < 4; ++i)
      model.SetComponentStateAt(i, c.before[i] == '1');
    fakes.popup_menu->answer = c.answer;
    pool->ShowFeatureMenu(*dialog, c.node, 10, 20);
    // The shown list is checked on each case, including the dismissed one.
    EXPECT_EQ(fakes.popup_menu->shown,
              (std::vector<std::string>{"Will be &installed on local hard drive",
                                        "&Entire feature will be installed on local hard drive", "-",
                                        "Entire feature will be &unavailable"}))
        << "the two Do Not Install items stay hidden";
    // Case one traced: node 2 is Samples and answer 3 makes it unavailable, so Samples and Extra
    // drop to 0 while Program and Help keep 1, giving "1100".
    EXPECT_EQ(States(), c.after) << c.node << " " << c.answer;
  }
}

TEST_F(FeatureMenu, TheHiddenDoNotInstallItemsActOnTheNodeAloneOrWithItsSubTree) {
  // The menu itself is dismissed, so only the hidden item fired from OnPopup changes anything.
  fakes.popup_menu->answer = -1;
  // No user reaches them; code does, while the menu is up (its node selected).
  std::string item;
  // Published on the pool form and bound to the Popup's OnPopup at the next line, so the hidden
  // item is clicked while the menu is up and its node is selected.
  pool->Form().PublishHandler("RunHiddenItem", [&](ui::Component&, ui::EventArgs&) {
    pool->Form().FindComponent(item)->Fire("OnClick");
  });
  pool->Form().FindComponent("Popup")->BindEvent("OnPopup", "RunHiddenItem");
  // Every run starts from all four selected and returns the states after the menu closes.
  auto run = [&](const char* name, int node) {
    for (int i = 0; i < 4; ++i) model.SetComponentStateAt(i, true);
    item = name;
    pool->ShowFeatureMenu(*dialog, node, 0, 0);
    return States();
  };
  // Node 2 is Samples: the item clears Samples alone and keeps Extra, giving "1101"; the second
  // item clears both, giving "1100".
  EXPECT_EQ(run("DoNotInstallComponentOnly1", 2), "1101") << "the node alone";
  EXPECT_EQ(run("DoNotInstallComponentorSubComponents1", 2), "1100") << "with its sub-features";
  // Node 3 is Extra, whose image reads 0 once the sub-tree item turned it off.
  EXPECT_EQ(tree->Nodes()[3].image, 0);
}

// --- the watchdog timers ---

TEST_F(PoolFixture, EachWatchdogIsItsOwnTimerThatRunsAnotherPeriodOnlyWhenItsTickSaysSo) {
  // Eight names, each looked up as a timer on the pool form.
  for (const char* name : {"plugTimer", "tfafTimer", "tdemTimer", "thxTimer", "thyTimer", "thzTimer", "traTimer",
                           "traxTimer"}) {
    // Reset per name, so every timer is counted on its own.
    int ticks = 0;
    // The tick answers true on its first two calls and false on its third, so it should run
    // exactly three periods.
    ASSERT_TRUE(pool->EnableWatchdog(name, 5000, [&] { return ++ticks < 3; })) << name;
    EXPECT_EQ(pool->Form().FindComponent(name)->GetInt("Interval"), 5000);
    // 4999 ms leaves the first tick one millisecond away.
    Advance(4999);
    EXPECT_EQ(ticks, 0) << name;
    Advance(1);
    EXPECT_EQ(ticks, 1) << name;
    EXPECT_TRUE(pool->WatchdogEnabled(name)) << "re-armed";
    // Two more periods: tick 2 answers true and re-arms, tick 3 answers false and stops the timer.
    Advance(5000);
    Advance(5000);
    EXPECT_EQ(ticks, 3) << name;
    EXPECT_FALSE(pool->WatchdogEnabled(name)) << "a tick that answers false ends it";
    // Four more periods pass with no tick, so a stopped watchdog stays stopped.
    Advance(20000);
    EXPECT_EQ(ticks, 3) << name;
  }
  int other = 0;
  // The comma expression counts the call and answers true, so only the disable can keep this one
  // from firing.
  EXPECT_TRUE(pool->EnableWatchdog("thyTimer", 100, [&] { return ++other, true; }));
  EXPECT_TRUE(pool->DisableWatchdog("thyTimer"));
  Advance(1000);
  EXPECT_EQ(other, 0) << "a disabled watchdog never fires";
  // An unknown name is refused with false rather than creating a timer.
  EXPECT_FALSE(pool->EnableWatchdog("noSuchTimer", 100, [] { return false; }));
}

// --- the balloon and thumbnail timers ---

TEST_F(PoolFixture, TheBalloonTimerEndsThePausedTaskbarStateOnceAfterTheDisplayTime) {
  // The display time is 10000 ms, so the hook is due at exactly 10000.
  pool->StartBalloonTimer(10000);
  Advance(9999);
  EXPECT_EQ(pauses_ended, 0);
  Advance(1);
  // 30000 ms more, and the count is still 1: the balloon timer fires once, not each period.
  Advance(30000);
  EXPECT_EQ(pauses_ended, 1);
}

TEST_F(PoolFixture, TheThumbnailButtonIsAddedToTheDialogWindowOnce) {
  pool->StartThumbnailTimer();
  // Restarted, so the deadline counts from this second call: the button is due 314 ms later.
  pool->StartThumbnailTimer();  // a second show restarts the timer
  // At 313 ms nothing has been added; one more millisecond adds it.
  Advance(313);
  EXPECT_TRUE(fakes.taskbar->buttons.empty());
  Advance(1);
  // Another 5000 ms still leaves one button, so the timer does not repeat.
  Advance(5000);
  EXPECT_EQ(fakes.taskbar->buttons, (std::vector<std::string>{"About Quorvane"}));
  // The hook now reports no dialog window.
  dialog_handle = 0;
  pool->StartThumbnailTimer();
  Advance(314);
  // The timer runs out, but with no window the count stays at the earlier one button.
  EXPECT_EQ(fakes.taskbar->buttons.size(), 1u) << "no window, no button";
}

// --- the tray icon ---

TEST_F(PoolFixture, TheTrayComponentReachesTheShellOnlyThroughTheTrayIcon) {
  ui::Component& c = pool->TrayComponent();
  c.SetProperty("Hint", "Installing Keyrook");
  c.SetBool("Visible", true);
  // An 80-character title; the expected balloon line carries only 63, so the title is cut to 63
  // characters before it reaches the shell.
  c.SetProperty("BalloonTitle", std::string(80, 't'));
  c.SetProperty("BalloonHint", "Files copied");
  c.SetProperty("BalloonFlags", "bfWarning");
  c.SetInt("BalloonTimeout", 10000);
  // The balloon's title, text, icon and timeout are read from the component's properties set
  // above.
  ui::ShowBalloonHint(c);
  c.SetBool("Visible", false);
  // The hint was set while the icon was hidden, yet its tip call follows "show", so the tip
  // reaches the shell once the icon is up.
  EXPECT_EQ(tray->calls, (std::vector<std::string>{"show", "tip Installing Keyrook",
                                                   "balloon " + std::string(63, 't') + "|Files copied|2|10000",
                                                   "hide"}));
  // The tray icon keeps the hint the component was given.
  EXPECT_TRUE(pool->Tray().Hint() == "Installing Keyrook");
}

TEST_F(PoolFixture, WithoutANotificationAreaTheIconAndItsComponentStayInvisible) {
  tray->available = false;
  pool->TrayComponent().SetBool("Visible", true);
  // Setting Visible is undone when no notification area is available, so the component reads back
  // false.
  EXPECT_FALSE(pool->TrayComponent().GetBool("Visible"));
  EXPECT_FALSE(pool->Tray().Visible());
  // Nothing reaches the shell, not even a hide.
  EXPECT_TRUE(tray->calls.empty());
}

TEST_F(PoolFixture, AClickOnTheIconRestoresTheWizard) {
  // The icon is shown first so it can receive the mouse messages below.
  pool->TrayComponent().SetBool("Visible", true);
  struct Case {
    std::vector<ui::TrayMessage> messages;
    int restores;
  };
  using M = ui::TrayMessage;
  // A press and release on the icon counts as one click, as does a double click; a lone release,
  // the right button and a move restore nothing.
  const Case cases[] = {
      {{M::LeftDown, M::LeftUp}, 1},
      {{M::LeftUp}, 0},  // a release without a press on the icon is no click
      {{M::LeftDblClk}, 1},
      {{M::RightDown, M::RightUp, M::MouseMove}, 0},
  };
  for (const Case& c : cases) {
    // Reset per case, so each case counts only its own messages.
    restores = 0;
    for (M m : c.messages) tray->Deliver(m, 5, 6);
    EXPECT_EQ(restores, c.restores) << c.messages.size();
  }
  // With the pool gone, the double click must not reach the restore hook, which the fixture's
  // counter would show.
  pool.reset();
  tray->Deliver(M::LeftDblClk);  // a freed pool form hears nothing
  EXPECT_EQ(restores, 0);
}

}  // namespace
}  // namespace wyx::wizard
