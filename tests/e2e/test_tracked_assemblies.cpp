// The installer-tracked assemblies, ODBC drivers and data sources of a wyxpack setup: their rows,
// the assembly in the global assembly cache (where "Register Assembly" finds it by its strong
// name), the ODBCINST.INI and ODBC.INI keys after "Apply Changes", and their removal with the
// product.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/dotnet.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/tracked_setup.h"

namespace wyx::e2e {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a query in text order (the package answers them in its own order).
Rows Sorted(Rows rows) {
  // std::sort compares the rows column by column as plain strings, so uppercase sorts before
  // lowercase: {"Version", ...} comes before {"processorArchitecture", ...}, which is why that
  // part is last in the expected MsiAssemblyName rows below.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The same token appears in kStrongName, in the cache path and in the regasm arguments, so
// changing it here keeps all three in step.
constexpr const char* kToken = "b77a5c561934e089";
constexpr const char* kCached = "Windows/assembly/GAC_MSIL/Tools/1.2.0.0__b77a5c561934e089/Tools.dll";
// A driver's key is named by its description (parameter 2 of Install ODBC Driver), and a data
// source's key is named by its DSN name.
constexpr const char* kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Tollmark Driver";
constexpr const char* kSourceKey = "SOFTWARE\\ODBC\\ODBC.INI\\Tollmark Data";
// This data source is created with "FALSE", so it is looked for under the current user and must be
// absent under the local machine.
constexpr const char* kUserSourceKey = "SOFTWARE\\ODBC\\ODBC.INI\\Tollmark Mine";

// The fixture supplies the source files the script names by relative path: one strong-named
// assembly, one private assembly and one driver.
class TrackedAssemblies : public TrackedSetup {
 protected:
  void SetUp() override {
    // The base SetUp runs first, and the three files are then written as the sources that the
    // Install Assembly and Install ODBC Driver lines point at.
    TrackedSetup::SetUp();
    f.WriteFile("asm/Tools.dll", "the tools assembly\n");
    f.WriteFile("asm/Private.dll", "a private assembly\n");
    f.WriteFile("odbc/tolldrv.dll", "the driver\n");
  }
  // Key checks only that the key exists, always in the 64-bit view, so a removed key can be told
  // apart from a key that lost a single value.
  bool Key(win::RootKey hive, const std::string& key) {
    win::Root root(f.RootDir());
    return root.registry().KeyExists(hive, key, win::View::Reg64);
  }
};

// The strong name has no processorArchitecture: the install line adds it, while Register Assembly
// is given it as it stands here.
const std::string kStrongName = std::string("Tools, Version=1.2.0.0, Culture=neutral, PublicKeyToken=") + kToken;

// On a removal run (REMOVE is TRUE) the script applies the changes and jumps to "done", skipping
// every tracked line and Register Assembly. On an install, D006 sits inside an If on TARGETDIR
// being "nowhere", so it is never reached, yet it still gets package rows.
const std::string kScript =
    "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
    "If \"REMOVE\" \"0\" \"TRUE\"\n"
    "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
    "GoTo Label \"done\"\n"
    "End\n"
    "[header \"0000D001\"] Install Assembly \"asm\\Tools.dll\" \"" + kStrongName +
    ", processorArchitecture=MSIL\" \"$TARGETDIR$\" \"\"\n"
    "[header \"0000D002\"] Install Assembly \"asm\\Private.dll\" \"Private, Version=1.0.0.0\" \"$TARGETDIR$bin\\\" \"FALSE\"\n"
    "[header \"0000D003\"] Install ODBC Driver \"odbc\\tolldrv.dll\" \"Tollmark Driver\" \"APILevel=1; DriverODBCVer=03.50\" "
    "\"$TARGETDIR$odbc\\\"\n"
    "[header \"0000D004\"] Create ODBC DSN \"Tollmark Data\" \"Tollmark Driver\" \"TRUE\" \"Database=C:\\Data\\[toll].db;ReadOnly=0\"\n"
    "[header \"0000D005\"] Create ODBC DSN \"Tollmark Mine\" \"Tollmark Driver\" \"FALSE\" \"\"\n"
    "If \"TARGETDIR\" \"0\" \"nowhere\"\n"
    "[header \"0000D006\"] Create ODBC DSN \"Never\" \"Tollmark Driver\" \"TRUE\" \"\"\n"
    "End\n"
    "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
    "Register Assembly \"" + kStrongName + "\"\n"
    "Label \"done\"\n";

// Only the build runs here; every check reads the tables of the package written next to the setup.
TEST_F(TrackedAssemblies, TheRowsOfEachLine) {
  f.Build(Header() + kScript);
  const fs::path pkg = f.OutDir() / "setup.msi";
  // The strong-named D001 has an empty File_Application and is therefore a global assembly. The
  // private D002 names its own file as the application, which keeps it in its folder.
  EXPECT_EQ(Sorted(PackageRows(pkg, "SELECT `Component_`, `Feature_`, `File_Manifest`, `File_Application`, `Attributes` "
                             "FROM `MsiAssembly` ")),
            (Rows{{"Tracked0000D001", "TrackedLines", "F0000D001_1", "", "0"},
                  {"Tracked0000D002", "TrackedLines", "F0000D002_1", "F0000D002_1", "0"}}));
  // Each comma-separated part of the strong name, including the appended processorArchitecture,
  // becomes one Name/Value row: five rows.
  EXPECT_EQ(Sorted(PackageRows(pkg, "SELECT `Name`, `Value` FROM `MsiAssemblyName` WHERE `Component_` = 'Tracked0000D001' "
                             "ORDER BY `Name`")),
            (Rows{{"Culture", "neutral"}, {"Name", "Tools"}, {"PublicKeyToken", kToken},
                  {"Version", "1.2.0.0"}, {"processorArchitecture", "MSIL"}}));
  // The component's key path is the assembly file, and its condition A0000D001="TRUE" switches it
  // by whether the script reached the line.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Directory_`, `KeyPath`, `Condition` FROM `Component` WHERE `Component` = 'Tracked0000D001'"),
            (Rows{{"P0000D001_1", "F0000D001_1", "A0000D001=\"TRUE\""}}));
  // File_Setup is empty because the line names only the driver file.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Driver`, `Component_`, `Description`, `File_`, `File_Setup` FROM `ODBCDriver`"),
            (Rows{{"O0000D003", "Tracked0000D003", "Tollmark Driver", "F0000D003_1", ""}}));
  // The attribute text "APILevel=1; DriverODBCVer=03.50" is split at ";", and the blank before the
  // second name is dropped.
  EXPECT_EQ(Sorted(PackageRows(pkg, "SELECT `Attribute`, `Value` FROM `ODBCAttribute`")),
            (Rows{{"APILevel", "1"}, {"DriverODBCVer", "03.50"}}));
  // The third parameter "TRUE" gives Registration 0 (machine), and "FALSE" gives 1 (per user), as
  // in the ODBCDataSource table.
  EXPECT_EQ(Sorted(PackageRows(pkg, "SELECT `DataSource`, `Component_`, `Description`, `DriverDescription`, `Registration` "
                             "FROM `ODBCDataSource` ORDER BY `DataSource`")),
            (Rows{{"N0000D004", "Tracked0000D004", "Tollmark Data", "Tollmark Driver", "0"},
                  {"N0000D005", "Tracked0000D005", "Tollmark Mine", "Tollmark Driver", "1"},
                  {"N0000D006", "Tracked0000D006", "Never", "Tollmark Driver", "0"}}));
  // A literal value keeps its brackets: the installer would read "[toll]" as a property.
  EXPECT_EQ(Sorted(PackageRows(pkg, "SELECT `Attribute`, `Value` FROM `ODBCSourceAttribute`")),
            (Rows{{"Database", "C:\\Data\\[\\[]toll].db"}, {"ReadOnly", "0"}}));
}

