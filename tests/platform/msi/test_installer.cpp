// The install executor on real packages: install, removal, repair, advertise, per-user and
// per-machine layouts, the UI messages, cancel and failure rollback, the lock and the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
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
using testing::kMachineCode;
using testing::kUserCode;
// Key under LocalMachine that the machine package fills with its Path and Level values; the
// removal tests expect both it and its parent Software\Orrin to be gone afterwards.
constexpr const char* kRegKey = "Software\\Orrin\\Tally";

// Keeps every message the external UI handler receives, in arrival order, so a test can read them
// back by kind. Through cancelAt it can also answer one chosen message with a cancel.
struct Recorder {
  // Each pair is the masked message kind and its text. Tests clear it before a call when only that
  // call's messages should count.
  std::vector<std::pair<uint32_t, std::string>> messages;
  // Answers IDCANCEL to the message this predicate picks.
  std::function<bool(uint32_t kind, const std::string& text)> cancelAt;

  // Static so it can be passed to MsiSetExternalUI as a plain function pointer; the context it
  // gets back is the Recorder given there.
  static int Handler(void* context, uint32_t type, const char* message) {
    auto* self = static_cast<Recorder*>(context);
    // Masking keeps only the kind bits, so the stored kind compares equal to the INSTALLMESSAGE_*
    // constants whatever flags came with it.
    uint32_t kind = type & INSTALLMESSAGE_TYPEMASK;
    // The message is recorded before cancelAt is asked, so the cancelling message itself still
    // appears in messages.
    self->messages.emplace_back(kind, message);
    // An empty cancelAt (the default, or after assigning nullptr) never cancels, and the answer is
    // then IDOK.
    if (self->cancelAt && self->cancelAt(kind, message)) return IDCANCEL;
    return IDOK;
  }
  // Texts of one kind, in arrival order. progress.front() is therefore the first PROGRESS message
  // of the call.
  std::vector<std::string> Texts(uint32_t kind) const {
    std::vector<std::string> out;
    for (auto& [k, t] : messages)
      if (k == kind) out.push_back(t);
    return out;
  }
  // Substring match that stops at the first message of the kind containing part; an empty part
  // matches any message of that kind.
  bool Saw(uint32_t kind, const std::string& part) const {
    for (auto& [k, t] : messages)
      if (k == kind && t.find(part) != std::string::npos) return true;
    return false;
  }
};

// Every file and folder under drive C: (relative paths) and every registry value outside the
// store's seed, to compare the machine before and after.
struct Snapshot {
  // Every entry under C:, files and folders alike, as paths relative to the drive root. A leftover
  // empty folder shows up only here.
  std::set<std::string> paths;
  // Contents of the regular files, keyed by the same relative paths, so a file restored with the
  // wrong text also breaks equality.
  std::map<std::string, std::string> files;
  // The defaulted comparison checks both members, and EXPECT_EQ(Take(), before) relies on it.
  bool operator==(const Snapshot&) const = default;
};

// gtest finds this overload through the argument's namespace and uses it to print Snapshot values
// in failures. It prints only the paths, one per line, so a difference in content alone prints two
// identical lists.
void PrintTo(const Snapshot& s, std::ostream* os) {
  for (auto& p : s.paths) *os << "\n  " << p;
}

// Each test gets a fresh service from ServiceTest, with the recorder installed as its external UI.
class InstallerTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because service is used on the next line.
    ServiceTest::SetUp();
    // INSTALLLOGMODE_PROGRESS is added to the mask so that PROGRESS messages reach the recorder;
    // the first test counts them.
    service->MsiSetExternalUI(&Recorder::Handler, 0x7FDF | INSTALLLOGMODE_PROGRESS, &recorder);
  }
  // Walks the host folder behind C: recursively, including C:\setup. A test that deletes its
  // package mid-call therefore has to drop that entry from its before snapshot.
  Snapshot Take() {
    Snapshot s;
    fs::path c = Host("C:\\");
    for (auto& e : fs::recursive_directory_iterator(c)) {
      std::string rel = fs::relative(e.path(), c).string();
      s.paths.insert(rel);
      // Folders get a paths entry only; regular files get one in both members.
      if (e.is_regular_file()) s.files[rel] = ReadFile(e.path());
    }
    return s;
  }
  // Renders a value as text. Strings come back as they are, DWORDs as "#" plus their decimal value
  // (Level 7 gives "#7"), and any other type as "?". An absent value is nullopt, which keeps it
  // distinct from an empty string.
  std::optional<std::string> RegString(win::RootKey r, const std::string& key, const std::string& name,
                                       win::View view = win::View::Default) {
    auto v = root->registry().GetValue(r, key, name, view);
    if (!v) return std::nullopt;
    if (auto s = v->AsString()) return *s;
    if (auto d = v->AsDword()) return "#" + std::to_string(*d);
    return "?";
  }
  // The log lies outside drive C:, so that snapshots of the drive do not see it.
  std::string LogPath() { return root->ToWindowsPath(dir / "install.log"); }
  // Reads the whole file each time, so callers read it again after every call they check.
  std::string InstallLog() { return ReadFile(dir / "install.log"); }

  // The service holds this member's address as its handler context, so it must live as long as the
  // fixture does.
  Recorder recorder;
};

