// The environment text of a program start as the block the program gets.
#include <gtest/gtest.h>

#include "actions/program_runners.h"

namespace wyx::actions {
namespace {

TEST(EnvironmentBlock, LinesOfNameAndValueMakeTheWholeBlock) {
  struct Case {
    std::string text;
    std::vector<std::string> block;  // "" entries: no block at all
    bool none = false;
  } cases[] = {
      {"", {}, true},
      {"A=1\r\nB=2", {"A=1", "B=2"}},
      {"A=1\r\n\r\nB=x=y\r\n", {"A=1", "B=x=y"}},  // empty lines; "=" inside a value
      {"no equals\r\n=C:=C:\\\r\nZ=", {"Z="}},        // lines without a name and value go
      {"only junk", {}},                              // a block with nothing in it
      {"a=1\nA=2", {"a=2"}},                           // names without case, the last value
  };
  for (const Case& c : cases) {
    auto block = EnvironmentBlock(c.text);
    EXPECT_EQ(!block, c.none) << c.text;
    if (block) {
      EXPECT_EQ(block->Block(), c.block) << c.text;
    }
  }
}

}  // namespace
}  // namespace wyx::actions
