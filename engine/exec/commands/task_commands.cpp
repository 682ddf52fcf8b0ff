// The scheduled-task commands: "Schedule Task" and "Delete Scheduled Task", through the task
// scheduler component (the scheduler port). A scheduler that cannot be made to run, another
// computer and every error of the scheduler end the command without a report to the script;
// the trace log says what failed.
#include <optional>
#include <string>
#include <string_view>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/commands/task_commands.h"
#include "engine/script/variable_manager.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"
#include "platform/win/services.h"
#include "platform/win/tasks.h"
#include "platform/win/text.h"

namespace wyx::exec {

SchedulerPort::SchedulerPort() = default;
SchedulerPort::~SchedulerPort() = default;

win::TaskScheduler& SchedulerPort::TaskScheduler(SetupRun& run) {
  if (!own_ || ownRoot_ != &run.Root()) {
    own_ = std::make_unique<win::TaskScheduler>(run.Root());
    ownRoot_ = &run.Root();
  }
  return *own_;
}

std::optional<ClockTime> ParseUsTime(std::string_view text) {
  text = win::Trim(text);
  auto digits = [&](int& out) {
    std::size_t n = 0;
    out = 0;
    while (n < text.size() && n < 2 && text[n] >= '0' && text[n] <= '9') out = out * 10 + (text[n++] - '0');
    text.remove_prefix(n);
    return n > 0;
  };
  int hour = 0, minute = 0, second = 0;
  if (!digits(hour)) return std::nullopt;
  bool hasMinutes = false;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    if (!digits(minute)) return std::nullopt;
    hasMinutes = true;
    if (!text.empty() && text.front() == ':') {
      text.remove_prefix(1);
      if (!digits(second)) return std::nullopt;
    }
  }
  text = win::Trim(text);
  const bool am = win::EqualsNoCase(text, "AM"), pm = win::EqualsNoCase(text, "PM");
  if (!text.empty() && !am && !pm) return std::nullopt;
  if (minute > 59 || second > 59) return std::nullopt;
  if (am || pm) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (pm ? 12 : 0);
  } else if (!hasMinutes || hour > 23) {
    return std::nullopt;
  }
  return ClockTime{hour, minute};
}

uint16_t FirstWeekday(std::string_view text) {
  constexpr std::pair<const char*, uint16_t> kDays[] = {
      {"monday", win::TASK_MONDAY},     {"tuesday", win::TASK_TUESDAY},   {"wednesday", win::TASK_WEDNESDAY},
      {"thursday", win::TASK_THURSDAY}, {"friday", win::TASK_FRIDAY},     {"saturday", win::TASK_SATURDAY},
      {"sunday", win::TASK_SUNDAY},
  };
  for (const auto& [name, bit] : kDays)
    if (win::ContainsNoCase(text, name)) return bit;
  return 0;
}

namespace {

constexpr const char* kSchedulerService = "Schedule";

// The Task Scheduler made to run: on Windows NT the service "Schedule", started when it is
// stopped; on Windows 9x the scheduler program, which the machine always has.
bool MakeSchedulerRun(CommandContext& c, const std::string& what) {
  win::Root& root = c.Setup().Root();
  if (!root.profile().IsNT()) return true;
  win::ServiceTable services(root.registry(), root.profile().computer_name);
  const int state = services.GetServiceState("", kSchedulerService);
  if (state == int(win::ServiceState::Running)) return true;
  if (state < 0) {
    support::TraceIgnoredFailure(what, "the service Schedule is not installed");
    return false;
  }
  auto config = services.Query(kSchedulerService);
  if (state != int(win::ServiceState::Stopped) || !config || config->start_type == 4) {
    support::TraceIgnoredFailure(what, "the service Schedule cannot be started");
    return false;
  }
  return services.SetState(kSchedulerService, win::ServiceState::Running);
}

// The component active for the line, deactivated however the line ends.
class ActiveScheduler {
 public:
  explicit ActiveScheduler(win::TaskScheduler& s) : s_(s) { s_.SetActive(true); }
  ~ActiveScheduler() { s_.SetActive(false); }
  ActiveScheduler(const ActiveScheduler&) = delete;
  ActiveScheduler& operator=(const ActiveScheduler&) = delete;
  win::TaskScheduler* operator->() const { return &s_; }

