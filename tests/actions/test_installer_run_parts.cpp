// The pieces of an installer run: the property string of every mode, the derived folders, the
// busy retry's dots, the source lists, the variables file, the log header and the error texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/installer_log.h"
#include "actions/installer_run.h"
#include "platform/win/guid.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

// Paths without blanks; the quote flags keep their constructed values, which the expected strings
// below treat as off.
InstallerPaths PlainPaths() {
  InstallerPaths p;
  p.msiDirectory = "C:\\Temp\\wyx1\\";
  p.dataFolder = "C:\\setup\\data\\";
  p.mediaFolder = "C:\\setup\\";
  p.mediaDirectory = "\\setup\\";
  p.sourceList = "C:\\setup\\data\\;C:\\Temp\\wyx1\\";
  return p;
}

// The install-like modes put their mode pieces, ALLUSERS, the ARP pieces, the install location and
// the source pieces in that order. Remove keeps only ALLUSERS and the source pieces. Patch points
// SRCDIR and SRCDIREX at the media folder and has no SOURCELIST, MEDIAPACKAGEPATH or REBOOT. Each
// piece ends in a blank.
TEST(PropertyString, EveryModeGetsItsPieces) {
  script::TVariableManager vars(false, true);
  vars.SetVariable("ALLUSERS", "TRUE");
  // SRCDIR takes dataFolder, SOURCELIST takes sourceList and MEDIAPACKAGEPATH takes mediaDirectory
  // from PlainPaths.
  const std::string sources =
      "SRCDIR=C:\\setup\\data\\ SOURCELIST=C:\\setup\\data\\;C:\\Temp\\wyx1\\ MEDIAPACKAGEPATH=\\setup\\ REBOOT=R ";
  const std::string install = "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 "
                              "ARPINSTALLLOCATION=\"C:\\Program Files\\Keyrook\\\" " + sources;
  struct Case {
    InstallerMode mode;
    std::string want;
  } cases[] = {
      {InstallerMode::Install, "ADDLOCAL=ALL ALLUSERS=1 " + install},
      {InstallerMode::Advertise, "ADVERTISE=ALL ALLUSERS=1 " + install},
      {InstallerMode::AddLocalOverAdvertised, "ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=1 " + install},
      {InstallerMode::Reinstall, "REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=1 " + install},
      {InstallerMode::Remove, "REMOVE=ALL ALLUSERS=1 " + sources},
      {InstallerMode::Patch, "ADDLOCAL=ALL ALLUSERS=1 SRCDIR=C:\\setup\\ SRCDIREX=C:\\setup\\ "},
  };
  // The same variables serve every case, and ALLUSERS=TRUE gives ALLUSERS=1 in each.
  for (const auto& c : cases)
    EXPECT_EQ(BuildPropertyString(vars, c.mode, "C:\\Program Files\\Keyrook\\", PlainPaths()), c.want) << int(c.mode);
}

// Only the exact text "TRUE" turns a piece on, so "true", "True" and "-1" count as off. ALLUSERS
// that is off still appears, as ALLUSERS="", while the other two pieces are left out.
TEST(PropertyString, CommonPiecesFollowTheirVariablesExactly) {
  struct Case {
    const char* allUsers;
    const char* rollback;
    const char* restart;
    const char* want;
  } cases[] = {
      {"TRUE", "", "", "ALLUSERS=1 "},
      {"true", "", "", "ALLUSERS=\"\" "},
      {"", "TRUE", "", "ALLUSERS=\"\" DISABLEROLLBACK=1 "},
      {"-1", "True", "TRUE", "ALLUSERS=\"\" MSIRESTARTMANAGERCONTROL=Disable "},
      {"TRUE", "TRUE", "TRUE", "ALLUSERS=1 DISABLEROLLBACK=1 MSIRESTARTMANAGERCONTROL=Disable "},
  };
  for (const auto& c : cases) {
    script::TVariableManager vars(false, true);
    vars.SetVariable("ALLUSERS", c.allUsers);
    vars.SetVariable("ZELK_DISABLE_ROLLBACK", c.rollback);
    vars.SetVariable("ZELK_DISABLE_VISTA_RESTART_MANAGER", c.restart);
    const std::string s = BuildPropertyString(vars, InstallerMode::Remove, "", PlainPaths());
    // The string is cut at SRCDIR, so only the pieces before the source pieces are compared.
    EXPECT_EQ(s.substr(0, s.find("SRCDIR")), std::string("REMOVE=ALL ") + c.want) << c.allUsers;
  }
}

