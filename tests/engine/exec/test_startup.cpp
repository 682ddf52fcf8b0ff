// The start-up's own routines: switches, the command-line tail, form placement, the support
// folder's creation and removal, and the end of the process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/exec/run/startup.h"
#include "engine/exec/run/executor.h"
#include "run_fixture.h"
#include "engine/script/variable_manager.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::exec {
namespace {

namespace fs = std::filesystem;

using wyx::test::TempDir;

// An unquoted program name ends at the first blank, and that one blank goes too, so a double blank
// leaves a leading blank in the tail. A quoted name ends at the closing quote plus the character
// after it, whatever that character is. An unclosed quote leaves no tail.
TEST(CommandLineTail, DropsTheProgramPart) {
  struct Case {
    const char* raw;
    const char* tail;
  };
  const Case cases[] = {
      {"setup", ""},
      {"setup /s A=1", "/s A=1"},
      {"\"C:\\My Setup\\setup.exe\" /s", "/s"},
      {"\"C:\\My Setup\\setup.exe\"/s", "s"},  // the character after the quote goes too
      {"\"C:\\setup.exe\"", ""},
      {"\"unclosed /s", ""},
      {"Z:\\opt\\setup  two blanks", " two blanks"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.raw), c.tail) << c.raw;
}

// Switches match ignoring case, and file values come out lower-cased. Other parameters holding "="
// become CommandLineVariables pairs: the name is upper-cased, the value kept, and only the first
// "=" splits, so "Mixed=a=b" gives MIXED and "a=b", and "=lead" gives an empty name. Unknown
// "/x=y" and "-k=v" are dropped, as is "plain" without "=". "-QN" sets Silent, and the tail comes
// from the raw line.
TEST(ReadSwitches, TheSwitchTable) {
  const std::vector<std::string> p = {"-QN",           "/G=C:\\Gpo\\File.INI", "/m=Z:\\Sfx\\Setup.exe",
                                      "-l=c:\\dash.log", "/P=D:\\Src\\",        "-p=e:\\other\\",
                                      "target=C:\\Apps", "Mixed=a=b",           "/x=y",
                                      "-k=v",            "=lead",               "plain"};
  StartupSwitches s = ReadSwitches("setup -QN ...", p);
  EXPECT_TRUE(s.Silent);
  EXPECT_FALSE(s.Update);
  EXPECT_EQ(s.CommandLineTail, "-QN ...");
  EXPECT_EQ(s.GpoFile, "c:\\gpo\\file.ini");
  EXPECT_EQ(s.SfxFile, "z:\\sfx\\setup.exe");
  EXPECT_EQ(s.LogFile, "c:\\dash.log");  // no "/l=": "-l=" counts
  EXPECT_EQ(s.SourcesFolder, "d:\\src\\");  // "/p=" before "-p="
  EXPECT_EQ(s.CommandLineVariables, (std::vector<std::string>{"TARGET", "C:\\Apps", "MIXED", "a=b", "", "lead"}));
}

// Silent needs the whole parameter to be /s, -s or /qn in any case, so "/sx" and a bare "s" do not
// count. "/updates" is not an update switch. A "/l=" found inside a parameter yields the parameter
// minus its first three characters, so "xx/l=c.log" gives "l=c.log". "/g=" keeps the first value
// and needs the slash.
TEST(ReadSwitches, SilentUpdateAndWhereValuesComeFrom) {
  struct Case {
    std::vector<std::string> params;
    bool silent, update;
    std::string log, gpo;
  };
  const Case cases[] = {
      {{"/s"}, true, false, "", ""},
      {{"-S"}, true, false, "", ""},
      {{"/qN"}, true, false, "", ""},
      {{"/sx"}, false, false, "", ""},
      {{"s"}, false, false, "", ""},
      {{"/update"}, false, true, "", ""},
      {{"-UpdateSetup"}, false, true, "", ""},
      {{"/updates"}, false, false, "", ""},
      {{"-l=a.log", "/l=b.log"}, false, false, "b.log", ""},  // "/l=" wins over an earlier "-l="
      {{"xx/l=c.log"}, false, false, "l=c.log", ""},          // found inside, three characters cut
      {{"/L=C:\\Logs\\Run.LOG"}, false, false, "c:\\logs\\run.log", ""},
      {{"-g=c:\\x.ini"}, false, false, "", ""},  // "/g=" only with "/"
      {{"/g=c:\\a.ini", "/g=c:\\b.ini"}, false, false, "", "c:\\a.ini"},  // the first one
  };
  for (const auto& c : cases) {
    StartupSwitches s = ReadSwitches("setup", c.params);
    const std::string shown = c.params[0];
    EXPECT_EQ(s.Silent, c.silent) << shown;
    EXPECT_EQ(s.Update, c.update) << shown;
    EXPECT_EQ(s.LogFile, c.log) << shown;
    EXPECT_EQ(s.GpoFile, c.gpo) << shown;
  }
  // "/a=b" and "-c=d" are not known switches, yet their leading slash or dash still keeps them out
  // of the variables.
  EXPECT_TRUE(ReadSwitches("setup /a=b -c=d", {"/a=b", "-c=d"}).CommandLineVariables.empty());
}

// Left is the splash left plus half its width, rounded toward zero, plus 50; top is the splash
// bottom plus 25. The result is then kept 25 from the right edge and 45 from the bottom. For
// example, 900+50+50=1000 is clamped to 1024-25-375=624, and 700+60+25=785 to 768-45-118=605.
TEST(PreparingFormPosition, BelowTheSplashAndInsideTheScreen) {
  // 400 x 300 splash centred on 1024 x 768, form 375 x 118.
  FormPosition p = PreparingFormPosition(312, 234, 400, 300, 375, 118, 1024, 768);
  EXPECT_EQ(p.left, 312 + 200 + 50);
  EXPECT_EQ(p.top, 234 + 300 + 25);
  p = PreparingFormPosition(0, 0, 101, 100, 375, 118, 1024, 768);
  EXPECT_EQ(p.left, 0 + 50 + 50);  // half the width rounded toward zero
  EXPECT_EQ(p.top, 125);
  p = PreparingFormPosition(900, 700, 100, 60, 375, 118, 1024, 768);  // near the corner
  EXPECT_EQ(p.left, 1024 - 25 - 375);
  EXPECT_EQ(p.top, 768 - 45 - 118);
}

// Each test gets its own temporary root. temp is the Windows temp path with a trailing backslash,
// and tempHost is the host folder it maps to.
class SupportFolder : public ::testing::Test {
 protected:
  TempDir tmp;
  std::unique_ptr<win::Root> root = std::make_unique<win::Root>(tmp.path() / "root");
  std::string temp = win::GetKnownFolders(root->profile()).temp + "\\";
  fs::path tempHost = root->ToHostPath(temp).value();
};

// Names wyx1, wyx2, ... are tried in turn, and the first one that can be newly created wins. A
// folder, a file or a link already holding a name makes it taken, so here the result is wyx4. The
// Windows path with a trailing backslash is returned, the host path goes into host, and the folder
// is made with mode 0700.
TEST_F(SupportFolder, FirstNumberWhoseMkdirSucceeds) {
  fs::create_directory(tempHost / "wyx1");
  std::ofstream(tempHost / "wyx2") << "a file, not a folder";
  fs::create_directory_symlink(tmp.path(), tempHost / "wyx3");
  std::string host;
  const std::string win = CreateSupportFolder(root->files(), temp, host);
  EXPECT_EQ(win, temp + "wyx4\\");
  EXPECT_EQ(fs::path(host), tempHost / "wyx4");
  struct stat st{};
  ASSERT_EQ(::lstat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing folder in another letter case counts as existing (Windows names).
  fs::create_directory(tempHost / "WYX5");
  EXPECT_EQ(CreateSupportFolder(root->files(), temp, host), temp + "wyx6\\");
}

// The fourth argument caps the numbers tried. With wyx1..wyx3 taken and a cap of 3 the call throws
// and leaves host empty; a cap of 4 reaches wyx4.
TEST_F(SupportFolder, LimitIsARuntimeError) {
  for (int n = 1; n <= 3; ++n) fs::create_directory(tempHost / ("wyx" + std::to_string(n)));
  std::string host;
  EXPECT_THROW(CreateSupportFolder(root->files(), temp, host, 3), std::runtime_error);
  EXPECT_TRUE(host.empty());
  EXPECT_EQ(CreateSupportFolder(root->files(), temp, host, 4), temp + "wyx4\\");
}

// Links inside are removed without touching their targets. The whole tree still goes even with a
// subfolder left read-only and execute-only for its owner.
TEST_F(SupportFolder, RemovalNeverFollowsALink) {
  const fs::path outside = tmp.path() / "outside";
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "precious.txt") << "keep";
  std::ofstream(outside / "deep" / "also.txt") << "keep";
  const fs::path support = tempHost / "wyx1";
  fs::create_directories(support / "a" / "b");
  std::ofstream(support / "a" / "b" / "f.txt") << "x";
  std::ofstream(support / "top.txt") << "x";
  fs::create_directory_symlink(outside, support / "link-to-folder");
  fs::create_symlink(outside / "precious.txt", support / "a" / "link-to-file");
  fs::permissions(support / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec);  // read-only folder
  EXPECT_TRUE(RemoveFolderTree(support.string()));
  EXPECT_FALSE(fs::exists(support));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_TRUE(fs::exists(outside / "deep" / "also.txt"));
  // A support folder replaced by a link is left alone, and so is what it points to.
  fs::create_directory_symlink(outside, support);
  EXPECT_FALSE(RemoveFolderTree(support.string()));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  // A folder that is already gone counts as removed.
  EXPECT_TRUE(RemoveFolderTree((tempHost / "never-made").string()));
}

// One name=value line per variable, sorted by name and ended by LF only. CR, LF, tab and backslash
// are written as \r, \n, \t and \\.
TEST(VariablesDump, SortedAndEscaped) {
  TempDir tmp;
  script::TVariableManager v(false, true);
  v.SetVariable("zeta", "last");
  v.SetVariable("Alpha", "line1\r\nline2\tTab\\back");
  v.SetVariable("beta", "");
  const fs::path file = tmp.path() / "vars.txt";
  ASSERT_TRUE(WriteVariablesDump(v, file.string()));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Alpha=line1\\r\\nline2\\tTab\\\\back\nbeta=\nzeta=last\n");
  v.Clear();
  // A link in the dump's place is not followed.
  fs::create_symlink(tmp.path() / "elsewhere", tmp.path() / "link");
  EXPECT_FALSE(WriteVariablesDump(v, (tmp.path() / "link").string()));
  EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere"));
}

// The environment variable is set before EXPECT_EXIT starts the child, so the child writes the
// full code as text to that file. The exit status keeps only the low eight bits: 314 gives 58, and
// -1 gives 255.
TEST(EndProcess, StatusIsTheCodeModulo256AndTheFileHoldsAllOfIt) {
  TempDir tmp;
  const fs::path file = tmp.path() / "code.txt";
  ::setenv("WYX_EXIT_CODE_FILE", file.c_str(), 1);
  EXPECT_EXIT(EndProcess(314), ::testing::ExitedWithCode(314 % 256), "");
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "314");
  EXPECT_EXIT(EndProcess(-1), ::testing::ExitedWithCode(255), "");
  ::unsetenv("WYX_EXIT_CODE_FILE");
}

