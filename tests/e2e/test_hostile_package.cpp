// Whole-program runs of wyxstub's start-up with a package beside it that is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// A start-up that waits on a FIFO or copies a device without end is killed by the watchdog
// (a time limit, and a file-size limit that stops a copy long before the disk is full) and
// then fails the test by its status, instead of hanging the suite.
RunResult RunWatched(SetupFolder& f, const fs::path& setup) {
  return f.Run("/bin/sh", {"-c", "ulimit -f 65536; exec timeout -s KILL 60 \"$0\" \"$@\"", setup.string(), "/s"});
}

TEST(HostilePackage, APatchThatIsNotARegularFileIsLeftOutAsAMissingOneIs) {
  const struct {
    const char* name;
    void (*make)(const fs::path&);
  } cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupFolder f;
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("pkg.msi", "not really a database");
    const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" +
                                   "script\nComment \"nothing\"\n");
    c.make(f.OutDir() / "setup.msp");
    const RunResult r = RunWatched(f, setup);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(f.TempEntries().empty());
  }
}

TEST(HostilePackage, ADatabaseThatIsNotARegularFileIsNoPackage) {
  SetupFolder f;
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("pkg.msi", "not really a database");
  const fs::path setup =
      f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\nComment \"x\"\n");
  fs::remove(f.OutDir() / "setup.msi");
  ASSERT_EQ(::mkfifo((f.OutDir() / "setup.msi").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", f.OutDir() / "setup.msp");
  const RunResult r = RunWatched(f, setup);
  EXPECT_EQ(r.status, 16) << r.stderrText;
  EXPECT_EQ(r.exitCode, 16);
}

TEST(HostilePackage, WyxpackRefusesAPackageThatIsNotARegularFileNamingIt) {
  SetupFolder f;
  const fs::path source = f.WriteFile("setup.wys", SetupFolder::Header() + "package \"pkg.msi\"\nscript\n");
  ASSERT_EQ(::mkfifo((f.SourceDir() / "pkg.msi").c_str(), 0600), 0);
  const RunResult r =
      f.Run("/bin/sh", {"-c", "exec timeout -s KILL 60 \"$0\" \"$@\"", WyxpackPath().string(), source.string(), "-o",
                        (f.OutDir() / "setup").string(), "--engine", WyxstubPath().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.stderrText.find((f.SourceDir() / "pkg.msi").string() + ": "), std::string::npos) << r.stderrText;
  EXPECT_FALSE(fs::exists(f.OutDir() / "setup.msi"));
}

}  // namespace
}  // namespace wyx::e2e
