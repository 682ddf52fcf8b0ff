// Whole installer runs of the sample package through ApplyChanges: install, reinstall and
// removal, pins around the call, a cancel before and during the installer, the busy retry while
// another installation holds the installer, a package that is none, the log with its header, and
// an executor process that crashes, runs out of memory, hangs or sends damage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions/installer_run.h"
#include "engine/exec/run/setup_run.h"
#include "engine/script/message_table.h"
#include "engine/support/comma_text.h"
#include "engine/support/trace_log.h"
#include "platform/msi/patches/patch.h"
#include "platform/ui/fake_services.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/actions/package_reader.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProductCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";

// The engine's side of a run: it writes down every progress step and box, answers each box with
// `answer`, and holds the user's cancel; ProcessMessages is where the user may press Cancel.
class FakeHost : public exec::InstallerHost {
 public:
  bool Progress(const std::string& text, std::int64_t position, std::int64_t total, std::int64_t minimum) override {
    std::lock_guard lock(mutex_);
    steps_.push_back(text + "|" + std::to_string(position) + "/" + std::to_string(total) + "/" + std::to_string(minimum));
    lastText_ = text;
    return !cancelled;
  }
  int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back(std::to_string(owner) + "|" + caption + "|" + text + "|" + std::to_string(style));
    return answer;
  }
  void SetProgressPaused(bool paused, bool error) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back(paused ? (error ? "ERROR" : "PAUSE") : "RESUME");
  }
  bool Cancelled() override { return cancelled; }
  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
  }

  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  std::vector<std::string> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::string LastText() {
    std::lock_guard lock(mutex_);
    return lastText_;
  }

  std::atomic<bool> cancelled{false};
  int answer = ui::IDOK;
  std::function<void()> onProcessMessages;

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_, boxes_;
  std::string lastText_;
};

class ApplyChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes_.Install();
    support::RestartTraceLog();
    root_ = std::make_shared<win::Root>(tmp_ / "root");
    run_ = std::make_unique<exec::SetupRun>(exec::Ports{}, root_);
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
    r.root = root_.get();
    r.caption = "Keyrook - Quorvane Wizard";
    r.tempFolder = run_->engine.TempFolder;
    r.platform = "Win32";
    return r;
  }
  // One run through the layer: its result, and its error text in `error`.
  int Apply(const exec::InstallerRequest& r, std::string& error) {
    const exec::InstallerOutcome outcome = layer_.ApplyChanges(r, host_);
    error = outcome.errorText;
    return outcome.result;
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
  std::unique_ptr<exec::SetupRun> run_;
  InstallerLayer layer_;
  FakeHost host_;
  std::string supportDir_, program_;
};

TEST_F(ApplyChangesTest, InstallReinstallAndRemoveTheSamplePackage) {
  bool fileSeen = false;
  mode_t fileMode = 0;
  std::string fileStart;
  layer_.beforeInstallerCall = [&] {
    struct stat st{};
    fileSeen = ::lstat(VariablesFile().c_str(), &st) == 0;
    fileMode = st.st_mode & 0777;
    fileStart = test::ReadFile(VariablesFile()).substr(0, 32);
  };
  std::string error;
  EXPECT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_TRUE(fileSeen);
  EXPECT_EQ(fileMode, 0600u);
  EXPECT_EQ(fileStart, "SourceDir\r\nC:\\setup\\data\\\r\n$ex\r\n");
  EXPECT_FALSE(fs::exists(VariablesFile()));
  EXPECT_TRUE(fs::is_directory(Host("C:\\setup\\data")));

  EXPECT_EQ(Apply(Request(), error), 1) << error;  // the reinstall
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);

  EXPECT_EQ(Apply(Request(false), error), 1) << error;
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