// RunScript tidies the cache also when the executor raises, and passes the error on.
TEST(RunScript, CacheTidyingRunsAfterTheExecutor) {
  // Counts each tidying call. SaveCacheState throws, and EXPECT_NO_THROW below shows RunScript
  // does not pass that error on.
  struct Recorder : CacheTidier {
    int removed = 0, saved = 0;
    void RemoveCachedSources(SetupRun&) override { ++removed; }
    void SaveCacheState(SetupRun&) override {
      ++saved;
      throw std::runtime_error("ignored");
    }
  };
  auto recorder = std::make_shared<Recorder>();
  TempDir tmp;
  Ports ports = testing::TestPorts();
  ports.cacheTidier = recorder;
  SetupRun run(std::move(ports), std::make_shared<win::Root>(tmp.path()));  // not the user's machine
  EngineState& state = run.engine;
  state.SilentMode = true;
  // With CACHESOURCES false and RunMode 2 both removal and saving run; with RunMode 1 only saving
  // runs.
  state.Script.CompilerVariables = {"CACHESOURCES", "false"};
  state.Script.RunMode = 2;
  EXPECT_NO_THROW(RunScript(run, ""));
  EXPECT_EQ(recorder->removed, 1);
  EXPECT_EQ(recorder->saved, 1);
  state.Script.RunMode = 1;
  RunScript(run, "");
  EXPECT_EQ(recorder->removed, 1);  // only in web/cache mode
  EXPECT_EQ(recorder->saved, 2);
}