TEST_F(InstallerTest, InstallPlacesFilesRegistryAndProductRecord) {
  std::string pkg = Package("machine");
  // ARPINSTALLLOCATION feeds the Uninstall entry's InstallLocation, checked below. The quotes keep
  // the space in Program Files inside a single property value.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL ARPINSTALLLOCATION=\"C:\\Program Files\\Orrin\\Tally\\\" REBOOT=R"),
            ERROR_SUCCESS);
  // ADDLOCAL=ALL brings in sub\tool.txt as well, giving four installed files in all.
  for (const char* f : {"app.txt", "readme.txt", "cond.txt", "sub\\tool.txt"})
    EXPECT_TRUE(Exists(std::string(kAppDir) + f)) << f;
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "sub\\tool.txt")), "extra tool\n");
  // Path holds the resolved target folder, trailing backslash included.
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, kRegKey, "Path"), kAppDir);
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, kRegKey, "Level"), "#7");

  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
  std::string v;
  EXPECT_EQ(service->MsiGetProductInfo(kMachineCode, "VersionString", v), ERROR_SUCCESS);
  EXPECT_EQ(v, "1.0.0");
  EXPECT_EQ(service->MsiGetProductInfo(kMachineCode, "AssignmentType", v), ERROR_SUCCESS);
  // "1" is what AllUsersChoosesTheRegistrationAndFolders expects for a per-machine install, and
  // this package installs per machine by default.
  EXPECT_EQ(v, "1");
  EXPECT_EQ(service->MsiGetProductInfo(kMachineCode, "LocalPackage", v), ERROR_SUCCESS);
  // LocalPackage is a Windows path; Exists maps it to the host before looking.
  EXPECT_TRUE(Exists(v)) << v;
  // The cached package keeps the tables, not the cabinet.
  EXPECT_EQ(ReadStream(v, "app.cab"), "");
  {
    PMSIHANDLE cached;
    ASSERT_EQ(MsiOpenDatabase(root->files(), v, MSIDBOPEN_READONLY, &cached), ERROR_SUCCESS);
    // The cached copy still carries the File table rows, which is what a later removal from the
    // cache reads.
    EXPECT_EQ(testing::Column(cached, "SELECT `File` FROM `File` WHERE `File` = 'tool.txt'"), std::vector<std::string>{"tool.txt"});
  }
  std::string uninstall = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kMachineCode;
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "DisplayName"), "Tally App");
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "Publisher"), "Orrin Works");
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "InstallLocation"), kAppDir);
  // The per-machine registration key of the packed product code; SourceList beneath it records
  // where the package came from.
  std::string sourceList = ProductStore::RegistrationKey(true, PackGuid(kMachineCode)) + "\\SourceList";
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, sourceList, "PackageName", win::View::Reg64), "machine.msi");
  // Net\1 is the first network source: the package's folder, with a trailing backslash.
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, sourceList + "\\Net", "1", win::View::Reg64), "C:\\setup\\");
  std::string code;
  // Index 0 answers this product and index 1 answers ERROR_NO_MORE_ITEMS, so exactly one product
  // is registered.
  EXPECT_EQ(service->MsiEnumProducts(0, code), ERROR_SUCCESS);
  EXPECT_EQ(code, kMachineCode);
  EXPECT_EQ(service->MsiEnumProducts(1, code), ERROR_NO_MORE_ITEMS);

  // The messages come as the real service sends them: framed by INITIALIZE and TERMINATE, a
  // progress reset before the work, one ACTIONDATA and one report per file.
  ASSERT_FALSE(recorder.messages.empty());
  EXPECT_EQ(recorder.messages.front().first, INSTALLMESSAGE_INITIALIZE);
  EXPECT_EQ(recorder.messages.back().first, INSTALLMESSAGE_TERMINATE);
  EXPECT_TRUE(recorder.Saw(INSTALLMESSAGE_COMMONDATA, "1: 1 2: Tally App"));
  EXPECT_TRUE(recorder.Saw(INSTALLMESSAGE_ACTIONSTART, ": InstallFiles. Copying new files"));
  auto progress = recorder.Texts(INSTALLMESSAGE_PROGRESS);
  ASSERT_FALSE(progress.empty());
  // rfind with position 0 is a prefix test: the first PROGRESS message must begin with field 1 set
  // to 0.
  EXPECT_EQ(progress.front().rfind("1: 0 2: ", 0), 0u) << progress.front();
  // Counts ACTIONDATA messages that begin with "File: ". With ADDLOCAL=ALL these are app.txt,
  // readme.txt, cond.txt and sub\tool.txt, giving 4.
  int fileData = 0;
  for (auto& t : recorder.Texts(INSTALLMESSAGE_ACTIONDATA))
    if (t.rfind("File: ", 0) == 0) ++fileData;
  EXPECT_EQ(fileData, 4);
  // tool.txt holds "extra tool\n", which is 5+1+4+1 = 11 bytes. Its report is the only PROGRESS
  // message with field 1 = 2 and field 2 = 11.
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "1: 2 2: 11"), 1) << "the report of tool.txt's 11 bytes";
}

