// A run killed in the middle leaves its rollback file; the next installer call, of any product,
// undoes what it did and clears its work folder first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "msi_fixture.h"
#include "platform/msi/call/journal.h"
#include "platform/msi/call/run_messages.h"
#include "platform/win/services.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

using testing::kMachineCode;

// Runs one installer call in a child process on the same machine root, killed (SIGKILL) when
// the installer starts the named action.
struct KilledRun {
  static int Handler(void* context, uint32_t type, const char* message) {
    auto* action = static_cast<const std::string*>(context);
    if ((type & INSTALLMESSAGE_TYPEMASK) == INSTALLMESSAGE_ACTIONSTART && std::string(message).find(*action) != std::string::npos)
      ::kill(::getpid(), SIGKILL);
    return IDOK;
  }
};

// The same, killed when the installer says it writes its third file.
struct KilledAtThirdFile {
  static int Handler(void* context, uint32_t type, const char* message) {
    auto* files = static_cast<int*>(context);
    if ((type & INSTALLMESSAGE_TYPEMASK) == INSTALLMESSAGE_ACTIONDATA && std::string(message).rfind("File: ", 0) == 0 &&
        ++*files == 3)
      ::kill(::getpid(), SIGKILL);
    return IDOK;
  }
};

class InterruptedRunTest : public testing::ServiceTest {
 protected:
  // Every entry under drive C: with its file contents.
  std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> out;
    fs::path c = Host("C:\\");
    for (auto& e : fs::recursive_directory_iterator(c))
      out[fs::relative(e.path(), c).string()] = e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
    return out;
  }
  int WorkFolders() {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind("msi-work.", 0) == 0;
    return n;
  }
  win::ServiceTable Services() { return win::ServiceTable(root->registry(), root->profile().computer_name); }
  // The machine package with two services of its component: "Probe", which exists before the
  // install, and "Fresh", a new one; the install starts both, and the removal stops and deletes
  // "Fresh" (events as the ServiceControl rows give them).
  std::string ServicePackage() {
    std::string pkg = Package("machine");
    const std::string install = "INSERT INTO `ServiceInstall` (`ServiceInstall`, `Name`, `DisplayName`, `ServiceType`, "
                                "`StartType`, `ErrorControl`, `Component_`) VALUES (?, ?, ?, 16, 3, 1, 'Main')";
    const std::string control = "INSERT INTO `ServiceControl` (`ServiceControl`, `Name`, `Event`, `Arguments`, "
                                "`Component_`) VALUES (?, ?, ?, ?, 'Main')";
    EditPackage(pkg, {
        {install, {"s1", "Probe", "New probe"}},
        {install, {"s2", "Fresh", "Fresh service"}},
        {control, {"c1", "Probe", "1", "-new"}},
        {control, {"c2", "Fresh", "161", ""}},
    });
    return pkg;
  }
  // Answers whether the child was killed at the action.
  bool RunKilledAt(const std::string& package, const std::string& commandLine, const std::string& action) {
    return RunKilled(package, commandLine, &KilledRun::Handler, INSTALLLOGMODE_ACTIONSTART, const_cast<std::string*>(&action));
  }
  bool RunKilled(const std::string& package, const std::string& commandLine, INSTALLUI_HANDLER handler, uint32_t filter,
                 void* context) {
    pid_t pid = ::fork();
    if (pid == 0) {
      win::Root own(dir);
      InstallerService child(own.registry(), own.profile(), dir);
      child.MsiSetExternalUI(handler, filter, context);
      child.MsiInstallProduct(package, commandLine);
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

// A machine root in a folder of the given name: a plain one, and one that holds what the
// rollback file must escape (tabs, a line break and a backslash), the backslash being what the
// cabinet library would read as a folder separator.
class KilledCabinetTest : public InterruptedRunTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    dir = temp.path() / GetParam();
    fs::create_directories(dir);
    InterruptedRunTest::SetUp();
  }
};

TEST_F(InterruptedRunTest, AKilledInstallIsRolledBackByTheNextRun) {
  std::string pkg = Package("machine");
  std::string other = Package("user");
  auto before = Tree();
  // Killed once the files are in place, once the registry values are written, and once the
  // product is registered with its manifest.
  for (const char* action : {"WriteRegistryValues", "CreateShortcuts", "InstallFinalize"}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(RunKilledAt(pkg, "", action));
    ASSERT_TRUE(Exists(std::string(testing::kAppDir) + "app.txt"));
    EXPECT_EQ(WorkFolders(), 1);
    // The next call installs and removes another product: first it undoes the killed run.
    ASSERT_EQ(service->MsiInstallProduct(other, ""), ERROR_SUCCESS);
    ASSERT_EQ(service->MsiInstallProduct(other, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(testing::kAppDir));
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(WorkFolders(), 0);
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
    EXPECT_FALSE(root->registry().GetValue(win::RootKey::LocalMachine, "Software\\Orrin\\Tally", "Path", win::View::Default));
  }
  // The product installs afterwards as on a clean machine.
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(Tree(), before);
}

TEST_F(InterruptedRunTest, AKilledRemovalPutsTheFilesBackAndLeavesNoWorkFolder) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  auto installed = Tree();
  // Killed before the folders go, and once they and the registry keys are gone.
  for (const char* action : {"RemoveFolders", "UnpublishProduct"}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(RunKilledAt(pkg, "REMOVE=ALL", action));
    EXPECT_FALSE(Exists(std::string(testing::kAppDir) + "app.txt"));
    EXPECT_EQ(WorkFolders(), 1);
    // Any call recovers first, even one that fails.
    EXPECT_EQ(service->MsiInstallProduct("C:\\setup\\missing.msi", ""), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
    EXPECT_EQ(WorkFolders(), 0);
    EXPECT_EQ(Tree(), installed);
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
    EXPECT_TRUE(root->registry().GetValue(win::RootKey::LocalMachine, "Software\\Orrin\\Tally", "Path", win::View::Default));
  }
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(testing::kAppDir));
}

