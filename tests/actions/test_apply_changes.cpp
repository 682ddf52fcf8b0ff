// Whole installer runs of the sample package through ApplyChanges: install, reinstall and
// removal, pins around the call, a cancel before and during the installer, the busy retry while
// another installation holds the installer, a package that is none, the log with its header, and
// an executor process that crashes, runs out of memory, hangs or sends damage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions/installer_run.h"
#include "engine/exec/setup_run.h"
#include "engine/support/comma_text.h"
#include "engine/support/trace_log.h"
#include "platform/msi/patch.h"
#include "platform/ui/fake_services.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/actions/package_reader.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProductCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";

// The dialogs' side of a wait, with a hook where the user may press Cancel.
class TestDialogs : public exec::DialogPort {
 public:
  std::function<void()> onProcessMessages;
  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
  }
};

class ApplyChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes_.Install();
    support::RestartTraceLog();
    root_ = std::make_shared<win::Root>(tmp_ / "root");
    exec::Ports ports;
    dialogs_ = std::make_shared<TestDialogs>();
    ports.dialogs = dialogs_;
    run_ = std::make_unique<exec::SetupRun>(ports, root_);
    const auto k = win::GetKnownFolders(root_->profile());
    run_->engine.SilentMode = true;
    run_->engine.TempFolder = k.temp + "\\";
    run_->engine.WizardTitle = "Keyrook";
    supportDir_ = k.temp + "\\wyx1\\";
    fs::create_directories(Host(supportDir_));
    fs::copy_file(WYX_SAMPLE_PACKAGE, Host(supportDir_ + "keyrook.msi"));
    // The run marks the package's sources as uncompressed (its word count): they lie in the data
    // folder, as a setup's media do, in the package's folder tree and flat.
    for (const char* folder : {"C:\\setup\\data\\Brenlow\\Keyrook", "C:\\setup\\data"}) {
      const fs::path sources = Host(folder);
      fs::create_directories(sources);
      for (const auto& e : fs::directory_iterator(fs::path(WYX_SOURCE_DIR) / "examples/sample/product"))
        fs::copy_file(e.path(), sources / e.path().filename());
    }
    Vars().SetVariable("TITLE", "Keyrook");
    Vars().SetVariable("SILENT", "TRUE");
    Vars().SetVariable("DBPASSWORD", "s3cret");
    program_ = k.program_files + "\\Tools\\tool.exe";
    test::WriteFile(Host(program_), "MZ");
    layer_.busyRetryMs = 20;
    layer_.executorProgram = WYX_MSI_EXECUTOR;
  }
  void TearDown() override { support::RestartTraceLog(); }

  script::TVariableManager& Vars() { return run_->variables; }
  fs::path Host(const std::string& w) { return root_->ToHostPath(w).value(); }

  exec::InstallerRequest Request(bool install = true) {
    exec::InstallerRequest r;
    r.packagePath = supportDir_ + "keyrook.msi";
    r.productCode = kProductCode;
    r.install = install;
    r.targetFolder = "C:\\Program Files\\Brenlow\\Keyrook\\";
    r.dataFolder = "C:\\setup\\data\\";
    r.mediaFolder = "C:\\setup\\";
    std::vector<std::string> all;
    Vars().ToStrings(all);
    r.variables = support::JoinCommaText(all);
    r.properties = support::JoinCommaText({"A1", "TRUE"});
    return r;
  }
  int ProductState() {
    msi::InstallerService service(root_->registry(), root_->profile(), root_->dir());
    return service.MsiQueryProductState(kProductCode);
  }
  fs::path VariablesFile() { return Host(run_->engine.TempFolder + kProductCode); }
  // A file of the product somewhere on drive C: outside the setup's sources.
  bool ProductFileInstalled() {
    for (const auto& e : fs::recursive_directory_iterator(tmp_ / "root" / "drive_c"))
      if (e.path().filename() == "keyrook.sh" && e.path().string().find("setup") == std::string::npos) return true;
    return false;
  }
  int WorkFolders() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(root_->dir())) n += e.path().filename().string().rfind("msi-work.", 0) == 0;
    return n;
  }
  bool TaskbarPinned() {
    EmulatedShell shell(*root_);
    return shell.IsPinned(program_, true);
  }

  ui::FakeServices fakes_;
  test::TempDir tmp_{"wyxapply"};
  std::shared_ptr<win::Root> root_;
  std::shared_ptr<TestDialogs> dialogs_;
  std::unique_ptr<exec::SetupRun> run_;
  InstallerLayer layer_;
  std::string supportDir_, program_;
};