// A caller that opened the package (to edit it) hands its database over: the call reads that,
// not the file once more. The name held only in the handed-over database shows which was read;
// a call of another package still reads its own file.
TEST_F(InstallerTest, AHandedOverDatabaseIsWhatTheCallOfItsPackageReads) {
  const std::string pkg = Package("machine");
  // A second file of the same package under another name. Calls that name it read that file, since
  // the handed-over database is tied to pkg's path.
  const std::string other = Package("machine", "copy.msi");
  std::string uninstall = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kMachineCode;
  {
    PMSIHANDLE opened;
    // Opened in transact mode, and no commit follows, so the edit below stays in the handle while
    // the file on disk keeps "Tally App".
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_TRANSACT, &opened), ERROR_SUCCESS);
    ASSERT_EQ(testing::Exec(opened, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'ProductName'", {"Tally Handed"}),
              ERROR_SUCCESS);
    // Registers the handle for the path pkg only; other paths are unaffected.
    service->UseOpenedPackage(pkg, opened);
  }  // the service keeps a handle of its own
  ASSERT_EQ(service->MsiInstallProduct(other, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "DisplayName"), "Tally App");
  // The product is removed before the next install so that install registers afresh and writes
  // DisplayName from whichever database it reads.
  ASSERT_EQ(service->MsiInstallProduct(other, "REMOVE=ALL"), ERROR_SUCCESS);

  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  // "Tally Handed" exists nowhere but in the handed-over database, so finding it here proves that
  // database was read.
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "DisplayName"), "Tally Handed");
  EXPECT_TRUE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);

  // A null handle withdraws the handed-over database, so the next call reads the file again and
  // the name goes back to "Tally App".
  service->UseOpenedPackage(pkg, 0);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, uninstall, "DisplayName"), "Tally App");
}

// The file of a handed-over database may still be getting its changes: the call waits for them
// before it succeeds and before the product's package is copied from the file. A file that
// cannot get them fails the call (rolled back, the cause in its ERROR message), install and
// removal alike.
TEST_F(InstallerTest, ACallOfAHandedOverPackageSucceedsOnlyOnceItsFileHasTheChanges) {
  const std::string pkg = Package("machine");
  struct Case {
    const char* properties;
    bool installedBefore;
  } cases[] = {{"ADDLOCAL=ALL", false}, {"REMOVE=ALL", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    if (c.installedBefore) {
      ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL"), ERROR_SUCCESS);
    }
    {
      PMSIHANDLE opened;
      ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_TRANSACT, &opened), ERROR_SUCCESS);
      // The third argument is asked whether the file has the changes. A non-empty answer is the
      // cause of failure, expected inside the call's ERROR message.
      service->UseOpenedPackage(pkg, opened, [] { return std::string("the disk is full"); });
    }
    // Cleared so that Saw looks only at this call's messages.
    recorder.messages.clear();
    EXPECT_EQ(service->MsiInstallProduct(pkg, c.properties), ERROR_INSTALL_FAILURE);
    EXPECT_TRUE(recorder.Saw(INSTALLMESSAGE_ERROR, "The package's changes were not written: the disk is full"));
    // Rollback leaves each case as it started: the install leaves no product, and the removal
    // leaves the product installed.
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), c.installedBefore ? INSTALLSTATE_DEFAULT : INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(Exists(std::string(kAppDir) + "app.txt"), c.installedBefore);

    // Counts how often the service asks. The empty string this callback answers means the changes
    // are written.
    int waits = 0;
    {
      PMSIHANDLE opened;
      ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_TRANSACT, &opened), ERROR_SUCCESS);
      service->UseOpenedPackage(pkg, opened, [&waits] {
        ++waits;
        return std::string();
      });
    }
    EXPECT_EQ(service->MsiInstallProduct(pkg, c.properties), ERROR_SUCCESS);
    // At least one ask shows the call waited before it succeeded; more asks are allowed.
    EXPECT_GE(waits, 1);
    // The callback captures waits by reference, and waits ends with this iteration. Withdrawing
    // the database here keeps the next iteration's install from reading it or calling the
    // callback.
    service->UseOpenedPackage(pkg, 0);
  }
}

TEST_F(InstallerTest, RemovalLeavesNothing) {
  std::string pkg = Package("machine");
  Snapshot before = Take();
  // Names of the subkeys directly under LocalMachine\Software before the install. Comparing them
  // after the removal shows nothing was left beside the seeded keys and nothing seeded was taken.
  auto seededValues = root->registry().EnumSubkeys(win::RootKey::LocalMachine, "Software");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // Both snapshots include C:\setup\machine.msi, which neither call touches.
  EXPECT_EQ(Take(), before);
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, kRegKey));
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, "Software\\Orrin"));
  EXPECT_EQ(root->registry().EnumSubkeys(win::RootKey::LocalMachine, "Software"), seededValues);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
  EXPECT_FALSE(root->registry().KeyExists(
      win::RootKey::LocalMachine, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kMachineCode));
  // A second removal has nothing to remove.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_UNKNOWN_PRODUCT);
}

