// Whole-program runs of a wizard page's window behaviour, headless: the about sequence from the
// window menu and the thumbnail button, the greyed Close, minimising into the tray and back,
// the links of its HTML page and its meta refresh on the injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The only page these tests show: an HTML viewer named Html1, which the "link Html1 ..." answers
// address, and a default Next button whose click ends the page with the result NEXT.
const char* const kPage =
    "object Html: TPoolTemplate\n  Caption = 'Html page'\n  ClientHeight = 260\n  ClientWidth = 400\n"
    "  object Html1: THTMLViewer\n    Left = 8\n    Top = 8\n    Width = 380\n    Height = 200\n    Tag = 1\n  end\n"
    "  object Next: TButton\n    Caption = 'Next'\n    Tag = 1\n    Default = True\n    OnClick = Button1Click\n  end\n"
    "end\n";

class DialogWindow : public ::testing::Test {
 protected:
  SetupFolder f;

  // The script runs a System Tray line first, which puts TRAYICON SHOW into the journal before the
  // page. It then shows the page modally, with its result in R. The page links and the refresh go
  // to other.htm and sub/next.htm, which sit beside index.htm.
  fs::path Setup(const std::string& index) {
    f.WriteFile("support/Html.dfm", kPage);
    f.WriteFile("support/index.htm", index);
    f.WriteFile("support/other.htm", "<html><head><title>Other</title></head></html>");
    f.WriteFile("support/sub/next.htm", "<html><head><title>Next</title></head></html>");
    f.WriteFile("pkg.msi", "MSI");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n"
                   "System Tray \"\" \"TRUE\" \"\" \"\"\n"
                   "Display Dialog \"Html\" \"R\" \"TRUE\"\n");
  }
  // With the manual clock, time moves only through the "wait N" answers, in milliseconds. In the
  // refresh tests, "wait 2999" followed by "wait 1" reaches the 3-second delay exactly, and no
  // real time passes.
  RunResult Run(const fs::path& setup, std::vector<std::string> answers) {
    RunOptions o;
    o.answers = std::move(answers);
    o.env = {{"WYX_UI_CLOCK", "manual"}};
    return f.Run(setup, {}, o);
  }
  // The journal lines of these kinds, as "KIND field0 field1 ..." (the support folder as "SUP").
  static std::vector<std::string> Lines(const RunResult& r, std::initializer_list<const char*> kinds) {
    std::vector<std::string> out;
    // Lines keep the journal's order, not the order of the kinds list. Each journal line yields at
    // most one entry, because a line has exactly one kind.
    for (const auto& l : r.journal)
      for (const char* k : kinds)
        if (l.kind == k) {
          std::string s = l.kind;
          for (const auto& field : l.fields) s += " " + field;
          out.push_back(s);
        }
    return out;
  }
};

// The about sequence is reached twice: once from the window-menu item 1025 and once from the
// thumbnail button. Each time, a message box is answered OK and then the about page appears and
// closes. The final "sysmenu close" answer cannot be carried out and shows up as a SCRIPTERROR.
TEST_F(DialogWindow, TheAboutSequenceComesFromTheWindowMenuAndTheThumbnailButtonAndCloseIsGreyed) {
  RunResult r = Run(Setup("<html><body>x</body></html>"),
                    {"sysmenu 1025", "OK", "click OKButton", "thumbbutton", "OK", "close 1", "sysmenu close", "click Next"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "NEXT");
  // The window menu is built exactly in this order: reset, one greyed entry, a separator, then the
  // about item with its bitmap. Any other or additional SYSMENU line breaks the comparison.
  const auto menu = Lines(r, {"SYSMENU", "SYSMENUBITMAP"});
  const std::vector<std::string> want = {"SYSMENU RESET", "SYSMENU GREY 61536", "SYSMENU -",
                                         "SYSMENU 1025 About Quorvane Wizard...", "SYSMENUBITMAP 1025 ImageListPool.Image7On"};
  EXPECT_EQ(menu, want);
  const auto seen = Lines(r, {"MESSAGEBOX", "FORM", "CLOSE", "SCRIPTERROR"});
  // The assertion guards the fixed indices that follow. 0 is the page, 1 and 4 are the message
  // boxes, 2 and 5 are the about pages, 3 and 6 are their closings, and 7 is the refused answer.
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen[0], "FORM Html Html page - Quorvane Wizard MODAL");
  for (int i : {1, 4}) EXPECT_EQ(seen[i].rfind("MESSAGEBOX Quorvane Wizard Quorvane Wizard", 0), 0u) << seen[i];
  for (int i : {2, 5}) EXPECT_EQ(seen[i], "FORM Velmar About Quorvane Wizard MODAL");
  EXPECT_EQ(seen[3], "CLOSE Velmar 1");
  EXPECT_EQ(seen[6], "CLOSE Velmar 1");
  EXPECT_EQ(seen[7].rfind("SCRIPTERROR sysmenu close", 0), 0u) << seen[7];
}

