// Host clock and the process-wide clock selection.
#include "platform/win/clock.h"

#include <ctime>

namespace wyx::win {

uint32_t SystemClock::TickCount() const {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

LocalTime SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  LocalTime r;
  r.year = t.tm_year + 1900;
  r.month = t.tm_mon + 1;
  r.day_of_week = t.tm_wday;
  r.day = t.tm_mday;
  r.hour = t.tm_hour;
  r.minute = t.tm_min;
  r.second = t.tm_sec;
  r.milliseconds = int(ts.tv_nsec / 1000000);
  return r;
}

const Clock& HostClock() {
  static const SystemClock host;  // no state: every answer comes from the host
  return host;
}

}  // namespace wyx::win
