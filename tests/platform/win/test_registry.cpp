// Registry store: roots, letter case, typed values, enumeration, deletion, views, seeding,
// refusal of foreign stores, transactions and two writing processes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/regfile.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::ReadFile;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

// Seeding copies the owner, organization and user name into the store. is64 decides whether there
// are one or two registry views.
Profile TestProfile(bool is64) {
  Profile p = DefaultProfile();
  p.user_name = "tester";
  p.owner = "Owner Name";
  p.organization = "Brenlow";
  p.is_64bit = is64;
  return p;
}

class RegistryTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Every fixture test runs on the 32-bit profile, so it has a single view.
  Registry reg{tmp / "registry.db", TestProfile(false)};
};

TEST(RegistryNames, RootKeysLongAndShort) {
  // Root names parse without letter case, in long or short form. An unknown name gives an empty
  // result.
  EXPECT_EQ(ParseRootKey("hklm"), RootKey::LocalMachine);
  EXPECT_EQ(ParseRootKey("HKEY_CLASSES_ROOT"), RootKey::ClassesRoot);
  EXPECT_EQ(ParseRootKey("HKCU"), RootKey::CurrentUser);
  EXPECT_EQ(ParseRootKey("HKU"), RootKey::Users);
  EXPECT_EQ(ParseRootKey("hkey_current_config"), RootKey::CurrentConfig);
  EXPECT_FALSE(ParseRootKey("HKEY_NOWHERE"));
  // Doubled and trailing backslashes are dropped from the path part.
  auto k = SplitKeyName("HKLM\\\\SOFTWARE\\X\\");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->first, RootKey::LocalMachine);
  EXPECT_EQ(k->second, "SOFTWARE\\X");
  // Only the WOW64 bits in the access mask choose the view. Without either bit, the view is
  // Default.
  EXPECT_EQ(ViewFromAccess(0x20019 | KEY_WOW64_64KEY), View::Reg64);
  EXPECT_EQ(ViewFromAccess(0x20019 | KEY_WOW64_32KEY), View::Reg32);
  EXPECT_EQ(ViewFromAccess(0x20019), View::Default);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  struct Case {
    const char* name;
    RegValue value;
  } cases[] = {
      {"Sz", RegValue::Sz("C:\\Program Files\\Keyrook")},
      {"Empty", RegValue::Sz("")},
      {"Expand", RegValue::ExpandSz("%SystemRoot%\\x")},
      {"Bin", RegValue::Binary({0x0A, 0xFF})},
      {"Dword", RegValue::Dword(4294967295u)},
      {"Multi", RegValue::MultiSz({"a", "b", "c"})},
      {"Qword", RegValue::Qword(0x1122334455667788ull)},
      {"Odd", RegValue::Raw(0x4711, {1, 2, 3})},
      {"NoData", RegValue::Raw(REG_BINARY, {})},
  };
  for (auto& c : cases) ASSERT_EQ(reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", c.name, c.value), RegStatus::Ok);
  for (auto& c : cases) {
    auto v = reg.GetValue(RootKey::LocalMachine, "software\\BRENLOW", c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
  }
  auto get = [&](const char* n) { return *reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", n); };
  EXPECT_EQ(get("Sz").AsString(), "C:\\Program Files\\Keyrook");
  EXPECT_EQ(get("Dword").AsDword(), 4294967295u);
  EXPECT_EQ(get("Qword").AsQword(), 0x1122334455667788ull);
  EXPECT_EQ(get("Multi").AsMultiSz(), (std::vector<std::string>{"a", "b", "c"}));
  // Each string is followed by a zero, then one more zero ends the list: "a","b","c" take 7 bytes.
  EXPECT_EQ(get("Multi").data, (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0}));
  // The typed getters return empty on a type mismatch; a qword is not narrowed to a dword.
  EXPECT_FALSE(get("Qword").AsDword());
  EXPECT_FALSE(get("Dword").AsString());
}

TEST_F(RegistryTest, NamesCompareWithoutLetterCase) {
  reg.SetValue(RootKey::CurrentUser, "Software\\Brenlow\\Keyrook", "InstallDir", RegValue::Sz("a"));
  // The differently cased second write hits the same key and value. It replaces the data but keeps
  // the name's first spelling.
  reg.SetValue(RootKey::CurrentUser, "SOFTWARE\\brenlow\\KEYROOK", "INSTALLDIR", RegValue::Sz("b"));
  auto values = reg.EnumValues(RootKey::CurrentUser, "software\\brenlow\\keyrook");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "InstallDir");  // the first spelling stays
  EXPECT_EQ(values[0].value.AsString(), "b");
  // HKCU\Software also holds the seeded Microsoft key, and the list comes back sorted.
  EXPECT_EQ(reg.EnumSubkeys(RootKey::CurrentUser, "Software"), (std::vector<std::string>{"Brenlow", "Microsoft"}));
}

