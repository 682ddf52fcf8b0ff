// System information: version records of every supported Windows, rights, names, folders,
// long and short paths, PE file versions and the virtual-machine tests.
#include "engine/support/system_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "engine/support/pe_version.h"
#include "engine/support/process_queries.h"
#include "engine/support/registry_values.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "tests/engine/support/pe_builder.h"
#include "tests/engine/support/temp_root.h"
#include "tests/support/temp_dir.h"

using namespace wyx::support;
namespace win = wyx::win;
namespace fs = std::filesystem;

namespace {

// Builds a profile from a platform id, a version, a build, a service-pack text and a product type
// (1 unless given). Administrator and elevated are set, along with a fixed user and domain, so
// each case changes only what it tests.
win::Profile Windows(int platform, int major, int minor, int build, const char* sp, int productType = 1) {
  win::Profile p;
  p.platform_id = platform;
  p.major = major;
  p.minor = minor;
  p.build = build;
  p.service_pack = sp;
  p.product_type = productType;
  p.administrator = true;
  p.elevated = true;
  p.user_name = "alice";
  p.domain = "WORKGROUP";
  return p;
}

using wyx::support::testing::TempRoot;

}  // namespace

TEST(VersionRecords, EverySupportedWindows) {
  struct Case {
    const char* name;
    win::Profile profile;
    OSVersion expect;
    bool server;
  };
  // Platform 1 rows are the 9x family and platform 2 rows NT. The expected records are {NT, major,
  // minor, service pack}. The 9x service-pack texts give 0, while "Service Pack N" gives N,
  // including two digits.
  const Case cases[] = {
      {"95", Windows(1, 4, 0, 67109814, " B "), {false, 4, 0, 0}, false},
      {"98", Windows(1, 4, 10, 67766222, " "), {false, 4, 10, 0}, false},
      {"98SE", Windows(1, 4, 10, 67766446, " A "), {false, 4, 11, 0}, false},
      {"98 at the limit", Windows(1, 4, 10, 67766445, " "), {false, 4, 10, 0}, false},
      {"ME", Windows(1, 4, 90, 73010104, " "), {false, 4, 90, 0}, false},
      {"NT4", Windows(2, 4, 0, 1381, "Service Pack 6"), {true, 4, 0, 6}, false},
      {"2000", Windows(2, 5, 0, 2195, "Service Pack 4"), {true, 5, 0, 4}, false},
      {"XP SP2", Windows(2, 5, 1, 2600, "Service Pack 2"), {true, 5, 1, 2}, false},
      {"Vista", Windows(2, 6, 0, 6002, "Service Pack 2"), {true, 6, 0, 2}, false},
      {"7", Windows(2, 6, 1, 7601, "Service Pack 1"), {true, 6, 1, 1}, false},
      {"7 RTM", Windows(2, 6, 1, 7600, ""), {true, 6, 1, 0}, false},
      {"2008 server", Windows(2, 6, 0, 6001, "Service Pack 1", 3), {true, 6, 0, 1}, true},
      {"NT 4.0 SP 10", Windows(2, 4, 0, 1381, "Service Pack 10"), {true, 4, 0, 10}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetOSVersion(c.profile), c.expect) << c.name;
    EXPECT_EQ(IsServerOS(c.profile), c.server) << c.name;
  }
}

