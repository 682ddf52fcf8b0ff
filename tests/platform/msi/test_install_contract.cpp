// The executor held to the installer's contract on packages built by the test build: shared
// components and their clients, major upgrades through the Upgrade table, secrets kept out of
// the log and the cached package, the Uninstall entry's version and source paths, the per-user
// choice of ALLUSERS=2 and a removal whose cached package is gone. Each compares the machine
// (drive C: and the registry) before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "msi_fixture.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/registry.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kMachine = testing::kMachineCode;
constexpr const char* kShared = "{E0E0E0E0-1111-2222-3333-444444444444}";
constexpr const char* kLedger1 = "{E1E1E1E1-1111-2222-3333-444444444444}";
constexpr const char* kLedger2 = "{E2E2E2E2-1111-2222-3333-444444444444}";
constexpr const char* kApp = "C:\\Program Files\\Orrin\\Tally\\app.txt";
constexpr const char* kLedger = "C:\\Program Files\\Ledger\\ledger.txt";
constexpr const char* kExtra = "C:\\Program Files\\Ledger\\extra.txt";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Drive C: but the packages' folder (paths and contents) and the registry (every value of both roots), as text.
struct Machine {
  std::map<std::string, std::string> drive;
  std::map<std::string, std::string> registry;
  bool operator==(const Machine&) const = default;
};


// What differs between two snapshots, one line each ("" when they are the same).
std::string Diff(const Machine& now, const Machine& then) {
  std::string out;
  auto side = [&](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b, const char* what) {
    for (auto& [k, v] : a) {
      auto it = b.find(k);
      if (it == b.end()) out += std::string(what) + " " + k + "\n";
      else if (it->second != v && what[0] == '+') out += "changed " + k + "\n";
    }
  };
  side(now.drive, then.drive, "+");
  side(then.drive, now.drive, "-");
  side(now.registry, then.registry, "+");
  side(then.registry, now.registry, "-");
  return out;
}

class ContractTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    if (!profileText.empty()) WriteFile(dir / "machine.ini", profileText);
    ServiceTest::SetUp();
  }
  Machine Take() {
    Machine m;
    fs::path c = Host("C:\\");
    // C:\setup holds the test's packages, which the tests change between the snapshots.
    for (auto& e : fs::recursive_directory_iterator(c)) {
      std::string rel = fs::relative(e.path(), c).string();
      if (rel.rfind("setup", 0) != 0) m.drive[rel] = e.is_regular_file() ? ReadFile(e.path()) : "<folder>";
    }
    for (auto r : {win::RootKey::LocalMachine, win::RootKey::CurrentUser}) Walk(r, "", m);
    return m;
  }
  void Walk(win::RootKey r, const std::string& key, Machine& m) {
    auto& reg = root->registry();
    for (auto& v : reg.EnumValues(r, key, win::View::Reg64)) {
      std::string text = v.value.AsString() ? *v.value.AsString() : v.value.AsDword() ? "#" + std::to_string(*v.value.AsDword()) : "?";
      m.registry[std::to_string(static_cast<int>(r)) + "\\" + key + "\\\\" + v.name] = text;
    }
    for (auto& sub : reg.EnumSubkeys(r, key, win::View::Reg64)) Walk(r, key.empty() ? sub : key + "\\" + sub, m);
  }
  std::string Text(const std::string& win) {
    auto h = root->ToHostPath(win);
    return h && fs::is_regular_file(*h) ? ReadFile(*h) : "<none>";
  }
  std::optional<win::RegValue> Value(win::RootKey r, const std::string& key, const std::string& name) {
    return root->registry().GetValue(r, key, name, win::View::Default);
  }
  void Log(uint32_t mode = 0x7FFF) { ASSERT_EQ(service->MsiEnableLog(mode, root->ToWindowsPath(dir / "install.log"), 0), ERROR_SUCCESS); }
  std::string LogText() { return ReadFile(dir / "install.log"); }

  // Replaces the package's upgrading row (its key columns cannot be updated in place).
  void SetUpgradeRow(const std::string& pkg, int attributes, const std::string& min, const std::string& max, const std::string& language) {
    EditPackage(pkg, {{"DELETE FROM `Upgrade` WHERE `ActionProperty` = 'OLDERFOUND'", {}},
                      {"INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `ActionProperty`) "
                       "VALUES (?, ?, ?, ?, " + std::to_string(attributes) + ", 'OLDERFOUND')",
                       {"{22222222-3333-4444-5555-666666666666}", min, max, language}}});
  }

  std::string profileText;
};

