// The dialog engine over the headless model: loading and reloading, placement, showing in
// silent runs, the progress refresh and the worker side's publication.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/variable_manager.h"
#include "engine/script/wizard_caption.h"
#include "platform/ui/backend.h"
#include "platform/ui/fake_services.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"
#include "wizard/dialog_engine.h"

namespace wyx::wizard {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary root, a setup run over it, fake UI services and a dialog engine
// initialised on C:\Support\. Members are destroyed in reverse order, so dir, which holds the
// files, goes last.
struct EngineFixture : ::testing::Test {
  wyx::test::TempDir dir;
  std::shared_ptr<win::Root> root;
  ui::FakeServices fakes;
  std::unique_ptr<exec::SetupRun> run;
  std::unique_ptr<DialogEngine> engine;

  void SetUp() override {
    root = std::make_shared<win::Root>(dir.path());
    run = std::make_unique<exec::SetupRun>(exec::Ports{}, root);
    // The placement test's expected numbers come from this screen: a 300×200 form centres at (1000
    // - 300) / 2 = 350 and (800 - 200) / 2 = 300.
    fakes.screen->info.width = 1000;
    fakes.screen->info.height = 800;
    engine = std::make_unique<DialogEngine>(fakes.AsServices());
    // The Windows folder is mapped into the temporary root and made before InitDialogs receives
    // it.
    fs::create_directories(*root->files().ToHostPath("C:\\Support"));
    engine->InitDialogs(*run, "C:\\Support\\");
  }
  // The engine is released first, while the run and the fake services it was built from still
  // exist.
  void TearDown() override { engine.reset(); }

  // C:\Support\NAME.dfm with a caption, a size and `body`.
  std::string Dfm(const std::string& name, const std::string& caption, int width = 300, const std::string& body = "") {
    // The name is also the object name in the designer text. So Dfm("One", "first") writes "object
    // One: TPoolTemplate" with Caption 'first', Width 300 and Height 200, then `body`, then "end".
    const std::string path = "C:\\Support\\" + name + ".dfm";
    wyx::test::WriteFile(*root->files().ToHostPath(path),
                         "object " + name + ": TPoolTemplate\n  Caption = '" + caption + "'\n  Width = " +
                             std::to_string(width) + "\n  Height = 200\n" + body + "end\n");
    // An empty rule file sits beside every designer file. The missing-rule test shows that a load
    // fails without it.
    wyx::test::WriteFile(*root->files().ToHostPath(path + ".wyxf"), "");
    return path;
  }
  // Reads through script::GetVariable, so a test sees the value a script would see.
  std::string Var(const char* name) { return script::GetVariable(run->variables, name); }
};

// A second load under the same name in other letter case replaces the single entry. The engine's
// current dialog name and handle are cleared, because they referred to the old form.
TEST_F(EngineFixture, ReloadingADialogReplacesItAndForgetsEveryReferenceToTheOldForm) {
  engine->LoadDialog("page", Dfm("One", "first"));
  std::string clicked;
  engine->BindDialog("page");
  const auto handle = engine->ShowDialog("PAGE", clicked, false);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(engine->CurrentDialogHandle(), ui::WindowHandle(handle));
  // The address is kept only for comparison; the old form is never used through it after the
  // reload.
  ui::Form* old = &engine->Find("page")->Form();

  engine->LoadDialog("Page", Dfm("Two", "second"));
  EXPECT_EQ(engine->DialogCount(), 1u);  // one entry whatever the letter case
  EXPECT_NE(&engine->Find("PAGE")->Form(), old);
  EXPECT_EQ(engine->CurrentDialogName(), "");
  EXPECT_EQ(engine->CurrentDialogHandle(), 0u);
  // The new form was never bound: unbinding it does nothing; hiding and showing use the new one.
  engine->UnbindDialog("page");
  engine->HideDialog("page");
  engine->BindDialog("page");
  engine->ShowDialog("page", clicked, false);
  EXPECT_TRUE(engine->Find("page")->Form().IsVisible());
  // The suffix shows the form went through BindDialog and ShowDialog. The unbound form in the
  // silent test keeps its plain caption.
  EXPECT_EQ(engine->Find("page")->Form().GetString("Caption"), "second - Quorvane Wizard");
}

// The error must name the Windows path of the rule file and never the host folder of the temporary
// root.
TEST_F(EngineFixture, AMissingRuleFileFailsTheLoadNamingItsWindowsPath) {
  const std::string dfm = Dfm("One", "first");
  fs::remove(*root->files().ToHostPath(dfm + ".wyxf"));
  try {
    engine->LoadDialog("page", dfm);
    ADD_FAILURE() << "loaded";
  } catch (const exec::ScriptRuntimeError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("C:\\Support\\One.dfm.wyxf"), std::string::npos) << what;
    EXPECT_EQ(what.find(dir.path().string()), std::string::npos) << what;
  }
  // A failed load adds no entry under the name.
  EXPECT_FALSE(engine->HasDialog("page"));
}

