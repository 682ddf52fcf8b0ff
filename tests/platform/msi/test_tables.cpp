// The tables beyond files: created folders, shortcuts, removed files, INI values and
// environment strings, each undone by the removal.
#include <gtest/gtest.h>

#include <set>

#include "msi_fixture.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

using testing::kAppDir;
// Registry key that holds the machine-wide environment strings; these tests read and write it
// through the 64-bit view only.
constexpr const char* kMachineEnv = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Fixture with two helpers over ServiceTest: a snapshot of the whole host drive and a string read
// of one registry value.
class TablesTest : public testing::ServiceTest {
 protected:
  std::set<std::string> Tree() {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(Host("C:\\"))) out.insert(e.path().string() + (e.is_regular_file() ? "=" + ReadFile(e.path()) : ""));
    return out;
  }
  std::string Env(win::RootKey r, const char* key, const char* name) {
    auto v = root->registry().GetValue(r, key, name, win::View::Reg64);
    return v && v->AsString() ? *v->AsString() : "<none>";
  }
};

// Installs the same package once per-machine and once per-user. Each install must put the shortcut
// in the matching Start Menu, and each removal must return the drive to one shared snapshot.
TEST_F(TablesTest, FoldersAndShortcutsFollowTheAssignment) {
  struct Case {
    const char* commandLine;
    const char* startMenu;
  };
  // A null startMenu means the per-user Roaming Start Menu, built from the profile at run time
  // because the user name is not fixed.
  const Case cases[] = {
      {"", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"},
      {"ALLUSERS=\"\"", nullptr},
  };
  std::string pkg = Package("machine");
  // The snapshot is taken once, before the loop, so the second case also proves that the first
  // removal left nothing behind.
  auto before = Tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ASSERT_EQ(service->MsiInstallProduct(pkg, c.commandLine), ERROR_SUCCESS);
    // The per-user folder maps host C:\Users back to its Windows form, then adds the profile's
    // user name.
    std::string menu = c.startMenu ? c.startMenu
                                   : root->ToWindowsPath(Host("C:\\Users")) + "\\" + root->profile().user_name +
                                         "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";
    ASSERT_TRUE(Exists(menu + "Tally.lnk")) << menu;
    // The shortcut is checked as text of key=value lines ending in CRLF, which is why the searches
    // include "\r\n".
    std::string link = ReadFile(Host(menu + "Tally.lnk"));
    EXPECT_NE(link.find("Target=" + std::string(kAppDir) + "app.txt\r\n"), std::string::npos) << link;
    EXPECT_NE(link.find("Description=Start Tally\r\n"), std::string::npos) << link;
    EXPECT_TRUE(fs::is_directory(Host(std::string(kAppDir) + "data")));
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    // Equality with the snapshot means the removal took away the shortcut, the created data folder
    // and the application folder.
    EXPECT_EQ(Tree(), before);
  }
}

