// The maintenance of an installed product: a reinstall asks a transitive component's condition
// again (installing or removing it), keeps the other components as they are, restores INI values
// and environment strings; a package that schedules a restart answers 3010; values the setup
// wrote with "$QUOTE$" reach the machine with their apostrophes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "msi_fixture.h"
#include "platform/msi/products/product_store.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

using testing::kAppDir;
constexpr const char* kRegKey = "Software\\Orrin\\Tally";
constexpr const char* kReinstall = "REINSTALL=ALL REINSTALLMODE=vomus";

class MaintenanceTest : public testing::ServiceTest {
 protected:
  // Every file under drive C: with its contents, and every registry value of the product's key
  // and the user's environment.
  std::set<std::string> Machine() {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(Host("C:\\")))
      out.insert(e.path().string() + (e.is_regular_file() ? "=" + ReadFile(e.path()) : ""));
    for (auto* key : {kRegKey, "Environment"})
      for (auto& v : root->registry().EnumValues(win::RootKey::CurrentUser, key, win::View::Reg64))
        out.insert(std::string("HKCU\\") + key + "\\" + v.name + "=" + Text(win::RootKey::CurrentUser, key, v.name));
    for (auto& v : root->registry().EnumValues(win::RootKey::LocalMachine, kRegKey, win::View::Default))
      out.insert(std::string("HKLM\\") + kRegKey + "\\" + v.name);
    if (root->registry().KeyExists(win::RootKey::LocalMachine, "Software\\Orrin")) out.insert("HKLM\\Software\\Orrin");
    return out;
  }
  std::string Text(win::RootKey r, const std::string& key, const std::string& name) {
    auto v = root->registry().GetValue(r, key, name, win::View::Reg64);
    return v && v->AsString() ? *v->AsString() : "<none>";
  }
  std::string App(const std::string& name) { return std::string(kAppDir) + name; }

  // The test package with a transitive component "Cond" (condition WANTCOND) holding a file, a
  // registry value, an INI value and an environment string, and the component "Tool" of the
  // other feature made conditional (WANTTOOL) but not transitive.
  std::string ConditionalPackage() {
    std::string pkg = Package("machine");
    EditPackage(pkg, {
        {"UPDATE `Component` SET `Attributes` = 64 WHERE `Component` = 'Cond'", {}},
        {"UPDATE `Component` SET `Condition` = ? WHERE `Component` = ?", {"WANTCOND", "Cond"}},
        {"UPDATE `Component` SET `Condition` = ? WHERE `Component` = ?", {"WANTTOOL", "Tool"}},
        {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 1, ?, ?, ?, ?)",
         {"r1", "Software\\Orrin\\Tally\\Cond", "Mode", "[WANTCOND]", "Cond"}},
        {"CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, `DirProperty` CHAR(72), "
         "`Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, `Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, "
         "`Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)", {}},
        {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
         "VALUES (?, ?, ?, ?, ?, ?, 0, ?)", {"i1", "tally.ini", "INSTALLDIR", "Cond", "On", "yes", "Cond"}},
        {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
         "VALUES (?, ?, ?, ?, ?, ?, 0, ?)", {"i2", "tally.ini", "INSTALLDIR", "Main", "Home", "[INSTALLDIR]", "Main"}},
        {"CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Value` CHAR(255), "
         "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)", {}},
        {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES (?, ?, ?, ?)",
         {"e1", "TALLY_COND", "[WANTCOND]", "Cond"}},
        {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES (?, ?, ?, ?)",
         {"e2", "PATH", "[~];[INSTALLDIR]", "Main"}},
    });
    return pkg;
  }
};

TEST_F(MaintenanceTest, AReinstallAsksATransitiveConditionAgainAndKeepsTheOtherComponents) {
  std::string pkg = ConditionalPackage();
  root->registry().SetValue(win::RootKey::CurrentUser, "Environment", "PATH", win::RegValue::ExpandSz("C:\\Tools"), win::View::Reg64);
  auto before = Machine();

  ASSERT_EQ(service->MsiInstallProduct(pkg, "WANTCOND=1"), ERROR_SUCCESS);
  auto withCond = Machine();
  EXPECT_TRUE(Exists(App("cond.txt")));
  EXPECT_FALSE(Exists(App("sub\\tool.txt")));
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Software\\Orrin\\Tally\\Cond", "Mode"), "1");
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "TALLY_COND"), "1");
  EXPECT_EQ(ReadFile(Host(App("tally.ini"))), "[Cond]\r\nOn=yes\r\n[Main]\r\nHome=" + std::string(kAppDir) + "\r\n");

  // The condition turned false: the transitive component leaves with everything it brought; the
  // non-transitive Tool, whose condition now holds, is not asked again.
  ASSERT_EQ(service->MsiInstallProduct(pkg, std::string(kReinstall) + " WANTTOOL=1"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(App("cond.txt")));
  EXPECT_FALSE(Exists(App("sub\\tool.txt")));
  EXPECT_TRUE(Exists(App("app.txt")));
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::CurrentUser, "Software\\Orrin\\Tally\\Cond", win::View::Default));
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "TALLY_COND"), "<none>");
  EXPECT_EQ(ReadFile(Host(App("tally.ini"))), "[Main]\r\nHome=" + std::string(kAppDir) + "\r\n");
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "PATH"), std::string("C:\\Tools;") + kAppDir) << "appended once";

  // True again: it comes back, and the machine is as after the first install.
  ASSERT_EQ(service->MsiInstallProduct(pkg, std::string(kReinstall) + " WANTCOND=1"), ERROR_SUCCESS);
  auto again = Machine();
  // The manifest beside the cached package records the maintenance, and the INI section comes
  // back at the file's end; compare the rest.
  auto drop = [](std::set<std::string> s) {
    std::erase_if(s, [](const std::string& e) { return e.find("Installer") != std::string::npos || e.find("tally.ini=") != std::string::npos; });
    return s;
  };
  EXPECT_EQ(drop(again), drop(withCond));
  EXPECT_EQ(ReadFile(Host(App("tally.ini"))), "[Main]\r\nHome=" + std::string(kAppDir) + "\r\n[Cond]\r\nOn=yes\r\n");

  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(drop(Machine()), drop(before));
}

