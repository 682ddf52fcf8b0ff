// The tray icon: the shell calls it makes (as the headless journal's lines), its text
// limits, balloons that end, the animation, mouse events and the missing tray.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/journal.h"
#include "tests/support/temp_dir.h"
#include "wizard/tray_icon.h"

namespace wyx::wizard {
namespace {

// Records the service calls as the headless journal writes them.
class RecordingTray : public ui::TrayService {
 public:
  // When a test sets this to false, the last tests expect SetVisible to fail and nothing to be
  // recorded, standing for a missing tray.
  bool available = true;
  // Each service call appends one tab-separated line in the same format that HeadlessJournalLines
  // reads back from the journal.
  std::vector<std::string> lines;
  bool Available() override { return available; }
  void ShowIcon(bool v) override { lines.push_back(std::string("TRAYICON\t") + (v ? "SHOW" : "HIDE")); }
  void SetTip(const std::string& t) override { lines.push_back("TRAYTIP\t" + t); }
  void ShowBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon, int ms) override {
    // The icon kind is written as its enum's integer: bfWarning arrives as 2 and bfInfo as 1, and
    // the default time-out shows as 3000.
    lines.push_back("BALLOON\t" + title + "\t" + text + "\t" + std::to_string(static_cast<int>(icon)) + "\t" +
                    std::to_string(ms));
  }
};

// The event loop runs on a manual clock, so timers fire only when a test calls Advance.
struct Tray : ::testing::Test {
  RecordingTray tray;
  ui::EventLoop loop;
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>();
  // The clock is set before any icon is built, so every timer the icon starts uses it.
  void SetUp() override { loop.SetClock(clock); }
  // The clock moves first and then everything now due runs. So a 2000 ms balloon time-out ends on
  // Advance(2000).
  void Advance(int ms) {
    loop.AdvanceClock(ms);
    loop.ProcessAll();
  }
};

TEST_F(Tray, ShowTipBalloonAndHide) {
  TTrayIcon icon(tray, loop, "Keyrook Setup");
  EXPECT_TRUE(tray.lines.empty());  // nothing reaches the shell while invisible
  EXPECT_TRUE(icon.SetVisible(true));
  icon.SetHint("Installing");
  icon.SetBalloonTitle("Keyrook");
  icon.SetBalloonHint("Files copied");
  icon.SetBalloonFlags(TBalloonFlags::bfWarning);
  icon.ShowBalloonHint();
  icon.SetVisible(false);
  // Becoming visible sends SHOW and then the tip given to the constructor. SetHint sends its own
  // tip, the balloon carries title, text, flag 2 and 3000 ms, and hiding ends with HIDE.
  EXPECT_EQ(tray.lines, (std::vector<std::string>{"TRAYICON\tSHOW", "TRAYTIP\tKeyrook Setup", "TRAYTIP\tInstalling",
                                                  "BALLOON\tKeyrook\tFiles copied\t2\t3000", "TRAYICON\tHIDE"}));
}

TEST_F(Tray, TextsAreCutToTheirFields) {
  TTrayIcon icon(tray, loop, "");
  icon.SetVisible(true);
  icon.SetHint(std::string(200, 't'));
  icon.SetBalloonTitle(std::string(80, 'b'));
  icon.SetBalloonHint(std::string(300, 'h'));
  icon.ShowBalloonHint();
  // The tip passed to the shell is cut to 127 characters while Hint keeps all 200. The balloon
  // title is cut to 63 and the text to 255.
  EXPECT_EQ(icon.PassedTip().size(), 127u);
  EXPECT_EQ(icon.Hint().size(), 200u);
  EXPECT_EQ(tray.lines.back(), "BALLOON\t" + std::string(63, 'b') + "\t" + std::string(255, 'h') + "\t0\t3000");
}

// A closed or timed-out balloon is not shown again by a later change of the tooltip.
TEST_F(Tray, ABalloonThatEndedStaysGone) {
  // Both ways a balloon can end run through the same steps, each with a fresh icon over the shared
  // recorder.
  for (TrayMessage end : {TrayMessage::BalloonHidden, TrayMessage::BalloonTimedOut}) {
    TTrayIcon icon(tray, loop, "Setup");
    icon.SetVisible(true);
    icon.SetBalloonHint("Done");
    icon.ShowBalloonHint();
    icon.SetHint("while shown");  // a modify while the balloon shows repeats it
    EXPECT_EQ(tray.lines.back().substr(0, 7), "BALLOON");
    icon.HandleMessage(end);
    // Cleared after the end message, so only what the later SetHint sends is compared.
    tray.lines.clear();
    icon.SetHint("later");
    EXPECT_EQ(tray.lines, (std::vector<std::string>{"TRAYTIP\tlater"}));
  }
  // Where the shell reports nothing, the time-out ends the balloon.
  TTrayIcon icon(tray, loop, "Setup");
  icon.SetVisible(true);
  // 2000 replaces the default 3000 ms. No end message is sent here, so only the timer can end the
  // balloon.
  icon.SetBalloonTimeout(2000);
  icon.ShowBalloonHint();
  EXPECT_TRUE(icon.BalloonShowing());
  // Advancing exactly the time-out is enough for the balloon to count as ended.
  Advance(2000);
  EXPECT_FALSE(icon.BalloonShowing());
}

TEST_F(Tray, AnimationCyclesWhileVisible) {
  TTrayIcon icon(tray, loop, "Setup");
  icon.SetIcons({"f0", "f1", "f2"});
  // With three frames and 250 ms, each Advance(250) moves the index by one and wraps after index
  // 2.
  icon.SetAnimateInterval(250);
  icon.SetAnimate(true);
  int animated = 0;
  icon.OnAnimate = [&] { ++animated; };
  // The animation is on but the icon is invisible, so a whole second passes without a frame.
  Advance(1000);
  EXPECT_EQ(animated, 0);  // not visible: the timer does not run
  icon.SetVisible(true);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Advance(250);
    seen.push_back(icon.IconIndex());
  }
  // Starting at frame 0, four steps give 1, 2, 0 (the wrap) and 1, and OnAnimate counts the same
  // four.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(icon.CurrentIcon(), "f1");
  icon.SetAnimate(false);
  EXPECT_EQ(icon.Icon(), "f1");  // the last frame stays
  // After SetAnimate(false), another second adds no call, so the count stays at 4.
  Advance(1000);
  EXPECT_EQ(animated, 4);
}

