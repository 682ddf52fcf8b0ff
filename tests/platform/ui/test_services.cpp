// Message box and the other UI services: button sets, defaults, journal lines, script answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "platform/ui/services.h"
#include "tests/support/temp_dir.h"

namespace wyx::ui {
namespace {

// Binary mode keeps line ends as written, so journal text compares byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test journals to a fresh file in its own temporary directory. The answer script is emptied
// before the headless services are installed.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = (dir_ / "journal.txt").string();
    Journal::Process().SetPath(journal_);
    AnswerScript::Process().Load({});
    SetServices(HeadlessServices());
  }
  void TearDown() override {
    Journal::Process().SetPath("");
  }
  wyx::test::TempDir temp_{"wyx_ui_services"};
  // Declared after temp_, so temp_ exists when this is initialised.
  const std::filesystem::path dir_ = temp_.path();
  std::string journal_;
};

// MB_DEFBUTTONn picks the n-th button of the set, and an n beyond the set falls back to the first
// button. An unrecognised type gives a lone OK.
TEST(MessageBoxFlags, ButtonsAndDefaults) {
  struct Case { unsigned style; std::vector<int> buttons; int def; };
  const Case cases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_RETRYCANCEL | MB_DEFBUTTON4, {IDRETRY, IDCANCEL}, IDRETRY},  // out of range: first
      {0x9, {IDOK}, IDOK},                                                // unknown type: OK
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxButtons(c.style), c.buttons) << c.style;
    EXPECT_EQ(MessageBoxDefault(c.style), c.def) << c.style;
  }
}

// An answer matches a button name with or without the ID prefix, ignoring case and surrounding
// blanks, or a button number. 8 is not accepted, and neither is a bare "ID" or a form command.
TEST(MessageBoxFlags, ParseAnswer) {
  EXPECT_EQ(ParseMessageBoxAnswer("yes"), IDYES);
  EXPECT_EQ(ParseMessageBoxAnswer("IDNO"), IDNO);
  EXPECT_EQ(ParseMessageBoxAnswer(" Cancel "), IDCANCEL);
  EXPECT_EQ(ParseMessageBoxAnswer("4"), IDRETRY);
  EXPECT_EQ(ParseMessageBoxAnswer("8"), std::nullopt);
  EXPECT_EQ(ParseMessageBoxAnswer("ID"), std::nullopt);
  EXPECT_EQ(ParseMessageBoxAnswer("click Button1"), std::nullopt);
}

// Tab, CR, LF and backslash become two-character escapes, so one entry stays on one tab-separated
// line. Unescaping restores the raw bytes.
TEST(JournalText, EscapesRoundTrip) {
  std::string raw = "a\tb\r\nc\\d";
  EXPECT_EQ(EscapeJournalText(raw), "a\\tb\\r\\nc\\\\d");
  EXPECT_EQ(UnescapeJournalText(EscapeJournalText(raw)), raw);
}

