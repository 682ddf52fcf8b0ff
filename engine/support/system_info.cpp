// System information over the machine profile, the registry store and the path layer (see
// system_info.h).
#include "engine/support/system_info.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "engine/support/file_routines.h"
#include "engine/support/pe_version.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace wyx::support {

namespace {

// The longest path Windows accepts anywhere; longer texts are no path to expand.
constexpr size_t kMaxLongPath = 32767;

// A value of HKLM in `view`; nullopt when missing or when the store cannot be read, which
// leaves its trace line: the callers answer with their neutral value either way.
std::optional<win::RegValue> ReadMachineValue(win::Root& root, std::string_view key, std::string_view name,
                                              win::View view) {
  // The lookup result holds either the value or an error. An error is passed to the trace line and
  // turned into nullopt, so callers only ever see a value or nothing.
  auto v = root.LookupValue(win::RootKey::LocalMachine, key, name, view);
  if (v) return *v;
  TraceIgnoredFailure("reading HKLM\\" + std::string(key) + "\\" + std::string(name), v.error());
  return std::nullopt;
}

// A REG_SZ / REG_EXPAND_SZ value of HKLM in `view`, as ReadMachineValue.
std::optional<std::string> ReadMachineString(win::Root& root, std::string_view key, std::string_view name,
                                             win::View view) {
  auto v = ReadMachineValue(root, key, name, view);
  // A value that AsString cannot give as text also ends as nullopt, so callers treat it like a
  // missing one.
  return v ? v->AsString() : std::nullopt;
}

// Reads one DMI attribute file under root with a single read of at most 256 bytes and trims it
// with win::Trim. A file that cannot be opened gives "", which matches none of the vendor tests
// below.
std::string ReadDmi(const std::filesystem::path& root, const char* name) {
  std::ifstream in(root / name, std::ios::binary);
  if (!in) return "";
  std::string text;
  char buf[256];
  in.read(buf, sizeof buf);
  // gcount is the number of bytes actually read, so a short file fills only part of buf and a
  // longer one is cut at 256 bytes.
  text.assign(buf, size_t(in.gcount()));
  return std::string(win::Trim(text));
}

}  // namespace

// Works on a copy and replaces the view only under WOW64; otherwise the machine's own view stays.
// Example: installPlatform "x64" on 64-bit Windows gives Reg64, while "Win32" gives Reg32.
Machine InModeView(const Machine& machine) {
  Machine m = machine;
  if (IsWow64(machine.root.profile()))
    m.registryView = machine.installPlatform != "Win32" ? win::View::Reg64 : win::View::Reg32;
  return m;
}

OSVersion GetOSVersion(const win::Profile& p) {
  OSVersion v;
  v.isNT = p.IsNT();
  v.major = p.major;
  v.minor = p.minor;
  // Only 9x 4.10 is adjusted; an NT profile keeps its major and minor as given.
  if (!v.isNT && p.major == 4 && p.minor == 10 && int64_t(p.build) > 67766445) v.minor = 11;
  // Counting down lets "10" win in a text such as "Service Pack 10", where "1" also occurs.
  // "Service Pack 2" gives 2, and a text with no digit leaves 0.
  for (int n = 10; n >= 1; --n) {
    if (p.service_pack.find(std::to_string(n)) != std::string::npos) {
      v.servicePack = n;
      break;
    }
  }
  return v;
}

bool IsServerOS(const win::Profile& p) { return p.IsNT() && p.IsServer(); }
bool IsWow64(const win::Profile& p) { return p.IsNT() && p.is_64bit; }
std::string GetNativeArchitecture(const win::Profile& p) { return IsWow64(p) ? "x64" : "x86"; }

std::string GetSysWow64Folder(const win::Profile& p) {
  if (!IsWow64(p)) return "";
  return win::AddBackslash(win::GetKnownFolders(p).system_x86);
}

// On 9x every group is held. On NT, Users is held by every account and Administrators only with
// the profile's administrator flag. Any other RID, such as Guests or Power Users, is never held.
bool IsInBuiltinGroup(const win::Profile& p, uint32_t rid) {
  if (!p.IsNT()) return true;
  if (rid == DOMAIN_ALIAS_RID_USERS) return true;
  return rid == DOMAIN_ALIAS_RID_ADMINS && p.administrator;
}

