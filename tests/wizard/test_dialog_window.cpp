// The dialog form's window behaviour over the headless model: the window menu and its About
// command, the thumbnail button, minimising into the tray, the HTML viewer's links and meta
// refreshes on the injected clock, DecodeFileUrl; the glass frame's double buffering on the
// Windows 7 and XP profiles; the Flash panel's failure caption.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/exec/run/setup_run.h"
#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "platform/ui/backend.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "platform/ui/window_commands.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"
#include "wizard/about_form.h"
#include "wizard/dialog_engine.h"
#include "wizard/dialog_window.h"
#include "wizard/flash_frame.h"

namespace wyx::wizard {
namespace {

namespace fs = std::filesystem;

// --- DecodeFileUrl ---

TEST(DecodeFileUrl, DecodesEscapesAndMakesFileAddressesWindowsPaths) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  // A file: prefix, in any case, is dropped with its slashes. '|' after the drive becomes ':' and
  // each '/' becomes '\'. Decoding stops at a '%' that comes first, has fewer than two characters
  // after it, or is followed by a non-hex pair. After each escape the scan restarts at the first
  // '%' left, so %2541 decodes to % and then to A. A decoded NUL or control character, or a raw
  // tab, rejects the whole address.
  const Case cases[] = {
      {"file:///C|/Docs/a.htm", "C:\\Docs\\a.htm"},
      {"file://server/share/a.htm", "server\\share\\a.htm"},
      {"FILE:///C|/x.htm", "C:\\x.htm"},
      {"sub/page%202.htm", "sub\\page 2.htm"},
      {"page%41.htm", "pageA.htm"},              // no "/": escapes only
      {"%41.htm", "%41.htm"},                    // a "%" in the first place stops the decoding
      {"a%4", "a%4"},                            // fewer than two characters after it
      {"a%zz%41", "a%zz%41"},                    // a pair that is no number ends the decoding
      {"a%2541", "aA"},                          // decoding goes on from the first "%" again
      {"next.htm", "next.htm"},
      {"", ""},
      {"a%00b.htm", std::nullopt},               // NUL
      {"a%0Db.htm", std::nullopt},               // a control character
      {"a\tb.htm", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFileUrl(c.in), c.out) << c.in;
}

// --- the dialog on screen ---

struct WindowFixture : ::testing::Test {
  wyx::test::TempDir dir;
  std::shared_ptr<win::Root> root;
  ui::FakeServices fakes;
  // The manual clock lets Advance move time by exact milliseconds, so the refresh timers fire at
  // chosen points.
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>();
  std::unique_ptr<exec::SetupRun> run;
  std::unique_ptr<DialogEngine> engine;
  // Filled by the recorder installed in SetUp instead of starting real processes.
  std::vector<std::string> started;  // file + "|" + parameters

  // The clock and the fake services are installed before the engine, which takes
  // fakes.AsServices() when it is constructed.
  void SetUp() override {
    ui::EventLoop::Main().SetClock(clock);
    fakes.Install();
    root = std::make_shared<win::Root>(dir.path());
    run = std::make_unique<exec::SetupRun>(exec::Ports{}, root);
    engine = std::make_unique<DialogEngine>(fakes.AsServices());
    fs::create_directories(Host("C:\\Support"));
    // The support folder is created in the rooted file tree before InitDialogs is pointed at it.
    engine->InitDialogs(*run, "C:\\Support\\");
    // Program starts are replaced by a recorder, so link tests see the file and parameters and
    // nothing runs. The no-shell test clears it again to start a real process.
    engine->Session()->start_program = [this](const std::string& file, const std::string& parameters) {
      started.push_back(file + "|" + parameters);
    };
  }
  // The engine is destroyed first, while the fakes it was built with are still installed. Then the
  // global services and the main loop's clock are put back for later tests, since the loop is
  // shared.
  void TearDown() override {
    engine.reset();
    ui::SetServices({});
    ui::EventLoop::Main().SetClock(std::make_shared<ui::SteadyClock>());
  }
  // Maps a Windows path under the test root to its host path. The optional is dereferenced, so the
  // path must map.
  fs::path Host(const std::string& win) { return *root->files().ToHostPath(win); }
  void Support(const std::string& name, const std::string& text) { wyx::test::WriteFile(Host("C:\\Support\\" + name), text); }