// Adds IniFile, Environment and RemoveFile rows to the package, then checks that the install
// applies each one and that the removal undoes each, except the file deletion.
TEST_F(TablesTest, IniEnvironmentAndRemovedFilesAreUndoneByTheRemoval) {
  std::string pkg = Package("machine");
  // In Windows Installer terms: IniFile Action 0 adds a line and Action 3 adds a tag to a comma
  // list. Environment "*" targets the machine, "=" creates the value, and "[~]" stands for the
  // existing value. RemoveFile InstallMode 1 deletes matches at install.
  EditPackage(pkg, {
      {"CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, `DirProperty` CHAR(72), "
       "`Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, `Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, "
       "`Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)", {}},
      {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
       "VALUES (?, ?, ?, ?, ?, ?, 0, ?)", {"i1", "tally.ini", "INSTALLDIR", "Paths", "Home", "[INSTALLDIR]", "Main"}},
      {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
       "VALUES (?, ?, ?, ?, ?, ?, 3, ?)", {"i2", "shared.ini", "WindowsFolder", "Apps", "List", "tally", "Main"}},
      {"CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Value` CHAR(255), "
       "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)", {}},
      {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES (?, ?, ?, ?)",
       {"e1", "*PATH", "[~];[INSTALLDIR]", "Main"}},
      {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES (?, ?, ?, ?)",
       {"e2", "=TALLY_HOME", "[INSTALLDIR]", "Main"}},
      {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 1)",
       {"r1", "Main", "*.log", "INSTALLDIR"}},
  });
  // What the machine had before: a shared INI file, a PATH and an old log in the target folder.
  WriteFile(Host("C:\\Windows\\shared.ini"), "[Apps]\r\nList=other\r\n");
  // Seeds the machine PATH, so the append has a prior value to keep and the removal has an exact
  // value to restore.
  root->registry().SetValue(win::RootKey::LocalMachine, kMachineEnv, "PATH", win::RegValue::ExpandSz("C:\\Windows"), win::View::Reg64);
  fs::create_directories(Host(kAppDir));
  // old.log matches the RemoveFile pattern "*.log" and keep.txt does not, so this pair shows the
  // pattern's reach.
  WriteFile(Host(std::string(kAppDir) + "old.log"), "old");
  WriteFile(Host(std::string(kAppDir) + "keep.txt"), "keep");
  auto before = Tree();

  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  // [INSTALLDIR] resolves to kAppDir with its trailing separator, and the new file gets the
  // section header before the key.
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "tally.ini")), "[Paths]\r\nHome=" + std::string(kAppDir) + "\r\n");
  EXPECT_EQ(ReadFile(Host("C:\\Windows\\shared.ini")), "[Apps]\r\nList=other,tally\r\n");
  // "[~];[INSTALLDIR]" keeps the old value first: "C:\Windows" becomes "C:\Windows;" followed by
  // kAppDir.
  EXPECT_EQ(Env(win::RootKey::LocalMachine, kMachineEnv, "PATH"), std::string("C:\\Windows;") + kAppDir);
  EXPECT_EQ(Env(win::RootKey::CurrentUser, "Environment", "TALLY_HOME"), kAppDir);
  EXPECT_FALSE(Exists(std::string(kAppDir) + "old.log"));
  EXPECT_TRUE(Exists(std::string(kAppDir) + "keep.txt"));

  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host("C:\\Windows\\shared.ini")), "[Apps]\r\nList=other\r\n") << "the tag the install added leaves the list";
  EXPECT_FALSE(Exists(std::string(kAppDir) + "tally.ini"));
  EXPECT_EQ(Env(win::RootKey::LocalMachine, kMachineEnv, "PATH"), "C:\\Windows");
  EXPECT_EQ(Env(win::RootKey::CurrentUser, "Environment", "TALLY_HOME"), "<none>");
  EXPECT_TRUE(Exists(std::string(kAppDir) + "keep.txt"));
  EXPECT_FALSE(Exists(std::string(kAppDir) + "old.log")) << "a file removed by the install stays removed";
}

// The RemoveFile row deletes old.log before a later Registry row fails the install. Rollback must
// therefore restore the deleted log as well as the installed files.
TEST_F(TablesTest, AFailedInstallPutsBackWhatTheTablesChanged) {
  std::string pkg = Package("machine");
  EditPackage(pkg, {
      {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 1)",
       {"r1", "Main", "*.log", "INSTALLDIR"}},
      // A registry row with a value that is no hexadecimal text fails the install after the
      // files are in place.
      {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 2, ?, ?, ?, ?)",
       {"bad", "Software\\Orrin\\Tally", "Blob", "#xZZ", "Main"}},
  });
  fs::create_directories(Host(kAppDir));
  WriteFile(Host(std::string(kAppDir) + "old.log"), "old");
  auto before = Tree();
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(Tree(), before);
  // Not even the parent key may remain, so every key the install created has to be rolled back.
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, "Software\\Orrin"));
}

// The INI and shortcut files are replaced whole through a private temporary file: a file of the
// user's beside them keeps its name and contents, and a failure later in the call leaves neither
// a temporary file nor a changed INI file behind.
TEST_F(TablesTest, ReplacedFilesLeaveTheirNeighboursAndNoTemporaryFile) {
  std::string pkg = Package("machine");
  EditPackage(pkg, {
      {"CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, `DirProperty` CHAR(72), "
       "`Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, `Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, "
       "`Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)", {}},
      {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
       "VALUES (?, ?, ?, ?, ?, ?, 0, ?)", {"i1", "shared.ini", "WindowsFolder", "Apps", "Tally", "1", "Main"}},
  });
  WriteFile(Host("C:\\Windows\\shared.ini"), "[Apps]\r\nList=other\r\n");
  WriteFile(Host("C:\\Windows\\shared.ini.tmp"), "the user's own");
  auto before = Tree();

  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host("C:\\Windows\\shared.ini")), "[Apps]\r\nList=other\r\nTally=1\r\n");
  EXPECT_EQ(ReadFile(Host("C:\\Windows\\shared.ini.tmp")), "the user's own");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // The removal has to take away only the added line and leave shared.ini exactly as seeded.
  EXPECT_EQ(Tree(), before);

  // A shortcut name that is none fails the call after the INI file was written.
  EditPackage(pkg, {{"UPDATE `Shortcut` SET `Name` = ?", {".."}}});
  // EditPackage rewrote the package file, which lies inside the snapshotted drive, so the old
  // snapshot no longer matches.
  before = Tree();  // the package itself has changed
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  // A match here means the INI change was rolled back and no temporary file was left after the
  // failed shortcut step.
  EXPECT_EQ(Tree(), before);
}

}  // namespace
}  // namespace wyx::msi