bool IsAdminGroupMember(const win::Profile& p) { return IsInBuiltinGroup(p, DOMAIN_ALIAS_RID_ADMINS); }
// The IsNT test is needed because IsInBuiltinGroup answers true for every RID on 9x; without it
// these would report membership there.
bool IsUsersGroupMember(const win::Profile& p) {
  return p.IsNT() && IsInBuiltinGroup(p, DOMAIN_ALIAS_RID_USERS);
}
bool IsPowerUsersGroupMember(const win::Profile& p) {
  return p.IsNT() && IsInBuiltinGroup(p, DOMAIN_ALIAS_RID_POWER_USERS);
}
bool IsGuestsGroupMember(const win::Profile& p) {
  return p.IsNT() && IsInBuiltinGroup(p, DOMAIN_ALIAS_RID_GUESTS);
}

bool IsProcessElevated(const win::Profile& p) { return p.IsNT() && p.major >= 6 && p.elevated; }

// On NT up to major 5, membership alone counts. From major 6 on, the token must also be elevated.
bool IsElevatedAdmin(const win::Profile& p) {
  if (!p.IsNT()) return true;
  if (!IsAdminGroupMember(p)) return false;
  return p.major > 5 ? IsProcessElevated(p) : true;
}

std::string GetProcessAccount(const win::Profile& p, bool userName) {
  // On 9x the user name is cut to 260 characters, while NT returns it whole. Only NT has a domain;
  // 9x gives "".
  if (userName) return p.IsNT() ? p.user_name : p.user_name.substr(0, 260);
  return p.IsNT() ? p.domain : "";
}

// substr keeps at most 15 characters; a shorter name comes back unchanged.
std::string GetComputerNameText(const win::Profile& p) { return p.computer_name.substr(0, 15); }

RegisteredOwner GetRegisteredOwner(const Machine& machine) {
  win::Root& root = machine.root;
  // The key follows the Windows family: NT reads under "Windows NT", 9x under "Windows". The same
  // key serves both values.
  const char* key = root.profile().IsNT() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                          : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  return {ReadMachineString(root, key, "RegisteredOwner", machine.registryView).value_or(""),
          ReadMachineString(root, key, "RegisteredOrganization", machine.registryView).value_or("")};
}

// The table is built once on the first call. An id it lacks, including 0, gives "Language
// Neutral".
std::string LanguageName(uint16_t id) {
  static const std::map<uint16_t, const char*> names = {
      {1025, "Arabic (Saudi Arabia)"},   {1026, "Bulgarian (Bulgaria)"},
      {1027, "Catalan (Catalan)"},       {1028, "Chinese (Traditional, Taiwan)"},
      {1029, "Czech (Czech Republic)"},  {1030, "Danish (Denmark)"},
      {1031, "German (Germany)"},        {1032, "Greek (Greece)"},
      {1033, "English (United States)"}, {1034, "Spanish (Spain, Traditional Sort)"},
      {1035, "Finnish (Finland)"},       {1036, "French (France)"},
      {1037, "Hebrew (Israel)"},         {1038, "Hungarian (Hungary)"},
      {1040, "Italian (Italy)"},         {1041, "Japanese (Japan)"},
      {1042, "Korean (Korea)"},          {1043, "Dutch (Netherlands)"},
      {1044, "Norwegian, Bokm\xC3\xA5l (Norway)"}, {1045, "Polish (Poland)"},
      {1046, "Portuguese (Brazil)"},     {1048, "Romanian (Romania)"},
      {1049, "Russian (Russia)"},        {1050, "Croatian (Croatia)"},
      {1051, "Slovak (Slovakia)"},       {1053, "Swedish (Sweden)"},
      {1054, "Thai (Thailand)"},         {1055, "Turkish (Turkey)"},
      {1057, "Indonesian (Indonesia)"},  {1058, "Ukrainian (Ukraine)"},
      {1060, "Slovenian (Slovenia)"},    {1061, "Estonian (Estonia)"},
      {1062, "Latvian (Latvia)"},        {1063, "Lithuanian (Lithuania)"},
      {1066, "Vietnamese (Vietnam)"},    {2052, "Chinese (Simplified, PRC)"},
      {2055, "German (Switzerland)"},    {2057, "English (United Kingdom)"},
      {2070, "Portuguese (Portugal)"},   {3079, "German (Austria)"},
      {3082, "Spanish (Spain, International Sort)"}, {3084, "French (Canada)"},
  };
  auto it = names.find(id);
  return it == names.end() ? "Language Neutral" : it->second;
}

WindowsLanguage GetWindowsLanguage(const win::Profile& p) { return {LanguageName(p.language_id), p.language_id}; }

