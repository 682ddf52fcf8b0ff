// Whole-program runs of the bootstrap: a first installation, a maintenance run of the engine
// copy in the product cache, and an upgrade of an installed product with another package code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

constexpr const char* kProduct = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";   // SetupFolder::Header()
constexpr const char* kRevision = "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}";
constexpr const char* kOldRevision = "{0D1C2B3A-4F5E-4D6C-8B7A-998877665544}";

const std::string kScript =
    "script\n"
    "Define Component \"Main\" \"TRUE\" \"The program\"\n"
    "Define Component \"Docs\" \"FALSE\" \"Manuals\"\n"
    "Get Component State \"Main\" \"MAINSTATE\"\n"
    "Get Component State \"Docs\" \"DOCSSTATE\"\n"
    "Get Component Space \"\" \"SPACE\"\n";

// A state file as an installation leaves it: Docs chosen, a remembered serial number.
std::string InstalledState(const std::string& target) {
  std::string text;
  for (const char* line : {"ZELK-PREDEF-COMPONENT", "Main", "Docs", "$", "TRUE", "TRUE", "TRUE", "$", "$", "$", "$",
                           "ZELK-PREDEF-COMPONENT", "100", "Main", "1000", "Docs", "200", "$"})
    text += std::string(line) + "\r\n";
  text += target + "\r\nFALSE\r\nKeyrook\r\n\r\nSERIAL\r\nKR-2010\r\nZELK64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n";
  return text;
}

class CacheRun : public ::testing::Test {
 protected:
  SetupFolder f;
  fs::path setup;

  void SetUp() override {
    // An ordinary user, so the product goes into the user's own cache.
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("pkg.msi", "not really a database");
    setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" + extraHeader +
                    "component-size \"ZELK-PREDEF-COMPONENT\" 100\ncomponent-size \"Main\" 1000\n"
                    "component-size \"Docs\" 200\n" + kScript + extraScript);
  }

  fs::path UserCache() { return f.RootDir() / "drive_c/Users/tester/AppData/Local"; }
  std::string UserCacheWin() { return "C:\\Users\\tester\\AppData\\Local\\"; }

  void Register(const std::string& packageCode) {
    win::Root root(f.RootDir());
    msi::ProductStore store(root.registry(), root.profile());
    msi::ProductRegistration p;
    p.ProductCode = kProduct;
    p.PackageCode = packageCode;
    p.ProductName = "Keyrook";
    p.ProductVersion = "1.0.0";
    p.PerMachine = false;
    store.RegisterProduct(p);
  }

  // The setup's files copied into a cache folder, as the registration after an installation
  // leaves them.
  fs::path FillCache(const std::string& revision) {
    fs::path cache = UserCache() / revision;
    fs::create_directories(cache);
    for (const char* name : {"setup", "setup.res", "setup.msi", "wyx.lib"})
      fs::copy_file(f.OutDir() / name, cache / name, fs::copy_options::overwrite_existing);
    std::ofstream(cache / "setup.dat", std::ios::binary) << InstalledState("D:\\Keyrook\\");
    return cache;
  }

  std::string extraHeader;
  std::string extraScript;
};

TEST_F(CacheRun, FirstInstallation) {
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  auto& v = r.variables;
  EXPECT_EQ(v["PRODUCTCODE"], kProduct);
  EXPECT_EQ(v["REVISIONCODE"], kRevision);
  EXPECT_EQ(v["MAINTENANCE"], "FALSE");
  EXPECT_EQ(v["NEEDSUPGRADE"], "FALSE");
  EXPECT_EQ(v["NEWINSTANCE"], "FALSE");
  EXPECT_EQ(v["ALLUSERS"], "FALSE");
  EXPECT_EQ(v["TARGETDIR"], "C:\\Users\\tester\\Keyrook\\");
  EXPECT_EQ(v["STARTMENU"], "Keyrook");
  EXPECT_EQ(v["ENGINECACHE"], UserCacheWin() + kRevision + "\\");
  EXPECT_EQ(v["UNINSTALLLINK"], UserCacheWin() + kRevision + "\\setup");
  EXPECT_EQ(v["MAINSTATE"], "TRUE");
  EXPECT_EQ(v["DOCSSTATE"], "FALSE");
  EXPECT_EQ(v["SPACE"], "1100");  // the predefined component and Main
  EXPECT_FALSE(fs::exists(UserCache() / kRevision));  // nothing was installed, nothing cached
}