TEST_F(ApplyChangesTest, InstallReinstallAndRemoveTheSamplePackage) {
  bool fileSeen = false;
  mode_t fileMode = 0;
  std::string fileStart;
  layer_.beforeInstallerCall = [&](exec::SetupRun&) {
    struct stat st{};
    fileSeen = ::lstat(VariablesFile().c_str(), &st) == 0;
    fileMode = st.st_mode & 0777;
    fileStart = test::ReadFile(VariablesFile()).substr(0, 32);
  };
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_TRUE(fileSeen);
  EXPECT_EQ(fileMode, 0600u);
  EXPECT_EQ(fileStart, "SourceDir\r\nC:\\setup\\data\\\r\n$ex\r\n");
  EXPECT_FALSE(fs::exists(VariablesFile()));
  EXPECT_EQ(Vars().GetValue("ZELK_thFinished"), "TRUE");
  EXPECT_FALSE(run_->engine.ThreadProgressActive);
  EXPECT_TRUE(fs::is_directory(Host("C:\\setup\\data")));

  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;  // the reinstall
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);

  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(false), error), 1) << error;
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

// The package edits before the call open the package where the run's machine keeps it: the
// queued property is in the support folder's package on this machine.
TEST_F(ApplyChangesTest, TheRunEditsThePackageOnItsOwnMachine) {
  layer_.QueueProperty("KEYROOK_EDITION", "Home");
  std::string edited;
  layer_.beforeInstallerCall = [&](exec::SetupRun&) {
    edited = testing::PackageReader(Host(supportDir_ + "keyrook.msi").string()).Property("KEYROOK_EDITION");
  };
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  EXPECT_EQ(edited, "Home");
}

TEST_F(ApplyChangesTest, PinsFollowASuccessfulInstallAndAFailedRemovalPinsAgain) {
  exec::InstallerRequest r = Request();
  r.pinList = {program_ + "|7|"};
  std::string error;
  ASSERT_EQ(layer_.ApplyChanges(*run_, r, error), 1) << error;
  EXPECT_TRUE(TaskbarPinned());

  // A removal unpins before the call; when it fails, the old pins come back.
  exec::InstallerRequest removal = Request(false);
  removal.previousPinList = {program_ + "|7|"};
  removal.packagePath = supportDir_ + "missing.msi";
  EXPECT_EQ(layer_.ApplyChanges(*run_, removal, error), -1);
  EXPECT_TRUE(TaskbarPinned());

  removal.packagePath = supportDir_ + "keyrook.msi";
  EXPECT_EQ(layer_.ApplyChanges(*run_, removal, error), 1) << error;
  EXPECT_FALSE(TaskbarPinned());
}

TEST_F(ApplyChangesTest, ACancelBeforeTheInstallerIsCalledReportsCancelledAndInstallsNothing) {
  layer_.beforeInstallerCall = [](exec::SetupRun& run) { run.variables.SetVariable("ZELK_thCancelled", "TRUE"); };
  exec::InstallerRequest r = Request();
  r.pinList = {program_ + "|7|"};
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, r, error), 0);
  EXPECT_NE(error, "");
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(TaskbarPinned());
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

TEST_F(ApplyChangesTest, ACancelWhileTheInstallerRunsRollsBackAndReportsCancelled) {
  // The user presses Cancel while the old pins are taken away, just before the installer runs;
  // the UI handler then answers the installer's next message with Cancel.
  run_->engine.SilentMode = false;
  Vars().SetVariable("SILENT", "FALSE");
  dialogs_->onProcessMessages = [this] { Vars().SetVariable("ZELK_thCancelled", "TRUE"); };
  exec::InstallerRequest r = Request();
  r.previousPinList = {program_ + "|7|"};
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, r, error), 0);
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_NE(error, "");
}

TEST_F(ApplyChangesTest, WhileAnotherInstallationRunsTheRunWaitsWithDots) {
  // The watcher polls the text, so each round lasts long enough for it to see every one under load.
  layer_.busyRetryMs = 250;
  msi::InstallerService other(root_->registry(), root_->profile(), root_->dir());
  auto lock = other.TryLockInstaller();
  ASSERT_TRUE(lock);
  std::vector<std::string> texts;
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    std::string last;
    while (!stop) {
      std::string t = Vars().GetValue("ZELK_thProgressText");
      if (t != last && t.rfind("Windows Installer.", 0) == 0) {
        texts.push_back(t);
        if (texts.size() == 4) lock.reset();  // the other installation ends
      }
      last = t;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string error;
  const int result = layer_.ApplyChanges(*run_, Request(), error);
  stop = true;
  watcher.join();
  EXPECT_EQ(result, 1) << error;
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"Windows Installer.", "Windows Installer..", "Windows Installer...",
                                      "Windows Installer."}));
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

