// wyxpack's outputs: never one of its own inputs, never inside the support folder, and a missing
// output folder is created.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Fixture whose script names three inputs that a badly chosen output could overwrite: the script
// setup.wys itself, the included more.wys and the package pkg.msi. The support folder "files" is
// where no output may go.
class WyxpackOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    f.WriteFile("files/a.txt", "alpha");
    f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("more.wys", "Set Variable \"A\" \"B\"\n");
    // The script path is kept because every Pack call passes it as the first argument.
    source = f.WriteFile("setup.wys", SetupFolder::Header() +
                                          "support-folder \"files\"\npackage \"pkg.msi\"\nscript\ninclude \"more.wys\"\n");
  }
  // wyxLib defaults to the built library. A case passes the copy in the output folder instead, so
  // that the library input is also what output "setup" would write there as wyx.lib.
  RunResult Pack(const fs::path& out, const fs::path& wyxLib = WyxLibPath()) {
    return f.Run(WyxpackPath(), {source.string(), "-o", out.string(), "--engine", WyxstubPath().string(),
                                 "--wyx-lib", wyxLib.string()});
  }
  // Every file under the source folder with its content.
  std::map<std::string, std::string> Sources() {
    std::map<std::string, std::string> files;
    // Folders map to an empty string, so a new empty folder beside the sources also changes the
    // map and fails the comparison.
    for (const auto& e : fs::recursive_directory_iterator(f.SourceDir()))
      files[fs::relative(e.path(), f.SourceDir()).string()] = e.is_regular_file() ? ReadBytes(e.path()) : "";
    return files;
  }

  SetupFolder f;
  fs::path source;
};

TEST_F(WyxpackOutputs, RefusesAnOutputThatIsAnInputOrLiesInTheSupportFolder) {
  // The alias reaches setup.wys by a second path, so the refusal has to compare resolved paths and
  // not the text of the path.
  fs::create_directory_symlink(f.SourceDir(), f.Dir() / "alias");
  struct Case {
    const char* what;
    fs::path out;
    fs::path wyxLib;
    const char* message;
  } cases[] = {
      {"the script source", f.SourceDir() / "setup.wys", WyxLibPath(), "would overwrite the input"},
      {"the source through a linked folder", f.Dir() / "alias" / "setup.wys", WyxLibPath(), "would overwrite"},
      {"an included file", f.SourceDir() / "more.wys", WyxLibPath(), "would overwrite"},
      {"the package as <base>.msi", f.SourceDir() / "pkg", WyxLibPath(), "would overwrite"},
      {"the archive library", f.OutDir() / "setup", f.OutDir() / "wyx.lib", "would overwrite"},
      {"inside the support folder", f.SourceDir() / "files" / "setup", WyxLibPath(), "inside the support folder"},
      {"the support folder itself", f.SourceDir() / "files", WyxLibPath(), "inside the support folder"},
  };
  // For the package case, output base "pkg" would write pkg.msi beside it, which is the package
  // input itself.
  fs::create_directories(f.OutDir());
  fs::copy_file(WyxLibPath(), f.OutDir() / "wyx.lib");
  const auto before = Sources();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = Pack(c.out, c.wyxLib);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
    EXPECT_EQ(Sources(), before);  // nothing written beside the sources
  }
  // After all seven refusals the library copy is unchanged.
  EXPECT_EQ(ReadBytes(f.OutDir() / "wyx.lib"), ReadBytes(WyxLibPath()));
  // The output folder also holds nothing but that copy: no engine, archive or package from any
  // case.
  for (const auto& e : fs::directory_iterator(f.OutDir())) EXPECT_EQ(e.path().filename(), "wyx.lib");
}

TEST_F(WyxpackOutputs, CreatesAMissingOutputFolder) {
  // Two folder levels are missing before the output's base name.
  const fs::path out = f.Dir() / "new" / "deeper" / "setup";
  RunResult r = Pack(out);
  ASSERT_EQ(r.status, 0) << r.stderrText;
  // Base name "setup" puts the engine, its archive setup.res, the package as setup.msi and wyx.lib
  // in one folder.
  for (const char* name : {"setup", "setup.res", "setup.msi", "wyx.lib"}) EXPECT_TRUE(fs::exists(out.parent_path() / name)) << name;
  // The setup built there runs.
  RunResult run = f.Run(out, {"/s"});
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
}

}  // namespace
}  // namespace wyx::e2e
