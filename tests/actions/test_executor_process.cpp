// The installer run's executor process and its channel: the UI messages of a call of many files
// reach the run whole and in the order the installer sent them, a cancel given to a file's
// progress rolls the call back, a damaged batch of notices is refused, and the executor runs on
// every processor although the engine that starts it is bound to one.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actions/executor_channel.h"
#include "actions/executor_process.h"
#include "actions/installer_ui.h"
#include "engine/channel/frames.h"
#include "platform/msi/msi.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::pair<std::uint32_t, std::string>>;

constexpr const char* kManyCode = "{7C1E5A90-3B2D-4F68-9E07-A1B2C3D4E5F6}";
constexpr int kManyFiles = 600;

std::uint32_t Kind(std::uint32_t type) { return type & msi::INSTALLMESSAGE_TYPEMASK; }

class ExecutorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<win::Root>(tmp_.path() / "root");
    fs::create_directories(Host("C:\\setup"));
    fs::copy_file(WYX_MANY_PACKAGE, Host("C:\\setup\\many.msi"));
  }
  fs::path Host(const std::string& w) { return root_->ToHostPath(w).value(); }

  executor::ExecutorCall Call(const std::string& properties = "") {
    executor::ExecutorCall c;
    c.rootDir = root_->dir().string();
    c.packagePath = "C:\\setup\\many.msi";
    c.properties = properties;
    c.uiLevel = msi::INSTALLUILEVEL_NONE;
    c.uiFilter = kExternalUiFilter;
    return c;
  }
  // The messages of the same call made in this process, as the installer sends them.
  Messages InProcess(const std::string& properties = "") {
    win::Root other(tmp_.path() / "other");
    fs::create_directories(other.ToHostPath("C:\\setup").value());
    fs::copy_file(WYX_MANY_PACKAGE, other.ToHostPath("C:\\setup\\many.msi").value());
    msi::InstallerService service(other.registry(), other.profile(), other.dir());
    service.MsiSetInternalUI(msi::INSTALLUILEVEL_NONE);
    Messages seen;
    service.MsiSetExternalUI(
        [](void* context, std::uint32_t type, const char* text) {
          static_cast<Messages*>(context)->emplace_back(type, text ? text : "");
          return int(msi::IDOK);
        },
        kExternalUiFilter, &seen);
    EXPECT_EQ(service.MsiInstallProduct("C:\\setup\\many.msi", properties), msi::ERROR_SUCCESS);
    return seen;
  }
  int InstalledFiles() {
    const fs::path folder = Host("C:\\Program Files\\Many");
    if (!fs::exists(folder)) return 0;
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  int ProductState() {
    msi::InstallerService service(root_->registry(), root_->profile(), root_->dir());
    return service.MsiQueryProductState(kManyCode);
  }

  test::TempDir tmp_{"wyxexecproc"};
  std::unique_ptr<win::Root> root_;
};

// Only the time in the action start texts ("11:23:26: InstallFiles. ...") may differ between
// two calls.
Messages WithoutTimes(Messages messages) {
  for (auto& [type, text] : messages)
    if (Kind(type) == msi::INSTALLMESSAGE_ACTIONSTART) text.erase(0, std::min(text.size(), text.find(": ") + 2));
  return messages;
}

TEST_F(ExecutorProcessTest, TheMessagesOfManyFilesArriveWholeAndInTheirOrder) {
  ExecutorProcess process(WYX_MSI_EXECUTOR, 60000);
  Messages seen;
  std::string why;
  const std::uint32_t code = process.Call(Call(), [&](std::uint32_t type, const std::string& text) {
    seen.emplace_back(type, text);
    return int(msi::IDOK);
  }, why);
  ASSERT_EQ(code, msi::ERROR_SUCCESS) << why;
  EXPECT_EQ(InstalledFiles(), kManyFiles);

  const Messages expected = WithoutTimes(InProcess());
  int files = 0;
  for (const auto& [type, text] : expected) files += Kind(type) == msi::INSTALLMESSAGE_ACTIONDATA && text.rfind("File: ", 0) == 0;
  ASSERT_EQ(files, kManyFiles);
  EXPECT_EQ(WithoutTimes(seen), expected);
}

// The user cancels at a file's action data; the run's own handler goes on answering Cancel to
// every message after it, a plain relay only to that one. Either way the call rolls back, and
// a cancel that comes in after the call ended spoils nothing of the next one.
TEST_F(ExecutorProcessTest, ACancelGivenToAFilesActionDataRollsTheCallBack) {
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "cancel answered to every message after it" : "cancel answered once");
    ExecutorProcess process(WYX_MSI_EXECUTOR, 60000);
    int files = 0;
    bool cancelled = false;
    std::string why;
    const std::uint32_t code = process.Call(Call(), [&](std::uint32_t type, const std::string& text) {
      if (Kind(type) == msi::INSTALLMESSAGE_ACTIONDATA && text.rfind("File: ", 0) == 0 && ++files == 300) {
        cancelled = true;
        return int(msi::IDCANCEL);
      }
      return int(cancelled && sticky && Kind(type) != msi::INSTALLMESSAGE_TERMINATE ? msi::IDCANCEL : msi::IDOK);
    }, why);
    EXPECT_EQ(code, msi::ERROR_INSTALL_USEREXIT) << why;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(InstalledFiles(), 0);
    EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);

    EXPECT_EQ(process.Call(Call(), [](std::uint32_t, const std::string&) { return int(msi::IDOK); }, why),
              msi::ERROR_SUCCESS)
        << why;
    EXPECT_EQ(InstalledFiles(), kManyFiles);
    EXPECT_EQ(process.Call(Call("REMOVE=ALL"), [](std::uint32_t, const std::string&) { return int(msi::IDOK); }, why),
              msi::ERROR_SUCCESS)
        << why;
    EXPECT_EQ(InstalledFiles(), 0);
  }
}

