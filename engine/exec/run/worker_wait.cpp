#include "engine/exec/run/worker_wait.h"

#include <charconv>
#include <chrono>
#include <exception>

#include "engine/script/wizard_caption.h"
#include "engine/support/trace_log.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/services.h"
#include "platform/win/text.h"

namespace wyx::exec {

const WorkerWaitKind kPluginWait{"plugTimer", true, "Cancel at Plug-In Time"};
const WorkerWaitKind kFindFilesWait{"tfafTimer", true, "Cancel at Find-Files Time"};
const WorkerWaitKind kExtractWait{"tdemTimer", true, "Cancel at Extract-7Zip Time"};
const WorkerWaitKind kRunProgramWait{"traTimer", false, "Cancel at Run-Program Time", true};
const WorkerWaitKind kLightModeWait{"traTimer", false, "Cancel at Light-Mode Time", true};
const WorkerWaitKind kRunAsWait{"traxTimer", false, "Cancel at Run-As Time", true};
const WorkerWaitKind kMediaExtractWait{"thxTimer", true, nullptr};
const WorkerWaitKind kMediaGrabWait{"thyTimer", true, nullptr};
const WorkerWaitKind kMediaCopyWait{"thzTimer", true, nullptr};

namespace {

constexpr const char* kContext = "SetThreadProgress";

std::string Read(script::TVariableManager& vars, const char* name) {
  std::string v;
  if (!vars.TryGetValue(name, v)) v.clear();
  return v;
}

std::int64_t ToInt64(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) throw ConversionError(text);
  return v;
}

bool IsTrue(script::TVariableManager& vars, const char* name) { return script::TextToBool(Read(vars, name)); }

}  // namespace

std::uint64_t TickCount() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

void PublishThreadProgress(script::TVariableManager& vars, std::string text, std::int64_t position,
                           std::int64_t maximum, std::int64_t minimum) {
  script::AssignVariable(vars, "ZELK_LastDelegateTick", std::to_string(TickCount()), kContext);
  if (text == "$ZELK$") {
    text = Read(vars, "ZELK_thProgressText");
    position = ToInt64(Read(vars, "ZELK_thProgress"));
    maximum = ToInt64(Read(vars, "ZELK_thMax"));
    minimum = ToInt64(Read(vars, "ZELK_thMin"));
  }
  if (position != -1) {
    script::AssignVariable(vars, "ZELK_thMax", std::to_string(maximum), kContext);
    script::AssignVariable(vars, "ZELK_thMin", std::to_string(minimum), kContext);
    script::AssignVariable(vars, "ZELK_thProgress", std::to_string(position), kContext);
  }
  if (text != "$IGNORE$") script::AssignVariable(vars, "ZELK_thProgressText", text, kContext);
}

void WorkerJob::Report(const std::string& text, std::int64_t position, std::int64_t maximum, std::int64_t minimum) {
  // The check and the writes under the store's one lock: once Abandon has returned, no report
  // of this job is half-way through the variables.
  vars_.Lock(true);
  try {
    if (!Abandoned()) PublishThreadProgress(vars_, text, position, maximum, minimum);
  } catch (...) {
    vars_.Unlock(true);
    throw;
  }
  vars_.Unlock(true);
}

void WorkerJob::Finish() {
  done_.store(true, std::memory_order_release);
  if (loop_) loop_->Post([] {});  // wakes a wait blocked in the pump
}

void WorkerJob::Abandon() {
  vars_.Lock(true);
  abandoned_.store(true, std::memory_order_release);
  done_.store(true, std::memory_order_release);
  vars_.Unlock(true);
}

