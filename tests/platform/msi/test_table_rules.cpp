// The table rules the executor follows as the installer does: environment prefixes, INI line
// actions, RemoveFile folder entries and removal modes, launch conditions, level-0 features, and
// the registry keys a product leaves (none) after install, repair and removal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "msi_fixture.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

using testing::kAppDir;
// Environment rows name a variable, with optional prefix characters, and give a value. The install
// writes to the user's "Environment" key, or for a "*" name to kMachineEnv under the local
// machine.
constexpr const char* kEnvironmentTable =
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Value` CHAR(255), "
    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)";
// IniFile rows change one key in one section of an INI file in the folder that DirProperty names.
// Action chooses how, as the IniLineActions cases show.
constexpr const char* kIniTable =
    "CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, `DirProperty` CHAR(72), "
    "`Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, `Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, "
    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)";
// RemoveIniFile has the same columns, with an optional Value that names the tag to drop.
constexpr const char* kRemoveIniTable =
    "CREATE TABLE `RemoveIniFile` (`RemoveIniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, `DirProperty` CHAR(72), "
    "`Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, `Value` CHAR(255), `Action` SHORT NOT NULL, "
    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `RemoveIniFile`)";
constexpr const char* kMachineEnv = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// What one snapshot of the machine holds and the other does not, both ways ("-" before, "+" after).
std::vector<std::string> Changes(const std::set<std::string>& before, const std::set<std::string>& after) {
  // Entries found only before come first, then entries found only after, each in the sets' sorted
  // order. An empty result means the two snapshots match exactly.
  std::vector<std::string> out;
  for (auto& e : before)
    if (!after.count(e)) out.push_back("- " + e);
  for (auto& e : after)
    if (!before.count(e)) out.push_back("+ " + e);
  return out;
}

class TableRulesTest : public testing::ServiceTest {
 protected:
  // The text of each error message the installer sends goes into `last`.
  void KeepLastError(std::string& last) {
    // The lambda captures nothing, so it can serve as a plain callback; the string reaches it
    // through the context pointer. `last` must outlive every install that follows. Only error
    // messages overwrite it, and every message is answered OK.
    service->MsiSetExternalUI(
        [](void* context, uint32_t type, const char* message) -> int {
          if ((type & INSTALLMESSAGE_TYPEMASK) == INSTALLMESSAGE_ERROR) *static_cast<std::string*>(context) = message;
          return IDOK;
        },
        INSTALLLOGMODE_ERROR, &last);
  }
  // The drive's files with their contents and the registry's keys and values under the roots a
  // package writes to, outside the installer's own.
  std::set<std::string> Machine() {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(Host("C:\\")))
      out.insert(e.path().string() + (e.is_regular_file() ? "=" + ReadFile(e.path()) : ""));
    // Both the default and the 64-bit view are walked, so a key written in either view is caught.
    for (auto r : {win::RootKey::CurrentUser, win::RootKey::LocalMachine})
      for (auto view : {win::View::Default, win::View::Reg64}) Keys(r, view, "Software", out);
    return out;
  }
  // The installer's own records (its product store and the Uninstall entries) are not the product's.
  void Keys(win::RootKey r, win::View view, const std::string& key, std::set<std::string>& out) {
    // Returning here skips each subtree whole, because the recursion never enters it.
    if (key == "Software\\Microsoft" || key == "Software\\Classes\\Installer") return;
    // Each key and each value name becomes one entry, prefixed by the root's number. Value data is
    // not recorded.
    out.insert(std::to_string(static_cast<int>(r)) + "\\" + key);
    for (auto& v : root->registry().EnumValues(r, key, view)) out.insert(std::to_string(static_cast<int>(r)) + "\\" + key + ":" + v.name);
    for (auto& sub : root->registry().EnumSubkeys(r, key, view)) Keys(r, view, key + "\\" + sub, out);
  }
  std::string Env(win::RootKey r, const char* key, const char* name) {
    auto v = root->registry().GetValue(r, key, name, win::View::Reg64);
    return v && v->AsString() ? *v->AsString() : "<none>";
  }
  void SetEnv(win::RootKey r, const char* key, const char* name, const char* value) {
    root->registry().SetValue(r, key, name, win::RegValue::ExpandSz(value), win::View::Reg64);
  }
  std::string App(const std::string& name) { return std::string(kAppDir) + name; }
};

