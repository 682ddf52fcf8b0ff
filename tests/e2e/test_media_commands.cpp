// Whole-program runs of "Extract 7Zip Archive": an archive unpacked by a silent setup, and the
// failures that reach the script's result variable (a missing archive, an archive whose entries
// would leave the destination).
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

TEST(MediaCommands, ExtractSevenZipArchiveUnpacksAndReportsFailures) {
  SetupFolder f;
  const fs::path media = f.RootDir() / "drive_c" / "Media";
  fs::create_directories(media);
  WriteSevenZip(media / "good.7z", {{"app/main.txt", "main"}, {"readme.txt", "readme"}});
  WriteSevenZip(media / "evil.7z", {{"ok.txt", "ok"}, {"../escape.txt", "out"}});
  f.WriteFile("support/readme.txt", "x");
  f.WriteFile("pkg.msi", "package");
  std::string s;
  s += ScriptLine("Extract 7Zip Archive", {"C:\\Media\\good.7z", "C:\\Out\\Good", "GOOD", "", "TRUE", "TRUE"});
  s += ScriptLine("Extract 7Zip Archive", {"C:\\Media\\missing.7z", "C:\\Out\\Missing", "MISSING", "", "TRUE", "TRUE"});
  s += ScriptLine("Extract 7Zip Archive", {"C:\\Media\\evil.7z", "C:\\Out\\Evil", "EVIL", "", "TRUE", "TRUE"});
  const fs::path setup =
      f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + s);
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["GOOD"], "SUCCESS");
  EXPECT_EQ(ReadBytes(f.RootDir() / "drive_c" / "Out" / "Good" / "app" / "main.txt"), "main");
  EXPECT_EQ(r.variables["MISSING"], "The archive file was not found");
  EXPECT_NE(r.variables["EVIL"], "SUCCESS");
  EXPECT_EQ(r.variables["EVIL"].substr(0, 1), "#");
  EXPECT_FALSE(fs::exists(f.RootDir() / "drive_c" / "Out" / "escape.txt"));
  EXPECT_TRUE(r.MessageBoxTexts().empty());
}

}  // namespace
}  // namespace wyx::e2e
