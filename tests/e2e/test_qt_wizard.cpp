// The sample wizard in real windows: wyxstub with its Qt module on a virtual X display, clicked
// through page by page with mouse events on the widgets (the Qt module's click script), one
// screenshot per page into build/screenshots/.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "platform/ui/image_list.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The full path of a program found on PATH; empty when there is none.
fs::path OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    fs::path candidate = fs::path(folder) / program;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The sample setup, built into `f`.
fs::path BuildSample(SetupFolder& f) {
  const fs::path sample = fs::path(WYX_SOURCE_DIR) / "examples/sample";
  fs::copy(sample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy(sample / "help", f.SourceDir() / "help", fs::copy_options::recursive);
  fs::copy(sample / "service", f.SourceDir() / "service", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  return f.Build(ReadBytes(sample / "setup.wys"));
}

// Where the tests leave their pictures.
fs::path Shots() {
  const fs::path shots = fs::path(WYX_BUILD_DIR) / "screenshots";
  fs::create_directories(shots);
  return shots;
}

// The click script's lines for one page: wait for it, then the actions.
std::string Page(const std::string& form, std::initializer_list<std::string> actions) {
  std::string lines = "form " + form + "\n";
  for (const std::string& a : actions) lines += a + "\n";
  return lines;
}

// The pages after the licence, Next on each, to the end of the setup.
std::string RestOfTheWizard() {
  return Page("Destination", {"click Next"}) + Page("Features", {"click Next"}) + Page("Ready", {"click Next"}) +
         Page("Finish", {"click Next"});
}

struct QtRun {
  RunResult result;
  std::string forms, boxes;  // the FORM and CLICKERROR lines, the message boxes, one a line
};

// Runs `setup` with the Qt module on a virtual X display, the click script `clicks` its only user.
QtRun RunInRealWindows(SetupFolder& f, const fs::path& setup, const std::string& clicks,
                       const std::vector<std::string>& args = {}) {
  const fs::path xvfb = OnPath("xvfb-run"), timeout = OnPath("timeout");
  const fs::path clickFile = f.WriteFile("clicks.txt", clicks);
  RunOptions o;
  o.env = {{"WYX_UI", "qt"}, {"WYX_QT_CLICKS", clickFile.string()}};
  // Real windows on the virtual display, and no answer script: the clicks are the only user.
  o.unset = {"WYX_UI_SCRIPT", "QT_QPA_PLATFORM"};
  // The click script ends the run itself when a page does not come; the time-out only guards
  // against a run that hangs outside it.
  QtRun run;
  std::vector<std::string> command{"300", xvfb.string(), "-a", "-s", "-screen 0 1024x768x24", setup.string()};
  command.insert(command.end(), args.begin(), args.end());
  run.result = f.Run(timeout, command, o);
  for (const auto& l : run.result.journal) {
    if (l.kind == "FORM" || l.kind == "CLICKERROR")
      run.forms += l.kind + " " + l.fields[0] + (l.kind == "FORM" ? "" : " " + l.fields[1]) + "\n";
    if (l.kind == "MESSAGEBOX") run.boxes += l.fields[1] + " -> " + l.fields[3] + "\n";
  }
  return run;
}

bool HaveVirtualDisplay() { return !OnPath("xvfb-run").empty() && !OnPath("timeout").empty(); }

constexpr const char* kAllPages =
    "FORM SetLanguage\nFORM Welcome\nFORM Licence\nFORM Destination\nFORM Features\nFORM Ready\nFORM Progress\nFORM "
    "Finish\n";

TEST(QtWizard, ClicksThroughTheSampleInRealWindows) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);

  // The language chosen, then Next on each page: the licence read to its end and accepted first; a
  // picture of each page once it is on screen.
  const fs::path shots = Shots();
  std::string clicks;
  auto page = [&](const std::string& form, std::initializer_list<const char*> actions) {
    clicks += "form " + form + "\nshot " + (shots / ("qt_wizard_" + form + ".png")).string() + "\n";
    for (const char* a : actions) clicks += std::string(a) + "\n";
  };
  page("SetLanguage", {"click BitBtn1"});  // English, preselected
  page("Welcome", {"click Next"});
  page("Licence", {"scroll LicenceText", "click Accept", "click Next"});
  page("Destination", {"click Next"});
  page("Features", {"click Next"});
  page("Ready", {"click Next"});
  page("Finish", {"click Next"});
  const QtRun run = RunInRealWindows(f, setup, clicks);
  const RunResult& r = run.result;

  ASSERT_EQ(r.exitCode, 0) << r.stderrText << run.forms << run.boxes;
  EXPECT_TRUE(run.boxes.empty()) << run.boxes;
  EXPECT_EQ(r.variables.at("INSTALLRESULT"), "COMPLETE") << r.variables.at("LASTERROR");
  EXPECT_TRUE(fs::exists(f.RootDir() / "drive_c/Program Files/Brenlow/Keyrook/keyrook.sh"));
  EXPECT_EQ(run.forms, kAllPages);
  EXPECT_EQ(r.variables.at("ACCEPTLICENCE"), "TRUE");
  EXPECT_EQ(r.variables.at("RESULT"), "NEXT");
  EXPECT_EQ(r.variables.at("PROGRESSRESULT"), "NOTMODAL");
  EXPECT_EQ(r.variables.at("TARGETDIR"), "C:\\Program Files\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables.at("PRODUCTVERSION"), "4.2.1") << "the welcome page names the version";
  for (const char* form : {"SetLanguage", "Welcome", "Licence", "Destination", "Features", "Ready", "Finish"}) {
    const fs::path shot = shots / (std::string("qt_wizard_") + form + ".png");
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u) << form;
  }
}