TEST_F(TableRulesTest, EnvironmentPrefixesAsTheInstallerDefinesThem) {
  struct Case {
    const char* name;
    const char* value;
    const char* before;  // nullptr: not set
    const char* installed;
    const char* removed;
    bool machine = false;
  };
  // Each case gives the row's Name and Value, the variable's text before the install, and its text
  // after the install and after the removal. "!V" with no value deletes at install, and "-V" keeps
  // the variable until the removal. "[~]" marks where the existing text goes, with ";" as
  // separator: "[~];C:\App" appends and "C:\App;[~]" prepends, and the removal takes the added
  // part back out.
  const Case cases[] = {
      {"=V", "new", nullptr, "new", "<none>"},
      {"=V", "new", "old", "new", "<none>"},  // "=" sets whether or not it exists
      {"+V", "new", nullptr, "new", "<none>"},
      {"+V", "new", "old", "old", "old"},  // "+" only when it is missing
      {"!V", "", "old", "<none>", "<none>"},
      {"!V", "other", "old", "old", "old"},  // a value names the one to remove
      {"-V", "", "old", "old", "<none>"},
      {"V", "[~];C:\\App", "C:\\Windows;C:\\Tools", "C:\\Windows;C:\\Tools;C:\\App", "C:\\Windows;C:\\Tools"},
      {"V", "C:\\App;[~]", "C:\\Windows", "C:\\App;C:\\Windows", "C:\\Windows"},
      {"V", "[~];C:\\App", "C:\\App;C:\\Windows", "C:\\App;C:\\Windows", "C:\\App;C:\\Windows"},  // once
      {"V", "[~];C:\\App", nullptr, "C:\\App", "<none>"},
      {"*=V", "new", "old", "new", "<none>", true},
  };
  for (const Case& c : cases) {
    // The trace names the row and the starting text, so a failed expectation shows which case it
    // came from.
    SCOPED_TRACE(std::string(c.name) + " " + c.value + " over " + (c.before ? c.before : "nothing"));
    std::string pkg = Package("machine");
    EditPackage(pkg, {{kEnvironmentTable, {}},
                      {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES (?, ?, ?, ?)",
                       {"e1", c.name, c.value, "Main"}}});
    // Only the "*" case writes under the local machine; every other case uses the current user.
    win::RootKey r = c.machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = c.machine ? kMachineEnv : "Environment";
    if (c.before) SetEnv(r, key, "V", c.before);
    ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
    EXPECT_EQ(Env(r, key, "V"), c.installed);
    // A repair sets it again and adds nothing twice.
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
    EXPECT_EQ(Env(r, key, "V"), c.installed);
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_EQ(Env(r, key, "V"), c.removed);
    // Deleting V after each case makes every case start from its own before value, or from
    // nothing.
    root->registry().DeleteValue(r, key, "V", win::View::Reg64);
  }
}

