// The sample setup of examples/sample, built and run as the demo runs it.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

TEST(SampleSetup, BuildsAndRunsSilently) {
  SetupFolder f;
  const fs::path sample = fs::path(WYX_SOURCE_DIR) / "examples/sample";
  fs::copy(sample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  const fs::path setup = f.Build(ReadBytes(sample / "setup.wys"));
  EXPECT_EQ(ReadBytes(f.OutDir() / "setup.msi"), ReadBytes(f.SourceDir() / "keyrook.msi"));
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["OSLEVEL"], "SEVEN");
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Program Files\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["NEEDED"], "4096");
  EXPECT_TRUE(r.journal.empty());
  EXPECT_EQ(StartupTags(f.ReadTrace()), kFullRunTags);
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyx", 0), 0u) << name;
}

}  // namespace
}  // namespace wyx::e2e
