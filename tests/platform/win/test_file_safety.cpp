// The host-file helpers facing hostile folders: sources that are not regular files, and the
// temporary files that writers killed before their rename left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "tests/support/temp_dir.h"

namespace wyx::win {
namespace {

namespace fs = std::filesystem;
using test::EntryNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A copy that waits on a FIFO or reads a device without end ends the test program by SIGALRM
// instead of hanging the suite.
class HostileSource : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(20); }
  void TearDown() override { ::alarm(0); }
  TempDir dir;
};

TEST_F(HostileSource, CopyRefusesWhatIsNotARegularFileAndLeavesNoTarget) {
  ASSERT_EQ(::mkfifo((dir / "fifo.msp").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.msp");
  fs::create_symlink(dir / "fifo.msp", dir / "fifolink.msp");
  WriteFile(dir / "plain.msp", "patch");
  fs::create_symlink(dir / "plain.msp", dir / "plainlink.msp");
  const struct {
    const char* source;
    int error;
  } cases[] = {
      {"fifo.msp", EINVAL}, {"zero.msp", EINVAL}, {"fifolink.msp", EINVAL},
      {"plain.msp", 0},     {"plainlink.msp", 0},
  };
  for (const auto& c : cases) {
    const fs::path target = dir / "out" / c.source;
    fs::create_directories(target.parent_path());
    EXPECT_EQ(CopyHostFile(dir / c.source, target, 0644), c.error) << c.source;
    EXPECT_EQ(fs::exists(target), c.error == 0) << c.source;
    if (c.error == 0) {
      EXPECT_EQ(ReadFile(target), "patch") << c.source;
    }
  }
  EXPECT_EQ(EntryNames(dir / "out"), (std::vector<std::string>{"plain.msp", "plainlink.msp"}));
}

pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

void SetOld(const fs::path& p) {
  const struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
  ::utimes(p.c_str(), times);
}

TEST(StaleTemporaryFiles, ASaveClearsOnlyOurOwnThatNoWriterWillRename) {
  TempDir dir;
  const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
  const std::vector<std::string> stale = {
      "state.dat.~wyx" + dead + ".a1B2c3",  // its writer was killed
      "state.dat.~wyx" + live + ".Zz09aa",  // older than the process now bearing the pid
  };
  const std::vector<std::string> kept = {
      "state.dat.~wyx" + live + ".q1w2e3",          // a writer still at work
      "state.dat.~wyx" + std::to_string(::getpid()) + ".r4t5y6",  // one of this process
      "other.dat.~wyx" + dead + ".a1B2c3",          // another file's
      "state.dat.~wyx" + dead + ".a1B2",            // not of the pattern
      "state.dat.~wyxx" + dead + ".a1B2c3",
      "state.dat.XXYYZZ",
      "state.dat.~wyx" + dead + ".link01",          // a link is never ours
  };
  for (const auto& n : stale) WriteFile(dir / n, "secret state");
  for (const auto& n : kept) {
    if (n.find("link01") != std::string::npos) fs::create_symlink(dir / "state.dat.XXYYZZ", dir / n);
    else WriteFile(dir / n, "other");
  }
  SetOld(dir / stale[1]);
  WriteFile(dir / "state.dat", "old");

  ASSERT_EQ(ReplaceHostFile(dir / "state.dat", "new", 0600), 0);

  EXPECT_EQ(ReadFile(dir / "state.dat"), "new");
  std::vector<std::string> expected = kept;
  expected.push_back("state.dat");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(EntryNames(dir.path()), expected);
}

// A set replaced together clears what killed writers left beside each of its files, and only
// theirs, as a single replacement does.
TEST(StaleTemporaryFiles, ASetClearsThoseOfEachOfItsFiles) {
  TempDir dir;
  const std::string dead = std::to_string(DeadPid());
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) WriteFile(dir / (std::string(name) + ".~wyx" + dead + ".a1B2c3"), "x");
  for (const Durability durability : {Durability::Synced, Durability::Unflushed}) {
    ReplacingFileSet set(durability);
    ASSERT_EQ(ReplaceHostFile(dir / "a.dat", "new a", 0644, set), 0);
    ASSERT_EQ(ReplaceHostFile(dir / "b.dat", "new b", 0644, set), 0);
    ASSERT_EQ(set.Commit(), 0);
  }
  EXPECT_EQ(ReadFile(dir / "a.dat"), "new a");
  EXPECT_EQ(ReadFile(dir / "b.dat"), "new b");
  const std::vector<std::string> expected = {"a.dat", "b.dat", "c.dat.~wyx" + dead + ".a1B2c3"};
  EXPECT_EQ(EntryNames(dir.path()), expected);
}

}  // namespace
}  // namespace wyx::win