  // Loads, binds and shows a modeless page whose body is `body`.
  TPoolTemplate& Show(const std::string& body, const std::string& form_props = "") {
    // form_props lands between the size lines and the body, inside the form object.
    Support("Page.dfm", "object Page: TPoolTemplate\n  Caption = 'Page'\n  Width = 400\n  Height = 300\n" + form_props +
                            body + "end\n");
    // An empty rule file next to the form, so the page loads with no rules.
    Support("Page.dfm.wyxf", "");  // no rules
    engine->LoadDialog("page", "C:\\Support\\Page.dfm");
    engine->BindDialog("page");
    std::string clicked;
    engine->ShowDialog("page", clicked, false);
    return *engine->Find("page");
  }
  // The link and refresh tests rely on this viewer showing the support folder's index.htm once the
  // page is shown, and on it showing nothing when there is no index.htm.
  static std::string Viewer() {
    return "  object Html1: THTMLViewer\n    Left = 8\n    Top = 8\n    Width = 300\n    Height = 200\n    Tag = 1\n  end\n";
  }
  // Moves the manual clock, then runs every queued event, so timers due by the new time fire
  // before the next check.
  void Advance(std::int64_t ms) {
    ui::EventLoop::Main().AdvanceClock(ms);
    ui::EventLoop::Main().ProcessAll();
  }
};

TEST_F(WindowFixture, EveryShowingGivesTheWindowMenuAGreyedCloseAndTheAboutItem) {
  TPoolTemplate& t = Show("");
  // Expected system-menu operations in order: reset, grey command 61536 (SC_CLOSE in the Windows
  // API), a separator, the About item with id 1025, then that item's bitmap.
  const std::vector<std::string> menu = {"reset", "grey 61536", "-", "1025|About Quorvane Wizard...",
                                         "bitmap 1025 ImageListPool.Image7On"};
  EXPECT_EQ(fakes.system_menu->items, menu);
  // The greyed Close cannot be chosen; the window stays.
  EXPECT_FALSE(ui::SystemCommand(t.Form(), ui::SC_CLOSE));
  EXPECT_TRUE(t.Form().IsVisible());
}

TEST_F(WindowFixture, TheAboutCommandAndTheThumbnailButtonShowTheBoxThenTheAboutFormWithTheProgressPaused) {
  TPoolTemplate& t = Show("");
  // The mode is set first, so the test can see it switch to PAUSE while each box is up and come
  // back afterwards.
  script::AssignVariable(run->variables, "PROGRESSMODE", "MARQUEE", "test");
  std::vector<std::string> modes;
  // Runs while each message box is shown and records the progress mode at that moment.
  fakes.message_box->while_shown = [&] { modes.push_back(script::GetVariable(run->variables, "PROGRESSMODE")); };
  ui::SystemCommand(t.Form(), kAboutCommand);
  // Thumbnail button 0 of the form's taskbar entry must lead to the same box.
  fakes.taskbar->ClickThumbnail(t.Form().Handle(), 0);
  ASSERT_EQ(fakes.message_box->calls.size(), 2u);
  for (const auto& box : fakes.message_box->calls) {
    EXPECT_EQ(box.caption, "Quorvane Wizard");
    // rfind at position 0 checks that the text starts with the product name.
    EXPECT_EQ(box.text.rfind("Quorvane Wizard", 0), 0u) << box.text;
    EXPECT_EQ(box.style, ui::MB_OK | ui::MB_ICONINFORMATION);
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"PAUSE", "PAUSE"}));
  EXPECT_EQ(script::GetVariable(run->variables, "PROGRESSMODE"), "MARQUEE") << "the pause ends with the form";
  EXPECT_TRUE(t.Form().IsVisible());
}