// Action 0 writes the value whether or not the key exists. Action 1 writes it only when the key is
// missing or empty. Action 3 adds the value as a tag to a comma-separated list, unless an equal
// tag is already there, ignoring case and spaces. The RemoveIniFile actions 2 and 4 drop the key's
// line and one tag, and the removal does not bring them back.
TEST_F(TableRulesTest, IniLineActions) {
  struct Case {
    int action;
    bool removeTable;
    const char* value;
    const char* before;  // the file's text; nullptr: no file
    const char* installed;
    const char* removed;  // nullptr: no file
  };
  // The removal undoes what the install changed: an added line goes, a replaced value comes
  // back, an added tag leaves the list.
  const Case cases[] = {
      {0, false, "1", nullptr, "[S]\r\nK=1\r\n", nullptr},
      {0, false, "1", "; mine\r\n[S]\r\nK=0\r\n", "; mine\r\n[S]\r\nK=1\r\n", "; mine\r\n[S]\r\nK=0\r\n"},
      {1, false, "1", "[S]\r\nK=0\r\n", "[S]\r\nK=0\r\n", "[S]\r\nK=0\r\n"},
      {1, false, "1", "[S]\r\nK=\r\n", "[S]\r\nK=1\r\n", "[S]\r\nK=\r\n"},
      {1, false, "1", "[T]\r\nX=y\r\n", "[T]\r\nX=y\r\n[S]\r\nK=1\r\n", "[T]\r\nX=y\r\n"},
      {3, false, "b", "[S]\r\nK=a\r\n", "[S]\r\nK=a,b\r\n", "[S]\r\nK=a\r\n"},
      {3, false, "c", "[S]\r\nList=x\r\nK=a,b\r\n", "[S]\r\nList=x\r\nK=a,b,c\r\n", "[S]\r\nList=x\r\nK=a,b\r\n"},
      {3, false, "b", nullptr, "[S]\r\nK=b\r\n", nullptr},
      {3, false, "b", "[S]\r\nK=a, B\r\n", "[S]\r\nK=a, B\r\n", "[S]\r\nK=a, B\r\n"},
      {2, true, "", "[S]\r\nK=a\r\nL=b\r\n", "[S]\r\nL=b\r\n", "[S]\r\nL=b\r\n"},
      {2, true, "", "[S]\r\nK=a\r\n", "", nullptr},
      {4, true, "b", "[S]\r\nK=a,b,c\r\n", "[S]\r\nK=a,c\r\n", "[S]\r\nK=a,c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " over " + (c.before ? c.before : "nothing"));
    std::string pkg = Package("machine");
    std::string table = c.removeTable ? "RemoveIniFile" : "IniFile";
    // The Action number goes into the SQL text, while the other columns are bound as parameters.
    // DirProperty places the file in the Windows folder.
    EditPackage(pkg, {{c.removeTable ? kRemoveIniTable : kIniTable, {}},
                      {"INSERT INTO `" + table + "` (`" + table + "`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, "
                       "`Action`, `Component_`) VALUES (?, ?, ?, ?, ?, ?, " + std::to_string(c.action) + ", ?)",
                       {"i1", "t.ini", "WindowsFolder", "S", "K", c.value, "Main"}}});
    std::string file = "C:\\Windows\\t.ini";
    if (c.before) WriteFile(Host(file), c.before);
    ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
    // An empty expected text means the install leaves no file at all.
    if (*c.installed) EXPECT_EQ(ReadFile(Host(file)), c.installed);
    else EXPECT_FALSE(Exists(file)) << "a file left empty goes";
    // A file the install made is readable by every user of the machine.
    struct stat st {};
    // The mode is checked only for a file the install created and left non-empty. A failed stat
    // skips the check rather than failing it.
    if (!c.before && *c.installed && ::stat(Host(file).c_str(), &st) == 0) {
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    if (c.removed) EXPECT_EQ(ReadFile(Host(file)), c.removed);
    else EXPECT_FALSE(Exists(file));
    // The file is deleted after each case so the next case starts from its own before text.
    fs::remove(Host(file));
  }
}

TEST_F(TableRulesTest, AnIniRowTheFileCannotHoldFailsTheInstallWithNothingWritten) {
  std::string pkg = Package("machine");
  // The key contains "=", which separates key and value in an INI line. The whole install fails,
  // and the snapshot comparison finds no file or key of it left.
  EditPackage(pkg, {{kIniTable, {}},
                    {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) "
                     "VALUES (?, ?, ?, ?, ?, ?, 0, ?)", {"i1", "t.ini", "WindowsFolder", "S", "K=x", "1", "Main"}}});
  auto before = Machine();
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(Changes(before, Machine()), std::vector<std::string>{});
}

TEST_F(TableRulesTest, RemoveFileRowsOnRemovalAndFolderEntries) {
  std::string pkg = Package("machine");
  // r1, in mode 2, deletes logs at removal only. r2, in mode 3, deletes temporary files at both
  // install and removal. r3 has an empty FileName, which makes it a folder entry for DataFolder.
  EditPackage(pkg, {
      {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 2)",
       {"r1", "Main", "*.log", "INSTALLDIR"}},
      {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 3)",
       {"r2", "Main", "*.tmp", "INSTALLDIR"}},
      {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 2)",
       {"r3", "Main", "", "DataFolder"}},
  });
  // Keep makes sure C:\Program Files is in the snapshot, so removing Orrin at the end brings the
  // drive back to exactly that snapshot.
  fs::create_directories(Host("C:\\Program Files\\Keep"));
  auto before = Machine();
  // The target folder is made after the snapshot but before the install, so the install finds it
  // already there, while the snapshot lacks it.
  fs::create_directories(Host(kAppDir));
  WriteFile(Host(App("early.tmp")), "x");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REBOOT=R"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(App("early.tmp"))) << "mode 3 acts on install too";
  // What the program leaves while it runs: logs, temporary files, a file in its data folder
  // that the user then deletes.
  WriteFile(Host(App("run.log")), "x");
  WriteFile(Host(App("run.tmp")), "x");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // The target folder was there before the install: it stays, empty.
  EXPECT_TRUE(fs::is_empty(Host(kAppDir)));
  // The target folder that stayed and its vendor parent are removed by hand, since neither is in
  // the snapshot.
  fs::remove_all(Host("C:\\Program Files\\Orrin"));
  EXPECT_EQ(Changes(before, Machine()), std::vector<std::string>{});
}

