// The start-up forms: which of them appear and where, the icon of the Windows in use, the texts
// of the language file, the preload progress and the journal of a headless run.
#include <gtest/gtest.h>

#include "platform/ui/fake_services.h"
#include "platform/ui/journal.h"
#include "engine/script/message_table.h"
#include "tests/support/temp_dir.h"
#include "wizard/startup_forms.h"

namespace wyx::wizard {
namespace {

// A bitmap file's headers for a picture of the given size (the pixels are not read).
std::string BitmapHeader(int width, int height) {
  // The result is a 14-byte file header plus a 40-byte information header, 54 bytes in all, with
  // every 32-bit field little-endian.
  std::string b = "BM";
  auto put32 = [&](std::uint32_t v) {
    // Shift binds tighter than &, so byte i of v is written, lowest byte first.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  put32(54);  // file size
  put32(0);
  put32(54);  // pixel offset
  put32(40);  // information header
  // A negative height turns into its two's-complement bit pattern, which ReadSplashPicture reads
  // back as a signed top-down height.
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  b += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
  b += std::string(24, '\0');
  return b;
}

struct StartupForms : ::testing::Test {
  wyx::test::TempDir dir;
  ui::FakeServices fakes;
  std::string journal;
  void SetUp() override {
    // The fake screen is set to 1024 x 768 before any form set is built, and every centring
    // expectation below uses these numbers.
    fakes.screen->info.width = 1024;
    fakes.screen->info.height = 768;
    journal = (dir / "journal.txt").string();
    ui::Journal::Process().SetPath(journal);
  }
  void TearDown() override { ui::Journal::Process().SetPath(""); }
  // Every call overwrites the same setup.bmp in the temp dir and returns its path.
  std::string Picture(int width, int height) {
    const auto p = dir / "setup.bmp";
    wyx::test::WriteFile(p, BitmapHeader(width, height));
    return p.string();
  }
  std::string Journalled() { return wyx::test::ReadFile(journal); }
};

TEST_F(StartupForms, WithoutAPictureOnlyThePreparingFormIsShownCentred) {
  StartupFormSet forms(6, 1, fakes.AsServices());
  forms.Show("");
  ui::Form& init = *forms.Preparing();
  EXPECT_TRUE(init.IsVisible());
  EXPECT_FALSE(forms.Splash()->IsVisible());
  EXPECT_EQ(init.GetInt("ClientWidth"), 369);
  // With no picture, the preparing form is centred on the screen itself.
  EXPECT_EQ(init.GetInt("Left"), (1024 - init.GetInt("Width")) / 2);
  EXPECT_EQ(init.GetInt("Top"), (768 - init.GetInt("Height")) / 2);
  EXPECT_EQ(init.GetString("Caption"), "Quorvane Wizard");
  EXPECT_EQ(init.FindComponent("Label1")->GetString("Caption"),
            "Quorvane is preparing the Quorvane Wizard which will install this application. Please wait.");
  EXPECT_NE(forms.PreparingForm(), 0u);
  forms.Close();
  EXPECT_EQ(forms.Preparing(), nullptr);
  EXPECT_EQ(forms.PreparingForm(), 0u);
  // Closing the form logs a CLOSE line after its modeless FORM line and clears both the pointer
  // and the handle.
  EXPECT_EQ(Journalled(), "FORM\tSetupInit\tQuorvane Wizard\tMODELESS\nCLOSE\tSetupInit\t0\n");
}

TEST_F(StartupForms, APictureIsShownCentredAndThePreparingFormBelowItInsideTheScreen) {
  struct Case {
    int width, height;
    bool pushed;  // the form would leave the screen below or right of the picture
  };
  // For 1000 x 740 the splash sits at 12, 14. The desired top is 14 + 740 + 25 = 779, which the
  // bottom limit 768 - 45 - 123 = 600 clips. The desired left 562 stays under 1024 - 25 - 377 =
  // 622.
  for (const Case c : {Case{400, 300, false}, Case{1000, 740, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    StartupFormSet forms(6, 1, fakes.AsServices());
    forms.Show(Picture(c.width, c.height));
    ui::Form& splash = *forms.Splash();
    ui::Form& init = *forms.Preparing();
    ASSERT_TRUE(splash.IsVisible());
    EXPECT_EQ(splash.GetInt("ClientWidth"), c.width);
    EXPECT_EQ(splash.FindComponent("Image")->GetInt("Height"), c.height);
    EXPECT_EQ(splash.GetInt("Left"), (1024 - splash.GetInt("Width")) / 2);
    const std::int64_t left = splash.GetInt("Left") + splash.GetInt("Width") / 2 + 50;
    const std::int64_t top = splash.GetInt("Top") + splash.GetInt("Height") + 25;
    EXPECT_EQ(init.GetInt("Left"), std::min(left, 1024 - 25 - init.GetInt("Width")));
    EXPECT_EQ(init.GetInt("Top"), std::min(top, 768 - 45 - init.GetInt("Height")));
    // A case counts as pushed when either clamp moved the form above or left of its desired spot.
    EXPECT_EQ(init.GetInt("Top") < top || init.GetInt("Left") < left, c.pushed);
    forms.Close();
    EXPECT_EQ(forms.Splash(), nullptr);
  }
  // The splash is journalled first with an empty caption, and the preparing form right after it.
  EXPECT_NE(Journalled().find("FORM\tSetupSplash\t\tMODELESS\nFORM\tSetupInit"), std::string::npos);
  EXPECT_NE(Journalled().find("CLOSE\tSetupSplash"), std::string::npos);
}

// The splash has no frame: a 320 x 200 picture stands at the screen's centre, and the preparing
// form (369 x 89 inside a single frame of 8 x 34) below and right of it.
TEST_F(StartupForms, TheBorderlessSplashIsCentredByItsPictureSize) {
  StartupFormSet forms(6, 1, fakes.AsServices());
  forms.Show(Picture(320, 200));
  ui::Form& splash = *forms.Splash();
  ui::Form& init = *forms.Preparing();
  EXPECT_EQ(splash.GetInt("Width"), 320);
  EXPECT_EQ(splash.GetInt("Height"), 200);
  // Without a frame the picture size is the form size: (1024 - 320) / 2 = 352 and (768 - 200) / 2
  // = 284.
  EXPECT_EQ(splash.GetInt("Left"), 352);
  EXPECT_EQ(splash.GetInt("Top"), 284);
  EXPECT_EQ(init.GetInt("Width"), 377);
  EXPECT_EQ(init.GetInt("Height"), 123);
  EXPECT_EQ(init.GetInt("Left"), 352 + 160 + 50);
  EXPECT_EQ(init.GetInt("Top"), 284 + 200 + 25);
}

TEST_F(StartupForms, ADamagedPictureCountsAsNone) {
  // The three damaged inputs are a file without the BM signature, a zero width, and a header cut
  // to 30 bytes, so it ends right after the planes and bit-count field.
  for (const std::string& bytes : {std::string("not a bitmap"), BitmapHeader(0, 10), BitmapHeader(10, 10).substr(0, 30)}) {
    wyx::test::WriteFile(dir / "bad.bmp", bytes);
    EXPECT_FALSE(ReadSplashPicture((dir / "bad.bmp").string()));
    StartupFormSet forms(6, 1, fakes.AsServices());
    forms.Show((dir / "bad.bmp").string());
    // A picture that fails to read falls back to the no-picture layout, so the splash stays hidden
    // and only the preparing form shows.
    EXPECT_FALSE(forms.Splash()->IsVisible());
    EXPECT_TRUE(forms.Preparing()->IsVisible());
  }
  EXPECT_FALSE(ReadSplashPicture((dir / "missing.bmp").string()));
  // A picture stored top-down has a negative height.
  const auto topDown = ReadSplashPicture(Picture(20, -30));
  ASSERT_TRUE(topDown);
  // The height is reported as the absolute value, so -30 becomes 30.
  EXPECT_EQ(topDown->height, 30);
}

TEST_F(StartupForms, TheNewerIconShowsFromWindowsXpOn) {
  struct Case {
    int major, minor;
    bool newer;
  };
  // The switch is at version 5.1: 5.0 and 4.10 show Image2, while 5.1 and later show Image1.
  // Exactly one of the two is ever visible.
  for (const Case c : {Case{4, 10, false}, Case{5, 0, false}, Case{5, 1, true}, Case{6, 0, true}, Case{6, 1, true}}) {
    StartupFormSet forms(c.major, c.minor, fakes.AsServices());
    forms.Show("");
    EXPECT_EQ(forms.Preparing()->FindComponent("Image1")->GetBool("Visible"), c.newer) << c.major << "." << c.minor;
    EXPECT_EQ(forms.Preparing()->FindComponent("Image2")->GetBool("Visible"), !c.newer) << c.major << "." << c.minor;
  }
}

TEST_F(StartupForms, TheTextsFollowTheLanguageFile) {
  script::TMessageTable& table = script::Messages();
  const script::TMessageTable saved = table;
  table.msgWizardTitle = "Quorvane Assistent";
  table.msgPreparingWizard = "Bitte warten.";
  StartupFormSet forms(6, 1, fakes.AsServices());
  forms.Show("");
  EXPECT_EQ(forms.Preparing()->GetString("Caption"), "Quorvane Assistent");
  EXPECT_EQ(forms.Preparing()->FindComponent("Label1")->GetString("Caption"), "Bitte warten.");
  // The saved table is restored only at the end; the EXPECT checks above do not abort the test, so
  // this line still runs when they fail.
  table = saved;
}

TEST_F(StartupForms, TheBarStepsOncePerDialogWithinItsRange) {
  StartupFormSet forms(6, 1, fakes.AsServices());
  // Before Show there is no bar, and both calls must simply do nothing.
  forms.SetProgress(0, 2, 1);  // before Show: nothing to move
  forms.StepProgress();
  forms.Show("");
  ui::Component& bar = *forms.Preparing()->FindComponent("ProgressBar");
  forms.SetProgress(0, 2, 1);
  EXPECT_EQ(bar.GetInt("Max"), 2);
  EXPECT_EQ(bar.GetInt("Position"), 1);
  forms.StepProgress();
  EXPECT_EQ(bar.GetInt("Position"), 2);
  // Stepping is clamped at Max, so a third position never goes past 2.
  forms.StepProgress();
  EXPECT_EQ(bar.GetInt("Position"), 2);
}

}  // namespace
}  // namespace wyx::wizard