TEST_F(Tray, ClickFiresOnceOnReleaseAfterAPress) {
  TTrayIcon icon(tray, loop, "Setup");
  std::vector<std::string> events;
  icon.OnClick = [&] { events.push_back("click"); };
  icon.OnDblClick = [&] { events.push_back("dbl"); };
  // The button is written as its enum's integer: the left button shows as 0 and the right as 1.
  icon.OnMouseUp = [&](TMouseButton b, unsigned, int, int) { events.push_back("up" + std::to_string(static_cast<int>(b))); };
  icon.PopupMenu = [&](int x, int y) { events.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); };
  icon.HandleMessage(TrayMessage::LeftUp);  // no press on the icon before
  icon.HandleMessage(TrayMessage::LeftDown);
  icon.HandleMessage(TrayMessage::LeftUp);
  // A second release with no press in between gives only the up event and no click.
  icon.HandleMessage(TrayMessage::LeftUp);
  // The right release reports its up event first and then hands its coordinates to PopupMenu.
  icon.HandleMessage(TrayMessage::RightUp, 10, 20);
  // A middle-button double click still fires OnDblClick, and no up event is recorded for it.
  icon.HandleMessage(TrayMessage::MiddleDblClk);
  EXPECT_EQ(events, (std::vector<std::string>{"up0", "click", "up0", "up0", "up1", "menu 10,20", "dbl"}));
}

TEST_F(Tray, WithoutATrayAddingFailsSoftly) {
  tray.available = false;
  TTrayIcon icon(tray, loop, "Setup");
  // Adding fails, so the icon stays invisible and the later hint and balloon reach nothing.
  EXPECT_FALSE(icon.SetVisible(true));
  EXPECT_FALSE(icon.Visible());
  EXPECT_TRUE(tray.lines.empty());
  icon.SetHint("x");
  icon.ShowBalloonHint();
  EXPECT_TRUE(tray.lines.empty());
}

TEST_F(Tray, TheIconComesBackAfterTheTaskbarIsRecreated) {
  TTrayIcon icon(tray, loop, "Setup");
  // The icon was never made visible, so the recreated taskbar gets nothing.
  icon.TaskbarCreated();
  EXPECT_TRUE(tray.lines.empty());
  icon.SetVisible(true);
  // The first add's SHOW and tip are cleared, so only the re-add's lines are compared.
  tray.lines.clear();
  icon.TaskbarCreated();
  // The re-add repeats the first add: SHOW, then the current tip.
  EXPECT_EQ(tray.lines, (std::vector<std::string>{"TRAYICON\tSHOW", "TRAYTIP\tSetup"}));
  // Ending the session removes the icon, so the last line is HIDE.
  icon.EndSession(true);
  EXPECT_EQ(tray.lines.back(), "TRAYICON\tHIDE");
}

// Over the headless service the same calls land in the journal.
TEST_F(Tray, HeadlessJournalLines) {
  wyx::test::TempDir dir;
  std::filesystem::path journal = dir / "journal.txt";
  // The process journal is pointed at a temporary file and reset after the block, so later tests
  // do not write there.
  ui::Journal::Process().SetPath(journal.string());
  {
    // The headless service writes into the process journal instead of a recorder.
    auto tray_service = ui::HeadlessServices().tray;
    TTrayIcon icon(*tray_service, loop, "Setup");
    icon.SetVisible(true);
    icon.SetBalloonTitle("T");
    // The newline in the text appears as a backslash and n in the journal, which keeps each call
    // on one line.
    icon.SetBalloonHint("line1\nline2");
    icon.SetBalloonFlags(TBalloonFlags::bfInfo);
    icon.ShowBalloonHint();
  }
  // The reset comes after the block, because the icon's destruction at the block's end writes the
  // final HIDE line.
  ui::Journal::Process().SetPath("");
  // The balloon line has flag 1 for bfInfo and the default 3000 ms.
  EXPECT_EQ(wyx::test::ReadFile(journal), "TRAYICON\tSHOW\nTRAYTIP\tSetup\nBALLOON\tT\tline1\\nline2\t1\t3000\nTRAYICON\tHIDE\n");
}

}  // namespace
}  // namespace wyx::wizard
