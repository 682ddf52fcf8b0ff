// wyxdev dialog end to end: sets fire their events, the rules follow, gets print.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  int status;
  std::string out;
};

Result RunWyxdev(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WEXITSTATUS(status), out};
}

const std::string kDfm = std::string(WYX_TEST_DATA) + "/every_class.dfm";
const std::string kRules = kDfm + ".wyxf";

TEST(WyxdevDialog, SetsFireEventsAndTheRulesFollow) {
  auto r = RunWyxdev({"dialog", kDfm, "--rules", kRules, "--set", "CheckBox1.Checked=True", "--get", "Button1.Enabled",
                "--get", "label1.caption", "--get", "Welcome.BorderStyle"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Button1.Enabled=True\nlabel1.caption=C:\\\\Program Files\\\\Maker\\\\\nWelcome.BorderStyle=bsDialog\n");
  r = RunWyxdev({"dialog", kDfm, "--rules", kRules, "--set", "CheckBox1.Checked=True", "--set", "CheckBox1.Checked=False",
           "--get", "Button1.Enabled"});
  EXPECT_EQ(r.out, "Button1.Enabled=False\n");
}

TEST(WyxdevDialog, ErrorsAndUsage) {
  auto r = RunWyxdev({"dialog", kDfm, "--set", "Edit1.MaxLength=many"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "wyxdev dialog: 'many' is not a valid integer value\n");
  r = RunWyxdev({"dialog", std::string(WYX_TEST_DATA) + "/missing.dfm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.dfm(0): expected a readable designer file"), std::string::npos) << r.out;
  EXPECT_EQ(RunWyxdev({"dialog", kDfm, "--get", "NoDot"}).status, 2);
  EXPECT_EQ(RunWyxdev({"dialog"}).status, 2);
}

}  // namespace