// Each kind of designer-file failure throws DialogError whose message starts with the Windows
// path; rfind(bad, 0) == 0 is the starts-with test.
TEST_F(EngineFixture, DesignerFileErrorsNameItsWindowsPath) {
  const std::string bad = "C:\\Support\\Bad.dfm";
  struct Case {
    const char* what;
    const char* content;  // null: no file
  } cases[] = {{"missing", nullptr}, {"damaged", "object Bad: TPoolTemplate\n  object X: TNoSuchClass\n  end\nend\n"},
               {"unparsable", "object Bad: TPoolTemplate\n  Width = \nend\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path host = *root->files().ToHostPath(bad);
    // Removed at the start of every round, so the "missing" case has no file and the other cases
    // write theirs fresh.
    fs::remove(host);
    if (c.content) wyx::test::WriteFile(host, c.content);
    try {
      engine->LoadDialog("page", bad);
      ADD_FAILURE() << "loaded";
    } catch (const DialogError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(bad, 0), 0u) << what;
      EXPECT_EQ(what.find(dir.path().string()), std::string::npos) << what;
    }
  }
}

// A failed load over an existing name keeps the old form at the same address, and a failed load
// under a new name adds nothing.
TEST_F(EngineFixture, ADamagedDesignerFileLeavesTheLoadedDialogAsItWas) {
  engine->LoadDialog("page", Dfm("One", "first"));
  ui::Form* kept = &engine->Find("page")->Form();
  const std::string bad = "C:\\Support\\Bad.dfm";
  wyx::test::WriteFile(*root->files().ToHostPath(bad), "object Bad: TPoolTemplate\n  object X: TNoSuchClass\n  end\nend\n");
  EXPECT_THROW(engine->LoadDialog("page", bad), DialogError);
  EXPECT_THROW(engine->LoadDialog("other", "C:\\Support\\Missing.dfm"), DialogError);
  EXPECT_EQ(&engine->Find("page")->Form(), kept);
  EXPECT_FALSE(engine->HasDialog("other"));
}

// The first dialog shown is centred at 350, 300. After it is moved to 10, 20, B (also 300 wide)
// takes that place. C, at 500 wide, is centred again at (1000 - 500) / 2 = 250.
TEST_F(EngineFixture, TheFirstDialogIsCentredAndOneOfTheSameSizeKeepsThePlace) {
  engine->LoadDialog("1", Dfm("A", "a"));
  engine->LoadDialog("2", Dfm("B", "b"));
  engine->LoadDialog("3", Dfm("C", "c", 500));
  std::string clicked;
  engine->ShowDialog("1", clicked, false);
  ui::Form& a = engine->Find("1")->Form();
  EXPECT_EQ(a.GetInt("Left"), (1000 - 300) / 2);
  EXPECT_EQ(a.GetInt("Top"), (800 - 200) / 2);
  a.SetInt("Left", 10);  // the user drags it
  a.SetInt("Top", 20);
  engine->HideDialog("1");
  engine->ShowDialog("2", clicked, false);
  EXPECT_EQ(engine->Find("2")->Form().GetInt("Left"), 10);
  EXPECT_EQ(engine->Find("2")->Form().GetInt("Top"), 20);
  EXPECT_FALSE(a.IsVisible());
  engine->ShowDialog("3", clicked, false);
  EXPECT_EQ(engine->Find("3")->Form().GetInt("Left"), (1000 - 500) / 2);
  EXPECT_FALSE(engine->Find("2")->Form().IsVisible());  // the transition hid the previous one
}

