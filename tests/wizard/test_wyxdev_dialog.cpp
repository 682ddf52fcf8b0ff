// wyxdev dialog end to end: sets fire their events, the rules follow, gets print.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include "tests/support/temp_dir.h"

// Passed to posix_spawn, so the child sees the variables the tests set with setenv.
extern char** environ;

namespace {

// The exit code, and stdout and stderr of the run joined into one text.
struct Result {
  int status;
  std::string out;
};

// Runs the built wyxdev with the given arguments, putting the binary's path in front as argv[0],
// and blocks until the child exits.
Result RunWyxdev(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev");
  std::vector<char*> argv;
  // argv points into the strings of args, which stay alive until posix_spawn has copied them.
  // data() gives the writable char* that posix_spawn takes.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // One pipe carries both stdout and stderr, so their text arrives interleaved in out.
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  // The child closes its copy of the read end; it writes only through the duplicated descriptors 1
  // and 2.
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  // posix_spawn takes argv[0] as a path and does not search PATH.
  EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes its write end before reading. While any writer stays open, read would never
  // see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until end of file (0) or an error (negative).
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  // The child is reaped only after all output is read, so it never blocks on a full pipe while the
  // parent waits.
  waitpid(pid, &status, 0);
  return {WEXITSTATUS(status), out};
}

// The rule file's name is the designer file's name with .wyxf appended, the same rule the dialog
// engine uses.
const std::string kDfm = std::string(WYX_TEST_DATA) + "/every_class.dfm";
const std::string kRules = kDfm + ".wyxf";

TEST(WyxdevDialog, SetsFireEventsAndTheRulesFollow) {
  // Setting the check box fires its events and the rules follow. Each get prints name=value on its
  // own line, in the order given.
  auto r = RunWyxdev({"dialog", kDfm, "--rules", kRules, "--set", "CheckBox1.Checked=True", "--get", "Button1.Enabled",
                "--get", "label1.caption", "--get", "Welcome.BorderStyle"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The get name is echoed as typed (label1.caption in lower case), and each backslash of the
  // caption is printed doubled.
  EXPECT_EQ(r.out, "Button1.Enabled=True\nlabel1.caption=C:\\\\Program Files\\\\Maker\\\\\nWelcome.BorderStyle=bsDialog\n");
  // Sets apply in order: checking and then unchecking leaves the button disabled again.
  r = RunWyxdev({"dialog", kDfm, "--rules", kRules, "--set", "CheckBox1.Checked=True", "--set", "CheckBox1.Checked=False",
           "--get", "Button1.Enabled"});
  EXPECT_EQ(r.out, "Button1.Enabled=False\n");
}

TEST(WyxdevDialog, ErrorsAndUsage) {
  // A non-integer value for an integer property ends with status 1 and one error line.
  auto r = RunWyxdev({"dialog", kDfm, "--set", "Edit1.MaxLength=many"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "wyxdev dialog: 'many' is not a valid integer value\n");
  r = RunWyxdev({"dialog", std::string(WYX_TEST_DATA) + "/missing.dfm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.dfm(0): expected a readable designer file"), std::string::npos) << r.out;
  // A get without a dot, and a call without a file, both end with status 2, which is apart from
  // status 1 for errors during the run.
  EXPECT_EQ(RunWyxdev({"dialog", kDfm, "--get", "NoDot"}).status, 2);
  EXPECT_EQ(RunWyxdev({"dialog"}).status, 2);
}


// The sample setup's wizard pages: each shown headless, bound to the sample's variables, and
// rendered offscreen into build/screenshots/wizard/ (checked for size and content).
namespace wizard_pages {

// The sample's pages, each a .dfm file under examples/sample/support.
const char* const kPages[] = {"Welcome", "Licence", "Destination", "Features", "Ready", "Progress", "Finish", "Maintenance"};

std::string Page(const char* name) { return std::string(WYX_SOURCE_DIR) + "/examples/sample/support/" + name + ".dfm"; }

std::vector<std::string> SampleArgs(const char* page) {
  // Every page gets the same variables and features, so all of them bind to the same values.
  return {"dialog", Page(page), "--var", "PRODUCTNAME=Keyrook", "--var", "PRODUCTVERSION=4.2.1",
          "--var", "TARGETDIR=C:\\Program Files\\Brenlow\\Keyrook\\", "--var", "STARTMENU=Keyrook",
          "--var", "PROGRESS=40", "--var", "PROGRESSTEXT=Copying files...",
          "--feature", "Main Program=The program itself", "--feature", "Main Program\\Help=Help files",
          "--feature", "Samples=Sample statements"};
}

// Points wyxdev at a temporary root, the headless backend and a journal for one test. The
// destructor unsets these and also the answer script that Show sets.
struct Env {
  wyx::test::TempDir dir;
  Env() {
    setenv("WYX_ROOT", (dir / "root").c_str(), 1);
    setenv("WYX_UI", "headless", 1);
    setenv("WYX_UI_JOURNAL", (dir / "journal.txt").c_str(), 1);
  }
  ~Env() {
    for (const char* v : {"WYX_ROOT", "WYX_UI", "WYX_UI_JOURNAL", "WYX_UI_SCRIPT"}) unsetenv(v);
  }
  // Shows the page until it has a result, answered by the script lines.
  Result Show(const char* page, const std::string& lines) {
    // The temporary stream is flushed and closed at the end of the statement, before wyxdev runs.
    std::ofstream(dir / "answers.txt") << lines;
    setenv("WYX_UI_SCRIPT", (dir / "answers.txt").c_str(), 1);
    auto args = SampleArgs(page);
    // With --show the page stays up until it has a result, and the answer script's lines act as
    // the user.
    args.push_back("--show");
    return RunWyxdev(args);
  }
};

TEST(SamplePages, EachPageIsShownHeadless) {
  Env env;
  for (const char* page : kPages) {
    auto args = SampleArgs(page);
    args.insert(args.end(), {"--get", "Next.Enabled"});
    auto r = RunWyxdev(args);
    EXPECT_EQ(r.status, 0) << page << ": " << r.out;
    // Only Licence and Progress start with Next disabled.
    bool enabled = std::string(page) != "Licence" && std::string(page) != "Progress";
    EXPECT_EQ(r.out, std::string("Next.Enabled=") + (enabled ? "True" : "False") + "\n") << page;
    // The journal grows across the loop's pages, so each page's FORM line is searched for rather
    // than matched by position.
    EXPECT_NE(wyx::test::ReadFile(env.dir / "journal.txt").find(std::string("FORM\t") + page + "\tKeyrook Setup\tMODELESS"), std::string::npos)
        << page;
  }
}

TEST(SamplePages, TheLicenceMustBeScrolledBeforeItCanBeAccepted) {
  Env env;
  // The first click on Accept is refused because the text has not been scrolled. The refusal is
  // journalled and the script goes on.
  auto r = env.Show("Licence", "click Accept\nscroll LicenceText\nclick Accept\nclick Next\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // Next gives result 6, followed by the variable written and the handler that wrote it.
  EXPECT_EQ(r.out, "RESULT=6\nWRITE ACCEPTLICENCE=TRUE\tCheckBox1Click\n");
  EXPECT_NE(wyx::test::ReadFile(env.dir / "journal.txt").find("SCRIPTERROR\tclick Accept\tAccept is disabled or hidden"), std::string::npos);
}

TEST(SamplePages, BrowsingMovesTheDestinationAndCancelAsks) {
  Env env;
  // The chosen folder gets the sample's subfolders appended, as the expected TARGETDIR shows.
  auto r = env.Show("Destination", "click Browse\nfolder D:\\Apps\nclick Next\n");
  EXPECT_EQ(r.out, "RESULT=6\nWRITE TARGETDIR=D:\\\\Apps\\\\Brenlow\\\\Keyrook\\\\\tEdit1Change\n");
  // Cancel answered Yes gives result 2 and writes ZELK_IsCancelled as TRUE under ShowDesign.
  r = env.Show("Destination", "click Cancel\nYes\n");
  EXPECT_EQ(r.out, "RESULT=2\nWRITE ZELK_IsCancelled=TRUE\tShowDesign\n");
}

TEST(SamplePages, ScreenshotsHaveTheirSizeAndContent) {
  Env env;
  // WYX_UI is removed so the run does not use the headless backend that Env selected.
  unsetenv("WYX_UI");
  std::filesystem::path shots = std::filesystem::path(WYX_BUILD_DIR) / "screenshots" / "wizard";
  std::filesystem::create_directories(shots);
  for (const char* page : kPages) {
    std::filesystem::path png = shots / (std::string(page) + ".png");
    // Any old image is removed first, so a run that writes nothing fails the null check.
    std::filesystem::remove(png);
    auto args = SampleArgs(page);
    args.insert(args.end(), {"--screenshot", png.string()});
    auto r = RunWyxdev(args);
    ASSERT_EQ(r.status, 0) << page << ": " << r.out;
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << page;
    // Every page must come out at 500 by 360.
    EXPECT_EQ(image.width(), 500) << page;
    EXPECT_EQ(image.height(), 360) << page;
    // Not blank: text, frames and buttons give many colours.
    std::set<QRgb> colours;
    // Every second pixel is sampled in both directions; more than 20 distinct colours counts as
    // drawn content.
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << page;
  }
}

}  // namespace wizard_pages

}  // namespace

// A dialog with an HTML page and one with a Flash panel, bound and rendered offscreen into
// build/screenshots/wizard/ (html_page.png, flash_panel.png).
namespace window_pages {

// name names both the .dfm and the .png file; body is the component text placed inside the page.
struct Shot {
  const char* name;
  const char* body;
};

TEST(WindowPages, TheHtmlPageAndTheFlashPanelAreDrawnAndTheFlashPanelSaysItCannotPlay) {
  wyx::test::TempDir dir;
  // No Env here: the test sets and unsets WYX_ROOT itself, and removes WYX_UI so the page is
  // rendered.
  setenv("WYX_ROOT", (dir / "root").c_str(), 1);
  unsetenv("WYX_UI");
  const std::filesystem::path support = dir / "support";
  std::filesystem::create_directories(support);
  std::ofstream(support / "index.htm")
      << "<html><head><title>Welcome to Keyrook</title></head><body><h2>Keyrook 4.2</h2>"
         "<p>This setup installs <b>Keyrook</b> on your computer.</p>"
         "<ul><li>Fast statements</li><li>Backups</li></ul>"
         "<p>Read the <a href='notes.htm'>release notes</a> or visit <a href='http://www.brenlow.example'>our site</a>.</p>"
         "</body></html>";
  // The file's content is not a movie the panel can play, so the panel is expected to say so in
  // its caption.
  std::ofstream(support / "movie.swf") << "FWS\x06garbage that is no movie";
  const Shot shots[] = {
      {"html_page", "  object Html1: THTMLViewer\n    Left = 12\n    Top = 12\n    Width = 376\n    Height = 200\n    Tag = 1\n  end\n"},
      {"flash_panel", "  object Flash1: TFlashFrame\n    Left = 12\n    Top = 12\n    Width = 376\n    Height = 200\n    Tag = 1\n  end\n"},
  };
  const std::filesystem::path out = std::filesystem::path(WYX_BUILD_DIR) / "screenshots" / "wizard";
  std::filesystem::create_directories(out);
  for (const Shot& s : shots) {
    const std::filesystem::path dfm = dir / (std::string(s.name) + ".dfm");
    // Each page wraps the shot's component in a fixed caption, a 400 by 260 client area and a
    // default Next button.
    std::ofstream(dfm) << "object Page: TPoolTemplate\n  Caption = 'Keyrook Setup'\n  ClientWidth = 400\n  ClientHeight = 260\n"
                       << s.body
                       << "  object Next: TButton\n    Left = 312\n    Top = 224\n    Width = 75\n    Height = 25\n"
                          "    Caption = 'Next >'\n    Tag = 1\n    Default = True\n  end\nend\n";
    const std::filesystem::path png = out / (std::string(s.name) + ".png");
    std::filesystem::remove(png);
    const bool flash = std::string(s.name) == "flash_panel";
    // --support names the folder where index.htm and movie.swf were written.
    std::vector<std::string> args = {"dialog", dfm.string(), "--bind", "--support", support.string(), "--screenshot", png.string()};
    // Only the flash run asks for the caption, and the check only searches for the message within
    // the output.
    if (flash) args.insert(args.end(), {"--get", "Flash1.Caption"});
    auto r = RunWyxdev(args);
    EXPECT_EQ(r.status, 0) << r.out;
    if (flash) {
      EXPECT_NE(r.out.find("Flash1.Caption=Unable to play Flash movie"), std::string::npos) << r.out;
    }
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << s.name << ": " << r.out;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    // The threshold is lower than for the sample pages: more than 10 colours.
    EXPECT_GT(colours.size(), 10u) << s.name;
  }
  unsetenv("WYX_ROOT");
}

}  // namespace window_pages