TEST_F(InstallerTest, RemovalKeepsFilesTheUserAdded) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  // notes.txt is no row of the package, so the removal has no reason to delete it, and the folder
  // holding it stays.
  WriteFile(Host(std::string(kAppDir) + "notes.txt"), "mine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(std::string(kAppDir) + "notes.txt"));
  EXPECT_FALSE(Exists(std::string(kAppDir) + "app.txt"));
  // sub held only tool.txt, so it is empty once that file goes and is removed with it.
  EXPECT_FALSE(Exists(std::string(kAppDir) + "sub"));
}

TEST_F(InstallerTest, ConfigureProductRepairsFromTheSourceAndRemovesFromTheCache) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  fs::remove(Host(std::string(kAppDir) + "readme.txt"));
  // A product that is already installed, asked for its default state, repairs itself: readme.txt
  // is copied again from the package in C:\setup.
  EXPECT_EQ(service->MsiConfigureProduct(kMachineCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_DEFAULT), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "readme.txt")), "read me\n");
  // With the source package deleted, the removal below has only the cached package to work from.
  fs::remove(Host(pkg));
  EXPECT_EQ(service->MsiConfigureProduct(kMachineCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(kAppDir));
  // Once removed, the product code is unknown, so a second removal is refused.
  EXPECT_EQ(service->MsiConfigureProduct(kMachineCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT), ERROR_UNKNOWN_PRODUCT);
}

TEST_F(InstallerTest, AllUsersChoosesTheRegistrationAndFolders) {
  struct Case {
    const char* package;
    const char* commandLine;
    bool perMachine;
  };
  // The user package installs per user unless ALLUSERS=1 is given. The machine package installs
  // per machine unless ALLUSERS is set to empty.
  const Case cases[] = {
      {"user", "", false},
      {"user", "ALLUSERS=1", true},
      {"machine", "ALLUSERS=\"\"", false},
      {"machine", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " " + c.commandLine);
    std::string pkg = Package(c.package);
    std::string code = std::string(c.package) == "user" ? kUserCode : kMachineCode;
    ASSERT_EQ(service->MsiInstallProduct(pkg, c.commandLine), ERROR_SUCCESS);
    std::string v;
    ASSERT_EQ(service->MsiGetProductInfo(code, "AssignmentType", v), ERROR_SUCCESS);
    EXPECT_EQ(v, c.perMachine ? "1" : "0");
    // A per-user install puts its Uninstall entry under CurrentUser rather than LocalMachine.
    win::RootKey arp = c.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    EXPECT_TRUE(root->registry().KeyExists(arp, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code));
    EXPECT_TRUE(root->registry().KeyExists(c.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser,
                                           ProductStore::RegistrationKey(c.perMachine, PackGuid(code)), win::View::Reg64));
    // Both layouts put app.txt in the same target folder; only the registration root differs.
    EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));
    // Each case removes its product, so the next case starts with nothing installed.
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    EXPECT_EQ(service->MsiQueryProductState(code), INSTALLSTATE_UNKNOWN);
  }
}

TEST_F(InstallerTest, PropertiesMoveTheTargetFolder) {
  std::string pkg = Package("machine");
  // The quotes keep "My Tally" as a single value for INSTALLDIR.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "INSTALLDIR=\"C:\\Apps\\My Tally\""), ERROR_SUCCESS);
  EXPECT_TRUE(Exists("C:\\Apps\\My Tally\\app.txt"));
  EXPECT_TRUE(Exists("C:\\Apps\\My Tally\\sub\\tool.txt"));
  EXPECT_FALSE(Exists("C:\\Program Files\\Orrin"));
  // The Path value is built from the moved folder and keeps the trailing backslash.
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, kRegKey, "Path"), "C:\\Apps\\My Tally\\");
  // The removal finds the files where the install put them.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("C:\\Apps\\My Tally\\app.txt"));
}