TEST(Rights, GroupsAndElevation) {
  struct Case {
    const char* name;
    win::Profile profile;
    bool admin, users, power, guests, elevated, elevatedAdmin;
  };
  win::Profile vistaUnelevated = Windows(2, 6, 0, 6002, "Service Pack 2");
  vistaUnelevated.elevated = false;
  win::Profile vistaElevated = Windows(2, 6, 0, 6002, "Service Pack 2");
  win::Profile sevenUser = Windows(2, 6, 1, 7601, "Service Pack 1");
  sevenUser.administrator = false;
  sevenUser.elevated = false;
  win::Profile xpAdmin = Windows(2, 5, 1, 2600, "Service Pack 2");
  // XP expects IsElevatedAdmin true even without the elevated flag, whereas the unelevated Vista
  // administrator expects false.
  xpAdmin.elevated = false;  // no elevation before Vista
  win::Profile xpUser = xpAdmin;
  xpUser.administrator = false;
  win::Profile nine8 = Windows(1, 4, 10, 67766446, " A ");
  nine8.administrator = false;
  const Case cases[] = {
      {"Vista unelevated administrator", vistaUnelevated, true, true, false, false, false, false},
      {"Vista elevated administrator", vistaElevated, true, true, false, false, true, true},
      {"7 standard user", sevenUser, false, true, false, false, false, false},
      {"XP administrator", xpAdmin, true, true, false, false, false, true},
      {"XP user", xpUser, false, true, false, false, false, false},
      {"98SE", nine8, true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAdminGroupMember(c.profile), c.admin) << c.name;
    EXPECT_EQ(IsUsersGroupMember(c.profile), c.users) << c.name;
    EXPECT_EQ(IsPowerUsersGroupMember(c.profile), c.power) << c.name;
    EXPECT_EQ(IsGuestsGroupMember(c.profile), c.guests) << c.name;
    EXPECT_EQ(IsProcessElevated(c.profile), c.elevated) << c.name;
    EXPECT_EQ(IsElevatedAdmin(c.profile), c.elevatedAdmin) << c.name;
  }
  // On 9x, IsInBuiltinGroup answers true even for the guests group, unlike IsGuestsGroupMember
  // above.
  EXPECT_TRUE(IsInBuiltinGroup(nine8, DOMAIN_ALIAS_RID_GUESTS));  // 9x: every group
}

TEST(Names, AccountsComputerAndArchitecture) {
  win::Profile p = Windows(2, 6, 1, 7601, "Service Pack 1");
  p.computer_name = "AVERYLONGCOMPUTERNAME";
  // The computer name is cut to its first 15 characters.
  EXPECT_EQ(GetComputerNameText(p), "AVERYLONGCOMPUT");
  EXPECT_EQ(GetComputerNameText(p).size(), 15u);
  EXPECT_EQ(GetProcessAccount(p, true), "alice");
  // With false the account routine gives the domain instead of the user. On the 9x profile below
  // that answer is empty.
  EXPECT_EQ(GetProcessAccount(p, false), "WORKGROUP");
  win::Profile me = Windows(1, 4, 90, 73010104, " ");
  EXPECT_EQ(GetProcessAccount(me, true), "alice");
  EXPECT_EQ(GetProcessAccount(me, false), "");

  EXPECT_FALSE(IsWow64(p));
  EXPECT_EQ(GetNativeArchitecture(p), "x86");
  EXPECT_EQ(GetSysWow64Folder(p), "");
  // IsWow64, the native architecture and the SysWOW64 folder all follow the profile's is_64bit
  // flag. The folder ends in a backslash and is "" on a 32-bit machine.
  p.is_64bit = true;
  EXPECT_TRUE(IsWow64(p));
  EXPECT_EQ(GetNativeArchitecture(p), "x64");
  EXPECT_EQ(GetSysWow64Folder(p), "C:\\Windows\\SysWOW64\\");
}

TEST(Language, NamesOfLanguageIds) {
  win::Profile p;
  p.language_id = 1031;
  WindowsLanguage l = GetWindowsLanguage(p);
  EXPECT_EQ(l.id, 1031);
  EXPECT_EQ(l.name, "German (Germany)");
  EXPECT_EQ(LanguageName(1033), "English (United States)");
  // Id 0 and an id without a known name both give the neutral name rather than an empty text.
  EXPECT_EQ(LanguageName(0), "Language Neutral");
  EXPECT_EQ(LanguageName(0x7777), "Language Neutral");
}

TEST(Memory, TotalsCoverAvailableAmounts) {
  win::Profile p;
  // A zero physical_memory makes the routine report the host's memory. The checks are therefore
  // only orderings: each available amount is at most its total, and the page-file total is at
  // least physical memory.
  p.physical_memory = 0;  // the host's
  MemoryStatus total = GetMemoryStatus(p, true), avail = GetMemoryStatus(p, false);
  EXPECT_GT(total.physical, 0u);
  EXPECT_LE(avail.physical, total.physical);
  EXPECT_GE(total.pageFile, total.physical);
  EXPECT_LE(avail.pageFile, total.pageFile);
  // The virtual-memory total is a fixed constant, independent of the host.
  EXPECT_EQ(total.virtualMemory, 0x7FFE0000u);
  EXPECT_LE(avail.virtualMemory, total.virtualMemory);
  // A set physical_memory replaces the host's total, and the available amount never exceeds it.
  p.physical_memory = 512ull << 20;
  EXPECT_EQ(GetMemoryStatus(p, true).physical, 512ull << 20);
  EXPECT_LE(GetMemoryStatus(p, false).physical, 512ull << 20);
}

