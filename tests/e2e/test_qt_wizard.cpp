// The sample wizard in real windows: wyxstub with its Qt module on a virtual X display, clicked
// through page by page with mouse events on the widgets (the Qt module's click script), one
// screenshot per page into build/screenshots/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <unistd.h>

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

TEST(QtWizard, ClicksThroughTheSampleInRealWindows) {
  const fs::path xvfb = OnPath("xvfb-run"), timeout = OnPath("timeout");
  if (xvfb.empty() || timeout.empty()) GTEST_SKIP() << "xvfb-run (or timeout) is not installed";
  const fs::path sample = fs::path(WYX_SOURCE_DIR) / "examples/sample";
  SetupFolder f;
  fs::copy(sample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy(sample / "help", f.SourceDir() / "help", fs::copy_options::recursive);
  fs::copy(sample / "service", f.SourceDir() / "service", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  const fs::path setup = f.Build(ReadBytes(sample / "setup.wys"));

  // The language chosen, then Next on each page: the licence read to its end and accepted first; a
  // picture of each page
  // once it is on screen.
  const fs::path shots = fs::path(WYX_BUILD_DIR) / "screenshots";
  fs::create_directories(shots);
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
  const fs::path clickFile = f.WriteFile("clicks.txt", clicks);

  RunOptions o;
  o.env = {{"WYX_UI", "qt"}, {"WYX_QT_CLICKS", clickFile.string()}};
  // Real windows on the virtual display, and no answer script: the clicks are the only user.
  o.unset = {"WYX_UI_SCRIPT", "QT_QPA_PLATFORM"};
  // The click script ends the run itself when a page does not come; the time-out only guards
  // against a run that hangs outside it.
  RunResult r = f.Run(timeout, {"300", xvfb.string(), "-a", "-s", "-screen 0 1024x768x24", setup.string()}, o);

  std::string forms, boxes;
  for (const auto& l : r.journal) {
    if (l.kind == "FORM" || l.kind == "CLICKERROR") forms += l.kind + " " + l.fields[0] + (l.kind == "FORM" ? "" : " " + l.fields[1]) + "\n";
    if (l.kind == "MESSAGEBOX") boxes += l.fields[1] + " -> " + l.fields[3] + "\n";
  }
  ASSERT_EQ(r.exitCode, 0) << r.stderrText << forms << boxes;
  EXPECT_TRUE(boxes.empty()) << boxes;
  EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_TRUE(fs::exists(f.RootDir() / "drive_c/Program Files/Brenlow/Keyrook/keyrook.sh"));
  EXPECT_EQ(forms,
            "FORM SetLanguage\nFORM Welcome\nFORM Licence\nFORM Destination\nFORM Features\nFORM Ready\nFORM Progress\nFORM Finish\n");
  EXPECT_EQ(r.variables["ACCEPTLICENCE"], "TRUE");
  EXPECT_EQ(r.variables["RESULT"], "NEXT");
  EXPECT_EQ(r.variables["PROGRESSRESULT"], "NOTMODAL");
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Program Files\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["PRODUCTVERSION"], "4.2.1") << "the welcome page names the version";
  for (const char* form : {"SetLanguage", "Welcome", "Licence", "Destination", "Features", "Ready", "Finish"}) {
    const fs::path shot = shots / (std::string("qt_wizard_") + form + ".png");
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u) << form;
  }
}

}  // namespace
}  // namespace wyx::e2e
