// Message box, balloon, tray and termination commands through the command table, against UI
// fakes and the headless journal.
#include "engine/exec/commands/message_commands.h"

#include "command_fixture.h"
#include "platform/ui/journal.h"

namespace wyx::exec {
namespace {

using testing::CommandTest;

// Records each pause or resume from a message box as one string: "paused" or "resumed", with
// "+error" appended when the error flag is set. `handle` is handed out as the owner window a box
// is shown over.
class RecordingDialogs : public DialogPort {
 public:
  std::vector<std::string> calls;
  ui::WindowHandle handle = 0;
  ui::WindowHandle CurrentDialogHandle() const override { return handle; }
  void SetProgressPaused(bool paused, bool error) override {
    calls.push_back(std::string(paused ? "paused" : "resumed") + (error ? "+error" : ""));
  }
};

// Tray port whose availability a test can switch off. It logs hiding and restoring a window by
// handle, and each balloon timer by its length in milliseconds, so whole sequences compare as
// strings.
class FakeTrayWindow : public TrayPort {
 public:
  bool available = true;
  std::vector<std::string> calls;
  bool TrayAvailable() override { return available; }
  void HideWindow(ui::WindowHandle h) override { calls.push_back("hide " + std::to_string(h)); }
  void RestoreWindow(ui::WindowHandle h) override { calls.push_back("restore " + std::to_string(h)); }
  void StartBalloonTimer(int ms) override { calls.push_back("timer " + std::to_string(ms)); }
};

class Messages : public CommandTest {
 protected:
  // The base setup runs first, then the recording ports replace the run's dialog and tray ports,
  // so the commands under test reach these objects.
  void SetUp() override {
    CommandTest::SetUp();
    dialogs_ = std::make_shared<RecordingDialogs>();
    TheRun().ports.dialogs = dialogs_;
    tray_ = std::make_shared<FakeTrayWindow>();
    TheRun().ports.tray = tray_;
  }
  std::shared_ptr<RecordingDialogs> dialogs_;
  std::shared_ptr<FakeTrayWindow> tray_;
};

TEST(MessageBoxStyleTable, EveryIconAndButtons) {
  // The expected style is the icon part plus the buttons part. For icon 1 with buttons index 3
  // that is 0x20 + 5 = 0x25.
  const unsigned icons[] = {0x40, 0x20, 0x30, 0x10};
  const unsigned buttons[] = {2, 0, 1, 5, 4, 3};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 6; ++b) EXPECT_EQ(MessageBoxStyle(i, b), icons[i] + buttons[b]) << i << " " << b;
  // An index past either table adds nothing for that part.
  EXPECT_EQ(MessageBoxStyle(0, 9), 0x40u);  // buttons outside the table: OK
  EXPECT_EQ(MessageBoxStyle(7, 4), 4u);     // icon outside the table: none
  const char* names[] = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", ""};
  // Codes 1 to 7 map to names, while 0 and 8 give an empty string.
  for (int a = 0; a <= 8; ++a) EXPECT_EQ(MessageBoxAnswerText(a), names[a]);
  // Seconds become milliseconds held between 10000 and 30000: 12 gives 12000, 5 and -3 rise to
  // 10000, and 60 falls to 30000.
  EXPECT_EQ(BalloonDisplayTime(5), 10000);
  EXPECT_EQ(BalloonDisplayTime(12), 12000);
  EXPECT_EQ(BalloonDisplayTime(60), 30000);
  EXPECT_EQ(BalloonDisplayTime(-3), 10000);
}

TEST_F(Messages, EveryStyleShownAndAnswered) {
  // Each button set is paired with one answer the fake returns, so all 24 styles are both shown
  // and answered. $WHO$ checks that caption and text are expanded before the box is shown.
  const int answers[] = {ui::IDABORT, ui::IDOK, ui::IDCANCEL, ui::IDRETRY, ui::IDNO, ui::IDYES};
  const char* texts[] = {"ABORT", "OK", "CANCEL", "RETRY", "NO", "YES"};
  script::SetVariable(Vars(), "WHO", "World");
  for (int icon = 0; icon < 4; ++icon) {
    for (int b = 0; b < 6; ++b) {
      fakes_.message_box->answers.push_back(answers[b]);
      Run("MessageBox", {"Caption $WHO$", "Hello $WHO$", std::to_string(icon), std::to_string(b), "answer"});
      const ui::FakeMessageBoxCall& call = fakes_.message_box->calls.back();
      EXPECT_EQ(call.caption, "Caption World");
      EXPECT_EQ(call.text, "Hello World");
      EXPECT_EQ(call.style, MessageBoxStyle(icon, b));
      EXPECT_EQ(Var("ANSWER"), texts[b]) << icon << " " << b;
    }
  }
  // Four icons times six button sets give 24 boxes.
  EXPECT_EQ(fakes_.message_box->calls.size(), 24u);
}

TEST_F(Messages, ErrorBoxMarksTheProgressFailed) {
  // Icon 3 pauses the progress with the error flag and icon 0 without it. Both resume once the box
  // is closed.
  Run("MessageBox", {"c", "t", "3", "1", "R"});
  Run("MessageBox", {"c", "t", "0", "4", "R"});
  EXPECT_EQ(dialogs_->calls, (std::vector<std::string>{"paused+error", "resumed", "paused", "resumed"}));
  EXPECT_EQ(Var("R"), "YES");  // no answer queued: the default button
}

TEST_F(Messages, EmptyResultSilentRunAndRefusedOwner) {
  // An empty result variable name still shows the box and stores no answer.
  Run("MessageBox", {"c", "t", "0", "1", ""});
  EXPECT_EQ(fakes_.message_box->calls.size(), 1u);

  Engine().SilentMode = true;
  script::SetVariable(Vars(), "R", "before");
  // In silent mode no box is shown and the progress is not paused. The result variable is neither
  // written nor created, so the calls stay at 1 and the dialog log keeps only the first box's
  // pause and resume.
  Run("MessageBox", {"c", "t", "0", "4", "R"});
  Run("MessageBox", {"c", "t", "0", "4", "UNSEEN"});
  EXPECT_EQ(fakes_.message_box->calls.size(), 1u);
  EXPECT_EQ(Var("R"), "before");
  EXPECT_FALSE(Has("UNSEEN"));
  EXPECT_TRUE(dialogs_->calls.size() == 2u);

  Engine().SilentMode = false;
  dialogs_->handle = 77;
  // Answer 0 stands for a box refused with owner 77. The command shows it again with no owner and
  // takes the second answer, so two more calls are made.
  fakes_.message_box->answers = {0, ui::IDRETRY};
  Run("MessageBox", {"c", "t", "2", "3", "R"});
  ASSERT_EQ(fakes_.message_box->calls.size(), 3u);
  EXPECT_EQ(fakes_.message_box->calls[1].owner, 77u);
  EXPECT_EQ(fakes_.message_box->calls[2].owner, 0u);
  EXPECT_EQ(Var("R"), "RETRY");

  // An icon argument that is no number raises ConversionError.
  EXPECT_THROW(Run("MessageBox", {"c", "t", "info", "1", "R"}), ConversionError);
}

TEST_F(Messages, HeadlessJournalAndAnswerScript) {
  std::string journal = (dir_ / "journal.txt").string();
  ui::Journal::Process().SetPath(journal);
  // Headless services take answers from the answer script in order. The journal gets one
  // tab-separated line per box with caption, text, style number and answer code. Icon 1 with
  // buttons 5 gives 0x20 + 3 = 35, and "No" is code 7.
  ui::AnswerScript::Process().Load({"No", "Ignore"});
  ui::SetServices(ui::HeadlessServices());
  Run("MessageBox", {"Setup", "Line1$NEWLINE$x", "1", "5", "R1"});
  Run("MessageBox", {"Setup", "Again", "2", "0", "R2"});
  Run("MessageBox", {"Setup", "Last", "0", "2", "R3"});  // no answer left: the default button
  ui::Journal::Process().SetPath("");
  EXPECT_EQ(Var("R1"), "NO");
  EXPECT_EQ(Var("R2"), "IGNORE");
  EXPECT_EQ(Var("R3"), "OK");
  EXPECT_EQ(Read(journal),
            "MESSAGEBOX\tSetup\tLine1$NEWLINE$x\t35\t7\n"
            "MESSAGEBOX\tSetup\tAgain\t50\t5\n"
            "MESSAGEBOX\tSetup\tLast\t65\t1\n");
}

TEST_F(Messages, HeadlessTrayJournal) {
  std::string journal = (dir_ / "tray.txt").string();
  ui::Journal::Process().SetPath(journal);
  ui::SetServices(ui::HeadlessServices());
  // A balloon first sets the tip and shows the icon, and its 5 seconds are journaled as 10000. For
  // "System Tray", a second argument TRUE shows the icon with the taskbar overlay, and a fourth
  // TRUE hides both.
  Run("MessageBalloon", {"Done", "Installed", "0", "5"});
  Run("System Tray", {"", "TRUE", "", ""});
  Run("System Tray", {"", "", "", "TRUE"});
  ui::Journal::Process().SetPath("");
  EXPECT_EQ(Read(journal),
            "TRAYTIP\tKeyrook\nTRAYICON\tSHOW\nBALLOON\tDone\tInstalled\t1\t10000\n"
            "TRAYTIP\tKeyrook\nTRAYICON\tSHOW\nTASKBAROVERLAY\tON\tKeyrook\n"
            "TRAYICON\tHIDE\nTASKBAROVERLAY\tOFF\t\n");
}

TEST_F(Messages, Balloon) {
  // $TITLE$ expands to the product title. Balloons are logged as title|text, and each starts a
  // timer: 5 seconds give 10000 and 60 give 30000.
  Run("MessageBalloon", {"Title $TITLE$", "Done", "1", "5"});
  Run("MessageBalloon", {"T", "Long", "2", "60"});
  EXPECT_EQ(fakes_.tray->balloons, (std::vector<std::string>{"Title Keyrook|Done", "T|Long"}));
  EXPECT_TRUE(fakes_.tray->visible);
  EXPECT_EQ(fakes_.tray->tip, "Keyrook");
  EXPECT_EQ(tray_->calls, (std::vector<std::string>{"timer 10000", "timer 30000"}));
  Engine().SilentMode = true;
  // A silent run shows no balloon.
  Run("MessageBalloon", {"T", "Silent", "0", "10"});
  EXPECT_EQ(fakes_.tray->balloons.size(), 2u);
}

TEST_F(Messages, SystemTray) {
  dialogs_->handle = 5;
  // The first argument hides the dialog window (handle 5) into the tray and the third restores it
  // in the same call. The icon and overlay stay on.
  Run("System Tray", {"TRUE", "FALSE", "TRUE", "FALSE"});
  EXPECT_EQ(tray_->calls, (std::vector<std::string>{"hide 5", "restore 5"}));
  EXPECT_FALSE(tray_->InTray());
  EXPECT_TRUE(fakes_.tray->visible);
  EXPECT_TRUE(fakes_.taskbar->overlay);

  tray_->calls.clear();
  Run("System Tray", {"true", "-1", "True", ""});  // only exactly "TRUE" acts
  EXPECT_TRUE(tray_->calls.empty());

  // Hiding alone leaves the wizard in the tray. The later fourth argument TRUE brings it back and
  // removes icon and overlay, so the log again holds one hide and one restore.
  Run("System Tray", {"TRUE", "", "", ""});
  EXPECT_TRUE(tray_->InTray());
  Run("System Tray", {"", "", "", "TRUE"});
  EXPECT_FALSE(tray_->InTray());
  EXPECT_FALSE(fakes_.tray->visible);
  EXPECT_FALSE(fakes_.taskbar->overlay);
  EXPECT_EQ(tray_->calls, (std::vector<std::string>{"hide 5", "restore 5"}));

  // No tray to come back from: the icon is shown but the wizard stays on screen.
  tray_->available = false;
  tray_->calls.clear();
  Run("System Tray", {"TRUE", "", "", ""});
  EXPECT_TRUE(tray_->calls.empty());
  EXPECT_FALSE(tray_->InTray());
  EXPECT_TRUE(fakes_.tray->visible);
}

TEST_F(Messages, Termination) {
  // Terminate Install asks the line runner to end and leaves the preset exit code 5 alone.
  Engine().EngineExitCode = 5;
  Run("Terminate Install", {});
  EXPECT_TRUE(lines_.endRequested);
  EXPECT_EQ(Engine().EngineExitCode, 5);

  lines_.endRequested = false;
  // An argument that is no number raises before the end is requested or the code is touched.
  EXPECT_THROW(Run("Terminate with Exit Code", {"soon"}), ConversionError);
  EXPECT_FALSE(lines_.endRequested);
  EXPECT_EQ(Engine().EngineExitCode, 5);

  script::SetVariable(Vars(), "CODE", "3010");
  // $CODE$ expands to 3010 before conversion, and the flag marks the exit code as set by the
  // script.
  Run("Terminate with Exit Code", {"$CODE$"});
  EXPECT_TRUE(lines_.endRequested);
  EXPECT_EQ(Engine().EngineExitCode, 3010);
  EXPECT_TRUE(Engine().ExitCodeSetByScript);
}

}  // namespace
}  // namespace wyx::exec
