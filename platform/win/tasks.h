// The emulated Task Scheduler 1.0 of the machine: tasks as files "<name>.job" in
// C:\Windows\Tasks\ (a text format of ours, below), and the scheduler component through which
// a program creates, changes and deletes them.
//
// A job file:
//   [Task]
//   ApplicationName=C:\Tools\run.exe
//   Parameters=/quiet
//   WorkingDirectory=C:\Tools
//   Flags=0x00002001            the task's flags, hexadecimal
//   AccountName=PC\jo           the account the task runs as (NT AUTHORITY\SYSTEM for none)
//   PasswordSet=1               whether a password was given (the password itself is not kept)
//   [Trigger]                   one section per trigger, in order
//   Type=Weekly                 Once, Daily, Weekly, MonthlyDate, MonthlyDOW, OnIdle,
//                               AtSystemStart or AtLogon
//   BeginDate=2026-12-17
//   StartTime=21:30             hours and minutes, 24-hour clock
//   Interval=1                  days (daily) or weeks (weekly); 0 for the other types
//   DaysOfWeek=Monday           the days of a weekly trigger, separated by ","; empty for none
// Lines are "Key=Value", the value taken to the line's end as written; blank lines and lines
// starting with ";" are ignored. A file that does not follow this is damaged: the scheduler
// refuses to open it (it can still be deleted).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/result.h"

namespace wyx::win {

class Root;

enum : uint32_t {
  TASK_FLAG_INTERACTIVE = 0x1,
  TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET = 0x400,
  TASK_FLAG_RUN_ONLY_IF_LOGGED_ON = 0x2000,
};

enum : uint16_t {
  TASK_SUNDAY = 0x1,
  TASK_MONDAY = 0x2,
  TASK_TUESDAY = 0x4,
  TASK_WEDNESDAY = 0x8,
  TASK_THURSDAY = 0x10,
  TASK_FRIDAY = 0x20,
  TASK_SATURDAY = 0x40,
};

// TASK_TRIGGER_TYPE's numbers.
enum class TaskTriggerType : int {
  Once = 0,
  Daily = 1,
  Weekly = 2,
  MonthlyDate = 3,
  MonthlyDow = 4,
  OnIdle = 5,
  AtSystemStart = 6,
  AtLogon = 7,
};
const char* TaskTriggerTypeName(TaskTriggerType type);  // "Weekly", ...

struct TaskTrigger {
  TaskTriggerType type = TaskTriggerType::Once;
  int begin_year = 1601, begin_month = 1, begin_day = 1;
  int start_hour = 0, start_minute = 0;
  int interval = 0;           // days or weeks
  uint16_t days_of_week = 0;  // TASK_SUNDAY ... for a weekly trigger
  bool operator==(const TaskTrigger&) const = default;
};

struct ScheduledTask {
  std::string application_name;
  std::string parameters;
  std::string working_directory;
  uint32_t flags = 0;
  std::string account_name;
  bool password_set = false;
  std::vector<TaskTrigger> triggers;
  bool operator==(const ScheduledTask&) const = default;
};

// A name the store can hold as a file of C:\Windows\Tasks: not empty, no "\", "/" or "..", no
// character Windows refuses in a file name (control characters, < > : " | ? *), not ending in
// a dot or a space, and no device name (CON, NUL, COM1, ...).
bool ValidTaskName(std::string_view name);

// The job file's text, and the task back from it (the reason when the text is damaged).
std::string FormatTaskFile(const ScheduledTask& task);
Result<ScheduledTask> ParseTaskFile(std::string_view text);

// "Monday,Friday" of a day mask (Monday first, Sunday last).
std::string DaysOfWeekText(uint16_t days);

// A failure of a scheduler call (no such task, a damaged job file, a refused account, another
// computer): the call did nothing.
struct TaskSchedulerError : Error {
  using Error::Error;
};

class TaskStore {
 public:
  explicit TaskStore(Root& root);
  static constexpr const char* kFolder = "C:\\Windows\\Tasks\\";
  // Names of the tasks (their files' names without ".job"), in listing order.
  std::vector<std::string> List();
  bool Exists(std::string_view name);
  // TaskSchedulerError for a name that is not valid, a missing task or a damaged file.
  ScheduledTask Load(std::string_view name);
  // Replaces the task's file whole. TaskSchedulerError when it cannot be written (a text with a
  // line break cannot be held).
  void Save(std::string_view name, const ScheduledTask& task);
  // TaskSchedulerError for a missing task.
  void Delete(std::string_view name);

 private:
  std::string HostFile(std::string_view name);
  Root& root_;
};

// The scheduler component a program holds (the pool form's, for the setup engine): inactive
// until activated, aimed at one computer, with the task calls of the scheduler. Every task call
// of an inactive component and every call aimed at another computer raise TaskSchedulerError.
class TaskScheduler {
 public:
  explicit TaskScheduler(Root& root);

  bool Active() const { return active_; }
  void SetActive(bool active);
  // Whether tasks created under an existing name raise (else the new task replaces the old).
  bool DuplicatesRaise() const { return duplicates_raise_; }
  void SetDuplicatesRaise(bool raise) { duplicates_raise_ = raise; }
  // The computer as the scheduler reports it: as set, or "\\" and this computer's name while
  // none was set. Setting a name that is not this computer (see IsThisComputer) raises and
  // leaves the target as it was.
  std::string TargetComputer() const;
  void SetTargetComputer(std::string_view name);

  bool Exists(std::string_view name);
  ScheduledTask Open(std::string_view name);
  // A new task of that name with no triggers and no account.
  ScheduledTask Create(std::string_view name);
  void Delete(std::string_view name);
  // Saves the task; an account the machine does not have is refused.
  void Save(std::string_view name, const ScheduledTask& task);

  // Told of every change of Active or TargetComputer (the property's name).
  std::function<void(std::string_view property)> changed;

 private:
  void Require();
  Root& root_;
  TaskStore store_;
  bool active_ = false;
  bool duplicates_raise_ = false;
  std::string target_;
};

}  // namespace wyx::win
