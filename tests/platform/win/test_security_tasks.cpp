// The machine's accounts, access lists in SDDL, the security store, the share table and the
// task store with its job files.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win/accounts.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/services.h"
#include "platform/win/shares.h"
#include "platform/win/tasks.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

// Builds the profile the name and account tests share. The computer and domain are both BUILDPC,
// so the BUILDPC prefix and the dot prefix both name this machine's local accounts.
Profile Machine() {
  Profile p = DefaultProfile();
  p.computer_name = "BUILDPC";
  p.domain = "BUILDPC";
  p.user_name = "jo";
  return p;
}

// A name is accepted in these forms: empty, a dot, the computer name in any case, localhost, or
// the IPv4 or IPv6 loopback address. Each may carry a leading double backslash, and a bare double
// backslash counts too.
TEST(ThisComputer, OnlyTheLocalNamesReachIt) {
  const Profile p = Machine();
  for (const char* name : {"", ".", "BUILDPC", "buildpc", "\\\\BUILDPC", "\\\\", "\\\\.", "localhost", "LocalHost",
                           "\\\\localhost", "127.0.0.1", "\\\\127.0.0.1", "::1"})
    EXPECT_TRUE(IsThisComputer(p, name)) << name;
  // A name that only begins with the computer name or a loopback spelling is refused, as are a UNC
  // path going on to a share and any other address. So the whole name must match, not just a
  // prefix.
  for (const char* name : {"OTHER", "\\\\OTHER", "BUILDPC2", "\\\\BUILDPC\\share", "127.0.0.2", "localhost2", "10.0.0.1"})
    EXPECT_FALSE(IsThisComputer(p, name)) << name;
}

// Lookups ignore case and accept the NT AUTHORITY and BUILTIN prefixes. An unknown domain prefix,
// an empty name, or a domain with nothing after the backslash resolves to nothing.
TEST(Accounts, WellKnownBuiltinAndLocalNames) {
  const Profile p = Machine();
  struct Case {
    const char* name;
    const char* sid;  // "" for an account the machine does not have
  } cases[] = {
      {"Everyone", "S-1-1-0"},
      {"everyone", "S-1-1-0"},
      {"Authenticated Users", "S-1-5-11"},
      {"NT AUTHORITY\\Authenticated Users", "S-1-5-11"},
      {"SYSTEM", "S-1-5-18"},
      {"BUILTIN\\Administrators", "S-1-5-32-544"},
      {"Users", "S-1-5-32-545"},
      {"BUILTIN\\Guests", "S-1-5-32-546"},
      {"OTHERDOMAIN\\Users", ""},
      {"nobody", ""},
      {"", ""},
      {"BUILDPC\\", ""},
  };
  for (const auto& c : cases) {
    auto a = LookupAccountName(p, c.name);
    // An empty expected SID marks a name that must not resolve, so its first character being zero
    // is enough to pick this branch.
    if (!*c.sid) {
      EXPECT_FALSE(a) << c.name;
      continue;
    }
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->sid, c.sid) << c.name;
  }
  // The profile's user in every spelling is one local account of the machine's SID.
  const std::string user = CurrentUserAccount(p).sid;
  // The user's SID has the local-account form: the S-1-5-21- prefix, then the machine's parts,
  // ending in the relative ID 1000.
  EXPECT_EQ(user.rfind("S-1-5-21-", 0), 0u);
  EXPECT_EQ(user.substr(user.size() - 5), "-1000");
  // The bare name, upper case, the computer prefix and the dot prefix all give one SID, and every
  // one comes back under the canonical BUILDPC\jo name.
  for (const char* name : {"jo", "JO", "BUILDPC\\jo", ".\\jo"}) {
    auto a = LookupAccountName(p, name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->sid, user) << name;
    EXPECT_EQ(a->name, "BUILDPC\\jo");
  }
  // Only the computer name differs, so a different SID shows that the machine part of the SID is
  // derived from that name.
  Profile other = p;
  other.computer_name = "OTHERPC";
  EXPECT_NE(CurrentUserAccount(other).sid, user) << "every machine has SIDs of its own";
}