// The preparing form is on screen and painted while the setup unpacks and loads its dialogs,
// not a black square until the first page comes: what the screen shows of it at the first
// step of the progress is its face, its text and its bar.
TEST(QtWizard, ThePreparingFormIsPaintedWhileTheSetupUnpacks) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  const fs::path shot = Shots() / "qt_startup_SetupInit.bmp", png = Shots() / "qt_startup_SetupInit.png";
  fs::remove(shot);
  fs::remove(png);
  const std::string clicks = Page("SetupInit", {"screen " + shot.string(), "screen " + png.string()}) +
                             Page("SetLanguage", {"click BitBtn1"}) + Page("Welcome", {"click Next"}) +
                             Page("Licence", {"scroll LicenceText", "click Accept", "click Next"}) + RestOfTheWizard();
  const QtRun run = RunInRealWindows(f, setup, clicks);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, kAllPages);
  const std::optional<ui::Picture> picture = ui::DecodeBitmap(ReadBytes(shot));
  ASSERT_TRUE(picture) << shot;
  const std::vector<std::uint32_t>& pixels = picture->pixels;
  std::size_t face = 0, dark = 0;
  for (std::uint32_t p : pixels) {
    face += (p & 0xFFFFFF) == 0xF0F0F0;
    dark += (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
  }
  EXPECT_GT(face, pixels.size() / 2) << "the form's face is painted";
  EXPECT_GT(dark, 50u) << "its text is painted";
  EXPECT_LT(dark, pixels.size() / 4) << "not a black window";
}

// A 24-bit bitmap file of one colour.
std::string Bitmap(int width, int height) {
  const std::uint32_t row = static_cast<std::uint32_t>(width) * 3, size = 54 + row * static_cast<std::uint32_t>(height);
  std::string b = "BM";
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  put(size, 4), put(0, 4), put(54, 4), put(40, 4), put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4), put(1, 2), put(24, 2), put(0, 4), put(row * static_cast<std::uint32_t>(height), 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  b += std::string(row * static_cast<std::uint32_t>(height), '\x60');
  return b;
}

// The splash has no frame: on the 1024 x 768 screen a 320 x 200 picture stands at its centre,
// and the preparing form below and right of it.
TEST(QtWizard, TheBorderlessSplashStandsAtTheScreensCentre) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  std::ofstream(setup.parent_path() / "setup.bmp", std::ios::binary) << Bitmap(320, 200);
  // The splash is the only window at the start-up's first paint, where the first line looks.
  const std::string clicks =
      "at 352 284\n" + Page("SetupInit", {"at 562 509"}) + Page("SetLanguage", {"key Escape"});
  const QtRun run = RunInRealWindows(f, setup, clicks);
  EXPECT_EQ(run.forms.find("CLICKERROR"), std::string::npos) << run.forms;
  EXPECT_EQ(run.forms, "FORM SetLanguage\n");
  EXPECT_NE(run.result.exitCode, 70);
}

// The user drags the first page elsewhere; the next page, of the same size, opens where the
// first one was left, and so on to the end.
TEST(QtWizard, ADialogReopensWhereTheUserMovedThePreviousOne) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  const std::string clicks = Page("SetLanguage", {"click BitBtn1"}) + Page("Welcome", {"move 37 58", "click Next"}) +
                             Page("Licence", {"at 37 58", "move 120 90", "scroll LicenceText", "click Accept",
                                              "click Next"}) +
                             Page("Destination", {"at 120 90", "click Next"}) + Page("Features", {"click Next"}) +
                             Page("Ready", {"click Next"}) + Page("Finish", {"click Next"});
  const QtRun run = RunInRealWindows(f, setup, clicks);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, kAllPages);
  EXPECT_EQ(run.result.variables.at("INSTALLRESULT"), "COMPLETE");
}