TEST(PropertyString, QuoteFlagsQuoteThePathPieces) {
  script::TVariableManager vars(false, true);
  InstallerPaths p = PlainPaths();
  p.dataFolder = "C:\\Setup Media\\data\\";
  p.mediaFolder = "C:\\Setup Media\\";
  p.mediaDirectory = "\\Setup Media\\";
  p.sourceList = "C:\\Setup Media\\data\\;C:\\Temp\\wyx1\\";
  // mediaQuote quotes SRCDIR, SOURCELIST and MEDIAPACKAGEPATH in Remove, and SRCDIR and SRCDIREX
  // in Patch.
  p.mediaQuote = true;
  EXPECT_EQ(BuildPropertyString(vars, InstallerMode::Remove, "", p),
            "REMOVE=ALL ALLUSERS=\"\" SRCDIR=\"C:\\Setup Media\\data\\\" "
            "SOURCELIST=\"C:\\Setup Media\\data\\;C:\\Temp\\wyx1\\\" MEDIAPACKAGEPATH=\"\\Setup Media\\\" REBOOT=R ");
  EXPECT_EQ(BuildPropertyString(vars, InstallerMode::Patch, "", p),
            "ADDLOCAL=ALL ALLUSERS=\"\" SRCDIR=\"C:\\Setup Media\\\" SRCDIREX=\"C:\\Setup Media\\\" ");
  // The MSI directory's flag quotes the source list alone.
  InstallerPaths q = PlainPaths();
  // With only msiQuote set, SOURCELIST is quoted but SRCDIR and MEDIAPACKAGEPATH are not.
  q.msiQuote = true;
  EXPECT_NE(BuildPropertyString(vars, InstallerMode::Remove, "", q).find("SOURCELIST=\"C:\\setup\\data\\;C:\\Temp\\wyx1\\\" "),
            std::string::npos);
}

// An embedded quote is doubled inside a quoted value: C:\K" REMOVE=ALL X=" becomes "C:\K""
// REMOVE=ALL X=""", which is still one ARPINSTALLLOCATION value.
TEST(PropertyString, ADoubleQuoteInAValueCannotAddProperties) {
  script::TVariableManager vars(false, true);
  const std::string s =
      BuildPropertyString(vars, InstallerMode::Install, "C:\\K\" REMOVE=ALL X=\"", PlainPaths());
  EXPECT_NE(s.find("ARPINSTALLLOCATION=\"C:\\K\"\" REMOVE=ALL X=\"\"\" "), std::string::npos) << s;
  InstallerPaths p = PlainPaths();
  // A quote in the data folder gets SRCDIR quoted and the quote doubled, even though mediaQuote is
  // off.
  p.dataFolder = "C:\\a\"b\\";
  const std::string r = BuildPropertyString(vars, InstallerMode::Remove, "", p);
  EXPECT_NE(r.find("SRCDIR=\"C:\\a\"\"b\\\" "), std::string::npos) << r;
}