// Each case is checked both ways: the list must format to exactly this string, and the string must
// parse back to an equal list. An entry reads as allow flag, access mask, inheritance flags and
// SID. A mask with an SDDL right name is written in letters (0x1F01FF as FA, 0x10000000 as GA). A
// mask whose bits all have names is written as those names joined (0xF000C as LCSWSDRCWDWO). Any
// other mask stays lowercase hex (0x1200A9 as 0x1200a9). Inheritance 0x3 becomes OICI, 0x9 OIIO
// and 0x12 CIID.
TEST(Sddl, WritesTheListsAsWindowsDoes) {
  struct Case {
    AccessList list;
    const char* sddl;
  } cases[] = {
      {{true, {}}, "D:NO_ACCESS_CONTROL"},
      {{false, {}}, "D:"},
      {{false, {{true, 0x1200A9, 0x3, "S-1-1-0"}}}, "D:(A;OICI;0x1200a9;;;WD)"},
      {{false, {{true, 0x1F01FF, 0x3, "S-1-5-11"}}}, "D:(A;OICI;FA;;;AU)"},
      {{false, {{true, 0x20008, 0x3, "S-1-1-0"}}}, "D:(A;OICI;SWRC;;;WD)"},
      {{false, {{true, 0xF000C, 0x3, "S-1-1-0"}, {true, 0xF0010, 0x9, "S-1-1-0"}}},
       "D:(A;OICI;LCSWSDRCWDWO;;;WD)(A;OIIO;RPSDRCWDWO;;;WD)"},
      {{false, {{false, 0x10000000, 0, "S-1-5-21-1-2-3-1000"}}}, "D:(D;;GA;;;S-1-5-21-1-2-3-1000)"},
      {{false, {{true, 0x00200000, 0x12, "S-1-5-18"}}}, "D:(A;CIID;0x200000;;;SY)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSddl(c.list), c.sddl);
    auto back = ParseSddl(c.sddl);
    ASSERT_TRUE(back) << c.sddl;
    EXPECT_EQ(*back, c.list) << c.sddl;
  }
  // Parsing fails on an empty string, a string without the D: part, or an unclosed entry. It also
  // fails on an unknown ace type, flag, right or SID alias, on bad hex, and on an entry with one
  // field too few.
  for (const char* bad : {"", "O:BA", "D:(A;OICI;FA;;;WD", "D:(X;;FA;;;WD)", "D:(A;QQ;FA;;;WD)", "D:(A;;ZZ;;;WD)",
                          "D:(A;;FA;;;XX)", "D:(A;;0xZZ;;;WD)", "D:(A;;FA;;WD)"})
    EXPECT_FALSE(ParseSddl(bad)) << bad;
}

// Each kind's default list must hold at least one entry, so no default is the empty list that lets
// nobody in. It must also survive a format-and-parse round trip unchanged.
TEST(Sddl, EveryDefaultListReadsBackAsWritten) {
  for (auto kind : {SecurityObjectKind::File, SecurityObjectKind::Share, SecurityObjectKind::RegistryKey,
                    SecurityObjectKind::Service, SecurityObjectKind::Printer}) {
    const AccessList list = DefaultAccessList(kind);
    EXPECT_FALSE(list.entries.empty());
    EXPECT_EQ(*ParseSddl(FormatSddl(list)), list) << SecurityObjectKindName(kind);
  }
}

// Each root answers to its HKEY_ name, its short abbreviation and one plain word (MACHINE, USER,
// CONFIG, CLASSES). The text after the root is left in the second member of the result.
TEST(SecurityKeyNames, EveryRootSpellingIsOneRoot) {
  struct Case {
    const char* name;
    RootKey root;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", RootKey::LocalMachine}, {"HKLM\\SOFTWARE\\X", RootKey::LocalMachine},
      {"machine\\SOFTWARE\\X", RootKey::LocalMachine},           {"HKEY_USERS\\.DEFAULT", RootKey::Users},
      {"HKU\\.DEFAULT", RootKey::Users},                         {"HKEY_CURRENT_USER\\X", RootKey::CurrentUser},
      {"HKCU\\X", RootKey::CurrentUser},                         {"USER\\X", RootKey::CurrentUser},
      {"HKEY_CURRENT_CONFIG\\X", RootKey::CurrentConfig},        {"HKCC\\X", RootKey::CurrentConfig},
      {"CONFIG\\X", RootKey::CurrentConfig},                     {"HKEY_CLASSES_ROOT\\.txt", RootKey::ClassesRoot},
      {"HKCR\\.txt", RootKey::ClassesRoot},                      {"CLASSES\\.txt", RootKey::ClassesRoot},
  };
  for (const auto& c : cases) {
    auto key = SecurityKeyName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->first, c.root) << c.name;
  }
  // A path with no root or an unknown HKEY_ name is refused, and USERS is not a spelling of the
  // users root.
  for (const char* bad : {"", "SOFTWARE\\X", "HKEY_NOWHERE\\X", "USERS\\X"}) EXPECT_FALSE(SecurityKeyName(bad)) << bad;
}