// A folder the program makes at run time (its cache) goes with a folder entry when empty, and
// with it the product's folders it kept from going; a folder the product did not make stays.
TEST_F(TableRulesTest, AFolderEntryRemovesTheFolderAndTheParentsTheProductMade) {
  std::string pkg = Package("machine");
  // CacheFolder is a new folder under INSTALLDIR that no file installs into, so only the run-time
  // cache makes it. r3 is its folder entry.
  EditPackage(pkg, {{"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES (?, ?, ?)",
                     {"CacheFolder", "INSTALLDIR", "cache"}},
                    {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, 2)",
                     {"r3", "Main", "", "CacheFolder"}}});
  fs::create_directories(Host("C:\\Program Files\\Orrin"));
  // other.txt is not the product's, so the vendor folder holding it must survive both removals.
  WriteFile(Host("C:\\Program Files\\Orrin\\other.txt"), "another product's");
  auto before = Machine();
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  fs::create_directories(Host(App("cache\\inner")));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(App("cache\\inner"))) << "a folder that is not empty stays";
  // The first pass's leftovers are deleted so that the second install starts without the product
  // folder, as in the snapshot.
  fs::remove_all(Host(kAppDir));

  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  // This time the cache is empty, so the folder entry removes it, and the app folder it was
  // holding back goes as well.
  fs::create_directories(Host(App("cache")));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(Changes(before, Machine()), std::vector<std::string>{});
  EXPECT_TRUE(Exists("C:\\Program Files\\Orrin\\other.txt"));
}

TEST_F(TableRulesTest, AFalseLaunchConditionEndsTheInstallWithItsMessage) {
  std::string pkg = Package("machine");
  // The first condition holds, so the second one decides; on a first install it needs LICENSED.
  // Its Description is formatted before it is sent, turning [ProductName] into the package's
  // product name.
  EditPackage(pkg, {{"INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)", {"VersionNT >= 500", "Too old."}},
                    {"INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)",
                     {"Installed OR LICENSED", "[ProductName] needs a licence."}}});
  std::string last;
  KeepLastError(last);
  auto before = Machine();
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(last, "Tally App needs a licence.");
  EXPECT_EQ(Changes(before, Machine()), std::vector<std::string>{});
  // The failed install registered nothing either.
  EXPECT_EQ(service->MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_UNKNOWN);

  ASSERT_EQ(service->MsiInstallProduct(pkg, "LICENSED=1"), ERROR_SUCCESS);
  // Installed, the condition holds for the repair and the removal without the property.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
}

