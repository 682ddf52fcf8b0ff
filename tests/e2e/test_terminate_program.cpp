// Whole-program runs of "Terminate Program" over the machine's window list: windows owned by
// `wyxdev window open` processes, closed one per pass, the first in Z order each time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/window_list.h"
#include "tests/e2e/harness.h"

extern char** environ;

namespace wyx::e2e {
namespace {

// One `wyxdev window open` process, its window there once it is made.
class OpenWindow {
 public:
  OpenWindow(const fs::path& root, const std::string& cls, const std::string& title) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> args{WYX_WYXDEV, "window", "open", "--class", cls, "--title", title};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"WYX_ROOT=" + root.string()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("WYX_", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    // The handle line says the window exists.
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') handle_ += c;
    close(fds[0]);
  }
  ~OpenWindow() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the owner to end (it ends once its window was closed).
  int WaitForEnd() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& handle() const { return handle_; }

 private:
  pid_t pid_ = -1;
  std::string handle_;
  bool ended_ = false;
};

class TerminateProgram : public ::testing::Test {
 protected:
  SetupFolder f;
  void SetUp() override { fs::create_directories(f.RootDir()); }

  RunResult Run(const std::string& title, const std::string& cls) {
    f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("support/readme.txt", "support");
    return f.Run(f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
                         ScriptLine("Terminate Program", {title, cls})),
                 {"/s"});
  }
  // "class/title" of every window left, top of the Z order first.
  std::vector<std::string> Left() {
    std::vector<std::string> out;
    for (const auto& w : win::WindowList(f.RootDir()).List()) out.push_back(w.class_name + "/" + w.title);
    return out;
  }
};

TEST_F(TerminateProgram, ClosesUpToTenWindowsOneAPassTopFirst) {
  std::vector<std::unique_ptr<OpenWindow>> windows;
  windows.push_back(std::make_unique<OpenWindow>(f.RootDir(), "Other", "Keep me"));
  for (int i = 1; i <= 12; ++i)
    windows.push_back(std::make_unique<OpenWindow>(f.RootDir(), "TQvTestWindow", "Doc " + std::to_string(i)));
  // A class text matches every class name that contains it.
  RunResult r = Run("", "TQvTest");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  // The last ten made are the top ten: they went, the two below them and the other class stay.
  EXPECT_EQ(Left(), (std::vector<std::string>{"TQvTestWindow/Doc 2", "TQvTestWindow/Doc 1", "Other/Keep me"}));
  for (int i = 3; i <= 12; ++i) EXPECT_EQ(windows[i]->WaitForEnd(), 0) << i;
}

TEST_F(TerminateProgram, ATitleTextMatchesAnyClassAndBothEmptyCloseNothing) {
  std::vector<std::unique_ptr<OpenWindow>> windows;
  for (const char* t : {"Doc 1", "Doc 10", "Report", "Doc 11", "doc 1"})
    windows.push_back(std::make_unique<OpenWindow>(f.RootDir(), std::string("Class ") + t, t));
  EXPECT_EQ(Run("", "").exitCode, 0);
  EXPECT_EQ(Left().size(), 5u);
  // Case-sensitive substrings of the title, whatever the class.
  EXPECT_EQ(Run("Doc 1", "").exitCode, 0);
  EXPECT_EQ(Left(), (std::vector<std::string>{"Class doc 1/doc 1", "Class Report/Report"}));
  // Both texts must match.
  EXPECT_EQ(Run("Report", "NoSuchClass").exitCode, 0);
  EXPECT_EQ(Left().size(), 2u);
}

// The engine's own pages are windows of the list while they exist: a modeless page whose title
// matches is closed like any other window, and the run goes on.
TEST_F(TerminateProgram, ClosesTheEnginesOwnPage) {
  f.WriteFile("support/Welcome.dfm",
              "object Welcome: TPoolTemplate\n  Caption = 'Welcome page'\n  ClientHeight = 100\n  ClientWidth = 200\n"
              "  object Next: TButton\n    Caption = 'Next'\n    Tag = 1\n    Default = True\n  end\nend\n");
  f.WriteFile("pkg.msi", "MSI");
  const std::string script = "Display Dialog \"Welcome\" \"R\" \"FALSE\"\n" +
                             ScriptLine("Terminate Program", {"Welcome page", "TPool"}) + "Set Variable \"AFTER\" \"done\"\n";
  RunResult r = f.Run(f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script), {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::string forms;
  for (const auto& l : r.journal)
    if (l.kind == "FORM" || l.kind == "CLOSE") forms += l.kind + " " + l.fields[0] + "\n";
  EXPECT_EQ(forms, "FORM Welcome\nCLOSE Welcome\n");
  EXPECT_EQ(r.variables["AFTER"], "done");
  // The page's window went with the dialogs at the end of the run.
  EXPECT_TRUE(Left().empty());
}

}  // namespace
}  // namespace wyx::e2e
