// The power store: one line per request in $WYX_ROOT/power.log, appended with a single write so
// that requests of several processes never interleave.
//
// record = time TAB flags TAB ( "accepted" | "refused" TAB reason )
// time   = YYYY "-" MM "-" DD " " hh ":" mm ":" ss "." mmm   (the machine's local time)
// flags  = "0x" 8 upper-case hexadecimal digits
#include "platform/win/power.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/win/files.h"
#include "platform/win/result.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

// Holds every ExitWindowsEx bit the header names (EWX_LOGOFF is zero, so it adds none). Any other
// bit makes Refusal answer "invalid flags"; for example, 0x21 carries 0x20, which is outside this
// set.
constexpr uint32_t kKnownFlags = EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG |
                                 EWX_RESTARTAPPS | EWX_HYBRID_SHUTDOWN;
// These bits turn a request into a shutdown, restart or power-off. Flags without any of them, such
// as 0 or EWX_FORCE alone, are a logoff and never need the privilege.
constexpr uint32_t kPowerActions = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF;
// The store is a log of requests, not an input: a bound keeps a damaged file from filling memory.
constexpr std::size_t kStoreLimit = std::size_t{64} << 20;

std::filesystem::path StoreFile(const Root& root) { return root.dir() / "power.log"; }

// Gives the refusal reason, with an empty text meaning accepted. The unknown-bit check runs first,
// so a request that fails both rules reads "invalid flags". The privilege rule applies only when
// the profile is NT, so a non-NT profile accepts every known power action.
std::string Refusal(const Root& root, uint32_t flags) {
  if (flags & ~kKnownFlags) return "invalid flags";
  if ((flags & kPowerActions) && root.profile().IsNT() && !root.profile().shutdown_privilege)
    return "privilege not held";
  return "";
}

// Writes the line with one write call on an append-mode descriptor, so the record lands whole
// after the others. An interrupted write is retried, but a short write or a failing close reports
// false.
bool AppendRecord(const Root& root, const std::string& line) {
  const int fd = OpenAppendLog(StoreFile(root), 0600);
  if (fd < 0) return false;
  ssize_t n;
  do n = write(fd, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  const bool whole = n == ssize_t(line.size());
  return close(fd) == 0 && whole;
}

int DayOfWeek(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                           std::chrono::day(unsigned(day))};
  // c_encoding counts Sunday as 0 through Saturday as 6. The weekday is derived from the date,
  // since the record does not store it.
  return int(weekday(sys_days(ymd)).c_encoding());
}

bool ParseTime(std::string_view text, LocalTime& t) {
  // The time field is always exactly 23 characters. A field read with fewer digits than its width
  // leaves text over, which the %c catches, making the count 8 and refusing the field.
  if (text.size() != 23) return false;
  char tail = 0;
  const std::string s(text);
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second, &t.milliseconds, &tail) != 7)
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
    return false;
  t.day_of_week = DayOfWeek(t.year, t.month, t.day);
  return true;
}

// Splits on every tab and keeps empty fields, so "a\t\tb" gives three fields. The field count
// picks the form: exactly 3 for accepted, exactly 4 for refused.
bool ParseRecord(std::string_view line, PowerRequest& r) {
  std::vector<std::string_view> f;
  for (std::size_t from = 0;;) {
    const std::size_t tab = line.find('\t', from);
    f.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  if (f.size() < 3 || !ParseTime(f[0], r.time)) return false;
  // Only "0x" plus eight characters passes this check. The whole text then goes to TryParseInt64,
  // and its value is cut to 32 bits.
  if (f[1].size() != 10 || !f[1].starts_with("0x")) return false;
  const auto flags = TryParseInt64(f[1]);
  if (!flags) return false;
  r.flags = uint32_t(*flags);
  if (f[2] == "accepted" && f.size() == 3) {
    r.accepted = true;
    return true;
  }
  if (f[2] == "refused" && f.size() == 4) {
    r.accepted = false;
    r.reason = std::string(f[3]);
    return true;
  }
  return false;
}

}  // namespace

std::string FormatPowerRequest(const PowerRequest& r) {
  char head[64];
  // The head is time, tab, flags and tab: 23 + 1 + 10 + 1 = 35 characters for in-range fields,
  // well inside 64. For example, flags 9 print as 0x00000009.
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d\t0x%08X\t", r.time.year, r.time.month,
                r.time.day, r.time.hour, r.time.minute, r.time.second, r.time.milliseconds, unsigned(r.flags));
  return head + (r.accepted ? std::string("accepted") : "refused\t" + r.reason);
}

// The answer is decided before recording, and refusals are recorded too. The result is true only
// when the line was written and the request accepted, so an accepted request that could not be
// stored still reports false.
bool RequestShutdown(const Root& root, uint32_t flags) {
  PowerRequest r;
  r.time = root.clock().Now();
  r.flags = flags;
  r.reason = Refusal(root, flags);
  r.accepted = r.reason.empty();
  return AppendRecord(root, FormatPowerRequest(r) + "\n") && r.accepted;
}

std::vector<PowerRequest> ListPowerRequests(const Root& root) {
  const auto file = StoreFile(root);
  std::string text;
  // A missing file means no request was ever made. Any other read failure, or a single line that
  // does not parse, throws; line numbers count from 1.
  if (const int err = ReadRegularFile(file, kStoreLimit, text)) {
    if (err == ENOENT) return {};
    throw Error(file.string() + ": cannot be read (" + ReadFailureText(err, kStoreLimit) + ")");
  }
  std::vector<PowerRequest> out;
  LineReader lines(text);
  std::string_view line;
  for (std::size_t number = 1; lines.Next(line); ++number) {
    PowerRequest r;
    if (!ParseRecord(line, r)) throw Error(file.string() + ":" + std::to_string(number) + ": not a power request");
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace wyx::win
