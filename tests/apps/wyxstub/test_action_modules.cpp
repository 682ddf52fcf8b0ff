// The installer and download ports of wyxstub load their module at the first call that needs
// it: the calls made before any run load nothing (the queued properties wait and arrive in
// order), and a module that cannot be loaded fails through the port's own failure path.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "apps/wyxstub/action_modules.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::stub {
namespace {

namespace fs = std::filesystem;

class ActionModules : public ::testing::Test {
 protected:
  // A copy of a stand-in module of its own, so no other test of the process has loaded it.
  std::string Module(const std::string& name) {
    const fs::path copy = dir_ / ("copy-" + name);
    fs::copy_file(fs::path(WYX_FAKE_MODULES) / name, copy);
    return copy.string();
  }
  static bool IsLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
  }

  test::TempDir dir_{"wyxstubmod"};
  std::shared_ptr<win::Root> root_ = std::make_shared<win::Root>(dir_ / "root");
  exec::SetupRun run_{exec::Ports{}, root_};
  exec::WorkerJob job_{run_.variables};
  // The engine's side of an installer call: nothing to show, never cancelled.
  struct NoHost : exec::InstallerHost {
    bool Progress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override { return true; }
    int MessageBox(ui::WindowHandle, const std::string&, const std::string&, unsigned) override { return 0; }
    void SetProgressPaused(bool, bool) override {}
    bool Cancelled() override { return false; }
    void ProcessMessages() override {}
  } host_;
};

TEST_F(ActionModules, TheInstallerModuleLoadsAtTheFirstRunAndGetsTheQueueInOrder) {
  const std::string module = Module("fake_installer.so");
  auto port = MakeLoadingInstallerPort(module);
  port->ResetRunFlags();
  port->QueueProperty("A1", "TRUE");
  port->QueueProperty("P1_1", "C:\\x");
  port->QueueProperty("A2", "FALSE");
  EXPECT_FALSE(IsLoaded(module));

  exec::InstallerOutcome outcome = port->ApplyChanges({}, host_);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(IsLoaded(module));
  EXPECT_EQ(outcome.errorText, "A1=TRUE;P1_1=C:\\x;A2=FALSE;");
  // Once loaded, every call goes straight to the module's port.
  port->ResetRunFlags();
  port->QueueProperty("B", "1");
  outcome = port->ApplyChanges({}, host_);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.errorText, "A1=TRUE;P1_1=C:\\x;A2=FALSE;reset;B=1;");
}

TEST_F(ActionModules, TheNewInstanceModeKeepsItsPlaceAmongTheQueuedProperties) {
  const std::string module = Module("fake_installer.so");
  auto port = MakeLoadingInstallerPort(module);
  port->QueueProperty("A1", "FALSE");
  port->SetNewInstanceMode(true);
  port->QueueProperty("A1", "TRUE");
  // No package run has changed codes before the module is there; asking loads nothing.
  EXPECT_EQ(port->InstancePackagePath(), "");
  EXPECT_FALSE(IsLoaded(module));
  const exec::InstallerOutcome outcome = port->ApplyChanges({}, host_);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.errorText, "A1=FALSE;instance;A1=TRUE;");
  EXPECT_EQ(port->InstancePackagePath(), "C:\\instance.msi");
}

TEST_F(ActionModules, TheDownloadModuleLoadsAtTheFirstDownload) {
  const std::string module = Module("fake_download.so");
  auto port = MakeLoadingDownloadPort(module);
  EXPECT_TRUE(port->LightweightInUse());  // as the real port answers before its first download
  EXPECT_FALSE(IsLoaded(module));
  exec::GrabRequest request;
  request.destination = "ok";
  EXPECT_TRUE(port->GrabMedia(run_.Root(), request, job_, {}));
  EXPECT_TRUE(IsLoaded(module));
  EXPECT_FALSE(port->LightweightInUse());  // the module's answer now
  request.destination = "fails";
  EXPECT_FALSE(port->GrabMedia(run_.Root(), request, job_, {}));
}

TEST_F(ActionModules, AModuleThatCannotBeLoadedFailsEachCallWithItsReason) {
  test::WriteFile(dir_ / "text.so", std::string(200, '#') + " not a shared object\n");
  struct Case {
    const char* what;
    std::string installer, download;  // module paths
    const char* reason;               // in the loader's words
  };
  const Case cases[] = {
      {"missing", (dir_ / "none.so").string(), (dir_ / "none.so").string(), "No such file"},
      {"not a shared object", (dir_ / "text.so").string(), (dir_ / "text.so").string(), "invalid ELF header"},
      // Each stand-in has the other's entry only.
      {"without the entry", Module("fake_download.so"), Module("fake_installer.so"), "undefined symbol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = MakeLoadingInstallerPort(c.installer);
    installer->QueueProperty("A1", "TRUE");
    for (int call = 0; call < 2; ++call) {
      const exec::InstallerOutcome outcome = installer->ApplyChanges({}, host_);
      const std::string& error = outcome.errorText;
      EXPECT_EQ(outcome.result, -1);
      EXPECT_EQ(error.rfind("the installer module " + c.installer + " cannot be loaded: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    auto download = MakeLoadingDownloadPort(c.download);
    exec::GrabRequest request;
    request.destination = "ok";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(download->GrabMedia(run_.Root(), request, job_, {}));
    EXPECT_FALSE(download->GrabMedia(run_.Root(), request, job_, {}));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    // Said once, however often the download is tried again.
    const std::string said = "wyxstub: the download module " + c.download + " cannot be loaded: ";
    EXPECT_EQ(stderrText.rfind(said, 0), 0u) << stderrText;
    EXPECT_EQ(stderrText.find(said, 1), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find(c.reason), std::string::npos) << stderrText;
    EXPECT_TRUE(download->LightweightInUse());
  }
}

}  // namespace
}  // namespace wyx::stub