TEST_F(TempRoot, OwnerAndMachineValuesFromTheRegistry) {
  // The ini seeds the owner, organization and IIS version into the registry. The boot folder and
  // IE version come from the root's defaults.
  win::Root& root = MakeRoot("[User]\nOwner=Pat Doe\nOrganization=Brenlow\n[Windows]\nIISVersion=7.5\n");
  const Machine machine = MachineIn();
  RegisteredOwner o = GetRegisteredOwner(machine);
  EXPECT_EQ(o.owner, "Pat Doe");
  EXPECT_EQ(o.organization, "Brenlow");
  EXPECT_EQ(GetBootFolder(machine), "C:\\");
  EXPECT_EQ(GetIEVersion(machine), "8.0.7601.17514");
  EXPECT_EQ(GetIISVersion(machine), "7.5");
  root.registry().DeleteValue(win::RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              "RegisteredOrganization");
  // After the value is deleted, the organization reads as "" instead of failing.
  EXPECT_EQ(GetRegisteredOwner(machine).organization, "");
}

// A registry store that cannot be used: every reader answers its neutral value and leaves one
// trace line naming what it could not read.
TEST_F(TempRoot, AnUnusableStoreLeavesATraceLinePerIgnoredRead) {
  // Writing junk as registry.db before MakeRoot makes the root open a store it cannot use.
  std::filesystem::create_directories(dir_ / "root");
  wyx::test::WriteFile(dir_ / "root" / "registry.db", "not a registry store");
  win::Root& root = MakeRoot();
  const std::string trace = (dir_ / "trace.log").string();
  // Restarting the trace log and naming a file sends the trace lines of the reads to that file.
  RestartTraceLog();
  SetLogFileName(trace);
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string neutral;
    std::string traced;  // the start of the trace line
  } cases[] = {
      {"owner", [&] { return GetRegisteredOwner(MachineIn()).owner; }, "",
       "<Ignored> reading HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\RegisteredOwner: "},
      {"IIS", [&] { return GetIISVersion(MachineIn()); }, "", "<Ignored> reading HKLM\\SOFTWARE\\Microsoft\\InetStp\\MajorVersion: "},
      {"raw", [&] { return ReadRegistryBinary(MachineIn(), win::RootKey::CurrentUser, "Software\\X\\Bin"); }, "",
       "<Ignored> reading HKEY_CURRENT_USER\\Software\\X\\Bin: "},
      {"service", [&] { return std::to_string(GetServiceState(root, "", "Spooler")); }, "-1",
       "<Ignored> the state of the service Spooler: "},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty file and a restarted log, so the file holds only that read's
    // lines.
    std::filesystem::remove(trace);
    RestartTraceLog();
    SetLogFileName(trace);
    EXPECT_EQ(c.read(), c.neutral) << c.what;
    std::string wide = wyx::test::ReadFile(trace), text;
    // The trace file holds two bytes per character. Taking every other byte, starting with the
    // first, recovers plain ASCII text for the comparison.
    for (size_t i = 0; i < wide.size(); i += 2) text += wide[i];
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the expected line.
    EXPECT_EQ(text.rfind(c.traced, 0), 0u) << c.what << ": " << text;
    EXPECT_NE(text.find("registry.db"), std::string::npos) << c.what << ": the reason is named: " << text;
  }
  // Restarts the log once more so that later tests do not append to this file.
  RestartTraceLog();
}