// With SilentMode set, ShowDialog returns 6 with the flag true and 0 with it false, clears
// `clicked`, and makes no form visible. Binding leaves the caption unchanged.
TEST_F(EngineFixture, ASilentRunTouchesNoFormAndStillCopiesTheCancel) {
  engine->LoadDialog("1", Dfm("A", "a"));
  run->engine.SilentMode = true;
  std::string clicked = "stale";
  engine->BindDialog("1");
  EXPECT_EQ(engine->ShowDialog("1", clicked, true), 6);
  EXPECT_EQ(clicked, "");
  EXPECT_EQ(engine->ShowDialog("1", clicked, false), 0);
  EXPECT_FALSE(engine->Find("1")->Form().IsVisible());
  EXPECT_EQ(engine->Find("1")->Form().GetString("Caption"), "a");  // never bound
  // The refresh copies ZELK_IsCancelled into ZELK_thCancelled and returns true even in a silent
  // run.
  script::AssignVariable(run->variables, "ZELK_IsCancelled", "TRUE", "test");
  EXPECT_TRUE(engine->RefreshProgress("x", true, 0, 0, 0));
  EXPECT_EQ(Var("ZELK_thCancelled"), "TRUE");
}

// The question's caption is built from TITLE at each click, so the second click shows "Keyrook 2"
// although the form was loaded before either title.
TEST_F(EngineFixture, TheCancelQuestionTakesTheCaptionAsItStandsWhenAsked) {
  // The dialogs were made before the script gave its title.
  engine->LoadDialog("1", Dfm("A", "a", 300, "  object Cancel: TButton\n    Tag = 3\n  end\n"));
  std::string clicked;
  engine->BindDialog("1");
  engine->ShowDialog("1", clicked, false);
  // Two answers, one per click; IDNO keeps the dialog up, so the second click asks again.
  fakes.message_box->answers = {ui::IDNO, ui::IDNO};
  script::AssignVariable(run->variables, "TITLE", "Keyrook", "test");
  ui::RunAnswerLine(engine->Find("1")->Form(), "click Cancel");
  script::AssignVariable(run->variables, "TITLE", "Keyrook 2", "test");
  ui::RunAnswerLine(engine->Find("1")->Form(), "click Cancel");
  ASSERT_EQ(fakes.message_box->calls.size(), 2u);
  EXPECT_EQ(fakes.message_box->calls[0].text, "Are you sure you want to cancel?");
  EXPECT_EQ(fakes.message_box->calls[0].caption, script::WizardCaption("Keyrook", false));
  EXPECT_EQ(fakes.message_box->calls[1].caption, script::WizardCaption("Keyrook 2", false));
  EXPECT_NE(fakes.message_box->calls[1].caption, "");
}

