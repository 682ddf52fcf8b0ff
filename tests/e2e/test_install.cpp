// Whole-program runs that install a real package built by wyxpack: the first installation into
// a folder of the script's choice with everything it registers, the cached engine's maintenance
// and removal, advertising, and the bad packages and folders that must leave nothing registered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/msi/msi.h"
#include "platform/msi/patch.h"
#include "platform/msi/product_store.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

constexpr const char* kProduct = "{E2E0C0DE-1111-4222-8333-444455556666}";  // data/tollmark.wxs
constexpr const char* kRevision = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kIdentCache = "SOFTWARE\\Telvorin\\Quorvane\\Ident.Cache\\";

std::string Header(const std::string& version = "2.5.1") {
  return std::string("product-code \"") + kProduct + "\"\nrevision-code \"" + kRevision +
         "\"\ntitle \"Tollmark\"\ncompany \"Brenlow\"\nversion \"" + version + "\"\nsupport-folder \"support\"\n";
}

// Removes with REMOVE=TRUE, advertises with ADVERTISE=TRUE, else installs (or repairs).
const std::string kScript =
    "script\n"
    "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
    "If \"REMOVE\" \"0\" \"TRUE\"\n"
    "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
    "Else\n"
    "If \"ADVERTISE\" \"0\" \"TRUE\"\n"
    "Apply Changes \"\" \"RESULT\" \"FALSE\" \"FALSE\"\n"
    "Else\n"
    "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
    "End\n"
    "End\n";

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    wyx::win::DropTrailingCr(line);
    lines.push_back(line);
  }
  return lines;
}

class InstallRun : public ::testing::Test {
 protected:
  SetupFolder f;
  fs::path setup;

  void SetUp() override {
    // An ordinary user: the product goes into the user's cache and registry.
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
    f.WriteFile("support/readme.txt", "support file\n");
    fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  }
  void Build(const std::string& header = Header(), const std::string& script = kScript) {
    setup = f.Build(header + "package \"tollmark.msi\"\n" + script);
  }

  fs::path Cache() { return f.RootDir() / "drive_c/Users/tester/AppData/Local" / kRevision; }
  std::string CacheWin() { return std::string("C:\\Users\\tester\\AppData\\Local\\") + kRevision + "\\"; }
  fs::path Installed() { return f.RootDir() / "drive_c/Custom/Tollmark"; }

  std::optional<std::string> Reg(const std::string& key, const std::string& name) {
    win::Root root(f.RootDir());
    auto v = root.registry().GetValue(win::RootKey::CurrentUser, key, name);
    if (!v) return std::nullopt;
    if (auto s = v->AsString()) return *s;
    if (auto d = v->AsDword()) return std::to_string(*d);
    return std::nullopt;
  }
  bool KeyExists(win::RootKey hive, const std::string& key) {
    win::Root root(f.RootDir());
    return root.registry().KeyExists(hive, key);
  }
  int ProductState(const std::string& code = kProduct) {
    win::Root root(f.RootDir());
    msi::ProductStore store(root.registry(), root.profile());
    return store.MsiQueryProductState(code);
  }
  RunResult Install() {
    RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string(), "TARGETDIR=C:\\Custom\\Tollmark\\"});
    EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;
    return r;
  }
  // Nothing of the product is left: files, cache, registry, the installer's record.
  void ExpectNothingRegistered() {
    EXPECT_FALSE(Reg(std::string(kUninstall) + "Tollmark", "UninstallString"));
    for (auto hive : {win::RootKey::CurrentUser, win::RootKey::LocalMachine}) {
      EXPECT_FALSE(KeyExists(hive, std::string(kUninstall) + kProduct));
      EXPECT_FALSE(KeyExists(hive, std::string(kUninstall) + "Tollmark"));
      EXPECT_FALSE(KeyExists(hive, std::string(kIdentCache) + kProduct));
    }
    EXPECT_FALSE(fs::exists(Cache()));
  }
};

