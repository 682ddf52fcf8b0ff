// The retry forms over the headless model: their texts, the answers read back, the minute after
// which two of them answer by themselves (on a manual clock), the paused progress while one is
// up, the masked password and the placement on the owner's window.
#include <gtest/gtest.h>

#include "engine/script/message_table.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "tests/support/temp_dir.h"
#include "wizard/retry_forms.h"

namespace wyx::wizard {
namespace {

// Each test gets a fresh journal file in its own temp dir, a manual clock on the main event loop,
// and a RetryFormSet whose pause callback appends every flag it receives to pauses.
struct RetryForms : ::testing::Test {
  wyx::test::TempDir dir;
  ui::FakeServices fakes;
  std::string journal;
  std::vector<bool> pauses;
  std::unique_ptr<RetryFormSet> forms;
  void SetUp() override {
    journal = (dir / "journal.txt").string();
    ui::Journal::Process().SetPath(journal);
    ui::EventLoop::Main().SetClock(std::make_shared<ui::ManualClock>());
    forms = std::make_unique<RetryFormSet>([this](bool p) { pauses.push_back(p); }, fakes.AsServices());
  }
  // The journal path, the answer script and the clock are process-wide, so TearDown puts back an
  // empty path, an empty script and the steady clock for whatever test runs next.
  void TearDown() override {
    ui::Journal::Process().SetPath("");
    ui::AnswerScript::Process().Load({});
    ui::EventLoop::Main().SetClock(std::make_shared<ui::SteadyClock>());
  }
  // The loaded lines replace any earlier script; the forms take them in order as the user's
  // actions.
  void Script(std::vector<std::string> lines) { ui::AnswerScript::Process().Load(std::move(lines)); }
  std::string Journalled() { return wyx::test::ReadFile(journal); }
};

// Each case feeds RetryDownloadEx a script and checks three things: the returned code, the flag
// written back through the reference, and the first script line left unconsumed.
TEST_F(RetryForms, TheResumeFormAnswersWithTheChoiceMadeOrShown) {
  struct Case {
    std::vector<std::string> script;
    bool resumeIn;
    int result;
    bool resume;
    std::string left = "";  // the line the form left unread
  };
  const Case cases[] = {
      {{"click BitBtn1"}, true, 1, true},
      {{"click NewCopy", "click BitBtn1"}, true, 1, false},
      {{"click BitBtn2"}, true, 2, true},
      {{"close"}, true, 2, true},                      // the close button cancels
      {{"wait 60000", "click BitBtn2"}, true, 1, true, "click BitBtn2"},  // nobody answered: go on
      {{"click NewCopy", "wait 60000", "click BitBtn2"}, true, 1, false, "click BitBtn2"},
      {{"wait 59999", "click BitBtn2"}, true, 2, true},  // a second early: still the user's
      {{"click BitBtn1"}, false, 1, false},            // the last choice stays shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.front());
    Script(c.script);
    // The flag is read as well as written: "click BitBtn1" with resumeIn false gives false, so the
    // checkbox starts from the caller's value and "click NewCopy" flips true to false.
    bool resume = c.resumeIn;
    EXPECT_EQ(forms->RetryDownloadEx(0, resume), c.result);
    EXPECT_EQ(resume, c.resume);
    // Peek reads the next line without taking it; an empty script gives "". After "wait 60000" the
    // form has already answered 1, so "click BitBtn2" stays unread, while 59999 ms leaves it for
    // the user.
    EXPECT_EQ(ui::AnswerScript::Process().Peek().value_or(""), c.left);
  }
}

TEST_F(RetryForms, TheExtractionFormAnswersAFreshDownloadWhenLeftAlone) {
  struct Case {
    std::vector<std::string> script;
    int result;
    bool download;
    std::string left = "";
  };
  const Case cases[] = {
      {{"click BitBtn1"}, 1, true},
      {{"click Extract", "click BitBtn1"}, 1, false},
      {{"click Extract", "wait 60000", "click BitBtn2"}, 1, true, "click BitBtn2"},  // the time-out checks Download
      {{"click BitBtn2"}, 2, true},
      {{"close"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.front());
    Script(c.script);
    // The form ignores the initial false: "click BitBtn1" alone still returns true. Download is
    // checked by default, "click Extract" unchecks it, and the time-out checks it again.
    bool download = false;
    EXPECT_EQ(forms->RetryExtract(0, download), c.result);
    EXPECT_EQ(download, c.download);
    EXPECT_EQ(ui::AnswerScript::Process().Peek().value_or(""), c.left);
  }
}

TEST_F(RetryForms, TheProxyFormWaitsForTheUserAndGivesBackTheFourSettings) {
  // Two full minutes of waiting do not close this form, unlike the other two. "set" replaces the
  // whole Server text, "type" appends to the empty port, and User and Password keep their passed
  // values.
  Script({"wait 60000", "wait 60000", "set Server.Text=proxy.example", "type Port 8080", "click BitBtn1"});
  std::string server = "old", port, user = "ann", password = "pw";
  EXPECT_EQ(forms->RetryDownload(0, server, port, user, password), 6);
  EXPECT_EQ(server, "proxy.example");
  EXPECT_EQ(port, "8080");
  EXPECT_EQ(user, "ann");
  EXPECT_EQ(password, "pw");
  // The cancel button and the close box both give 7, against 6 for BitBtn1.
  for (const auto& [line, result] : {std::pair{"click BitBtn2", 7}, std::pair{"close", 7}}) {
    Script({line});
    EXPECT_EQ(forms->RetryDownload(0, server, port, user, password), result) << line;
  }
}

TEST_F(RetryForms, ThePasswordIsMaskedAndNeverJournalled) {
  auto form = CreateRetryForm("TwyxProxy");
  // Only Password gets the "*" mask; the other three edit fields have an empty PasswordChar.
  EXPECT_EQ(form->FindComponent("Password")->GetString("PasswordChar"), "*");
  for (const char* clear : {"Server", "Port", "User"})
    EXPECT_EQ(form->FindComponent(clear)->GetString("PasswordChar"), "") << clear;
  Script({"type Password Tr0ub4dor", "click BitBtn1"});
  std::string server, port, user, password = "correct-horse";
  EXPECT_EQ(forms->RetryDownload(0, server, port, user, password), 6);
  // Typing appends to the text the field was filled with, so the result is the old password
  // followed by the typed one.
  EXPECT_EQ(password, "correct-horseTr0ub4dor");
  const std::string j = Journalled();
  // The journal names the form without the leading T of "TwyxProxy". Neither the initial password
  // nor the typed one appears in it.
  EXPECT_NE(j.find("FORM\twyxProxy\tRetry Download?\tMODAL"), std::string::npos);
  EXPECT_EQ(j.find("correct-horse"), std::string::npos);
  EXPECT_EQ(j.find("Tr0ub4dor"), std::string::npos);
}

TEST_F(RetryForms, TheProgressIsPausedWhileEachFormIsUp) {
  bool flag = true;
  std::string s, p, u, w;
  Script({"click BitBtn1", "click BitBtn1", "click BitBtn1"});
  forms->RetryDownloadEx(0, flag);
  forms->RetryDownload(0, s, p, u, w);
  forms->RetryExtract(0, flag);
  // Each call brackets its form with true then false, so three calls give six entries in call
  // order.
  EXPECT_EQ(pauses, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(RetryForms, TheTextsComeFromTheMessageTable) {
  script::TMessageTable& table = script::Messages();
  const script::TMessageTable saved = table;
  table.msgRetryExtractCaption = "Entpacken wiederholen?";
  table.msgExtractAgain = "Erneut &entpacken";
  table.msgButtonCancel = "Abbrechen";
  auto form = CreateRetryForm("TwyxExtract");
  Script({"click BitBtn2"});
  form->ShowModal();
  // The table is put back before any check, so the asserted captions are the ones the form took
  // when it was built, and later tests see the original texts.
  table = saved;
  EXPECT_EQ(form->GetString("Caption"), "Entpacken wiederholen?");
  EXPECT_EQ(form->FindComponent("Extract")->GetString("Caption"), "Erneut &entpacken");
  EXPECT_EQ(form->FindComponent("BitBtn2")->GetString("Caption"), "Abbrechen");
  EXPECT_EQ(form->FindComponent("Label1")->GetString("Caption"), saved.msgRetryExtractQuestion);
  // The timer runs only while the form is up.
  EXPECT_FALSE(form->FindComponent("Timer")->GetBool("Enabled"));
  // An unknown form class name throws instead of returning null.
  EXPECT_THROW(CreateRetryForm("TwyxNoSuchForm"), std::invalid_argument);
}

TEST_F(RetryForms, AFormIsCentredOnItsOwnerOrElseOnTheScreen) {
  ui::Form owner;
  owner.SetInt("Left", 100);
  owner.SetInt("Top", 50);
  owner.SetInt("Width", 600);
  owner.SetInt("Height", 400);
  ui::ScreenInfo screen;
  screen.width = 1280;
  screen.height = 1024;
  auto form = CreateRetryForm("TwyxProxyEx");
  const std::int64_t w = form->GetInt("Width"), h = form->GetInt("Height");
  PlaceRetryForm(*form, owner.Handle(), screen);
  // Centring divides with integer truncation: for a form 377 wide, Left would be 100 + 223 / 2 =
  // 211.
  EXPECT_EQ(form->GetInt("Left"), 100 + (600 - w) / 2);
  EXPECT_EQ(form->GetInt("Top"), 50 + (400 - h) / 2);
  // A handle that is not a window of ours makes PlaceRetryForm centre on the given 1280 x 1024
  // screen instead.
  PlaceRetryForm(*form, owner.Handle() + 1000, screen);  // no window of ours
  EXPECT_EQ(form->GetInt("Left"), (1280 - w) / 2);
  EXPECT_EQ(form->GetInt("Top"), (1024 - h) / 2);
}

}  // namespace
}  // namespace wyx::wizard