TEST_F(WindowFixture, MinimisingGoesIntoTheTrayWhileItsIconShowsAndATrayClickBringsTheDialogBack) {
  TPoolTemplate& t = Show("");
  // Without the icon: a plain minimise, the window keeps its taskbar button.
  ui::SystemCommand(t.Form(), ui::SC_MINIMIZE);
  // The first minimise happens with no tray icon shown.
  EXPECT_EQ(t.Form().GetString("WindowState"), "wsMinimized");
  EXPECT_TRUE(t.Form().IsVisible());
  EXPECT_FALSE(engine->InTray());
  ui::SystemCommand(t.Form(), ui::SC_RESTORE);
  EXPECT_EQ(t.Form().GetString("WindowState"), "wsNormal");

  // Once the tray icon shows, minimising hides the window instead.
  engine->ShowTrayIcon("Keyrook");
  ui::SystemCommand(t.Form(), ui::SC_MINIMIZE);
  EXPECT_FALSE(t.Form().IsVisible());
  EXPECT_TRUE(engine->InTray());
  // A full left press and release on the icon restores the window and leaves the tray state.
  fakes.tray->Deliver(ui::TrayMessage::LeftDown);
  fakes.tray->Deliver(ui::TrayMessage::LeftUp);
  EXPECT_TRUE(t.Form().IsVisible());
  EXPECT_FALSE(engine->InTray());
  EXPECT_EQ(t.Form().GetString("WindowState"), "wsNormal");
}

// --- links ---

TEST_F(WindowFixture, EachKindOfLinkGoesWhereItsSchemeAndExtensionSay) {
  // The viewer shows index.htm first. other.htm is the target of the unhandled page link at the
  // end.
  Support("index.htm", "<html><head><title>Start</title></head><body>x</body></html>");
  Support("other.htm", "<html><head><title>Other</title></head></html>");
  TPoolTemplate& t = Show(Viewer());
  ui::Component& html = *t.Form().FindComponent("Html1");
  struct Case {
    const char* link;
    bool handled;
    const char* sound;    // the sound played, else ""
    const char* program;  // file | parameters started, else ""
    const char* opened;   // the address the desktop opened, else ""
  };
  // Relative .wav and .exe links resolve against the support folder, and text after '?' or the
  // first space becomes the parameters. Absolute paths and decoded file: addresses are used as
  // they are. mailto, http and https go to the desktop's open. Any other extension or scheme, and
  // an empty link, are left unhandled.
  const Case cases[] = {
      {"chime.wav", true, "C:\\Support\\chime.wav", "", ""},
      {"setup.exe?x=1", true, "", "C:\\Support\\setup.exe|x=1", ""},
      {"tools\\run.EXE /q /n=2", true, "", "C:\\Support\\tools\\run.EXE|/q /n=2", ""},
      {"C:\\Apps\\go.exe", true, "", "C:\\Apps\\go.exe|", ""},
      {"file:///C|/Media/a.wav", true, "C:\\Media\\a.wav", "", ""},
      {"mailto:help@example.com", true, "", "", "mailto:help@example.com"},
      {"http://www.example.com/", true, "", "", "http://www.example.com/"},
      {"https://www.example.com/", true, "", "", "https://www.example.com/"},
      {"readme.txt", false, "", "", ""},
      {"ftp://files.example.com/x.exe", false, "", "", ""},
      {"news:comp.lang", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    // The recorders are cleared per case, so each expectation sees only that link's effects.
    fakes.sound->played.clear();
    fakes.shell->opened.clear();
    started.clear();
    EXPECT_EQ(ui::ClickHotSpot(html, c.link), c.handled) << c.link;
    EXPECT_EQ(fakes.sound->played, std::string(c.sound).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sound}) << c.link;
    EXPECT_EQ(started, std::string(c.program).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.program}) << c.link;
    // ASSERT ends the case before opened[0] is read when the count is wrong.
    ASSERT_EQ(fakes.shell->opened.size(), std::string(c.opened).empty() ? 0u : 1u) << c.link;
    if (!fakes.shell->opened.empty()) {
      // The shell records the verb, the address and an empty parameter part, joined by '|'.
      EXPECT_EQ(fakes.shell->opened[0], std::string("open|") + c.opened + "|");
    }
  }
  // A page link nobody takes is the viewer's: it shows that page now.
  EXPECT_FALSE(ui::ClickHotSpot(html, "other.htm"));
  EXPECT_EQ(fs::path(html.GetString("CurrentFile")), Host("C:\\Support\\other.htm"));
  EXPECT_EQ(html.GetString("DocumentTitle"), "Other");
}

