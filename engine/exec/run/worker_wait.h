// Long work on worker threads and the executor's wait for it: the wait pumps the wizard's
// messages, the worker publishes progress into the worker variables, and a confirmed Cancel
// travels to the worker through variables and its stop request. A worker is never killed: one
// that stops answering after a cancel is abandoned by its watchdog (marked done, its later
// reports dropped, its job kept alive by the thread until the thread really ends).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/exec/run/command_context.h"

namespace wyx::exec {

// Publishes progress into the worker variables, from any thread, each access under the store's
// lock: the heartbeat ZELK_LastDelegateTick first; "$ZELK$" takes text and numbers from the
// worker variables; position -1 leaves the numbers, "$IGNORE$" the text. A worker variable that
// holds no decimal number makes the "$ZELK$" form raise ConversionError.
void PublishThreadProgress(script::TVariableManager& vars, std::string text, std::int64_t position,
                           std::int64_t maximum, std::int64_t minimum);
// Milliseconds of the steady clock: the heartbeat's unit.
std::uint64_t TickCount();

// The job of one worker: what the thread and the wait share. The thread holds it as long as it
// runs, so an abandoned worker still finds it.
class WorkerJob {
 public:
  // `loop` is the main loop whose waiting pump the worker's end wakes; none: nobody waits in one.
  explicit WorkerJob(script::TVariableManager& vars, ui::EventLoop* loop = nullptr) : vars_(vars), loop_(loop) {}
  // The worker's report: dropped once the job was abandoned.
  void Report(const std::string& text, std::int64_t position, std::int64_t maximum, std::int64_t minimum);
  bool Done() const { return done_.load(std::memory_order_acquire); }
  bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }
  // The worker ended (called by the thread's wrapper): done, and the waiting pump woken.
  void Finish();
  // The watchdog gives up on the worker: done for the wait, every later report dropped.
  void Abandon();

 private:
  script::TVariableManager& vars_;
  ui::EventLoop* loop_;
  std::atomic<bool> done_{false}, abandoned_{false};
};

// The table of worker waits: the pool form's watchdog that ends the wait, whether the heartbeat
// rule applies (else the first tick abandons), and the context of ABORTEDONERROR.
struct WorkerWaitKind {
  // "plugTimer", "tfafTimer", "tdemTimer", "traTimer", "traxTimer"; none for a worker that a
  // cancel reaches only through its variables (the installer's)
  const char* watchdog;
  bool heartbeat;            // copy ZELK_LastDelegateTick at cancel; re-arm while it moves
  const char* abortContext;  // "Cancel at Plug-In Time", ...
  bool publishScriptProgress = false;  // program runs keep PROGRESSTEXT / PROGRESS on screen
};
extern const WorkerWaitKind kPluginWait, kFindFilesWait, kExtractWait, kRunProgramWait, kLightModeWait,
    kRunAsWait;
// The media acquisition's waits (web block extraction, download, offline copy): they handle a
// cancel themselves, so they go through WaitForWorker and have no ABORTEDONERROR context.
extern const WorkerWaitKind kMediaExtractWait, kMediaGrabWait, kMediaCopyWait;

// The watchdog period: a worker that does not report for this long after a cancel is abandoned.
inline constexpr int kWatchdogMs = 5000;

enum class WorkerOutcome { Finished, Cancelled, Abandoned };

// Runs `body` on a std::jthread and waits for it (the common wait loop): message pumping,
// the cancel (stop request, heartbeat copy, watchdog armed), after a cancel the "Setup cancelled"
// prompt once per run, then ABORTONERROR ends the run or ABORTEDONERROR is set. The body reports
// through its job and polls the stop token. `watchdogMs` is the watchdog's period (tests shorten
// it). Exceptions of the body stay in the thread; those of the wait (the pump) go to the caller
// after ThreadProgressActive is cleared.
WorkerOutcome WorkerWait(CommandContext& context, const WorkerWaitKind& kind,
                         std::function<void(WorkerJob&, std::stop_token)> body, int watchdogMs = kWatchdogMs);
// The wait loop of WorkerWait alone: pumping, the cancel's stop request, heartbeat copy and
// watchdog; no prompt and no ABORTONERROR handling. Cancelled or Abandoned when ZELK_IsCancelled
// reads true after the wait.
WorkerOutcome WaitForWorker(CommandContext& context, const WorkerWaitKind& kind,
                         std::function<void(WorkerJob&, std::stop_token)> body, int watchdogMs = kWatchdogMs);

}  // namespace wyx::exec