// What the host sees of a run that the user watches: the preparation's three steps, then the
// installer's actions, and a box for each error (owned by the dialog on screen, with the
// script's title), answered by the host.
TEST_F(ApplyChangesTest, TheHostSeesEveryProgressStepAndEveryBox) {
  Vars().SetVariable("SILENT", "FALSE");
  {
    msi::PMSIHANDLE db;
    ASSERT_EQ(msi::MsiOpenDatabase(Host(supportDir_ + "keyrook.msi").string(), msi::MSIDBOPEN_TRANSACT, &db),
              msi::ERROR_SUCCESS);
    msi::ExecuteWithTexts(db, "CREATE TABLE `LaunchCondition` (`Condition` CHAR(255) NOT NULL, `Description` "
                              "CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Condition`)", {});
    ASSERT_EQ(msi::ExecuteWithTexts(db, "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)",
                                    {"VersionNT < 100", "Keyrook needs Windows 95."}),
              msi::ERROR_SUCCESS);
    ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
  }
  exec::InstallerRequest r = Request();
  r.owner = 42;
  std::string error;
  EXPECT_EQ(Apply(r, error), -1);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  const auto boxes = host_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("42|Keyrook|" + script::Messages().msgCaptionError + "\r\rKeyrook needs Windows 95.|", 0), 0u)
      << boxes[0];
  const auto steps = host_.Steps();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
            (std::vector<std::string>{"Windows Installer|0/100/0", "Windows Installer|50/100/0",
                                      "Windows Installer|100/100/0"}));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);

  // A sound run: every action start comes to the host as the text beside the bar.
  fs::copy_file(WYX_SAMPLE_PACKAGE, Host(supportDir_ + "keyrook.msi"), fs::copy_options::overwrite_existing);
  FakeHost watched;
  const exec::InstallerOutcome outcome = layer_.ApplyChanges(Request(), watched);
  EXPECT_EQ(outcome.result, 1) << outcome.errorText;
  EXPECT_TRUE(watched.Boxes().empty());
  std::vector<std::string> texts;
  for (const std::string& step : watched.Steps()) {
    const std::string text = step.substr(0, step.find('|'));
    if (texts.empty() || texts.back() != text) texts.push_back(text);
  }
  EXPECT_GT(texts.size(), 3u);
  for (const char* action : {"Copying new files", "Registering product"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), action), texts.end()) << action;
}

// The package edits before the call open the package where the run's machine keeps it: the
// queued property is in the support folder's package on this machine.
// The package file gets the edits while the call reads them from the edit's session; it has
// them once the call has succeeded.
TEST_F(ApplyChangesTest, TheRunEditsThePackageOnItsOwnMachine) {
  layer_.QueueProperty("KEYROOK_EDITION", "Home");
  std::string error;
  EXPECT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_EQ(testing::PackageReader(Host(supportDir_ + "keyrook.msi").string()).Property("KEYROOK_EDITION"), "Home");
}

TEST_F(ApplyChangesTest, PinsFollowASuccessfulInstallAndAFailedRemovalPinsAgain) {
  exec::InstallerRequest r = Request();
  r.pinList = {program_ + "|7|"};
  std::string error;
  ASSERT_EQ(Apply(r, error), 1) << error;
  EXPECT_TRUE(TaskbarPinned());

  // A removal unpins before the call; when it fails, the old pins come back.
  exec::InstallerRequest removal = Request(false);
  removal.previousPinList = {program_ + "|7|"};
  removal.packagePath = supportDir_ + "missing.msi";
  EXPECT_EQ(Apply(removal, error), -1);
  EXPECT_TRUE(TaskbarPinned());

  removal.packagePath = supportDir_ + "keyrook.msi";
  EXPECT_EQ(Apply(removal, error), 1) << error;
  EXPECT_FALSE(TaskbarPinned());
}

TEST_F(ApplyChangesTest, ACancelBeforeTheInstallerIsCalledReportsCancelledAndInstallsNothing) {
  layer_.beforeInstallerCall = [this] { host_.cancelled = true; };
  exec::InstallerRequest r = Request();
  r.pinList = {program_ + "|7|"};
  std::string error;
  EXPECT_EQ(Apply(r, error), 0);
  EXPECT_NE(error, "");
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(TaskbarPinned());
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

TEST_F(ApplyChangesTest, ACancelWhileTheInstallerRunsRollsBackAndReportsCancelled) {
  // The user presses Cancel while the old pins are taken away, just before the installer runs;
  // the UI handler then answers the installer's next message with Cancel.
  Vars().SetVariable("SILENT", "FALSE");
  host_.onProcessMessages = [this] { host_.cancelled = true; };
  exec::InstallerRequest r = Request();
  r.previousPinList = {program_ + "|7|"};
  std::string error;
  EXPECT_EQ(Apply(r, error), 0);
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
      std::string t = host_.LastText();
      if (t != last && t.rfind("Windows Installer.", 0) == 0) {
        texts.push_back(t);
        if (texts.size() == 4) lock.reset();  // the other installation ends
      }
      last = t;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string error;
  const int result = Apply(Request(), error);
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
    while (!stop && host_.LastText() != "Windows Installer..")
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    host_.cancelled = true;
  });
  std::string error;
  const int result = Apply(Request(), error);
  stop = true;
  user.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_ALREADY_RUNNING));
}

