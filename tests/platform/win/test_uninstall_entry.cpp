// The Add or Remove Programs entries: their key and the program an UninstallString names.
#include <gtest/gtest.h>

#include "platform/win/uninstall_entry.h"

namespace wyx::win {
namespace {

TEST(UninstallEntry, KeyOfAnEntry) {
  EXPECT_EQ(UninstallKey("Keyrook"), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyrook");
  EXPECT_EQ(UninstallKey("{5C2A9E10-3B4D-4F6A-8C71-2D9E0B4A6F13}"),
            std::string(kUninstallKey) + "{5C2A9E10-3B4D-4F6A-8C71-2D9E0B4A6F13}");
}

TEST(UninstallEntry, ProgramPathOfAnUninstallString) {
  struct Case {
    const char* uninstallString;
    const char* program;
  } cases[] = {
      {"\"C:\\Program Files\\Keyrook\\setup.exe\" /remove", "C:\\Program Files\\Keyrook\\setup.exe"},
      {"C:\\Keyrook\\setup.exe /remove", "C:\\Keyrook\\setup.exe /remove"},  // no quotes: as it is
      {"\"C:\\Keyrook\\setup.exe", "C:\\Keyrook\\setup.exe"},                // an unclosed quote
      {"/x \"C:\\a b\\s.exe\" \"more\"", "/x C:\\a b\\s.exe"},               // only the first pair
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UninstallProgramPath(c.uninstallString), c.program) << c.uninstallString;
}

}  // namespace
}  // namespace wyx::win
