// The task store (job files in C:\Windows\Tasks) and the scheduler component over it.
#include "platform/win/tasks.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/win/files.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/text.h"

namespace wyx::win {

namespace {

// Each trigger type is paired with the name written after "Type=" in a job file. FormatTaskFile
// writes names from this table, and ParseTaskFile accepts only an exact, case-sensitive match to
// one of them.
constexpr std::pair<TaskTriggerType, const char*> kTypeNames[] = {
    {TaskTriggerType::Once, "Once"},
    {TaskTriggerType::Daily, "Daily"},
    {TaskTriggerType::Weekly, "Weekly"},
    {TaskTriggerType::MonthlyDate, "MonthlyDate"},
    {TaskTriggerType::MonthlyDow, "MonthlyDOW"},
    {TaskTriggerType::OnIdle, "OnIdle"},
    {TaskTriggerType::AtSystemStart, "AtSystemStart"},
    {TaskTriggerType::AtLogon, "AtLogon"},
};

// Monday first, as the week is written in the job file.
constexpr std::pair<uint16_t, const char*> kDays[] = {
    {TASK_MONDAY, "Monday"}, {TASK_TUESDAY, "Tuesday"},   {TASK_WEDNESDAY, "Wednesday"},
    {TASK_THURSDAY, "Thursday"}, {TASK_FRIDAY, "Friday"}, {TASK_SATURDAY, "Saturday"},
    {TASK_SUNDAY, "Sunday"},
};

// A job file larger than 1 << 20 bytes (1 MiB) is not read, and Load reports it as unreadable.
constexpr std::size_t kJobFileLimit = 1 << 20;

// The whole text must be a base-10 int with nothing after the digits, so "5x", "+5" and "" give
// nullopt. A leading '-' is accepted, so callers check the range themselves.
std::optional<int> Number(std::string_view text) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// Despite the name, this returns whether y-m-d is a real date within 1601..30827. For example,
// 2000-02-29 passes because 2000 is divisible by 400, while 1900-02-29 fails because 1900 is
// divisible by 100 but not by 400.
bool DaysInMonth(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || y < 1601 || y > 30827) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Only the form YYYY-MM-DD with exactly ten characters is accepted. The trigger is changed only
// when the whole date is valid.
bool ParseDate(std::string_view text, TaskTrigger& t) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto y = Number(text.substr(0, 4)), m = Number(text.substr(5, 2)), d = Number(text.substr(8, 2));
  if (!y || !m || !d || !DaysInMonth(*y, *m, *d)) return false;
  t.begin_year = *y, t.begin_month = *m, t.begin_day = *d;
  return true;
}

// Hours and minutes are split at the first ':' and need not be two digits, so "9:5" is read as
// 09:05. Values outside 0..23 or 0..59 leave the trigger untouched.
bool ParseClock(std::string_view text, TaskTrigger& t) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto h = Number(text.substr(0, colon)), m = Number(text.substr(colon + 1));
  if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return false;
  t.start_hour = *h, t.start_minute = *m;
  return true;
}

// An empty text gives a mask of 0. Each comma-separated item is trimmed and matched
// case-insensitively against kDays, so "monday, Friday" gives TASK_MONDAY | TASK_FRIDAY. A
// repeated day sets the same bit again.
bool ParseDays(std::string_view text, uint16_t& days) {
  days = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    bool found = false;
    for (const auto& [bit, name] : kDays)
      if (EqualsNoCase(item, name)) days |= bit, found = true;
    if (!found) return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return true;
}

// A line break in a value would begin a new line in the job file and be parsed as another key or
// section.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// A type missing from kTypeNames gives "", which ParseTaskFile would refuse as a Type value.
const char* TaskTriggerTypeName(TaskTriggerType type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "";
}

std::string DaysOfWeekText(uint16_t days) {
  std::string out;
  for (const auto& [bit, name] : kDays)
    if (days & bit) out += (out.empty() ? "" : ",") + std::string(name);
  return out;
}

// The name becomes "<name>.job" in one folder. Rejecting ".." and the path separators keeps it
// from reaching any other folder.
bool ValidTaskName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.find("..") != std::string_view::npos) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::string_view("\\/<>:\"|?*").find(char(c)) != std::string_view::npos) return false;
  // Windows gives a device, not a file, for these names with any extension.
  const std::string base = ToUpperAscii(name.substr(0, name.find('.')));
  // A device name is matched on the text before the first dot, case-insensitively, so "nul.txt"
  // and "Con" are refused.
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (base == device) return false;
  // COM1..COM9 and LPT1..LPT9 are refused, while COM0 and COM10 are allowed.
  if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' && base[3] <= '9')
    return false;
  return true;
}

