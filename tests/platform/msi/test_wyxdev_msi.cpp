// `wyxdev msi` end to end: the sample package is installed, listed and removed, with the
// installer's result codes as exit status.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// The child's environment is built from the parent's, so the process environment is read directly.
extern char** environ;

namespace {

// status stays -1 when the spawn fails or the child ends other than by exit. output holds stdout
// and stderr interleaved as written.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs wyxdev msi with WYX_ROOT set to `root`, stdout and stderr together.
Outcome Msi(const std::filesystem::path& root, std::vector<std::string> args) {
  // args is taken by value, so putting the binary and the "msi" subcommand in front does not touch
  // the caller's list.
  args.insert(args.begin(), {std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev", "msi"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // WYX_ROOT goes first and any inherited WYX_ROOT is dropped, so the child sees only the test's
  // root.
  std::vector<std::string> env = {"WYX_ROOT=" + root.string()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("WYX_ROOT=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both standard streams share the write end, and the child closes the read end it inherited.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end before reading, or read would never see end-of-file.
  close(fds[1]);
  Outcome out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // On a failed spawn the pipe is still drained (it is already at end-of-file) and status keeps
  // -1.
  if (spawned != 0) return out;
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS keeps only the low 8 bits of the exit code, which is why the later checks mask
  // with 0xFF.
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// One root serves the whole sequence: info, install with a log, listing, removal, then the error
// exits.
TEST(WyxdevMsi, InstallsListsAndRemovesTheSamplePackage) {
  wyx::test::TempDir root("wyxdevmsi");
  const std::string package = std::string(WYX_BUILD_DIR) + "/examples/sample/keyrook.msi";
  const auto installed = root.path() / "drive_c/Program Files/Brenlow/Keyrook/keyrook.sh";

  auto info = Msi(root.path(), {"info", package});
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("ProductCode={2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Files=3"), std::string::npos) << info.output;

  auto install = Msi(root.path(), {"install", "-l", (root.path() / "msi.log").string(), package, "ADDLOCAL=ALL", "REBOOT=R"});
  EXPECT_EQ(install.status, 0) << install.output;
  EXPECT_NE(install.output.find("InstallFiles"), std::string::npos) << install.output;
  EXPECT_TRUE(std::filesystem::exists(installed));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "msi.log"));

  auto products = Msi(root.path(), {"products"});
  // The listing has one tab-separated line per product: code, state, version and name.
  EXPECT_EQ(products.output, "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\tinstalled\t4.2.1\tKeyrook\n");

  auto remove = Msi(root.path(), {"remove", "-q", package});
  EXPECT_EQ(remove.status, 0) << remove.output;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "drive_c/Program Files/Brenlow"));
  EXPECT_EQ(Msi(root.path(), {"products"}).output, "");

  // msiexec's codes, as far as the host passes them on: 1605 for a removal of nothing.
  auto again = Msi(root.path(), {"remove", "-q", "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}"});
  // 1605 & 0xFF is 69, the only part of the installer result a process exit status can carry.
  EXPECT_EQ(again.status, 1605 & 0xFF);
  EXPECT_NE(again.output.find("Result 1605"), std::string::npos) << again.output;
  auto bad = Msi(root.path(), {"install", "-q", (root.path() / "none.msi").string()});
  // 1619 & 0xFF is 83, for a package path that does not exist.
  EXPECT_EQ(bad.status, 1619 & 0xFF);
  // An unknown subcommand exits with 2.
  EXPECT_EQ(Msi(root.path(), {"frobnicate"}).status, 2);
}

}  // namespace

namespace {

// Installs build one, makes a patch from build one to build two, applies it, and expects version
// 1.0.1 in the listing. A patch of a build against itself must fail with "no changed file".
TEST(WyxdevMsi, MakesAndAppliesAPatchOfTwoBuilds) {
  wyx::test::TempDir root("wyxdevmsi");
  const std::string packages = WYX_MSI_PACKAGES;
  const std::string patch = (root.path() / "update.msp").string();
  ASSERT_EQ(Msi(root.path(), {"install", "-q", packages + "/machine.msi"}).status, 0);
  auto made = Msi(root.path(), {"patch", packages + "/machine.msi", packages + "/machine2.msi", patch});
  ASSERT_EQ(made.status, 0) << made.output;
  auto applied = Msi(root.path(), {"apply", "-q", patch});
  EXPECT_EQ(applied.status, 0) << applied.output;
  EXPECT_NE(Msi(root.path(), {"products"}).output.find("\tinstalled\t1.0.1\tTally App"), std::string::npos);
  auto same = Msi(root.path(), {"patch", packages + "/machine.msi", packages + "/machine.msi", patch + "2"});
  EXPECT_NE(same.status, 0);
  EXPECT_NE(same.output.find("no changed file"), std::string::npos) << same.output;
}

}  // namespace
