// The service, copy and file-type tables of the install executor: what an install makes of their
// rows, what the removal takes out again, and what a failed install puts back.
#include <gtest/gtest.h>

#include "msi_fixture.h"
#include "platform/win/services.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;
using testing::kAppDir;

class ServiceTablesTest : public testing::ServiceTest {
 protected:
  // Built anew at each call from the root's registry and the profile's computer name.
  win::ServiceTable Services() { return win::ServiceTable(root->registry(), root->profile().computer_name); }
};

const char* const kMoveFile =
    "CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `SourceName` CHAR(255), "
    "`DestName` CHAR(255), `SourceFolder` CHAR(72), `DestFolder` CHAR(72) NOT NULL, `Options` SHORT NOT NULL "
    "PRIMARY KEY `FileKey`)";
const char* const kDuplicateFile =
    "CREATE TABLE `DuplicateFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `File_` CHAR(72) NOT NULL, "
    "`DestName` CHAR(255), `DestFolder` CHAR(72) PRIMARY KEY `FileKey`)";
// The package has the ServiceInstall and ServiceControl tables already (wixl makes them).

TEST_F(ServiceTablesTest, CopiesAndMovesLandInTheirFoldersAndTheCopiesGoWithTheProduct) {
  std::string pkg = Package("machine");
  const std::string move = "INSERT INTO `MoveFile` (`FileKey`, `Component_`, `SourceName`, `DestName`, `SourceFolder`, "
                           "`DestFolder`, `Options`) VALUES (?, 'Main', ?, ?, ?, 'DataFolder', ?)";
  // Options 1 on m1 moves each matching .csv, and Options 0 on m2 copies one.txt under a new name.
  // m3 has no source name, so its source folder property WHOLE must hold the file's whole path. d1
  // copies app.txt into its own folder because its DestFolder is empty, and d2 keeps readme.txt's
  // name in VendorFolder.
  EditPackage(pkg, {
      {kMoveFile, {}},
      {move, {"m1", "*.csv", "", "SRC", "1"}},
      {move, {"m2", "one.txt", "renamed.txt", "SRC", "0"}},
      {move, {"m3", "", "", "WHOLE", "0"}},  // the property holds the source's whole path
      {kDuplicateFile, {}},
      {"INSERT INTO `DuplicateFile` (`FileKey`, `Component_`, `File_`, `DestName`, `DestFolder`) VALUES (?, 'Main', ?, ?, ?)",
       {"d1", "app.txt", "app-copy.txt", ""}},
      {"INSERT INTO `DuplicateFile` (`FileKey`, `Component_`, `File_`, `DestName`, `DestFolder`) VALUES (?, 'Main', ?, ?, ?)",
       {"d2", "readme.txt", "", "VendorFolder"}},
  });
  // Each source file holds its own name as its text, so the checks below can tell which file
  // arrived under which name.
  for (const char* name : {"a.csv", "b.csv", "one.txt", "two.txt"}) WriteFile(Host(std::string("C:\\in\\") + name), name);
  // SRC ends in a backslash because it names a folder, while WHOLE names one file.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "SRC=C:\\in\\ WHOLE=C:\\in\\two.txt"), ERROR_SUCCESS);
  const std::string data = std::string(kAppDir) + "data\\";
  EXPECT_EQ(ReadFile(Host(data + "a.csv")), "a.csv");
  EXPECT_EQ(ReadFile(Host(data + "b.csv")), "b.csv");
  EXPECT_EQ(ReadFile(Host(data + "renamed.txt")), "one.txt");
  EXPECT_EQ(ReadFile(Host(data + "two.txt")), "two.txt");
  EXPECT_FALSE(Exists("C:\\in\\a.csv")) << "moved";
  EXPECT_TRUE(Exists("C:\\in\\one.txt")) << "copied";
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "app-copy.txt")), ReadFile(Host(std::string(kAppDir) + "app.txt")));
  EXPECT_TRUE(Exists("C:\\Program Files\\Orrin\\readme.txt"));

  // The removal takes out every file the move and copy rows made. The sources stay as the install
  // left them.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  for (const std::string& gone : {data + "a.csv", data + "renamed.txt", std::string(kAppDir) + "app-copy.txt",
                                  std::string("C:\\Program Files\\Orrin\\readme.txt")})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_FALSE(Exists("C:\\in\\a.csv")) << "a moved source is not put back";
  EXPECT_TRUE(Exists("C:\\in\\one.txt"));
}

// Probe exists before the install. Blocked has start type 4, so the start that row c2 asks for
// fails and ends the install. Fresh is made by the install and started by row c1.
TEST_F(ServiceTablesTest, AFailedStartPutsBackTheServicesTheInstallMadeOrChanged) {
  win::ServiceConfig existing;
  existing.name = "Probe";
  existing.display_name = "Old probe";
  existing.image_path = "C:\\old\\probe.exe";
  ASSERT_TRUE(Services().Install(existing));
  // A copy of Probe's configuration, so Blocked differs from it only in name and start type.
  win::ServiceConfig blocked = existing;
  blocked.name = "Blocked";
  blocked.start_type = 4;
  ASSERT_TRUE(Services().Install(blocked));
  std::string pkg = Package("machine");
  const std::string install = "INSERT INTO `ServiceInstall` (`ServiceInstall`, `Name`, `DisplayName`, `ServiceType`, "
                              "`StartType`, `ErrorControl`, `Component_`) VALUES (?, ?, ?, 16, 3, 1, 'Main')";
  const std::string control = "INSERT INTO `ServiceControl` (`ServiceControl`, `Name`, `Event`, `Component_`) "
                              "VALUES (?, ?, ?, 'Main')";
  EditPackage(pkg, {
      {install, {"s1", "Probe", "New probe"}},
      {install, {"s2", "Fresh", "Fresh service"}},
      {control, {"c1", "Fresh", "1"}},
      {control, {"c2", "Blocked", "1"}},
  });
  // The failed install must undo both kinds of change: Probe gets back its old name and program,
  // Fresh is gone, and no product folder is left.
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  auto probe = Services().Query("Probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->display_name, "Old probe");
  EXPECT_EQ(probe->image_path, "C:\\old\\probe.exe");
  EXPECT_FALSE(Services().Query("Fresh"));
  EXPECT_FALSE(Exists(kAppDir));

  // Without the blocked start the install goes through: the existing service takes the
  // package's configuration, and its program is the component's key file.
  EditPackage(pkg, {{"DELETE FROM `ServiceControl` WHERE `ServiceControl` = 'c2'", {}}});
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  probe = Services().Query("Probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->display_name, "New probe");
  // The program path is the quoted full path of Main's key file.
  EXPECT_EQ(probe->image_path, "\"" + std::string(kAppDir) + "app.txt\"");
  EXPECT_EQ(Services().GetServiceState("", "Fresh"), int(win::ServiceState::Running));
  // No ServiceControl row asks for a deletion: the removal leaves the services, as Windows does.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_TRUE(Services().Query("Fresh"));
}

}  // namespace
}  // namespace wyx::msi