TEST_F(HeadlessTest, MessageBoxJournalsAndTakesScriptedAnswers) {
  // The script's comment line and blank line are skipped, and "messagebox Retry" is the prefixed
  // form of an answer.
  AnswerScript::Process().Load({"# the user", "no", "", "messagebox Retry", "Yes"});
  EXPECT_EQ(MessageBox(0, "Are you sure?\r\nReally", "Setup - Quorvane Wizard", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox(0, "Disk", "C", MB_RETRYCANCEL), IDRETRY);
  // "Yes" is not a button of an OK box: the box takes its default, the line is used up.
  EXPECT_EQ(MessageBox(0, "Done", "C", MB_OK), IDOK);
  // Script used up: the default button.
  EXPECT_EQ(MessageBox(0, "Q", "C", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // The columns are caption, escaped text, style and result. 36 is MB_YESNO (4) | MB_ICONQUESTION
  // (32) with IDNO (7), 5 is MB_RETRYCANCEL with IDRETRY (4), and 260 is MB_YESNO | MB_DEFBUTTON2
  // (256).
  EXPECT_EQ(ReadAll(journal_),
            "MESSAGEBOX\tSetup - Quorvane Wizard\tAre you sure?\\r\\nReally\t36\t7\n"
            "MESSAGEBOX\tC\tDisk\t5\t4\n"
            "MESSAGEBOX\tC\tDone\t0\t1\n"
            "MESSAGEBOX\tC\tQ\t260\t7\n");
}

// A line that is not an answer is left in the script for whatever reads it next, and the box takes
// its default, OK.
TEST_F(HeadlessTest, MessageBoxLeavesLinesMeantForOthers) {
  AnswerScript::Process().Load({"click Button1", "folder /tmp/x"});
  EXPECT_EQ(MessageBox(0, "t", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(AnswerScript::Process().Peek(), "click Button1");
}

// "folder cancel" gives nullopt. Once the script is used up, the browser returns the initial
// folder as if OK had been pressed. Each call journals the title, the initial folder and the
// result, which is empty on cancel.
TEST_F(HeadlessTest, FolderBrowserAndOtherServicesJournal) {
  AnswerScript::Process().Load({"folder C:\\Program Files\\App", "folder cancel"});
  auto& s = Services();
  EXPECT_EQ(s.folder_browser->BrowseForFolder(0, "Pick", ""), "C:\\Program Files\\App");
  EXPECT_EQ(s.folder_browser->BrowseForFolder(0, "Pick", "C:\\"), std::nullopt);
  EXPECT_EQ(s.folder_browser->BrowseForFolder(0, "Pick", "C:\\"), "C:\\");  // no answer: OK
  s.tray->ShowIcon(true);
  s.tray->ShowBalloon("T", "line1\nline2", BalloonIcon::Warning, 3000);
  s.taskbar->SetProgressState(1, TaskbarState::Paused);
  s.taskbar->SetProgressValue(1, 5, 10);
  s.sound->PlaySound("SystemHand");
  EXPECT_TRUE(s.shell->ShellOpen(0, "open", "http://example.invalid/", "", "", 1));
  // Backslashes and the newline appear escaped in the journal. The balloon's icon and timeout are
  // written as numbers.
  EXPECT_EQ(ReadAll(journal_),
            "FOLDERBROWSER\tPick\t\tC:\\\\Program Files\\\\App\n"
            "FOLDERBROWSER\tPick\tC:\\\\\t\n"
            "FOLDERBROWSER\tPick\tC:\\\\\tC:\\\\\n"
            "TRAYICON\tSHOW\n"
            "BALLOON\tT\tline1\\nline2\t2\t3000\n"
            "TASKBARSTATE\tPAUSED\n"
            "TASKBARVALUE\t5\t10\n"
            "SOUND\tSystemHand\n"
            "SHELLOPEN\topen\thttp://example.invalid/\t\t\t1\n");
}

// Queued answers are served first. Once they are used up, the YES/NO box gets IDYES, its first
// button, and each call is recorded with its owner. Install replaces the process-wide services, so
// the last line puts the headless ones back.
TEST(FakeServicesTest, InstalledFakesAnswer) {
  FakeServices fakes;
  fakes.message_box->answers = {IDCANCEL};
  fakes.Install();
  EXPECT_EQ(MessageBox(7, "x", "y", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(7, "x", "y", MB_YESNO), IDYES);
  ASSERT_EQ(fakes.message_box->calls.size(), 2u);
  EXPECT_EQ(fakes.message_box->calls[0].owner, 7u);
  SetServices(HeadlessServices());
}

}  // namespace
}  // namespace wyx::ui

namespace wyx::ui {
namespace {

// WYX_UI picks the backend whatever the display says. Without it, a display gives Qt unless
// QT_QPA_PLATFORM is offscreen, and no display gives headless. WAYLAND_DISPLAY is unset during the
// cases so that only DISPLAY counts, and all four variables are restored at the end.
TEST(BackendChoice, FollowsTheEnvironment) {
  struct Case { const char* ui; const char* display; const char* qpa; BackendKind kind; };
  const Case cases[] = {
      {"headless", ":0", nullptr, BackendKind::Headless},
      {"qt", nullptr, "offscreen", BackendKind::Qt},
      {nullptr, ":0", nullptr, BackendKind::Qt},
      {nullptr, ":0", "offscreen", BackendKind::Headless},
      {nullptr, nullptr, nullptr, BackendKind::Headless},
  };
  // The values are copied into strings because a later setenv or unsetenv may invalidate the
  // pointer getenv returned.
  auto keep = [](const char* n) { const char* v = std::getenv(n); return v ? std::optional<std::string>(v) : std::nullopt; };
  auto ui = keep("WYX_UI"), display = keep("DISPLAY"), wayland = keep("WAYLAND_DISPLAY"), qpa = keep("QT_QPA_PLATFORM");
  auto put = [](const char* n, const char* v) { v ? ::setenv(n, v, 1) : ::unsetenv(n); };
  ::unsetenv("WAYLAND_DISPLAY");
  for (const auto& c : cases) {
    put("WYX_UI", c.ui);
    put("DISPLAY", c.display);
    put("QT_QPA_PLATFORM", c.qpa);
    EXPECT_EQ(ChosenBackend(), c.kind) << (c.ui ? c.ui : "-") << " " << (c.display ? c.display : "-");
  }
  put("WYX_UI", ui ? ui->c_str() : nullptr);
  put("DISPLAY", display ? display->c_str() : nullptr);
  put("WAYLAND_DISPLAY", wayland ? wayland->c_str() : nullptr);
  put("QT_QPA_PLATFORM", qpa ? qpa->c_str() : nullptr);
}

}  // namespace
}  // namespace wyx::ui
