// The emulated .NET Framework's tools are placed only where the machine has none: a tool the
// machine has of its own is never replaced, whatever its size or contents.
#include <gtest/gtest.h>

#include "platform/win/dotnet.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::ReadFile;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

TEST(DotNetFramework, OnlyMissingToolsArePlacedAndTheMachinesOwnStay) {
  TempDir tmp;
  WriteFile(tmp / "root/machine.ini", "[DotNet]\nVersions=v2.0.50727,v1.1.4322\n");
  Root root(tmp / "root");
  const fs::path framework = tmp / "root/drive_c/Windows/Microsoft.NET/Framework";
  const std::string own(231, 'n');  // the machine's own ngen, smaller than the emulated tool
  WriteFile(framework / "v2.0.50727/ngen.exe", own);
  WriteFile(framework / "v1.1.4322/regasm.exe", "");  // an empty file is a file too
  fs::create_symlink("/nowhere", framework / "v1.1.4322/ngen.exe");
  const fs::path tool = tmp / "emulated-tool";
  WriteFile(tool, std::string(4096, 't'));

  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(SeedDotNetFramework(root, tool));
    EXPECT_EQ(ReadFile(framework / "v2.0.50727/ngen.exe"), own);
    EXPECT_EQ(fs::file_size(framework / "v1.1.4322/regasm.exe"), 0u);
    EXPECT_TRUE(fs::is_symlink(framework / "v1.1.4322/ngen.exe"));
    for (const char* placed : {"v2.0.50727/regasm.exe", "v2.0.50727/installutil.exe", "v1.1.4322/gacutil.exe"})
      EXPECT_EQ(fs::file_size(framework / placed), 4096u) << placed;
  }
  // A newer tool program does not replace what an earlier run placed either: it is there.
  WriteFile(tool, std::string(100, 'u'));
  ASSERT_TRUE(SeedDotNetFramework(root, tool));
  EXPECT_EQ(fs::file_size(framework / "v2.0.50727/regasm.exe"), 4096u);
}

}  // namespace
