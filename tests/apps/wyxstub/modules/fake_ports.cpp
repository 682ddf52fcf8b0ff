// A stand-in for the engine's action modules: ports that write down what reaches them, so the
// tests see what the loading ports handed over and in which order.
#include <memory>
#include <string>

#include "engine/exec/run/ports.h"

namespace {

// ApplyChanges answers 1 with every call it saw, "name=value;", "instance;" or "reset;", in order.
class FakeInstaller : public wyx::exec::InstallerPort {
 public:
  void ResetRunFlags() override { log_ += "reset;"; }
  void QueueProperty(const std::string& name, const std::string& value) override { log_ += name + "=" + value + ";"; }
  void SetNewInstanceMode(bool on) override { log_ += on ? "instance;" : "no instance;"; }
  std::string InstancePackagePath() override { return "C:\\instance.msi"; }
  wyx::exec::InstallerOutcome ApplyChanges(const wyx::exec::InstallerRequest&, wyx::exec::InstallerHost&) override {
    return {1, log_};
  }

 private:
  std::string log_;
};

// Delivers every download whose destination is "ok"; its lightweight downloader is never used.
class FakeDownload : public wyx::exec::DownloadPort {
 public:
  bool GrabMedia(wyx::win::Root&, const wyx::exec::GrabRequest& request, wyx::exec::WorkerJob&,
                 std::stop_token) override {
    return request.destination == "ok";
  }
  bool LightweightInUse() override { return false; }
};

}  // namespace

#ifdef FAKE_INSTALLER
extern "C" __attribute__((visibility("default"))) void wyx_make_installer_port(
    std::shared_ptr<wyx::exec::InstallerPort>* port) {
  *port = std::make_shared<FakeInstaller>();
}
#endif
#ifdef FAKE_DOWNLOAD
extern "C" __attribute__((visibility("default"))) void wyx_make_download_port(
    std::shared_ptr<wyx::exec::DownloadPort>* port) {
  *port = std::make_shared<FakeDownload>();
}
#endif
