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
  EXPECT_TRUE(r.journal.empty());
  const std::vector<std::string> trace = f.ReadTrace();
  const std::size_t run = TagIndex("  <RunScript>") + 1;
  ASSERT_GE(trace.size(), kFullRunTags.size());
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + run), FirstTags(run));
  EXPECT_EQ(std::vector<std::string>(trace.end() - (kFullRunTags.size() - run), trace.end()),
            std::vector<std::string>(kFullRunTags.begin() + run, kFullRunTags.end()));
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyx", 0), 0u) << name;
}

}  // namespace
}  // namespace wyx::e2e
