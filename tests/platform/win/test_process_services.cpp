// Command-line splitting, program starts without a shell, and the emulated service table.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/services.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

using Args = std::vector<std::string>;

// Each case splits one line and compares the whole argument vector. The first token, the program
// name, ends at its closing quote, so "C:\dir\" keeps its trailing backslash. Later arguments
// follow the backslash-and-quote counting shown case by case.
TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"setup.exe /s", {"setup.exe", "/s"}},
      {"  \"C:\\Program Files\\a.exe\"  x   y ", {"C:\\Program Files\\a.exe", "x", "y"}},
      {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},  // no escapes in the program name
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \\\"x\\\"", {"p", "\"x\""}},        // \" is a literal quote
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},    // 2n backslashes + quote: n backslashes, quote groups
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},      // 2n+1: n backslashes and a literal quote
      {"p C:\\dir\\ x", {"p", "C:\\dir\\", "x"}},  // backslashes without a quote are literal
      {"p \"\"", {"p", ""}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},        // "" inside quotes
      {"p\tq", {"p", "q"}},
      {"", {}},
  };
  // Trace for the 2n case: a\\"b c" has two backslashes before a quote, so one backslash is kept
  // and the quote opens a group, giving a\b c as one argument.
  for (auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// The inputs are the ones hardest to quote: an empty string, an inner quote, trailing backslashes
// that could swallow a closing quote, and a tab. JoinCommandLine must quote them so that
// SplitCommandLine gives back the same vector.
TEST(CommandLine, QuotingRoundTrips) {
  Args args = {"C:\\Program Files\\app.exe", "plain", "with space", "", "quote\"inside", "trail\\",
               "trail space\\", "a\\\\\"b", "tab\there"};
  // On a mismatch the joined text is printed, so the failure shows the exact quoting produced.
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args);
}

// Each test gets a fresh temporary folder with a Root under "root". tmp is declared before root,
// so it is built first and its path exists when root is constructed from it.
class ProcessTest : public ::testing::Test {
 protected:
  TempDir tmp;
  Root root{tmp / "root"};
};

TEST_F(ProcessTest, StartsWithoutAShellAndGivesTheExitCode) {
  // Shell characters reach the program as plain text.
  auto p = Process::Start(root.files(), "/bin/sh -c \"exit 7\"");
  ASSERT_TRUE(p.ok()) << p.error();
  Process proc = std::move(p).value();
  EXPECT_EQ(proc.Wait(), 7);
  // A second Wait returns the same code again instead of failing.
  EXPECT_EQ(proc.Wait(), 7);  // kept
  // Here the program is found by the bare name "sh", and x;y arrives as $0. A shell would have
  // split the command at ";", so an exit code of 0 shows the text arrived literally.
  auto q = Process::Start(root.files(), "sh -c \"test \\\"$0\\\" = \\\"x;y\\\"\" \"x;y\"");
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_EQ(std::move(q).value().Wait(), 0);
}

TEST_F(ProcessTest, WorkingFolderEnvironmentAndTimeout) {
  fs::path out = tmp / "root/drive_c/out.txt";
  Environment env;
  env.Set("PATH", "/usr/bin:/bin");
  env.Set("GREETING", "hello");
  auto p = Process::Start(root.files(), "/bin/sh -c \"printf %s:%s \\\"$GREETING\\\" \\\"$(pwd)\\\" > out.txt\"",
                          StartOptions{"C:\\", env});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(std::move(p).value().Wait(), 0);
  EXPECT_EQ(wyx::test::ReadFile(out), "hello:" + (tmp / "root/drive_c").string());

  auto slow = Process::Start(root.files(), "sleep 5");
  ASSERT_TRUE(slow.ok());
  Process s = std::move(slow).value();
  // When the child outlives a bounded wait, the wait returns an empty optional and the child keeps
  // running.
  EXPECT_FALSE(s.Wait(20).has_value());
  kill(s.pid(), SIGKILL);
  // A child killed by a signal reports 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(s.Wait(), 128 + SIGKILL);
  // A bounded wait ends with the child: its code, not the end of the bound.
  auto quick = Process::Start(root.files(), "/bin/sh -c \"exit 5\"");
  ASSERT_TRUE(quick.ok());
  EXPECT_EQ(std::move(quick).value().Wait(600000), 5);
  auto killed = Process::Start(root.files(), "sleep 5");
  ASSERT_TRUE(killed.ok());
  Process k = std::move(killed).value();
  kill(k.pid(), SIGKILL);
  // A long bound still ends when the child dies, with the same 128-plus-signal code as an
  // unbounded Wait.
  EXPECT_EQ(k.Wait(600000), 128 + SIGKILL);
}

