// A file that cannot be written while a cabinet is extracted is reported as the write failure it
// is, with the system's cause, not as a damaged cabinet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/msi/database/cabinet.h"
#include "tests/support/temp_dir.h"

namespace wyx::msi {
namespace {

namespace fs = std::filesystem;

// Extracts the cabinet in a child process whose files may not grow past `limit` bytes (a full
// disk as the process meets it) and answers the extraction's error text.
std::string ExtractWithLimit(const fs::path& folder, const std::string& cabinet, rlim_t limit) {
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    std::string error;
    bool ok = detail::ExtractCabinet(0, cabinet, folder, folder / "out", {{"big.bin", "big.bin"}}, error);
    std::string text = ok ? "<ok>" : error;
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

TEST(CabinetWriteFailure, AFullDiskIsAWriteErrorNotADamagedCabinet) {
  test::TempDir temp{"wyxcab"};
  fs::path folder = temp.path();
  {
    std::string big(256 * 1024, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
    test::WriteFile(folder / "big.bin", big);
  }
  std::string error;
  ASSERT_TRUE(detail::WriteCabinet(folder / "data.cab", {{"big.bin", folder / "big.bin"}}, error)) << error;
  fs::create_directories(folder / "out");

  std::string cause = ExtractWithLimit(folder, "data.cab", 16 * 1024);
  EXPECT_EQ(cause.rfind("Error writing to file: big.bin. System error", 0), 0u) << cause;
  EXPECT_EQ(cause.find("corrupt"), std::string::npos) << cause;
  EXPECT_EQ(detail::CabinetErrorNumber("#data.cab", cause), 1310u);
  // Without the limit the same cabinet extracts whole.
  EXPECT_EQ(ExtractWithLimit(folder, "data.cab", RLIM_INFINITY), "<ok>");
  EXPECT_EQ(fs::file_size(folder / "out" / "big.bin"), 256u * 1024);

  // A damaged cabinet still is one.
  test::WriteFile(folder / "bad.cab", "MSCF not really a cabinet");
  std::string damaged = ExtractWithLimit(folder, "bad.cab", RLIM_INFINITY);
  EXPECT_NE(damaged.find("is corrupt"), std::string::npos) << damaged;
  EXPECT_EQ(detail::CabinetErrorNumber("bad.cab", damaged), 1335u);
}

}  // namespace
}  // namespace wyx::msi
