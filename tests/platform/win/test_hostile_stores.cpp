// The files a machine keeps under WYX_ROOT (its profile, the registry and the other stores, the
// logs) replaced by what a reader would wait on for ever or read without end: a FIFO, a link to
// /dev/zero, a folder. Each reader refuses them at once with the file's name; none hangs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/win/accounts.h"
#include "platform/win/dotnet.h"
#include "platform/win/power.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

// Runs `body` in a child process for at most ten seconds: the message of the exception it
// ended with, "no error" when it returned, "hung" when it was still running and was killed.
std::string Bounded(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = "no error";
    try {
      body();
    } catch (const std::exception& e) {
      out = e.what();
    }
    [[maybe_unused]] ssize_t n = write(fds[1], out.data(), out.size());
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  pollfd p{fds[0], POLLIN, 0};
  for (;;) {
    if (poll(&p, 1, 10000) <= 0) {
      kill(pid, SIGKILL);
      out = "hung";
      break;
    }
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

enum class Hostile { Fifo, DevZero, Folder };

void Make(const fs::path& file, Hostile kind) {
  fs::create_directories(file.parent_path());
  switch (kind) {
    case Hostile::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
    case Hostile::DevZero: fs::create_symlink("/dev/zero", file); break;
    case Hostile::Folder: fs::create_directory(file); break;
  }
}

struct Reader {
  const char* file;  // under the machine's folder
  std::function<void(const fs::path& dir)> read;
};

TEST(HostileStores, EveryReaderRefusesWhatIsNoRegularFile) {
  const Reader readers[] = {
      {"machine.ini", [](const fs::path& dir) { Root root(dir); }},
      {"registry.db", [](const fs::path& dir) { Root(dir).registry(); }},
      {"registry.db-journal", [](const fs::path& dir) { Root(dir).registry(); }},
      {"security.db",
       [](const fs::path& dir) {
         Root root(dir);
         SecurityStore(root).GetAccessList(SecurityObjectKind::File, "C:\\Windows");
       }},
      {"accounts.db",
       [](const fs::path& dir) {
         Root root(dir);
         Accounts(root).List();
       }},
      {"attributes.db", [](const fs::path& dir) { Root(dir).files().GetAttributes("C:\\Windows"); }},
      {"dotnet.log",
       [](const fs::path& dir) {
         Root root(dir);
         AppendDotNetCall(root, "C:\\ngen.exe", "C:\\", {"install"});
         ReadDotNetCalls(root);
       }},
  };
  for (const Reader& r : readers) {
    for (Hostile kind : {Hostile::Fifo, Hostile::DevZero, Hostile::Folder}) {
      if (kind == Hostile::Folder && std::string(r.file) == "dotnet.log") continue;  // appending to it fails alike
      SCOPED_TRACE(std::string(r.file) + " as " + (kind == Hostile::Fifo ? "a FIFO" : kind == Hostile::DevZero ? "/dev/zero" : "a folder"));
      TempDir tmp;
      Make(tmp / "root" / r.file, kind);
      const std::string message = Bounded([&] { r.read(tmp / "root"); });
      EXPECT_NE(message.find((tmp / "root" / r.file).string()), std::string::npos) << message;
      EXPECT_TRUE(message.find("not a regular file") != std::string::npos || message.find("folder") != std::string::npos)
          << message;
    }
  }
}

TEST(HostileStores, AMachineIniTooLargeToBeAProfileIsRefused) {
  TempDir tmp;
  WriteFile(tmp / "root/machine.ini", "[User]\nUserName=jo\n");
  fs::resize_file(tmp / "root/machine.ini", std::uintmax_t{2} << 20);  // sparse: read whole, 2 MiB of NULs
  const std::string message = Bounded([&] { Root root(tmp / "root"); });
  EXPECT_NE(message.find("machine.ini: cannot be read: larger than"), std::string::npos) << message;
}

TEST(HostileStores, APowerLogThatIsAFifoRefusesTheRequestAtOnce) {
  TempDir tmp;
  Make(tmp / "root/power.log", Hostile::Fifo);
  const std::string message = Bounded([&] {
    Root root(tmp / "root");
    if (RequestShutdown(root, 0)) throw std::runtime_error("recorded");
    throw std::runtime_error("refused");
  });
  EXPECT_EQ(message, "refused");
}

}  // namespace