// Two products sharing every component: either removal first leaves the other whole, and the
// second leaves the machine as it was.
TEST_F(ContractTest, ASharedComponentStaysUntilItsLastClientGoes) {
  for (bool machineFirst : {true, false}) {
    SCOPED_TRACE(machineFirst ? "the first product goes first" : "the second product goes first");
    Machine before = Take();
    ASSERT_EQ(service->MsiInstallProduct(Package("machine"), ""), ERROR_SUCCESS);
    ASSERT_EQ(service->MsiInstallProduct(Package("shared"), ""), ERROR_SUCCESS);
    // The component keeps both products as its clients, keyed by its GUID.
    std::string key = ProductStore::ComponentKey(kMachineSid, PackGuid("{A1A1A1A1-0000-0000-0000-000000000001}"));
    EXPECT_EQ(root->registry().EnumValues(win::RootKey::LocalMachine, key, win::View::Reg64).size(), 2u);
    Machine both = Take();

    const char* first = machineFirst ? kMachine : kShared;
    const char* second = machineFirst ? kShared : kMachine;
    ASSERT_EQ(service->MsiConfigureProduct(first, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    EXPECT_EQ(service->MsiQueryProductState(first), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(Text(kApp), "main program\n");
    EXPECT_TRUE(Exists("C:\\Program Files\\Orrin\\Tally\\sub\\tool.txt"));
    EXPECT_TRUE(Exists("C:\\Program Files\\Orrin\\Tally\\readme.txt"));
    EXPECT_TRUE(Value(win::RootKey::LocalMachine, "Software\\Orrin\\Tally", "Path").has_value());
    EXPECT_EQ(root->registry().EnumValues(win::RootKey::LocalMachine, key, win::View::Reg64).size(), 1u);
    // Only what the first product had to itself is gone: its record and its Uninstall entry.
    Machine one = Take();
    for (auto& [path, content] : both.drive)
      if (path.find("Windows/Installer") == std::string::npos) {
        EXPECT_EQ(one.drive.count(path), 1u) << path;
      }

    ASSERT_EQ(service->MsiConfigureProduct(second, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    Machine after = Take();
    // Folders go with their last owner, whichever product made them and whichever goes first.
    EXPECT_EQ(Diff(after, before), "");
  }
}

// The keys the shared component's values live in go with its last client, whichever product made
// them and whichever goes first, as they go with a product that has the component alone.
TEST_F(ContractTest, AnEmptiedKeyOfASharedComponentGoesWithItsLastClient) {
  auto keyThere = [&](const char* key) { return root->registry().KeyExists(win::RootKey::LocalMachine, key, win::View::Default); };
  for (bool machineFirst : {true, false}) {
    SCOPED_TRACE(machineFirst ? "the product that made the keys goes first" : "the other product goes first");
    ASSERT_EQ(service->MsiInstallProduct(Package("machine"), ""), ERROR_SUCCESS);
    ASSERT_EQ(service->MsiInstallProduct(Package("shared"), ""), ERROR_SUCCESS);
    ASSERT_TRUE(keyThere("Software\\Orrin\\Tally"));
    ASSERT_EQ(service->MsiConfigureProduct(machineFirst ? kMachine : kShared, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    EXPECT_TRUE(keyThere("Software\\Orrin\\Tally")) << "the other client's values are in it";
    ASSERT_EQ(service->MsiConfigureProduct(machineFirst ? kShared : kMachine, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    EXPECT_FALSE(keyThere("Software\\Orrin\\Tally"));
    EXPECT_FALSE(keyThere("Software\\Orrin"));
    EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\SharedKeys",
                                            win::View::Reg64));
  }
}

// Installing the second version removes the first; the first's package then finds nothing to
// remove, and removing the second leaves the machine as it was.
TEST_F(ContractTest, AMajorUpgradeReplacesTheOlderVersion) {
  Log();
  Machine before = Take();
  std::string v1 = Package("ledger1");
  ASSERT_EQ(service->MsiInstallProduct(v1, ""), ERROR_SUCCESS);
  ASSERT_EQ(Text(kLedger), "ledger one\n");
  ASSERT_EQ(service->MsiInstallProduct(Package("ledger2"), ""), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiQueryProductState(kLedger1), INSTALLSTATE_UNKNOWN);
  EXPECT_EQ(service->MsiQueryProductState(kLedger2), INSTALLSTATE_DEFAULT);
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, std::string(kUninstall) + kLedger1));
  EXPECT_EQ(Text(kLedger), "ledger two\n");
  std::string log = LogText();
  EXPECT_NE(log.find("FindRelatedProducts: Found application: " + std::string(kLedger1)), std::string::npos);
  EXPECT_NE(log.find("Adding OLDERFOUND property. Its value is '" + std::string(kLedger1) + "'"), std::string::npos);
  EXPECT_NE(log.find("RemoveExistingProducts"), std::string::npos);

  Machine upgraded = Take();
  EXPECT_EQ(service->MsiInstallProduct(v1, "REMOVE=ALL"), ERROR_UNKNOWN_PRODUCT);
  EXPECT_EQ(Diff(Take(), upgraded), "") << "the old package touches nothing of the new version";
  ASSERT_EQ(service->MsiConfigureProduct(kLedger2, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  EXPECT_EQ(Diff(Take(), before), "");
}

// A newer version installed: the older package's own condition sees it through the property its
// detecting row fills, and the newer product is not touched.
TEST_F(ContractTest, ANewerVersionIsDetectedThroughTheActionProperty) {
  ASSERT_EQ(service->MsiInstallProduct(Package("ledger2"), ""), ERROR_SUCCESS);
  std::string v1 = Package("ledger1");
  EditPackage(v1, {{"UPDATE `Component` SET `Condition` = ? WHERE `Component` = ?", {"NOT NEWERFOUND", "Main"}}});
  Log();
  ASSERT_EQ(service->MsiInstallProduct(v1, ""), ERROR_SUCCESS);
  EXPECT_NE(LogText().find("Adding NEWERFOUND property. Its value is '" + std::string(kLedger2) + "'"), std::string::npos);
  EXPECT_EQ(service->MsiQueryProductState(kLedger2), INSTALLSTATE_DEFAULT);
  EXPECT_EQ(Text(kLedger), "ledger two\n") << "the older package's component was left out";
}

// The package's own launch condition on the found property refuses the older version and
// leaves the machine as it was.
TEST_F(ContractTest, ALaunchConditionOnTheFoundPropertyRefusesTheOlderVersion) {
  ASSERT_EQ(service->MsiInstallProduct(Package("ledger2"), ""), ERROR_SUCCESS);
  std::string v1 = Package("ledger1");
  EditPackage(v1, {{"INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)",
                    {"NOT NEWERFOUND", "A newer version is already installed."}}});
  Machine before = Take();
  EXPECT_EQ(service->MsiInstallProduct(v1, ""), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(Diff(Take(), before), "");
  EXPECT_EQ(service->MsiQueryProductState(kLedger1), INSTALLSTATE_UNKNOWN);
}

// The attributes of the upgrading row decide whether the installed version is found, and
// whether it is removed.
TEST_F(ContractTest, TheUpgradeRowsAttributesChooseWhatIsFoundAndRemoved) {
  struct Case {
    const char* what;
    int attributes;
    const char* min;
    const char* max;
    const char* language;
    bool found, removed;
  };
  const Case cases[] = {
      {"in the range", 0x100, "0.0.1", "2.0.0", "", true, true},
      {"the maximum excluded", 0x100, "0.0.1", "1.0.0", "", false, false},
      {"the maximum included", 0x100 | 0x200, "0.0.1", "1.0.0", "", true, true},
      {"the minimum excluded", 0, "1.0.0", "", "", false, false},
      {"the minimum included", 0x100, "1.0.0", "", "", true, true},
      {"only detected", 0x100 | 0x2, "0.0.1", "2.0.0", "", true, false},
      {"another language", 0x100, "0.0.1", "2.0.0", "1031", false, false},
      {"all languages but another", 0x100 | 0x400, "0.0.1", "2.0.0", "1031", true, true},
      {"its language", 0x100, "0.0.1", "2.0.0", "1033", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine before = Take();
    ASSERT_EQ(service->MsiInstallProduct(Package("ledger1"), ""), ERROR_SUCCESS);
    std::string v2 = Package("ledger2");
    SetUpgradeRow(v2, c.attributes, c.min, c.max, c.language);
    Log();
    ASSERT_EQ(service->MsiInstallProduct(v2, ""), ERROR_SUCCESS);
    EXPECT_EQ(LogText().find("Adding OLDERFOUND property") != std::string::npos, c.found);
    EXPECT_EQ(service->MsiQueryProductState(kLedger1), c.removed ? INSTALLSTATE_UNKNOWN : INSTALLSTATE_DEFAULT);
    ASSERT_EQ(service->MsiConfigureProduct(kLedger2, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    if (!c.removed) {
      ASSERT_EQ(service->MsiConfigureProduct(kLedger1, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    }
    EXPECT_EQ(Diff(Take(), before), "");
  }
}

// MigrateFeatures carries the older version's installed features over; without it the new
// version installs its defaults.
TEST_F(ContractTest, MigrateFeaturesKeepsTheOlderVersionsFeatures) {
  for (bool migrate : {true, false}) {
    SCOPED_TRACE(migrate ? "migrated" : "not migrated");
    ASSERT_EQ(service->MsiInstallProduct(Package("ledger1"), "ADDLOCAL=ALL"), ERROR_SUCCESS);
    ASSERT_TRUE(Exists(kExtra));
    std::string v2 = Package("ledger2");
    SetUpgradeRow(v2, migrate ? 0x101 : 0x100, "0.0.1", "2.0.0", "");
    ASSERT_EQ(service->MsiInstallProduct(v2, ""), ERROR_SUCCESS);
    EXPECT_EQ(Exists(kExtra), migrate);
    EXPECT_EQ(Text(kLedger), "ledger two\n");
    ASSERT_EQ(service->MsiConfigureProduct(kLedger2, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
    EXPECT_FALSE(Exists("C:\\Program Files\\Ledger"));
  }
}

// No log line and no message holds a password-named or hidden property's value: action lines,
// the property dump, a property string that does not parse; the cached package keeps neither
// and is its owner's alone.
TEST_F(ContractTest, SecretsReachNeitherTheLogNorTheCachedPackage) {
  std::string pkg = Package("machine");
  EditPackage(pkg, {{"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"ADMINPASSWORD", "Sup3rS3cret"}},
                    {"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"MsiHiddenProperties", "TOKEN;ADMINPASSWORD"}},
                    {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 2, ?, ?, ?, ?)",
                     {"s1", "Software\\Orrin\\Tally", "Secret", "[ADMINPASSWORD]", "Main"}},
                    {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 2, ?, ?, ?, ?)",
                     {"s2", "Software\\Orrin\\Tally", "Token", "pre-[TOKEN]-post", "Main"}},
                    {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 2, ?, ?, ?, ?)",
                     {"s3", "Software\\Orrin\\Tally", "List", "[~]one[~]two[~]", "Main"}}});
  struct Seen {
    std::string all;
    static int Handler(void* c, uint32_t, const char* m) {
      static_cast<Seen*>(c)->all += std::string(m) + "\n";
      return IDOK;
    }
  } seen;
  service->MsiSetExternalUI(&Seen::Handler, 0x7FDF, &seen);
  Log(0x7FFF | INSTALLLOGMODE_PROPERTYDUMP);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "TOKEN=T0kenValue9 UserPassword=cmdLinePw1"), ERROR_SUCCESS);
  ASSERT_EQ(*Value(win::RootKey::LocalMachine, "Software\\Orrin\\Tally", "Secret")->AsString(), "Sup3rS3cret");
  std::string log = LogText();
  for (const char* secret : {"Sup3rS3cret", "T0kenValue9", "cmdLinePw1"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(seen.all.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(log.find("Name: Secret, Value: **********"), std::string::npos);
  EXPECT_NE(log.find("Value: pre-**********-post"), std::string::npos);
  // A multi-string value shows its separators as the installer writes them.
  EXPECT_EQ(log.find('\0'), std::string::npos);
  EXPECT_NE(log.find("Name: List, Value: [~]one[~]two[~]"), std::string::npos) << log;

  std::string local;
  ASSERT_EQ(service->MsiGetProductInfo(kMachine, "LocalPackage", local), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::stat(Host(local).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string cached = ReadFile(Host(local));
  EXPECT_EQ(cached.find("Sup3rS3cret"), std::string::npos);
  PMSIHANDLE db;
  ASSERT_EQ(MsiOpenDatabase(root->files(), local, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  EXPECT_TRUE(testing::Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'ADMINPASSWORD'").empty());
  EXPECT_EQ(testing::Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'GREETING'"), std::vector<std::string>{"hello"});

  // The removal from the cached copy still works, and a string that does not parse is not shown.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  Log();
  EXPECT_EQ(service->MsiInstallProduct(pkg, "ADMINPASSWORD=\"Unclosed0ne"), ERROR_INVALID_COMMAND_LINE);
  EXPECT_EQ(LogText().find("Unclosed0ne"), std::string::npos);
}

// The Uninstall entry carries the version as the installer encodes it and the source as a
// Windows folder, also for a package named by its host path.
TEST_F(ContractTest, TheUninstallEntryHasTheVersionAndWindowsSourcePaths) {
  Package("ledger2");
  std::string hostPath = Host("C:\\setup\\ledger2.msi").string();
  ASSERT_EQ(service->MsiInstallProduct(hostPath, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  std::string key = std::string(kUninstall) + kLedger2;
  EXPECT_EQ(*Value(win::RootKey::LocalMachine, key, "Version")->AsDword(), 0x02000000u);
  EXPECT_EQ(*Value(win::RootKey::LocalMachine, key, "VersionMajor")->AsDword(), 2u);
  EXPECT_EQ(*Value(win::RootKey::LocalMachine, key, "VersionMinor")->AsDword(), 0u);
  EXPECT_EQ(*Value(win::RootKey::LocalMachine, key, "InstallSource")->AsString(), "C:\\setup\\");
  std::string list = ProductStore::RegistrationKey(true, PackGuid(kLedger2)) + "\\SourceList";
  auto last = root->registry().GetValue(win::RootKey::LocalMachine, list, "LastUsedSource", win::View::Reg64);
  EXPECT_EQ(*last->AsString(), "n;1;C:\\setup\\");
  auto net = root->registry().GetValue(win::RootKey::LocalMachine, list + "\\Net", "1", win::View::Reg64);
  EXPECT_EQ(*net->AsString(), "C:\\setup\\");
  EXPECT_EQ(*root->registry().GetValue(win::RootKey::LocalMachine, list, "PackageName", win::View::Reg64)->AsString(), "ledger2.msi");
}

// Without its cached package a removal by product code reads the package from the source list.
TEST_F(ContractTest, ARemovalWithoutTheCachedPackageUsesTheSourceList) {
  Machine before = Take();
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), ""), ERROR_SUCCESS);
  std::string local;
  ASSERT_EQ(service->MsiGetProductInfo(kMachine, "LocalPackage", local), ERROR_SUCCESS);
  fs::remove(Host(local));
  ASSERT_EQ(service->MsiConfigureProduct(kMachine, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  fs::remove(Host("C:\\setup\\machine.msi"));
  EXPECT_EQ(Diff(Take(), before), "");
}

// A failed call writes its error line once.
TEST_F(ContractTest, AnErrorIsLoggedOnce) {
  std::string pkg = Package("machine");
  EditPackage(pkg, {{"UPDATE `Media` SET `Cabinet` = ? WHERE `DiskId` = 1", {"missing.cab"}}});
  Log();
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  std::string log = LogText();
  size_t first = log.find("Error 13");
  ASSERT_NE(first, std::string::npos) << log;
  std::string line = log.substr(first, log.find('\n', first) - first);
  EXPECT_EQ(log.find(line, first + line.size()), std::string::npos) << line;
}

class NonAdministratorTest : public ContractTest {
 protected:
  void SetUp() override {
    profileText = "[User]\nAdministrator=0\n";
    ContractTest::SetUp();
  }
};

class AdministratorTest : public ContractTest {
 protected:
  void SetUp() override {
    profileText = "[User]\nAdministrator=1\n";
    ContractTest::SetUp();
  }
};

std::string Assignment(InstallerService& service) {
  std::string v;
  service.MsiGetProductInfo(kMachine, "AssignmentType", v);
  return v;
}

TEST_F(NonAdministratorTest, AllUsers2InstallsPerUser) {
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), "ALLUSERS=2"), ERROR_SUCCESS);
  EXPECT_EQ(Assignment(*service), "0");
  EXPECT_TRUE(root->registry().KeyExists(win::RootKey::CurrentUser, std::string(kUninstall) + kMachine));
  ASSERT_EQ(service->MsiConfigureProduct(kMachine, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
}

TEST_F(AdministratorTest, AllUsers2InstallsPerMachineUnlessPerUserIsAsked) {
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), "ALLUSERS=2"), ERROR_SUCCESS);
  EXPECT_EQ(Assignment(*service), "1");
  ASSERT_EQ(service->MsiConfigureProduct(kMachine, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), "ALLUSERS=2 MSIINSTALLPERUSER=1"), ERROR_SUCCESS);
  EXPECT_EQ(Assignment(*service), "0");
}

}  // namespace
}  // namespace wyx::msi
