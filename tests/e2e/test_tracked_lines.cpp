// The installer-tracked lines of a wyxpack setup: the rows wyxpack writes into the package for
// each of them, the lines it refuses, and a whole-program install whose reached lines take
// effect on the machine while a line the script never reaches does not, undone by the removal.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/root.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/tracked_setup.h"

namespace wyx::e2e {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The extra folder gives a pattern test: "*.txt" matches guide.txt and lang/de.txt but not
// skip.bin. The asm and odbc files serve the refusal cases.
class TrackedLines : public TrackedSetup {
 protected:
  void SetUp() override {
    TrackedSetup::SetUp();
    f.WriteFile("extra/guide.txt", "the guide\n");
    f.WriteFile("extra/skip.bin", "not matched\n");
    f.WriteFile("extra/lang/de.txt", "Anleitung\n");
    f.WriteFile("asm/Tools.dll", "the tools assembly\n");
    f.WriteFile("odbc/tolldrv.dll", "the driver\n");
  }
  // The package is read from the build's output folder, under the fixed name setup.msi.
  fs::path Package() const { return f.OutDir() / "setup.msi"; }
};

// The script has one enabled line of each tracked kind, with fixed header ids B001 to B008, plus a
// disabled B009 that must leave nothing.
TEST_F(TrackedLines, EachLinesRowsLandInAComponentSwitchedByItsLineAndTheValuesAreProperties) {
  f.Build(Header() +
          "[header \"0000B001\"] Write Registry \"1\" \"REG_DWORD\" \"Software\\Brenlow\\[x]\" \"$NAME$\" \"7\"\n"
          "[header \"0000B002\"] Create Folder \"$TARGETDIR$\\Data\"\n"
          "[header \"0000B003\"] Create Shortcut \"$TARGETDIR$\\app.txt\" \"My App Name\" \"$MENU$\" \"Opens it\" "
          "\"-x\" \"\" \"\" \"7\" \"TRUE|7\"\n"
          "[header \"0000B004\"] Edit INI File \"$TARGETDIR$\" \"tollmark.ini\" \"tag\" \"Main\" \"Owner\" \"$USER$\"\n"
          "[header \"0000B005\"] Set Environment \"TOLLMARK\" \"$TARGETDIR$\" \"append\" \"TRUE\"\n"
          "[header \"0000B006\"] Delete Files \"$TARGETDIR$\" \"*.tmp\" \"FALSE\" \"TRUE\"\n"
          "[header \"0000B007\"] Install Files \"extra\\*.txt\" \"TRUE\" \"$TARGETDIR$\\Extra\"\n"
          "[header \"0000B008\"] Control Service \"svc\" \"start\"\n"
          "[disabled, header \"0000B009\"] Create Folder \"C:\\Never\"\n");
  // Every query below reads this one package, built once by the script above.
  const fs::path pkg = Package();
  // One component per line (Install Files: per source folder; Control Service: per control), each
  // switched by its line and transitive, all in the hidden feature; none for the disabled line.
  Rows components = PackageRows(pkg, "SELECT `Component`, `Directory_`, `Attributes`, `Condition`, `KeyPath` FROM `Component` "
                                "WHERE `Attributes` = 64 ORDER BY `Component`");
  // Lines without a folder of their own (registry, environment, service) sit in TARGETDIR. Install
  // Files gets one component per source folder: extra keyed by its first file, extra\\lang by
  // de.txt. Control Service gets one component per control, each also gated by "~=", a
  // case-insensitive match on the control property.
  EXPECT_EQ(components, (Rows{
                            {"Tracked0000B001", "TARGETDIR", "64", "A0000B001=\"TRUE\"", ""},
                            {"Tracked0000B002", "P0000B002_1", "64", "A0000B002=\"TRUE\"", ""},
                            {"Tracked0000B003", "P0000B003_1", "64", "A0000B003=\"TRUE\"", ""},
                            {"Tracked0000B004", "P0000B004_1", "64", "A0000B004=\"TRUE\"", ""},
                            {"Tracked0000B005", "TARGETDIR", "64", "A0000B005=\"TRUE\"", ""},
                            {"Tracked0000B006", "P0000B006_1", "64", "A0000B006=\"TRUE\"", ""},
                            {"Tracked0000B007", "P0000B007_1", "64", "A0000B007=\"TRUE\"", "F0000B007_1"},
                            {"Tracked0000B007_1", "D0000B007_1", "64", "A0000B007=\"TRUE\"", "F0000B007_2"},
                            {"Tracked0000B008_start", "TARGETDIR", "64", "A0000B008=\"TRUE\" AND P0000B008_2~=\"start\"", ""},
                            {"Tracked0000B008_stop", "TARGETDIR", "64", "A0000B008=\"TRUE\" AND P0000B008_2~=\"stop\"", ""},
                            {"Tracked0000B008_delete", "TARGETDIR", "64", "A0000B008=\"TRUE\" AND P0000B008_2~=\"delete\"", ""},
                        }));
  // Only B004's row is checked, but every tracked component is expected in the hidden TrackedLines
  // feature.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Feature_` FROM `FeatureComponents` WHERE `Component_` = 'Tracked0000B004'"),
            (Rows{{"TrackedLines"}}));
  // Display 0 keeps the feature out of any feature tree, and Level 1 installs it by default.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Display`, `Level` FROM `Feature` WHERE `Feature` = 'TrackedLines'"), (Rows{{"0", "1"}}));
  // The component ids are fixed by the product and the line, so a rebuilt setup keeps them.
  const Rows ids = PackageRows(pkg, "SELECT `ComponentId` FROM `Component` WHERE `Component` = 'Tracked0000B001'");
  ASSERT_EQ(ids.size(), 1u);
  // 38 characters is a braced GUID: 32 hex digits, 4 dashes and 2 braces.
  EXPECT_EQ(ids[0][0].size(), 38u);