// A machine named BUILDPC whose user is jo.
fs::path WithProfile(const TempDir& dir) {
  // The profile file must be in place before a Root is built from the directory, so that its
  // profile has computer BUILDPC and user jo.
  WriteFile(dir / "machine.ini", "[User]\nComputerName=BUILDPC\nUserName=jo\n");
  return dir.path();
}

// Members initialize in declaration order, so dir exists and holds machine.ini before root is
// built from it. Each test starts in a fresh temporary directory.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  Root root{WithProfile(dir)};
};

TEST_F(StoreTest, ObjectsOfEveryKindExistOrGetNothing) {
  // The C: drive maps to drive_c under the temporary directory, so C:\Data\Logs is this folder.
  fs::create_directories(dir / "drive_c" / "Data" / "Logs");
  root.registry().CreateKey(RootKey::LocalMachine, "SOFTWARE\\Tollmark", View::Reg64);
  ServiceTable(root.registry(), "BUILDPC").Install({"Tollsvc", "Toll", "C:\\t.exe"});
  root.registry().CreateKey(RootKey::LocalMachine, kPrintersKey + std::string("\\Office Laser"), View::Reg64);
  ASSERT_EQ(ShareTable(root).Add({"Data", "C:\\Data", "", STYPE_DISKTREE}), ShareStatus::Ok);

  SecurityStore store(root);
  struct Case {
    SecurityObjectKind kind;
    const char* name;
    const char* other_spelling;
    const char* missing;
  } cases[] = {
      {SecurityObjectKind::File, "C:\\Data\\Logs", "c:\\DATA\\logs\\", "C:\\Data\\None"},
      {SecurityObjectKind::Share, "Data", "DATA", "Nothing"},
      {SecurityObjectKind::RegistryKey, "HKLM\\SOFTWARE\\Tollmark", "MACHINE\\software\\TOLLMARK", "HKLM\\SOFTWARE\\None"},
      {SecurityObjectKind::Service, "Tollsvc", "TOLLSVC", "NoSvc"},
      {SecurityObjectKind::Printer, "Office Laser", "office laser", "Nowhere Printer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Before any set, an existing object reports its kind's default list. After a set, the same
    // list comes back under another spelling: another case, a trailing backslash or another root
    // word. A missing object neither gives nor takes a list.
    EXPECT_EQ(store.GetAccessList(c.kind, c.name), DefaultAccessList(c.kind));
    const AccessList open{true, {}};
    ASSERT_TRUE(store.SetAccessList(c.kind, c.name, open));
    EXPECT_EQ(store.GetAccessList(c.kind, c.other_spelling), open);
    EXPECT_FALSE(store.GetAccessList(c.kind, c.missing));
    EXPECT_FALSE(store.SetAccessList(c.kind, c.missing, open));
  }
  // One kind's list is not another's.
  fs::create_directories(dir / "drive_c" / "Tollsvc");
  // The service Tollsvc now carries the open list, but a folder with the same name still has the
  // file default, so lists are kept per kind as well as per name.
  EXPECT_EQ(store.GetAccessList(SecurityObjectKind::File, "C:\\Tollsvc"), DefaultAccessList(SecurityObjectKind::File));
}

// A list belongs to its object: deleted and made again under the same name, the object has the
// default list, though the file system hands out the inode again and the registry the row of
// the newest key.
TEST_F(StoreTest, AnObjectMadeAgainHasTheDefaultList) {
  // Each case makes and removes one object under a fixed name. The lambdas capture by reference,
  // so they act on this test's directory, root and registry.
  const fs::path data = dir / "drive_c" / "Data";
  Registry& reg = root.registry();
  const std::string printer = kPrintersKey + std::string("\\Office Laser");
  struct Case {
    SecurityObjectKind kind;
    const char* name;
    std::function<void()> make, remove;
  } cases[] = {
      {SecurityObjectKind::File, "C:\\Data", [&] { fs::create_directory(data); }, [&] { fs::remove(data); }},
      {SecurityObjectKind::File, "C:\\Data.txt", [&] { WriteFile(dir / "drive_c" / "Data.txt", "x"); },
       [&] { fs::remove(dir / "drive_c" / "Data.txt"); }},
      {SecurityObjectKind::RegistryKey, "HKLM\\SOFTWARE\\Tollmark",
       [&] { reg.CreateKey(RootKey::LocalMachine, "SOFTWARE\\Tollmark", View::Reg64); },
       [&] { reg.DeleteKey(RootKey::LocalMachine, "SOFTWARE\\Tollmark", View::Reg64); }},
      {SecurityObjectKind::RegistryKey, "HKCU\\Software\\Tollmark\\Sub",
       [&] { reg.CreateKey(RootKey::CurrentUser, "Software\\Tollmark\\Sub"); },
       [&] { reg.DeleteTree(RootKey::CurrentUser, "Software\\Tollmark"); }},
      {SecurityObjectKind::Service, "Tollsvc",
       [&] { ServiceTable(reg, "BUILDPC").Install({"Tollsvc", "Toll", "C:\\t.exe"}); },
       [&] { ServiceTable(reg, "BUILDPC").Remove("Tollsvc"); }},
      {SecurityObjectKind::Printer, "Office Laser", [&] { reg.CreateKey(RootKey::LocalMachine, printer, View::Reg64); },
       [&] { reg.DeleteKey(RootKey::LocalMachine, printer, View::Reg64); }},
      {SecurityObjectKind::Share, "Data",
       [&] {
         // The folder is already there from the first case, and create_directories returns without
         // error when it exists. The share only needs its folder to be present.
         fs::create_directories(data);
         ShareTable(root).Add({"Data", "C:\\Data", "", STYPE_DISKTREE});
       },
       [&] { ShareTable(root).Delete("Data"); }},
  };
  SecurityStore store(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    ASSERT_TRUE(store.SetAccessList(c.kind, c.name, AccessList{}));  // nobody may use it
    EXPECT_EQ(store.GetAccessList(c.kind, c.name), AccessList{});
    // Once the object is removed, get returns nothing rather than the old deny-all list. Remaking
    // the object must then bring back the default, not that list.
    c.remove();
    EXPECT_FALSE(store.GetAccessList(c.kind, c.name));
    c.make();
    EXPECT_EQ(store.GetAccessList(c.kind, c.name), DefaultAccessList(c.kind));
    // The new object's own list is kept as any other.
    ASSERT_TRUE(store.SetAccessList(c.kind, c.name, AccessList{true, {}}));
    EXPECT_EQ(store.GetAccessList(c.kind, c.name), (AccessList{true, {}}));
  }
}

// KeySerial numbers every key, and a parent and its child get different numbers. After the whole
// chain is deleted and made again, each new key must number above the old leaf C. So serials are
// never reused even when the highest one was freed. The lower-case path at 238 shows that the
// lookup ignores case.
TEST_F(StoreTest, AKeyMadeAfterTheNewestKeyWasDeletedHasANewSerial) {
  Registry& reg = root.registry();
  reg.CreateKey(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C", View::Reg64);
  const auto c = reg.KeySerial(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C", View::Reg64);
  const auto a = reg.KeySerial(RootKey::LocalMachine, "software\\a", View::Reg64);
  ASSERT_TRUE(c && a);
  EXPECT_NE(*a, *c);
  ASSERT_EQ(reg.DeleteTree(RootKey::LocalMachine, "SOFTWARE\\A", View::Reg64), RegStatus::Ok);
  EXPECT_FALSE(reg.KeySerial(RootKey::LocalMachine, "SOFTWARE\\A", View::Reg64));
  reg.CreateKey(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C", View::Reg64);
  for (const char* path : {"SOFTWARE\\A", "SOFTWARE\\A\\B", "SOFTWARE\\A\\B\\C"}) {
    const auto now = reg.KeySerial(RootKey::LocalMachine, path, View::Reg64);
    ASSERT_TRUE(now) << path;
    EXPECT_GT(*now, *c) << path;
  }
  // The mark that keeps the numbers is no key of any root.
  EXPECT_EQ(reg.EnumSubkeys(RootKey::LocalMachine, "SOFTWARE\\A"), (std::vector<std::string>{"B"}));
}

TEST_F(StoreTest, TheAccountStoresAccountsAreLocalAccountsWithAStableSid) {
  // Set stores an account under a domain. LookupAccountName through the root treats accounts of
  // the computer's own domain as local accounts.
  ASSERT_TRUE(Accounts(root).Set("BUILDPC", "svcuser", "pw").ok());
  ASSERT_TRUE(Accounts(root).Set("OTHERDOM", "remote", "pw").ok());
  EXPECT_FALSE(LookupAccountName(root.profile(), "svcuser"));  // the profile alone knows nothing of it
  auto a = LookupAccountName(root, "svcuser");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "BUILDPC\\svcuser");
  EXPECT_EQ(LookupAccountName(root, ".\\SVCUSER")->sid, a->sid);
  // Administrator's SID is cut to the length of the new SID without its relative ID, and must
  // begin the new SID. So both accounts share the machine's domain part.
  EXPECT_EQ(a->sid.rfind(LookupAccountName(root, "Administrator")->sid.substr(0, a->sid.rfind('-')), 0), 0u);
  EXPECT_NE(a->sid, LookupAccountName(root, "jo")->sid);
  EXPECT_FALSE(LookupAccountName(root, "remote"));  // an account of another domain is not local
  // Another account coming changes no SID of those there already.
  ASSERT_TRUE(Accounts(root).Set("BUILDPC", "aaa", "pw").ok());
  EXPECT_EQ(LookupAccountName(root, "svcuser")->sid, a->sid);
}

// A share is kept as a multi-string value named after the share under the shares key. Its entries
// are key=value strings sorted by key, and the type of a disk share is 0.
TEST_F(StoreTest, SharesAreRegistryValuesAsWindowsKeepsThem) {
  fs::create_directories(dir / "drive_c" / "Data");
  root.registry().CreateKey(RootKey::LocalMachine, kPrintersKey + std::string("\\Office Laser"), View::Reg64);
  ShareTable shares(root);
  ASSERT_EQ(shares.Add({"Data", "C:\\Data", "Team files", STYPE_DISKTREE}), ShareStatus::Ok);
  ASSERT_EQ(shares.Add({"Laser", "office laser", "", STYPE_PRINTQ}), ShareStatus::Ok);
  auto value = root.registry().GetValue(RootKey::LocalMachine, kSharesKey, "Data", View::Reg64);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->AsMultiSz(), (std::vector<std::string>{"CSCFlags=0", "MaxUses=4294967295", "Path=C:\\Data",
                                                          "Permissions=0", "Remark=Team files", "Type=0"}));
  // Query ignores case. A printer share's path is stored in the spelling of the printer's own key,
  // so "office laser" becomes "Office Laser".
  auto laser = shares.Query("LASER");
  ASSERT_TRUE(laser);
  EXPECT_EQ(laser->type, STYPE_PRINTQ);
  EXPECT_EQ(laser->path, "Office Laser");

  struct Case {
    ShareInfo share;
    ShareStatus status;
  } cases[] = {
      {{"data", "C:\\Data", "", STYPE_DISKTREE}, ShareStatus::Duplicate},
      {{"", "C:\\Data", "", STYPE_DISKTREE}, ShareStatus::InvalidName},
      {{"a/b", "C:\\Data", "", STYPE_DISKTREE}, ShareStatus::InvalidName},
      {{"a*b", "C:\\Data", "", STYPE_DISKTREE}, ShareStatus::InvalidName},
      {{std::string(81, 'x'), "C:\\Data", "", STYPE_DISKTREE}, ShareStatus::InvalidName},
      {{"Gone", "C:\\Gone", "", STYPE_DISKTREE}, ShareStatus::NoSuchPath},
      {{"Gone", "\\\\server\\x", "", STYPE_DISKTREE}, ShareStatus::NoSuchPath},
      {{"Ink", "No Such Printer", "", STYPE_PRINTQ}, ShareStatus::NoSuchPath},
  };
  // Add refuses a name that differs from an existing one only in case. It also refuses a name that
  // is empty, contains / or *, or is 81 characters long. A folder that does not exist, a UNC path
  // and a printer with no key are each refused as well.
  for (const auto& c : cases) EXPECT_EQ(shares.Add(c.share), c.status) << c.share.name;
  // The refused adds left nothing behind, so only the two shares added earlier remain.
  EXPECT_EQ(shares.List(), (std::vector<std::string>{"Data", "Laser"}));
  // Delete ignores case and reports false once the share is gone, and Query then finds nothing.
  EXPECT_TRUE(shares.Delete("DATA"));
  EXPECT_FALSE(shares.Delete("Data"));
  EXPECT_FALSE(shares.Query("Data"));
}

// A valid name has no path separators, drive colon, wildcard, pipe, quote, angle bracket or tab.
// It must not end in a dot or space, contain ".." anywhere, or be a reserved device name with or
// without an extension.
TEST(TaskNames, OnlyNamesThatStayInTheTasksFolder) {
  for (const char* good : {"Backup", "Keyrook Update", "a.b", "x-1_2 (nightly)"}) EXPECT_TRUE(ValidTaskName(good)) << good;
  for (const char* bad : {"", "..", "..\\..\\evil", "a\\b", "a/b", "C:x", "a|b", "a?", "a*", "a<b", "a\"b", "a\tb",
                          "trailing.", "trailing ", "CON", "nul.txt", "COM1", "lpt9", "x..y"})
    EXPECT_FALSE(ValidTaskName(bad)) << bad;
  // Only exact device names such as COM1 are reserved, so COM0 and CONSOLE pass.
  EXPECT_TRUE(ValidTaskName("COM0"));
  EXPECT_TRUE(ValidTaskName("CONSOLE"));
}

// A full task survives the text form unchanged: an empty working directory, parameters with quotes
// and equals signs, and a leap-day date all come back equal.
TEST(JobFiles, ReadBackAsWritten) {
  ScheduledTask t;
  t.application_name = "C:\\Tools\\run.exe";
  t.parameters = "/q \"a b\" x=y";
  t.working_directory = "";
  t.flags = TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
  t.account_name = "BUILDPC\\jo";
  t.password_set = true;
  t.triggers = {{TaskTriggerType::Weekly, 2026, 12, 17, 21, 30, 1, TASK_MONDAY | TASK_SUNDAY},
                {TaskTriggerType::AtLogon, 2024, 2, 29, 0, 0, 0, 0}};
  const std::string text = FormatTaskFile(t);
  // Flags are written as eight hex digits (INTERACTIVE combined with RUN_ONLY_IF_LOGGED_ON gives
  // 0x00002001), and each line ends in CRLF.
  EXPECT_NE(text.find("Flags=0x00002001\r\n"), std::string::npos);
  // Set day bits are written as day names joined by commas.
  EXPECT_NE(text.find("DaysOfWeek=Monday,Sunday\r\n"), std::string::npos);
  auto back = ParseTaskFile(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, t);
}

TEST(JobFiles, DamagedFilesAreRefusedWithTheirLine) {
  // The good text uses LF line ends, so the parser reads bare LF as well as the CRLF it writes.
  const std::string good = "[Task]\nApplicationName=a.exe\nFlags=0x1\n[Trigger]\nType=Daily\nBeginDate=2026-01-31\n";
  ASSERT_TRUE(ParseTaskFile(good));
  // Rejected: empty text, a key before [Task], an unknown key, non-hex flags, flags wider than 32
  // bits, PasswordSet=yes, and a second [Task]. Also rejected: a [Trigger] without [Task], an
  // unknown trigger type, February 30, hour 24, a time without minutes, a negative interval, an
  // unknown day name, and a line with no equals sign.
  for (const char* bad : {"", "ApplicationName=a.exe\n", "[Task]\nColour=blue\n", "[Task]\nFlags=zz\n",
                          "[Task]\nFlags=0x1FFFFFFFF\n", "[Task]\nPasswordSet=yes\n", "[Task]\n[Task]\n",
                          "[Trigger]\nType=Daily\n", "[Task]\n[Trigger]\nType=Hourly\n",
                          "[Task]\n[Trigger]\nBeginDate=2026-02-30\n", "[Task]\n[Trigger]\nStartTime=24:00\n",
                          "[Task]\n[Trigger]\nStartTime=9\n", "[Task]\n[Trigger]\nInterval=-1\n",
                          "[Task]\n[Trigger]\nDaysOfWeek=Funday\n", "[Task]\njust text\n"})
    EXPECT_FALSE(ParseTaskFile(bad)) << bad;
}

class SchedulerTest : public StoreTest {
 protected:
  // Job files live in drive_c\Windows\Tasks and are named after the task plus .job.
  fs::path Job(const std::string& name) { return dir / "drive_c" / "Windows" / "Tasks" / (name + ".job"); }
};

// Until SetActive(true), every call throws. The target computer then defaults to the
// double-backslash computer name. Setting a remote target throws and keeps the old one, while a
// local spelling is stored exactly as given.
TEST_F(SchedulerTest, InactiveOrRemoteComponentsDoNothing) {
  TaskScheduler s(root);
  EXPECT_THROW(s.Exists("x"), TaskSchedulerError);
  EXPECT_THROW(s.Save("x", {}), TaskSchedulerError);
  s.SetActive(true);
  EXPECT_EQ(s.TargetComputer(), "\\\\BUILDPC");
  EXPECT_THROW(s.SetTargetComputer("\\\\FILESERVER"), TaskSchedulerError);
  EXPECT_EQ(s.TargetComputer(), "\\\\BUILDPC");
  s.SetTargetComputer("buildpc");
  EXPECT_EQ(s.TargetComputer(), "buildpc");
  // None of these calls wrote a job file.
  EXPECT_FALSE(fs::exists(Job("x")));
}

TEST_F(SchedulerTest, TasksAreSavedOpenedAndDeleted) {
  TaskScheduler s(root);
  std::vector<std::string> changes;
  // The changed callback receives the name of the property that changed. Saves and deletes never
  // fire it.
  s.changed = [&](std::string_view p) { changes.emplace_back(p); };
  s.SetActive(true);
  // Create only returns a task; nothing is on disk until Save. Open then finds the task whatever
  // the case of its name.
  ScheduledTask t = s.Create("Nightly");
  t.application_name = "C:\\a.exe";
  t.triggers = {{TaskTriggerType::Daily, 2026, 1, 1, 3, 0, 1, 0}};
  s.Save("Nightly", t);
  ScheduledTask opened = s.Open("nightly");
  EXPECT_EQ(opened.account_name, "NT AUTHORITY\\SYSTEM") << "no account runs as SYSTEM";
  EXPECT_EQ(opened.triggers, t.triggers);
  // A bare account name is saved as COMPUTER\name. An unknown account makes Save throw and leaves
  // the saved file untouched.
  t.account_name = "jo";
  s.Save("Nightly", t);
  EXPECT_EQ(s.Open("Nightly").account_name, "BUILDPC\\jo");
  t.account_name = "stranger";
  EXPECT_THROW(s.Save("Nightly", t), TaskSchedulerError);
  EXPECT_EQ(s.Open("Nightly").account_name, "BUILDPC\\jo") << "a refused save leaves the task";
  t.account_name.clear();
  // A line break inside a field would split the job file's lines, so Save refuses it.
  t.parameters = "a\r\nb";
  EXPECT_THROW(s.Save("Nightly", t), TaskSchedulerError);
  // Once duplicates raise, Create throws for a name that already has a task, and the store still
  // lists one task.
  s.SetDuplicatesRaise(true);
  EXPECT_THROW(s.Create("Nightly"), TaskSchedulerError);
  EXPECT_EQ(TaskStore(root).List(), std::vector<std::string>{"Nightly"});
  s.Delete("Nightly");
  EXPECT_THROW(s.Delete("Nightly"), TaskSchedulerError);
  // A name that would leave the Tasks folder is refused before any file is written.
  EXPECT_THROW(s.Save("..\\escape", t), TaskSchedulerError);
  EXPECT_FALSE(fs::exists(dir / "drive_c" / "Windows" / "escape.job"));
  s.SetActive(false);
  EXPECT_EQ(changes, (std::vector<std::string>{"Active", "Active"}));
}

TEST_F(SchedulerTest, ADamagedJobFileIsRefusedButCanBeDeleted) {
  // Nothing has saved a task yet, so the Tasks folder has to be made by hand.
  fs::create_directories(Job("x").parent_path());
  WriteFile(Job("Broken"), "[Task]\nFlags=not a number\n");
  TaskScheduler s(root);
  s.SetActive(true);
  // Exists needs only the file. Open parses it and throws on the bad flags, while Delete removes
  // the file without parsing it.
  EXPECT_TRUE(s.Exists("Broken"));
  EXPECT_THROW(s.Open("Broken"), TaskSchedulerError);
  s.Delete("Broken");
  EXPECT_FALSE(fs::exists(Job("Broken")));
}

}  // namespace