TEST_F(TempRoot, NineXOwnerKeyAndNoIis) {
  // The ini describes a 9x machine with the same build and service-pack text as the 98SE row.
  win::Root& root = MakeRoot("[Windows]\nPlatformId=1\nMajorVersion=4\nMinorVersion=10\nBuildNumber=67766446\n"
                             "ServicePack=A\n[User]\nOwner=Sam\n");
  EXPECT_EQ(GetRegisteredOwner(MachineIn()).owner, "Sam");
  EXPECT_EQ(GetIISVersion(MachineIn()), "");
  // The version comes from the profile built out of the ini, so it matches the 98SE record above.
  EXPECT_EQ(GetOSVersion(root.profile()), (OSVersion{false, 4, 11, 0}));
}

TEST_F(TempRoot, SpecialFoldersAndViews) {
  win::Root& root = MakeRoot("[Windows]\nIs64Bit=true\n");
  // On a 64-bit machine the default view is the 32-bit one, so Program Files resolves to the
  // "(x86)" folder. GetSpecialFolder64 and an explicit Reg64 view give the native folder.
  EXPECT_EQ(GetSpecialFolder(MachineIn(), win::CSIDL_WINDOWS), "C:\\Windows\\");
  EXPECT_EQ(GetSpecialFolder(MachineIn(), win::CSIDL_PROGRAM_FILES), "C:\\Program Files (x86)\\");
  EXPECT_EQ(GetSpecialFolder64(root, win::CSIDL_PROGRAM_FILES), "C:\\Program Files\\");
  EXPECT_EQ(GetSpecialFolder64(root, win::CSIDL_PROGRAM_FILES_COMMON), "C:\\Program Files\\Common Files\\");
  EXPECT_EQ(GetSpecialFolder(MachineIn(win::View::Reg64), win::CSIDL_PROGRAM_FILES), "C:\\Program Files\\");
  EXPECT_EQ(GetSpecialFolder(MachineIn(win::View::Reg32), win::CSIDL_PROGRAM_FILES_COMMON),
            "C:\\Program Files (x86)\\Common Files\\");
  // Folders Windows does not have give "", never a lone backslash.
  EXPECT_EQ(GetSpecialFolder(MachineIn(), win::CSIDL_INTERNET), "");
  // An id the routine does not know also gives "".
  EXPECT_EQ(GetSpecialFolder(MachineIn(), 0x7F), "");
}

TEST_F(TempRoot, CdromDrive) {
  fs::create_directories(dir_ / "cd");
  fs::create_directories(dir_ / "usb");
  win::Root& none = MakeRoot();
  EXPECT_EQ(GetFirstCdromDrive(none.files()), "");
  // R is listed first, yet Q is expected: the answer is the lowest cdrom letter, and the removable
  // drive E is skipped.
  win::Root& root = MakeRoot("[Drives]\nR=cdrom," + (dir_ / "cd").string() + "\nE=removable," +
                             (dir_ / "usb").string() + "\nQ=cdrom," + (dir_ / "cd").string() + "\n");
  EXPECT_EQ(GetFirstCdromDrive(root.files()), "Q:\\");
}

TEST_F(TempRoot, ShortAndLongPaths) {
  win::Root& root = MakeRoot();
  fs::create_directories(*root.ToHostPath("C:\\Program Files") / "Brenlow App" / "Bin");
  std::ofstream(*root.ToHostPath("C:\\Program Files") / "Brenlow App" / "Bin" / "Tool.exe") << "x";
  const win::FileSystem& files = root.files();
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"c:\\program files\\brenlow app\\bin\\tool.exe", "c:\\Program Files\\Brenlow App\\Bin\\Tool.exe"},
      {"\"C:\\PROGRAM FILES\\brenlow app\\\"", "C:\\Program Files\\Brenlow App"},
      {"C:\\program files\\brenlow app\\missing.txt", "C:\\program files\\brenlow app\\missing.txt"},
      {"\"C:\\nowhere\\x\"", "C:\\nowhere\\x"},
      {"C:\\program files\\brenlow app\\b*", "C:\\program files\\brenlow app\\b*"},
      {"C:\\program files\\brenl?? app\\bin", "C:\\program files\\brenl?? app\\bin"},
      {"C:\\", "C:"},
      {"C:", "C:"},
      {"", ""},
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLongPath(files, c.in), c.out) << c.in;
  // Deep and overlong texts are handled without recursion.
  std::string deep = "C:";
  for (int i = 0; i < 12000; ++i) deep += "\\d";
  EXPECT_EQ(ExpandLongPath(files, deep), deep);
  std::string deepUnder = "c:\\program files";
  for (int i = 0; i < 12000; ++i) deepUnder += "\\d";
  // Because the deep folders do not exist, only the trailing backslash is removed and the existing
  // part keeps its typed case.
  EXPECT_EQ(ExpandLongPath(files, deepUnder + "\\"), deepUnder);

  // For these names the short path equals the long one. A missing file gives "", and so does a
  // 300-character name.
  EXPECT_EQ(GetShortPath(files, "C:\\Program Files\\Brenlow App\\Bin\\Tool.exe"),
            "C:\\Program Files\\Brenlow App\\Bin\\Tool.exe");
  EXPECT_EQ(GetShortPath(files, "C:\\Program Files\\missing"), "");
  EXPECT_EQ(GetShortPath(files, "C:\\" + std::string(300, 'a')), "");
  // Every quote mark is removed, wherever it stands.
  EXPECT_EQ(StripQuotes("\"a\"b\""), "ab");
  // Only one trailing backslash is removed, so the result still ends in one.
  EXPECT_EQ(StripQuotesAndSlash("\"C:\\x\\\\\""), "C:\\x\\");
}

