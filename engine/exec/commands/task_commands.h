// The scheduled-task commands' own text rules: the start time of a weekly or daily task and the
// day of its week.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wyx::exec {

struct ClockTime {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  bool operator==(const ClockTime&) const = default;
};

// A time as United States English writes it (locale 1033): "9:30 PM", "9:30:15 pm", "9 PM",
// "12:00 AM" (midnight), or on the 24-hour clock "21:30" and "21:30:15"; blanks around it and
// before AM/PM are allowed, seconds are read and dropped. nullopt for anything else ("25:00",
// "9", "13:00 PM", "9.30").
std::optional<ClockTime> ParseUsTime(std::string_view text);

// The day of the week a text names: the first of "monday", "tuesday", ..., "sunday" (in that
// order, without letter case) that occurs anywhere in it, as its TASK_MONDAY ... bit; 0 for none.
uint16_t FirstWeekday(std::string_view text);

}  // namespace wyx::exec
