// Whole-program runs of the service, process, file-search, recursive-delete and INI-reading
// commands: each line's result as the script sees it and what it left on drive C:.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win/root.h"
#include "platform/win/services.h"
#include "tests/e2e/harness.h"

// Runs whole setup scripts against a throwaway setup folder and checks, for each script line, the
// variable the script set and what stayed on the emulated drive C:. The fixture writes a
// machine.ini naming user tester and computer TESTPC, a support folder and a package file, and
// RunScript wraps the given lines in the header and runs the built setup with /s. RunningProgram
// spawns a renamed copy of sleep so the process check has something to find, then kills and reaps
// it. Each test lays its inputs on disk first, runs the script once, then asserts; environ is
// passed to posix_spawn.
extern char** environ;

namespace wyx::e2e {
namespace {

class ImmediateCommands : public ::testing::Test {
 protected:
  SetupFolder f;

  void SetUp() override {
    fs::create_directories(f.RootDir());
    // ComputerName here is the name the service test treats as the local machine, so "\\\\TESTPC"
    // resolves locally.
    std::ofstream(f.RootDir() / "machine.ini") << "[User]\nUserName=tester\nComputerName=TESTPC\n";
    f.WriteFile("support/readme.txt", "support\n");
    f.WriteFile("pkg.msi", "not used\n");
  }
  // Maps a forward-slash path to the drive_c folder under the root; for example "Data/a.txt"
  // becomes RootDir/drive_c/Data/a.txt.
  fs::path C(const std::string& rel) const { return f.RootDir() / "drive_c" / rel; }
  // Creates the parent folders first so nested paths work, and writes in binary so CRLF line ends
  // and NUL bytes reach the file unchanged, which the INI test relies on.
  void Put(const std::string& rel, const std::string& text = "x") {
    fs::create_directories(C(rel).parent_path());
    std::ofstream(C(rel), std::ios::binary) << text;
  }
  RunResult RunScript(const std::string& lines) {
    const fs::path setup =
        f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + lines);
    return f.Run(setup, {"/s"});
  }
};

// A program of our own name, started for the test and ended by it.
class RunningProgram {
 public:
  // Copying sleep gives the running process the wanted file name, and 60 seconds outlasts the run;
  // if the spawn fails, pid_ stays -1, so Started reports false and the destructor does nothing.
  explicit RunningProgram(const fs::path& copy) {
    fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
    std::string program = copy.string(), seconds = "60";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~RunningProgram() {
    if (pid_ <= 0) return;
    // waitpid after SIGKILL reaps the child so no zombie is left behind.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST_F(ImmediateCommands, CheckProcessFindsARunningProgramByItsFileNameInAnyLetterCase) {
  // The pid in the name keeps it unique to this test process, so no other process can match by
  // chance.
  const std::string name = "wyxprobe" + std::to_string(getpid()) + ".exe";
  RunningProgram program(f.Dir() / name);
  ASSERT_TRUE(program.Started());
  std::string upper = name;
  // The script looks for the upper-case name while the process runs under the lower-case one,
  // which shows the match ignores letter case.
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  RunResult r = RunScript(ScriptLine("Check Process", {upper, "RUNNING"}) +
                          ScriptLine("Check Process", {"Z:" + (f.Dir() / name).string(), "FULLPATH"}) +
                          ScriptLine("Check Process", {"gone" + std::to_string(getpid()) + ".exe", "MISSING"}));
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["RUNNING"], "TRUE");
  EXPECT_EQ(r.variables["FULLPATH"], "FALSE") << "a path never matches";
  EXPECT_EQ(r.variables["MISSING"], "FALSE");
}

TEST_F(ImmediateCommands, CheckServiceReportsEachStateAndNotInstalledForWhatCannotBeReached) {
  {
    win::Root root(f.RootDir());
    win::ServiceTable services(root.registry(), "TESTPC");
    for (int s = 1; s <= 7; ++s) {
      win::ServiceConfig c;
      c.name = "Probe" + std::to_string(s);
      c.image_path = "C:\\probe.exe";
      ASSERT_TRUE(services.Install(c));
      // ServiceState(s) for s from 1 to 7 gives, in order, the states expected for Probe1 to
      // Probe7 in the table below.
      ASSERT_TRUE(services.SetState(c.name, win::ServiceState(s)));
    }
  }
  struct Case {
    std::string service, computer, state;
  };
  const std::vector<Case> cases = {
      {"Probe1", "", "STOPPED"},          {"Probe2", "", "STARTING"},          {"Probe3", "", "STOPPING"},
      {"probe4", "", "RUNNING"},          {"Probe5", "", "CONTINUE_PENDING"}, {"Probe6", "", "PAUSE_PENDING"},
      {"Probe7", "", "PAUSED"},           {"Schedule", "", "RUNNING"},        {"LanmanServer", "\\\\TESTPC", "RUNNING"},
      {"NoSuchService", "", "NOTINSTALLED"}, {"Probe4", "FARAWAY", "NOTINSTALLED"}, {"", "", "NOTINSTALLED"},
      {"Schedule", "localhost", "RUNNING"}, {"Probe7", "127.0.0.1", "PAUSED"},   {"Probe7", "\\\\localhost", "PAUSED"},
  };
  std::string lines;
  // Variable S<i> belongs to case i, so each failure can be traced back to its row.
  for (std::size_t i = 0; i < cases.size(); ++i)
    lines += ScriptLine("Check Service", {cases[i].service, cases[i].computer, "S" + std::to_string(i)});
  RunResult r = RunScript(lines);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(r.variables["S" + std::to_string(i)], cases[i].state) << cases[i].service << " on " << cases[i].computer;
}

TEST_F(ImmediateCommands, FindAllFilesJoinsTheMatchesByBarsQuotingTheNamesThatNeedIt) {
  Put("Data/a.txt");
  Put("Data/b c.txt");
  Put("Data/e.log");
  Put("Data/p|ipe.txt");
  Put("Data/q\"x.txt");
  Put("Data/s/b.txt");
  Put("Data/s/t/d.txt");
  // The second argument switches descent into subfolders (DEEP against FLAT) and the third adds
  // folder names. The $FLAT$ form is read back as FLAT.
  RunResult r = RunScript(ScriptLine("Find All Files", {"C:\\Data\\*.txt", "TRUE", "FALSE", "DEEP"}) +
                          ScriptLine("Find All Files", {"C:\\Data\\*.txt", "FALSE", "FALSE", "$FLAT$"}) +
                          ScriptLine("Find All Files", {"C:\\Data\\*.txt", "TRUE", "TRUE", "WITHFOLDERS"}) +
                          ScriptLine("Find All Files", {"C:\\Data\\*.none", "TRUE", "TRUE", "NOTHING"}) +
                          ScriptLine("Find All Files", {"C:\\Missing\\*.*", "TRUE", "TRUE", "MISSING"}));
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  // Names with a space, bar or quote are wrapped in double quotes and an inner quote is doubled,
  // so q"x.txt becomes "C:\Data\q""x.txt".
  const std::string own = "C:\\Data\\a.txt|\"C:\\Data\\b c.txt\"|\"C:\\Data\\p|ipe.txt\"|\"C:\\Data\\q\"\"x.txt\"";
  // Deeper entries come first: s\t\d.txt, then s\b.txt, then the folder's own files.
  EXPECT_EQ(r.variables["DEEP"], "C:\\Data\\s\\t\\d.txt|C:\\Data\\s\\b.txt|" + own);
  EXPECT_EQ(r.variables["FLAT"], own);
  EXPECT_EQ(r.variables["WITHFOLDERS"], "C:\\Data\\s\\t\\d.txt|C:\\Data\\s\\t|C:\\Data\\s\\b.txt|C:\\Data\\s|" + own);
  EXPECT_EQ(r.variables["NOTHING"], "C:\\Data\\s\\t|C:\\Data\\s") << "folders are listed whatever the mask";
  // A missing folder must still set the variable, as an empty string.
  ASSERT_TRUE(r.variables.count("MISSING"));
  EXPECT_EQ(r.variables["MISSING"], "");
}

TEST_F(ImmediateCommands, DeleteFilesRecursiveClearsTheTreeButNeverWhatALinkLeadsTo) {
  Put("Work/a.tmp");
  Put("Work/keep.txt");
  Put("Work/sub/b.tmp");
  Put("Work/sub/deeper/c.tmp");
  Put("Work/kept/x.txt");
  Put("Work/kept/y.tmp");
  Put("Work/ro/r.tmp");
  fs::create_directories(f.Dir() / "outside/dir");
  std::ofstream(f.Dir() / "outside/secret.tmp") << "secret";
  std::ofstream(f.Dir() / "outside/dir/z.tmp") << "z";
  // Both links lead outside drive C, so deleting through them would reach files the mask never
  // meant.
  fs::create_symlink(f.Dir() / "outside/secret.tmp", C("Work/link.tmp"));
  fs::create_directory_symlink(f.Dir() / "outside/dir", C("Work/linkdir"));
  // a.tmp is read-only and ro has no write permission, yet both are expected gone afterwards.
  fs::permissions(C("Work/a.tmp"), fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(C("Work/ro"), fs::perms::owner_read | fs::perms::owner_exec);
  RunResult r = RunScript(ScriptLine("Delete Files Recursive", {"C:\\Work\\*.tmp"}));
  std::error_code ec;
  // The error_code overload keeps a failure here from throwing before the assertions.
  fs::permissions(C("Work/ro"), fs::perms::owner_all, fs::perm_options::add, ec);  // for the clean-up, if it stayed
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  // The links themselves go (a link to a folder as an empty folder would); never what they lead to.
  for (const char* gone : {"Work/a.tmp", "Work/sub", "Work/kept/y.tmp", "Work/ro", "Work/link.tmp", "Work/linkdir"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(C(gone)))) << gone;
  // sub and ro disappear because they held only .tmp files, while kept stays because x.txt remains
  // in it.
  for (const char* kept : {"Work/keep.txt", "Work/kept/x.txt"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(C(kept)))) << kept;
  // The link targets must keep their contents.
  EXPECT_EQ(ReadBytes(f.Dir() / "outside/secret.tmp"), "secret");
  EXPECT_EQ(ReadBytes(f.Dir() / "outside/dir/z.tmp"), "z");
}

TEST_F(ImmediateCommands, DeleteFilesRecursiveRefusesRootsRelativeBasesAndTheSystemsOwnFolders) {
  // The empty entry is the root of C: itself.
  const std::vector<std::string> folders = {"",      "Windows/",  "Windows/System32/", "Program Files/",
                                            "ProgramData/", "Users/", "Users/tester/", "Users/Other/"};
  for (const std::string& folder : folders) Put(folder + "canary.tmp");
  // These lines try a relative mask, a $EMPTY$-prefixed one, the root, and a path that climbs back
  // to the root through "..".
  std::string lines = ScriptLine("Delete Files Recursive", {"*.tmp"}) +
                      ScriptLine("Delete Files Recursive", {"$EMPTY$*.tmp"}) +
                      ScriptLine("Delete Files Recursive", {"C:\\*.tmp"}) +
                      ScriptLine("Delete Files Recursive", {"C:\\Windows\\..\\*.tmp"});
  for (const std::string& folder : folders) {
    std::string win = folder;
    for (char& ch : win)
      if (ch == '/') ch = '\\';
    // The lower-case "c:" checks that drive letter case does not get past the refusal. The root is
    // skipped because the line above covers it.
    if (!win.empty()) lines += ScriptLine("Delete Files Recursive", {"c:\\" + win + "*.tmp"});
  }
  RunResult r = RunScript(lines);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  for (const std::string& folder : folders) EXPECT_TRUE(fs::exists(C(folder + "canary.tmp"))) << folder;
}

TEST_F(ImmediateCommands, GetIniFileSettingsReadsByTheWindowsRules) {
  Put("Cfg/app.ini",
      "; a comment\r\n[Main]\r\nName = Keyrook  \r\nQuoted=\"  spaced  \"\r\nEmpty=\r\ndup=first\r\nDUP=second\r\n"
      "[main]\r\nLater=shadowed\r\n[Other]\r\nKey=other\r\n");
  Put("Cfg/nosections.ini", "Key=value\r\n");
  // A UTF-8 byte-order mark before the first section must be skipped.
  Put("Cfg/bom.ini", "\xEF\xBB\xBF[Main]\nKey=utf8\n");
  const std::string wide = "[Main]\r\nKey=wide\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each ASCII byte followed by a zero byte, after the FF FE mark, makes a UTF-16LE file.
  for (char ch : wide) utf16 += std::string{ch, '\0'};
  Put("Cfg/wide.ini", utf16);
  // A bare file name is looked up in the Windows folder.
  Put("Windows/bare.ini", "[S]\r\nK=in the Windows folder\r\n");
  // The named pipe has no writer and is expected to read as empty.
  ASSERT_EQ(mkfifo(C("Cfg/fifo.ini").c_str(), 0600), 0);
  struct Case {
    std::string file, section, key, value;
  };
  // An empty section or key, keys that come before any section, and a missing file, a folder or a
  // pipe all give an empty value.
  const std::vector<Case> cases = {
      {"C:\\Cfg\\app.ini", "Main", "Name", "Keyrook"},
      {"C:\\Cfg\\app.ini", "MAIN", "name", "Keyrook"},
      {"C:\\Cfg\\app.ini", "Main", "Quoted", "  spaced  "},
      {"C:\\Cfg\\app.ini", "Main", "Empty", ""},
      {"C:\\Cfg\\app.ini", "Main", "dup", "first"},
      {"C:\\Cfg\\app.ini", "Main", "Later", ""},
      {"C:\\Cfg\\app.ini", "Other", "Key", "other"},
      {"C:\\Cfg\\app.ini", "Main", "", ""},
      {"C:\\Cfg\\app.ini", "", "Name", ""},
      {"C:\\Cfg\\app.ini", "Missing", "Name", ""},
      {"C:\\Cfg\\nosections.ini", "", "Key", ""},
      {"C:\\Cfg\\nosections.ini", "Main", "Key", ""},
      {"C:\\Cfg\\bom.ini", "Main", "Key", "utf8"},
      {"C:\\Cfg\\wide.ini", "Main", "Key", "wide"},
      {"bare.ini", "S", "K", "in the Windows folder"},
      {"C:\\Cfg\\fifo.ini", "Main", "Key", ""},
      {"C:\\Cfg\\missing.ini", "Main", "Key", ""},
      {"C:\\Cfg", "Main", "Key", ""},
  };
  std::string lines;
  for (std::size_t i = 0; i < cases.size(); ++i)
    lines += ScriptLine("Get INI File Settings", {"V" + std::to_string(i), cases[i].file, cases[i].section, cases[i].key});
  RunResult r = RunScript(lines);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string var = "V" + std::to_string(i);
    // Every variable must be set even when its value is empty.
    ASSERT_TRUE(r.variables.count(var)) << var;
    EXPECT_EQ(r.variables[var], cases[i].value) << cases[i].file << " [" << cases[i].section << "] " << cases[i].key;
  }
}

}  // namespace
}  // namespace wyx::e2e