TEST_F(WindowFixture, AProgramLinkStartsItsProgramWithTheParametersAsArgumentsAndNoShell) {
  // With the recorder cleared, the link starts the script for real.
  engine->Session()->start_program = nullptr;
  const fs::path marker = dir.path() / "args.txt";
  Support("index.htm", "<html><body><a href='run.exe'>x</a></body></html>");
  // The .exe is a shell script that writes each argument it gets, in brackets, one per line, to
  // marker.
  Support("run.exe", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + marker.string() + "'\n");
  fs::permissions(Host("C:\\Support\\run.exe"), fs::perms::owner_all);
  TPoolTemplate& t = Show(Viewer());
  // The parameters hold a quoted pair and shell syntax. Split on spaces with quotes honoured, they
  // must arrive as three literal arguments.
  EXPECT_TRUE(ui::ClickHotSpot(*t.Form().FindComponent("Html1"), "run.exe \"two words\" $(touch pwned);x"));
  // Polls for up to two seconds for the child to create the marker, then waits a little longer for
  // it to finish writing.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wyx::test::ReadFile(marker), "[two words]\n[$(touch]\n[pwned);x]\n");
  // The $(touch pwned) text did not run as a command in the support folder.
  EXPECT_FALSE(fs::exists(Host("C:\\Support\\pwned")));
}

// --- meta refresh ---

TEST_F(WindowFixture, AMetaRefreshLoadsItsTargetAfterTheDelayAndTheCaptionTakesTheNewTitle) {
  // A 3-second delay and a %20-escaped target, which must decode to the file name with a space.
  Support("index.htm", "<html><head><title>Start</title><meta http-equiv=\"refresh\" content=\"3; URL=next%20page.htm\"></head></html>");
  Support("next page.htm", "<html><head><title>Welcome back</title></head></html>");
  TPoolTemplate& t = Show(Viewer());
  ui::Component& html = *t.Form().FindComponent("Html1");
  EXPECT_EQ(html.GetString("DocumentTitle"), "Start");
  // At 2999 ms the timer is still one millisecond short.
  Advance(2999);
  EXPECT_EQ(fs::path(html.GetString("CurrentFile")), Host("C:\\Support\\index.htm"));
  // The 3000th millisecond fires it, and the form caption follows the new page's title.
  Advance(1);
  EXPECT_EQ(fs::path(html.GetString("CurrentFile")), Host("C:\\Support\\next page.htm"));
  EXPECT_EQ(t.Form().GetString("Caption"), "Welcome back");
  Advance(10000);  // the timer fired once
  EXPECT_EQ(t.Form().GetString("Caption"), "Welcome back");
}

TEST_F(WindowFixture, APageShownFromTextRefreshesToo) {
  Support("next.htm", "<html><head><title>Next</title></head></html>");
  TPoolTemplate& t = Show(Viewer());
  ui::Component& html = *t.Form().FindComponent("Html1");
  // DocumentSource shows HTML without a file. A zero delay fires on the next advance, and the
  // target still resolves against the support folder.
  html.SetProperty("DocumentSource", "<meta http-equiv='refresh' content='0;url=next.htm'>");
  Advance(1);
  EXPECT_EQ(fs::path(html.GetString("CurrentFile")), Host("C:\\Support\\next.htm"));
  EXPECT_EQ(t.Form().GetString("Caption"), "Next");
}

TEST_F(WindowFixture, ARefreshIsDroppedWhenTheUserMovedOnFirst) {
  Support("index.htm", "<html><head><meta http-equiv=\"refresh\" content=\"5;URL=next.htm\"></head></html>");
  Support("next.htm", "<html><head><title>Next</title></head></html>");
  Support("other.htm", "<html><head><title>Other</title></head></html>");
  TPoolTemplate& t = Show(Viewer());
  ui::Component& html = *t.Form().FindComponent("Html1");
  const std::string caption = t.Form().GetString("Caption");
  // The click moves to another page before the 5-second delay runs out. The advance then reaches
  // the refresh time and must leave other.htm in place.
  ui::ClickHotSpot(html, "other.htm");
  Advance(5000);
  EXPECT_EQ(fs::path(html.GetString("CurrentFile")), Host("C:\\Support\\other.htm"));
  // The unchanged caption also shows that following a clicked page link does not retitle the form.
  EXPECT_EQ(t.Form().GetString("Caption"), caption);
}