// The output is the format described in tasks.h, with CRLF line ends and one [Trigger] section for
// each trigger, in vector order. Values are written unescaped, which is why Save refuses line
// breaks.
std::string FormatTaskFile(const ScheduledTask& t) {
  char flags[16];
  // Flags are written as eight hex digits, for example 0x2001 as "0x00002001". TryParseInt64 reads
  // that form back as 8193.
  std::snprintf(flags, sizeof flags, "0x%08X", t.flags);
  std::string out = "[Task]\r\n";
  out += "ApplicationName=" + t.application_name + "\r\n";
  out += "Parameters=" + t.parameters + "\r\n";
  out += "WorkingDirectory=" + t.working_directory + "\r\n";
  out += std::string("Flags=") + flags + "\r\n";
  out += "AccountName=" + t.account_name + "\r\n";
  out += std::string("PasswordSet=") + (t.password_set ? "1" : "0") + "\r\n";
  for (const TaskTrigger& g : t.triggers) {
    char date[16], clock[8];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", g.begin_year, g.begin_month, g.begin_day);
    std::snprintf(clock, sizeof clock, "%02d:%02d", g.start_hour, g.start_minute);
    out += "[Trigger]\r\n";
    out += std::string("Type=") + TaskTriggerTypeName(g.type) + "\r\n";
    out += std::string("BeginDate=") + date + "\r\n";
    out += std::string("StartTime=") + clock + "\r\n";
    out += "Interval=" + std::to_string(g.interval) + "\r\n";
    out += "DaysOfWeek=" + DaysOfWeekText(g.days_of_week) + "\r\n";
  }
  return out;
}

// The file is read line by line. A damaged file fails on its first bad line and gives that line's
// number, counting blank and comment lines. A key given twice keeps its last value.
Result<ScheduledTask> ParseTaskFile(std::string_view text) {
  using R = Result<ScheduledTask>;
  ScheduledTask task;
  enum class Section { None, Task, Trigger } section = Section::None;
  bool sawTask = false;
  int lineNo = 0;
  for (const std::string& raw : SplitLines(text)) {
    ++lineNo;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    const std::string_view line = raw;
    // Only a ';' in the first column marks a comment, because the line is not trimmed here.
    if (Trim(line).empty() || line.front() == ';') continue;
    // Section headers must match exactly, with no surrounding spaces and the same case.
    if (line == "[Task]") {
      if (sawTask) return R::Fail(where + "a second [Task] section");
      section = Section::Task, sawTask = true;
      continue;
    }
    if (line == "[Trigger]") {
      if (!sawTask) return R::Fail(where + "[Trigger] before [Task]");
      section = Section::Trigger;
      task.triggers.emplace_back();
      continue;
    }
    const std::size_t eq = line.find('=');
    // A key=value line before any section header, or a line with no '=', makes the file damaged.
    if (eq == std::string_view::npos || section == Section::None) return R::Fail(where + "not a key=value line of a section");
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    bool ok = true;
    if (section == Section::Task) {
      if (key == "ApplicationName") task.application_name = std::string(value);
      else if (key == "Parameters") task.parameters = std::string(value);
      else if (key == "WorkingDirectory") task.working_directory = std::string(value);
      else if (key == "AccountName") task.account_name = std::string(value);
      else if (key == "PasswordSet") ok = (value == "0" || value == "1") && ((task.password_set = value == "1"), true);
      else if (key == "Flags") {
        // TryParseInt64 also accepts signs and the "$", "x" and "0x" hex forms. The range check
        // then keeps only values that fit in 32 unsigned bits.
        auto f = TryParseInt64(value);
        ok = f && *f >= 0 && *f <= 0xFFFFFFFF;
        if (ok) task.flags = uint32_t(*f);
      } else ok = false;
    } else {
      // Keys in a trigger section always apply to the trigger most recently added by its [Trigger]
      // header.
      TaskTrigger& g = task.triggers.back();
      if (key == "Type") {
        // The line fails unless the value equals one of the type names.
        ok = false;
        for (const auto& [t, name] : kTypeNames)
          if (value == name) g.type = t, ok = true;
      } else if (key == "BeginDate") ok = ParseDate(value, g);
      else if (key == "StartTime") ok = ParseClock(value, g);
      else if (key == "Interval") {
        // The Interval value must be a plain decimal number between 0 and 65535.
        auto n = Number(value);
        ok = n && *n >= 0 && *n <= 0xFFFF;
        if (ok) g.interval = *n;
      } else if (key == "DaysOfWeek") ok = ParseDays(value, g.days_of_week);
      else ok = false;
    }
    if (!ok) return R::Fail(where + "bad value or unknown key " + std::string(key));
  }
  // Even an empty text, or one with only comments, is damaged without a [Task] section.
  if (!sawTask) return R::Fail("no [Task] section");
  return task;
}

// ---- the store ----

TaskStore::TaskStore(Root& root) : root_(root) {}

// The name is checked before any path is formed. A host path that Root cannot give is raised as a
// scheduler error.
std::string TaskStore::HostFile(std::string_view name) {
  if (!ValidTaskName(name)) throw TaskSchedulerError("The task name \"" + std::string(name) + "\" is not valid");
  auto host = root_.ToHostPath(std::string(kFolder) + std::string(name) + ".job");
  if (!host) throw TaskSchedulerError(host.error());
  return host->string();
}

