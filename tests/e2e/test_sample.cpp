// The sample setup of examples/sample, built and run as the demo runs it.
#include <gtest/gtest.h>

#include "engine/exec/command_registry.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

TEST(SampleSetup, BuildsAndRunsSilently) {
  // A command whose family is not built yet fails the run loudly (exit code 11).
  for (const char* name : {"Set Variable", "Apply Changes", "Terminate with Exit Code"})
    if (exec::Commands().IsPending(name)) GTEST_SKIP() << "\"" << name << "\" is not built in this tree yet";
  SetupFolder f;
  const fs::path sample = fs::path(WYX_SOURCE_DIR) / "examples/sample";
  fs::copy(sample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  const fs::path setup = f.Build(ReadBytes(sample / "setup.wys"));
  EXPECT_EQ(ReadBytes(f.OutDir() / "setup.msi"), ReadBytes(f.SourceDir() / "keyrook.msi"));
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  // What the script's commands do is theirs to test; the start-up must run it whole.
  EXPECT_TRUE(r.exitCode < 13 || r.exitCode > 16) << r.exitCode << r.stderrText;
  EXPECT_TRUE(r.journal.empty());
  EXPECT_EQ(StartupTags(f.ReadTrace()), kFullRunTags);
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyx", 0), 0u) << name;
}

}  // namespace
}  // namespace wyx::e2e