// Patch decides first, and install=false means Remove. Otherwise, an installed product that is
// only advertised gets AddLocalOverAdvertised, any other installed product gets Reinstall even
// when advertise was asked, and an uninstalled product gets Advertise or Install.
TEST(InstallerModes, ChosenFromTheRequestAndTheProductsState) {
  struct Case {
    bool patch, install, advertise, installed, onlyAdvertised;
    InstallerMode want;
  } cases[] = {
      {false, true, false, false, false, InstallerMode::Install},
      {false, true, true, false, false, InstallerMode::Advertise},
      {false, true, false, true, true, InstallerMode::AddLocalOverAdvertised},
      {false, true, false, true, false, InstallerMode::Reinstall},
      {false, true, true, true, true, InstallerMode::Reinstall},  // an advertise run of an installed product
      {false, false, false, true, false, InstallerMode::Remove},
      {true, true, false, true, false, InstallerMode::Patch},
  };
  for (const auto& c : cases) {
    exec::InstallerRequest r;
    r.patch = c.patch;
    r.install = c.install;
    r.advertise = c.advertise;
    EXPECT_EQ(ChooseInstallerMode(r, c.installed, c.onlyAdvertised), c.want) << int(c.want);
  }
}

// For the busy code 1618, each call returns false so the caller tries again. It also pauses once
// and shows the text with one to three dots; the dots string carries the count from call to call.
TEST(BusyRetry, DotsCycleWhileAnotherInstallationRuns) {
  std::vector<std::string> texts;
  int pauses = 0;
  bool cancel = false;
  BusyWait wait{[&](const std::string& t) { texts.push_back(t); }, [&] { ++pauses; }, [&] { return cancel; }};
  std::string dots;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(RetryWhileInstallerBusy(1618, dots, wait));
  EXPECT_EQ(texts, (std::vector<std::string>{"Windows Installer.", "Windows Installer..", "Windows Installer...",
                                             "Windows Installer.", "Windows Installer.."}));
  EXPECT_EQ(pauses, 5);
  // Any other code ends the retry at once and adds no pause, as the count staying at 5 shows.
  EXPECT_TRUE(RetryWhileInstallerBusy(0, dots, wait));
  EXPECT_TRUE(RetryWhileInstallerBusy(1603, dots, wait));
  EXPECT_EQ(pauses, 5);
  cancel = true;
  EXPECT_TRUE(RetryWhileInstallerBusy(1618, dots, wait));  // the 1618 then stands as the failure
}

// A code with no system text gives an empty string rather than a placeholder.
TEST(InstallerErrors, TextsLoseTrailingBlanksAndPeriods) {
  const std::string busy = FormatInstallerError(1618);
  ASSERT_FALSE(busy.empty());
  EXPECT_NE(busy.back(), '.');
  EXPECT_NE(busy.back(), '\n');
  EXPECT_EQ(FormatInstallerError(0x7FFFFFF0u), "");
}

// A temporary simulated Windows root. Host throws through value() when a Windows path has no host
// counterpart.
class RunPartsTest : public ::testing::Test {
 protected:
  test::TempDir tmp_{"wyxrunparts"};
  win::Root root_{tmp_ / "root"};
  std::string platform_ = "Win32";
  // machine_ is built from root_ and platform_, so those members must stay declared above it.
  support::Machine machine_{root_, platform_};
  fs::path Host(const std::string& w) { return root_.ToHostPath(w).value(); }
};

TEST_F(RunPartsTest, DerivedFoldersAndTheirQuoteFlags) {
  test::WriteFile(Host("C:\\Temp Files\\wyx1\\keyrook.msi"), "x");
  test::WriteFile(Host("C:\\plain\\wyx1\\keyrook.msi"), "x");
  struct Case {
    const char* package;
    const char* data;
    bool msiQuote, mediaQuote;
    const char* mediaDirectory;
  } cases[] = {
      {"C:\\plain\\wyx1\\keyrook.msi", "C:\\setup\\data\\", false, false, "\\setup\\"},
      {"C:\\Temp Files\\wyx1\\keyrook.msi", "C:\\setup\\data\\", true, false, "\\setup\\"},
      {"C:\\missing\\keyrook.msi", "C:\\setup\\data\\", true, false, "\\setup\\"},
      {"C:\\plain\\wyx1\\keyrook.msi", "C:\\Setup Media\\Disk 1\\data\\", false, true, "\\Setup Media\\Disk 1\\"},
  };
  for (const auto& c : cases) {
    InstallerPaths p = DeriveInstallerPaths(machine_, c.package, c.data, "C:\\setup\\");
    EXPECT_EQ(p.msiQuote, c.msiQuote) << c.package;
    EXPECT_EQ(p.mediaQuote, c.mediaQuote) << c.data;
    EXPECT_EQ(p.mediaDirectory, c.mediaDirectory) << c.data;
    // The source list is the data folder, a semicolon, then the package's folder.
    EXPECT_EQ(p.sourceList, std::string(c.data) + ";" + support::ExtractFilePath(c.package));
    EXPECT_TRUE(fs::is_directory(Host(c.data))) << "a package run creates its data folder";
  }
}

