// A run killed in the middle leaves its rollback file; the next installer call, of any product,
// undoes what it did and clears its work folder first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "msi_fixture.h"
#include "platform/msi/journal.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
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
  // Answers whether the child was killed at the action.
  bool RunKilledAt(const std::string& package, const std::string& commandLine, const std::string& action) {
    pid_t pid = ::fork();
    if (pid == 0) {
      win::Root own(dir);
      InstallerService child(own.registry(), own.profile(), dir);
      child.MsiSetExternalUI(&KilledRun::Handler, INSTALLLOGMODE_ACTIONSTART, const_cast<std::string*>(&action));
      child.MsiInstallProduct(package, commandLine);
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