// An unknown name makes ShowDialog throw with the name in the message, while HideDialog ignores
// it.
TEST_F(EngineFixture, AnUnknownDialogIsAnErrorNamingIt) {
  std::string clicked;
  try {
    engine->ShowDialog("12", clicked, true);
    FAIL();
  } catch (const exec::ScriptRuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("12"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(engine->HideDialog("12"));
}

// Numbers past the 32-bit signed range are scaled. Position 2147483648 of 4294967296 is shown as
// 2097152 of 4194304, both divided by 1024. A maximum of 2147483647 fits and is shown unchanged.
TEST_F(EngineFixture, ProgressReachesTheBarsScaledAboveTwoGigabytes) {
  engine->LoadDialog("1", Dfm("P", "p", 300,
                              "  object Bar: TProgressBar\n    Tag = 1\n  end\n"
                              "  object Pct: TProgressBar\n    Tag = 100\n    Hint = 'DONE'\n  end\n"
                              "  object Status: TStaticText\n    Tag = 1\n  end\n"));
  std::string clicked;
  engine->BindDialog("1");
  engine->ShowDialog("1", clicked, false);
  // Pct's Hint names DONE, so its position follows that variable (42) and not the refresh
  // arguments.
  script::DefineVariable(run->variables, "DONE", "42", "test");
  ui::Form& f = engine->Find("1")->Form();
  struct Case {
    std::int64_t position, maximum, shownPosition, shownMaximum;
  } cases[] = {{2147483648LL, 4294967296LL, 2097152, 4194304}, {1000, 2147483647LL, 1000, 2147483647LL}};
  for (const auto& c : cases) {
    engine->RefreshProgress("copying", false, c.position, c.maximum, 0);
    EXPECT_EQ(f.FindComponent("Bar")->GetInt("Max"), c.shownMaximum);
    EXPECT_EQ(f.FindComponent("Bar")->GetInt("Position"), c.shownPosition);
  }
  EXPECT_EQ(f.FindComponent("Pct")->GetInt("Position"), 42);
  EXPECT_EQ(f.FindComponent("Status")->GetString("Caption"), "copying");
  EXPECT_EQ(fakes.taskbar->state, ui::TaskbarState::Normal);
  // The taskbar keeps the total of the last refresh, the unscaled 2147483647.
  EXPECT_EQ(fakes.taskbar->total, 2147483647u);

  // The worker side publishes into the worker variables; "$ZELK$" shows them.
  exec::PublishThreadProgress(run->variables, "half", 50, 100, 0);
  engine->RefreshProgress("$ZELK$", false, 0, 0, 0);
  EXPECT_EQ(f.FindComponent("Bar")->GetInt("Position"), 50);
  EXPECT_EQ(f.FindComponent("Status")->GetString("Caption"), "half");
}

TEST_F(EngineFixture, AMarqueeModeRunsTheBarByItselfAndTheNormalModeGivesItsPositionBack) {
  engine->LoadDialog("1", Dfm("P", "p", 300,
                              "  object Bar: TProgressBar\n    Tag = 1\n  end\n"
                              "  object G: TGauge\n    Tag = 1\n  end\n"));
  std::string clicked;
  engine->BindDialog("1");
  engine->ShowDialog("1", clicked, false);
  ui::Component& bar = *engine->Find("1")->Form().FindComponent("Bar");
  run->variables.SetValue("PROGRESSMODE", "MARQUEE");
  // Captured so the marquee refresh can be shown to leave the position untouched.
  const std::int64_t before = bar.GetInt("Position");
  engine->RefreshProgress("waiting", false, 30, 100, 0);
  EXPECT_EQ(bar.GetString("Style"), "pbstMarquee");
  EXPECT_EQ(bar.GetInt("MarqueeInterval"), 100);
  EXPECT_EQ(bar.GetInt("Position"), before) << "a marquee takes no position";
  EXPECT_EQ(fakes.taskbar->state, ui::TaskbarState::Indeterminate);
  // Clearing PROGRESSMODE returns the bar to the normal style, and the same position of 30 now
  // reaches it.
  run->variables.SetValue("PROGRESSMODE", "");
  engine->RefreshProgress("copying", false, 30, 100, 0);
  EXPECT_EQ(bar.GetString("Style"), "pbstNormal");
  EXPECT_EQ(bar.GetInt("Position"), 30);
  // A gauge takes the low 32 bits of the numbers, unscaled.
  ui::Component& gauge = *engine->Find("1")->Form().FindComponent("G");
  // 4294967296 + 7 and 4294967296 + 9 keep only their low 32 bits on a gauge: 7 and 9.
  engine->RefreshProgress("copying", false, 4294967296LL + 7, 4294967296LL + 9, 0);
  EXPECT_EQ(gauge.GetInt("MaxValue"), 9);
  EXPECT_EQ(gauge.GetInt("Progress"), 7);
}

// SetProgressPaused fixes the taskbar state, and later refreshes must neither change it nor pass
// through another state. Meanwhile the completed count and the bar position still follow each
// refresh.
TEST_F(EngineFixture, TheRefreshKeepsAPausedOrFailedStateOnTheTaskbar) {
  engine->LoadDialog("1", Dfm("P", "p", 300, "  object Bar: TProgressBar\n    Tag = 1\n  end\n"));
  std::string clicked;
  engine->BindDialog("1");
  engine->ShowDialog("1", clicked, false);
  ui::Component& bar = *engine->Find("1")->Form().FindComponent("Bar");
  // A question or retry form is up while the one-second refresh goes on.
  struct Case {
    bool paused, error;
    ui::TaskbarState state;
  } cases[] = {{true, false, ui::TaskbarState::Paused},
               {true, true, ui::TaskbarState::Error},
               {false, false, ui::TaskbarState::Normal}};
  int position = 10;
  for (const auto& c : cases) {
    engine->SetProgressPaused(c.paused, c.error);
    EXPECT_EQ(fakes.taskbar->state, c.state);
    // Cleared so the loop below checks only the states set by this one refresh.
    fakes.taskbar->states.clear();
    // ++position gives 11, 12 and 13 across the three rounds. Each refresh carries a new value, so
    // the completed count and Position prove it ran.
    engine->RefreshProgress("copying", false, ++position, 100, 0);
    EXPECT_EQ(fakes.taskbar->state, c.state) << position;
    // Never another state in between: the button does not blink back to normal each second.
    for (ui::TaskbarState s : fakes.taskbar->states) EXPECT_EQ(s, c.state) << position;
    EXPECT_EQ(fakes.taskbar->completed, std::uint64_t(position));
    EXPECT_EQ(bar.GetInt("Position"), position);
  }
  // The mode a script writes itself counts the same.
  for (const char* mode : {"PAUSE", "ERROR"}) {
    run->variables.SetValue("PROGRESSMODE", mode);
    engine->RefreshProgress("copying", false, 50, 100, 0);
    EXPECT_EQ(fakes.taskbar->state, std::string(mode) == "PAUSE" ? ui::TaskbarState::Paused : ui::TaskbarState::Error);
  }
}

// The refresh applies the dialog's rules as a user's change would: what a rule writes into a
// bound edit reaches its variable.
TEST_F(EngineFixture, ARuleAppliedByTheRefreshWritesThroughABoundEdit) {
  const std::string dfm = Dfm("P", "p", 300,
                              "  object Status: TStaticText\n    Tag = 1\n  end\n"
                              "  object Edit1: TEdit\n    Hint = 'STAGE'\n  end\n");
  // A single rule line ending in CRLF. The refresh text becomes Status.Caption, and only "done"
  // makes the rule write Edit1.Text.
  wyx::test::WriteFile(*root->files().ToHostPath(dfm + ".wyxf"),
                       "IF (Status.Caption = done)  THEN  Edit1.Text := finished;\r\n");
  engine->LoadDialog("1", dfm);
  run->variables.SetValue("STAGE", "started");
  std::string clicked;
  engine->BindDialog("1");
  engine->ShowDialog("1", clicked, false);
  engine->RefreshProgress("copying", false, 10, 100, 0);
  // After "copying" the condition is false, so the bound variable keeps "started".
  EXPECT_EQ(Var("STAGE"), "started");
  engine->RefreshProgress("done", false, 100, 100, 0);
  EXPECT_EQ(engine->Find("1")->Form().FindComponent("Edit1")->GetString("Text"), "finished");
  // Edit1's Hint STAGE binds it, so the text the rule wrote reaches the variable.
  EXPECT_EQ(Var("STAGE"), "finished");
}

TEST_F(EngineFixture, AHeartbeatChangesOnlyTheTick) {
  exec::PublishThreadProgress(run->variables, "text", 5, 10, 1);
  // "$IGNORE$" with -1 leaves progress, maximum, minimum and text as the first call set them. Only
  // the tick is written.
  exec::PublishThreadProgress(run->variables, "$IGNORE$", -1, 0, 0);
  EXPECT_EQ(Var("ZELK_thProgress"), "5");
  EXPECT_EQ(Var("ZELK_thMax"), "10");
  EXPECT_EQ(Var("ZELK_thMin"), "1");
  EXPECT_EQ(Var("ZELK_thProgressText"), "text");
  EXPECT_FALSE(Var("ZELK_LastDelegateTick").empty());
}

// --- the tray ---

// Page A on screen goes into the tray with the icon shown, as the System Tray command does it;
// then page B is displayed (modeless: the script goes on).
struct TrayFixture : EngineFixture {
  // Pointers into the engine's entries, valid while neither dialog is reloaded.
  ui::Form* a = nullptr;
  ui::Form* b = nullptr;
  ui::WindowHandle first = 0;
  void SetUp() override {
    EngineFixture::SetUp();
    engine->LoadDialog("1", Dfm("A", "a"));
    engine->LoadDialog("2", Dfm("B", "b"));
    a = &engine->Find("1")->Form();
    b = &engine->Find("2")->Form();
    std::string clicked;
    engine->ShowDialog("1", clicked, false);
    // Without an icon, a wizard hidden into the tray could not be brought back.
    EXPECT_FALSE(engine->TrayAvailable()) << "no icon yet: nothing could bring the wizard back";
    engine->ShowTrayIcon("Keyrook");
    EXPECT_TRUE(engine->TrayAvailable());
    // Page A's handle, kept for the restore test after page B has replaced it.
    first = engine->CurrentDialogHandle();
    engine->HideWindow(first);
    engine->SetInTray(true);
    engine->ShowDialog("2", clicked, false);
  }
};

// B shown while in the tray stays pending and hidden. A release alone does nothing; a press then
// release shows B, leaves the tray, clears the pending dialog and makes B's handle current.
TEST_F(TrayFixture, ADialogShownWhileTheWizardSitsInTheTrayComesOnScreenOnlyAtATrayClick) {
  EXPECT_TRUE(fakes.tray->visible);
  EXPECT_EQ(fakes.tray->tip, "Keyrook");
  EXPECT_FALSE(a->IsVisible());
  EXPECT_FALSE(b->IsVisible());
  EXPECT_EQ(engine->PendingDialog(), engine->Find("2"));
  fakes.tray->Deliver(ui::TrayMessage::LeftUp);  // a release alone is no click
  EXPECT_FALSE(b->IsVisible());

  fakes.tray->Deliver(ui::TrayMessage::LeftDown);
  fakes.tray->Deliver(ui::TrayMessage::LeftUp);
  EXPECT_TRUE(b->IsVisible());
  EXPECT_FALSE(a->IsVisible());
  EXPECT_FALSE(engine->InTray());
  EXPECT_EQ(engine->PendingDialog(), nullptr);
  EXPECT_EQ(engine->CurrentDialogHandle(), b->Handle());
}

TEST_F(TrayFixture, TheScriptsRestoreShowsTheDialogDisplayedMeanwhileAndNotTheOneItReplaced) {
  // System Tray's restore: the window of DialogHandle, then out of the tray.
  engine->RestoreWindow(first);
  engine->SetInTray(false);
  EXPECT_FALSE(a->IsVisible()) << "replaced while in the tray";
  EXPECT_TRUE(b->IsVisible());
  EXPECT_EQ(engine->CurrentDialogHandle(), b->Handle());
}

// A modal page hidden into the tray comes back visible and still modal. A close attempt while in
// the tray is refused and brings the wizard out. Hiding the icon makes the tray unavailable.
TEST_F(EngineFixture, APageBackFromTheTrayIsShownAsItWasAndARefusedCloseBringsItBack) {
  engine->LoadDialog("1", Dfm("A", "a"));
  ui::Form& a = engine->Find("1")->Form();
  std::string clicked;
  engine->ShowDialog("1", clicked, false);  // the dialog window on screen
  a.ShowAsModal();                          // as the page of a modal display, waiting for its result
  ASSERT_EQ(engine->CurrentDialogHandle(), a.Handle());
  engine->ShowTrayIcon("Keyrook");
  engine->HideWindow(a.Handle());
  engine->SetInTray(true);
  EXPECT_FALSE(a.IsVisible());
  engine->RestoreFromTray();
  EXPECT_TRUE(a.IsVisible());
  EXPECT_TRUE(a.IsModal());
  EXPECT_FALSE(engine->InTray());

  engine->HideWindow(a.Handle());
  engine->SetInTray(true);
  EXPECT_FALSE(a.Close()) << "the page on screen refuses to close";
  EXPECT_TRUE(a.IsVisible()) << "and the wizard comes out of the tray";
  EXPECT_FALSE(engine->InTray());

  engine->HideTrayIcon();
  EXPECT_FALSE(fakes.tray->visible);
  EXPECT_FALSE(engine->TrayAvailable());
}

}  // namespace
}  // namespace wyx::wizard
