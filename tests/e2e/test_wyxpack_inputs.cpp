// wyxpack's inputs: every path of the source resolved from the source's own folder however SOURCE
// is written, every package a wixl user builds, a damaged package refused without a crash, and
// a missing input named with the directive that names it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/msi/database/cabinet.h"
#include "platform/msi/msi.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

constexpr const char* kProduct = "{E2E0C0DE-1111-4222-8333-444455556666}";  // data/tollmark.wxs
constexpr const char* kRevision = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

std::string Header() {
  return std::string("product-code \"") + kProduct + "\"\nrevision-code \"" + kRevision +
         "\"\ntitle \"Tollmark\"\ncompany \"Brenlow\"\nversion \"2.5.1\"\n";
}

// Installs into C:\Custom\Tollmark\ unless REMOVE is TRUE (the script's lines after "script").
const std::string kScript =
    "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
    "If \"REMOVE\" \"0\" \"TRUE\"\n"
    "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
    "Else\n"
    "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
    "End\n";

// Runs wyxpack in `cwd` with `args`.
RunResult PackIn(SetupFolder& f, const fs::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", "cd \"$0\" && exec \"$@\"", cwd.string(), WyxpackPath().string()});
  return f.Run("/bin/sh", args);
}

int ProductState(SetupFolder& f) {
  win::Root root(f.RootDir());
  msi::ProductStore store(root.registry(), root.profile());
  return store.MsiQueryProductState(kProduct);
}

void OrdinaryUser(SetupFolder& f) {
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
}

// The same source, named in each of the ways a user may name it, from each working folder: the
// support folder (with its generated rule file and translations), the package, the Install
// Files sources and masks and the web block all come from the source's folder.
TEST(WyxpackInputs, EveryPathResolvesFromTheSourcesFolderHoweverSourceIsNamed) {
  SetupFolder f;
  f.WriteFile("support/Welcome.dfm", "object Welcome: TPoolTemplate\nend\n");
  f.WriteFile("notes.txt", "notes");
  f.WriteFile("docs/a.txt", "a");
  f.WriteFile("docs/b.txt", "b");
  f.WriteFile("payload/block.txt", "block");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  f.WriteFile("setup.wys", Header() +
                               "support-folder \"support\"\npackage \"tollmark.msi\"\n"
                               "web-block \"web1\" \"payload\"\nweb-mirror \"web1\" \"http://a.example/\"\n"
                               "default-language \"English\"\nlanguage \"English\"\nlanguage \"German\"\n"
                               "dialog-text \"German\" \"Welcome\" \"Welcome.dfm\" \"Willkommen\"\n"
                               "script\n"
                               "Install Files \"notes.txt\" \"FALSE\" \"$TARGETDIR$\"\n"
                               "Install Files \"docs\\*.*\" \"FALSE\" \"$TARGETDIR$\\docs\"\n");
  fs::create_directories(f.Dir() / "elsewhere");
  fs::create_directory_symlink(f.SourceDir(), f.Dir() / "alias");
  const struct {
    const char* what;
    fs::path cwd;
    std::string source;
  } cases[] = {
      {"bare", f.SourceDir(), "setup.wys"},
      {"./", f.SourceDir(), "./setup.wys"},
      {"../dir/", f.Dir() / "elsewhere", "../src/setup.wys"},
      {"absolute", "/", (f.SourceDir() / "setup.wys").string()},
      {"through a linked folder", f.Dir(), "alias/setup.wys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = f.Dir() / "out" / c.what;
    const RunResult r = PackIn(f, c.cwd, {c.source, "-o", (out / "setup").string()});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const auto names = ArchiveNames(out / "setup.res");
    ASSERT_TRUE(names);
    for (const char* name : {"Welcome.dfm", "Welcome.dfm.wyxf", "Tollmark.mtx"})
      EXPECT_NE(std::find(names->begin(), names->end(), name), names->end()) << name;
    EXPECT_EQ(ArchiveNames(out / "web1.7zip"), (std::vector<std::string>{"web1/", "web1/block.txt"}));
    std::vector<std::vector<std::string>> files = PackageRows(out / "setup.msi", "SELECT `FileName` FROM `File`");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::vector<std::string>>{{"a.txt"}, {"app.txt"}, {"b.txt"}, {"notes.txt"}, {"notes.txt"}}));
  }
}

