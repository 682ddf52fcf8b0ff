// The installer operation as a worker job of the executor, and its host over the dialog port.
#include "engine/exec/services/installer_call.h"

#include <chrono>
#include <future>
#include <memory>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/comma_text.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/ui/event_loop.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

constexpr const char* kProgressContext = "ReportInstallerProgress";

// The installer's wait: its cancel goes through ZELK_thCancelled and the UI handler's answer,
// so no watchdog gives up on it.
const WorkerWaitKind kInstallerWait{nullptr, false, nullptr};

std::string Read(script::TVariableManager& vars, std::string_view name) {
  std::string v;
  if (!vars.TryGetValue(name, v)) v.clear();
  return v;
}

// The host of one operation, living on its worker thread. What it shows runs on the main
// thread, which pumps while it waits; once the wait gave the job up, nothing is shown any more.
class EngineInstallerHost : public InstallerHost {
 public:
  EngineInstallerHost(WorkerJob& job, script::TVariableManager& vars, std::shared_ptr<DialogPort> dialogs)
      : job_(job), vars_(vars), dialogs_(std::move(dialogs)) {}

  bool Progress(const std::string& text, std::int64_t position, std::int64_t total, std::int64_t minimum) override {
    // Under the store's one lock, so that once the wait gave the job up nothing is written.
    vars_.Lock(true);
    bool goOn = false;
    try {
      goOn = job_.Abandoned() ? Read(vars_, "ZELK_thCancelled") == "FALSE"
                              : ReportInstallerProgress(vars_, text, position, total, minimum);
    } catch (...) {
      vars_.Unlock(true);
      throw;
    }
    vars_.Unlock(true);
    return goOn;
  }

  int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override {
    auto dialogs = dialogs_;
    return OnMainThread<int>([dialogs, owner, text, caption, style] { return dialogs->MessageBox(owner, text, caption, style); }, 0);
  }

  void SetProgressPaused(bool paused, bool error) override {
    auto dialogs = dialogs_;
    OnMainThread<int>([dialogs, paused, error] {
      dialogs->SetProgressPaused(paused, error);
      return 0;
    }, 0);
  }

  bool Cancelled() override { return Read(vars_, "ZELK_thCancelled") == "TRUE"; }

  void ProcessMessages() override {
    auto dialogs = dialogs_;
    OnMainThread<int>([dialogs] {
      dialogs->ProcessMessages();
      return 0;
    }, 0);
  }

 private:
  // Runs `call` on the main thread and waits for it (the thread class's synchronisation); an
  // exception of the call is raised here. `gone` is the answer once the wait gave the job up.
  template <class T, class F>
  T OnMainThread(F call, T gone) {
    auto done = std::make_shared<std::promise<T>>();
    auto result = done->get_future();
    dialogs_->MainLoop().Post([call = std::move(call), done] {
      try {
        done->set_value(call());
      } catch (...) {  // carried to the waiting thread, which raises it there
        done->set_exception(std::current_exception());
      }
    });
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (job_.Abandoned()) return gone;
    return result.get();
  }

  WorkerJob& job_;
  script::TVariableManager& vars_;
  std::shared_ptr<DialogPort> dialogs_;
};

}  // namespace

bool ReportInstallerProgress(script::TVariableManager& vars, const std::string& text, std::int64_t position,
                             std::int64_t total, std::int64_t minimum) {
  script::AssignVariable(vars, "ZELK_thProgress", std::to_string(position), kProgressContext);
  script::AssignVariable(vars, "ZELK_thMax", std::to_string(total), kProgressContext);
  script::AssignVariable(vars, "ZELK_thMin", std::to_string(minimum), kProgressContext);
  script::AssignVariable(vars, "ZELK_thProgressText", text, kProgressContext);
  std::string cancelled;
  vars.TryGetValue("ZELK_thCancelled", cancelled);
  return cancelled == "FALSE";
}

InstallerRequest MakeInstallerRequest(CommandContext& c, bool patch, bool install, bool advertise) {
  SetupRun& run = c.Setup();
  EngineState& st = run.engine;
  InstallerRequest r;
  r.patch = patch;
  r.install = install || advertise;
  r.advertise = advertise;
  std::vector<std::string> variables;
  run.variables.ToStrings(variables);
  r.variables = script::JoinCommaText(variables);
  r.properties = script::JoinCommaText(run.productRun.PropertyLog);
  r.productCode = st.Script.ProductCode;
  r.targetFolder = script::NormalizePath(run.variables, Read(run.variables, "TARGETDIR"));
  r.dataFolder = st.DataFolder;
  r.mediaFolder = run.productRun.MediaFolder;
  r.pinList = c.Run().PinRequests;
  r.previousPinList = run.productRun.PreviousPinList;
  r.root = &run.Root();
  r.owner = run.ports.dialogs->CurrentDialogHandle();
  r.caption = script::WizardCaption(st.WizardTitle, st.ShowTitleOnly);
  r.tempFolder = win::AddBackslash(st.TempFolder.empty() ? Read(run.variables, "TEMPDIR") : st.TempFolder);
  r.logFile = st.LogFileName;
  r.platform = st.InstallPlatform;
  r.revisionCode = st.Script.RevisionCode;
  if (!r.advertise && r.install && !r.patch) {
    const std::string cacheRoot =
        run.ports.cache ? run.ports.cache->GetEngineCacheRoot(run, script::TextToBool(Read(run.variables, "ALLUSERS")))
                        : std::string();
    r.onlyAdvertised = !cacheRoot.empty() && support::DirExists(run.Machine(), cacheRoot + r.revisionCode + "\\__ad");
  }
  return r;
}

InstallerOutcome RunInstallerCall(CommandContext& c, const InstallerRequest& request) {
  SetupRun& run = c.Setup();
  script::TVariableManager& vars = run.variables;
  script::AssignVariable(vars, "ZELK_thFinished", "FALSE", "ApplyChanges");
  script::AssignVariable(vars, "ZELK_thCancelled", "FALSE", "ApplyChanges");
  PublishThreadProgress(vars, "", -1, 0, 0);
  // The thread keeps what it uses alive: an abandoned job may outlive this call.
  auto outcome = std::make_shared<InstallerOutcome>();
  auto shared = std::make_shared<InstallerRequest>(request);
  std::shared_ptr<InstallerPort> port = run.ports.installer;
  std::shared_ptr<DialogPort> dialogs = run.ports.dialogs;
  WaitForWorker(c, kInstallerWait, [outcome, shared, port, dialogs, &vars](WorkerJob& job, std::stop_token) {
    EngineInstallerHost host(job, vars, dialogs);
    try {
      *outcome = port->ApplyChanges(*shared, host);
    } catch (const std::exception& e) {
      support::TraceIgnoredFailure("the installer run", e.what());
      *outcome = {-1, script::Messages().msgGeneralFailure};
    }
  });
  script::AssignVariable(vars, "ZELK_thFinished", "TRUE", "SetMsiFinished");
  return *outcome;
}

}  // namespace wyx::exec