// Uncompressed sources lie in the Directory table's source tree: beside the package from
// SourceDir down, or from SRCDIR down. Each file exists only in that layout, with a text the
// cabinet does not have, so that a flat or relative lookup fails or takes the wrong file.
TEST_F(InstallerTest, UncompressedSourcesFollowTheSourceTree) {
  struct Case {
    const char* name;
    const char* properties;
    const char* sourceRoot;  // where the tree of the sources begins
    // Every case but the last uses this spelling. The last one tests that the source folders are
    // matched whatever their letter case on the disk.
    const char* folders = "Orrin\\Tally\\";  // as they are spelled on the disk
  };
  const Case cases[] = {
      {"beside the package", "", "C:\\setup\\"},
      {"under SRCDIR", "SRCDIR=C:\\media", "C:\\media\\"},
      {"under SRCDIR with a moved target", "SRCDIR=C:\\media INSTALLDIR=C:\\Apps\\Tally", "C:\\media\\"},
      {"under SRCDIR in other letter case", "SRCDIR=C:\\media", "C:\\media\\", "ORRIN\\tally\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pkg = Package("machine");
    // Only app.txt and tool.txt get this attribute, so readme.txt and cond.txt still come from the
    // cabinet, as the check on readme.txt below shows.
    EditPackage(pkg, {{"UPDATE `File` SET `Attributes` = 8192 WHERE `File` = 'app.txt' OR `File` = 'tool.txt'", {}}});
    // For example, "C:\media\" plus "Orrin\Tally\" gives C:\media\Orrin\Tally\, and tool.txt lies
    // in its sub folder.
    std::string tree = std::string(c.sourceRoot) + c.folders;
    fs::create_directories(Host(tree + "sub"));
    WriteFile(Host(tree + "app.txt"), "app from the source tree\n");
    WriteFile(Host(tree + "sub\\tool.txt"), "tool from the source tree\n");
    ASSERT_EQ(service->MsiInstallProduct(pkg, c.properties), ERROR_SUCCESS);
    // Only the third case moves the target, so it alone checks C:\Apps\Tally\.
    std::string target = std::string(c.properties).find("INSTALLDIR") != std::string::npos ? "C:\\Apps\\Tally\\" : kAppDir;
    EXPECT_EQ(ReadFile(Host(target + "app.txt")), "app from the source tree\n");
    EXPECT_EQ(ReadFile(Host(target + "sub\\tool.txt")), "tool from the source tree\n");
    EXPECT_TRUE(Exists(target + "readme.txt")) << "the compressed files still come from the cabinet";
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
    // Deletes the source tree so that the next case's files are the only copies on the disk.
    fs::remove_all(Host(std::string(c.sourceRoot) + "Orrin"));
  }
  // The same files in a flat folder are not sources.
  std::string pkg = Package("machine");
  EditPackage(pkg, {{"UPDATE `File` SET `Attributes` = 8192 WHERE `File` = 'tool.txt'", {}}});
  // The flat copies lie directly in C:\setup and C:\media, not at the tree paths, so neither may
  // be picked up.
  WriteFile(Host("C:\\setup\\tool.txt"), "flat\n");
  fs::create_directories(Host("C:\\media"));
  WriteFile(Host("C:\\media\\tool.txt"), "flat\n");
  ASSERT_EQ(service->MsiEnableLog(INSTALLLOGMODE_ERROR, LogPath(), 0), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiInstallProduct(pkg, "SRCDIR=C:\\media"), ERROR_INSTALL_FAILURE);
  // The error names the tree path under the package's folder, so the flat copy beside it was not
  // taken instead.
  EXPECT_NE(InstallLog().find("Source file not found: C:\\setup\\Orrin\\Tally\\sub\\tool.txt"), std::string::npos)
      << InstallLog();
  // app.txt would come from the cabinet, so its absence shows the whole install was undone after
  // the failure.
  EXPECT_FALSE(Exists(std::string(kAppDir) + "app.txt"));
}

TEST_F(InstallerTest, FeaturesAndConditionsChooseTheComponents) {
  std::string pkg = Package("machine");
  // Cond's condition needs GREETING to be "hello" and SKIPCOND to be unset.
  EditPackage(pkg, {{"UPDATE `Component` SET `Condition` = ? WHERE `Component` = ?", {"GREETING = \"hello\" AND NOT SKIPCOND", "Cond"}}});
  // ADDLOCAL=Core installs only that feature, so sub\tool.txt stays out. SKIPCOND=1 makes Cond's
  // condition false even though its feature is installed.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=Core SKIPCOND=1"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));
  EXPECT_FALSE(Exists(std::string(kAppDir) + "cond.txt"));
  EXPECT_FALSE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);

  // Without properties, SKIPCOND is unset and the default features include tool.txt's feature, so
  // both files appear.
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(std::string(kAppDir) + "cond.txt"));
  EXPECT_TRUE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // A feature name that the package does not have fails the whole call.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=NoSuchFeature"), ERROR_INSTALL_FAILURE);
}

TEST_F(InstallerTest, ReinstallRepairsMissingAndChangedFiles) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  fs::remove(Host(std::string(kAppDir) + "readme.txt"));
  WriteFile(Host(std::string(kAppDir) + "app.txt"), "damaged");
  // The deleted registry value must come back from the repair as well.
  root->registry().DeleteValue(win::RootKey::LocalMachine, kRegKey, "Level");
  recorder.messages.clear();
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "readme.txt")), "read me\n");
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "app.txt")), "main program\n");
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, kRegKey, "Level"), "#7");
  // Only the two broken files were written again.
  int fileData = 0;
  for (auto& t : recorder.Texts(INSTALLMESSAGE_ACTIONDATA))
    if (t.rfind("File: ", 0) == 0) ++fileData;
  // Only the missing readme.txt and the damaged app.txt are written again, giving 2. cond.txt and
  // tool.txt were intact and produce no "File: " line.
  EXPECT_EQ(fileData, 2);
  // "p" repairs missing files only.
  WriteFile(Host(std::string(kAppDir) + "app.txt"), "changed on purpose");
  fs::remove(Host(std::string(kAppDir) + "cond.txt"));
  // The changed app.txt keeps its text under "p", while the missing cond.txt is restored.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=p"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "app.txt")), "changed on purpose");
  EXPECT_TRUE(Exists(std::string(kAppDir) + "cond.txt"));
  // The removal after a repair still leaves nothing.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("C:\\Program Files\\Orrin"));
}