TEST_F(WindowFixture, ARefreshThatCannotBeFollowedLeavesThePage) {
  fs::create_directories(Host("C:\\Outside"));
  wyx::test::WriteFile(Host("C:\\Outside\\x.htm"), "<title>Outside</title>");
  Support("sub\\page.htm", "<title>Sub</title>");
  // C:\Outside\x.htm and sub\page.htm both exist, so the '..' cases fail for leaving the support
  // folder, not for a missing file.
  const char* const contents[] = {
      "5",                            // no address
      "-1;URL=sub/page.htm",          // a negative delay
      "1;URL=missing.htm",            // no such file
      "1;URL=..\\Outside\\x.htm",     // outside the support folder
      "1;URL=sub/../../Outside/x.htm",
      "1;URL=sub%00page.htm",         // a name no file can have
      "1;URL=file:///C|/Outside/x.htm",  // appended to the support folder: no such file
      "garbage",
  };
  TPoolTemplate& t = Show(Viewer());
  ui::Component& html = *t.Form().FindComponent("Html1");
  const std::string caption = t.Form().GetString("Caption");
  for (const char* content : contents) {
    // Each document is shown from text, so CurrentFile stays empty unless a refresh loads a file.
    html.SetProperty("DocumentSource", std::string("<html><meta http-equiv=refresh content=\"") + content + "\"><p>broken");
    // 10 s is past every delay in the list, so any timer that was set has fired by the check.
    Advance(10000);
    EXPECT_EQ(html.GetString("CurrentFile"), "") << content;
    EXPECT_EQ(t.Form().GetString("Caption"), caption) << content;
  }
}

// --- glass and double buffering ---

struct GlassCase {
  // The Windows version written to machine.ini for this profile.
  int major, minor;
  const char* form_tag;
  bool glass_enabled;        // the component's GlassEnabled
  bool frame_enabled;        // the form's glass frame after loading
  bool form_double_buffered; // after showing
};

class GlassFixture : public WindowFixture, public ::testing::WithParamInterface<GlassCase> {
 public:
  void SetUp() override {
    const GlassCase& c = GetParam();
    // Written before the base SetUp, so the root it constructs over this folder sees the version.
    wyx::test::WriteFile(dir.path() / "machine.ini", "[Windows]\nMajorVersion=" + std::to_string(c.major) +
                                                          "\nMinorVersion=" + std::to_string(c.minor) + "\n");
    WindowFixture::SetUp();
  }
};

TEST_P(GlassFixture, GlassSwitchesTheFrameAndDoubleBufferingAndShowingKeepsItOnlyForGlass) {
  const GlassCase& c = GetParam();
  // Edit1 and Label1 come before the glass component and Edit2 after it. Only Edit1 is expected to
  // be switched when GlassEnabled is read at load.
  const std::string body = std::string("  object Edit1: TEdit\n    Left = 1\n  end\n") +
                           "  object Label1: TLabel\n    Left = 1\n  end\n"
                           "  object VistaGlass1: TVistaGlass\n    GlassLeft = 4\n    GlassBottom = 40\n    SheetofGlass = True\n" +
                           "    GlassEnabled = " + (c.glass_enabled ? "True" : "False") + "\n  end\n" +
                           "  object Edit2: TEdit\n    Left = 2\n  end\n";
  // The form's Tag goes in through form_props, ahead of the body.
  TPoolTemplate& t = Show(body, std::string("  Tag = ") + c.form_tag + "\n");
  ui::Form& f = t.Form();
  EXPECT_EQ(f.GetBool("GlassFrame.Enabled"), c.frame_enabled);
  EXPECT_EQ(f.GetBool("DoubleBuffered"), c.form_double_buffered);
  // Margins and the sheet flag reach the frame once loaded, whatever the Tag.
  EXPECT_EQ(f.GetInt("GlassFrame.Left"), 4);
  EXPECT_EQ(f.GetInt("GlassFrame.Bottom"), 40);
  EXPECT_TRUE(f.GetBool("GlassFrame.SheetOfGlass"));
  // Only the controls present when GlassEnabled was read, and only of the glass classes.
  EXPECT_EQ(f.FindComponent("Edit1")->GetBool("DoubleBuffered"), c.frame_enabled);
  EXPECT_FALSE(f.FindComponent("Edit2")->GetBool("DoubleBuffered"));
  // Written after loading: at once.
  f.FindComponent("VistaGlass1")->SetInt("GlassTop", 12);
  EXPECT_EQ(f.GetInt("GlassFrame.Top"), 12);
}

