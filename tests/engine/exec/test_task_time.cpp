// The scheduled-task commands' text rules: start times as United States English writes them and
// the weekday a text names.
#include <gtest/gtest.h>

#include "engine/exec/commands/task_commands.h"
#include "platform/win/tasks.h"

namespace wyx::exec {
namespace {

// Seconds are accepted but dropped, so "23:59:59" gives 23:59. 12:00 AM maps to 0:00 and 12:15 PM
// to 12:15. An hour of 24 or more, an AM/PM hour outside 1 to 12, minutes of 60, or a missing
// minute part is rejected.
TEST(TaskStartTime, ReadsTheUnitedStatesForms) {
  struct Case {
    const char* text;
    std::optional<ClockTime> time;
  } cases[] = {
      {"9:30 PM", ClockTime{21, 30}},  {"9:30 pm", ClockTime{21, 30}},   {"9:30PM", ClockTime{21, 30}},
      {"09:05 AM", ClockTime{9, 5}},   {"12:00 AM", ClockTime{0, 0}},    {"12:15 PM", ClockTime{12, 15}},
      {"9 PM", ClockTime{21, 0}},      {"9:30:59 PM", ClockTime{21, 30}}, {" 21:30 ", ClockTime{21, 30}},
      {"0:00", ClockTime{0, 0}},       {"23:59:59", ClockTime{23, 59}},
      {"25:00", std::nullopt},         {"24:00", std::nullopt},           {"9", std::nullopt},
      {"13:00 PM", std::nullopt},      {"0:30 AM", std::nullopt},         {"9:60", std::nullopt},
      {"9.30", std::nullopt},          {"9:30 XM", std::nullopt},         {"", std::nullopt},
      {"noon", std::nullopt},          {"9:", std::nullopt},              {"123:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUsTime(c.text), c.time) << c.text;
}

// FirstWeekday returns the day found first in its list order, not the first in the text, and in
// that order Saturday comes before Sunday. Matching ignores case and accepts "thursdays". "mon"
// and texts naming no day give 0.
TEST(TaskWeekday, TheFirstDayOfTheWeekInListOrderWins) {
  struct Case {
    const char* text;
    uint16_t day;
  } cases[] = {
      {"Monday", win::TASK_MONDAY},          {"friday and Monday", win::TASK_MONDAY},
      {"SUNDAY", win::TASK_SUNDAY},          {"every Saturday or sunday", win::TASK_SATURDAY},
      {"Wednesday,Tuesday", win::TASK_TUESDAY}, {"thursdays", win::TASK_THURSDAY},
      {"daily", 0},                          {"", 0},
      {"mon", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstWeekday(c.text), c.day) << c.text;
}

}  // namespace
}  // namespace wyx::exec