TEST_F(ApplyChangesTest, APatchReplacesTheChangedFileAndKeepsItsOwnSummary) {
  std::string error;
  ASSERT_EQ(Apply(Request(), error), 1) << error;
  const std::string patch = supportDir_ + "keyrook.msp";
  std::string why;
  ASSERT_EQ(msi::CreatePatch(root_->files(), WYX_SAMPLE_PACKAGE, WYX_SAMPLE2_PACKAGE, Host(patch).string(), why), msi::ERROR_SUCCESS)
      << why;
  const std::string targets = testing::PackageReader(Host(patch).string()).SummaryText(LIBMSI_PROPERTY_TEMPLATE);
  exec::InstallerRequest r = Request();
  r.patch = true;
  r.packagePath = patch;
  r.pinList = {program_ + "|7|"};
  EXPECT_EQ(Apply(r, error), 1) << error;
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
  r.shortcutTexts = {"FixtureMenu", "Mein Werkzeug", "Startet es"};
  const fs::path trace = tmp_ / "trace.log";
  support::SetLogFileName(trace.string());
  std::string error;
  EXPECT_EQ(Apply(r, error), -1);
  support::SetLogFileName("");
  // The edits that failed say so in the trace: the run installs no untranslated package.
  std::string text;
  for (char c : test::ReadFile(trace))
    if (c) text += c;
  EXPECT_NE(text.find("The installer run failed: the package was not edited: the package " +
                      Host(supportDir_ + "bad.msi").string() + " cannot be opened for editing"),
            std::string::npos)
      << text;
  EXPECT_FALSE(error.empty());
  const std::size_t dot = error.find('.');
  EXPECT_FALSE(dot != std::string::npos && dot + 1 == error.size()) << error;
  EXPECT_FALSE(fs::exists(VariablesFile()));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

TEST_F(ApplyChangesTest, TheLogGetsItsHeaderPrivatelyAndNoSecret) {
  exec::InstallerRequest r = Request();
  r.logFile = "C:\\logs\\setup.log";
  r.properties = support::JoinCommaText({"ADMINPASSWORD", "hunter2"});
  std::string error;
  ASSERT_EQ(Apply(r, error), 1) << error;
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
  ASSERT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_TRUE(support::TraceLogFirstWritePending());
  EXPECT_FALSE(fs::exists(Host("C:\\logs")));
}

// The executor's process fails at the start of an action (once the product's files are in place,
// or once it is registered): the run fails with the installer's error after a fresh executor
// has undone what the failed one left, this process goes on, and the next run installs.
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
  EXPECT_EQ(Apply(Request(), error), -1);
  ::unsetenv("WYX_MSI_EXECUTOR_FAULT");
  layer_.executorHangMs = hangMs;
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_FALSE(fs::exists(VariablesFile()));
  // 1603 means rolled back: a fresh executor undid what the dead one changed before the run
  // reported.
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(ProductFileInstalled());
  EXPECT_EQ(WorkFolders(), 0);

  ASSERT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_TRUE(ProductFileInstalled());
  ASSERT_EQ(Apply(Request(false), error), 1) << error;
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
  EXPECT_EQ(Apply(Request(), error), -1);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);

  fs::copy_file(WYX_SAMPLE_PACKAGE, file, fs::copy_options::overwrite_existing);
  EXPECT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

