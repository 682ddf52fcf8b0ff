// The clock of the stand-in: 32-bit millisecond ticks and local time, replaceable in tests.
#pragma once

#include <cstdint>

namespace wyx::win {

// Local time in the fields of a SYSTEMTIME.
struct LocalTime {
  int year = 1601;
  int month = 1;        // 1..12
  int day_of_week = 0;  // 0 Sunday .. 6 Saturday
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
  bool operator==(const LocalTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the machine started, wrapping at 2^32 as GetTickCount does.
  virtual uint32_t TickCount() const = 0;
  virtual LocalTime Now() const = 0;
};

// The host clock (boot time clock and the host's local time zone).
class SystemClock : public Clock {
 public:
  uint32_t TickCount() const override;
  LocalTime Now() const override;
};

// A clock that stands still until told to move.
class FakeClock : public Clock {
 public:
  uint32_t TickCount() const override { return ticks_; }
  LocalTime Now() const override { return now_; }
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  void Advance(uint32_t ms) { ticks_ += ms; }  // wraps like the real tick count
  void SetNow(const LocalTime& t) { now_ = t; }

 private:
  uint32_t ticks_ = 0;
  LocalTime now_{};
};

// The host clock; a machine (Root::clock) answers with it unless a test gave it another one.
const Clock& HostClock();

}  // namespace wyx::win