// The same script is built here and run twice: first as an install, then as a removal through the
// cached engine.
TEST_F(TrackedAssemblies, TheAssemblyAndTheOdbcKeysComeWithTheProductAndGoWithIt) {
  const fs::path setup = f.Build(Header() + kScript);
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  // ASSERT stops the test here, because every check after it reads what a completed install left.
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;

  // The assembly is in the cache, not in its folder; the private one is in its folder.
  EXPECT_EQ(ReadBytes(C(kCached)), "the tools assembly\n");
  // The strong-named assembly goes only to the cache, never to the folder its line names.
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark/Tools.dll")));
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/bin/Private.dll")), "a private assembly\n");
  // The private assembly, having no token, must not show up under the cache's GAC folder.
  EXPECT_FALSE(fs::exists(C("Windows/assembly/GAC/Private")));
  // "Register Assembly" of its strong name found the cached file.
  win::Root root(f.RootDir());
  // Each recorded .NET call is one argument list. Only Register Assembly calls out during the
  // install, so exactly one is expected.
  const auto calls = win::ReadDotNetCalls(root);
  ASSERT_EQ(calls.size(), 1u);
  // The cached folder is passed in its Windows form, both alone and as the parent of Tools.dll
  // after "/tlb".
  const std::string cachedWin = "C:\\Windows\\assembly\\GAC_MSIL\\Tools\\1.2.0.0__" + std::string(kToken);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe", cachedWin,
                                                "/tlb", cachedWin + "\\Tools.dll", "/silent"}));

  // The driver and the data sources, where the ODBC installer keeps them.
  const auto hklm = win::RootKey::LocalMachine, hkcu = win::RootKey::CurrentUser;
  // The driver's path follows the TARGETDIR given on the command line plus the line's "odbc\\"
  // folder.
  EXPECT_EQ(Reg(hklm, kDriverKey, "Driver"), "C:\\Custom\\Tollmark\\odbc\\tolldrv.dll");
  EXPECT_EQ(Reg(hklm, kDriverKey, "APILevel"), "1");
  EXPECT_EQ(Reg(hklm, kDriverKey, "DriverODBCVer"), "03.50");
  // UsageCount is 1 after a single install of the driver.
  EXPECT_EQ(Reg(hklm, kDriverKey, "UsageCount"), "1");
  EXPECT_EQ(Reg(hklm, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Tollmark Driver"), "Installed");
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/odbc/tolldrv.dll")), "the driver\n");
  EXPECT_EQ(Reg(hklm, kSourceKey, "Driver"), "C:\\Custom\\Tollmark\\odbc\\tolldrv.dll");
  // The brackets come back literal, because the package stored them escaped.
  EXPECT_EQ(Reg(hklm, kSourceKey, "Database"), "C:\\Data\\[toll].db");
  EXPECT_EQ(Reg(hklm, kSourceKey, "ReadOnly"), "0");
  EXPECT_EQ(Reg(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", "Tollmark Data"), "Tollmark Driver");
  // The per-user source carries the same Driver path, but under the current user.
  EXPECT_EQ(Reg(hkcu, kUserSourceKey, "Driver"), "C:\\Custom\\Tollmark\\odbc\\tolldrv.dll");
  EXPECT_FALSE(Key(hklm, kUserSourceKey));
  // This is the D006 line inside the If that never matches.
  EXPECT_FALSE(Key(hklm, "SOFTWARE\\ODBC\\ODBC.INI\\Never")) << "a line the script did not reach";

  // The removal takes the cached assembly, the driver and the data sources away.
  RunResult removed = f.Run(Cache() / "setup", {"/s", "REMOVE=TRUE"});
  ASSERT_EQ(removed.variables["RESULT"], "COMPLETE") << removed.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(C(kCached)));
  // The removal also takes the assembly's now-empty folder in the cache.
  EXPECT_FALSE(fs::exists(C("Windows/assembly/GAC_MSIL/Tools")));
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark")));
  EXPECT_FALSE(Key(hklm, kDriverKey));
  EXPECT_FALSE(Key(hklm, kSourceKey));
  EXPECT_FALSE(Key(hkcu, kUserSourceKey));
  // Reg yields a value that tests false when the value is missing, so this checks that the name
  // left the list of drivers.
  EXPECT_FALSE(Reg(hklm, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Tollmark Driver"));
}

// "Remove Assemblies" reads the assemblies of the package wyxpack wrote and empties the cache.
TEST_F(TrackedAssemblies, RemoveAssembliesTakesAnInstalledAssemblyOutOfTheCache) {
  // This script has no removal branch: it installs, records whether the cache folder exists as
  // BEFORE, and then runs Remove Assemblies.
  const fs::path setup = f.Build(Header() +
                                 "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
                                 "[header \"0000D001\"] Install Assembly \"asm\\Tools.dll\" \"" + kStrongName +
                                 ", processorArchitecture=MSIL\" \"$TARGETDIR$\" \"\"\n"
                                 "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
                                 "Does File/Folder Exist \"BEFORE\" \"C:\\Windows\\assembly\\GAC_MSIL\\Tools\" \"FALSE\"\n"
                                 "Remove Assemblies\n");
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  // BEFORE being TRUE shows that the cache held the assembly before Remove Assemblies ran, so its
  // absence afterwards is that line's doing.
  EXPECT_EQ(r.variables["BEFORE"], "TRUE");
  EXPECT_FALSE(fs::exists(C("Windows/assembly/GAC_MSIL/Tools")));
  win::Root root(f.RootDir());
  const auto calls = win::ReadDotNetCalls(root);
  // The only recorded call is the uninstall. Element 0 is checked by its ending alone, and element
  // 1 is left unchecked.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0][0].ends_with("\\mgac.exe")) << calls[0][0];
  // The name passed to "/u" is the assembly name and version with no space after the comma, and
  // without Culture or token.
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 2, calls[0].end()),
            (std::vector<std::string>{"/u", "Tools,Version=1.2.0.0"}));
}

}  // namespace
}  // namespace wyx::e2e
