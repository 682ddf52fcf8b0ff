// Event loop: posted calls first, then the most overdue timer.
#include "platform/ui/event_loop.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace wyx::ui {

std::int64_t SteadyClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

EventLoop::EventLoop() : clock_(std::make_shared<SteadyClock>()) {}

EventLoop& EventLoop::Main() {
  // Never destroyed: an abandoned worker may still post its end to the loop while the process
  // exits, after static destructors have begun.
  // WYX_UI_CLOCK=manual (a test seam): time stands still but for the answer script's `wait`.
  static EventLoop* loop = [] {
    auto* l = new EventLoop;
    if (const char* clock = std::getenv("WYX_UI_CLOCK"); clock && std::string_view(clock) == "manual")
      l->SetClock(std::make_shared<ManualClock>());
    return l;
  }();
  return *loop;
}

void EventLoop::SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(mutex_);
  std::int64_t old_now = clock_->NowMs();
  clock_ = std::move(clock);
  // Keep each timer's remaining time across the change of clocks.
  std::int64_t now = clock_->NowMs();
  for (auto& [id, t] : timers_) t.due = now + (t.due - old_now);
}

void EventLoop::AdvanceClock(std::int64_t ms) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) manual->Advance(ms);
    woken_ = true;
    hook = wake_hook_;
  }
  wake_.notify_all();
  if (hook) hook();
}

void EventLoop::Post(std::function<void()> call) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(call));
    hook = wake_hook_;
  }
  wake_.notify_all();
  if (hook) hook();
}

void EventLoop::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_hook_ = std::move(hook);
}

int EventLoop::AddTimer(std::int64_t interval_ms, std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  int id = next_timer_++;
  timers_[id] = Timer{interval_ms, clock_->NowMs() + interval_ms, std::move(tick)};
  return id;
}

void EventLoop::SetTimerInterval(int id, std::int64_t interval_ms) {
  std::lock_guard lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.interval = interval_ms;
  it->second.due = clock_->NowMs() + interval_ms;
}

void EventLoop::RemoveTimer(int id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool EventLoop::RunDueTimer() {
  std::function<void()> tick;
  {
    std::lock_guard lock(mutex_);
    std::int64_t now = clock_->NowMs();
    Timer* best = nullptr;
    for (auto& [id, t] : timers_)
      if (t.interval > 0 && t.due <= now && (!best || t.due < best->due)) best = &t;
    if (!best) return false;
    // Ticks missed while the loop was busy collapse into one, as WM_TIMER does.
    best->due = now + best->interval;
    tick = best->tick;
  }
  tick();
  return true;
}

long EventLoop::MsToNextTimer() {
  std::lock_guard lock(mutex_);
  std::int64_t now = clock_->NowMs();
  std::int64_t best = std::numeric_limits<long>::max();
  for (auto& [id, t] : timers_)
    if (t.interval > 0 && t.due - now < best) best = t.due - now;
  return best < 0 ? 0 : static_cast<long>(best);
}

bool EventLoop::ProcessOne(bool wait, const std::function<bool(long)>& idle) {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (!posted_.empty()) {
        call = std::move(posted_.front());
        posted_.pop_front();
      }
    }
    if (call) {
      call();
      return true;
    }
    if (RunDueTimer()) return true;
    if (!wait) return false;
    long next = MsToNextTimer();
    if (idle && idle(next)) return true;
    std::unique_lock lock(mutex_);
    if (!posted_.empty()) continue;
    bool manual = dynamic_cast<ManualClock*>(clock_.get()) != nullptr;
    // With a manual clock time stands still: only a post or an advance can wake us.
    if (manual || next == std::numeric_limits<long>::max())
      wake_.wait(lock, [&] { return woken_ || !posted_.empty(); });
    else
      wake_.wait_for(lock, std::chrono::milliseconds(next), [&] { return woken_ || !posted_.empty(); });
    woken_ = false;
  }
}

void EventLoop::ProcessAll() {
  while (ProcessOne(false)) {
  }
}

}  // namespace wyx::ui