TEST_F(ApplyChangesTest, ACancelDuringTheBusyWaitEndsWithTheBusyError) {
  msi::InstallerService other(root_->registry(), root_->profile(), root_->dir());
  auto lock = other.TryLockInstaller();
  ASSERT_TRUE(lock);
  std::atomic<bool> stop{false};
  std::thread user([&] {
    while (!stop && Vars().GetValue("ZELK_thProgressText") != "Windows Installer..")
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Vars().SetVariable("ZELK_thCancelled", "TRUE");
  });
  std::string error;
  const int result = layer_.ApplyChanges(*run_, Request(), error);
  stop = true;
  user.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_ALREADY_RUNNING));
}

TEST_F(ApplyChangesTest, APatchReplacesTheChangedFileAndKeepsItsOwnSummary) {
  std::string error;
  ASSERT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  const std::string patch = supportDir_ + "keyrook.msp";
  std::string why;
  ASSERT_EQ(msi::CreatePatch(root_->files(), WYX_SAMPLE_PACKAGE, WYX_SAMPLE2_PACKAGE, Host(patch).string(), why), msi::ERROR_SUCCESS)
      << why;
  const std::string targets = testing::PackageReader(Host(patch).string()).SummaryText(LIBMSI_PROPERTY_TEMPLATE);
  exec::InstallerRequest r = Request();
  r.patch = true;
  r.packagePath = patch;
  r.pinList = {program_ + "|7|"};
  EXPECT_EQ(layer_.ApplyChanges(*run_, r, error), 1) << error;
  // The target products of the patch are not taken for a platform template.
  EXPECT_EQ(testing::PackageReader(Host(patch).string()).SummaryText(LIBMSI_PROPERTY_TEMPLATE), targets);
  EXPECT_TRUE(TaskbarPinned());
  bool patched = false;
  for (const auto& e : fs::recursive_directory_iterator(tmp_ / "root" / "drive_c"))
    if (e.path().filename() == "README.txt" && e.path().string().find("setup") == std::string::npos &&
        test::ReadFile(e.path()).find("patched build") != std::string::npos)
      patched = true;
  EXPECT_TRUE(patched);
}

TEST_F(ApplyChangesTest, APackageThatIsNoneFailsWithTheInstallersText) {
  test::WriteFile(Host(supportDir_ + "bad.msi"), "no database");
  exec::InstallerRequest r = Request();
  r.packagePath = supportDir_ + "bad.msi";
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, r, error), -1);
  EXPECT_FALSE(error.empty());
  const std::size_t dot = error.find('.');
  EXPECT_FALSE(dot != std::string::npos && dot + 1 == error.size()) << error;
  EXPECT_FALSE(fs::exists(VariablesFile()));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

TEST_F(ApplyChangesTest, TheLogGetsItsHeaderPrivatelyAndNoSecret) {
  run_->engine.LogFileName = "C:\\logs\\setup.log";
  exec::InstallerRequest r = Request();
  r.properties = support::JoinCommaText({"ADMINPASSWORD", "hunter2"});
  std::string error;
  ASSERT_EQ(layer_.ApplyChanges(*run_, r, error), 1) << error;
  const fs::path log = Host("C:\\logs\\setup.log");
  struct stat st{};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = test::ReadFile(log);
  const std::string opening = support::ToUtf16le("=== Keyrook - Quorvane Wizard: Applying Changes @");
  EXPECT_EQ(bytes.substr(0, opening.size()), opening);
  for (const char* secret : {"s3cret", "hunter2"}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(bytes.find(support::ToUtf16le(secret)), std::string::npos) << secret;
  }
  EXPECT_NE(bytes.find(support::ToUtf16le("*** MSI Directory ***")), std::string::npos);
  EXPECT_FALSE(support::TraceLogFirstWritePending());
  // Nor does any file the installer keeps (the cached package, its record).
  for (auto& e : fs::recursive_directory_iterator(Host("C:\\Windows\\Installer")))
    if (e.is_regular_file()) {
      EXPECT_EQ(test::ReadFile(e.path()).find("hunter2"), std::string::npos) << e.path();
    }
}