// The cached engine's roads in real windows, as the Programs list starts it: Change (the
// maintenance page, then a modify and a repair) and the Uninstall entry (the removal's
// confirmation, its progress, the last page). A picture of each page that says its road.
TEST(QtWizard, ShowsTheMaintenanceRoadsInRealWindows) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  ASSERT_EQ(f.Run(setup, {"/s"}).exitCode, 0);
  fs::path cache;
  for (const auto& e : fs::recursive_directory_iterator(f.RootDir() / "drive_c"))
    if (e.path().filename() == "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}") cache = e.path();
  ASSERT_FALSE(cache.empty());
  // The setup's sources beside the cached engine, so a modify or repair finds them without
  // asking through the system's folder browser (which the click script does not answer).
  fs::copy(f.OutDir() / "data", cache / "data", fs::copy_options::recursive);

  const fs::path shots = Shots();
  std::vector<std::string> pictures;
  auto page = [&](std::string& clicks, const std::string& form, const std::string& picture,
                  std::initializer_list<const char*> actions) {
    clicks += "form " + form + "\n";
    if (!picture.empty()) {
      clicks += "shot " + (shots / ("qt_wizard_" + picture + ".png")).string() + "\n";
      pictures.push_back(picture);
    }
    for (const char* a : actions) clicks += std::string(a) + "\n";
  };

  std::string modify;
  page(modify, "Maintenance", "Maintenance", {"click Next"});
  page(modify, "Features", "", {"click Next"});
  page(modify, "Ready", "Ready_Modify", {"click Next"});
  page(modify, "Finish", "Finish_Modified", {"click Next"});
  QtRun run = RunInRealWindows(f, cache / "setup", modify);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, "FORM Maintenance\nFORM Features\nFORM Ready\nFORM Progress\nFORM Finish\n");
  EXPECT_EQ(run.result.variables.at("FINISHTEXT"), "The features of Keyrook have been changed. Click Finish to close the wizard.");

  std::string repair;
  page(repair, "Maintenance", "", {"click Repair", "click Next"});
  page(repair, "Ready", "Ready_Repair", {"click Next"});
  page(repair, "Finish", "Finish_Repaired", {"click Next"});
  run = RunInRealWindows(f, cache / "setup", repair);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, "FORM Maintenance\nFORM Ready\nFORM Progress\nFORM Finish\n");
  EXPECT_EQ(run.result.variables.at("FINISHTEXT"), "Keyrook has been repaired. Click Finish to close the wizard.");

  std::string remove;
  page(remove, "Ready", "Ready_Remove", {"click Next"});
  page(remove, "Progress", "Progress_Remove", {});
  page(remove, "Finish", "Finish_Removed", {"click Next"});
  run = RunInRealWindows(f, cache / "setup", remove, {"REMOVE=TRUE", "MODIFY=FALSE"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, "FORM Ready\nFORM Progress\nFORM Finish\n");
  EXPECT_EQ(run.result.variables.at("FINISHTEXT"),
            "Keyrook has been removed from your computer. Click Finish to close the wizard.");
  EXPECT_TRUE(run.boxes.empty()) << run.boxes;
  EXPECT_FALSE(fs::exists(f.RootDir() / "drive_c/Program Files/Brenlow/Keyrook"));

  for (const std::string& picture : pictures) {
    const fs::path shot = shots / ("qt_wizard_" + picture + ".png");
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u) << picture;
  }
}

// A keyboard user: every page and form is walked with Tab, Shift+Tab, arrows, Alt accelerators,
// Enter and Escape only, and each step says where the focus is. ("End" in the licence is the
// keyboard's way to read it to its end.)
TEST(QtWizard, AKeyboardUserWalksTheSample) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  const std::string clicks =
      Page("SetLanguage", {"focus LangCombo", "key Tab", "focus BitBtn1", "key Shift+Tab", "focus LangCombo",
                           "key Enter"}) +
      Page("Welcome", {"focus Next", "key Tab", "focus Cancel", "key Shift+Tab", "focus Next", "key Alt+N"}) +
      Page("Licence", {"focus LicenceText", "key End", "key Tab", "focus Accept", "key Space", "key Tab",
                       "focus Back", "key Tab", "focus Next", "key Enter"}) +
      Page("Destination", {"focus FolderEdit", "key Tab", "focus Browse", "key Shift+Tab", "focus FolderEdit",
                           "key Enter"}) +
      Page("Features", {"focus FeatureTree", "key Alt+N"}) + Page("Ready", {"focus Summary", "key Alt+I"}) +
      Page("Finish", {"focus Launch", "key Alt+F"});
  const QtRun run = RunInRealWindows(f, setup, clicks);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.stderrText << run.forms << run.boxes;
  EXPECT_EQ(run.forms, kAllPages);
  EXPECT_EQ(run.result.variables.at("ACCEPTLICENCE"), "TRUE");
  EXPECT_EQ(run.result.variables.at("INSTALLRESULT"), "COMPLETE");
}