  // A parameter with a variable is read from its property; a literal one is written escaped.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Root`, `Key`, `Name`, `Value` FROM `Registry` WHERE `Registry` = 'R0000B001'"),
            (Rows{{"1", "Software\\Brenlow\\[\\[]x]", "[P0000B001_2]", "#7"}}));
  // The directory row only places P0000B002_1 under TARGETDIR with DefaultDir "."; the folder the
  // line names is not written into the row.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Directory_Parent`, `DefaultDir` FROM `Directory` WHERE `Directory` = 'P0000B002_1'"),
            (Rows{{"TARGETDIR", "."}}));
  // The CreateFolder row makes the component create the folder even though it holds no file.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Component_` FROM `CreateFolder` WHERE `Directory_` = 'P0000B002_1'"),
            (Rows{{"Tracked0000B002"}}));
  // The name is written in short|long form, here "My App~1|My App Name". The target and arguments
  // are read from the line's properties, and ShowCmd 7 is taken from the line.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Directory_`, `Name`, `Target`, `Arguments`, `Description`, `ShowCmd`, `WkDir` "
                        "FROM `Shortcut` WHERE `Shortcut` = 'S0000B003'"),
            (Rows{{"P0000B003_1", "My App~1|My App Name", "[P0000B003_2]", "[P0000B003_3]", "Opens it", "7", ""}}));
  // Action 3 is the IniFile table's add-tag action, chosen by the "tag" parameter. The section,
  // key and value are read from properties.
  EXPECT_EQ(PackageRows(pkg, "SELECT `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action` FROM `IniFile`"),
            (Rows{{"tollmark.ini", "P0000B004_1", "[P0000B004_2]", "[P0000B004_3]", "[P0000B004_4]", "3"}}));
  // In the Environment table, "*" marks a system variable (the line's last parameter is TRUE), and
  // "[~];" before the value appends it to the existing one with a ";" separator.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Name`, `Value` FROM `Environment`"), (Rows{{"*TOLLMARK", "[~];[P0000B005_1]"}}));
  // InstallMode 2 deletes the matching files when the component is removed.
  EXPECT_EQ(PackageRows(pkg, "SELECT `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile` WHERE `FileKey` = 'D0000B006'"),
            (Rows{{"*.tmp", "P0000B006_1", "2"}}));
  // The line's files after the package's own, in a cabinet of their own inside the package.
  EXPECT_EQ(PackageRows(pkg, "SELECT `File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence` FROM `File` "
                        "WHERE `Attributes` = 16384 ORDER BY `Sequence`"),
            (Rows{{"F0000B007_1", "Tracked0000B007", "guide.txt", "10", "16384", "3"},
                  {"F0000B007_2", "Tracked0000B007_1", "de.txt", "10", "16384", "4"}}));
  // The lang subfolder becomes a directory under the line's own target directory, so its file
  // lands in Extra\\lang.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Directory_Parent`, `DefaultDir` FROM `Directory` WHERE `Directory` = 'D0000B007_1'"),
            (Rows{{"P0000B007_1", "lang"}}));
  // The package's own files lie loose under data\: its cabinet is not shipped.
  EXPECT_EQ(PackageRows(pkg, "SELECT `LastSequence`, `Cabinet` FROM `Media` ORDER BY `DiskId`"),
            (Rows{{"2", ""}, {"4", "#tracked.cab"}}));
  // The tracked files' cabinet is a stream inside the package. The package's own cabinet is not,
  // because those files lie loose.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Name` FROM `_Streams` WHERE `Name` = 'tracked.cab'"), (Rows{{"tracked.cab"}}));
  EXPECT_TRUE(PackageRows(pkg, "SELECT `Name` FROM `_Streams` WHERE `Name` = 'tollmark.cab'").empty());
  // The disabled B009 line has no directory row, like the other rows it leaves out.
  EXPECT_TRUE(PackageRows(pkg, "SELECT `Directory` FROM `Directory` WHERE `Directory` = 'P0000B009_1'").empty());
}