// A .MSP package creates no data folder, and mediaQuote here follows the blank in the media folder
// passed in.
TEST_F(RunPartsTest, APatchRunCreatesNoDataFolderAndQuotesItsMediaFolder) {
  fs::create_directories(Host("C:\\Patch Media"));
  InstallerPaths p = DeriveInstallerPaths(machine_, "C:\\plain\\fix.MSP", "C:\\nodata\\data\\", "C:\\Patch Media\\");
  EXPECT_FALSE(fs::exists(Host("C:\\nodata")));
  EXPECT_TRUE(p.mediaQuote);
  EXPECT_EQ(p.mediaFolder, "C:\\Patch Media\\");
}

// The user's source list already holds values, and the machine's holds only empty keys, so the
// test shows what is replaced, what is added and what is left missing.
TEST_F(RunPartsTest, SourceListsPointAtThisRunsFolders) {
  const std::string code = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
  const std::string packed = win::PackGuid(code);
  win::Registry& reg = root_.registry();
  const std::string user = "SOFTWARE\\Microsoft\\Installer\\Products\\" + packed + "\\SourceList";
  reg.SetValue(win::RootKey::CurrentUser, user, "LastUsedSource", win::RegValue::ExpandSz("n;1;C:\\old\\"));
  reg.SetValue(win::RootKey::CurrentUser, user + "\\Media", "MediaPackage", win::RegValue::Sz("\\old\\"));
  reg.SetValue(win::RootKey::CurrentUser, user + "\\Net", "1", win::RegValue::ExpandSz("C:\\old\\"));
  reg.SetValue(win::RootKey::CurrentUser, user + "\\Net", "7", win::RegValue::ExpandSz("C:\\older\\"));
  reg.SetValue(win::RootKey::CurrentUser, user + "\\Net", "x", win::RegValue::ExpandSz("C:\\odd\\"));
  const std::string machine = "Installer\\Products\\" + packed + "\\SourceList";
  reg.CreateKey(win::RootKey::ClassesRoot, machine);
  reg.CreateKey(win::RootKey::ClassesRoot, machine + "\\Media");

  // The last argument chooses REG_EXPAND_SZ values when true and plain REG_SZ when false, as the
  // calls below show.
  RegisterSourceList(reg, code, "C:\\Temp\\wyx1\\", "C:\\setup\\data\\", "\\setup\\", true);

  auto get = [&](win::RootKey root, const std::string& key, const std::string& name) {
    auto v = reg.GetValue(root, key, name);
    // "(none)" marks a missing value and "?" a value that is not a string.
    return v ? v->AsString().value_or("?") : std::string("(none)");
  };
  // The "n;1;" prefix is kept and only the path after it is replaced.
  EXPECT_EQ(get(win::RootKey::CurrentUser, user, "LastUsedSource"), "n;1;C:\\Temp\\wyx1\\");
  EXPECT_EQ(reg.GetValue(win::RootKey::CurrentUser, user, "LastUsedSource")->type, win::REG_EXPAND_SZ);
  EXPECT_EQ(get(win::RootKey::CurrentUser, user + "\\Media", "MediaPackage"), "\\setup\\");
  // New Net entries are numbered after the highest numeric name, 7, so they get 8 and 9; the name
  // "x" does not count.
  EXPECT_EQ(get(win::RootKey::CurrentUser, user + "\\Net", "8"), "C:\\Temp\\wyx1\\");
  EXPECT_EQ(get(win::RootKey::CurrentUser, user + "\\Net", "9"), "C:\\setup\\data\\");
  // The machine's list: no LastUsedSource before becomes the MSI directory; no MediaPackage
  // value stays missing; no Net key stays missing.
  EXPECT_EQ(get(win::RootKey::ClassesRoot, machine, "LastUsedSource"), "C:\\Temp\\wyx1\\");
  EXPECT_EQ(get(win::RootKey::ClassesRoot, machine + "\\Media", "MediaPackage"), "(none)");
  EXPECT_FALSE(reg.KeyExists(win::RootKey::ClassesRoot, machine + "\\Net"));

  // Windows 9x writes plain strings; a product without keys gets none.
  RegisterSourceList(reg, code, "C:\\T\\", "C:\\d\\", "\\d\\", false);
  EXPECT_EQ(reg.GetValue(win::RootKey::CurrentUser, user, "LastUsedSource")->type, win::REG_SZ);
  // A product code whose SourceList keys do not exist gets no keys created.
  RegisterSourceList(reg, "{00000000-5D7E-4C3B-9A81-0E4F6D2C7B19}", "C:\\T\\", "C:\\d\\", "\\d\\", true);
  EXPECT_FALSE(reg.KeyExists(win::RootKey::CurrentUser,
                             "SOFTWARE\\Microsoft\\Installer\\Products\\" +
                                 win::PackGuid("{00000000-5D7E-4C3B-9A81-0E4F6D2C7B19}")));
}