TEST_F(ApplyChangesTest, WithoutALogNoHeaderIsWritten) {
  std::string error;
  ASSERT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  EXPECT_TRUE(support::TraceLogFirstWritePending());
  EXPECT_FALSE(fs::exists(Host("C:\\logs")));
}

// The executor's process fails at the start of an action (once the product's files are in place,
// or once it is registered): the run fails with the installer's error, this process goes on, and
// the next run (with a sound executor) undoes what the failed one left before it asks whether
// the product is installed.
class ExecutorFaultTest : public ApplyChangesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    ::unsetenv("WYX_MSI_EXECUTOR_FAULT");
    ApplyChangesTest::TearDown();
  }
};

TEST_P(ExecutorFaultTest, EndsTheRunWithTheInstallersErrorAndTheNextRunUndoesIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Under the sanitizers the executor's memory is not bounded.
  if (std::string(GetParam()).rfind("memory", 0) == 0) GTEST_SKIP();
#endif
  // Only the failing run is given a short silence: a sound one under load may pause longer.
  const int hangMs = std::exchange(layer_.executorHangMs, 1000);
  ::setenv("WYX_MSI_EXECUTOR_FAULT", GetParam(), 1);
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), -1);
  ::unsetenv("WYX_MSI_EXECUTOR_FAULT");
  layer_.executorHangMs = hangMs;
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_FALSE(fs::exists(VariablesFile()));
  EXPECT_EQ(Vars().GetValue("ZELK_thFinished"), "TRUE");

  ASSERT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  EXPECT_TRUE(ProductFileInstalled());
  ASSERT_EQ(layer_.ApplyChanges(*run_, Request(false), error), 1) << error;
  EXPECT_FALSE(ProductFileInstalled());
  EXPECT_EQ(WorkFolders(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ExecutorFaultTest,
                         ::testing::Values("abort@RegisterProduct", "memory@RegisterProduct", "hang@RegisterProduct",
                                           "damage@RegisterProduct", "abort@CostInitialize", "abort@InstallFinalize"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// One damaged byte of the sample package makes the database library crash while it reads it: the
// executor's process goes, the run fails with the installer's error, and this process goes on
// and installs the sound package after it.
TEST_F(ApplyChangesTest, APackageThatCrashesTheDatabaseLibraryFailsOnlyTheRun) {
  const fs::path file = Host(supportDir_ + "keyrook.msi");
  std::string bytes = test::ReadFile(file);
  ASSERT_GT(bytes.size(), 6233u);
  ASSERT_EQ(bytes[6233], '\0') << "the sample package's layout changed: find the byte again";
  bytes[6233] = 118;
  test::WriteFile(file, bytes);
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), -1);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);

  fs::copy_file(WYX_SAMPLE_PACKAGE, file, fs::copy_options::overwrite_existing);
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), 1) << error;
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

// The translated texts are written by the executor's process too; without it the package stays
// as it was and the setup goes on.
TEST_F(ApplyChangesTest, TheTranslatedShortcutTextsAreWrittenByTheExecutor) {
  const std::string package = (tmp_ / "edits.msi").string();
  fs::copy_file(WYX_EDITS_PACKAGE, package);
  const std::vector<std::string> texts = {"FixtureMenu", "L'outil", "D\xC3\xA9marre l'outil"};
  auto names = [&] { return testing::PackageReader(package).Rows("SELECT `Name`, `Description` FROM `Shortcut`"); };
  const auto before = names();
  layer_.executorProgram = (tmp_ / "nowhere" / "wyxmsiexec").string();
  layer_.UpdatePackageTexts(package, texts, {});
  EXPECT_EQ(names(), before);
  layer_.executorProgram = WYX_MSI_EXECUTOR;
  layer_.UpdatePackageTexts(package, texts, {});
  EXPECT_EQ(names(), (std::vector<std::vector<std::string>>{{"L'outil", "D\xC3\xA9marre l'outil"}}));
}

TEST_F(ApplyChangesTest, AMissingExecutorFailsTheRunWithTheInstallersError) {
  layer_.executorProgram = (tmp_ / "nowhere" / "wyxmsiexec").string();
  std::string error;
  EXPECT_EQ(layer_.ApplyChanges(*run_, Request(), error), -1);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

}  // namespace
}  // namespace wyx::actions