TEST_F(InstallerTest, ReinstallOrRemovalOfAnUnknownProductFails) {
  std::string pkg = Package("machine");
  // No product is installed, so neither a repair nor a removal has anything to work on.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_UNKNOWN_PRODUCT);
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_UNKNOWN_PRODUCT);
}

// REMOVE with a list of features takes them out of the installed product; with all of them it
// removes the product; an unknown feature fails the call and changes nothing.
TEST_F(InstallerTest, RemovalOfSingleFeaturesTakesThemOut) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  // "Nothing" is no feature of the package. The call fails and tool.txt stays.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=Nothing"), ERROR_INSTALL_FAILURE);
  EXPECT_TRUE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  // Extras holds sub\tool.txt. The product stays installed because Core remains.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=Extras"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
  // A repair keeps the choice.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REINSTALL=ALL REINSTALLMODE=vomus"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(std::string(kAppDir) + "sub\\tool.txt"));
  // Core is the last installed feature, so removing it removes the product and its folder.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=Core"), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
  EXPECT_FALSE(Exists(std::string(kAppDir)));
}

TEST_F(InstallerTest, AdvertiseRegistersOnly) {
  std::string pkg = Package("machine");
  Snapshot before = Take();
  // Advertising registers the product without its files or its registry values.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADVERTISE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_ADVERTISED);
  EXPECT_FALSE(Exists(kAppDir));
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, kRegKey));
  // Installing an advertised product puts the files in place.
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL ADVERTISE=\"\""), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
  EXPECT_TRUE(Exists(std::string(kAppDir) + "app.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  // After the removal even the advertised registration is gone, and the drive matches the first
  // snapshot.
  EXPECT_EQ(Take(), before);
}

TEST_F(InstallerTest, AnotherPackageOfTheInstalledProductIsRefused) {
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), ""), ERROR_SUCCESS);
  // machine2 is refused while machine's product is installed, and the files already in place stay
  // as they were.
  EXPECT_EQ(service->MsiInstallProduct(Package("machine2"), ""), ERROR_PRODUCT_VERSION);
  EXPECT_EQ(ReadFile(Host(std::string(kAppDir) + "app.txt")), "main program\n");
}

TEST_F(InstallerTest, CancelRollsBackEverythingDoneSoFar) {
  std::string pkg = Package("machine");
  Snapshot before = Take();
  int fileData = 0;
  // The && stops early, so fileData counts only "File: " ACTIONDATA messages. The cancel comes
  // with the third of them, after two files are already written.
  recorder.cancelAt = [&](uint32_t kind, const std::string& text) {
    return kind == INSTALLMESSAGE_ACTIONDATA && text.rfind("File: ", 0) == 0 && ++fileData == 3;
  };
  EXPECT_EQ(service->MsiInstallProduct(pkg, "ADDLOCAL=ALL"), ERROR_INSTALL_USEREXIT);
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
  // TERMINATE is still the last message after a cancel.
  EXPECT_EQ(recorder.messages.back().first, INSTALLMESSAGE_TERMINATE);

  // A cancel in the middle of a removal puts everything back.
  recorder.cancelAt = nullptr;
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  Snapshot installed = Take();
  // The cancel comes when the removal reaches tool.txt, after some of the work is already done.
  recorder.cancelAt = [&](uint32_t kind, const std::string& text) {
    return kind == INSTALLMESSAGE_ACTIONDATA && text.find("tool.txt") != std::string::npos;
  };
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_INSTALL_USEREXIT);
  EXPECT_EQ(Take(), installed);
  // The Level value that the removal had reached is written back as well.
  EXPECT_EQ(RegString(win::RootKey::LocalMachine, kRegKey, "Level"), "#7");
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
}

TEST_F(InstallerTest, CancelOfAReplacingInstallRestoresTheOldFiles) {
  std::string pkg = Package("machine");
  fs::create_directories(Host(kAppDir));
  // An older app.txt is in place before the install, so rollback has to restore its text rather
  // than just delete the file.
  WriteFile(Host(std::string(kAppDir) + "app.txt"), "an older app");
  Snapshot before = Take();
  recorder.cancelAt = [](uint32_t kind, const std::string& text) {
    return kind == INSTALLMESSAGE_ACTIONDATA && text.find("tool.txt") != std::string::npos;
  };
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_USEREXIT);
  EXPECT_EQ(Take(), before);
}

