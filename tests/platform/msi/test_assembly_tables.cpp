// The MsiAssembly tables: a machine-wide .NET assembly's files go into the global assembly cache
// in the folder its strong name gives (not into the component's folder), are repaired and removed
// there (also when a reinstall drops their component), stay while another product keeps the
// component, go back on a rollback, and a strong name that cannot name a cache folder fails the
// install before anything changes.
#include <gtest/gtest.h>

#include "msi_fixture.h"

namespace wyx::msi {
namespace {

namespace fs = std::filesystem;
using testing::kAppDir;
using testing::ReadFile;

constexpr const char* kToken = "0123456789abcdef";
constexpr const char* kToolInApp = "C:\\Program Files\\Orrin\\Tally\\sub\\tool.txt";
constexpr const char* kToolText = "extra tool\n";

using Names = std::vector<std::pair<std::string, std::string>>;

class AssemblyTablesTest : public testing::ServiceTest {
 protected:
  // The package `name` whose component Tool (its file tool.txt) is an assembly with the strong
  // name `names`; private to its folder when `application` names a file.
  std::string AssemblyPackage(const std::string& name, const Names& names, const std::string& application = "") {
    std::string pkg = Package(name);
    std::vector<std::pair<std::string, std::vector<std::string>>> edits = {
        {"CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
         "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)", {}},
        {"CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
         "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)", {}},
        {"INSERT INTO `MsiAssembly` (`Component_`, `Feature_`, `File_Manifest`, `File_Application`, `Attributes`) "
         "VALUES ('Tool', 'Extras', 'tool.txt', ?, 0)", {application}},
    };
    for (const auto& [n, v] : names)
      edits.push_back({"INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Tool', ?, ?)", {n, v}});
    EditPackage(pkg, edits);
    return pkg;
  }
  static Names Strong(const std::string& architecture, const std::string& culture = "neutral") {
    Names names = {{"Name", "Tool"}, {"Version", "1.2.0.0"}, {"Culture", culture}, {"PublicKeyToken", kToken}};
    if (!architecture.empty()) names.emplace_back("processorArchitecture", architecture);
    return names;
  }
  static std::string Cached(const std::string& cache, const std::string& place = "1.2.0.0__") {
    return "C:\\Windows\\assembly\\" + cache + "\\Tool\\" + place + kToken + "\\tool.txt";
  }
};

TEST_F(AssemblyTablesTest, AMachineWideAssemblyGoesIntoTheCacheFolderOfItsStrongName) {
  struct Case {
    const char* name;
    Names names;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"MSIL", Strong("MSIL"), Cached("GAC_MSIL")},
      {"x86", Strong("x86"), Cached("GAC_32")},
      {"amd64", Strong("AMD64"), Cached("GAC_64")},
      {"no architecture (1.x)", Strong(""), Cached("GAC")},
      {"a culture", Strong("MSIL", "de-DE"), Cached("GAC_MSIL", "1.2.0.0_de-DE_")},
      {"token in capitals", {{"Name", "Tool"}, {"Version", "1.2.0.0"}, {"PublicKeyToken", "0123456789ABCDEF"},
                             {"processorArchitecture", "MSIL"}}, Cached("GAC_MSIL")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pkg = AssemblyPackage("machine", c.names);
    ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(Host(c.file)), kToolText);
    EXPECT_FALSE(Exists(kToolInApp)) << "a cached assembly is not installed into its component's folder";
    EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));

    // A repair puts a lost cached file back.
    fs::remove(Host(c.file));
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=omus"), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(c.file));

    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(c.file));
    EXPECT_FALSE(Exists(c.file.substr(0, c.file.rfind('\\')))) << "the assembly's folder goes with it";
    EXPECT_FALSE(Exists("C:\\Windows\\assembly\\GAC_MSIL\\Tool"));
  }
}