TEST_F(TempRoot, LongPathOfARelativeName) {
  win::Root& root = MakeRoot();
  fs::path host = *root.ToHostPath("C:\\Work");
  fs::create_directories(host);
  std::ofstream(host / "ReadMe.TXT") << "x";
  fs::path cwd = fs::current_path();
  // The relative name is resolved against the process's working directory. It is restored before
  // the check, so a failure cannot leave it changed.
  fs::current_path(host);
  std::string got = ExpandLongPath(root.files(), "readme.txt");
  fs::current_path(cwd);
  EXPECT_EQ(got, "ReadMe.TXT");  // no separator in front of a name without folder
}

TEST_F(TempRoot, FileVersionsFromPeImages) {
  win::Root& root = MakeRoot();
  fs::path sys = *root.ToHostPath("C:\\Windows\\System32");
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(sys / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  wyx::test::PeSpec spec;
  // The high 16 bits hold the first part and the low 16 bits the second, so these values describe
  // 6.1.7601.17514.
  spec.versionMS = (6u << 16) | 1;
  spec.versionLS = (7601u << 16) | 17514;
  write("shdocvw.dll", wyx::test::BuildPe(spec));
  // pe32plus builds the 64-bit image form, which shows the reader handles both header kinds.
  spec.pe32plus = true;
  spec.versionMS = (8u << 16) | 0;
  write("wide.dll", wyx::test::BuildPe(spec));
  wyx::test::PeSpec noVersion;
  noVersion.withVersion = false;
  write("plain.exe", wyx::test::BuildPe(noVersion));
  std::ofstream(sys / "notes.txt") << "MZ but not really";

  // The record is {found, four parts, raw MS, raw LS}. The upper-case name still finds the file.
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32\\SHDOCVW.DLL"),
            (FileVersionParts{true, 6, 1, 7601, 17514, (6u << 16) | 1, (7601u << 16) | 17514}));
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32\\wide.dll").major, 8);
  // An image without a version resource, a non-image file, a missing file and a folder all give
  // the default record.
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32\\plain.exe"), FileVersionParts{});
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32\\notes.txt"), FileVersionParts{});
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32\\missing.dll"), FileVersionParts{});
  EXPECT_EQ(GetFileVersionParts(root.files(), "C:\\Windows\\System32"), FileVersionParts{});
}

TEST(PeVersionReader, TranslationsAndRecords) {
  wyx::test::PeSpec spec;
  spec.translations = {0x04E40407, 0x04B00409};
  auto pe = wyx::test::BuildPe(spec);
  // With the builder's default version, MS and LS read as 1.2.3.4. The translations come back in
  // their stored order.
  auto info = ReadPeVersionInfo(pe.data(), pe.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileVersionMS, 0x00010002u);
  EXPECT_EQ(info->fileVersionLS, 0x00030004u);
  EXPECT_EQ(info->translations, (std::vector<uint32_t>{0x04E40407, 0x04B00409}));
  spec.translations.clear();
  pe = wyx::test::BuildPe(spec);
  info = ReadPeVersionInfo(pe.data(), pe.size());
  ASSERT_TRUE(info);
  // An image without translations still has a version, with an empty translation list.
  EXPECT_TRUE(info->translations.empty());
}