TEST_F(DialogWindow, MinimisingWithTheTrayIconShownGoesIntoTheTrayAndATrayClickBringsThePageBack) {
  RunResult r = Run(Setup("<html><body>x</body></html>"), {"minimize", "tray click", "click Next"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "NEXT");
  const auto seen = Lines(r, {"FORM", "CLOSE", "TRAYICON", "SCRIPTERROR"});
  // Minimising closes the page with the code 0 instead of ending the run. The tray click shows the
  // same page anew, and the tray icon goes away only after Next has ended that second showing.
  const std::vector<std::string> want = {"TRAYICON SHOW", "FORM Html Html page - Quorvane Wizard MODAL", "CLOSE Html 0",
                                         "FORM Html Html page - Quorvane Wizard MODAL", "CLOSE Html 0", "TRAYICON HIDE"};
  EXPECT_EQ(seen, want);
}

TEST_F(DialogWindow, EachLinkKindIsPlayedOpenedStartedOrLeftToTheViewer) {
  const fs::path marker = f.Dir() / "started.txt";
  const fs::path program = f.WriteFile("tools/run.exe", "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  // The file address names the shell script through the Z| prefix followed by its host path. The
  // words after the path become the program's arguments, which the script echoes into the marker
  // file.
  std::string address = "file:///Z|" + program.string() + " one two";
  RunResult r = Run(Setup("<html><body><a href='chime.wav'>x</a></body></html>"),
                    {"link Html1 chime.wav", "link Html1 mailto:help@brenlow.example", "link Html1 http://www.brenlow.example/",
                     "link Html1 https://www.brenlow.example/", "link Html1 ftp://files.brenlow.example/x.exe",
                     "link Html1 " + address, "click Next"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const auto seen = Lines(r, {"SOUND", "SHELLOPEN", "SCRIPTERROR"});
  // Exactly four lines are expected because the ftp link and the file address add no SOUND,
  // SHELLOPEN or SCRIPTERROR line. The wav link is played, while mailto, http and https are handed
  // to shell open.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].rfind("SOUND ", 0), 0u);
  EXPECT_NE(seen[0].find("\\chime.wav"), std::string::npos) << seen[0];
  EXPECT_EQ(seen[1], "SHELLOPEN open mailto:help@brenlow.example   1");
  EXPECT_EQ(seen[2], "SHELLOPEN open http://www.brenlow.example/   1");
  EXPECT_EQ(seen[3], "SHELLOPEN open https://www.brenlow.example/   1");
  // The started program runs apart from the wizard, so the marker is polled up to 300 times at 10
  // ms (3 s at most). A further 50 ms lets the echo finish writing before the file is read.
  for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadBytes(marker), "one two\n");
}

// The refresh delay is 3 seconds. After 2999 ms the page is still index.htm, so a.wav resolves
// beside it. One millisecond later sub/next.htm is shown, and the same link resolves to
// \sub\a.wav.
TEST_F(DialogWindow, TheMetaRefreshComesAfterItsDelayUnlessTheUserMovedOn) {
  const std::string index = "<html><head><meta http-equiv=\"refresh\" content=\"3; URL=sub/next.htm\"></head></html>";
  // A relative sound link after the refresh lies beside the page shown then.
  RunResult waited = Run(Setup(index), {"wait 2999", "link Html1 a.wav", "wait 1", "link Html1 a.wav", "click Next"});
  EXPECT_EQ(waited.exitCode, 0) << waited.stderrText;
  auto sounds = Lines(waited, {"SOUND"});
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].find("\\sub\\"), std::string::npos) << sounds[0];
  EXPECT_NE(sounds[1].find("\\sub\\a.wav"), std::string::npos) << sounds[1];

  // Following a link to other.htm before the delay ends cancels the pending refresh. Even after
  // 5000 ms, the sound link then resolves outside sub.
  RunResult moved = Run(Setup(index), {"link Html1 other.htm", "wait 5000", "link Html1 a.wav", "click Next"});
  EXPECT_EQ(moved.exitCode, 0) << moved.stderrText;
  sounds = Lines(moved, {"SOUND"});
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].find("\\sub\\"), std::string::npos) << sounds[0];
}

// The same page in Qt windows drawn off screen: the answer script's minimise, window-menu
// restore, refresh wait and link reach the real windows as they reach the headless ones.
TEST_F(DialogWindow, InQtWindowsTheMinimiseTheRefreshAndTheLinksGoAsHeadless) {
  const std::string index = "<html><head><meta http-equiv=\"refresh\" content=\"3; URL=sub/next.htm\"></head></html>";
  RunOptions o;
  // In place of the headless tray click, "sysmenu restore" brings the minimised window back. "wait
  // 3000" then reaches the refresh delay on the manual clock.
  o.answers = {"minimize", "sysmenu restore", "wait 3000", "link Html1 a.wav", "click Next"};
  // The offscreen platform lets Qt create real windows without a display.
  o.env = {{"WYX_UI_CLOCK", "manual"}, {"WYX_UI", "qt"}, {"QT_QPA_PLATFORM", "offscreen"}};
  RunResult r = f.Run(Setup(index), {}, o);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "NEXT");
  EXPECT_TRUE(Lines(r, {"SCRIPTERROR"}).empty());
  const auto sounds = Lines(r, {"SOUND"});
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NE(sounds[0].find("\\sub\\a.wav"), std::string::npos) << sounds[0];
}

}  // namespace
}  // namespace wyx::e2e