TEST_F(InstallRun, FirstInstallIntoTheChosenFolderRegistersTheProduct) {
  Build();
  // wyxpack's setup: the revision code as package code, the files loose under data\.
  EXPECT_TRUE(fs::exists(f.OutDir() / "data" / kProduct));
  EXPECT_TRUE(fs::exists(f.OutDir() / "data/Tollmark/app.txt"));
  RunResult r = Install();
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["MAINTENANCE"], "FALSE");
  EXPECT_EQ(ReadBytes(Installed() / "app.txt"), "Tollmark 2.5.1\n");
  EXPECT_EQ(ReadBytes(Installed() / "notes.txt"), "Notes of Tollmark\n");
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);

  const std::string entry = std::string(kUninstall) + "Tollmark";
  EXPECT_EQ(Reg(entry, "UninstallString"), "\"" + CacheWin() + "setup\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(Reg(entry, "DisplayName"), "Tollmark");
  EXPECT_EQ(Reg(entry, "DisplayIcon"), CacheWin() + "setup");
  EXPECT_EQ(Reg(entry, "Publisher"), "Brenlow");
  EXPECT_EQ(Reg(entry, "DisplayVersion"), "2.5.1");
  EXPECT_EQ(Reg(entry, "VersionMajor"), "2");
  EXPECT_EQ(Reg(entry, "VersionMinor"), "5");
  EXPECT_EQ(Reg(entry, "InstallLocation"), "C:\\Custom\\Tollmark\\");
  // The product code's entry names the cached engine by its own file name.
  EXPECT_EQ(Reg(std::string(kUninstall) + kProduct, "UninstallString"), CacheWin() + "setup");
  EXPECT_EQ(Reg(std::string(kIdentCache) + kProduct, ""), CacheWin());

  for (const char* name : {"setup", "setup.msi", "setup.res", "wyx.lib", "setup.dat", "setup.par", "setup.lnk",
                           "instance.dat", "wyxmsi.so", "wyxmsiexec", "wyxplug"})
    EXPECT_TRUE(fs::exists(Cache() / name)) << name;
  EXPECT_FALSE(fs::exists(Cache() / "__ad"));
  EXPECT_EQ(Lines(Cache() / "instance.dat"), (std::vector<std::string>{kProduct, kRevision, "Tollmark"}));
  // The property log in the run's order: the tracked line switched off at the start, then on
  // with its folder, then the installer's temporary folder.
  auto par = Lines(Cache() / "setup.par");
  ASSERT_GE(par.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(par.begin(), par.begin() + 7),
            (std::vector<std::string>{"A0000A001", "FALSE", "A0000A001", "TRUE", "P0000A001_1",
                                      "C:\\Custom\\Tollmark\\", "MSINTEMP"}));
  // Values a user typed stay the user's.
  for (const char* name : {"setup.par", "setup.dat"}) {
    struct stat st{};
    ASSERT_EQ(::stat((Cache() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(InstallRun, TheCachedEngineMaintainsAndRemovesTheProduct) {
  Build();
  Install();
  // The cached engine finds its own package installed: maintenance. A silent repair cannot ask
  // for the sources that the cache lacks.
  RunResult repair = f.Run(Cache() / "setup", {"/s"});
  EXPECT_EQ(repair.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(repair.variables["NEEDSUPGRADE"], "FALSE");
  EXPECT_EQ(repair.variables["RESULT"], "CANCEL");
  EXPECT_EQ(repair.variables["LASTERROR"], "Original setup sources required to complete operation, sources not found");

  // Interactive, the user points the browser at the setup's folder; the repair brings a deleted
  // file back, and the engine's copy onto itself leaves it whole.
  fs::remove(Installed() / "notes.txt");
  const auto engineSize = fs::file_size(Cache() / "setup");
  RunOptions answer;
  answer.answers = {"folder " + f.OutDir().string()};
  RunResult browsed = f.Run(Cache() / "setup", {}, answer);
  EXPECT_EQ(browsed.variables["RESULT"], "COMPLETE") << browsed.variables["LASTERROR"];
  EXPECT_TRUE(fs::exists(Installed() / "notes.txt"));
  EXPECT_EQ(fs::file_size(Cache() / "setup"), engineSize);
  bool asked = false;
  for (const auto& line : browsed.journal)
    if (line.kind == "FOLDERBROWSER" && !line.fields.empty())
      asked = line.fields[0] == "Please locate your original setup sources to continue operation";
  EXPECT_TRUE(asked);

  RunResult removal = f.Run(Cache() / "setup", {"/s", "REMOVE=TRUE", "MODIFY=FALSE"});
  EXPECT_EQ(removal.variables["RESULT"], "COMPLETE") << removal.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(Installed() / "app.txt"));
  EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
  ExpectNothingRegistered();
}

TEST_F(InstallRun, RemovalWithSaveDataKeepsTheCache) {
  Build();
  Install();
  RunResult removal = f.Run(Cache() / "setup", {"/s", "REMOVE=TRUE", "SAVEDATA=TRUE"});
  EXPECT_EQ(removal.variables["RESULT"], "COMPLETE");
  EXPECT_TRUE(fs::exists(Cache() / "setup.dat"));
  EXPECT_FALSE(Reg(std::string(kUninstall) + "Tollmark", "UninstallString"));
  EXPECT_FALSE(KeyExists(win::RootKey::CurrentUser, std::string(kIdentCache) + kProduct));
}

TEST_F(InstallRun, AdvertiseThenInstall) {
  Build();
  RunResult ad = f.Run(setup, {"/s", "ADVERTISE=TRUE", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  EXPECT_EQ(ad.variables["RESULT"], "COMPLETE") << ad.variables["LASTERROR"];
  EXPECT_TRUE(fs::is_directory(Cache() / "__ad"));
  EXPECT_FALSE(fs::exists(Installed() / "app.txt"));
  RunResult r = Install();
  EXPECT_TRUE(fs::exists(Installed() / "app.txt"));
  EXPECT_FALSE(fs::exists(Cache() / "__ad"));
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
}

TEST_F(InstallRun, ANonNumericVersionPartGivesZero) {
  Build(Header("2.x.1"));
  Install();
  EXPECT_EQ(Reg(std::string(kUninstall) + "Tollmark", "VersionMajor"), "2");
  EXPECT_EQ(Reg(std::string(kUninstall) + "Tollmark", "VersionMinor"), "0");
}

TEST_F(InstallRun, ACacheFolderThatCannotBeMadeRegistersNothing) {
  Build();
  fs::create_directories(Cache().parent_path());
  std::ofstream(Cache()) << "a file where the cache folder goes";
  RunResult r = Install();
  EXPECT_TRUE(fs::exists(Installed() / "app.txt"));  // the installer did its part
  EXPECT_FALSE(Reg(std::string(kUninstall) + "Tollmark", "UninstallString"));
  EXPECT_FALSE(KeyExists(win::RootKey::CurrentUser, std::string(kIdentCache) + kProduct));
  // The trace says why (UTF-16LE; the installer's own log lies between its lines).
  std::string wide;
  for (char ch : std::string("cannot be created: the product is not registered")) wide += {ch, '\0'};
  EXPECT_NE(ReadBytes(f.TracePath()).find(wide), std::string::npos);
}

// Bad packages and folders: the run reports ERROR with the installer's text and registers
// nothing.
TEST_F(InstallRun, BadInputRegistersNothing) {
  struct Case {
    const char* name;
    std::string package;  // what the setup's package is ("" keeps the real one)
    std::string target;
  };
  const std::vector<Case> cases = {
      {"damaged package", "not a package database", "C:\\Custom\\Tollmark\\"},
      {"target through a file", "", "C:\\Blocked\\Tollmark\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupFolder g;
    fs::create_directories(g.RootDir() / "drive_c");
    std::ofstream(g.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\n";
    std::ofstream(g.RootDir() / "drive_c/Blocked") << "a file, not a folder";
    g.WriteFile("support/readme.txt", "x\n");
    if (c.package.empty()) fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", g.SourceDir() / "tollmark.msi");
    else g.WriteFile("tollmark.msi", c.package);
    fs::path s = g.Build(Header() + "package \"tollmark.msi\"\n" + kScript);
    RunResult r = g.Run(s, {"/s", "TARGETDIR=" + c.target});
    EXPECT_EQ(r.variables["RESULT"], "ERROR");
    EXPECT_FALSE(r.variables["LASTERROR"].empty());
    win::Root root(g.RootDir());
    EXPECT_FALSE(root.registry().KeyExists(win::RootKey::CurrentUser, std::string(kUninstall) + "Tollmark"));
    EXPECT_FALSE(root.registry().KeyExists(win::RootKey::CurrentUser, std::string(kIdentCache) + kProduct));
    EXPECT_FALSE(fs::exists(g.RootDir() / "drive_c/Users/tester/AppData/Local" / kRevision));
  }
}

TEST_F(InstallRun, APatchOfTheInstalledProduct) {
  // A patch setup for the same product, its sources marked beside it.
  SetupFolder p;
  std::string error;
  const fs::path patch = p.SourceDir() / "tollmark.msp";
  fs::create_directories(p.SourceDir());
  win::Root machine(f.RootDir());
  ASSERT_EQ(msi::CreatePatch(machine.files(), (fs::path(WYX_E2E_PACKAGES) / "tollmark.msi").string(),
                             (fs::path(WYX_E2E_PACKAGES) / "tollmark2.msi").string(), patch.string(), error),
            0u)
      << error;
  p.WriteFile("support/readme.txt", "x\n");
  fs::path patchSetup = p.Build(Header() + "package \"tollmark.msp\"\nscript\nApply Patch \"RESULT\"\n");
  fs::create_directories(p.OutDir() / "data");
  std::ofstream(p.OutDir() / "data" / kProduct);

  // Before the product is installed the patch has no target.
  RunOptions env;
  env.env = {{"WYX_ROOT", f.RootDir().string()}};
  Build();
  RunResult early = p.Run(patchSetup, {"/s"}, env);
  EXPECT_EQ(early.variables["RESULT"], "ERROR");
  EXPECT_FALSE(early.variables["LASTERROR"].empty());

  Install();
  // The same patch made for another product finds no target either, with this one installed,
  // and changes nothing of it.
  SetupFolder q;
  fs::create_directories(q.SourceDir());
  fs::copy_file(patch, q.SourceDir() / "tollmark.msp");
  {
    msi::PMSIHANDLE db;
    ASSERT_EQ(msi::MsiOpenDatabase((q.SourceDir() / "tollmark.msp").string(), msi::MSIDBOPEN_TRANSACT, &db), msi::ERROR_SUCCESS);
    msi::PMSIHANDLE summary;
    ASSERT_EQ(msi::MsiGetSummaryInformation(db, "", 1, &summary), msi::ERROR_SUCCESS);
    ASSERT_EQ(msi::MsiSummaryInfoSetProperty(summary, msi::PID_TEMPLATE, msi::VT_LPSTR, 0, 0,
                                             "{0BADC0DE-1111-4222-8333-444455556666}"),
              msi::ERROR_SUCCESS);
    ASSERT_EQ(msi::MsiSummaryInfoPersist(summary), msi::ERROR_SUCCESS);
    ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
  }
  q.WriteFile("support/readme.txt", "x\n");
  fs::path otherSetup = q.Build(Header() + "package \"tollmark.msp\"\nscript\nApply Patch \"RESULT\"\n");
  fs::create_directories(q.OutDir() / "data");
  std::ofstream(q.OutDir() / "data" / kProduct);
  RunResult other = q.Run(otherSetup, {"/s"}, env);
  EXPECT_EQ(other.variables["RESULT"], "ERROR");
  EXPECT_EQ(other.variables["LASTERROR"], early.variables["LASTERROR"]);
  EXPECT_EQ(ReadBytes(Installed() / "app.txt"), "Tollmark 2.5.1\n");

  RunResult r = p.Run(patchSetup, {"/s"}, env);
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(Installed() / "app.txt"), "Tollmark 2.5.2\n");
}

// A web or cache setup (RunMode 2): "OFFLINE\" is the setup's data copied into the product
// cache before the installer runs, so the installed product's sources stay in the cache and a
// repair from there needs no folder of the user's.
TEST_F(InstallRun, ACacheSetupCopiesItsDataIntoTheCacheBeforeTheInstall) {
  Build(Header() + "run-mode 2\n");
  RunResult r = Install();
  EXPECT_EQ(ReadBytes(Installed() / "app.txt"), "Tollmark 2.5.1\n");
  EXPECT_EQ(ReadBytes(Cache() / "Tollmark/app.txt"), "Tollmark 2.5.1\n");
  EXPECT_TRUE(fs::exists(Cache() / kProduct));
  EXPECT_TRUE(fs::exists(Cache() / "OFFLINE" / kRevision)) << "the block is complete";

  fs::remove(Installed() / "notes.txt");
  fs::remove_all(f.OutDir());
  RunResult repair = f.Run(Cache() / "setup", {"/s"});
  EXPECT_EQ(repair.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(repair.variables["RESULT"], "COMPLETE") << repair.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(Installed() / "notes.txt"), "Notes of Tollmark\n");
}

// A setup of a newer revision of the installed product: the bootstrap finds the older package
// code installed, and the install takes the product to the new version, registered for the new
// revision's cached engine.
TEST_F(InstallRun, AnUpgradeToANewerRevision) {
  Build();
  Install();
  constexpr const char* kNewRevision = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}";
  SetupFolder u;
  u.WriteFile("support/readme.txt", "support file\n");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark2.msi", u.SourceDir() / "tollmark.msi");
  std::string header = Header("2.5.2");
  header.replace(header.find(kRevision), std::string(kRevision).size(), kNewRevision);
  fs::path newer = u.Build(header + "package \"tollmark.msi\"\n" + kScript);
  RunOptions env;
  env.env = {{"WYX_ROOT", f.RootDir().string()}};
  RunResult r = u.Run(newer, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"}, env);
  EXPECT_EQ(r.variables["NEEDSUPGRADE"], "TRUE");
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(Installed() / "app.txt"), "Tollmark 2.5.2\n");
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
  const std::string newCache = std::string("C:\\Users\\tester\\AppData\\Local\\") + kNewRevision + "\\";
  EXPECT_EQ(Reg(std::string(kUninstall) + "Tollmark", "DisplayVersion"), "2.5.2");
  EXPECT_EQ(Reg(std::string(kUninstall) + "Tollmark", "UninstallString"), "\"" + newCache + "setup\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(Reg(std::string(kIdentCache) + kProduct, ""), newCache);
  EXPECT_TRUE(fs::exists(f.RootDir() / "drive_c/Users/tester/AppData/Local" / kNewRevision / "setup.msi"));
}

TEST_F(InstallRun, TransformInstanceInstallsASecondInstance) {
  Build(Header(), "script\nTransform Instance\n" + kScript.substr(std::string("script\n").size()));
  Install();
  // The same setup again: the product is there, so the run may make a new instance of it.
  RunResult second = f.Run(setup, {"/s", "TARGETDIR=C:\\Second\\Tollmark\\"});
  // (The bootstrap of the new codes finds no installed product: NEWINSTANCE reads FALSE again.)
  EXPECT_EQ(second.variables["RESULT"], "COMPLETE") << second.variables["LASTERROR"];
  const std::string code = second.variables["PRODUCTCODE"];
  EXPECT_NE(code, kProduct);
  EXPECT_EQ(ProductState(code), msi::INSTALLSTATE_DEFAULT);
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_DEFAULT);
  EXPECT_TRUE(fs::exists(f.RootDir() / "drive_c/Second/Tollmark/app.txt"));
  EXPECT_TRUE(fs::exists(Installed() / "app.txt"));
  EXPECT_TRUE(Reg(std::string(kUninstall) + code, "UninstallString"));
}

}  // namespace
}  // namespace wyx::e2e