TEST_F(RegistryTest, EnumerationOrder) {
  for (const char* k : {"beta", "Alpha", "gamma", "_x"}) reg.CreateKey(RootKey::Users, std::string("T\\") + k);
  // "_x" sorts after "gamma", as it does when names are compared in upper case, where '_' follows
  // the letters.
  EXPECT_EQ(reg.EnumSubkeys(RootKey::Users, "T"), (std::vector<std::string>{"Alpha", "beta", "gamma", "_x"}));
  for (const char* v : {"z", "a", "m"}) reg.SetValue(RootKey::Users, "T", v, RegValue::Dword(1));
  std::vector<std::string> names;
  for (auto& e : reg.EnumValues(RootKey::Users, "T")) names.push_back(e.name);
  // Values, unlike subkeys, are listed in the order they were written.
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m"}));  // the order of writing
  // A missing key lists as empty rather than failing.
  EXPECT_TRUE(reg.EnumSubkeys(RootKey::Users, "NoSuch").empty());
}

TEST_F(RegistryTest, OpenAndCreateKeys) {
  EXPECT_FALSE(reg.OpenKey(RootKey::LocalMachine, "SOFTWARE\\NoSuch"));
  // The intermediate keys A and B are created along the way.
  RegKey k = reg.CreateKey(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C");
  EXPECT_EQ(k.FullName(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\C");
  EXPECT_TRUE(reg.KeyExists(RootKey::LocalMachine, "software\\a\\b"));
  EXPECT_EQ(k.SetValue("v", RegValue::Sz("x")), RegStatus::Ok);
  // Leading, doubled and trailing backslashes are ignored when opening.
  auto opened = reg.OpenKey(RootKey::LocalMachine, "\\SOFTWARE\\\\a\\b\\c\\");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->GetValue("V")->AsString(), "x");
  RegKey d = opened->CreateSubkey("D");
  EXPECT_EQ(opened->EnumSubkeys(), std::vector<std::string>{"D"});
  // A key deleted under an open handle stays deleted.
  ASSERT_EQ(reg.DeleteTree(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C"), RegStatus::Ok);
  // The handle d outlives its key. Writing through it reports NotFound and does not bring the key
  // back.
  EXPECT_EQ(d.SetValue("w", RegValue::Dword(1)), RegStatus::NotFound);
  EXPECT_FALSE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\A\\B\\C\\D"));
}

TEST_F(RegistryTest, Deletion) {
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\T\\Sub", "v", RegValue::Dword(1));
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\T", "v", RegValue::Dword(1));
  // Value names match without letter case, so "V" deletes "v". A second delete, or a delete under
  // a missing key, gives NotFound.
  EXPECT_EQ(reg.DeleteValue(RootKey::LocalMachine, "SOFTWARE\\T", "V"), RegStatus::Ok);
  EXPECT_EQ(reg.DeleteValue(RootKey::LocalMachine, "SOFTWARE\\T", "v"), RegStatus::NotFound);
  EXPECT_EQ(reg.DeleteValue(RootKey::LocalMachine, "SOFTWARE\\Nope", "v"), RegStatus::NotFound);
  EXPECT_EQ(reg.DeleteKey(RootKey::LocalMachine, "SOFTWARE\\T"), RegStatus::HasSubkeys);
  EXPECT_TRUE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\T\\Sub"));
  EXPECT_EQ(reg.DeleteKey(RootKey::LocalMachine, "SOFTWARE\\T\\Sub"), RegStatus::Ok);
  EXPECT_EQ(reg.DeleteKey(RootKey::LocalMachine, "SOFTWARE\\T"), RegStatus::Ok);
  EXPECT_EQ(reg.DeleteKey(RootKey::LocalMachine, "SOFTWARE\\T"), RegStatus::NotFound);
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Tree\\a\\b\\c", "v", RegValue::Dword(1));
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Tree\\x", "v", RegValue::Dword(1));
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\TreeKeep", "v", RegValue::Dword(1));
  EXPECT_EQ(reg.DeleteTree(RootKey::LocalMachine, "software\\tree"), RegStatus::Ok);
  EXPECT_FALSE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\Tree"));
  // TreeKeep shares the prefix "Tree" but is a sibling, so it survives the tree delete.
  EXPECT_TRUE(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\TreeKeep", "v"));
  // An empty path names the root itself; both delete calls refuse it.
  EXPECT_EQ(reg.DeleteTree(RootKey::LocalMachine, ""), RegStatus::InvalidArgument);
  EXPECT_EQ(reg.DeleteKey(RootKey::LocalMachine, ""), RegStatus::InvalidArgument);
}

TEST_F(RegistryTest, AliasRoots) {
  // With no per-user key, HKCR writes land under HKLM\SOFTWARE\Classes.
  reg.SetValue(RootKey::ClassesRoot, ".kyr", "", RegValue::Sz("Keyrook.Document"));
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Classes\\.kyr", "")->AsString(), "Keyrook.Document");
  // HKEY_CURRENT_CONFIG is stored under HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current.
  reg.SetValue(RootKey::CurrentConfig, "Software", "v", RegValue::Dword(2));
  EXPECT_TRUE(reg.GetValue(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software", "v"));
}

// HKEY_CLASSES_ROOT merges the user's classes over the machine's, as Windows does: a per-user
// file type is seen, and where both have a key the user's values come first.
TEST_F(RegistryTest, ClassesRootMergesTheUsersClassesOverTheMachines) {
  // The user's path and the machine's path differ in letter case, just as the seeded keys do.
  const char* user = "Software\\Classes\\";
  const char* machine = "SOFTWARE\\Classes\\";
  reg.SetValue(RootKey::CurrentUser, std::string(user) + ".cuo", "", RegValue::Sz("User.Only"));
  reg.SetValue(RootKey::LocalMachine, std::string(machine) + ".both", "", RegValue::Sz("Machine.Doc"));
  reg.SetValue(RootKey::LocalMachine, std::string(machine) + ".both", "MachineOnly", RegValue::Dword(7));
  reg.SetValue(RootKey::LocalMachine, std::string(machine) + ".both\\shell\\print", "", RegValue::Sz("m"));
  reg.SetValue(RootKey::CurrentUser, std::string(user) + ".both", "", RegValue::Sz("User.Doc"));
  reg.SetValue(RootKey::CurrentUser, std::string(user) + ".both\\shell\\open", "", RegValue::Sz("u"));

  // Reads: a key of either, the user's value first, the machine's filling in.
  auto cuo = reg.OpenKey(RootKey::ClassesRoot, ".cuo");
  ASSERT_TRUE(cuo);
  EXPECT_EQ(cuo->GetValue("")->AsString(), "User.Only");
  EXPECT_EQ(cuo->FullName(), "HKEY_CLASSES_ROOT\\.cuo");
  EXPECT_EQ(reg.GetValue(RootKey::ClassesRoot, ".both", "")->AsString(), "User.Doc");
  EXPECT_EQ(reg.GetValue(RootKey::ClassesRoot, ".both", "MachineOnly")->AsDword(), 7u);
  std::vector<std::string> names;
  // "#" marks a value that is not a string. The machine's default is hidden behind the user's, so
  // only the two names appear.
  for (const auto& e : reg.EnumValues(RootKey::ClassesRoot, ".both")) names.push_back(e.name + "=" + (e.value.AsString() ? *e.value.AsString() : "#"));
  EXPECT_EQ(names, (std::vector<std::string>{"=User.Doc", "MachineOnly=#"}));
  // Subkeys from both sides are merged and sorted: "open" comes from the user, "print" from the
  // machine.
  EXPECT_EQ(reg.EnumSubkeys(RootKey::ClassesRoot, ".both\\shell"), (std::vector<std::string>{"open", "print"}));
  EXPECT_FALSE(reg.KeyExists(RootKey::ClassesRoot, ".none"));

  // Writes: to the user's key where it exists there, else to the machine's; a new key is the
  // machine's.
  reg.SetValue(RootKey::ClassesRoot, ".both", "Added", RegValue::Sz("x"));
  EXPECT_TRUE(reg.GetValue(RootKey::CurrentUser, std::string(user) + ".both", "Added"));
  EXPECT_FALSE(reg.GetValue(RootKey::LocalMachine, std::string(machine) + ".both", "Added"));
  // A handle opened through HKCR writes where the merged view does: .cuo exists only for the user.
  ASSERT_TRUE(cuo->SetValue("Through", RegValue::Sz("key")) == RegStatus::Ok);
  EXPECT_TRUE(reg.GetValue(RootKey::CurrentUser, std::string(user) + ".cuo", "Through"));
  // A key that neither side has is created on the machine's side.
  reg.SetValue(RootKey::ClassesRoot, ".new", "", RegValue::Sz("n"));
  EXPECT_TRUE(reg.KeyExists(RootKey::LocalMachine, std::string(machine) + ".new"));
  EXPECT_FALSE(reg.KeyExists(RootKey::CurrentUser, std::string(user) + ".new"));

  // Deletes: where the value is read from, the key where it is found first.
  EXPECT_EQ(reg.DeleteValue(RootKey::ClassesRoot, ".both", ""), RegStatus::Ok);
  EXPECT_EQ(reg.GetValue(RootKey::ClassesRoot, ".both", "")->AsString(), "Machine.Doc");
  // MachineOnly exists only in the machine's key, so the delete removes it there.
  EXPECT_EQ(reg.DeleteValue(RootKey::ClassesRoot, ".both", "MachineOnly"), RegStatus::Ok);
  EXPECT_FALSE(reg.GetValue(RootKey::LocalMachine, std::string(machine) + ".both", "MachineOnly"));
  EXPECT_EQ(reg.DeleteTree(RootKey::ClassesRoot, ".cuo"), RegStatus::Ok);
  EXPECT_FALSE(reg.KeyExists(RootKey::ClassesRoot, ".cuo"));
  EXPECT_EQ(reg.DeleteTree(RootKey::ClassesRoot, ""), RegStatus::InvalidArgument);
  // A lone backslash names the root just as an empty path does.
  EXPECT_EQ(reg.DeleteKey(RootKey::ClassesRoot, "\\"), RegStatus::InvalidArgument);
}

TEST(RegistryViews, SixtyFourBitProfileRedirectsThe32BitView) {
  TempDir tmp;
  Registry reg(tmp / "registry.db", TestProfile(true));
  const char* key = "SOFTWARE\\Brenlow\\Keyrook";
  reg.SetValue(RootKey::LocalMachine, key, "Bits", RegValue::Sz("64"), View::Reg64);
  reg.SetValue(RootKey::LocalMachine, key, "Bits", RegValue::Sz("32"), View::Reg32);
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, key, "Bits", View::Reg64)->AsString(), "64");
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, key, "Bits", View::Reg32)->AsString(), "32");
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, key, "Bits")->AsString(), "32");  // a 32-bit program's default
  // The 32-bit view's data lives under SOFTWARE\Wow6432Node and can be read there through the
  // 64-bit view.
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Wow6432Node\\Brenlow\\Keyrook", "Bits", View::Reg64)->AsString(), "32");
  // Explicit Wow6432Node paths and keys outside SOFTWARE are not redirected again.
  EXPECT_EQ(reg.Resolve(RootKey::LocalMachine, "SOFTWARE\\Wow6432Node\\X", View::Reg32).second, "SOFTWARE\\Wow6432Node\\X");
  EXPECT_EQ(reg.Resolve(RootKey::LocalMachine, "SYSTEM\\X", View::Reg32).second, "SYSTEM\\X");
  EXPECT_EQ(reg.Resolve(RootKey::CurrentUser, "Software\\X", View::Reg32).second, "Software\\X");
  // HKCR in the 32-bit view maps to SOFTWARE\Classes\Wow6432Node under the machine root.
  EXPECT_EQ(reg.Resolve(RootKey::ClassesRoot, "CLSID", View::Reg32).second, "SOFTWARE\\Classes\\Wow6432Node\\CLSID");
  // The alias roots open in every view.
  for (View v : {View::Default, View::Reg32, View::Reg64}) {
    // With an empty path, the alias roots themselves open in every view.
    EXPECT_TRUE(reg.OpenKey(RootKey::ClassesRoot, "", v));
    EXPECT_TRUE(reg.OpenKey(RootKey::CurrentConfig, "", v));
  }
  // Seeds: each view has its own program files folder.
  const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, cv, "ProgramFilesDir", View::Reg64)->AsString(), "C:\\Program Files");
  // The seeded values differ between the two views, so each view needs its own seed.
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, cv, "ProgramFilesDir", View::Reg32)->AsString(), "C:\\Program Files (x86)");
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, cv, "CommonFilesDir", View::Reg32)->AsString(), "C:\\Program Files (x86)\\Common Files");
}

