// wyxdev sysinfo: the system-information facts of the effective machine profile, one name=value
// a line, as the engine's query commands see them (32-bit view; "folder64." lines the 64-bit view).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "engine/support/system_info.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

namespace {

namespace ws = wyx::support;

// Gives upper-case TRUE and FALSE for the boolean facts.
std::string Bool(bool b) { return b ? "TRUE" : "FALSE"; }

int SysInfo(const std::vector<std::string>& a) {
  if (!a.empty()) throw wyxdev::UsageError("usage: wyxdev sysinfo");
  auto root = wyx::win::Root::FromEnvironment();
  const wyx::win::Profile& p = root->profile();
  // Facts are gathered first and printed together at the end, so the output order is exactly the
  // order of the add calls.
  std::vector<std::pair<std::string, std::string>> facts;
  auto add = [&](std::string name, std::string value) { facts.emplace_back(std::move(name), std::move(value)); };

  ws::OSVersion v = ws::GetOSVersion(p);
  add("os.nt", Bool(v.isNT));
  add("os.major", std::to_string(v.major));
  add("os.minor", std::to_string(v.minor));
  add("os.servicepack", std::to_string(v.servicePack));
  add("os.server", Bool(ws::IsServerOS(p)));
  add("os.wow64", Bool(ws::IsWow64(p)));
  add("os.architecture", ws::GetNativeArchitecture(p));
  add("os.syswow64", ws::GetSysWow64Folder(p));
  add("user.admin", Bool(ws::IsAdminGroupMember(p)));
  add("user.users", Bool(ws::IsUsersGroupMember(p)));
  add("user.powerusers", Bool(ws::IsPowerUsersGroupMember(p)));
  add("user.guests", Bool(ws::IsGuestsGroupMember(p)));
  add("user.elevated", Bool(ws::IsProcessElevated(p)));
  add("user.elevatedadmin", Bool(ws::IsElevatedAdmin(p)));
  add("user.name", ws::GetProcessAccount(p, true));
  add("user.domain", ws::GetProcessAccount(p, false));
  add("computer.name", ws::GetComputerNameText(p));
  // What a 32-bit program sees: the default registry view of a setup in its first mode.
  const std::string platform = "Win32";
  // machine binds the root to the Win32 platform. The owner, the folder. lines, the boot folder
  // and the IE and IIS versions are read through it, while the facts above take only the profile
  // p.
  const ws::Machine machine{*root, platform};
  ws::RegisteredOwner owner = ws::GetRegisteredOwner(machine);
  add("owner.name", owner.owner);
  add("owner.organization", owner.organization);
  ws::WindowsLanguage lang = ws::GetWindowsLanguage(p);
  add("language.id", std::to_string(lang.id));
  add("language.name", lang.name);
  ws::ScreenSize screen = ws::GetScreenSize(p);
  add("screen.width", std::to_string(screen.width));
  add("screen.height", std::to_string(screen.height));
  add("screen.colordepth", std::to_string(ws::GetColorDepth(p)));
  add("screen.dpi", std::to_string(ws::GetScreenDpi(p)));
  // Total comes first, then available: memory.physical.total, memory.pagefile.total and
  // memory.virtual.total, then the same three with .available.
  for (bool total : {true, false}) {
    ws::MemoryStatus m = ws::GetMemoryStatus(p, total);
    std::string kind = total ? "total" : "available";
    add("memory.physical." + kind, std::to_string(m.physical));
    add("memory.pagefile." + kind, std::to_string(m.pageFile));
    add("memory.virtual." + kind, std::to_string(m.virtualMemory));
  }
  // Each pair gives the suffix of a folder. line and the CSIDL it is looked up with; adding a pair
  // adds exactly one line.
  const std::pair<const char*, int> folders[] = {
      {"desktop", wyx::win::CSIDL_DESKTOPDIRECTORY}, {"personal", wyx::win::CSIDL_PERSONAL},
      {"appdata", wyx::win::CSIDL_APPDATA},          {"localappdata", wyx::win::CSIDL_LOCAL_APPDATA},
      {"commonappdata", wyx::win::CSIDL_COMMON_APPDATA}, {"startmenu", wyx::win::CSIDL_STARTMENU},
      {"programs", wyx::win::CSIDL_PROGRAMS},        {"commonprograms", wyx::win::CSIDL_COMMON_PROGRAMS},
      {"windows", wyx::win::CSIDL_WINDOWS},          {"system", wyx::win::CSIDL_SYSTEM},
      {"fonts", wyx::win::CSIDL_FONTS},              {"programfiles", wyx::win::CSIDL_PROGRAM_FILES},
      {"commonfiles", wyx::win::CSIDL_PROGRAM_FILES_COMMON},
  };
  for (auto& [name, csidl] : folders) add(std::string("folder.") + name, ws::GetSpecialFolder(machine, csidl));
  // The two folder64 lines take the root instead of machine, so they are not bound to the Win32
  // platform.
  add("folder64.programfiles", ws::GetSpecialFolder64(*root, wyx::win::CSIDL_PROGRAM_FILES));
  add("folder64.commonfiles", ws::GetSpecialFolder64(*root, wyx::win::CSIDL_PROGRAM_FILES_COMMON));
  // The first CD-ROM drive is found from the root's file system, not from the profile.
  add("folder.cdrom", ws::GetFirstCdromDrive(root->files()));
  add("folder.boot", ws::GetBootFolder(machine));
  add("ie.version", ws::GetIEVersion(machine));
  add("iis.version", ws::GetIISVersion(machine));
  // The two vm checks take no argument at all: neither profile, root nor machine.
  add("vm.vmware", Bool(ws::InVMware()));
  add("vm.virtualpc", Bool(ws::InVirtualPC()));

  // Writes one name=value line per fact; values are printed as they are, with no escaping.
  for (auto& [name, value] : facts) std::printf("%s=%s\n", name.c_str(), value.c_str());
  return 0;
}

wyxdev::Register r("sysinfo", "sysinfo    system-information facts of the effective profile, name=value lines", SysInfo);

}  // namespace
