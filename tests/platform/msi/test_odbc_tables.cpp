// The ODBC tables: a driver and a data source registered where the ODBC installer keeps them and
// taken out by the removal; a driver other products use keeps its registration; a driver whose
// file the install does not bring fails the install and changes nothing.
#include <gtest/gtest.h>

#include "msi_fixture.h"

namespace wyx::msi {
namespace {

using testing::kAppDir;

// The driver's key and its entry in the driver list are always read under HKLM; the data source's
// key and list entry are read under whichever root the case's registration picks.
constexpr const char* kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Tally Driver";
constexpr const char* kDriverList = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";
constexpr const char* kSourceKey = "SOFTWARE\\ODBC\\ODBC.INI\\Tally Data";
constexpr const char* kSourceList = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";

class OdbcTablesTest : public testing::ServiceTest {
 protected:
  // The package with a driver (its file `driverFile`) and a data source registered for
  // `registration` (0 the machine, 1 the user).
  std::string OdbcPackage(const std::string& driverFile, const std::string& registration = "0") {
    // The driver row d1 names `driverFile` as its file and readme.txt as its setup file, and the
    // data source s1 refers to the driver by its description "Tally Driver"; the tests expect the
    // source's Driver value to resolve to the driver's installed path through that description.
    std::string pkg = Package("machine");
    // `registration` is pasted into the SQL text rather than bound as a parameter, so it must be a
    // bare number such as "0" or "1".
    EditPackage(pkg, {
        {"CREATE TABLE `ODBCDriver` (`Driver` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
         "`Description` CHAR(255) NOT NULL, `File_` CHAR(72) NOT NULL, `File_Setup` CHAR(72) PRIMARY KEY `Driver`)", {}},
        {"CREATE TABLE `ODBCAttribute` (`Driver_` CHAR(72) NOT NULL, `Attribute` CHAR(40) NOT NULL, "
         "`Value` CHAR(255) PRIMARY KEY `Driver_`, `Attribute`)", {}},
        {"CREATE TABLE `ODBCDataSource` (`DataSource` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
         "`Description` CHAR(255) NOT NULL, `DriverDescription` CHAR(255) NOT NULL, `Registration` SHORT NOT NULL "
         "PRIMARY KEY `DataSource`)", {}},
        {"CREATE TABLE `ODBCSourceAttribute` (`DataSource_` CHAR(72) NOT NULL, `Attribute` CHAR(32) NOT NULL, "
         "`Value` CHAR(255) PRIMARY KEY `DataSource_`, `Attribute`)", {}},
        {"INSERT INTO `ODBCDriver` (`Driver`, `Component_`, `Description`, `File_`, `File_Setup`) VALUES (?, ?, ?, ?, ?)",
         {"d1", "Main", "Tally Driver", driverFile, "readme.txt"}},
        {"INSERT INTO `ODBCAttribute` (`Driver_`, `Attribute`, `Value`) VALUES (?, ?, ?)", {"d1", "APILevel", "2"}},
        {"INSERT INTO `ODBCDataSource` (`DataSource`, `Component_`, `Description`, `DriverDescription`, "
         "`Registration`) VALUES (?, ?, ?, ?, " + registration + ")", {"s1", "Main", "Tally Data", "Tally Driver"}},
        {"INSERT INTO `ODBCSourceAttribute` (`DataSource_`, `Attribute`, `Value`) VALUES (?, ?, ?)",
         {"s1", "Database", "[INSTALLDIR]tally.db"}},
    });
    return pkg;
  }
  std::string Value(win::RootKey r, const char* key, const char* name) {
    auto v = root->registry().GetValue(r, key, name);
    if (!v) return "<none>";
    if (v->AsDword()) return "#" + std::to_string(*v->AsDword());
    return v->AsString().value_or("<other>");
  }
  bool Key(win::RootKey r, const char* key) { return root->registry().KeyExists(r, key); }
};

TEST_F(OdbcTablesTest, DriverAndDataSourceAreRegisteredAndRemoved) {
  struct Case {
    const char* registration;
    win::RootKey sourceRoot;
  };
  // Registration 0 must put the data source under HKLM and 1 under HKCU, while the driver stays
  // under HKLM in both cases.
  for (const Case& c : {Case{"0", win::RootKey::LocalMachine}, Case{"1", win::RootKey::CurrentUser}}) {
    SCOPED_TRACE(c.registration);
    const std::string pkg = OdbcPackage("app.txt", c.registration);
    ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
    const auto hklm = win::RootKey::LocalMachine;
    EXPECT_EQ(Value(hklm, kDriverKey, "Driver"), std::string(kAppDir) + "app.txt");
    EXPECT_EQ(Value(hklm, kDriverKey, "Setup"), std::string(kAppDir) + "readme.txt");
    // On a machine with no earlier registration, this one install gives the driver a count of 1.
    EXPECT_EQ(Value(hklm, kDriverKey, "UsageCount"), "#1");
    EXPECT_EQ(Value(hklm, kDriverKey, "APILevel"), "2");
    EXPECT_EQ(Value(hklm, kDriverList, "Tally Driver"), "Installed");
    EXPECT_EQ(Value(c.sourceRoot, kSourceKey, "Driver"), std::string(kAppDir) + "app.txt");
    // [INSTALLDIR] in the source attribute is expanded, so the stored path ends in tally.db under
    // the app directory.
    EXPECT_EQ(Value(c.sourceRoot, kSourceKey, "Database"), std::string(kAppDir) + "tally.db");
    EXPECT_EQ(Value(c.sourceRoot, kSourceList, "Tally Data"), "Tally Driver");

    // With the count at 1, removal takes out both keys and both list entries.
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_FALSE(Key(hklm, kDriverKey));
    EXPECT_FALSE(Key(c.sourceRoot, kSourceKey));
    EXPECT_EQ(Value(hklm, kDriverList, "Tally Driver"), "<none>");
    EXPECT_EQ(Value(c.sourceRoot, kSourceList, "Tally Data"), "<none>");
  }
}

TEST_F(OdbcTablesTest, ADriverOthersUseKeepsItsRegistration) {
  const auto hklm = win::RootKey::LocalMachine;
  // A registration written before the install stands in for the other products using the driver,
  // which already count 1.
  root->registry().SetValue(hklm, kDriverKey, "Driver", win::RegValue::Sz("C:\\Windows\\tally32.dll"));
  root->registry().SetValue(hklm, kDriverKey, "UsageCount", win::RegValue::Dword(1));
  const std::string pkg = OdbcPackage("app.txt");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  // The install adds itself to the existing count instead of overwriting it.
  EXPECT_EQ(Value(hklm, kDriverKey, "UsageCount"), "#2");
  // The repair runs again on the same product, and the count must stay at 2.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=omus"), ERROR_SUCCESS);
  EXPECT_EQ(Value(hklm, kDriverKey, "UsageCount"), "#2") << "a repair counts the product once";
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // Removal lowers the count by one; because it does not reach zero, the key must stay.
  EXPECT_EQ(Value(hklm, kDriverKey, "UsageCount"), "#1");
  EXPECT_TRUE(Key(hklm, kDriverKey));
}

TEST_F(OdbcTablesTest, ADriverWhoseFileIsNotInstalledFailsTheInstall) {
  // missing.dll is not a file the package installs, so the driver's file cannot be resolved.
  const std::string pkg = OdbcPackage("missing.dll");
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_FALSE(Key(win::RootKey::LocalMachine, kDriverKey));
  EXPECT_FALSE(Key(win::RootKey::LocalMachine, kSourceKey));
  // The failure must undo the files the install already copied, not only the registry.
  EXPECT_FALSE(Exists(std::string(kAppDir) + "app.txt")) << "the files are rolled back too";
}

}  // namespace
}  // namespace wyx::msi