// The tracked lines' case: a transitive component whose condition no longer holds at a
// reinstall takes its cached assembly out, and brings it back when it holds again.
TEST_F(AssemblyTablesTest, AReinstallTakesOutTheCachedAssemblyOfALeavingComponent) {
  const std::string pkg = AssemblyPackage("machine", Strong("MSIL"));
  EditPackage(pkg, {{"UPDATE `Component` SET `Attributes` = 64, `Condition` = 'WANTTOOL' WHERE `Component` = 'Tool'", {}}});
  ASSERT_EQ(service->MsiInstallProduct(pkg, "WANTTOOL=1"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(Cached("GAC_MSIL")));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=omus"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(Cached("GAC_MSIL")));
  const std::string cached = Cached("GAC_MSIL");
  EXPECT_FALSE(Exists(cached.substr(0, cached.rfind('\\')))) << "the assembly's folder goes with it";
  EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=omus WANTTOOL=1"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(Cached("GAC_MSIL")));
}

TEST_F(AssemblyTablesTest, APrivateAssemblyStaysInItsFolder) {
  const std::string pkg = AssemblyPackage("machine", Strong("MSIL"), "tool.txt");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(kToolInApp));
  EXPECT_FALSE(Exists(Cached("GAC_MSIL")));
}

TEST_F(AssemblyTablesTest, ACachedAssemblyStaysUntilTheLastProductOfItsComponentGoes) {
  const std::string first = AssemblyPackage("machine", Strong("MSIL"));
  const std::string second = AssemblyPackage("shared", Strong("MSIL"));
  ASSERT_EQ(service->MsiInstallProduct(first, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(second, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(first, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(Cached("GAC_MSIL"))) << "the other product keeps the component";
  ASSERT_EQ(service->MsiInstallProduct(second, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(Cached("GAC_MSIL")));
}

TEST_F(AssemblyTablesTest, AFailedInstallTakesTheCachedAssemblyOutAgain) {
  const std::string pkg = AssemblyPackage("machine", Strong("MSIL"));
  // A data source whose driver no one installs fails the install after the files are in place.
  EditPackage(pkg, {
      {"CREATE TABLE `ODBCDataSource` (`DataSource` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
       "`Description` CHAR(255) NOT NULL, `DriverDescription` CHAR(255) NOT NULL, `Registration` SHORT NOT NULL "
       "PRIMARY KEY `DataSource`)", {}},
      {"INSERT INTO `ODBCDataSource` (`DataSource`, `Component_`, `Description`, `DriverDescription`, `Registration`) "
       "VALUES ('s1', 'Main', 'Tally Data', 'No Such Driver', 0)", {}},
  });
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_FALSE(Exists(Cached("GAC_MSIL")));
  EXPECT_FALSE(Exists("C:\\Windows\\assembly"));
}

TEST_F(AssemblyTablesTest, AStrongNameThatCannotNameACacheFolderFailsTheInstallAndChangesNothing) {
  struct Case {
    const char* name;
    Names names;
  };
  auto with = [](const std::string& part, const std::string& value) {
    Names names = Strong("MSIL");
    for (auto& [n, v] : names)
      if (n == part) v = value;
    return names;
  };
  const std::vector<Case> cases = {
      {"no token", {{"Name", "Tool"}, {"Version", "1.2.0.0"}, {"Culture", "neutral"}}},
      {"a short token", with("PublicKeyToken", "0123")},
      {"a name that leaves its folder", with("Name", "..\\..\\System32\\evil")},
      {"a version that leaves its folder", with("Version", "1.2\\..\\..")},
      {"a culture with a separator", with("Culture", "de\\x")},
      {"an unknown architecture", with("processorArchitecture", "arm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pkg = AssemblyPackage("machine", c.names);
    EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
    EXPECT_FALSE(Exists("C:\\Windows\\assembly"));
    EXPECT_FALSE(Exists("C:\\Windows\\System32\\evil"));
    EXPECT_FALSE(Exists(std::string(kAppDir) + "app.txt"));
  }
}

}  // namespace
}  // namespace wyx::msi