// The product code is matched inside the value names without regard to case, and entries of other
// products stay.
TEST_F(RunPartsTest, TempPackagesOfTheProductAreRemoved) {
  win::Registry& reg = root_.registry();
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";
  const std::string code = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
  reg.SetValue(win::RootKey::LocalMachine, key, "C:\\T\\" + code + "\\a.msi", win::RegValue::Dword(1));
  reg.SetValue(win::RootKey::LocalMachine, key, "C:\\T\\{OTHER}\\b.msi", win::RegValue::Dword(1));
  RemoveTempPackages(reg, "{2f0b6c1a-5d7e-4c3b-9a81-0e4f6d2c7b19}");
  auto values = reg.EnumValues(win::RootKey::LocalMachine, key);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "C:\\T\\{OTHER}\\b.msi");
}

// Each record is the name, the value and "$ex", each ending in CRLF. SourceDir and
// MEDIAPACKAGEPATH come first, then the properties, then the variables; ALLUSERS is dropped from
// the variables.
TEST_F(RunPartsTest, VariablesFileCarriesSourcesPropertiesAndTheNonInstallerVariables) {
  script::TVariableManager vars(false, true);
  vars.SetVariable("APPDIR", "C:\\Apps");
  fs::create_directories(Host("C:\\exists"));
  exec::InstallerRequest r;
  r.install = false;  // a removal
  // JoinCommaText pairs each name with the value after it. In an install run "$APPDIR$\\Keyrook"
  // becomes C:\Apps\Keyrook.
  r.properties = support::JoinCommaText({"A1", "$APPDIR$\\\\Keyrook", "P1_1", "C:\\exists", "P1_2", "plain"});
  r.variables = support::JoinCommaText({"silent", "true", "TITLE", "Keyrook Setup", "ALLUSERS", "TRUE", "PORT", "8080"});
  VariablesFile f = BuildVariablesFile(machine_, vars, r, PlainPaths());
  EXPECT_EQ(f.text,
            "SourceDir\r\nC:\\setup\\data\\\r\n$ex\r\n"
            "MEDIAPACKAGEPATH\r\n\\setup\\\r\n$ex\r\n"
            "A1\r\nC:\\setup\\data\\\r\n$ex\r\n"  // gone in a removal: the data folder instead
            "P1_1\r\nC:\\exists\r\n$ex\r\n"
            "P1_2\r\nplain\r\n$ex\r\n"
            "silent\r\ntrue\r\n$ex\r\n"
            "TITLE\r\nKeyrook Setup\r\n$ex\r\n"
            "PORT\r\n8080\r\n$ex\r\n");
  // silent=true makes the run quiet, and TITLE gives the caption.
  EXPECT_TRUE(f.quiet);
  EXPECT_EQ(f.caption, "Keyrook Setup");

  // In a patch run SourceDir and SRCDIREX take the media folder in place of MEDIAPACKAGEPATH, and
  // A1 is expanded because the run is not a removal.
  r.install = true;
  r.patch = true;
  f = BuildVariablesFile(machine_, vars, r, PlainPaths());
  EXPECT_EQ(f.text.substr(0, f.text.find("P1_1")),
            "SourceDir\r\nC:\\setup\\\r\n$ex\r\nSRCDIREX\r\nC:\\setup\\\r\n$ex\r\nA1\r\nC:\\Apps\\Keyrook\r\n$ex\r\n");
}