// Fields in order: major and minor version, form Tag, the component's GlassEnabled, the expected
// frame state and the expected form DoubleBuffered. Edit1 follows the frame, so on XP it is double
// buffered while the form is not.
INSTANTIATE_TEST_SUITE_P(Profiles, GlassFixture,
                         ::testing::Values(GlassCase{6, 1, "0", true, true, true},      // Windows 7, glass
                                           GlassCase{6, 1, "0", false, false, false},   // Windows 7, no glass
                                           GlassCase{6, 1, "1", true, false, false},    // Tag 1 keeps the frame as it is
                                           GlassCase{5, 1, "0", true, true, false}));   // XP: the frame is set, never shown

TEST_F(WindowFixture, WritingGlassEnabledAfterLoadingSwitchesEveryGlassClassControlPresent) {
  TPoolTemplate& t = Show("  object Memo1: TMemo\n  end\n  object Tree1: TTreeView\n  end\n  object Image1: TImage\n  end\n"
                          "  object VistaGlass1: TVistaGlass\n  end\n");
  ui::Form& f = t.Form();
  // Written after loading, GlassEnabled switches every glass-class control present at that moment,
  // Memo1 and Tree1 among them.
  f.FindComponent("VistaGlass1")->SetBool("GlassEnabled", true);
  EXPECT_TRUE(f.GetBool("GlassFrame.Enabled"));
  EXPECT_TRUE(f.GetBool("DoubleBuffered"));
  EXPECT_TRUE(f.FindComponent("Memo1")->GetBool("DoubleBuffered"));
  EXPECT_TRUE(f.FindComponent("Tree1")->GetBool("DoubleBuffered"));
  f.FindComponent("VistaGlass1")->SetBool("GlassEnabled", false);
  EXPECT_FALSE(f.GetBool("GlassFrame.Enabled"));
  // Switching off turns the frame and the controls' buffering off again.
  EXPECT_FALSE(f.FindComponent("Memo1")->GetBool("DoubleBuffered"));
}

// The component's margins and sheet flag are the form's: what code (or a rule) writes to the
// form's glass frame is what the component reads back, and the other way round.
TEST_F(WindowFixture, GlassMarginsAndTheSheetFlagReadTheFormsGlassFrame) {
  TPoolTemplate& t = Show("  object VistaGlass1: TVistaGlass\n    GlassTop = 7\n  end\n");
  ui::Form& f = t.Form();
  ui::Component& glass = *f.FindComponent("VistaGlass1");
  EXPECT_EQ(glass.GetInt("GlassTop"), 7);
  // Writes to the form's frame must read back through the component's own property names,
  // including its SheetofGlass spelling.
  f.SetInt("GlassFrame.Left", 40);
  f.SetInt("GlassFrame.Top", 9);
  f.SetBool("GlassFrame.SheetOfGlass", true);
  EXPECT_EQ(glass.GetInt("GlassLeft"), 40);
  EXPECT_EQ(glass.GetInt("GlassTop"), 9);
  EXPECT_TRUE(glass.GetBool("SheetofGlass"));
  // And a write to the component lands on the form's frame.
  glass.SetInt("GlassRight", 3);
  EXPECT_EQ(f.GetInt("GlassFrame.Right"), 3);
  EXPECT_EQ(glass.GetInt("GlassRight"), 3);
}

// --- the Flash panel ---

