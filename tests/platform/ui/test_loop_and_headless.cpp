// Event loop (posts, timers on a manual clock) and the headless backend driven by scripts.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/backend.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/journal.h"
#include "test_support.h"
#include "tests/support/temp_dir.h"

namespace wyx::ui {
namespace {

using testing::DialogForm;
using testing::ReadFile;

// The worker thread posts all three calls and is joined before anything runs, so the queue already
// holds them. ProcessOne(false) runs one call without waiting and returns true, and ProcessAll
// runs the rest in posting order. The last ProcessOne(false) finds the queue empty and returns
// false rather than blocking.
TEST(EventLoopTest, PostedCallsFromOtherThreadsRunInOrder) {
  EventLoop loop;
  std::vector<int> seen;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) loop.Post([&seen, i] { seen.push_back(i); });
  });
  t.join();
  EXPECT_TRUE(loop.ProcessOne(false));
  loop.ProcessAll();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(loop.ProcessOne(false));
}

TEST(EventLoopTest, BlockingWaitWakesOnAPostFromAnotherThread) {
  EventLoop loop;
  bool ran = false;
  std::thread t([&] { loop.Post([&] { ran = true; }); });
  // ProcessOne(true) may be entered before the other thread has posted, so it has to wait for the
  // post. `ran` is read only after join, once both threads are done with it.
  EXPECT_TRUE(loop.ProcessOne(true));
  t.join();
  EXPECT_TRUE(ran);
}

// Timers follow the clock set on the loop, not real time, so nothing is due until
// ManualClock::Advance moves it. In all, 99 + 1 + 1000 + 1000 = 2100 ms pass.
TEST(EventLoopTest, TimersOnAManualClock) {
  EventLoop loop;
  auto clock = std::make_shared<ManualClock>();
  loop.SetClock(clock);
  int a = 0, b = 0, never = 0;
  // The id is kept so SetTimerInterval can change this timer later.
  int ta = loop.AddTimer(100, [&] { ++a; });
  loop.AddTimer(250, [&] { ++b; });
  loop.AddTimer(0, [&] { ++never; });
  // At 99 ms the 100 ms timer is one millisecond short, so `a` stays 0. The next Advance(1) makes
  // it due exactly.
  clock->Advance(99);
  loop.ProcessAll();
  EXPECT_EQ(a, 0);
  clock->Advance(1);
  loop.ProcessAll();
  EXPECT_EQ(a, 1);
  clock->Advance(1000);  // missed ticks collapse into one
  loop.ProcessAll();
  EXPECT_EQ(a, 2);
  // At 1100 ms the 250 ms timer has passed four periods but has fired only once.
  EXPECT_EQ(b, 1);
  // Interval 0 stops timer `ta`, so another 1000 ms leaves `a` at 2. The zero-interval timer added
  // above has not fired in any of the 2100 ms.
  loop.SetTimerInterval(ta, 0);
  clock->Advance(1000);
  loop.ProcessAll();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(never, 0);
}

TEST(EventLoopTest, TimerComponentsFollowEnabledIntervalAndHandler) {
  auto clock = std::make_shared<ManualClock>();
  // This test uses the process-wide main loop, so the manual clock set here would stay in place
  // for later tests unless the last line puts a steady clock back.
  EventLoop::Main().SetClock(clock);
  DialogForm d;
  // While the form is loading, Interval and OnTimer are set, but 100 ms pass with no call. Only
  // Loaded() lets the timer start.
  d.form->SetLoading(true);
  Component& t = d.form->CreateComponent("TTimer", "Timer1", nullptr);
  t.SetInt("Interval", 50);
  t.BindEvent("OnTimer", "Timer1Timer");
  clock->Advance(100);
  EventLoop::Main().ProcessAll();
  EXPECT_TRUE(d.calls.empty()) << "no timer runs while loading";
  d.form->Loaded();
  // After Loaded, exactly one interval of 50 ms gives exactly one handler call.
  clock->Advance(50);
  EventLoop::Main().ProcessAll();
  EXPECT_EQ(d.calls.size(), 1u);
  t.SetBool("Enabled", false);
  clock->Advance(500);
  EventLoop::Main().ProcessAll();
  EXPECT_EQ(d.calls.size(), 1u);
  // Enabled again, but with Interval 0 no call comes, just as with the loop timer above.
  t.SetBool("Enabled", true);
  t.SetInt("Interval", 0);
  clock->Advance(500);
  EventLoop::Main().ProcessAll();
  EXPECT_EQ(d.calls.size(), 1u);
  EventLoop::Main().SetClock(std::make_shared<SteadyClock>());
}