ScreenSize GetScreenSize(const win::Profile& p) { return {p.screen_width, p.screen_height}; }
int GetColorDepth(const win::Profile& p) { return p.color_depth; }
int GetScreenDpi(const win::Profile& p) { return p.dpi; }

// Mixes the profile with the host. The profile's physical memory is used when nonzero, else the
// host's RAM. Swap and free amounts always come from sysinfo, which counts in units of mem_unit
// bytes.
MemoryStatus GetMemoryStatus(const win::Profile& p, bool total) {
  // The user part of a 32-bit program's address space: 2 GiB less the guard region.
  constexpr uint64_t kVirtualTotal = 0x7FFE0000ull;
  struct sysinfo si {};
  bool haveHost = sysinfo(&si) == 0;
  // A mem_unit of 0 is taken as 1. A failing sysinfo makes every host figure 0.
  uint64_t unit = haveHost && si.mem_unit ? si.mem_unit : 1;
  uint64_t hostTotal = haveHost ? uint64_t(si.totalram) * unit : 0;
  uint64_t physicalTotal = p.physical_memory ? p.physical_memory : hostTotal;
  uint64_t swapTotal = haveHost ? uint64_t(si.totalswap) * unit : 0;
  MemoryStatus m;
  if (total) {
    m.physical = physicalTotal;
    // Example: a 4 GiB profile with 2 GiB of host swap gives a pageFile of 6 GiB. The virtual
    // total is always kVirtualTotal.
    m.pageFile = physicalTotal + swapTotal;
    m.virtualMemory = kVirtualTotal;
    return m;
  }
  uint64_t hostFree = haveHost ? (uint64_t(si.freeram) + uint64_t(si.bufferram)) * unit : 0;
  // Free memory is free plus buffer RAM, capped by the physical total so the available amount
  // never exceeds the reported total. Example: 6 GiB free on the host with a 4 GiB profile gives 4
  // GiB.
  m.physical = std::min(hostFree, physicalTotal);
  m.pageFile = m.physical + (haveHost ? uint64_t(si.freeswap) * unit : 0);
  // What this process has mapped is taken from the 32-bit address space, as far as it fits.
  uint64_t used = 0;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  // The second field of statm is the resident set in pages, counted here as 4096 bytes each. When
  // the file cannot be read, used stays 0 and the whole address space counts as available.
  if (statm >> pages >> resident) used = resident * 4096;
  // min keeps the subtraction from wrapping: a resident set beyond the address space reports 0
  // available.
  m.virtualMemory = kVirtualTotal - std::min(used, kVirtualTotal);
  return m;
}

std::string GetSpecialFolder(const Machine& machine, int csidl) {
  // The root resolves the CSIDL in the machine's view, and a backslash is appended to what it
  // returns.
  return win::AddBackslash(machine.root.GetSpecialFolder(csidl, machine.registryView));
}

std::string GetSpecialFolder64(win::Root& root, int csidl) {
  return win::AddBackslash(root.GetSpecialFolder(csidl, win::View::Reg64));
}

std::string GetFirstCdromDrive(const win::FileSystem& files) {
  std::vector<char> drives = files.Drives();
  // Sorting makes "first" mean the lowest letter, whatever order Drives returns.
  std::sort(drives.begin(), drives.end());
  for (char letter : drives) {
    std::string root{letter, ':', '\\'};
    if (files.GetDriveType(root) == win::DriveType::CdRom) return root;
  }
  return "";
}

std::string GetBootFolder(const Machine& machine) {
  return ReadMachineString(machine.root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir",
                           machine.registryView)
      .value_or("");
}

std::string GetShortPath(const win::FileSystem& files, std::string_view path) {
  // Empty paths and those of 260 characters or more give "" without touching the file system. An
  // existing path is returned as given, since short names are the long names here.
  if (path.empty() || path.size() >= 260) return "";
  try {
    return files.GetAttributes(path) ? std::string(path) : "";
  } catch (const win::Error& e) {  // the attribute store cannot be read: the path counts as missing
    TraceIgnoredFailure("the short path of " + std::string(path), e.what());
    return "";
  }
}