TEST(PeVersionReader, TruncatedAndLyingImagesHaveNoVersion) {
  wyx::test::PeLayout layout;
  const auto good = wyx::test::BuildPe({}, &layout);
  ASSERT_TRUE(ReadPeVersionInfo(good.data(), good.size()));
  // Every truncation before the end of the fixed record gives no version.
  for (size_t n = 0; n < layout.fixedInfo + 52; ++n)
    EXPECT_FALSE(ReadPeVersionInfo(good.data(), n)) << "cut at " << n;
  // A null buffer with a non-zero size gives no version.
  EXPECT_FALSE(ReadPeVersionInfo(nullptr, 100));

  // Copies the good image and overwrites one 32-bit field at the given offset, so each lie differs
  // from it in a single value.
  auto patched = [&](size_t at, uint32_t v) {
    auto b = good;
    wyx::test::Put32(b, at, v);
    return b;
  };
  // These offsets follow the image BuildPe makes: opt is where the optional header starts, after
  // the 20-byte file header, and section is the first section header after a 224-byte optional
  // header.
  const size_t opt = 0x44 + 20, section = opt + 224;
  struct Lie {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Lie lies[] = {
      {"e_lfanew past the end", patched(0x3C, 0xFFFFFFF0)},
      {"resource rva outside every section", patched(opt + 96 + 16, 0x9000)},
      {"raw offset past the end", patched(section + 20, 0xFFFFFF00)},
      {"data entry size past the end", patched(layout.resourceSection + 0x4C, 0x00FFFFFF)},
      {"data entry rva wild", patched(layout.resourceSection + 0x48, 0xFFFFFFF0)},
      {"block length past the data", patched(layout.blob, 0xFFFF | (52u << 16))},
      {"bad signature", patched(layout.fixedInfo, 0x12345678)},
      {"sub-directory loops to itself", patched(layout.resourceSection + 0x14, 0x80000000u)},
  };
  // Each bad offset, size, signature or self-referencing directory must end in no version, never
  // in a read past the buffer.
  for (const Lie& l : lies) EXPECT_FALSE(ReadPeVersionInfo(l.bytes.data(), l.bytes.size())) << l.what;
  // A value length that overruns its block leaves the block without a fixed record.
  auto b = good;
  // The value-length field of the version block is set to the largest value, which runs past the
  // block.
  wyx::test::Put16(b, layout.blob + 2, 0xFFFF);
  EXPECT_FALSE(ReadPeVersionInfo(b.data(), b.size()));
}

TEST(VirtualMachines, FromDmiStrings) {
  wyx::test::TempDir folder("wyx-dmi");
  const fs::path dmi = folder.path();
  // Writes one DMI text file with a trailing newline, the way the kernel presents them.
  auto set = [&](const char* name, const char* value) { std::ofstream(dmi / name) << value << "\n"; };
  EXPECT_FALSE(InVMware(dmi));  // no files: a physical machine
  EXPECT_FALSE(InVirtualPC(dmi));
  set("sys_vendor", "Dell Inc.");
  set("product_name", "OptiPlex 7010");
  // A physical vendor and product match neither test.
  EXPECT_FALSE(InVMware(dmi));
  EXPECT_FALSE(InVirtualPC(dmi));
  set("sys_vendor", "VMware, Inc.");
  set("product_name", "VMware Virtual Platform");
  EXPECT_TRUE(InVMware(dmi));
  EXPECT_FALSE(InVirtualPC(dmi));
  set("sys_vendor", "Microsoft Corporation");
  set("product_name", "Virtual Machine");
  EXPECT_FALSE(InVMware(dmi));
  EXPECT_TRUE(InVirtualPC(dmi));
  set("product_name", "Surface Pro");
  EXPECT_FALSE(InVirtualPC(dmi));
  fs::remove_all(dmi);
  // A missing folder counts as a physical machine.
  EXPECT_FALSE(InVMware(dmi / "missing"));
  // The real machine answers without raising.
  (void)InVMware();
  (void)InVirtualPC();
}