// Each test journals to a file in its own temporary directory and uses the headless services and
// form backend, with the main loop on a manual clock. TearDown clears the journal path and the
// answer script and restores a steady clock, because all three are process-wide.
class HeadlessForms : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal::Process().SetPath(journal_);
    SetServices(HeadlessServices());
    SetFormBackend(MakeHeadlessFormBackend());
    clock_ = std::make_shared<ManualClock>();
    EventLoop::Main().SetClock(clock_);
  }
  void TearDown() override {
    Journal::Process().SetPath("");
    AnswerScript::Process().Load({});
    EventLoop::Main().SetClock(std::make_shared<SteadyClock>());
  }
  // Replaces the process-wide script of answer lines that the headless backend consumes.
  void Script(std::vector<std::string> lines) { AnswerScript::Process().Load(std::move(lines)); }
  wyx::test::TempDir temp_{"wyx_ui_forms"};
  // Built from temp_, which is declared above it and so is initialised first.
  std::string journal_ = (temp_ / "journal.txt").string();
  std::shared_ptr<ManualClock> clock_;
};

const char* kDialog = R"(object Dlg: TPoolTemplate
  Caption = 'Licence'
  object Edit1: TEdit
    MaxLength = 3
    OnChange = Edit1Change
  end
  object CheckBox1: TRzCheckBox
    Caption = 'I accept'
    OnClick = CheckBox1Click
  end
  object ListBox1: TListBox
    Items.Strings = ('Alpha' 'Beta')
    OnClick = ListBox1Click
  end
  object ComboBox1: TComboBox
    Items.Strings = ('One' 'Two')
    OnChange = ComboBox1Change
  end
  object Timer1: TTimer
    Interval = 1000
    OnTimer = Timer1Timer
  end
  object Next: TButton
    Caption = 'Next'
    Default = True
    ModalResult = 1
    OnClick = Button1Click
  end
  object Back: TButton
    Caption = 'Back'
    Enabled = False
    ModalResult = 7
  end
end
)";

// Each script line is consumed in turn while the modal form runs. "type Edit1 ab" gives one
// OnChange per character (two lines), and "wait 2500" gives a single Timer1 event from the 1000 ms
// timer. "click Back" is refused because Back starts disabled. A bad value or an unknown line is
// journaled as SCRIPTERROR and the script goes on. "click Next" closes the form with Next's
// ModalResult of 1.
TEST_F(HeadlessForms, ScriptDrivesAModalFormAndJournalsEvents) {
  DialogForm d;
  LoadDfm(*d.form, ParseDfmText(kDialog, "dlg.dfm"), "dlg.dfm");
  Script({"type Edit1 ab", "click checkbox1", "choose ListBox1 beta", "choose ComboBox1 #1", "wait 2500",
          "click Back", "set Edit1.Text=xyz", "set Edit1.MaxLength=oops", "bogus", "click Next"});
  EXPECT_EQ(d.form->ShowModal(), mrOk);
  EXPECT_EQ(d.form->FindComponent("Edit1")->Text(), "xyz");
  // "beta" matched the item Beta despite the case, giving index 1. "#1" chose the ComboBox item by
  // index, which is "Two".
  EXPECT_EQ(d.form->FindComponent("ListBox1")->GetProperty("ItemIndex"), "1");
  EXPECT_EQ(d.form->FindComponent("ComboBox1")->GetProperty("Text"), "Two");
  EXPECT_EQ(ReadFile(journal_),
            "FORM\tDlg\tLicence\tMODAL\n"
            "EVENT\tDlg\tEdit1\tOnChange\tEdit1Change\n"
            "EVENT\tDlg\tEdit1\tOnChange\tEdit1Change\n"
            "EVENT\tDlg\tCheckBox1\tOnClick\tCheckBox1Click\n"
            "EVENT\tDlg\tListBox1\tOnClick\tListBox1Click\n"
            "EVENT\tDlg\tComboBox1\tOnChange\tComboBox1Change\n"
            "EVENT\tDlg\tTimer1\tOnTimer\tTimer1Timer\n"
            "SCRIPTERROR\tclick Back\tBack is disabled or hidden\n"
            "EVENT\tDlg\tEdit1\tOnChange\tEdit1Change\n"
            "SCRIPTERROR\tset Edit1.MaxLength=oops\t'oops' is not a valid integer value\n"
            "SCRIPTERROR\tbogus\tunknown answer\n"
            "EVENT\tDlg\tNext\tOnClick\tButton1Click\n"
            "CLOSE\tDlg\t1\n");
  EXPECT_EQ(d.calls.back(), "Next.Button1Click");
}