TEST_F(TrackedLines, ALineThePackageCannotTakeFailsTheBuildNamingItsPlaceAndWritesNothing) {
  // Each case pairs one script line with a piece of text the build error must contain.
  struct Case {
    std::string line, why;
  };
  // Each case breaks one rule: a root or value type out of range, variables where the package
  // needs fixed text, a malformed name or attribute, a duplicate, or a missing source.
  const std::vector<Case> cases = {
      {"Write Registry \"5\" \"\" \"Software\\x\" \"\" \"\"", "the root \"5\" is not 0, 1, 2, 3 or -1"},
      {"Write Registry \"1\" \"REG_QWORD\" \"Software\\x\" \"\" \"\"", "the value type \"REG_QWORD\""},
      {"Create Shortcut \"C:\\t.exe\" \"$NAME$\" \"C:\\m\" \"\" \"\" \"\" \"\" \"\" \"\"", "cannot hold variables"},
      {"Create Shortcut \"C:\\t.exe\" \"a\\b\" \"C:\\m\" \"\" \"\" \"\" \"\" \"\" \"\"", "is not a file name"},
      {"Edit INI File \"C:\\x\" \"k.ini\" \"merge\" \"S\" \"K\" \"V\"", "the action \"merge\" is not set, create or tag"},
      {"Set Environment \"A=B\" \"v\" \"\" \"\"", "holds \"=\""},
      // The engine's validation refuses it first.
      {"Delete Files \"C:\\x\" \"*.tmp\" \"FALSE\" \"FALSE\"", "At least one delete mode must be selected"},
      {"Install Files \"extra\\*.none\" \"\" \"C:\\x\"", "matches no file"},
      {"Install Files \"..\\outside\\*\" \"\" \"C:\\x\"", "leave the script source's folder"},
      {"Install Assembly \"asm\\Tools.dll\" \"Tools, Version=1.2.0.0\" \"C:\\x\" \"\"", "needs a Version and a PublicKeyToken"},
      {"Install Assembly \"asm\\Tools.dll\" \"Tools, Version=1.2.0.0, PublicKeyToken=xyz\" \"C:\\x\" \"\"",
       "PublicKeyToken of 16 hexadecimal digits"},
      {"Install Assembly \"asm\\Tools.dll\" \"Tools, Flavour=mint\" \"C:\\x\" \"FALSE\"", "the strong name's part \"Flavour=mint\""},
      {"Install Assembly \"asm\\Tools.dll\" \"..\\Tools, Version=1.0.0.0\" \"C:\\x\" \"FALSE\"", "begins with no assembly name"},
      {"Install Assembly \"asm\\Missing.dll\" \"Tools, Version=1.0.0.0\" \"C:\\x\" \"FALSE\"",
       "the assembly \"asm\\Missing.dll\" is not a file"},
      {"Install Assembly \"asm\\Tools.dll\" \"$NAME$\" \"C:\\x\" \"\"", "cannot hold variables"},
      {"Install ODBC Driver \"odbc\\missing.dll\" \"Tollmark Driver\" \"\" \"C:\\x\"",
       "the driver file \"odbc\\missing.dll\" is not a file"},
      {"Install ODBC Driver \"odbc\\tolldrv.dll\" \"\" \"\" \"C:\\x\"", "the driver description (parameter 2) is empty"},
      {"Install ODBC Driver \"odbc\\tolldrv.dll\" \"Tollmark Driver\" \"APILevel\" \"C:\\x\"", "is not NAME=VALUE"},
      {"Install ODBC Driver \"odbc\\tolldrv.dll\" \"Tollmark Driver\" \"A=1;a=2\" \"C:\\x\"", "the attribute a is given twice"},
      {"Create ODBC DSN \"Toll;Data\" \"Tollmark Driver\" \"TRUE\" \"\"", "the data source name (parameter 1)"},
      {"Create ODBC DSN \"$DSN$\" \"Tollmark Driver\" \"TRUE\" \"\"", "cannot hold variables"},
  };
  // Every case builds a fresh script, with "Comment" first and the case line after it.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    try {
      // Build must throw std::runtime_error. Reaching ADD_FAILURE means the line was accepted.
      f.Build(Header() + "Comment \"first\"\n" + k.line + "\n");
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("setup.wys:10: "), std::string::npos) << text;
      EXPECT_NE(text.find(k.why), std::string::npos) << text;
    }
    // A refused line must leave neither the setup folder nor a package behind.
    EXPECT_FALSE(fs::exists(f.OutDir() / "setup"));
    EXPECT_FALSE(fs::exists(Package()));
  }
}