 private:
  win::TaskScheduler& s_;
};

// Aims the component at the computer of parameter 2 (this one when empty); the scheduler's
// name of it always starts with "\\".
void AimAt(win::TaskScheduler& s, const std::string& computer) {
  s.SetTargetComputer(computer);
  const std::string reported = s.TargetComputer();
  if (reported.rfind("\\\\", 0) != 0) s.SetTargetComputer("\\\\" + reported);
}

win::TaskTrigger MakeTrigger(CommandContext& c) {
  // A new trigger runs once, at 12:00 AM of its begin date.
  win::TaskTrigger t;
  t.type = win::TaskTriggerType::Once;
  if (c.Path(5) == "TRUE") {
    t.type = win::TaskTriggerType::Weekly;
    const std::optional<ClockTime> at = ParseUsTime(c.Path(7));
    t.start_hour = at ? at->hour : 0;
    t.start_minute = at ? at->minute : 0;
    t.days_of_week = FirstWeekday(c.Path(6));
    if (t.days_of_week == 0) t.type = win::TaskTriggerType::Daily;
  }
  if (c.Path(4) == "TRUE") t.type = win::TaskTriggerType::AtLogon;
  if (c.Path(3) == "TRUE") t.type = win::TaskTriggerType::AtSystemStart;
  const win::LocalTime today = c.Setup().Root().clock().Now();
  t.begin_year = today.year, t.begin_month = today.month, t.begin_day = today.day;
  const bool periodic = t.type == win::TaskTriggerType::Daily || t.type == win::TaskTriggerType::Weekly;
  t.interval = periodic ? 1 : 0;
  if (t.type != win::TaskTriggerType::Weekly) t.days_of_week = 0;
  return t;
}

uint32_t MakeFlags(CommandContext& c) {
  const std::string option = c.Path(9);
  const std::size_t bar = option.find('|');
  const std::string head = option.substr(0, bar);
  const bool loggedOnOnly = bar == std::string::npos || script::TextToBool(option.substr(bar + 1));
  uint32_t flags = loggedOnOnly ? uint32_t(win::TASK_FLAG_RUN_ONLY_IF_LOGGED_ON) : 0u;
  if (head == "TRUE") flags |= win::TASK_FLAG_INTERACTIVE;
  if (c.Path(8) == "TRUE") flags |= win::TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET;
  return flags;
}

void ScheduleTask(CommandContext& c) {
  const std::string name = c.Translated(1, 1);
  const std::string what = "Schedule Task \"" + name + "\"";
  support::Wow64RedirectionOff redirection(c.Machine());
  if (!MakeSchedulerRun(c, what)) return;
  try {
    ActiveScheduler scheduler(c.Port().scheduler->TaskScheduler(c.Setup()));
    AimAt(*scheduler.operator->(), c.Path(2));
    win::ScheduledTask task = scheduler->Exists(name) ? scheduler->Open(name) : scheduler->Create(name);
    task.working_directory = c.Path(11);
    task.parameters = c.Path(12);
    task.application_name = c.Path(10);
    task.flags = MakeFlags(c);
    task.triggers = {MakeTrigger(c)};
    if (c.Setup().Root().profile().IsNT()) {
      task.account_name = c.Path(13);
      // The password is only expanded (a path's rules would change it), and only whether one
      // was given reaches the scheduler's store.
      task.password_set = !c.Expanded(14).empty();
    }
    scheduler->Save(name, task);
  } catch (const win::TaskSchedulerError& e) {
    support::TraceIgnoredFailure(what, e.what());
  }
}

void DeleteScheduledTask(CommandContext& c) {
  const std::string name = c.Translated(1, 1);
  const std::string what = "Delete Scheduled Task \"" + name + "\"";
  if (!MakeSchedulerRun(c, what)) return;
  try {
    ActiveScheduler scheduler(c.Port().scheduler->TaskScheduler(c.Setup()));
    AimAt(*scheduler.operator->(), c.Path(2));
    scheduler->Delete(name);
  } catch (const win::TaskSchedulerError& e) {
    support::TraceIgnoredFailure(what, e.what());
  }
}

}  // namespace

void RegisterTaskCommands(CommandRegistry& r) {
  r.Register("Schedule Task", ScheduleTask);
  r.Register("Delete Scheduled Task", DeleteScheduledTask);
}

}  // namespace wyx::exec