TEST_F(InstallerTest, ACachedPackageThatCannotBeMadeRollsTheInstallBack) {
  // The package goes away once it is open: the files still come from the open package, but the
  // copy kept for the removal cannot be made, so the install fails and leaves nothing behind.
  std::string pkg = Package("machine");
  Snapshot before = Take();
  // The package file is deleted during the call, so it is dropped from the expected snapshot.
  before.paths.erase("setup/machine.msi");
  before.files.erase("setup/machine.msi");
  fs::path host = Host(pkg);
  // Used for its side effect only and never cancels. The package is deleted at each COMMONDATA
  // message; fs::remove on a file already gone returns false without throwing.
  recorder.cancelAt = [&](uint32_t kind, const std::string&) {
    if (kind == INSTALLMESSAGE_COMMONDATA) fs::remove(host);
    return false;
  };
  ASSERT_EQ(service->MsiEnableLog(INSTALLLOGMODE_ERROR, LogPath(), 0), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
  // The cause names the cached copy that could not be made, both in the ERROR message and in the
  // log.
  EXPECT_TRUE(recorder.Saw(INSTALLMESSAGE_ERROR, "package.msi"));
  EXPECT_NE(InstallLog().find("package.msi"), std::string::npos) << InstallLog();
  EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, kRegKey));
  // Nothing of the run is left in the machine's root either.
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().rfind("msi-work.", 0), std::string::npos);
}

TEST_F(InstallerTest, ASecondInstallWhileTheLockIsHeldAnswersBusy) {
  std::string pkg = Package("machine");
  // The lock stays held for as long as this object lives.
  auto lock = service->TryLockInstaller();
  ASSERT_TRUE(lock);
  // Another service object of the same machine (as another process would) finds it taken.
  InstallerService other(root->registry(), root->profile(), dir);
  EXPECT_FALSE(other.TryLockInstaller());
  EXPECT_EQ(other.MsiInstallProduct(pkg, ""), ERROR_INSTALL_ALREADY_RUNNING);
  // Even the service that holds the lock is refused; holding it does not let its own install
  // through.
  EXPECT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_INSTALL_ALREADY_RUNNING);
  EXPECT_FALSE(Exists(kAppDir));
  // Releasing the lock lets the other service install.
  lock.reset();
  EXPECT_EQ(other.MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
}

