// System information: Windows version and service pack, 64-bit Windows, processor architecture,
// groups and elevation of the running account, names, language, display, memory, special folders,
// short and long paths, file versions and the virtual-machine tests, answered from the machine
// profile, the registry store and the path layer. Every routine answers failures with a neutral
// value (false, 0, ""); a store that cannot be read leaves a trace line. The registry reads use
// the view of the Machine given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"

namespace wyx::support {

// --- registry view ---
// The machine with the registry view of its script mode, as the commands that read system
// information use it: under WOW64 the 64-bit view in 64-bit mode (an install platform other
// than "Win32"), the 32-bit view otherwise; on 32-bit Windows the default view.
Machine InModeView(const Machine& machine);

// --- Windows and processor ---

struct OSVersion {
  bool isNT = false;
  int major = 0;
  int minor = 0;
  int servicePack = 0;  // 0..10
  bool operator==(const OSVersion&) const = default;
};
// Windows 9x 4.10 with a build number above 67766445 (Second Edition) reports minor 11. The
// service pack is the largest n from 10 down to 1 whose decimal text occurs in the profile's
// service-pack text, else 0.
OSVersion GetOSVersion(const win::Profile& profile);
// The product type is not a workstation.
bool IsServerOS(const win::Profile& profile);
// The engine (a 32-bit program) runs on 64-bit Windows.
bool IsWow64(const win::Profile& profile);
// "x64" on 64-bit Windows, else "x86".
std::string GetNativeArchitecture(const win::Profile& profile);
// The 32-bit system folder of 64-bit Windows with a trailing backslash; "" on 32-bit Windows.
std::string GetSysWow64Folder(const win::Profile& profile);

// --- accounts and rights ---

// Group RIDs of the BUILTIN domain.
enum : uint32_t {
  DOMAIN_ALIAS_RID_ADMINS = 544,
  DOMAIN_ALIAS_RID_USERS = 545,
  DOMAIN_ALIAS_RID_GUESTS = 546,
  DOMAIN_ALIAS_RID_POWER_USERS = 547,
};
// On 9x always true. On NT the token's groups: an administrator holds Administrators and Users
// (also unelevated: a deny-only group counts), any other account Users.
bool IsInBuiltinGroup(const win::Profile& profile, uint32_t rid);
bool IsAdminGroupMember(const win::Profile& profile);       // true on 9x
bool IsUsersGroupMember(const win::Profile& profile);       // false on 9x
bool IsPowerUsersGroupMember(const win::Profile& profile);  // false on 9x
bool IsGuestsGroupMember(const win::Profile& profile);      // false on 9x
// The token is elevated; false before Windows Vista.
bool IsProcessElevated(const win::Profile& profile);
// 9x: true. NT: IsAdminGroupMember, and on Vista and later also IsProcessElevated.
bool IsElevatedAdmin(const win::Profile& profile);
// The user name (userName true) or the domain of the account; on 9x the domain is "".
std::string GetProcessAccount(const win::Profile& profile, bool userName);
// The computer name, at most 15 characters.
std::string GetComputerNameText(const win::Profile& profile);
struct RegisteredOwner {
  std::string owner;
  std::string organization;
};
// RegisteredOwner / RegisteredOrganization of HKLM SOFTWARE\Microsoft\Windows NT (9x:
// Windows)\CurrentVersion in the machine's view; missing values give "".
RegisteredOwner GetRegisteredOwner(const Machine& machine);

// --- language, display, memory ---

struct WindowsLanguage {
  std::string name;
  uint16_t id = 0;
};
// The language of the profile's Windows and its name as VerLanguageName gives it.
WindowsLanguage GetWindowsLanguage(const win::Profile& profile);
// VerLanguageName of a language id: "English (United States)", ...; "Language Neutral" for 0
// and for ids this table does not know.
std::string LanguageName(uint16_t languageId);
struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize GetScreenSize(const win::Profile& profile);
int GetColorDepth(const win::Profile& profile);
int GetScreenDpi(const win::Profile& profile);
struct MemoryStatus {
  uint64_t physical = 0;
  uint64_t pageFile = 0;
  uint64_t virtualMemory = 0;
};
// Totals (total true) or available amounts: physical memory (the profile's total, the host's free
// memory), page file (physical plus the host's swap), the 2 GiB address space of a 32-bit program.
MemoryStatus GetMemoryStatus(const win::Profile& profile, bool total);

// --- folders and paths (Windows paths) ---

// The folder of a CSIDL with a trailing backslash, "" when Windows has none. Program files (38)
// and common files (43) are the registry values ProgramFilesDir / CommonFilesDir read in the
// machine's view (GetSpecialFolder64: in the 64-bit view).
std::string GetSpecialFolder(const Machine& machine, int csidl);
std::string GetSpecialFolder64(win::Root& root, int csidl);
// "X:\" of the first CD-ROM drive from A to Z, "" when none.
std::string GetFirstCdromDrive(const win::FileSystem& files);
// BootDir of HKLM SOFTWARE\Microsoft\Windows\CurrentVersion\Setup in the machine's view; "" when
// missing.
std::string GetBootFolder(const Machine& machine);
// The short (8.3) form: short names are the long names here, so the path itself when it exists
// and is shorter than 260 characters, else "".
std::string GetShortPath(const win::FileSystem& files, std::string_view path);
// The long form: every existing component replaced by its name on disk, no trailing backslash;
// the expansion ends at the first component that does not exist (or holds "*" or "?"), the rest
// of the path staying as written.
std::string ExpandLongPath(const win::FileSystem& files, std::string_view path);
std::string StripQuotes(std::string_view text);          // every double quote removed
std::string StripQuotesAndSlash(std::string_view text);  // and then one trailing backslash

// --- files ---

struct FileVersionParts {
  bool found = false;
  uint16_t major = 0, minor = 0, release = 0, build = 0;
  uint32_t versionMS = 0, versionLS = 0;
  bool operator==(const FileVersionParts&) const = default;
};
// From the fixed record of the file's PE version resource; all zero and found false for a file
// without one (or a missing file).
FileVersionParts GetFileVersionParts(const win::FileSystem& files, std::string_view path);

// --- virtual machines, from the firmware's DMI strings (never probed through ports or opcodes) ---

// "/sys/class/dmi/id".
std::filesystem::path DefaultDmiRoot();
// The system, board or BIOS vendor is VMware, or the product name begins with "VMware".
bool InVMware(const std::filesystem::path& dmiRoot = DefaultDmiRoot());
// The system vendor is "Microsoft Corporation" and the product "Virtual Machine".
bool InVirtualPC(const std::filesystem::path& dmiRoot = DefaultDmiRoot());

// --- Internet Explorer and IIS ---

// "Version" of HKLM SOFTWARE\Microsoft\Internet Explorer in the machine's view ("" when missing).
std::string GetIEVersion(const Machine& machine);
// MajorVersion "." MinorVersion of HKLM SOFTWARE\Microsoft\InetStp in the machine's view; ""
// when IIS is not installed.
std::string GetIISVersion(const Machine& machine);

}  // namespace wyx::support
