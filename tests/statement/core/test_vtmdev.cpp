// vtmdev writers on one database file at once: each write transaction takes the lock at its
// start, so the busy time-out lets the others wait instead of failing with "database is locked".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "tests/statement/core/fixture.h"

extern char** environ;

namespace vtmtest {
namespace {

struct Writer {
  pid_t pid = -1;
  std::string errFile;
};

Writer Start(const std::vector<std::string>& args, const std::string& errFile) {
  std::vector<char*> argv;
  std::string program = VTMDEV_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Writer r;
  r.errFile = errFile;
  if (posix_spawn(&r.pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// The exit status, with what the program wrote to stderr.
std::pair<int, std::string> Finish(const Writer& r) {
  int status = 0;
  if (r.pid < 0 || waitpid(r.pid, &status, 0) != r.pid) return {-1, "not started"};
  std::ifstream in(r.errFile);
  std::stringstream err;
  err << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str()};
}

using ConcurrentWriters = StatementDb;

TEST_F(ConcurrentWriters, FourWritersAtOnceAllSucceed) {
  constexpr int kRounds = 12;
  std::vector<std::string> kept, deleted;
  for (int i = 0; i < 3; ++i) {
    kept.push_back(AddClient("Keep" + std::to_string(i)));
    for (int k = 0; k < 20; ++k) AddRow("Cash", kept.back(), {{"Balance", std::to_string(10 + k)}});
  }
  for (int i = 0; i < kRounds; ++i) {
    deleted.push_back(AddClient("Gone" + std::to_string(i)));
    AddRow("Cash", deleted.back(), {{"Balance", "1"}});
  }
  DisconnectDatabase(dm_);  // the writers are other programs
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Writer> runs;
    for (int w = 0; w < 3; ++w)
      runs.push_back(Start({"totals", path_, kept[w]}, (dir_ / ("err" + std::to_string(w))).string()));
    runs.push_back(Start({"delete", path_, deleted[round]}, (dir_ / "err3").string()));
    for (const Writer& r : runs) {
      auto [code, err] = Finish(r);
      EXPECT_EQ(code, 0) << "round " << round << ": " << err;
    }
  }
  std::string detail;
  ASSERT_TRUE(ConnectDatabaseAt(dm_, path_, &detail)) << detail;
  EXPECT_EQ(CountRows("Client"), 3);
  for (const auto& id : kept) EXPECT_EQ(Sumvex(id, "CashOnHand"), "390") << id;  // 10 + ... + 29
}

}  // namespace
}  // namespace vtmtest