TEST_F(MaintenanceTest, ARepairRestoresIniValuesAndEnvironmentStrings) {
  std::string pkg = ConditionalPackage();
  auto before = Machine();
  ASSERT_EQ(service->MsiInstallProduct(pkg, "WANTCOND=1"), ERROR_SUCCESS);
  auto installed = Machine();
  WriteFile(Host(App("tally.ini")), "[Main]\r\nHome=elsewhere\r\n");
  root->registry().DeleteValue(win::RootKey::CurrentUser, "Environment", "TALLY_COND", win::View::Reg64);
  root->registry().SetValue(win::RootKey::CurrentUser, "Environment", "PATH", win::RegValue::ExpandSz("C:\\Other"), win::View::Reg64);

  ASSERT_EQ(service->MsiInstallProduct(pkg, std::string(kReinstall) + " WANTCOND=1"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host(App("tally.ini"))), "[Main]\r\nHome=" + std::string(kAppDir) + "\r\n[Cond]\r\nOn=yes\r\n");
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "TALLY_COND"), "1");
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "PATH"), std::string("C:\\Other;") + kAppDir);

  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(App("tally.ini")));
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "TALLY_COND"), "<none>");
  EXPECT_EQ(Text(win::RootKey::CurrentUser, "Environment", "PATH"), "C:\\Other");
}

TEST_F(MaintenanceTest, AScheduledRestartAnswersRebootRequired) {
  struct Case {
    const char* action;
    const char* condition;
    const char* commandLine;
    uint32_t install, remove;
  };
  const Case cases[] = {
      {"ScheduleReboot", "", "REBOOT=R", ERROR_SUCCESS_REBOOT_REQUIRED, ERROR_SUCCESS_REBOOT_REQUIRED},
      {"ForceReboot", "", "REBOOT=R", ERROR_SUCCESS_REBOOT_REQUIRED, ERROR_SUCCESS_REBOOT_REQUIRED},
      {"ScheduleReboot", "NOT Installed", "", ERROR_SUCCESS_REBOOT_REQUIRED, ERROR_SUCCESS},
      {"ScheduleReboot", "REMOVE=\"ALL\"", "", ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_REQUIRED},
      {"InstallFinalize", "", "", ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " if " + c.condition);
    std::string pkg = Package("machine");
    EditPackage(pkg, {{"DELETE FROM `InstallExecuteSequence` WHERE `Action` = ?", {c.action}},
                      {"INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (?, ?, 6700)",
                       {c.action, c.condition}}});
    EXPECT_EQ(service->MsiInstallProduct(pkg, c.commandLine), c.install);
    EXPECT_TRUE(Exists(App("app.txt")));
    EXPECT_EQ(service->MsiInstallProduct(pkg, std::string("REMOVE=ALL ") + c.commandLine), c.remove);
    EXPECT_FALSE(Exists(App("app.txt")));
  }
}

TEST_F(MaintenanceTest, QueuedValuesReachTheMachineWithTheirApostrophes) {
  std::string pkg = Package("machine");
  // As the setup's package edits write a queued value: every apostrophe as "$QUOTE$".
  EditPackage(pkg, {{"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"P7_1", "it$QUOTE$s Tom$QUOTE$s"}},
                    {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 1, ?, ?, ?, ?)",
                     {"q1", kRegKey, "Owner", "[P7_1]", "Main"}}});
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_EQ(Text(win::RootKey::CurrentUser, kRegKey, "Owner"), "it's Tom's");
  // The property string is the installer's own: it is taken as it is.
  ASSERT_EQ(service->MsiInstallProduct(pkg, std::string(kReinstall) + " P7_1=a$QUOTE$b"), ERROR_SUCCESS);
  EXPECT_EQ(Text(win::RootKey::CurrentUser, kRegKey, "Owner"), "a$QUOTE$b");
}

