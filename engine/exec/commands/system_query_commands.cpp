// Script commands that ask about the machine: folders, Windows version and numbered settings.
#include "engine/exec/commands/system_query_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/run_machine.h"
#include "engine/support/file_routines.h"
#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"

namespace wyx::exec {

namespace {

using Parts = std::array<uint32_t, 4>;

// Under WOW64 these commands read the registry in the view of the script's mode
// (support::InModeView): each reads through the machine it is given.

// A string value in the machine's view; "" when missing or when the store cannot be read (which
// leaves a trace line).
std::string ReadString(const support::Machine& machine, win::RootKey root, const char* key, const char* value) {
  // LookupValue gives an error when the store cannot be read, otherwise a pointer-like value that
  // is empty when the value is missing; both cases end as "".
  auto v = machine.root.LookupValue(root, key, value, machine.registryView);
  if (!v) {
    support::TraceIgnoredFailure(std::string("reading ") + win::RootKeyName(root) + "\\" + key + "\\" + value,
                                 v.error());
    return "";
  }
  // A value that exists but has no string form also gives "", through value_or.
  return *v ? v.value()->AsString().value_or("") : "";
}

// Keeps the text before the first comma, for example "C:\Inetpub\wwwroot,,201" gives
// "C:\Inetpub\wwwroot"; with no comma, find returns npos and the whole string is kept.
std::string CutBeforeComma(const std::string& s) { return s.substr(0, s.find(',')); }

std::string IisWebRoot(SetupRun& run, const support::Machine& machine) {
  // The IIS setup's PathWWWRoot is tried first, and only it is expanded with the run's
  // environment.
  std::string root = ReadString(machine, win::RootKey::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot");
  root = run.Environment().Expand(root);
  const char* vroots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
  // Each fallback runs only while the root is still empty: first the virtual root value "/", then
  // "/,", each cut at its first comma.
  if (root.empty()) root = CutBeforeComma(ReadString(machine, win::RootKey::LocalMachine, vroots, "/"));
  if (root.empty()) root = CutBeforeComma(ReadString(machine, win::RootKey::LocalMachine, vroots, "/,"));
  return root;
}

bool AtLeast(const support::OSVersion& v, int major, int minor) {
  // Compares major first and minor only on a tie, so 5.1 is at least 5.0, but 4.90 is not.
  return v.major > major || (v.major == major && v.minor >= minor);
}

bool PartsAtLeast(const Parts& a, const Parts& b) {
  // The four parts are compared most significant first and the first difference decides, so
  // {6,0,2800,1106} against {6,0,2600,0} is decided by 2800 > 2600; equal versions count as at
  // least.
  for (size_t i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

Parts VersionTextParts(std::string text) {
  Parts p{};
  // Each of the four parts is taken in turn from this copy of the text.
  for (uint32_t& x : p) x = uint32_t(support::TakeVersionPart(text));
  return p;
}

// Internet Explorer's version from shdocvw.dll in the system folder. The stand-in's drive holds no
// such file, so the registered version of Internet Explorer answers when the file has none.
Parts IEFileVersion(const support::Machine& machine) {
  win::Root& root = machine.root;
  std::string file = win::GetKnownFolders(root.profile()).system + "\\shdocvw.dll";
  // The path is mapped for the machine's redirection before the file's version resource is read.
  support::FileVersionParts v = support::GetFileVersionParts(root.files(), support::RedirectedPath(machine, file));
  if (v.found) return Parts{v.major, v.minor, v.release, v.build};
  // Used only when the file has no version.
  return VersionTextParts(support::GetIEVersion(machine));
}

// MajorVersion x 10 + MinorVersion of IIS; -1 when IIS is not installed.
int IisVersionNumber(const support::Machine& machine) {
  std::string v = support::GetIISVersion(machine);
  if (v.empty()) return -1;
  size_t dot = v.find('.');
  // Parses text[from, to) as a whole decimal number; the end is clamped to the string, so to may
  // be npos, and an empty or partly numeric piece or one above 9999 gives -1, which keeps major *
  // 10 from overflowing.
  auto part = [&](size_t from, size_t to) {
    int n = -1;
    const char* end = v.data() + std::min(to, v.size());
    auto [at, ec] = std::from_chars(v.data() + from, end, n);
    return ec == std::errc() && at == end && n <= 9999 ? n : -1;
  };
  const int major = part(0, dot);
  const int minor = dot == std::string::npos ? 0 : part(dot + 1, v.size());
  // For example "7.5" gives 75, "6" gives 60 (no dot, minor 0), and "7.x" gives -1.
  return major < 0 || minor < 0 ? -1 : major * 10 + minor;
}

bool IisAtLeast(const support::Machine& machine, int major, int minor) {
  int n = IisVersionNumber(machine);
  // A missing or unreadable version (-1) always fails, whatever the wanted version.
  return n >= 0 && n >= major * 10 + minor;
}


void GetFolderLocation(CommandContext& c) {
  RunMachine machine(c);
  // Parameter 1 names the result variable, 2 the folder number and 3 whether the all-users folder
  // is wanted.
  std::string var = c.ResultVariable(1, false);
  std::string answer = FolderLocation(c.Setup(), c.Number(2), c.Truth(3));
  c.Assign(var, answer);
}

void GetOSOrSPLevel(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, false);
  const win::Profile& p = c.Setup().Root().profile();
  support::OSVersion v = support::GetOSVersion(p);
  // With parameter 2 true the answer is the version name; otherwise it is the service pack number
  // as decimal text.
  c.Assign(var, c.Truth(2) ? OSLevelName(v, support::IsServerOS(p)) : std::to_string(v.servicePack));
}

void GetSystemSettings(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, false);
  // Parameter 2 picks the setting number; unknown numbers assign "".
  std::string answer = SystemSetting(c.Setup(), c.Number(2));
  c.Assign(var, answer);
}

}  // namespace

std::string FolderLocation(SetupRun& run, int number, bool allUsers) {
  using namespace win;
  // Folder numbers to CSIDLs: the all-users one first, the current user's second (the same
  // when the folder has only one); -1 marks the numbers with rules of their own.
  static const int kCsidl[28][2] = {
      {CSIDL_INTERNET_CACHE, CSIDL_INTERNET_CACHE},
      {CSIDL_COOKIES, CSIDL_COOKIES},
      {CSIDL_COMMON_DOCUMENTS, CSIDL_PERSONAL},
      {CSIDL_COMMON_FAVORITES, CSIDL_FAVORITES},
      {CSIDL_COMMON_MUSIC, CSIDL_MYMUSIC},
      {CSIDL_COMMON_PICTURES, CSIDL_MYPICTURES},
      {CSIDL_COMMON_VIDEO, CSIDL_MYVIDEO},
      {CSIDL_NETHOOD, CSIDL_NETHOOD},
      {CSIDL_PRINTHOOD, CSIDL_PRINTHOOD},
      {-1, -1},  // 9 boot folder
      {-1, -1},  // 10 first CD-ROM drive
      {CSIDL_COMMON_ADMINTOOLS, CSIDL_ADMINTOOLS},
      {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
      {CSIDL_COMMON_STARTUP, CSIDL_STARTUP},
      {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
      {CSIDL_COMMON_APPDATA, CSIDL_APPDATA},
      {CSIDL_CDBURN_AREA, CSIDL_CDBURN_AREA},
      {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
      {CSIDL_FONTS, CSIDL_FONTS},
      {CSIDL_COMMON_OEM_LINKS, CSIDL_PROFILE},
      {CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES},
      {CSIDL_RECENT, CSIDL_RECENT},
      {CSIDL_SENDTO, CSIDL_SENDTO},
      {-1, -1},  // 23 system folder
      {CSIDL_TEMPLATES, CSIDL_TEMPLATES},
      {-1, -1},  // 25 Windows folder
      {-1, -1},  // 26 Quick Launch
      {-1, -1},  // 27 IIS web root
  };
  // Guards the 28-row table below; an out-of-range number returns "" before AddBackslash.
  if (number < 0 || number > 27) return "";
  // A copy of the run's machine whose registry view follows the script's mode, used for every
  // lookup below.
  const support::Machine machine = support::InModeView(run.Machine());
  Root& root = machine.root;
  const Profile& p = root.profile();
  std::string folder;
  switch (number) {
    case 9:
      folder = support::GetBootFolder(machine);
      break;
    case 10:
      folder = support::GetFirstCdromDrive(root.files());
      break;
    case 23:
      // A Win32 install platform on a WOW64 machine gets the SysWOW64 folder; when that is empty,
      // the native system folder is used.
      if (support::IsWow64(p) && run.engine.InstallPlatform == "Win32") folder = support::GetSysWow64Folder(p);
      if (folder.empty()) folder = GetKnownFolders(p).system;
      break;
    case 25:
      folder = GetKnownFolders(p).windows;
      break;
    case 26: {
      // The current user's AppData from Explorer's Shell Folders key; when it is missing the
      // folder stays empty.
      std::string appData = ReadString(machine, RootKey::CurrentUser,
                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
                                       "AppData");
      if (!appData.empty()) folder = appData + "\\Microsoft\\Internet Explorer\\Quick Launch\\";
      break;
    }
    case 27:
      folder = IisWebRoot(run, machine);
      break;
    default:
      // Column 0 when allUsers, column 1 otherwise; every -1 row has a case of its own above, so
      // it never reaches this lookup.
      folder = support::GetSpecialFolder(machine, kCsidl[number][allUsers ? 0 : 1]);
  }
  return win::AddBackslash(folder);
}

std::string OSLevelName(const support::OSVersion& v, bool server) {
  if (v.isNT) {
    if (v.major == 4 && v.minor == 0) return "NT4";
    if (v.major == 5 && v.minor == 0) return "2000";
    if (v.major == 5 && v.minor == 1) return "XP";
    if (v.major == 5 && v.minor == 2) return "2003";
    // Version 6.0 is "2008" only on a server with service pack 1 or later; every other 6.0 is
    // "VISTA".
    if (v.major == 6 && v.minor == 0) return v.servicePack >= 1 && server ? "2008" : "VISTA";
    if (v.major == 6 && v.minor == 1) return "SEVEN";
  } else if (v.major == 4) {
    if (v.minor == 0) return "95";
    if (v.minor == 10) return "98";
    if (v.minor == 11) return "98SE";
    if (v.minor == 90) return "ME";
  }
  return "UNKNOWN";
}

std::string SystemSetting(SetupRun& run, int n) {
  const support::Machine machine = support::InModeView(run.Machine());
  win::Root& root = machine.root;
  const win::Profile& p = root.profile();
  support::OSVersion v = support::GetOSVersion(p);
  constexpr uint64_t MiB = 1024 * 1024;
  if (n == 0) return script::BoolToText(support::IsAdminGroupMember(p));
  if (n >= 1 && n <= 7) {
    // The thresholds double from 32 MiB, less 2 MiB of slack: n = 1 needs 30 MiB and n = 7 needs
    // 2048 - 2 = 2046 MiB.
    uint64_t need = (uint64_t(32) << (n - 1)) * MiB - 2 * MiB;
    return script::BoolToText(support::GetMemoryStatus(p, true).physical >= need);
  }
  if (n >= 8 && n <= 12) {
    static const int kScreens[5][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
    support::ScreenSize s = support::GetScreenSize(p);
    int w = kScreens[n - 8][0], h = kScreens[n - 8][1];
    // Either orientation passes, so a 768x1024 screen meets setting 9 (1024x768).
    return script::BoolToText((s.width >= w && s.height >= h) || (s.height >= w && s.width >= h));
  }
  // n = 13 to 16 need 8, 16, 24 and 32 bits per pixel.
  if (n >= 13 && n <= 16) return script::BoolToText(support::GetColorDepth(p) >= 8 * (n - 12));
  if (n == 17) return script::BoolToText(!v.isNT);
  if (n == 18) return script::BoolToText(v.isNT);
  if (n >= 19 && n <= 26) {
    static const int kVersions[8][2] = {{4, 0}, {4, 10}, {4, 11}, {4, 90}, {4, 0}, {5, 0}, {5, 1}, {5, 2}};
    // Row n - 19 gives the minimum: n = 19 needs 4.0, n = 22 needs 4.90 and n = 26 needs 5.2;
    // AtLeast does not look at isNT.
    return script::BoolToText(AtLeast(v, kVersions[n - 19][0], kVersions[n - 19][1]));
  }
  // n = 27 needs service pack 1, and so on up to n = 32, which needs service pack 6.
  if (n >= 27 && n <= 32) return script::BoolToText(v.servicePack >= n - 26);
  if (n == 33) return std::to_string(support::GetWindowsLanguage(p).id);
  if (n == 34) return support::GetWindowsLanguage(p).name;
  if (n == 35) return support::GetRegisteredOwner(machine).owner;
  if (n == 36) return support::GetRegisteredOwner(machine).organization;
  if (n >= 37 && n <= 52) {
    // Ordered newest first: n = 37 needs 6.0.2800.1106 and n = 52 needs 4.70.1155.0, compared
    // against the file version.
    static const Parts kIE[16] = {
        {6, 0, 2800, 1106}, {6, 0, 2600, 0},    {5, 5, 4807, 2300}, {5, 5, 4522, 1800},
        {5, 5, 4134, 100},  {5, 0, 3502, 5400}, {5, 0, 3314, 2100}, {5, 0, 2919, 6307},
        {5, 0, 2014, 213},  {4, 72, 3612, 1707}, {4, 72, 3110, 3},  {4, 72, 2106, 7},
        {4, 71, 1712, 5},   {4, 70, 1300, 0},   {4, 70, 1215, 0},   {4, 70, 1155, 0},
    };
    return script::BoolToText(PartsAtLeast(IEFileVersion(machine), kIE[n - 37]));
  }
  if (n >= 53 && n <= 58) {
    // n = 53 needs IIS 6.0 (number 60) and n = 58 needs 2.0 (number 20).
    static const int kIis[6][2] = {{6, 0}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}};
    return script::BoolToText(IisAtLeast(machine, kIis[n - 53][0], kIis[n - 53][1]));
  }
  switch (n) {
    // Without an IIS port the answer is "".
    case 59: return run.ports.iis ? run.ports.iis->AnonymousUser(run) : "";
    case 60: return support::GetProcessAccount(p, true);
    case 61: return support::GetComputerNameText(p);
    case 62: return support::GetProcessAccount(p, false);
    case 63:
      if (support::IsAdminGroupMember(p)) return "ADMIN";
      if (support::IsPowerUsersGroupMember(p)) return "POWER";
      if (support::IsUsersGroupMember(p)) return "USER";
      return "GUEST";
    case 64: return std::to_string(support::GetScreenDpi(p));
    case 65: return script::BoolToText(support::IsWow64(p));
    case 66: return script::BoolToText(false);  // no Tablet PC edition in the profile
    case 67: return script::BoolToText(false);  // nor Media Center
    case 68: return script::BoolToText(support::IsServerOS(p));
    case 69: return script::BoolToText(AtLeast(v, 6, 0));
    case 70: return script::BoolToText(support::InVMware());
    case 71: return script::BoolToText(support::InVirtualPC());
    // Unlike settings 37 to 52, this compares the registered version text, not shdocvw.dll's file
    // version.
    case 72: return script::BoolToText(PartsAtLeast(VersionTextParts(support::GetIEVersion(machine)), {7, 0, 5730, 11}));
    case 73: return script::BoolToText(IisAtLeast(machine, 7, 0));
    // True only when neither virtual machine check matches.
    case 74: return script::BoolToText(!support::InVMware() && !support::InVirtualPC());
    case 75: return support::GetNativeArchitecture(p);
    // The same rule that makes OSLevelName answer "2008": version 6.0 or later, service pack 1 or
    // later, and a server.
    case 76: return script::BoolToText(AtLeast(v, 6, 0) && v.servicePack >= 1 && support::IsServerOS(p));
    case 77: return script::BoolToText(support::IsProcessElevated(p));
    case 78: return script::BoolToText(PartsAtLeast(VersionTextParts(support::GetIEVersion(machine)), {8, 0, 6001, 18702}));
    case 79: return script::BoolToText(AtLeast(v, 6, 1));
    case 80: return script::BoolToText(IisAtLeast(machine, 7, 5));
    default: return "";
  }
}

void RegisterSystemQueryCommands(CommandRegistry& r) {
  // These strings are the command names as scripts write them.
  r.Register("Get Folder Location", GetFolderLocation);
  r.Register("Get OS or SP Level", GetOSOrSPLevel);
  r.Register("Get System Settings", GetSystemSettings);
}

}  // namespace wyx::exec