TEST_F(InterruptedRunTest, AServiceStepKilledInAnInstallIsUndoneByTheNextRun) {
  win::ServiceConfig probe;
  probe.name = "Probe";
  probe.display_name = "Old probe";
  probe.image_path = "C:\\old\\probe.exe";
  probe.arguments = "-old";
  ASSERT_TRUE(Services().Install(probe));
  std::string pkg = ServicePackage();
  std::string other = Package("user");
  // Killed once the services are installed and configured, and once they are started too.
  for (const char* action : {"StartServices", "InstallFinalize"}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(RunKilledAt(pkg, "", action));
    ASSERT_TRUE(Services().Query("Fresh"));
    ASSERT_EQ(Services().Query("Probe")->display_name, "New probe");
    ASSERT_EQ(service->MsiInstallProduct(other, ""), ERROR_SUCCESS);
    EXPECT_FALSE(Services().Query("Fresh"));
    auto back = Services().Query("Probe");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->display_name, "Old probe");
    EXPECT_EQ(back->image_path, "C:\\old\\probe.exe");
    EXPECT_EQ(back->arguments, "-old");
    EXPECT_EQ(Services().GetServiceState("", "Probe"), int(win::ServiceState::Stopped));
    ASSERT_EQ(service->MsiInstallProduct(other, "REMOVE=ALL"), ERROR_SUCCESS);
  }
}

TEST_F(InterruptedRunTest, AServiceDeletedByAKilledRemovalComesBackAsItWas) {
  std::string pkg = ServicePackage();
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  auto installed = Services().Query("Fresh");
  ASSERT_TRUE(installed);
  ASSERT_EQ(Services().GetServiceState("", "Fresh"), int(win::ServiceState::Running));
  ASSERT_TRUE(RunKilledAt(pkg, "REMOVE=ALL", "RemoveFolders"));
  ASSERT_FALSE(Services().Query("Fresh"));
  EXPECT_EQ(service->MsiInstallProduct("C:\\setup\\missing.msi", ""), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
  auto back = Services().Query("Fresh");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->display_name, installed->display_name);
  EXPECT_EQ(back->image_path, installed->image_path);
  EXPECT_EQ(Services().GetServiceState("", "Fresh"), int(win::ServiceState::Running));
  // The product is whole again: its removal now stops and deletes the service.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Services().Query("Fresh"));
}