using TrackedInstall = TrackedLines;

// This script installs the product, runs the tracked lines between the two Apply Changes, and on
// REMOVE skips straight to "done". The If on TARGETDIR being "nowhere" never matches, so its two
// lines must not take effect.
TEST_F(TrackedInstall, TheLinesTheScriptReachesTakeEffectAndTheRemovalUndoesThem) {
  const fs::path setup = f.Build(
      Header() +
      "Set Variable \"MENU\" \"C:\\Custom\\Menu\"\n"
      "Set Variable \"OWNER\" \"Kim Hara\"\n"
      "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
      "If \"REMOVE\" \"0\" \"TRUE\"\n"
      "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
      "GoTo Label \"done\"\n"
      "End\n"
      "Write Registry \"1\" \"REG_SZ\" \"Software\\Brenlow\\Tollmark\" \"Folder\" \"$TARGETDIR$\"\n"
      "Write Registry \"1\" \"REG_DWORD\" \"Software\\Brenlow\\Tollmark\" \"Runs\" \"3\"\n"
      "If \"TARGETDIR\" \"0\" \"nowhere\"\n"
      "Write Registry \"1\" \"REG_SZ\" \"Software\\Brenlow\\Tollmark\" \"Never\" \"x\"\n"
      "Set Environment \"NEVER_SET\" \"x\" \"\" \"\"\n"
      "End\n"
      "Create Shortcut \"$TARGETDIR$app.txt\" \"Tollmark Notes\" \"$MENU$\" \"Opens the notes\" \"-v\" \"$TARGETDIR$\" "
      "\"\" \"\" \"TRUE|\"\n"
      "Edit INI File \"$TARGETDIR$\" \"tollmark.ini\" \"\" \"Main\" \"Owner\" \"$OWNER$\"\n"
      "Set Environment \"TOLLMARK_HOME\" \"$TARGETDIR$\" \"\" \"FALSE\"\n"
      "Install Files \"extra\\*.txt\" \"TRUE\" \"$TARGETDIR$Extra\"\n"
      "Create Folder \"$TARGETDIR$Data\"\n"
      "Delete Files \"C:\\Custom\\Old\" \"*.tmp\" \"TRUE\" \"FALSE\"\n"
      "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
      "Label \"done\"\n");
  // Old holds a .tmp file and a .txt file, so the Delete Files "*.tmp" line is seen to delete only
  // what matches.
  fs::create_directories(C("Custom/Old"));
  std::ofstream(C("Custom/Old/left.tmp")) << "old";
  std::ofstream(C("Custom/Old/keep.txt")) << "keep";
  // TARGETDIR given with a trailing backslash is why "$TARGETDIR$app.txt" and "$TARGETDIR$Data"
  // need no separator.
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;

  const std::string key = "Software\\Brenlow\\Tollmark";
  // Root "1" is the current user's hive, and the Folder value keeps TARGETDIR's trailing
  // backslash.
  EXPECT_EQ(Reg(win::RootKey::CurrentUser, key, "Folder"), "C:\\Custom\\Tollmark\\");
  EXPECT_EQ(Reg(win::RootKey::CurrentUser, key, "Runs"), "3");
  EXPECT_FALSE(Reg(win::RootKey::CurrentUser, key, "Never")) << "a line the script did not reach";
  EXPECT_FALSE(Reg(win::RootKey::CurrentUser, "Environment", "NEVER_SET"));
  // The Set Environment line's last parameter is FALSE, so the variable lands in the current
  // user's Environment key.
  EXPECT_EQ(Reg(win::RootKey::CurrentUser, "Environment", "TOLLMARK_HOME"), "C:\\Custom\\Tollmark\\");

  // On this test machine a shortcut is a text file of Key=Value lines ending in CRLF, so each
  // field is checked as a substring.
  const std::string link = ReadBytes(C("Custom/Menu/Tollmark Notes.lnk"));
  EXPECT_NE(link.find("Target=C:\\Custom\\Tollmark\\app.txt\r\n"), std::string::npos) << link;
  EXPECT_NE(link.find("Arguments=-v\r\n"), std::string::npos) << link;
  EXPECT_NE(link.find("WorkingDirectory=C:\\Custom\\Tollmark\\\r\n"), std::string::npos) << link;
  EXPECT_NE(link.find("Description=Opens the notes\r\n"), std::string::npos) << link;

  // With an empty action, the INI line writes the section and key, and the value comes from the
  // OWNER variable set earlier in the script.
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/tollmark.ini")), "[Main]\r\nOwner=Kim Hara\r\n");
  // The TRUE flag takes subfolders too, so lang\\de.txt keeps its folder, while skip.bin fails the
  // "*.txt" pattern.
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Extra/guide.txt")), "the guide\n");
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Extra/lang/de.txt")), "Anleitung\n");
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark/Extra/skip.bin")));
  // app.txt comes from the package's own Install Files line (0000A001), not from a tracked line.
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/app.txt")), "Tollmark 2.5.1\n");
  EXPECT_TRUE(fs::is_directory(C("Custom/Tollmark/Data")));
  // Only the .tmp file went: keep.txt stays, since Delete Files matched its pattern alone.
  EXPECT_FALSE(fs::exists(C("Custom/Old/left.tmp")));
  EXPECT_TRUE(fs::exists(C("Custom/Old/keep.txt")));

  // The cached engine removes the product and with it every tracked line's change.
  const fs::path cached = Cache() / "setup";
  // The removal runs the cached engine, with REMOVE=TRUE sending the script to its removal branch.
  RunResult removed = f.Run(cached, {"/s", "REMOVE=TRUE"});
  ASSERT_EQ(removed.variables["RESULT"], "COMPLETE") << removed.variables["LASTERROR"] << removed.stderrText;
  EXPECT_FALSE(Reg(win::RootKey::CurrentUser, key, "Folder"));
  EXPECT_FALSE(Reg(win::RootKey::CurrentUser, "Environment", "TOLLMARK_HOME"));
  EXPECT_FALSE(fs::exists(C("Custom/Menu/Tollmark Notes.lnk")));
  // The whole target folder goes, including the Extra and Data folders the tracked lines made.
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark")));
}