// Any name containing PASSWORD, PASSWORDS among them, has its value replaced by ten asterisks. The
// lists are joined again with commas, and the header ends with an extra empty line.
TEST(LogHeader, SectionsInOrderWithSecretsMasked) {
  exec::InstallerRequest r;
  r.variables = support::JoinCommaText({"USER", "sa", "DBPASSWORD", "s3cret", "PASSWORDS", "a;b"});
  r.properties = support::JoinCommaText({"P1_1", "x", "ADMINPASSWORD", "hunter2"});
  r.packagePath = "C:\\T\\wyx1\\keyrook.msi";
  r.productCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
  const std::string h = BuildLogHeader("Keyrook - Quorvane Wizard", "12/16/2026 3:00:00 PM", r, PlainPaths());
  EXPECT_EQ(h,
            "=== Keyrook - Quorvane Wizard: Applying Changes @12/16/2026 3:00:00 PM ===\r\n\r\n"
            "*** Variables ***\r\nUSER,sa,DBPASSWORD,**********,PASSWORDS,**********\r\n\r\n"
            "*** Properties ***\r\nP1_1,x,ADMINPASSWORD,**********\r\n\r\n"
            "*** MSI Database ***\r\nC:\\T\\wyx1\\keyrook.msi\r\n\r\n"
            "*** GUID ***\r\n{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\r\n\r\n"
            "*** Data Directory ***\r\nC:\\setup\\data\\\r\n\r\n"
            "*** Media Directory ***\r\n\\setup\\\r\n\r\n"
            "*** MSI Directory ***\r\nC:\\Temp\\wyx1\\\r\n\r\n\r\n");
}

// CMDLINE holds the presets as typed: their passwords are masked as the variables are.
TEST(LogHeader, TheCommandLinesPasswordPresetsAreMasked) {
  // When joined, the CMDLINE value is quoted because it contains blanks, and each PASSWORD-named
  // preset inside it is masked too.
  exec::InstallerRequest r;
  r.variables = support::JoinCommaText({"PASSWORD", "Sekr3tCmd1", "ADMINPASSWORD", "Pw2AdminQ", "CMDLINE",
                                        "/s PASSWORD=Sekr3tCmd1 ADMINPASSWORD=Pw2AdminQ /l=T"});
  const std::string h = BuildLogHeader("Keyrook", "12/16/2026 3:00:00 PM", r, PlainPaths());
  EXPECT_NE(h.find("*** Variables ***\r\nPASSWORD,**********,ADMINPASSWORD,**********,"
                   "CMDLINE,\"/s PASSWORD=********** ADMINPASSWORD=********** /l=T\"\r\n"),
            std::string::npos)
      << h;
  EXPECT_EQ(h.find("Sekr3tCmd1"), std::string::npos);
  EXPECT_EQ(h.find("Pw2AdminQ"), std::string::npos);
}

TEST(CurrentUser, DomainAndUserOnNt) {
  win::Profile p = win::DefaultProfile();
  p.user_name = "anna";
  p.domain = "BRENLOW";
  EXPECT_EQ(GetCurrentUserName(p), "BRENLOW\\anna");
  p.platform_id = 1;
  EXPECT_EQ(GetCurrentUserName(p), "anna");
}

}  // namespace
}  // namespace wyx::actions