// With an empty script, ShowModal takes the Default button Next and returns mrOk. Once no button
// is default, the form closes as by its close button, which gives mrCancel.
TEST_F(HeadlessForms, WithoutAnswersTheDefaultButtonThenTheCloseButton) {
  DialogForm d;
  LoadDfm(*d.form, ParseDfmText(kDialog, "dlg.dfm"), "dlg.dfm");
  EXPECT_EQ(d.form->ShowModal(), mrOk);
  d.form->FindComponent("Next")->SetBool("Default", false);
  EXPECT_EQ(d.form->ShowModal(), mrCancel);
}

// The handler bound to Next is replaced by one that opens a message box. "click Next" is consumed
// by the form and "yes" by the box inside the handler.
TEST_F(HeadlessForms, MessageBoxInsideAHandlerTakesTheNextLine) {
  DialogForm d;
  LoadDfm(*d.form, ParseDfmText(kDialog, "dlg.dfm"), "dlg.dfm");
  int answer = 0;
  d.form->PublishHandler("Button1Click", [&](Component&, EventArgs&) {
    answer = MessageBox(d.form->Handle(), "Are you sure you want to cancel?", "Setup", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  });
  Script({"click Next", "yes"});
  EXPECT_EQ(d.form->ShowModal(), mrOk);
  EXPECT_EQ(answer, IDYES);
  // 292 is the style as passed, MB_YESNO (4) | MB_ICONQUESTION (32) | MB_DEFBUTTON2 (256), and 6
  // is IDYES.
  EXPECT_NE(ReadFile(journal_).find("MESSAGEBOX\tSetup\tAre you sure you want to cancel?\t292\t6\n"), std::string::npos);
}

TEST_F(HeadlessForms, CloseQueryCanRefuseAndModelessFormsClose) {
  DialogForm d;
  LoadDfm(*d.form, ParseDfmText(kDialog, "dlg.dfm"), "dlg.dfm");
  int asked = 0;
  // The first query gives asked = 1, and 1 > 1 is false, so the first "close" is refused. The
  // second query is allowed, and "close no" ends the modal loop with mrNo.
  d.form->PublishHandler("FormCloseQuery", [&](Component&, EventArgs& a) { a.can_close = ++asked > 1; });
  d.form->BindEvent("OnCloseQuery", "FormCloseQuery");
  Script({"close", "close no"});
  EXPECT_EQ(d.form->ShowModal(), mrNo);
  EXPECT_EQ(asked, 2);
  // The form is shown modeless, so Show returns with the form still visible. The "close" line is
  // consumed only when PumpOne runs a step of the loop, after which the form is hidden.
  Script({"close"});
  d.form->Show();
  EXPECT_TRUE(d.form->IsVisible());
  EXPECT_TRUE(PumpOne(true));
  EXPECT_FALSE(d.form->IsVisible());
}

}  // namespace
}  // namespace wyx::ui