// The launch conditions are asked at a removal too, before it changes anything: one that does
// not hold there keeps the product with everything it installed.
TEST_F(TableRulesTest, AFalseLaunchConditionEndsTheRemovalWithItsMessage) {
  std::string pkg = Package("machine");
  EditPackage(pkg, {{"INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)",
                     {"REMOVE <> \"ALL\" OR KEEPNOTHING", "[ProductName] stays until KEEPNOTHING is set."}}});
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  std::string last;
  KeepLastError(last);
  auto installed = Machine();
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(last, "Tally App stays until KEEPNOTHING is set.");
  EXPECT_EQ(Changes(installed, Machine()), std::vector<std::string>{});
  EXPECT_EQ(service->MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_DEFAULT);
  // Removed by product code the cached package asks the same.
  EXPECT_EQ(service->MsiConfigureProduct(testing::kMachineCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT),
            ERROR_INSTALL_FAILURE);
  EXPECT_EQ(service->MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_DEFAULT);

  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL KEEPNOTHING=1"), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_UNKNOWN);
}

TEST_F(TableRulesTest, AFeatureAtLevelZeroIsNeverInstalled) {
  // Extras is asked for by name, together with Core, through ALL, and not at all. None of these
  // may install it.
  const char* commandLines[] = {"ADDLOCAL=Extras", "ADDLOCAL=Core,Extras", "ADDLOCAL=ALL", ""};
  std::string pkg = Package("machine");
  // The Condition row sets Extras' level to 0 whenever NOT WANTEXTRAS holds, which is whenever
  // WANTEXTRAS is unset.
  EditPackage(pkg, {{"CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) "
                     "PRIMARY KEY `Feature_`, `Level`)", {}},
                    {"INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES (?, 0, ?)", {"Extras", "NOT WANTEXTRAS"}}});
  for (const char* cmd : commandLines) {
    SCOPED_TRACE(cmd);
    uint32_t r = service->MsiInstallProduct(pkg, cmd);
    // The streamed code prints the actual return value when the install fails.
    ASSERT_TRUE(r == ERROR_SUCCESS) << r;
    EXPECT_FALSE(Exists(App("sub\\tool.txt")));
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  }
  // With WANTEXTRAS set the condition is false, the feature keeps its own level, and asking for
  // Extras installs its file.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=Extras WANTEXTRAS=1"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(App("sub\\tool.txt")));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
}

TEST_F(TableRulesTest, InstallRepairRemoveLeavesNoRegistryKeyOfTheProduct) {
  std::string pkg = Package("machine");
  // Root 1 is the current user's hive, as the KeyExists check below shows. u1 writes a value three
  // keys below Software\Orrin. u2 has the name "+" and no value, which creates the key with no
  // value in it.
  EditPackage(pkg, {{"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 1, ?, ?, ?, ?)",
                     {"u1", "Software\\Orrin\\Deep\\Er", "V", "1", "Main"}},
                    {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES (?, 1, ?, ?, ?, ?)",
                     {"u2", "Software\\Orrin\\Empty", "+", "", "Main"}}});
  // Software\Shared exists before the snapshot and is not the product's, so the removal must leave
  // it.
  root->registry().CreateKey(win::RootKey::CurrentUser, "Software\\Shared");
  auto before = Machine();
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_TRUE(root->registry().KeyExists(win::RootKey::CurrentUser, "Software\\Orrin\\Empty"));
  // Two repairs in a row check that writing the same rows again adds no second key or value.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // The removal must also delete Deep\Er, Deep, Empty and Orrin, since none of them is in the
  // snapshot.
  EXPECT_EQ(Changes(before, Machine()), std::vector<std::string>{});
}

}  // namespace
}  // namespace wyx::msi