// A folder that cannot be listed gives an empty list.
std::vector<std::string> TaskStore::List() {
  std::vector<std::string> out;
  auto entries = root_.files().FindFiles(std::string(kFolder) + "*.job");
  if (!entries) return out;
  for (const FindEntry& e : *entries) {
    // The ".job" suffix is checked again, without case. A name of fewer than five characters would
    // leave an empty task name, and files whose names the store could not address are skipped.
    if (e.is_directory() || e.name.size() < 5 || !EqualsNoCase(e.name.substr(e.name.size() - 4), ".job")) continue;
    const std::string name = e.name.substr(0, e.name.size() - 4);
    if (ValidTaskName(name)) out.push_back(name);
  }
  return out;
}

// The name is checked here first because HostFile would throw for an invalid name, while Exists
// must answer false.
bool TaskStore::Exists(std::string_view name) { return ValidTaskName(name) && HostFileExists(HostFile(name)); }

ScheduledTask TaskStore::Load(std::string_view name) {
  const std::string file = HostFile(name);
  std::string text;
  if (const int err = ReadRegularFile(file, kJobFileLimit, text))
    throw TaskSchedulerError("The task \"" + std::string(name) + "\" cannot be read: " + ReadFailureText(err, kJobFileLimit));
  // A file that was read but does not parse is reported as damaged, with the parser's reason.
  auto task = ParseTaskFile(text);
  if (!task) throw TaskSchedulerError("The task file of \"" + std::string(name) + "\" is damaged: " + task.error());
  return *task;
}

void TaskStore::Save(std::string_view name, const ScheduledTask& task) {
  // Line breaks are checked after the name, so an invalid name is reported first. Nothing is
  // written when either check fails.
  const std::string file = HostFile(name);
  for (const std::string* s : {&task.application_name, &task.parameters, &task.working_directory, &task.account_name})
    if (HasLineBreak(*s)) throw TaskSchedulerError("The task \"" + std::string(name) + "\" cannot hold a line break");
  std::error_code ec;
  // The folder is created if needed. A failure here is ignored because ReplaceHostFile then
  // reports its own error.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  if (const int err = ReplaceHostFile(file, FormatTaskFile(task), 0644))
    throw TaskSchedulerError("The task \"" + std::string(name) + "\" cannot be saved: " + std::generic_category().message(err));
}

void TaskStore::Delete(std::string_view name) {
  const std::string file = HostFile(name);
  // A task that is missing and one whose file could not be removed both give the same message.
  std::error_code ec;
  if (!HostFileExists(file) || !std::filesystem::remove(file, ec))
    throw TaskSchedulerError("The task \"" + std::string(name) + "\" does not exist");
}

// ---- the component ----

TaskScheduler::TaskScheduler(Root& root) : root_(root), store_(root) {}

void TaskScheduler::SetActive(bool active) {
  // Listeners hear only real changes, so setting the same value again raises no event.
  if (active_ == active) return;
  active_ = active;
  if (changed) changed("Active");
}

std::string TaskScheduler::TargetComputer() const {
  // With no target set, this gives two backslashes before the profile's computer name, for example
  // "\\PC".
  return target_.empty() ? "\\\\" + root_.profile().computer_name : target_;
}

// The target and the event are set only after the name is accepted. A name that was accepted is
// reported even if it equals the current target.
void TaskScheduler::SetTargetComputer(std::string_view name) {
  if (!IsThisComputer(root_.profile(), name))
    throw TaskSchedulerError("The network path was not found: " + std::string(name));
  target_ = std::string(name);
  if (changed) changed("TargetComputer");
}

void TaskScheduler::Require() {
  if (!active_) throw TaskSchedulerError("The task scheduler is not active");
}

bool TaskScheduler::Exists(std::string_view name) {
  Require();
  return store_.Exists(name);
}

ScheduledTask TaskScheduler::Open(std::string_view name) {
  Require();
  return store_.Load(name);
}

ScheduledTask TaskScheduler::Create(std::string_view name) {
  Require();
  // Nothing is written here. The empty task returned reaches the store only through Save, and when
  // DuplicatesRaise is off, that Save overwrites any existing file.
  if (!ValidTaskName(name)) throw TaskSchedulerError("The task name \"" + std::string(name) + "\" is not valid");
  if (duplicates_raise_ && store_.Exists(name))
    throw TaskSchedulerError("The task \"" + std::string(name) + "\" exists already");
  return ScheduledTask{};
}

void TaskScheduler::Delete(std::string_view name) {
  Require();
  store_.Delete(name);
}

void TaskScheduler::Save(std::string_view name, const ScheduledTask& task) {
  Require();
  // The task is copied so the caller's task keeps the account name it gave.
  ScheduledTask saved = task;
  // An empty account is stored as the system account, as tasks.h documents for "none".
  if (saved.account_name.empty()) {
    saved.account_name = "NT AUTHORITY\\SYSTEM";
  } else {
    auto account = LookupAccountName(root_.profile(), saved.account_name);
    if (!account) throw TaskSchedulerError("No mapping between account names and security IDs was done: " + saved.account_name);
    // The stored name is the one the lookup returns, not the text as the caller typed it.
    saved.account_name = account->name;
  }
  store_.Save(name, saved);
}

}  // namespace wyx::win
