// The ports that load wyxmsi.so and wyxnet.so beside the engine when a run first needs them.
#include "apps/wyxstub/action_modules.h"

#include <atomic>
#include <functional>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "apps/wyxstub/engine_module.h"
#include "engine/support/trace_log.h"

namespace wyx::stub {

namespace {

// One module's port, made by the module's entry on the first call that needs it. A module that
// cannot be loaded is not tried again: every later call gets the same reason.
template <class Port>
class PortLoader {
 public:
  PortLoader(std::string path, const char* entry, const char* kind)
      : path_(std::move(path)), entry_(entry), kind_(kind) {}

  // The port when loaded, else null; loads nothing.
  Port* Loaded() const { return loaded_.load(std::memory_order_acquire); }

  // The port, loaded now if need be; null with `error` saying why when it cannot be. `handOver`
  // runs once with the new port, under the loader's lock, before any caller can see it.
  template <class HandOver>
  Port* Get(std::string& error, HandOver&& handOver) {
    if (Port* p = Loaded()) return p;
    std::lock_guard lock(mutex_);
    if (!port_ && error_.empty()) {
      std::string why;
      auto make = reinterpret_cast<void (*)(std::shared_ptr<Port>*)>(OpenEngineModule(path_, entry_, why));
      if (make) make(&port_);
      if (port_) {
        handOver(*port_);
        loaded_.store(port_.get(), std::memory_order_release);
      } else {
        error_ = std::string("the ") + kind_ + " module " + path_ + " cannot be loaded: " +
                 (make ? std::string("its entry made no port") : why);
      }
    }
    error = error_;
    return port_.get();
  }
  Port* Get(std::string& error) {
    return Get(error, [](Port&) {});
  }

  // Held while the port is loaded: a caller that holds it sees the port either loaded or not yet.
  std::mutex& Mutex() { return mutex_; }

 private:
  const std::string path_;
  const char* const entry_;
  const char* const kind_;
  std::mutex mutex_;
  std::shared_ptr<Port> port_;
  std::atomic<Port*> loaded_{nullptr};
  std::string error_;
};

// A failure that has no result text of its own to go to: the trace log, and stderr once.
void ReportLoadFailure(const std::string& error, std::atomic<bool>& reported) {
  support::WriteTraceLog(error);
  if (!reported.exchange(true)) std::fprintf(stderr, "wyxstub: %s\n", error.c_str());
}

class LoadingInstallerPort : public exec::InstallerPort {
 public:
  explicit LoadingInstallerPort(std::string path) : module_(std::move(path), kInstallerModuleEntry, "installer") {}

  // Before the module is loaded there is no installer state to clear.
  void ResetRunFlags() override {
    if (exec::InstallerPort* p = module_.Loaded()) p->ResetRunFlags();
  }
  void QueueProperty(const std::string& name, const std::string& value) override {
    Forward([name, value](exec::InstallerPort& p) { p.QueueProperty(name, value); });
  }
  void SetNewInstanceMode(bool on) override {
    Forward([on](exec::InstallerPort& p) { p.SetNewInstanceMode(on); });
  }
  // Before the module is loaded no package run has changed any codes.
  std::string InstancePackagePath() override {
    exec::InstallerPort* p = module_.Loaded();
    return p ? p->InstancePackagePath() : std::string();
  }
  void RecoverInterruptedCalls(win::Root& root) override {
    std::string error;
    if (exec::InstallerPort* p = Real(error)) return p->RecoverInterruptedCalls(root);
    ReportLoadFailure(error, reported_);
  }
  // A module that cannot be loaded is reported by the call that needs it.
  void Prepare(win::Root& root) override {
    std::string error;
    if (exec::InstallerPort* p = Real(error)) p->Prepare(root);
  }
  void PreparePackage(const std::string& packageFile) override {
    std::string error;
    if (exec::InstallerPort* p = Real(error)) p->PreparePackage(packageFile);
  }
  exec::InstallerOutcome ApplyChanges(const exec::InstallerRequest& request, exec::InstallerHost& host) override {
    std::string error;
    exec::InstallerPort* p = Real(error);
    return p ? p->ApplyChanges(request, host) : exec::InstallerOutcome{-1, error};
  }
  std::optional<std::vector<exec::PackageAssembly>> ReadPackageAssemblies(win::Root& root,
                                                                         const std::string& packagePath) override {
    std::string error;
    if (exec::InstallerPort* p = Real(error)) return p->ReadPackageAssemblies(root, packagePath);
    ReportLoadFailure(error, reported_);
    return std::nullopt;
  }

 private:
  exec::InstallerPort* Real(std::string& error) {
    return module_.Get(error, [this](exec::InstallerPort& p) {
      for (const auto& call : queue_) call(p);
      queue_.clear();
    });
  }
  // A call the module's port gets now when loaded, else when it loads, in the order made.
  void Forward(std::function<void(exec::InstallerPort&)> call) {
    std::lock_guard lock(module_.Mutex());
    if (exec::InstallerPort* p = module_.Loaded()) return call(*p);
    queue_.push_back(std::move(call));
  }

  PortLoader<exec::InstallerPort> module_;
  std::vector<std::function<void(exec::InstallerPort&)>> queue_;  // guarded by the loader's lock
  std::atomic<bool> reported_{false};
};

class LoadingDownloadPort : public exec::DownloadPort {
 public:
  explicit LoadingDownloadPort(std::string path) : module_(std::move(path), kDownloadModuleEntry, "download") {}

  bool GrabMedia(win::Root& root, const exec::GrabRequest& request, exec::WorkerJob& job,
                 std::stop_token stop) override {
    std::string error;
    if (exec::DownloadPort* p = module_.Get(error)) return p->GrabMedia(root, request, job, std::move(stop));
    ReportLoadFailure(error, reported_);
    return false;
  }
  // Until a download has run the lightweight downloader is the one in use.
  bool LightweightInUse() override {
    exec::DownloadPort* p = module_.Loaded();
    return p ? p->LightweightInUse() : true;
  }

 private:
  PortLoader<exec::DownloadPort> module_;
  std::atomic<bool> reported_{false};
};

}  // namespace

std::shared_ptr<exec::InstallerPort> MakeLoadingInstallerPort(std::string modulePath) {
  return std::make_shared<LoadingInstallerPort>(std::move(modulePath));
}

std::shared_ptr<exec::DownloadPort> MakeLoadingDownloadPort(std::string modulePath) {
  return std::make_shared<LoadingDownloadPort>(std::move(modulePath));
}

void FillActionModulePorts(exec::Ports& ports) {
  ports.installer = MakeLoadingInstallerPort(EngineModulePath(kInstallerModuleName));
  ports.downloads = MakeLoadingDownloadPort(EngineModulePath(kDownloadModuleName));
}

}  // namespace wyx::stub