// A setup built from its own folder with the bare script name installs and removes.
TEST(WyxpackInputs, ASetupBuiltWithTheBareScriptNameInstallsAndRemoves) {
  SetupFolder f;
  OrdinaryUser(f);
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("extra.txt", "extra");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  f.WriteFile("setup.wys", Header() + "support-folder \"support\"\npackage \"tollmark.msi\"\nscript\n" +
                               "Install Files \"extra.txt\" \"FALSE\" \"$TARGETDIR$\"\n" + kScript);
  const RunResult pack = PackIn(f, f.SourceDir(), {"setup.wys", "-o", "../out/setup"});
  ASSERT_EQ(pack.status, 0) << pack.stderrText;
  RunResult r = f.Run(f.OutDir() / "setup", {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(f.RootDir() / "drive_c/Custom/Tollmark/extra.txt"), "extra");
  r = f.Run(f.OutDir() / "setup", {"/s", "REMOVE=TRUE"});
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(f.RootDir() / "drive_c/Custom/Tollmark/extra.txt"));
  EXPECT_NE(ProductState(f), msi::INSTALLSTATE_DEFAULT);
}

// Packages of every shape wixl builds pack, install and remove: none of them needs File rows.
TEST(WyxpackInputs, EveryKindOfPackagePacksInstallsAndRemoves) {
  const std::string registry =
      "<Component Id=\"Reg\" Guid=\"E2E0C0DE-3333-4222-8333-444455556666\">"
      "<RegistryValue Root=\"HKCU\" Key=\"Software\\Brenlow\\Tollmark\" Name=\"Installed\" Type=\"integer\" "
      "Value=\"1\" KeyPath=\"yes\"/></Component>";
  auto file = [](const char* id, const char* disk) {
    return std::string("<Component Id=\"C") + id + "\" Guid=\"*\"><File Id=\"" + id + "\" Name=\"" + id +
           "\" Source=\"$(var.Files)/" + id + "\" DiskId=\"" + disk + "\" KeyPath=\"yes\"/></Component>";
  };
  const struct {
    const char* what;
    const char* compressed;
    std::string media, components, script;  // script: lines before kScript
    std::vector<const char*> installed;       // files under the target folder
  } cases[] = {
      {"registry rows only", "yes", "<Media Id=\"1\" Cabinet=\"c.cab\" EmbedCab=\"yes\"/>", registry, "", {}},
      {"tracked lines only", "yes", "<Media Id=\"1\" Cabinet=\"c.cab\" EmbedCab=\"yes\"/>", registry,
       "Write Registry \"1\" \"REG_SZ\" \"Software\\Brenlow\\Tracked\" \"Value\" \"set\"\n", {}},
      // wixl writes one cabinet a package; the tracked files' cabinet is a second one.
      {"its own cabinet and the tracked files' one", "yes", "<Media Id=\"1\" Cabinet=\"one.cab\" EmbedCab=\"yes\"/>",
       file("one.txt", "1"), "Install Files \"files\\two.txt\" \"FALSE\" \"$TARGETDIR$\"\n", {"one.txt", "two.txt"}},
      {"an external cabinet", "yes", "<Media Id=\"1\" Cabinet=\"ext.cab\" EmbedCab=\"no\"/>", file("one.txt", "1"), "",
       {"one.txt"}},
      {"uncompressed sources", "no", "<Media Id=\"1\"/>", file("one.txt", "1") + file("two.txt", "1"), "",
       {"one.txt", "two.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupFolder f;
    OrdinaryUser(f);
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("files/one.txt", "one");
    f.WriteFile("files/two.txt", "two");
    // Uncompressed sources lie in the package's source tree beside it.
    f.WriteFile("Tollmark/one.txt", "one");
    f.WriteFile("Tollmark/two.txt", "two");
    std::string refs;
    for (const char* id : {"Reg", "Cone.txt", "Ctwo.txt"})
      if (c.components.find(std::string("Id=\"") + id + "\"") != std::string::npos)
        refs += std::string("<ComponentRef Id=\"") + id + "\"/>";
    f.WriteFile("p.wxs",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">"
                "<Product Id=\"E2E0C0DE-1111-4222-8333-444455556666\" Name=\"Tollmark\" Language=\"1033\" "
                "Version=\"2.5.1\" Manufacturer=\"Brenlow\" UpgradeCode=\"E2E0C0DE-9999-4222-8333-444455556666\">"
                "<Package InstallerVersion=\"200\" Compressed=\"" + std::string(c.compressed) +
                    "\" InstallScope=\"perUser\"/>" + c.media +
                    "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"P0000A001_1\" Name=\"Tollmark\">" +
                    c.components + "</Directory></Directory><Feature Id=\"Complete\" Level=\"1\">" + refs +
                    "</Feature></Product></Wix>\n");
    RunResult wixl = f.Run("/bin/sh", {"-c", "cd \"$0\" && exec \"$@\"", f.SourceDir().string(), WYX_WIXL, "-D",
                                       "Files=files", "-o", "p.msi", "p.wxs"});
    ASSERT_EQ(wixl.status, 0) << wixl.stderrText;
    // wixl names an external cabinet but leaves it to the author to make.
    if (c.media.find("EmbedCab=\"no\"") != std::string::npos) {
      std::string error;
      ASSERT_TRUE(msi::detail::WriteCabinet(f.SourceDir() / "ext.cab", {{"one.txt", f.SourceDir() / "files/one.txt"}}, error))
          << error;
    }
    const fs::path setup =
        f.Build(Header() + "support-folder \"support\"\npackage \"p.msi\"\nscript\n" + c.script + kScript);
    RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
    EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
    EXPECT_EQ(ProductState(f), msi::INSTALLSTATE_DEFAULT);
    for (const char* name : c.installed)
      EXPECT_EQ(ReadBytes(f.RootDir() / "drive_c/Custom/Tollmark" / name), ReadBytes(f.SourceDir() / "files" / name))
          << name;
    r = f.Run(setup, {"/s", "REMOVE=TRUE"});
    EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
    EXPECT_NE(ProductState(f), msi::INSTALLSTATE_DEFAULT);
  }
}

// "*.*" (or a folder) takes the product's files only: never the script source and what it
// includes, the package, the support folder or a setup built into the source tree, even by an
// earlier build. A file named as it is still goes in.
TEST(WyxpackInputs, AMaskLeavesOutTheSetupsOwnSourcesAndOutputs) {
  SetupFolder f;
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("more.wys", "Comment \"included\"\n");
  f.WriteFile("product.txt", "product");
  f.WriteFile("sub/deeper.txt", "deeper");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  f.WriteFile("setup.wys", Header() + "support-folder \"support\"\npackage \"tollmark.msi\"\nscript\n"
                                      "include \"more.wys\"\n"
                                      "Install Files \"*.*\" \"TRUE\" \"$TARGETDIR$\"\n"
                                      "Install Files \"more.wys\" \"FALSE\" \"$TARGETDIR$\\named\"\n");
  for (int build = 1; build <= 2; ++build) {
    SCOPED_TRACE(build);
    const RunResult r = PackIn(f, f.SourceDir(), {"setup.wys", "-o", "built/setup"});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    auto files = PackageRows(f.SourceDir() / "built/setup.msi", "SELECT `FileName` FROM `File`");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::vector<std::string>>{
                         {"app.txt"}, {"deeper.txt"}, {"more.wys"}, {"notes.txt"}, {"product.txt"}}));
  }
}

