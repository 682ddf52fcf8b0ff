// The loopback server as a program, as whole-program tests start it: the port file appears once
// it listens, answers are logged, SIGTERM ends it, bad arguments are refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "actions/download.h"
#include "tests/support/temp_dir.h"

// Declared here so Start can hand the test's own environment to the spawned server through
// posix_spawn.
extern char** environ;

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

// WYX_BUILD_DIR comes from the build, so the tests always start the server binary built next to
// them.
const std::string kProgram = std::string(WYX_BUILD_DIR) + "/tests/support/wyx_http_server";

// Prepends the program path as argv[0], so callers pass only the options; returns -1 when the
// spawn fails, which the tests catch with ASSERT_GT.
pid_t Start(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  std::vector<char*> argv;
  // The argv pointers point into the strings of args, which must stay alive and unchanged until
  // posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's stderr is opened on /dev/null, so whatever the server writes there stays out of
  // the test output.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0x1 /*O_WRONLY*/, 0);
  if (posix_spawn(&pid, kProgram.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Gives the exit code of a normal exit, and -1 for a child that did not exit normally, such as one
// killed by a signal.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HttpServerProgram, ServesLogsAndStopsOnSigterm) {
  test::TempDir dir("wyxhttpprog");
  test::WriteFile(dir / "www" / "sub" / "block.7z", "web media block");
  const fs::path portFile = dir / "port", log = dir / "requests.log";
  pid_t pid = Start({"--root", (dir / "www").string(), "--port-file", portFile.string(), "--log", log.string(),
                     "--auth", "u:p", "--lifetime", "60"});
  ASSERT_GT(pid, 0);
  // Polls for the port file for up to 200 × 50 ms, about ten seconds, before reading it.
  for (int i = 0; i < 200 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string port = test::ReadFile(portFile);
  ASSERT_FALSE(port.empty());
  // Only the port file's first line is used; with no newline, find gives npos and substr keeps the
  // whole text. The u:p credentials match the --auth option.
  const std::string base = "http://u:p@127.0.0.1:" + port.substr(0, port.find('\n'));
  DownloadSettings settings;
  settings.urlDownload = false;
  WebDownloader downloader(settings);
  const fs::path dest = dir / "out" / "block.7z";
  EXPECT_TRUE(downloader.DownloadFile(base + "/sub/block.7z", dest, "", "", "", "", false, {}));
  EXPECT_EQ(test::ReadFile(dest), "web media block");
  // The logged HEAD for this path was answered 404, so the downloader fails without ever sending a
  // GET.
  EXPECT_FALSE(downloader.DownloadFile(base + "/~404/sub/block.7z", dest, "", "", "", "", false, {}));
  // The lifetime of 60 seconds is far off, so the exit status of 0 must come from the handling of
  // SIGTERM.
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
  // Each connection logs once its answer is sent, so two connections may log in either order.
  std::vector<std::string> lines;
  std::istringstream logged(test::ReadFile(log));
  for (std::string line; std::getline(logged, line);) lines.push_back(line);
  // Sorting makes the comparison independent of the order in which the log was written: "GET"
  // sorts before "HEAD", and "/sub" before "/~404" because '~' comes after 's'.
  std::sort(lines.begin(), lines.end());
  // The fields are tab-separated: method, path, status, then the number of body bytes, 15 for "web
  // media block" and 0 for a HEAD.
  EXPECT_EQ(lines, (std::vector<std::string>{"GET\t/sub/block.7z\t200\t15\t", "HEAD\t/sub/block.7z\t200\t0\t",
                                             "HEAD\t/~404/sub/block.7z\t404\t0\t"}));
}

TEST(HttpServerProgram, RefusesBadArguments) {
  test::TempDir dir("wyxhttpprog");
  // In order: no options, no port file, a root that does not exist, auth without a colon, a port
  // above 65535, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--root", dir.path().string()},
      {"--root", (dir / "missing").string(), "--port-file", (dir / "p").string()},
      {"--root", dir.path().string(), "--port-file", (dir / "p").string(), "--auth", "nocolon"},
      {"--root", dir.path().string(), "--port-file", (dir / "p").string(), "--port", "70000"},
      {"--root", dir.path().string(), "--port-file", (dir / "p").string(), "--bogus", "1"},
  };
  for (const auto& args : cases) {
    pid_t pid = Start(args);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 2) << testing::PrintToString(args);
  }
  // None of the refused runs got far enough to write the port file.
  EXPECT_FALSE(fs::exists(dir / "p"));
}

}  // namespace
}  // namespace wyx::actions