// The translated texts are in the package the installer call reads (edited in the executor's
// process, as every edit of the package): the installed shortcut has the translated name, and the
// package on the run's machine and the one the product keeps for its repair and removal hold them.
TEST_F(ApplyChangesTest, TheTranslatedShortcutTextsAreInThePackageTheCallInstallsAndTheProductKeeps) {
  const std::string package = supportDir_ + "edits.msi";
  fs::copy_file(WYX_EDITS_PACKAGE, Host(package));
  auto names = [&](const fs::path& file) {
    return testing::PackageReader(file.string()).Rows("SELECT `Name`, `Description` FROM `Shortcut`");
  };
  exec::InstallerRequest r = Request();
  r.packagePath = package;
  r.productCode = "{5C2A9E10-3B4D-4F6A-8C71-2D9E0B4A6F13}";
  r.shortcutTexts = {"FixtureMenu", "L'outil", "D\xC3\xA9marre l'outil"};
  // Edited for the run, the package reads its files loose beside it.
  for (const char* file : {"tool.exe", "notes.txt"}) {
    fs::create_directories(Host(supportDir_ + "Edit Fixture"));
    test::WriteFile(Host(supportDir_ + "Edit Fixture\\" + file), file);
  }
  std::string error;
  ASSERT_EQ(Apply(r, error), 1) << error;
  const std::vector<std::vector<std::string>> translated{{"L'outil", "D\xC3\xA9marre l'outil"}};
  EXPECT_EQ(names(Host(package)), translated);
  msi::InstallerService service(root_->registry(), root_->profile(), root_->dir());
  std::string kept;
  ASSERT_EQ(service.MsiGetProductInfo(r.productCode, "LocalPackage", kept), msi::ERROR_SUCCESS);
  EXPECT_EQ(names(Host(kept)), translated);
  int links = 0;
  for (const auto& e : fs::recursive_directory_iterator(tmp_ / "root" / "drive_c"))
    links += e.path().filename() == "L'outil.lnk";
  EXPECT_EQ(links, 1);
}

// The package's assemblies are read in the executor's process too: a package that crashes the
// database library there fails only the read (it is traced), and this process reads the next.
TEST_F(ApplyChangesTest, TheExecutorReadsThePackagesAssembliesAndACrashFailsOnlyTheRead) {
  const std::string sound = supportDir_ + "tools.msi";
  fs::copy_file(WYX_SAMPLE_PACKAGE, Host(sound));
  {
    msi::PMSIHANDLE db;
    ASSERT_EQ(msi::MsiOpenDatabase(Host(sound).string(), msi::MSIDBOPEN_TRANSACT, &db), msi::ERROR_SUCCESS);
    const std::string name = "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES (?, ?, ?)";
    for (const auto& [sql, values] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
              "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)",
              {}},
             {"CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
              "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)",
              {}},
             {"INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('Tools', 'Main')", {}},
             {"INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('Bare', 'Main')", {}},
             {name, {"Tools", "Name", "Brenlow.Tools"}},
             {name, {"Tools", "Version", "1.2.0.0"}},
             {name, {"Tools", "Culture", "neutral"}},
         })
      ASSERT_EQ(msi::ExecuteWithTexts(db, sql, values), msi::ERROR_SUCCESS) << sql;
    ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
  }
  const std::string damaged = supportDir_ + "keyrook.msi";
  std::string bytes = test::ReadFile(Host(damaged));
  ASSERT_GT(bytes.size(), 6233u);
  ASSERT_EQ(bytes[6233], '\0') << "the sample package's layout changed: find the byte again";
  bytes[6233] = 118;
  test::WriteFile(Host(damaged), bytes);

  const fs::path trace = tmp_ / "trace.log";
  support::SetLogFileName(trace.string());
  EXPECT_EQ(layer_.ReadPackageAssemblies(*root_, damaged), std::nullopt);
  const auto read = layer_.ReadPackageAssemblies(*root_, sound);
  // A package without the tables, or none at all, has no assemblies either.
  EXPECT_EQ(layer_.ReadPackageAssemblies(*root_, supportDir_ + "missing.msi"), std::nullopt);
  support::SetLogFileName("");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].component, "Tools");
  EXPECT_EQ((*read)[0].names, std::vector<std::string>{"Brenlow.Tools"});
  EXPECT_EQ((*read)[0].versions, std::vector<std::string>{"1.2.0.0"});
  EXPECT_EQ((*read)[1].component, "Bare");
  EXPECT_TRUE((*read)[1].names.empty() && (*read)[1].versions.empty());
  std::string text;
  for (char c : test::ReadFile(trace))
    if (c) text += c;
  EXPECT_NE(text.find("The package's assemblies were not read: the installer's executor ended by the signal SIG"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("missing.msi"), std::string::npos) << "a missing package is no failure of the executor";

  layer_.executorProgram = (tmp_ / "nowhere" / "wyxmsiexec").string();
  EXPECT_EQ(layer_.ReadPackageAssemblies(*root_, sound), std::nullopt);
}