// A setup run in German installs the German shortcut: the translated name and description are
// in the package before the installer is called.
TEST_F(TrackedLines, TheTranslatedShortcutIsInThePackageBeforeTheInstall) {
  // LanguageId 1031 is the Windows locale id for German, so the run picks German from the language
  // list without a dialog.
  std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nLanguageId=1031\n";
  std::string header = Header();
  // The language settings go before the last "script\n" of the header, so that they belong to the
  // header rather than the script.
  header.insert(header.rfind("script\n"), "show-language-dialog TRUE\ndefault-language \"English\"\n"
                                           "language \"English\"\nlanguage \"German\"\n");
  // The indented translate line under Create Shortcut gives the German name and description for
  // that shortcut.
  const fs::path setup = f.Build(header +
                                 "Set Variable \"MENU\" \"C:\\Custom\\Menu\"\n"
                                 "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
                                 "Create Shortcut \"$TARGETDIR$app.txt\" \"My App Name\" \"$MENU$\" \"Opens it\" \"\" \"\" "
                                 "\"\" \"\" \"TRUE|\"\n"
                                 "    translate \"German\" \"Mein Werkzeug\" \"Startet es\"\n"
                                 "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n");
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  // LANGUAGE is checked first; without German, the checks of the shortcut's name below would say
  // nothing about translation.
  ASSERT_EQ(r.variables["LANGUAGE"], "German");
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;
  // Only the translated shortcut is made: the English name must not appear next to it.
  EXPECT_FALSE(fs::exists(C("Custom/Menu/My App Name.lnk")));
  const std::string link = ReadBytes(C("Custom/Menu/Mein Werkzeug.lnk"));
  EXPECT_NE(link.find("Description=Startet es\r\n"), std::string::npos) << link;
}

}  // namespace
}  // namespace wyx::e2e
