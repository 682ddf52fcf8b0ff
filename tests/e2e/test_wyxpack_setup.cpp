// wyxpack's setup files beside the engine copy: the resource archive, the package, wyx.lib.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

TEST(WyxpackSetup, PlacesArchivePackageAndLibraryBesideTheEngine) {
  SetupFolder f;
  f.WriteFile("files/a.txt", "alpha");
  f.WriteFile("files/deep/b.txt", "beta");
  f.WriteFile("update.MSP", "patch");
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"files\"\npackage \"update.MSP\"\nscript\n",
                                 "product.exe");
  EXPECT_EQ(setup.filename(), "product.exe");
  EXPECT_EQ(ReadBytes(f.OutDir() / "product.msp"), "patch");  // ".msp" in any case makes a patch
  EXPECT_FALSE(fs::exists(f.OutDir() / "product.msi"));
  EXPECT_EQ(ReadBytes(f.OutDir() / "wyx.lib"), ReadBytes(WyxLibPath()));
  EXPECT_TRUE(fs::exists(f.OutDir() / "product.res"));
  // The engine finds all of it under the base name and unpacks the folder's tree.
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(StartupTags(f.ReadTrace()), kFullRunTags);
}

// Support files whose names leave ASCII are packed and unpacked, though both programs run in
// the "C" locale.
TEST(WyxpackSetup, SupportFilesMayHaveNamesOutsideAscii) {
  SetupFolder f;
  f.WriteFile("files/\xC3\x84rger.txt", "alpha");
  f.WriteFile("files/\xE6\x97\xA5\xE6\x9C\xAC/a.txt", "alpha");
  f.WriteFile("files/plain/b.txt", "beta");
  f.WriteFile("pkg.msi", "package");
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"files\"\npackage \"pkg.msi\"\nscript\n" +
                                 ScriptLine("Read from Text File", {"$SUPPORTDIR$plain\\b.txt", "LINE", "EOF"}));
  RunOptions options;
  options.unset = {"LANG", "LC_ALL", "LC_CTYPE"};
  RunResult r = f.Run(setup, {"/s"}, options);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["LINE"], "beta");
}

// The engine needs a rule file beside every designer file: wyxpack writes an empty one where
// the support folder has none, and keeps the folder's own whatever its letter case.
TEST(WyxpackSetup, EveryDesignerFileGetsARuleFile) {
  SetupFolder f;
  f.WriteFile("files/Welcome.dfm", "object Welcome: TPoolTemplate\nend\n");
  f.WriteFile("files/deep/Other.DFM", "object Other: TPoolTemplate\nend\n");
  f.WriteFile("files/Ruled.dfm", "object Ruled: TPoolTemplate\nend\n");
  f.WriteFile("files/Ruled.dfm.WYXF", "rules");
  f.WriteFile("files/notes.txt", "dfm");
  f.Build(SetupFolder::Header() + "support-folder \"files\"\nscript\n", "product.exe");
  EXPECT_EQ(ArchiveNames(f.OutDir() / "product.res"),
            (std::vector<std::string>{"Ruled.dfm", "Ruled.dfm.WYXF", "Welcome.dfm", "Welcome.dfm.wyxf", "deep/",
                                      "deep/Other.DFM", "deep/Other.DFM.wyxf", "notes.txt"}));
}

TEST(WyxpackSetup, RefusesLinksAndMissingFilesWithoutWritingAnything) {
  SetupFolder f;
  f.WriteFile("files/a.txt", "alpha");
  fs::create_symlink("/etc/passwd", f.SourceDir() / "files" / "link");
  EXPECT_THROW(f.Build(SetupFolder::Header() + "support-folder \"files\"\nscript\n"), std::runtime_error);
  fs::remove(f.SourceDir() / "files" / "link");
  EXPECT_THROW(f.Build(SetupFolder::Header() + "support-folder \"files\"\npackage \"missing.msi\"\nscript\n"),
               std::runtime_error);
  EXPECT_THROW(f.Build(SetupFolder::Header() + "support-folder \"nowhere\"\nscript\n"), std::runtime_error);
  // No engine copy and no half-written file (a writer's ".~wyx" temporary) is left; the archive of
  // the second try may stay.
  for (const auto& e : fs::directory_iterator(f.OutDir())) {
    EXPECT_NE(e.path().filename(), "setup");
    EXPECT_EQ(e.path().filename().string().find(".~wyx"), std::string::npos);
    EXPECT_EQ(e.path().filename().string().find("setup."), 0u) << e.path();
  }
}

}  // namespace
}  // namespace wyx::e2e