using testing::kMachineCode;
constexpr const char* kToolGuid = "{A1A1A1A1-0000-0000-0000-000000000002}";
constexpr const char* kFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";

class LeavingTest : public MaintenanceTest {
 protected:
  // What one snapshot holds and the other does not ("-" before only, "+" after only), but the
  // packages the test puts into C:\setup.
  static std::string Diff(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::string out;
    auto ours = [](const std::string& e) { return e.find("/drive_c/setup") != std::string::npos; };
    for (auto& e : before)
      if (!after.count(e) && !ours(e)) out += "- " + e + "\n";
    for (auto& e : after)
      if (!before.count(e) && !ours(e)) out += "+ " + e + "\n";
    return out;
  }
  // The products the installer records as clients of the Tool component.
  std::set<std::string> ToolClients() {
    ProductStore store(root->registry(), root->profile());
    auto clients = store.ComponentClients(kToolGuid);
    return {clients.begin(), clients.end()};
  }
  // The products the installer's Folders key names as owners of the Tool component's folder.
  std::string SubFolderOwners() {
    auto v = root->registry().GetValue(win::RootKey::LocalMachine, kFoldersKey, App("sub\\"), win::View::Reg64);
    return v && v->AsString() ? *v->AsString() : "<none>";
  }
  // The test package with the Tool component made transitive on WANTTOOL.
  std::string ToolPackage(const std::string& name, const std::string& as = "") {
    std::string pkg = Package(name, as);
    EditPackage(pkg, {{"UPDATE `Component` SET `Attributes` = 64, `Condition` = 'WANTTOOL' WHERE `Component` = 'Tool'", {}}});
    return pkg;
  }
};

// The roads by which a component leaves an installed product: its transitive condition turned
// false in a modify, a reinstall that takes its feature out, an upgrade whose package no longer
// has it. The product stops being its client and the owner of its folder at once.
TEST_F(LeavingTest, AComponentThatLeavesStopsNamingTheProduct) {
  struct Case {
    const char* road;
    const char* package;  // of the maintenance call
    const char* commandLine;
    bool dropTool;        // the maintenance package lacks the Tool component
  } cases[] = {
      {"modify", "machine", "REINSTALL=ALL REINSTALLMODE=vomus", false},
      {"feature taken out", "machine", "REINSTALL=ALL REINSTALLMODE=vomus WANTTOOL=1 REMOVE=Extras", false},
      {"feature taken out, no reinstall", "machine", "WANTTOOL=1 REMOVE=Extras", false},
      {"upgrade", "machine2", "REINSTALL=ALL REINSTALLMODE=vomus WANTTOOL=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    auto before = Machine();
    std::string pkg = ToolPackage("machine");
    ASSERT_EQ(service->MsiInstallProduct(pkg, "WANTTOOL=1"), ERROR_SUCCESS);
    ASSERT_EQ(ToolClients(), std::set<std::string>{kMachineCode});
    ASSERT_EQ(SubFolderOwners(), kMachineCode);

    std::string next = c.package == std::string("machine") ? pkg : ToolPackage(c.package, "next.msi");
    if (c.dropTool)
      EditPackage(next, {{"DELETE FROM `FeatureComponents` WHERE `Component_` = 'Tool'", {}},
                         {"DELETE FROM `File` WHERE `Component_` = 'Tool'", {}},
                         {"DELETE FROM `Component` WHERE `Component` = 'Tool'", {}}});
    ASSERT_EQ(service->MsiInstallProduct(next, c.commandLine), ERROR_SUCCESS);
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
    EXPECT_TRUE(Exists(App("app.txt")));
    EXPECT_EQ(ToolClients(), std::set<std::string>{});
    EXPECT_EQ(SubFolderOwners(), "<none>");
    if (!c.dropTool) {
      EXPECT_FALSE(Exists(App("sub\\tool.txt")));
      EXPECT_FALSE(Exists(App("sub")));
    }

    ASSERT_EQ(service->MsiInstallProduct(next, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_EQ(Diff(before, Machine()), "");
    EXPECT_TRUE(root->registry().EnumValues(win::RootKey::LocalMachine, kFoldersKey, win::View::Reg64).empty());
  }
}

// A component two products share, taken out of one of them: its file stays for the other, and
// goes when that one, now its last client, is removed.
TEST_F(LeavingTest, ASharedComponentTakenOutOfOneProductStaysForTheOther) {
  auto before = Machine();
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(Package("shared"), ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=Extras"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(App("sub\\tool.txt")));
  EXPECT_EQ(ToolClients(), std::set<std::string>{"{E0E0E0E0-1111-2222-3333-444444444444}"});

  ASSERT_EQ(service->MsiConfigureProduct("{E0E0E0E0-1111-2222-3333-444444444444}", 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(App("sub\\tool.txt")));
  EXPECT_TRUE(Exists(App("app.txt"))) << "the first product keeps what it still has";
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(Diff(before, Machine()), "");
}

}  // namespace
}  // namespace wyx::msi