// A web setup whose one mirror refuses every connection, so that its retry forms ask.
fs::path BuildDeadMirrorWebSetup(SetupFolder& f) {
  f.WriteFile("files/a.txt", "a");
  f.WriteFile("pkg.msi", "MSI");
  f.WriteFile("payload/readme.txt", "the data");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "support-folder \"files\"\npackage \"pkg.msi\"\n"
                                 "web-block \"web1\" \"payload\"\nplugin-command \"Fetch Payload\"\n"
                                 "web-mirror \"web1\" \"http://127.0.0.1:1/web1.7zip\"\n"
                                 "script\n[media \"web1\\\"] Fetch Payload \"x\"\n");
  fs::remove(f.OutDir() / "web1.7zip");
  return setup;
}

// The retry forms by keyboard: "Retry Download?" starts on OK and Tab goes OK, Cancel, the radio
// group's checked button (one stop), whose arrows move and check inside the group; Enter goes on
// and Escape cancels. The proxy form starts in its first edit, and a label's accelerator focuses
// the edit it labels.
TEST(QtWizard, AKeyboardUserAnswersTheRetryForms) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  struct Case {
    const char* machine;  // machine.ini: which downloader, so which form
    std::string clicks;
    const char* forms;
  };
  const Case cases[] = {
      {"",
       Page("wyxProxyEx", {"focus BitBtn1", "key Tab", "focus BitBtn2", "key Tab", "focus Resume", "key Down",
                           "focus NewCopy", "key Shift+Tab", "focus BitBtn2", "key Shift+Tab", "focus BitBtn1",
                           "key Enter"}) +
           Page("wyxProxyEx", {"focus BitBtn1", "key Tab", "key Tab", "focus NewCopy", "key Escape"}) + "box OK\n",
       "FORM wyxProxyEx\nFORM wyxProxyEx\n"},
      {"[Windows]\nUrlDownload=false\n",
       Page("wyxProxy", {"focus Server", "key Tab", "focus Port", "key Alt+W", "focus Password", "type abc",
                         "key Shift+Tab", "focus User", "key Escape"}) + "box OK\n",
       "FORM wyxProxy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms);
    SetupFolder f;
    if (*c.machine) {
      fs::create_directories(f.RootDir());
      std::ofstream(f.RootDir() / "machine.ini") << c.machine;
    }
    const fs::path setup = BuildDeadMirrorWebSetup(f);
    const QtRun run = RunInRealWindows(f, setup, c.clicks);
    EXPECT_NE(run.result.exitCode, 70) << run.forms;
    EXPECT_EQ(run.forms.find("CLICKERROR"), std::string::npos) << run.forms;
    EXPECT_EQ(run.forms, c.forms) << run.result.stderrText;
    // The setup gives up with its message, answered by the last line: the run ends by itself.
    EXPECT_NE(run.boxes.find("-> 1"), std::string::npos) << run.boxes;
    EXPECT_NE(run.result.exitCode, 124) << "the run was cut short by its time-out";
  }
}

// A click whose button opens a modal box returns before the box runs, so the next line answers
// it; a line that waits too long names itself and the form it waited on.
TEST(QtWizard, TheClickScriptAnswersTheBoxItsOwnClickOpened) {
  if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  const QtRun run = RunInRealWindows(f, setup,
                                     Page("SetLanguage", {"click BitBtn1"}) +
                                         Page("Welcome", {"click Cancel", "box Yes"}));
  EXPECT_EQ(run.forms.find("CLICKERROR"), std::string::npos) << run.forms;
  EXPECT_NE(run.result.exitCode, 70);
  EXPECT_NE(run.boxes.find("-> 6"), std::string::npos) << run.boxes;

  SetupFolder g;
  const fs::path again = BuildSample(g);
  const QtRun stuck = RunInRealWindows(g, again, Page("SetLanguage", {"click BitBtn1"}) + Page("Nowhere", {}));
  EXPECT_NE(stuck.result.exitCode, 0) << stuck.result.stderrText << stuck.forms;
  bool named = false;
  for (const auto& l : stuck.result.journal)
    if (l.kind == "CLICKERROR")
      named = l.fields[0] == "form Nowhere" && l.fields[1].find("line 3") != std::string::npos &&
              l.fields[1].find("form Welcome") != std::string::npos;
  EXPECT_TRUE(named) << stuck.forms;
}

}  // namespace
}  // namespace wyx::e2e