// The /proc folders of this process's children running the executor program.
std::vector<fs::path> ExecutorProcesses() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = test::ReadFile(entry.path() / "stat");
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    if (line.substr(open + 1, close - open - 1) != kExecutorProgramName || line[close + 2] == 'Z') continue;
    if (std::atoi(line.c_str() + close + 4) == ::getpid()) found.push_back(entry.path());
  }
  return found;
}
int RunningExecutors() { return int(ExecutorProcesses().size()); }

// Whether one of those processes has `file` open.
bool AnExecutorHasOpen(const fs::path& file) {
  for (const fs::path& process : ExecutorProcesses()) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(process / "fd", ec))
      if (fs::read_symlink(fd.path(), ec) == file) return true;
  }
  return false;
}

// A run whose script installs starts the executor before its first call (Prepare): the call
// takes that process, which ends with it; a later call starts one of its own.
TEST_F(ApplyChangesTest, ThePreparedExecutorServesTheFirstCallOnly) {
  layer_.Prepare(*root_);
  layer_.Prepare(*root_);  // a second ask starts no second process
  layer_.PreparePackage(Host(supportDir_ + "keyrook.msi").string());
  EXPECT_EQ(RunningExecutors(), 1);
  std::string error;
  EXPECT_EQ(Apply(Request(), error), 1) << error;
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_EQ(RunningExecutors(), 0);
  EXPECT_EQ(Apply(Request(false), error), 1) << error;
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

// The package that the prepared executor opened ahead is opened again when the file changed
// since: the run installs the package as it is at its call, here with another product name.
TEST_F(ApplyChangesTest, APackageOpenedAheadThatChangedSinceIsOpenedAgain) {
  const fs::path package = Host(supportDir_ + "keyrook.msi");
  layer_.Prepare(*root_);
  layer_.PreparePackage(package.string());
  for (int i = 0; i < 1000 && !AnExecutorHasOpen(package); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(AnExecutorHasOpen(package));
  msi::MSIHANDLE db = 0;
  ASSERT_EQ(msi::MsiOpenDatabase(package.string(), msi::MSIDBOPEN_DIRECT, &db), msi::ERROR_SUCCESS);
  ASSERT_EQ(msi::ExecuteWithTexts(db, "UPDATE `Property` SET `Value`=? WHERE `Property`='ProductName'", {"Keyrook Two"}),
            msi::ERROR_SUCCESS);
  ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
  msi::MsiCloseHandle(db);
  std::string error;
  ASSERT_EQ(Apply(Request(), error), 1) << error;
  msi::InstallerService service(root_->registry(), root_->profile(), root_->dir());
  std::string name;
  EXPECT_EQ(service.MsiGetProductInfo(kProductCode, "ProductName", name), msi::ERROR_SUCCESS);
  EXPECT_EQ(name, "Keyrook Two");
}

// An executor that cannot be started early fails the call that takes it, with the reason.
TEST_F(ApplyChangesTest, APreparedExecutorThatCannotStartFailsItsCallWithTheReason) {
  layer_.executorProgram = (tmp_ / "nowhere" / "wyxmsiexec").string();
  layer_.Prepare(*root_);
  const fs::path trace = tmp_ / "trace.log";
  support::SetLogFileName(trace.string());
  std::string error;
  EXPECT_EQ(Apply(Request(), error), -1);
  support::SetLogFileName("");
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  std::string text;
  for (char c : test::ReadFile(trace))
    if (c) text += c;
  EXPECT_NE(text.find("is missing beside the installer"), std::string::npos) << text;
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

TEST_F(ApplyChangesTest, AMissingExecutorFailsTheRunWithTheInstallersError) {
  layer_.executorProgram = (tmp_ / "nowhere" / "wyxmsiexec").string();
  std::string error;
  EXPECT_EQ(Apply(Request(), error), -1);
  EXPECT_EQ(error, FormatInstallerError(msi::ERROR_INSTALL_FAILURE));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(fs::exists(VariablesFile()));
}

}  // namespace
}  // namespace wyx::actions
