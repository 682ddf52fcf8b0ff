// Whole-program runs that install a real package built by wyxpack: the first installation into
// a folder of the script's choice with everything it registers, the cached engine's maintenance
// and removal, advertising, and the bad packages and folders that must leave nothing registered.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/msi/msi.h"
#include "platform/msi/patches/patch.h"
#include "platform/msi/products/product_store.h"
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
  // The same product's newer revision (2.5.2, kNewRevision) built in a folder of its own and run
  // silently on this machine.
  static constexpr const char* kNewRevision = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}";
  RunResult UpgradeToNewerRevision() {
    SetupFolder u;
    u.WriteFile("support/readme.txt", "support file\n");
    fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark2.msi", u.SourceDir() / "tollmark.msi");
    std::string header = Header("2.5.2");
    header.replace(header.find(kRevision), std::string(kRevision).size(), kNewRevision);
    const fs::path newer = u.Build(header + "package \"tollmark.msi\"\n" + kScript);
    RunOptions env;
    env.env = {{"WYX_ROOT", f.RootDir().string()}};
    return u.Run(newer, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"}, env);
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

// Passwords preset on the command line show nowhere in the trace (its installer header and the
// installer's own log) nor in the variables dump: CMDLINE carries them masked.
TEST_F(InstallRun, PasswordPresetsOfTheCommandLineAreMaskedInTheTraceAndTheDump) {
  Build();
  RunResult r = f.Run(setup, {"/s", "PASSWORD=Sekr3tCmd1", "ADMINPASSWORD=Pw2AdminQ", "/l=" + f.TracePath().string(),
                              "TARGETDIR=C:\\Custom\\Tollmark\\"});
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;
  const std::string trace = ReadBytes(f.TracePath());
  ASSERT_FALSE(trace.empty());
  for (const std::string secret : {"Sekr3tCmd1", "Pw2AdminQ"}) {
    std::string wide;
    for (char ch : secret) wide += {ch, '\0'};
    EXPECT_EQ(trace.find(wide), std::string::npos) << secret;
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
    EXPECT_EQ(ReadBytes(f.Dir() / "variables.txt").find(secret), std::string::npos) << secret;
  }
  std::string masked;
  for (char ch : std::string("PASSWORD=********** ADMINPASSWORD=**********")) masked += {ch, '\0'};
  EXPECT_NE(trace.find(masked), std::string::npos);
  EXPECT_EQ(r.variables["CMDLINE"].find("/s PASSWORD=********** ADMINPASSWORD=********** /l="), 0u)
      << r.variables["CMDLINE"];
  EXPECT_EQ(r.variables.count("PASSWORD"), 0u);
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

// A cache setup's folder is the distributed setup: running it changes nothing there, so the
// same folder installs on a second machine, and a read-only one installs at all.
TEST_F(InstallRun, ACacheSetupsFolderInstallsOnMachineAfterMachineUnchanged) {
  Build(Header() + "run-mode 2\n");
  // Every entry of the setup folder with its bytes and mode.
  auto snapshot = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(f.OutDir())) {
      const std::string mode = " mode " + std::to_string(static_cast<int>(fs::status(e.path()).permissions()));
      out[fs::relative(e.path(), f.OutDir()).string()] = (e.is_directory() ? "folder" : ReadBytes(e.path())) + mode;
    }
    return out;
  };
  const auto before = snapshot();
  ASSERT_TRUE(before.count("data/mergemod/" + std::string(kProduct))) << "the product marker";
  for (const char* machine : {"root2", "root3"}) {
    fs::create_directories(f.Dir() / machine);
    std::ofstream(f.Dir() / machine / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\n";
  }
  auto installOn = [&](const char* machine) {
    RunOptions env;
    if (*machine) env.env = {{"WYX_ROOT", (f.Dir() / machine).string()}};
    RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"}, env);
    EXPECT_EQ(r.exitCode, 0) << machine << r.stderrText;
    EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << machine << ": " << r.variables["LASTERROR"];
    const fs::path root = *machine ? f.Dir() / machine : f.RootDir();
    EXPECT_EQ(ReadBytes(root / "drive_c/Custom/Tollmark/app.txt"), "Tollmark 2.5.1\n") << machine;
    EXPECT_EQ(snapshot(), before) << "after the install on " << (*machine ? machine : "the first machine");
  };
  installOn("");
  installOn("root2");
  // A setup on a medium that cannot be written to: every folder and file read-only.
  for (const auto& e : fs::recursive_directory_iterator(f.OutDir()))
    fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  fs::permissions(f.OutDir(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto readOnly = snapshot();
  RunOptions env;
  env.env = {{"WYX_ROOT", (f.Dir() / "root3").string()}};
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"}, env);
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(ReadBytes(f.Dir() / "root3/drive_c/Custom/Tollmark/app.txt"), "Tollmark 2.5.1\n");
  EXPECT_EQ(snapshot(), readOnly);
  fs::permissions(f.OutDir(), fs::perms::owner_write, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(f.OutDir()))
    if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
}

// A setup of a newer revision of the installed product: the bootstrap finds the older package
// code installed, and the install takes the product to the new version, registered for the new
// revision's cached engine.
TEST_F(InstallRun, AnUpgradeToANewerRevision) {
  Build();
  Install();
  RunResult r = UpgradeToNewerRevision();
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

// The upgrade takes the cache of the revision it replaced away once the new one is registered:
// no key names the old folder any more, and the removal then leaves no cache at all.
TEST_F(InstallRun, AnUpgradeTakesTheReplacedRevisionsCacheAway) {
  Build();
  Install();
  ASSERT_TRUE(fs::exists(Cache() / "setup.dat"));
  RunResult r = UpgradeToNewerRevision();
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  const fs::path newCache = f.RootDir() / "drive_c/Users/tester/AppData/Local" / kNewRevision;
  EXPECT_TRUE(fs::exists(newCache / "setup"));
  EXPECT_FALSE(fs::exists(Cache())) << "the replaced revision's cache";

  RunResult removal = f.Run(newCache / "setup", {"/s", "REMOVE=TRUE"});
  EXPECT_EQ(removal.variables["RESULT"], "COMPLETE") << removal.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(newCache));
  EXPECT_FALSE(fs::exists(Cache()));
  EXPECT_EQ(ProductState(), msi::INSTALLSTATE_UNKNOWN);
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

// The processes `pid` started (its threads' children).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) out.push_back(child);
  }
  return out;
}

// Gone, or a zombie that only waits for whoever inherited it.
bool ProcessGone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || line.compare(end, 3, ") Z") == 0;
}

// Waits (bounded) for `done`; false when it never came.
template <class F>
bool Await(F done) {
  for (int i = 0; i < 12000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The engine is killed while its executor hangs at the end of the install, with the product
// already registered next to its rollback file. Alone, its executor sees its run gone, stops and
// rolls back; killed together with it (frozen first, so that it cannot), the next run's start
// undoes the call before it decides between first installation and maintenance. Either way the
// next run is a first installation and succeeds.
TEST_F(InstallRun, AKilledRunIsRolledBackAndTheNextRunInstalls) {
  Build();
  for (bool executorKilledToo : {false, true}) {
    SCOPED_TRACE(executorKilledToo ? "engine and executor killed" : "engine killed");
    pid_t executor = -1;
    RunOptions options;
    options.env = {{"WYX_MSI_EXECUTOR_FAULT", "hang@InstallFinalize"}};
    options.whileRunning = [&](pid_t engine) {
      const bool registered = Await([&] { return ProductState() == msi::INSTALLSTATE_DEFAULT; });
      for (pid_t child : ChildrenOf(engine)) {
        std::ifstream comm(fs::path("/proc") / std::to_string(child) / "comm");
        std::string name;
        comm >> name;
        if (name == "wyxmsiexec") executor = child;
      }
      if (!registered || executor <= 0) {
        ADD_FAILURE() << "the install never got to its end";
        ::kill(engine, SIGKILL);
        return;
      }
      if (executorKilledToo) ::kill(executor, SIGSTOP);
      ::kill(engine, SIGKILL);
      if (executorKilledToo) ::kill(executor, SIGKILL);
    };
    RunResult killed = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"}, options);
    EXPECT_EQ(killed.status, -1);
    ASSERT_GT(executor, 0);
    ASSERT_TRUE(Await([&] { return ProcessGone(executor); }));
    if (!executorKilledToo) {
      // The executor undid its call before it ended.
      EXPECT_NE(ProductState(), msi::INSTALLSTATE_DEFAULT);
      EXPECT_FALSE(fs::exists(Installed() / "app.txt"));
      for (const auto& e : fs::directory_iterator(f.RootDir()))
        EXPECT_NE(e.path().filename().string().rfind("msi-work.", 0), 0u) << e.path();
    }

    RunResult next = Install();
    EXPECT_EQ(next.variables["MAINTENANCE"], "FALSE");
    EXPECT_TRUE(fs::exists(Installed() / "app.txt"));
    RunResult removed = f.Run(Cache() / "setup", {"/s", "REMOVE=TRUE"});
    ASSERT_EQ(removed.variables["RESULT"], "COMPLETE") << removed.variables["LASTERROR"];
    ExpectNothingRegistered();
  }
}

}  // namespace
}  // namespace wyx::e2e