WorkerOutcome WaitForWorker(CommandContext& c, const WorkerWaitKind& kind,
                            std::function<void(WorkerJob&, std::stop_token)> body, int watchdogMs) {
  EngineState& st = c.Engine();
  script::TVariableManager& vars = c.Variables();
  DialogPort& dialogs = *c.Port().dialogs;
  ui::EventLoop& loop = dialogs.MainLoop();
  auto job = std::make_shared<WorkerJob>(vars, &loop);
  bool armed = false;  // the kind's watchdog timer is enabled
  bool cancelSeen = false;

  st.ThreadProgressActive = true;
  // The thread owns a share of the job: an abandoned worker may still report into it.
  std::jthread thread([job, body = std::move(body)](std::stop_token stop) {
    // A thread's top: nothing may escape it. A worker's failure is its outputs' business; the
    // wait only needs to end.
    try {
      body(*job, stop);
    } catch (const std::exception& e) {
      support::TraceIgnoredFailure("a worker thread", e.what());
    } catch (...) {
      support::TraceIgnoredFailure("a worker thread", "an exception of no known type");
    }
    job->Finish();
  });
  auto endWait = [&] {
    if (armed) dialogs.DisableWatchdog(kind.watchdog);
    armed = false;
    st.ThreadProgressActive = false;
    // Never killed and never waited for once abandoned: it ends on its own, holding its job.
    if (job->Abandoned()) thread.detach();
    else if (thread.joinable()) thread.join();
  };
  try {
    auto step = [&] {
      if (st.SilentMode) {
        loop.ProcessOne(true);  // the worker's posted calls; its end posts a wake
      } else {
        dialogs.WaitWorkerStep();
        if (kind.publishScriptProgress) {
          std::int32_t progress = win::TryParseInt32(Read(vars, "PROGRESS")).value_or(0);
          dialogs.SetThreadProgress(Read(vars, "PROGRESSTEXT"), progress, 100, 0);
        }
      }
    };
    // The cancel is looked at before each step, so one that stands already arms at once.
    for (; !job->Done(); step()) {
      if (!IsTrue(vars, "ZELK_IsCancelled")) continue;
      thread.request_stop();
      // The heartbeat is copied and the watchdog armed once per cancel: copying on every pass
      // would make a worker that still reports look silent to the watchdog.
      if (cancelSeen || !kind.watchdog) continue;
      cancelSeen = true;
      if (kind.heartbeat)
        script::AssignVariable(vars, "ZELK_LastActiveTick", Read(vars, "ZELK_LastDelegateTick"), kContext);
      armed = true;
      dialogs.EnableWatchdog(kind.watchdog, watchdogMs, [&vars, job, heartbeat = kind.heartbeat] {
        const std::string delegate = Read(vars, "ZELK_LastDelegateTick");
        if (heartbeat && Read(vars, "ZELK_LastActiveTick") != delegate) {
          script::AssignVariable(vars, "ZELK_LastActiveTick", delegate, kContext);
          return true;  // the worker reported since the last look: another period
        }
        job->Abandon();
        return false;
      });
    }
  } catch (...) {
    thread.request_stop();
    job->Abandon();
    endWait();
    throw;
  }
  const bool abandoned = job->Abandoned();
  endWait();
  if (!IsTrue(vars, "ZELK_IsCancelled")) return WorkerOutcome::Finished;
  return abandoned ? WorkerOutcome::Abandoned : WorkerOutcome::Cancelled;
}

WorkerOutcome WorkerWait(CommandContext& c, const WorkerWaitKind& kind,
                         std::function<void(WorkerJob&, std::stop_token)> body, int watchdogMs) {
  const WorkerOutcome outcome = WaitForWorker(c, kind, std::move(body), watchdogMs);
  if (outcome == WorkerOutcome::Finished) return outcome;
  EngineState& st = c.Engine();
  script::TVariableManager& vars = c.Variables();
  DialogPort& dialogs = *c.Port().dialogs;
  if (!IsTrue(vars, "ABORTEDONERROR") && !st.SilentMode) {
    dialogs.SetProgressPaused(true, false);
    const std::string caption = script::GetVariable(vars, "TITLE") + script::BrandSuffix();
    try {
      dialogs.MessageBox(dialogs.CurrentDialogHandle(), "Setup cancelled", caption, ui::MB_ICONERROR | ui::MB_OK);
    } catch (...) {
      dialogs.SetProgressPaused(false, false);
      throw;
    }
    dialogs.SetProgressPaused(false, false);
  }
  if (IsTrue(vars, "ABORTONERROR")) c.EndRun();
  else script::AssignVariable(vars, "ABORTEDONERROR", "TRUE", kind.abortContext ? kind.abortContext : kContext);
  return outcome;
}

}  // namespace wyx::exec
