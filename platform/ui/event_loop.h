// The main thread's event loop: calls posted from any thread and timers on an injectable
// clock. Forms' modal loops and the engine's waits pump it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace wyx::ui {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
};

// Milliseconds of the steady clock.
class SteadyClock : public Clock {
 public:
  std::int64_t NowMs() override;
};

// A clock that moves only when told (tests, the answer script's "wait").
class ManualClock : public Clock {
 public:
  std::int64_t NowMs() override { return now_; }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_ = 0;
};

class EventLoop {
 public:
  EventLoop();
  // The main thread's loop.
  static EventLoop& Main();

  void SetClock(std::shared_ptr<Clock> clock);
  Clock& GetClock() { return *clock_; }
  // Moves a ManualClock on and wakes a blocked wait; with another clock it only wakes.
  void AdvanceClock(std::int64_t ms);

  // Queues a call for the loop's thread; safe from any thread.
  void Post(std::function<void()> call);
  // Called (on the posting thread) after every Post and AdvanceClock, so a backend that
  // blocks in its own window-system wait inside Idle can wake up (Qt: wake the dispatcher).
  void SetWakeHook(std::function<void()> hook);

  // Runs one posted call or one due timer (the most overdue). With `wait`, blocks until
  // there is one (asking `idle` first each round, when given). Returns whether one ran.
  bool ProcessOne(bool wait, const std::function<bool(long max_wait_ms)>& idle = {});
  // Runs posted calls and due timers until none is left (Application.ProcessMessages).
  void ProcessAll();

  // A timer: `tick` runs every `interval_ms` from now; an interval of 0 never fires.
  int AddTimer(std::int64_t interval_ms, std::function<void()> tick);
  // Restarts the countdown with the new interval.
  void SetTimerInterval(int id, std::int64_t interval_ms);
  void RemoveTimer(int id);

 private:
  struct Timer {
    std::int64_t interval;
    std::int64_t due;
    std::function<void()> tick;
  };
  bool RunDueTimer();
  long MsToNextTimer();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  std::map<int, Timer> timers_;
  int next_timer_ = 1;
  std::shared_ptr<Clock> clock_;
  std::function<void()> wake_hook_;
  bool woken_ = false;
};

}  // namespace wyx::ui