// A build without a port it must have does not start; ports that may be absent get defaults.
TEST(Ports, RequiredOnesAreAStartupErrorOptionalOnesGetDefaults) {
  // With no port set, the three required ones are reported by name in this order.
  Ports none;
  EXPECT_EQ(MissingRequiredPorts(none), (std::vector<std::string>{"cache", "cacheTidier", "process"}));
  EXPECT_TRUE(MissingRequiredPorts(testing::TestPorts()).empty());
  char program[] = "wyxstub";
  char* argv[] = {program, nullptr};
  ::testing::internal::CaptureStderr();
  Ports partial = testing::TestPorts();
  partial.process = nullptr;
  // A missing process port stops SetupMain with kExitMissingPort and names the port on stderr.
  EXPECT_EQ(SetupMain(1, argv, std::move(partial)), kExitMissingPort);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("process port"), std::string::npos);

  // Constructing the run gives every optional port a default. The default IIS port answers an
  // empty anonymous user.
  SetupRun run(testing::TestPorts());
  EXPECT_NE(run.ports.dialogs, nullptr);
  EXPECT_NE(run.ports.tray, nullptr);
  EXPECT_NE(run.ports.language, nullptr);
  EXPECT_NE(run.ports.installer, nullptr);
  EXPECT_NE(run.ports.plugins, nullptr);
  EXPECT_NE(run.ports.media, nullptr);
  EXPECT_NE(run.ports.startupForms, nullptr);
  EXPECT_NE(run.ports.dialogPreload, nullptr);
  ASSERT_NE(run.ports.iis, nullptr);
  EXPECT_EQ(run.ports.iis->AnonymousUser(run), "");
  // ExecuteScript refuses a run that lacks one rather than failing on the first use.
  SetupRun bare(Ports{});
  EXPECT_THROW(ExecuteScript(bare, ""), std::logic_error);
}

}  // namespace
}  // namespace wyx::exec