TEST_F(InstallerTest, BadPackagesFailWithNothingInstalled) {
  std::string whole = ReadFile(testing::PackageSource("machine"));
  struct Case {
    const char* name;
    // Runs inside the loop before the snapshot is taken, so the package files it writes are not
    // counted as changes.
    std::function<std::string()> make;  // answers the package path
    uint32_t code;
    const char* cause;  // part of the log's text
  };
  const Case cases[] = {
      {"missing", [&] { return std::string("C:\\setup\\nothing.msi"); }, ERROR_INSTALL_PACKAGE_OPEN_FAILED, "cannot be opened"},
      {"not a package",
       [&] {
         WriteFile(Host("C:\\setup\\text.msi"), "plain text");
         return std::string("C:\\setup\\text.msi");
       },
       ERROR_INSTALL_PACKAGE_INVALID, "not an installer package"},
      {"truncated",
       [&] {
         // Half of the package's bytes, cut so the file no longer reads as a package.
         WriteFile(Host("C:\\setup\\cut.msi"), whole.substr(0, whole.size() / 2));
         return std::string("C:\\setup\\cut.msi");
       },
       ERROR_INSTALL_PACKAGE_INVALID, "not an installer package"},
      {"file name with ..",
       [&] {
         std::string p = Package("machine", "dots.msi");
         EditPackage(p, {{"UPDATE `File` SET `FileName` = ? WHERE `File` = ?", {"..\\escape.txt", "tool.txt"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "not a valid file name"},
      {"absolute file name",
       [&] {
         std::string p = Package("machine", "abs.msi");
         // The part after "|" is an absolute path outside the target folder; the check after the
         // loop expects no file there.
         EditPackage(p, {{"UPDATE `File` SET `FileName` = ? WHERE `File` = ?", {"abs|C:\\Windows\\evil.txt", "app.txt"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "not a valid file name"},
      {"folder ..",
       [&] {
         std::string p = Package("machine", "dirdots.msi");
         // The folder of sub\tool.txt gets ".." as its name.
         EditPackage(p, {{"UPDATE `Directory` SET `DefaultDir` = ? WHERE `Directory` = ?", {"..", "SubFolder"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "not a valid folder name"},
      {"cabinet lacks a file",
       [&] {
         std::string p = Package("machine", "lack.msi");
         // A File row with sequence 4 whose file the cabinet does not hold.
         EditPackage(p, {{"INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`) "
                          "VALUES (?, ?, ?, 5, 512, 4)",
                          {"ghost.txt", "Main", "ghost.txt"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "lacks the file 'ghost.txt'"},
      {"damaged cabinet",
       [&] {
         std::string p = Package("machine", "damaged.msi");
         // The cabinet moves out of the package, damaged in its compressed data.
         std::string cab = ReadStream(p, "app.cab");
         EXPECT_FALSE(cab.empty());
         // Every byte from the middle onward is XORed; a 1000-byte cabinet keeps bytes 0 to 499
         // and has 500 to 999 changed.
         for (size_t i = cab.size() / 2; i < cab.size(); ++i) cab[i] = static_cast<char>(cab[i] ^ 0x5A);
         WriteFile(Host("C:\\setup\\broken.cab"), cab);
         EditPackage(p, {{"UPDATE `Media` SET `Cabinet` = ? WHERE `DiskId` = 1", {"broken.cab"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "corrupt"},
      {"missing external cabinet",
       [&] {
         std::string p = Package("machine", "nocab.msi");
         EditPackage(p, {{"UPDATE `Media` SET `Cabinet` = ? WHERE `DiskId` = 1", {"absent.cab"}}});
         return p;
       },
       ERROR_INSTALL_FAILURE, "Source file not found"},
  };
  // Logging is turned on once, before the loop, and every case reads the same file afterwards.
  ASSERT_EQ(service->MsiEnableLog(INSTALLLOGMODE_ERROR | INSTALLLOGMODE_INFO, LogPath(), 0), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pkg = c.make();
    Snapshot before = Take();
    recorder.messages.clear();
    EXPECT_EQ(service->MsiInstallProduct(pkg, ""), c.code);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
    EXPECT_NE(InstallLog().find(c.cause), std::string::npos) << InstallLog();
    // The ERROR message is checked only for the cases that fail with ERROR_INSTALL_FAILURE.
    if (c.code == ERROR_INSTALL_FAILURE) {
      EXPECT_TRUE(recorder.Saw(INSTALLMESSAGE_ERROR, c.cause));
    }
    EXPECT_FALSE(root->registry().KeyExists(win::RootKey::LocalMachine, kRegKey));
  }
  // Neither path-escaping name may have left a file outside the target folder.
  EXPECT_FALSE(Exists("C:\\Program Files\\escape.txt"));
  EXPECT_FALSE(Exists("C:\\Windows\\evil.txt"));
}

TEST_F(InstallerTest, BadPropertyStringIsRefused) {
  std::string pkg = Package("machine");
  // A name without "=", an unclosed quote and a command-line switch are each refused before
  // anything is installed.
  for (const char* bad : {"ADDLOCAL", "TARGETDIR=\"C:\\open", "/qn"}) EXPECT_EQ(service->MsiInstallProduct(pkg, bad), ERROR_INVALID_COMMAND_LINE) << bad;
  EXPECT_FALSE(Exists(kAppDir));
}

TEST_F(InstallerTest, LogFollowsModeAndAppendFlag) {
  std::string pkg = Package("machine");
  WriteFile(dir / "install.log", "EARLIER TEXT\r\n");
  // The append flag keeps the earlier text at the start of the file.
  ASSERT_EQ(service->MsiEnableLog(0x3FDF, LogPath(), INSTALLLOGATTRIBUTES_APPEND | INSTALLLOGATTRIBUTES_FLUSHEACHLINE), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "ADMINPASSWORD=secret123 PUBLICNAME=visible"), ERROR_SUCCESS);
  std::string log = InstallLog();
  EXPECT_EQ(log.rfind("EARLIER TEXT\r\n", 0), 0u);
  EXPECT_NE(log.find("Action start "), std::string::npos);
  EXPECT_NE(log.find("InstallFiles"), std::string::npos);
  EXPECT_NE(log.find("Property(S): PUBLICNAME = visible"), std::string::npos);
  // ADMINPASSWORD is masked in the property dump even though it came from the command line, while
  // PUBLICNAME shows its value.
  EXPECT_NE(log.find("Property(S): ADMINPASSWORD = **********"), std::string::npos);
  EXPECT_EQ(log.find("secret123"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((dir / "install.log").c_str(), &st), 0);
  // The log is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Without the append flag the file starts anew; a later call of the same setting appends.
  ASSERT_EQ(service->MsiEnableLog(INSTALLLOGMODE_INFO, LogPath(), 0), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  log = InstallLog();
  EXPECT_EQ(log.find("EARLIER TEXT"), std::string::npos);
  // The mode now holds only INFO, so no "Action start" line is written.
  EXPECT_EQ(log.find("Action start "), std::string::npos) << "ACTIONSTART is not in the mode";
  size_t runs = 0;
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  log = InstallLog();
  // Each match advances the search by one character, so every "Logging started" is counted once.
  // The removal and the install give 2, since the earlier text was dropped by the non-append
  // setting.
  for (size_t p = log.find("Logging started"); p != std::string::npos; p = log.find("Logging started", p + 1)) ++runs;
  EXPECT_EQ(runs, 2u);

  // A log in a folder that does not exist is refused with ERROR_INSTALL_LOG_FAILURE.
  EXPECT_EQ(service->MsiEnableLog(0x3FDF, "C:\\no such folder\\x.log", 0), ERROR_INSTALL_LOG_FAILURE);
  // Mode 0 with an empty path is accepted.
  ASSERT_EQ(service->MsiEnableLog(0, "", 0), ERROR_SUCCESS);
}

TEST_F(InstallerTest, SystemMessagesHaveTheirTexts) {
  EXPECT_EQ(FormatSystemMessage(1603), "Fatal error during installation.\r\n");
  EXPECT_EQ(FormatSystemMessage(1602), "User cancelled installation.\r\n");
  EXPECT_NE(FormatSystemMessage(1618).find("Another installation is already in progress"), std::string::npos);
  EXPECT_NE(FormatSystemMessage(3010).find("rebooted"), std::string::npos);
  // A code with no text answers the empty string.
  EXPECT_EQ(FormatSystemMessage(99999), "");
}

}  // namespace
}  // namespace wyx::msi