TEST(RegistryViews, ThirtyTwoBitProfileHasOneView) {
  TempDir tmp;
  // With a 32-bit profile, Reg32 and Reg64 name the same keys, and no Wow6432Node key is made.
  Registry reg(tmp / "registry.db", TestProfile(false));
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\X", "v", RegValue::Sz("one"), View::Reg32);
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\X", "v", View::Reg64)->AsString(), "one");
  EXPECT_FALSE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\Wow6432Node", View::Reg64));
}

TEST_F(RegistryTest, SeededFromTheProfile) {
  auto sz = [&](RootKey r, const char* k, const char* n) {
    auto v = reg.GetValue(r, k, n);
    // "?" marks a non-string value and "<missing>" an absent one, so a failure shows which case it
    // was.
    return v ? v->AsString().value_or("?") : "<missing>";
  };
  const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Program folders without "(x86)" confirm that this 32-bit profile has only one view.
  EXPECT_EQ(sz(RootKey::LocalMachine, cv, "ProgramFilesDir"), "C:\\Program Files");
  EXPECT_EQ(sz(RootKey::LocalMachine, cv, "CommonFilesDir"), "C:\\Program Files\\Common Files");
  EXPECT_EQ(sz(RootKey::LocalMachine, nt, "RegisteredOwner"), "Owner Name");
  EXPECT_EQ(sz(RootKey::LocalMachine, nt, "RegisteredOrganization"), "Brenlow");
  EXPECT_EQ(sz(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir"), "C:\\");
  const char* sf = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // The user name from the profile builds the per-user folder paths.
  EXPECT_EQ(sz(RootKey::CurrentUser, sf, "AppData"), "C:\\Users\\tester\\AppData\\Roaming");
  EXPECT_EQ(sz(RootKey::CurrentUser, sf, "Personal"), "C:\\Users\\tester\\Documents");
  EXPECT_EQ(sz(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common AppData"),
            "C:\\ProgramData");
  EXPECT_FALSE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\InetStp"));  // no IIS by default
}

TEST(RegistryStore, SeedsIisWhenTheProfileHasIt) {
  TempDir tmp;
  Profile p = TestProfile(false);
  // The version "7.5" is split into two dwords: MajorVersion 7 and MinorVersion 5.
  p.iis_version = "7.5";
  Registry reg(tmp / "registry.db", p);
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion")->AsDword(), 7u);
  EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MinorVersion")->AsDword(), 5u);
}

TEST(RegistryStore, KeepsDataAcrossOpens) {
  TempDir tmp;
  {
    // The first store is closed before the second opens, so the data has to come from the file.
    Registry reg(tmp / "registry.db", TestProfile(false));
    reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", "v", RegValue::Sz("kept"));
    reg.DeleteValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner");
  }
  Registry again(tmp / "registry.db", TestProfile(false));
  EXPECT_EQ(again.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", "v")->AsString(), "kept");
  // Seeding happens once: a deleted seed stays deleted.
  EXPECT_FALSE(again.GetValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner"));
}

// The store's write-ahead log outlives its connections, and every process's first open reads
// it whole again: many runs' commits, each its own connection, leave it bounded (about a
// megabyte), not growing to the default checkpoint's four megabytes.
TEST(RegistryStore, TheLogStaysSmallOverManyRuns) {
  // 40 runs of 40 values at 3000 bytes each write about 4.8 million bytes. The limit, 1536 KiB, is
  // 1,572,864 bytes.
  TempDir tmp;
  const std::string value(3000, 'v');
  std::uintmax_t largest = 0;
  for (int run = 0; run < 40; ++run) {
    Registry reg(tmp / "registry.db", TestProfile(false));
    for (int i = 0; i < 40; ++i)
      reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Run" + std::to_string(run), "v" + std::to_string(i),
                   RegValue::Sz(value));
    // The size is read while reg is still open, after that run's writes.
    largest = std::max(largest, fs::file_size(tmp / "registry.db-wal"));
  }
  EXPECT_LE(largest, std::uintmax_t(1536) << 10);
  Registry again(tmp / "registry.db", TestProfile(false));
  // The first and the last run's values both survive the checkpoints.
  EXPECT_EQ(again.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Run0", "v0")->AsString(), value);
  EXPECT_EQ(again.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Run39", "v39")->AsString(), value);
}

TEST(RegistryStore, RefusesFilesThatAreNotOurs) {
  TempDir tmp;
  struct Case {
    const char* what;
    std::string content;
    const char* message_part;
  } cases[] = {
      {"text", "this is not a database at all, just some text\n", "not an SQLite database"},
      {"damaged", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a'), "registry.db"},
  };
  for (auto& c : cases) {
    fs::path f = tmp / (std::string(c.what) + "/registry.db");
    WriteFile(f, c.content);
    try {
      Registry reg(f, TestProfile(false));
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const Error& e) {
      // The message must name the cause and say that the file is refused.
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("refusing"), std::string::npos) << e.what();
    }
    // Each file must be left byte for byte as it was written.
    EXPECT_EQ(ReadFile(f), c.content) << c.what << " was changed";
  }
  // A valid database of another program.
  fs::path other = tmp / "other/registry.db";
  fs::create_directories(other.parent_path());
  {
    sqlite3* db;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // A real database with an unrelated table: a valid file is still refused if it is not a
    // registry store.
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::string before = ReadFile(other);
  EXPECT_THROW(Registry(other, TestProfile(false)), Error);
  EXPECT_EQ(ReadFile(other), before);
}

TEST(RegistryStore, RootRefusesAForeignStoreEveryTime) {
  TempDir tmp;
  WriteFile(tmp / "r/registry.db", "garbage");
  Root root(tmp / "r");
  // The second call fails again rather than returning a store left over from the first attempt.
  EXPECT_THROW(root.registry(), Error);
  EXPECT_THROW(root.registry(), Error);
  EXPECT_EQ(ReadFile(tmp / "r/registry.db"), "garbage");
}

// The non-throwing look-up tells a missing value from a store that cannot be used.
TEST(RegistryStore, LookupValueReportsAForeignStoreAsAFailure) {
  TempDir tmp;
  WriteFile(tmp / "r/registry.db", "garbage");
  Root root(tmp / "r");
  // The look-up returns a failure carrying the file name, not an empty value.
  auto v = root.LookupValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error().find("registry.db"), std::string::npos) << v.error();
  // The folder that the value names is unknown then, not an error of the caller.
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_PROGRAM_FILES), "");

  Root fresh(tmp / "fresh");
  auto seeded = fresh.LookupValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  ASSERT_TRUE(seeded.ok());
  ASSERT_TRUE(seeded->has_value());
  EXPECT_EQ((*seeded)->AsString(), "C:\\Program Files");
  // A missing value is a success holding an empty optional, which keeps it distinct from the
  // failure above.
  auto missing = fresh.LookupValue(RootKey::LocalMachine, "SOFTWARE\\Nowhere", "Nothing");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(RegistryTest, TransactionRollsBackOnError) {
  EXPECT_THROW(reg.Transaction([&] {
    reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Tx", "a", RegValue::Dword(1));
    // The inner Transaction nested in the outer one does not commit by itself; its write is undone
    // along with the outer one.
    reg.Transaction([&] { reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Tx", "b", RegValue::Dword(2)); });
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_FALSE(reg.KeyExists(RootKey::LocalMachine, "SOFTWARE\\Tx"));
  // A transaction that returns normally commits its write.
  reg.Transaction([&] { reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Tx", "a", RegValue::Dword(1)); });
  EXPECT_TRUE(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Tx", "a"));
}

// A store in memory starts as a fresh store file would and shares nothing with another one.
TEST(RegistryStore, InMemoryStoreStartsAsAFreshFileAndIsPrivate) {
  // Both machine widths are checked, because seeding and redirection differ between them.
  for (bool is64 : {false, true}) {
    TempDir tmp;
    Registry file(tmp / "registry.db", TestProfile(is64));
    auto a = Registry::InMemory(TestProfile(is64));
    auto b = Registry::InMemory(TestProfile(is64));
    // A store in memory starts with the same exported text as a freshly seeded file.
    EXPECT_EQ(ExportRegText(*a), ExportRegText(file)) << is64;
    a->SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", "v", RegValue::Dword(1));
    EXPECT_EQ(a->GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow", "v")->AsDword(), 1u);
    // With a 64-bit profile, the Default view redirects even in memory.
    EXPECT_EQ(a->Resolve(RootKey::LocalMachine, "SOFTWARE\\Brenlow", View::Default).second,
              is64 ? "SOFTWARE\\Wow6432Node\\Brenlow" : "SOFTWARE\\Brenlow");
    EXPECT_FALSE(b->KeyExists(RootKey::LocalMachine, "SOFTWARE\\Brenlow"));
    EXPECT_FALSE(file.KeyExists(RootKey::LocalMachine, "SOFTWARE\\Brenlow"));
  }
  // No file named ":memory:" is left in the working folder.
  EXPECT_FALSE(fs::exists(":memory:"));
}

// A copy takes the source's every key and value, replaces what the target held, and is
// independent of the source afterwards; a file target keeps the copy.
TEST(RegistryStore, CopyFromReplacesTheWholeStore) {
  TempDir tmp;
  auto source = Registry::InMemory(TestProfile(false));
  source->SetValue(RootKey::CurrentUser, "Software\\Brenlow", "kept", RegValue::Sz("source"));
  source->DeleteTree(RootKey::LocalMachine, "SYSTEM");
  {
    Registry target(tmp / "registry.db", TestProfile(false));
    target.SetValue(RootKey::CurrentUser, "Software\\Other", "gone", RegValue::Dword(1));
    // Statements the target prepared before the copy still answer after it.
    EXPECT_FALSE(target.EnumValues(RootKey::CurrentUser, "Software\\Other").empty());
    target.CopyFrom(*source);
    EXPECT_EQ(ExportRegText(target), ExportRegText(*source));
    EXPECT_TRUE(target.EnumValues(RootKey::CurrentUser, "Software\\Other").empty());
    // A later change to the source does not reach the target.
    source->SetValue(RootKey::CurrentUser, "Software\\Brenlow", "later", RegValue::Dword(2));
    EXPECT_FALSE(target.GetValue(RootKey::CurrentUser, "Software\\Brenlow", "later"));
    // Copying a store onto itself returns without effect.
    target.CopyFrom(target);  // nothing to do
  }
  Registry reopened(tmp / "registry.db", TestProfile(false));
  // The copy was written to the file, and reopening does not reseed SYSTEM.
  EXPECT_EQ(reopened.GetValue(RootKey::CurrentUser, "Software\\Brenlow", "kept")->AsString(), "source");
  EXPECT_FALSE(reopened.KeyExists(RootKey::LocalMachine, "SYSTEM"));
}

TEST(RegistryStore, CopyFromIsRefusedWhereItCannotHold) {
  auto target = Registry::InMemory(TestProfile(false));
  auto source = Registry::InMemory(TestProfile(false));
  auto wide = Registry::InMemory(TestProfile(true));
  source->SetValue(RootKey::CurrentUser, "Software\\Brenlow", "v", RegValue::Dword(1));
  const std::string before = ExportRegText(*target);
  // Inside a transaction of either store, and from a store of the other machine width.
  EXPECT_THROW(target->Transaction([&] { target->CopyFrom(*source); }), Error);
  EXPECT_THROW(source->Transaction([&] { target->CopyFrom(*source); }), Error);
  EXPECT_THROW(target->CopyFrom(*wide), Error);
  EXPECT_EQ(ExportRegText(*target), before);
  // The refused calls left no transaction open behind them.
  target->SetValue(RootKey::CurrentUser, "Software\\After", "v", RegValue::Dword(3));
  target->CopyFrom(*source);
  EXPECT_EQ(ExportRegText(*target), ExportRegText(*source));
}

TEST(RegistryStore, TwoOpenStoresSeeEachOthersChanges) {
  // Each store keeps its statements between calls; none of them may keep the store's view of
  // the file as it was when it was read.
  TempDir tmp;
  // Two stores opened on one file; each write must be visible to the other on its very next read.
  Registry a(tmp / "registry.db", TestProfile(false));
  Registry b(tmp / "registry.db", TestProfile(false));
  const char* key = "SOFTWARE\\Brenlow\\Shared";
  EXPECT_FALSE(a.GetValue(RootKey::LocalMachine, key, "v"));
  b.SetValue(RootKey::LocalMachine, key, "v", RegValue::Dword(1));
  EXPECT_EQ(a.GetValue(RootKey::LocalMachine, key, "v")->AsDword(), 1u);
  b.SetValue(RootKey::LocalMachine, key, "v", RegValue::Dword(2));
  EXPECT_EQ(a.GetValue(RootKey::LocalMachine, key, "v")->AsDword(), 2u);
  EXPECT_EQ(a.DeleteValue(RootKey::LocalMachine, key, "v"), RegStatus::Ok);
  EXPECT_FALSE(b.GetValue(RootKey::LocalMachine, key, "v"));
  EXPECT_EQ(b.DeleteTree(RootKey::LocalMachine, "SOFTWARE\\Brenlow"), RegStatus::Ok);
  EXPECT_FALSE(a.KeyExists(RootKey::LocalMachine, key));
  a.SetValue(RootKey::LocalMachine, key, "w", RegValue::Sz("again"));
  EXPECT_EQ(b.GetValue(RootKey::LocalMachine, key, "w")->AsString(), "again");
}

TEST(RegistryStore, DeletingWhatIsNotThereWaitsForNoWriter) {
  // Start-up clears values that are almost never there; another process's long write must not
  // hold it up, and a value that is there is still deleted once the writer is done.
  TempDir tmp;
  Registry reg(tmp / "registry.db", TestProfile(false));
  reg.SetValue(RootKey::CurrentUser, "Software\\Brenlow", "present", RegValue::Dword(1));
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((tmp / "registry.db").c_str(), &writer), SQLITE_OK);
  // BEGIN IMMEDIATE makes this separate connection hold the write lock until its COMMIT.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Both deletes find nothing and must return NotFound while the lock is still held, without
  // waiting for it.
  EXPECT_EQ(reg.DeleteValue(RootKey::CurrentUser, "Software\\Brenlow", "absent"), RegStatus::NotFound);
  EXPECT_EQ(reg.DeleteValue(RootKey::CurrentUser, "Software\\NoSuchKey", "absent"), RegStatus::NotFound);
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  // Once the writer commits, a value that is present is still deleted.
  EXPECT_EQ(reg.DeleteValue(RootKey::CurrentUser, "Software\\Brenlow", "present"), RegStatus::Ok);
  EXPECT_FALSE(reg.GetValue(RootKey::CurrentUser, "Software\\Brenlow", "present"));
}

TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  TempDir tmp;
  // Neither child finds the file already there, so the first one to open creates and seeds it.
  fs::path file = tmp / "registry.db";  // created by whichever child comes first
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        Registry reg(file, TestProfile(false));
        // Each child writes 1000 values under its own key, P0 or P1, so the two never touch the
        // same value.
        for (int i = 0; i < 1000; ++i)
          reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Concurrent\\P" + std::to_string(c),
                       "v" + std::to_string(i), RegValue::Dword(uint32_t(i)));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child %d: %s\n", c, e.what());
        rc = 1;
      }
      // _exit ends the child without running exit handlers or flushing the stdio state it copied
      // from the parent.
      _exit(rc);
    }
    children[c] = pid;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that threw prints its error to stderr and exits with 1, which fails here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry reg(file, TestProfile(false));
  size_t total = 0;
  for (int c = 0; c < 2; ++c) {
    auto values = reg.EnumValues(RootKey::LocalMachine, "SOFTWARE\\Concurrent\\P" + std::to_string(c));
    total += values.size();
    // Every 97th value is sampled: 0, 97, up to 970, eleven per child.
    for (int i = 0; i < 1000; i += 97)
      EXPECT_EQ(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Concurrent\\P" + std::to_string(c), "v" + std::to_string(i))->AsDword(),
                uint32_t(i));
  }
  // 2000 values mean neither process's writes were lost.
  EXPECT_EQ(total, 2000u);
  // Seeded exactly once.
  EXPECT_EQ(reg.EnumValues(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup").size(), 1u);
}

}  // namespace