TEST_F(WindowFixture, AMovieEndsWithTheFailureCaptionInTheSetupsLanguageAndThePanelHasNoBevels) {
  // The movie file is not playable, so loading the panel must end with the failure caption.
  Support("movie.swf", "FWS\x06garbage");
  const std::string panel = "  object Flash1: TFlashFrame\n    Width = 200\n    Height = 100\n    Tag = 1\n  end\n";
  TPoolTemplate& t = Show(panel);
  ui::Component& flash = *t.Form().FindComponent("Flash1");
  EXPECT_EQ(flash.GetString("Caption"), "Unable to play Flash movie");
  EXPECT_EQ(flash.GetString("BevelOuter"), "bvNone");
  EXPECT_EQ(flash.GetString("Movie"), "C:\\Support\\movie.swf");
  // Translated through the message table.
  const std::string before = script::Messages().msgFlashFailed;
  script::Messages().msgFlashFailed = "Flash-Film kann nicht abgespielt werden";
  // Unbinding and binding again reads the message table into the caption once more.
  engine->UnbindDialog("page");
  engine->BindDialog("page");
  EXPECT_EQ(flash.GetString("Caption"), "Flash-Film kann nicht abgespielt werden");
  // Restored, because the message table is global and later tests read it.
  script::Messages().msgFlashFailed = before;
  // Nothing was copied into the system folder.
  EXPECT_FALSE(fs::exists(Host("C:\\Windows\\System32\\myflash.ocx")));
  EXPECT_FALSE(fs::exists(Host("C:\\Windows\\System32\\flash.ocx")));
}

TEST(FlashFrameSize, TheHeaderGivesTheFrameInPixels) {
  // Nbits = 15: 0 .. 11000 by 0 .. 8000 twips (550 x 400 pixels).
  auto rect = [](int n, std::uint32_t xmin, std::uint32_t xmax, std::uint32_t ymin, std::uint32_t ymax) {
    std::vector<bool> bits;
    auto put = [&](std::uint32_t v, int count) {
      for (int i = count - 1; i >= 0; --i) bits.push_back((v >> i) & 1u);
    };
    put(static_cast<std::uint32_t>(n), 5);
    for (std::uint32_t v : {xmin, xmax, ymin, ymax}) put(v, n);
    std::string bytes(17, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
    return bytes;
  };
  struct Case {
    std::string header;
    std::optional<std::pair<int, int>> size;
  };
  // Sizes are twips divided by 20: 11000 / 20 = 550 and 8000 / 20 = 400. Both 20 and 39 twips give
  // 1, so the division truncates. Sixteen bytes are one short of the 17 that a 31-bit rectangle
  // can need, so the read is refused.
  const Case cases[] = {
      {rect(15, 0, 11000, 0, 8000), std::pair{550, 400}},
      {rect(16, 0, 20, 0, 39), std::pair{1, 1}},
      {rect(31, 0, 0x3FFFFFFF, 0, 0), std::pair{0x3FFFFFFF / 20, 0}},
      {rect(0, 0, 0, 0, 0), std::pair{0, 0}},
      {std::string(16, '\xff'), std::nullopt},  // truncated
      {std::string(17, '\xff'), std::pair{int(0xFFFFFFFFu / 20), int(0xFFFFFFFFu / 20)}},
  };
  for (const Case& c : cases) {
    auto size = ReadFlashFrameSize(c.header);
    // ASSERT ends the case before the optional is dereferenced when presence differs.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(std::pair(size->width, size->height), *c.size);
    }
  }
}

TEST(FlashFrameSize, AFileTooShortOrMissingGivesNothing) {
  wyx::test::TempDir dir;
  // A header with too few bytes after it to hold the rectangle, so the read gives nothing instead
  // of failing.
  wyx::test::WriteFile(dir.path() / "short.swf", "FWS\x06\x01\x02");
  EXPECT_FALSE(FlashFrameSizeOfFile((dir.path() / "short.swf").string()));
  // A missing file also gives nothing rather than throwing.
  EXPECT_FALSE(FlashFrameSizeOfFile((dir.path() / "none.swf").string()));
}

}  // namespace
}  // namespace wyx::wizard