std::string StripQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string StripQuotesAndSlash(std::string_view text) {
  std::string out = StripQuotes(text);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string ExpandLongPath(const win::FileSystem& files, std::string_view path) {
  const std::string whole = StripQuotesAndSlash(path);
  // A text longer than any Windows path is returned only stripped of quotes and the trailing
  // backslash, not expanded.
  if (whole.size() > kMaxLongPath) return whole;
  // The levels from the whole path down to its drive or root, each a prefix of the whole: level
  // i + 1 is the folder part of level i without its trailing backslash; the last level is its
  // own folder part.
  struct Level {
    size_t length;
    size_t folderLength;
  };
  std::vector<Level> levels;
  std::string_view p = whole;
  // Each round records the current level and cuts p down to its folder part. The walk stops when
  // the folder part is the whole remaining text; that text stays in p as the start of the result.
  for (;;) {
    size_t folderLength = ExtractFilePath(p).size();
    // Without this break, a level that is its own folder part would be pushed again on every
    // round.
    if (folderLength == p.size()) break;
    levels.push_back({p.size(), folderLength});
    p = p.substr(0, folderLength);
    if (!p.empty() && p.back() == '\\') p.remove_suffix(1);
  }
  // From the root up: each existing component takes its name on disk. Below a component that
  // is missing (or holds a wildcard) nothing can exist, so the path stays as written.
  std::string result(p);
  // Levels are stored longest first, so walking backwards starts at the root side. Each found name
  // is appended to the result built so far.
  for (size_t i = levels.size(); i-- > 0;) {
    std::string_view level = std::string_view(whole).substr(0, levels[i].length);
    std::string_view name = level.substr(levels[i].folderLength);
    // A wildcard could match several entries, so the path is returned as written instead of taking
    // one of them.
    if (name.find_first_of("*?") != std::string_view::npos) return whole;
    try {
      auto found = files.FindFiles(level);
      // The first entry FindFiles returns supplies the on-disk spelling that replaces the written
      // component.
      if (!found || found->empty()) return whole;
      // A path without any folder ("name") has nothing to join to.
      result = levels[i].folderLength == 0 ? found->front().name : result + "\\" + found->front().name;
    } catch (const win::Error& e) {  // the attribute store cannot be read: the path stays as written
      TraceIgnoredFailure("the long path of " + whole, e.what());
      return whole;
    }
  }
  return result;
}

FileVersionParts GetFileVersionParts(const win::FileSystem& files, std::string_view path) {
  FileVersionParts parts;
  // A path the layer cannot map to the host, or a file without a readable version resource, leaves
  // every part 0 with found false.
  auto host = files.ToHostPath(path);
  if (!host) return parts;
  auto info = ReadPeVersionInfoFile(*host);
  if (!info) return parts;
  parts.found = true;
  parts.versionMS = info->fileVersionMS;
  parts.versionLS = info->fileVersionLS;
  // versionMS holds major (high word) and minor (low word); versionLS holds release and build.
  // Example: 0x00050002 and 0x00030004 give 5.2.3.4.
  parts.major = uint16_t(info->fileVersionMS >> 16);
  parts.minor = uint16_t(info->fileVersionMS & 0xFFFF);
  parts.release = uint16_t(info->fileVersionLS >> 16);
  parts.build = uint16_t(info->fileVersionLS & 0xFFFF);
  return parts;
}

std::filesystem::path DefaultDmiRoot() { return "/sys/class/dmi/id"; }

// Vendor texts match anywhere, without letter case; the product name matches only at its start.
bool InVMware(const std::filesystem::path& dmiRoot) {
  for (const char* name : {"sys_vendor", "board_vendor", "bios_vendor"})
    if (win::ContainsNoCase(ReadDmi(dmiRoot, name), "VMware")) return true;
  return win::StartsWithNoCase(ReadDmi(dmiRoot, "product_name"), "VMware");
}

bool InVirtualPC(const std::filesystem::path& dmiRoot) {
  // Both comparisons are exact and case-sensitive on the trimmed texts.
  return ReadDmi(dmiRoot, "sys_vendor") == "Microsoft Corporation" &&
         ReadDmi(dmiRoot, "product_name") == "Virtual Machine";
}

std::string GetIEVersion(const Machine& machine) {
  return ReadMachineString(machine.root, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", machine.registryView)
      .value_or("");
}

std::string GetIISVersion(const Machine& machine) {
  constexpr std::string_view key = "SOFTWARE\\Microsoft\\InetStp";
  auto major = ReadMachineValue(machine.root, key, "MajorVersion", machine.registryView);
  // Both values must exist and give a DWORD. If either is missing or has no DWORD, the result is
  // "", so the key alone does not count. Example: 10 and 0 give "10.0".
  if (!major || !major->AsDword()) return "";
  auto minor = ReadMachineValue(machine.root, key, "MinorVersion", machine.registryView);
  if (!minor || !minor->AsDword()) return "";
  return std::to_string(*major->AsDword()) + "." + std::to_string(*minor->AsDword());
}

}  // namespace wyx::support