TEST_F(ProcessTest, FailuresAreReported) {
  // Each of these is refused at Start: an empty line, a missing file on C:, an unknown bare name
  // and a \\server\share path.
  EXPECT_FALSE(Process::Start(root.files(), "").ok());
  EXPECT_FALSE(Process::Start(root.files(), "C:\\Windows\\nosuch.exe").ok());
  EXPECT_FALSE(Process::Start(root.files(), "no-such-program-here").ok());
  EXPECT_FALSE(Process::Start(root.files(), "\\\\server\\share\\setup.exe").ok());
  WriteFile(tmp / "root/drive_c/tool.exe", "#!/bin/sh\nexit 3\n");
  fs::permissions(tmp / "root/drive_c/tool.exe", fs::perms::owner_all);
  // "C:\TOOL" resolves to tool.exe because ".exe" is appended and the letter case is matched
  // against the host file. That file runs as a script exiting 3.
  auto p = Process::Start(root.files(), "C:\\TOOL");  // ".exe" added, case resolved
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(std::move(p).value().Wait(), 3);
}

TEST(ProcessList, FindsRunningProgramsWithoutLetterCase) {
  char buf[4096];
  // One byte is held back from the buffer, and the returned length, not a terminator, bounds the
  // string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  std::string self(buf, size_t(n));
  std::string base = self.substr(self.rfind('/') + 1);
  // Matching uses the base name only, ignores letter case and accepts an added ".EXE".
  EXPECT_TRUE(IsProcessRunning(ToUpperAscii(base)));
  EXPECT_TRUE(IsProcessRunning(base + ".EXE"));
  EXPECT_FALSE(IsProcessRunning(self));  // a full path never matches
  EXPECT_FALSE(IsProcessRunning("surely-not-running.exe"));
}

TEST(Services, StatesAndMachines) {
  TempDir tmp;
  Root root(tmp / "root");
  // The table keeps its entries in the registry and knows its own name PC1, which decides which
  // machine names GetServiceState treats as local.
  ServiceTable services(root.registry(), "PC1");
  // An unknown service reads -1. After Install the service reads 1, and lookups by name ignore
  // letter case.
  EXPECT_EQ(services.GetServiceState("", "KeyrookSvc"), -1);
  ServiceConfig c;
  c.name = "KeyrookSvc";
  c.display_name = "Keyrook Service";
  c.image_path = "%ProgramFiles%\\Keyrook\\svc.exe";
  ASSERT_TRUE(services.Install(c));
  // Installing a name that already exists fails instead of overwriting it.
  EXPECT_FALSE(services.Install(c));
  EXPECT_EQ(services.GetServiceState("", "keyrooksvc"), 1);
  // Each state from 1 through 7 is set and read back. Both "." and the empty string mean this
  // machine.
  for (int s = 1; s <= 7; ++s) {
    ASSERT_TRUE(services.SetState("KeyrookSvc", ServiceState(s)));
    EXPECT_EQ(services.GetServiceState(".", "KEYROOKSVC"), s);
  }
  for (const char* local : {"\\\\pc1", "localhost", "\\\\LOCALHOST", "127.0.0.1"})
    EXPECT_EQ(services.GetServiceState(local, "KeyrookSvc"), 7) << local;
  EXPECT_EQ(services.GetServiceState("OTHERPC", "KeyrookSvc"), -1);
  auto q = services.Query("keyrooksvc");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->name, "KeyrookSvc");
  EXPECT_EQ(q->image_path, c.image_path);
  // A service installed with the ServiceConfig defaults reads start type 3.
  EXPECT_EQ(q->start_type, 3u);
  const Args listed = services.List();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "KeyrookSvc"), listed.end());
  EXPECT_FALSE(services.SetState("Nope", ServiceState::Running));
  EXPECT_TRUE(services.Remove("KEYROOKSVC"));
  EXPECT_FALSE(services.Remove("KeyrookSvc"));
  EXPECT_EQ(services.GetServiceState("", "KeyrookSvc"), -1);
  // A name containing a backslash reads -1, like any unknown service.
  EXPECT_EQ(services.GetServiceState("", "a\\b"), -1);
}