// The processors a process of this one's children named `comm` may run on, by /proc; -1 when no
// such child runs.
int ChildProcessorCount(const std::string& comm) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    const std::size_t open = line.find('(');
    if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != comm) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (parent != ::getpid()) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string field; std::getline(status, field);) {
      if (field.rfind("Cpus_allowed_list:", 0) != 0) continue;
      // "0-3,6": the count of the ranges' processors.
      int count = 0;
      std::istringstream ranges(field.substr(field.find(':') + 1));
      for (std::string range; std::getline(ranges, range, ',');) {
        const std::size_t dash = range.find('-');
        count += dash == std::string::npos ? 1 : std::stoi(range.substr(dash + 1)) - std::stoi(range.substr(0, dash)) + 1;
      }
      return count;
    }
  }
  return -1;
}

// The engine binds itself to its first processor before it starts the executor, and a started
// process inherits that: the install would share that one processor with the engine. The executor
// runs on what the engine was given before it bound itself: every processor, or the user's limit.
TEST_F(ExecutorProcessTest, TheExecutorRunsOnTheProcessorsItsEngineWasGivenBeforeItBoundItself) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 3) GTEST_SKIP() << "this machine gives the test fewer than three processors";
  // A limit of two processors, as `taskset` would set it, leaving out the first.
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
    if (CPU_ISSET(cpu, &before) && seen++ > 0) CPU_SET(cpu, &two);
  // The binding is remembered once per process, so each case runs in a child of its own, and
  // installs on a machine of its own.
  int round = 0;
  for (const cpu_set_t* given : {static_cast<const cpu_set_t*>(&before), static_cast<const cpu_set_t*>(&two)}) {
    SCOPED_TRACE(CPU_COUNT(given));
    if (round++ > 0) {
      root_ = std::make_unique<win::Root>(tmp_.path() / ("root" + std::to_string(round)));
      fs::create_directories(Host("C:\\setup"));
      fs::copy_file(WYX_MANY_PACKAGE, Host("C:\\setup\\many.msi"));
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::sched_setaffinity(0, sizeof *given, given) != 0 || !win::BindToFirstProcessor()) ::_exit(10);
      int processors = -1;
      std::string why;
      std::uint32_t code = 0;
      {
        ExecutorProcess process(WYX_MSI_EXECUTOR, 60000);
        code = process.Call(Call(), [&](std::uint32_t type, const std::string&) {
          if (processors < 0 && Kind(type) == msi::INSTALLMESSAGE_ACTIONDATA)
            processors = ChildProcessorCount(fs::path(WYX_MSI_EXECUTOR).filename().string().substr(0, 15));
          return int(msi::IDOK);
        }, why);
      }
      ::_exit(code != msi::ERROR_SUCCESS ? 11 : processors == CPU_COUNT(given) ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not bound, 11: the call failed, 12: the executor ran on other processors";
  }
}

TEST(NoticeBatch, ReadsBackWhatWasAddedAndRefusesDamage) {
  executor::NoticeBatch batch;
  const std::vector<executor::UiMessage> sent = {{msi::INSTALLMESSAGE_ACTIONDATA, "File: a.txt"},
                                                 {msi::INSTALLMESSAGE_PROGRESS, "1: 2 2: 15360 "},
                                                 {msi::INSTALLMESSAGE_ACTIONDATA, std::string(70000, 'x')},
                                                 {msi::INSTALLMESSAGE_PROGRESS, ""}};
  for (const auto& m : sent) batch.Add(m);
  EXPECT_EQ(batch.Count(), sent.size());
  const std::string payload = batch.Take();
  EXPECT_EQ(batch.Count(), 0u);
  EXPECT_EQ(batch.Size(), 0u);
  auto read = executor::DecodeNotices(payload);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ((*read)[i].type, sent[i].type);
    EXPECT_EQ((*read)[i].text, sent[i].text);
  }
  ASSERT_TRUE(executor::DecodeNotices(batch.Take()));
  EXPECT_TRUE(executor::DecodeNotices(batch.Take())->empty());

  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"empty", ""},
      {"a count past its messages", channel::PayloadWriter().Int32(5).Bytes() + payload.substr(4)},
      {"a count past what the bytes could hold", channel::PayloadWriter().Int32(0x7fffffff).Bytes()},
      {"a negative count", channel::PayloadWriter().Int32(-1).Bytes()},
      {"a message cut short", payload.substr(0, payload.size() - 1)},
      {"bytes after the last message", payload + "z"},
  };
  for (const auto& d : damaged) EXPECT_FALSE(executor::DecodeNotices(d.bytes)) << d.what;
}

}  // namespace
}  // namespace wyx::actions