TEST_F(CacheRun, MaintenanceFromTheCache) {
  fs::path cache = FillCache(kRevision);
  std::ofstream(cache / "instance.dat", std::ios::binary)
      << kProduct << "\r\n" << kRevision << "\r\nKeyrook\r\n";
  Register(kRevision);
  RunResult r = f.Run(cache / "setup", {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  auto& v = r.variables;
  EXPECT_EQ(v["MAINTENANCE"], "TRUE");
  EXPECT_EQ(v["NEEDSUPGRADE"], "FALSE");
  EXPECT_EQ(v["NEWINSTANCE"], "FALSE");  // started from the cache
  EXPECT_EQ(v["TARGETDIR"], "D:\\Keyrook\\");
  EXPECT_EQ(v["SERIAL"], "KR-2010");
  EXPECT_EQ(v["DOCSSTATE"], "TRUE");  // the installed selection
  EXPECT_EQ(v["SPACE"], "0");         // nothing more to install
  // The end of the run saved the remembered variables, component part unchanged.
  std::ifstream in(cache / "setup.dat", std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, InstalledState("D:\\Keyrook\\"));
}

TEST_F(CacheRun, FreshSetupOfAnInstalledProductOffersANewInstance) {
  FillCache(kRevision);
  Register(kRevision);
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(r.variables["NEWINSTANCE"], "TRUE");
}

TEST_F(CacheRun, UpgradeOfAnotherPackageCode) {
  Register(kOldRevision);
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  auto& v = r.variables;
  EXPECT_EQ(v["NEEDSUPGRADE"], "TRUE");
  EXPECT_EQ(v["MAINTENANCE"], "FALSE");
  EXPECT_EQ(v["NEWINSTANCE"], "TRUE");
  EXPECT_EQ(v["TARGETDIR"], "C:\\Users\\tester\\Keyrook\\");
  EXPECT_EQ(v.count("SERIAL"), 0u);  // the old selection stays unless the setup asks for it
}

class CacheRunRemembering : public CacheRun {
 protected:
  void SetUp() override {
    extraScript = "Set Component State \"Docs\" \"FALSE\"\nSet Variable \"EDITION$ZELK$ZELK$TRUE\" \"Pro\"\n";
    CacheRun::SetUp();
  }
};

// The end of a maintenance run saves the state file without its component part: the changed
// selection is not saved, the remembered variables are.
TEST_F(CacheRunRemembering, MaintenanceSavesTheRememberedVariables) {
  fs::path cache = FillCache(kRevision);
  std::ofstream(cache / "instance.dat", std::ios::binary) << kProduct << "\r\n" << kRevision << "\r\nKeyrook\r\n";
  Register(kRevision);
  RunResult r = f.Run(cache / "setup", {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  std::ifstream in(cache / "setup.dat", std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  std::string expected = InstalledState("D:\\Keyrook\\");
  expected.replace(expected.find("ZELK64WOW"), 0, "EDITION\r\nPro\r\n");
  EXPECT_EQ(saved, expected);
}

class CacheRunLoadOldData : public CacheRun {
 protected:
  void SetUp() override {
    extraHeader = "compiler-variable LOADOLDDATA \"TRUE\"\n";
    CacheRun::SetUp();
  }
};

TEST_F(CacheRunLoadOldData, UpgradeTakesTheOldSelection) {
  fs::path old = FillCache(kOldRevision);
  std::ofstream(old / "setup.par") << "";
  {
    win::Root root(f.RootDir());
    root.registry().SetValue(win::RootKey::CurrentUser, std::string("SOFTWARE\\Telvorin\\Quorvane\\Ident.Cache\\") + kProduct,
                             "", win::RegValue::Sz(UserCacheWin() + kOldRevision + "\\"));
  }
  Register(kOldRevision);
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  auto& v = r.variables;
  EXPECT_EQ(v["NEEDSUPGRADE"], "TRUE");
  EXPECT_EQ(v["MAINTENANCE"], "FALSE");
  EXPECT_EQ(v["SERIAL"], "KR-2010");
  EXPECT_EQ(v["TARGETDIR"], "D:\\Keyrook\\");
  EXPECT_EQ(v["DOCSSTATE"], "TRUE");
  EXPECT_EQ(v["SPACE"], "1300");  // a new installation of the old selection, with the new sizes
  // The new revision's cache root is not the old revision's folder.
  EXPECT_EQ(v["ENGINECACHE"], UserCacheWin() + kRevision + "\\");
}

}  // namespace
}  // namespace wyx::e2e
