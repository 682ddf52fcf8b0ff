// Component sizes at the 64-bit limits: sums and differences stop at the limit instead of
// wrapping, whether the sizes come from the script or from a state file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cache_fixture.h"
#include "engine/exec/services/components.h"
#include "engine/exec/services/product_cache.h"

namespace wyx::exec {
namespace {

TEST(SizeArithmetic, StopsAtTheLimits) {
  struct Case {
    int64_t a, b, sum, difference;
  } cases[] = {
      {1, 2, 3, -1},
      {INT64_MAX, 0, INT64_MAX, INT64_MAX},
      {INT64_MAX, 1, INT64_MAX, INT64_MAX - 1},
      {INT64_MAX, INT64_MAX, INT64_MAX, 0},
      {INT64_MAX, -1, INT64_MAX - 1, INT64_MAX},
      {INT64_MIN, -1, INT64_MIN, INT64_MIN + 1},
      {INT64_MIN, 1, INT64_MIN + 1, INT64_MIN},
      {INT64_MIN, INT64_MIN, INT64_MIN, 0},
      {INT64_MAX, INT64_MIN, -1, INT64_MAX},
      {-1, INT64_MIN, INT64_MIN, INT64_MAX},
      {0, INT64_MIN, INT64_MIN, INT64_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddSizes(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(SubtractSizes(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
}

TEST(ComponentSizeLimits, SelectionSumAndSpaceRequiredStopAtTheLimits) {
  struct Case {
    const char* first;
    const char* second;
    int64_t installed;
    int64_t selected;
    int64_t required;
  } cases[] = {
      {"9223372036854775807", "1", 0, INT64_MAX, INT64_MAX},
      {"9223372036854775807", "9223372036854775807", -1, INT64_MAX, INT64_MAX},
      {"-9223372036854775808", "-1", 1, INT64_MIN, INT64_MIN},
      {"9223372036854775806", "1", INT64_MIN, INT64_MAX, INT64_MAX},
      {"100", "23", 23, 123, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " + " + c.second);
    ComponentModel m;
    m.ComponentSizes = {"One", c.first, "Two", c.second};
    m.DefineComponent("One", "", true);
    m.DefineComponent("Two", "", true);
    m.InstalledComponentsSize = c.installed;
    EXPECT_EQ(m.SelectedComponentsSize(), c.selected);
    EXPECT_EQ(m.SpaceRequired(), c.required);
  }
}

class StateFileSizeLimits : public test::CacheFixture {};

TEST_F(StateFileSizeLimits, SizeLinesOfAStateFileAddUpToTheLimitAtMost) {
  // The script's own size and the state file's line for another component add up past the maximum.
  const std::string file = "C:\\Cache\\keyrook.dat";
  Write(file,
        "Main\r\nExtra\r\nHuge\r\n$\r\nTRUE\r\nTRUE\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n"
        "Extra\r\n9223372036854775807\r\nHuge\r\n9223372036854775808\r\n$\r\n"
        "C:\\Keyrook\\\r\nFALSE\r\nKeyrook\r\n\r\n");
  ComponentModel& m = run_->components;
  m.ComponentSizes = {"Main", "9223372036854775000"};
  LoadStateFile(*run_, file, false, false);
  EXPECT_EQ(m.SelectedComponentsSize(), INT64_MAX);
  EXPECT_EQ(m.ComponentSize("Huge"), 0);  // a size beyond 64 bits is not taken from the file
  m.InstalledComponentsSize = INT64_MIN;
  EXPECT_EQ(m.SpaceRequired(), INT64_MAX);
}

}  // namespace
}  // namespace wyx::exec