// Killed while the cabinet's files are being written: the folders are made, some files are in
// place and the rest not yet; the next call takes away what is there and the folders.
TEST_P(KilledCabinetTest, AnInstallKilledBetweenTwoFilesOfItsCabinetLeavesNothing) {
  std::string pkg = Package("machine");
  std::string other = Package("user");
  auto before = Tree();
  int files = 0;
  ASSERT_TRUE(RunKilled(pkg, "", &KilledAtThirdFile::Handler, INSTALLLOGMODE_ACTIONDATA, &files));
  ASSERT_TRUE(Exists(std::string(testing::kAppDir) + "sub"));
  EXPECT_EQ(WorkFolders(), 1);
  ASSERT_EQ(service->MsiInstallProduct(other, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(other, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(WorkFolders(), 0);
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_FALSE(ReadFile(Host(std::string(testing::kAppDir) + "sub\\tool.txt")).empty());
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(Tree(), before);
  // Nothing was ever written beside the machine root.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Roots, KilledCabinetTest, ::testing::Values("plain", "odd\tname\\0\twith\nbreaks"));

// A record that a full disk cut short is taken back out of the rollback file: what is written
// after it once there is room again (a later record, the marks of a rollback) stays readable, and
// a killed run's records are all undone.
TEST_F(InterruptedRunTest, ARecordCutShortByAFullDiskLeavesTheRecordsAfterItWhole) {
  const fs::path files = temp.path() / "placed";
  fs::create_directories(files);
  auto file = [&](int i) { return (files / ("file" + std::string(40, 'x') + std::to_string(i))).string(); };
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) WriteFile(file(i), "x");
  pid_t pid = ::fork();
  if (pid == 0) {
    win::Root own(dir);
    ProductStore store(own.registry(), own.profile());
    detail::Messages messages(own.files(), {});
    detail::WorkFolder work(dir);
    detail::Journal journal(messages, work, own.registry(), store);
    ::signal(SIGXFSZ, SIG_IGN);
    // Room for a few records only; the one that meets the end fails, and its file is never made.
    rlimit small{600, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < kFiles; ++i) {
      try {
        journal.Add(detail::UndoRecord{detail::UndoRecord::PlacedFile, file(i), {}, {}});
      } catch (...) {
        rlimit room{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &room);
      }
    }
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(service->MsiInstallProduct("C:\\setup\\missing.msi", ""), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
  // Only the file whose record could not be written is left, and the records before and after
  // it were undone.
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(files)) left.push_back(e.path().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0], file(0));
  EXPECT_NE(left[0], file(kFiles - 1));
  EXPECT_EQ(WorkFolders(), 0);
}

// A service record keeps every field of the configuration, whatever its texts hold; a damaged
// record restores nothing, and the rest of the rollback goes on.
TEST_F(InterruptedRunTest, AServiceRecordRestoresTheWholeConfigurationAndADamagedOneNothing) {
  win::Registry& reg = root->registry();
  ProductStore store(reg, root->profile());
  win::ServiceConfig old;
  old.name = "Odd";
  old.display_name = "Tab\there:\n12:and\\ more";
  old.image_path = "\"C:\\odd\\odd.exe\" -x";
  old.start_type = 2;
  old.error_control = 3;
  old.account = "NT AUTHORITY\\LocalService";
  old.description = "";
  old.arguments = "a b";
  old.load_order_group = "Group 1";
  old.dependencies = {"Schedule", "3:abc"};
  ASSERT_TRUE(Services().Install(old));
  ASSERT_TRUE(Services().SetState("Odd", win::ServiceState::Paused));
  const auto record = detail::UndoRecord::ForService("Odd", old, int(win::ServiceState::Paused));
  auto check = [&](const win::ServiceConfig& c, win::ServiceState state) {
    auto now = Services().Query("Odd");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->display_name, c.display_name);
    EXPECT_EQ(now->image_path, c.image_path);
    EXPECT_EQ(now->start_type, c.start_type);
    EXPECT_EQ(now->error_control, c.error_control);
    EXPECT_EQ(now->account, c.account);
    EXPECT_EQ(now->arguments, c.arguments);
    EXPECT_EQ(now->load_order_group, c.load_order_group);
    EXPECT_EQ(now->dependencies, c.dependencies);
    EXPECT_EQ(Services().GetServiceState("", "Odd"), int(state));
  };
  win::ServiceConfig changed = old;
  changed.display_name = "Changed";
  changed.dependencies = {};
  changed.start_type = 4;
  // Given back over a changed service and over a deleted one.
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    ASSERT_TRUE(Services().Configure(changed));
    ASSERT_TRUE(Services().SetState("Odd", win::ServiceState::Stopped));
    if (deleted) {
      ASSERT_TRUE(Services().Remove("Odd"));
    }
    record.Undo(reg, store);
    check(old, win::ServiceState::Paused);
  }
  // A record of a service that did not exist takes it away.
  detail::UndoRecord::ForService("Odd", std::nullopt, 0).Undo(reg, store);
  EXPECT_FALSE(Services().Query("Odd"));

  ASSERT_TRUE(Services().Install(changed));
  const size_t cut = record.third.size();
  for (const std::string& damaged : {record.third.substr(0, cut - 1), record.third + "x", "9" + record.third,
                                     std::string("4 2 16 3 x "), std::string("")}) {
    SCOPED_TRACE(damaged);
    auto bad = record;
    bad.third = damaged;
    EXPECT_NO_THROW(bad.Undo(reg, store));
    check(changed, win::ServiceState::Stopped);
  }
}

// The rollback file's record of a registry value gives the old value back; a record whose bytes
// are damaged restores nothing rather than a wrong value, and the rest of the rollback goes on.
TEST_F(InterruptedRunTest, ARegistryRecordRestoresTheOldValueAndADamagedOneNothing) {
  win::Registry& reg = root->registry();
  const auto hklm = win::RootKey::LocalMachine;
  const std::string key = "Software\\Orrin\\Undo";
  auto value = [&] { return reg.GetValue(hklm, key, "Path", win::View::Default)->AsString().value_or("<none>"); };
  reg.SetValue(hklm, key, "Path", win::RegValue::Sz("before"), win::View::Default);
  const auto record = detail::UndoRecord::ForValue(hklm, win::View::Default, key, "Path",
                                                   reg.GetValue(hklm, key, "Path", win::View::Default));
  reg.SetValue(hklm, key, "Path", win::RegValue::Sz("after"), win::View::Default);
  ProductStore store(reg, root->profile());
  record.Undo(reg, store);
  EXPECT_EQ(value(), "before");

  for (char damage : {'z', ' '}) {
    auto damaged = record;
    damaged.third.back() = damage;
    reg.SetValue(hklm, key, "Path", win::RegValue::Sz("after"), win::View::Default);
    EXPECT_NO_THROW(damaged.Undo(reg, store)) << damage;
    EXPECT_EQ(value(), "after") << damage;
  }
}

}  // namespace
}  // namespace wyx::msi