TEST(Services, ANewMachineHasTheServicesWindowsAlwaysRunsAndIisOnlyWhereItsProfileHasIt) {
  struct Case {
    const char* profile;
    Args running;
  } cases[] = {
      {"", {"LanmanServer", "Schedule"}},
      {"[Windows]\nIISVersion=7.5\n", {"LanmanServer", "Schedule", "W3SVC"}},
      {"[Windows]\nPlatformId=1\nMajorVersion=4\nMinorVersion=10\n", {}},  // Windows 9x has no services
  };
  // Each case builds a fresh machine from its profile and collects the services whose state equals
  // Running. Sorting makes the check independent of List's order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TempDir tmp;
    WriteFile(tmp / "root" / "machine.ini", c.profile);
    Root root(tmp / "root");
    // Passing the profile's computer name makes the table's local name match the machine that Root
    // built.
    ServiceTable services(root.registry(), root.profile().computer_name);
    Args running;
    for (const std::string& name : services.List())
      if (services.GetServiceState("", name) == int(ServiceState::Running)) running.push_back(name);
    std::sort(running.begin(), running.end());
    EXPECT_EQ(running, c.running);
  }
  TempDir tmp;
  Root root(tmp / "root");
  ServiceTable services(root.registry(), root.profile().computer_name);
  // The lower-case query finds the built-in entry and returns its stored spelling.
  auto schedule = services.Query("schedule");
  ASSERT_TRUE(schedule);
  EXPECT_EQ(schedule->name, "Schedule");
  EXPECT_EQ(schedule->display_name, "Task Scheduler");
  EXPECT_EQ(schedule->start_type, 2u);
  EXPECT_EQ(schedule->account, "LocalSystem");
  EXPECT_EQ(schedule->image_path, "%SystemRoot%\\System32\\svchost.exe -k netsvcs");
}

TEST(Services, ConfigureChangesAServiceAndKeepsItsState) {
  TempDir tmp;
  Root root(tmp / "root");
  ServiceTable services(root.registry(), "PC1");
  ServiceConfig c;
  c.name = "Probe";
  c.display_name = "Probe";
  c.image_path = "C:\\probe.exe";
  c.dependencies = {"LanmanServer", "Schedule"};
  ASSERT_TRUE(services.Install(c));
  // The service is paused first, so the test can show that Configure leaves the runtime state as
  // it was.
  ASSERT_TRUE(services.SetState("Probe", ServiceState::Paused));
  c.display_name = "Probe 2";
  // Dependencies are replaced, not merged: the empty list clears the two given at Install.
  c.dependencies = {};
  c.account = ".\\runner";
  ASSERT_TRUE(services.Configure(c));
  auto q = services.Query("Probe");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->display_name, "Probe 2");
  EXPECT_TRUE(q->dependencies.empty());
  EXPECT_EQ(q->account, ".\\runner");
  EXPECT_EQ(services.GetServiceState("", "Probe"), int(ServiceState::Paused));
  c.name = "Missing";
  // Configure on a service that was never installed fails instead of creating it.
  EXPECT_FALSE(services.Configure(c));
}

}  // namespace

TEST(Affinity, BindsToTheFirstAllowedCpu) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = -1;
  // The lowest CPU in the current mask is the one BindToFirstProcessor must choose.
  for (int i = 0; i < CPU_SETSIZE && first < 0; ++i)
    if (CPU_ISSET(i, &before)) first = i;
  EXPECT_TRUE(BindToFirstProcessor());
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  // Afterwards exactly one CPU is allowed, and it is that lowest one.
  EXPECT_EQ(CPU_COUNT(&after), 1);
  EXPECT_TRUE(CPU_ISSET(first, &after));
  // The original mask is restored so later tests in this process are not pinned to one CPU.
  sched_setaffinity(0, sizeof before, &before);
}
