// The emulated power store: which requests the machine accepts, and that each one is recorded
// with its flags, time and answer, in order, and read back exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/power.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

TEST(PowerStore, AnswersByFlagsAndTheShutdownPrivilege) {
  struct Case {
    const char* profile;
    uint32_t flags;
    bool accepted;
    const char* reason;
  } cases[] = {
      {"", EWX_REBOOT, true, ""},
      {"", EWX_SHUTDOWN | EWX_POWEROFF | EWX_FORCE, true, ""},
      {"[User]\nShutdownPrivilege=0\n", EWX_REBOOT, false, "privilege not held"},
      {"[User]\nShutdownPrivilege=0\n", EWX_POWEROFF, false, "privilege not held"},
      // A logoff needs no privilege.
      {"[User]\nShutdownPrivilege=0\n", EWX_LOGOFF | EWX_FORCE, true, ""},
      // Windows 9x has no privileges to check.
      {"[Windows]\nPlatformId=1\nMajorVersion=4\n[User]\nShutdownPrivilege=0\n", EWX_REBOOT, true, ""},
      {"", 0x80000000u | EWX_REBOOT, false, "invalid flags"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "machine.ini", c.profile);
    Root root(dir.path());
    FakeClock clock;
    clock.SetNow({2026, 12, 4, 17, 9, 5, 3, 42});
    root.SetClock(&clock);
    EXPECT_EQ(RequestShutdown(root, c.flags), c.accepted) << c.profile << c.flags;
    const auto list = ListPowerRequests(root);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].flags, c.flags);
    EXPECT_EQ(list[0].accepted, c.accepted);
    EXPECT_EQ(list[0].reason, c.reason);
    EXPECT_EQ(list[0].time, clock.Now());  // the weekday is read back too
  }
}

TEST(PowerStore, KeepsEveryRequestInOrderAcrossProcesses) {
  TempDir dir;
  Root root(dir.path());
  EXPECT_TRUE(ListPowerRequests(root).empty());
  ASSERT_TRUE(RequestShutdown(root, EWX_REBOOT));
  // Requests of other processes land whole, between ours.
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      Root child(dir.path());
      for (int n = 0; n < 20; ++n) RequestShutdown(child, EWX_SHUTDOWN);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  ASSERT_TRUE(RequestShutdown(root, EWX_LOGOFF));
  const auto list = ListPowerRequests(root);
  ASSERT_EQ(list.size(), 2u + 8 * 20);
  EXPECT_EQ(list.front().flags, EWX_REBOOT);
  EXPECT_EQ(list.back().flags, EWX_LOGOFF);
}

TEST(PowerStore, RefusesAForeignRecordNamingItsLine) {
  TempDir dir;
  Root root(dir.path());
  ASSERT_TRUE(RequestShutdown(root, EWX_REBOOT));
  for (const char* bad : {"garbage\n", "2026-12-17 05:00:00.000\t0x2\taccepted\n",
                          "2026-12-17 05:00:00.000\t0x00000002\trefused\n",
                          "2026-13-17 05:00:00.000\t0x00000002\taccepted\n"}) {
    const std::string good = FormatPowerRequest(ListPowerRequests(root).at(0)) + "\n";
    WriteFile(dir / "power.log", good + bad);
    try {
      ListPowerRequests(root);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("power.log:2:"), std::string::npos) << e.what();
    }
    WriteFile(dir / "power.log", good);
  }
}

TEST(PowerStore, AnUnwritableStoreRefusesTheRequest) {
  TempDir dir;
  Root root(dir.path());
  // A folder where the store's file belongs: nothing can be recorded, so nothing happened.
  std::filesystem::create_directory(dir / "power.log");
  EXPECT_FALSE(RequestShutdown(root, EWX_REBOOT));
}

}  // namespace