// One damaged byte of the sample package makes the database library crash while it reads the
// package: wyxpack and the wyxdev commands read it in the installer's executor process, as the
// engine does, so only that read fails.
TEST(WyxpackInputs, ADamagedPackageIsRefusedWithoutACrash) {
  SetupFolder f;
  std::string bytes = ReadBytes(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi");
  ASSERT_GT(bytes.size(), 6233u);
  ASSERT_EQ(bytes[6233], '\0') << "the sample package's layout changed: find the byte again";
  bytes[6233] = 118;
  const fs::path damaged = f.WriteFile("damaged-open.msi", bytes);
  const fs::path source = f.WriteFile("setup.wys", Header() + "package \"damaged-open.msi\"\nscript\n");
  RunResult r = f.Run(WyxpackPath(), {source.string(), "-o", (f.OutDir() / "setup").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.stderrText.find("wyxpack: " + damaged.string() + ": is not a readable package ("), std::string::npos)
      << r.stderrText;
  EXPECT_TRUE(!fs::exists(f.OutDir()) || fs::is_empty(f.OutDir()));

  const std::string windows = "Z:" + damaged.string();
  r = f.Run(WyxdevPath(), {"msi", "info", windows});
  EXPECT_EQ(r.status, 1620 & 0xFF);  // the package is invalid
  EXPECT_NE(r.stderrText.find(windows + " is not a readable package ("), std::string::npos) << r.stderrText;
  r = f.Run(WyxdevPath(), {"msi", "install", "-q", windows});
  EXPECT_EQ(r.status, 1603 & 0xFF) << r.stderrText;
  // A sound package is read as before.
  r = f.Run("/bin/sh", {"-c", "exec \"$0\" \"$@\" 1>&2", WyxdevPath().string(), "msi", "info",
                        "Z:" + (fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.stderrText.find("ProductName=Keyrook"), std::string::npos) << r.stderrText;
}

// A missing input is named as missing, with the directive that names it; nothing is written.
TEST(WyxpackInputs, AMissingInputIsNamedWithItsDirective) {
  const struct {
    const char* what;
    std::string header;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"package", "package \"gone.msi\"\n", {}, "setup.wys:6: package \"gone.msi\": "},
      {"support folder", "support-folder \"gone\"\n", {}, "setup.wys:6: support-folder \"gone\": "},
      {"web block folder", "web-block \"web1\" \"gone\"\nweb-mirror \"web1\" \"http://a.example/\"\n", {},
       "setup.wys:6: web-block \"web1\": "},
      {"archive library", "", {"--wyx-lib", "/nowhere/wyx.lib"}, "the archive library (--wyx-lib): /nowhere/wyx.lib does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupFolder f;
    const fs::path source = f.WriteFile("setup.wys", Header() + c.header + "script\n");
    std::vector<std::string> args = {source.string(), "-o", (f.OutDir() / "setup").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = f.Run(WyxpackPath(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("does not exist"), std::string::npos) << r.stderrText;
    EXPECT_TRUE(!fs::exists(f.OutDir()) || fs::is_empty(f.OutDir()));
  }
}

// Without --wyx-lib the setup gets the build's archive library, and starts.
TEST(WyxpackInputs, TheBuildsArchiveLibraryIsTheDefault) {
  SetupFolder f;
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("pkg.msi", "MSI");
  const fs::path source = f.WriteFile("setup.wys", Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n");
  const RunResult pack = f.Run(WyxpackPath(), {source.string(), "-o", (f.OutDir() / "setup").string()});
  ASSERT_EQ(pack.status, 0) << pack.stderrText;
  EXPECT_EQ(ReadBytes(f.OutDir() / "wyx.lib"), ReadBytes(WyxLibPath()));
  EXPECT_EQ(f.Run(f.OutDir() / "setup", {"/s"}).exitCode, 0);
  // --help says which file that is.
  const RunResult help = f.Run("/bin/sh", {"-c", "exec \"$0\" --help 1>&2", WyxpackPath().string()});
  EXPECT_NE(help.stderrText.find(WyxLibPath().string()), std::string::npos) << help.stderrText;
}

}  // namespace
}  // namespace wyx::e2e
