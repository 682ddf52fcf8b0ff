// Windows 7 folder layout: known folders, the CSIDL table and the creation of drive_c.
#include "platform/win/folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/win/result.h"

namespace fs = std::filesystem;

namespace wyx::win {

KnownFolders GetKnownFolders(const Profile& p) {
  KnownFolders k;
  k.windows = "C:\\Windows";
  k.system = k.windows + "\\System32";
  k.system_x86 = p.is_64bit ? k.windows + "\\SysWOW64" : k.system;
  k.program_files = "C:\\Program Files";
  k.program_files_x86 = p.is_64bit ? "C:\\Program Files (x86)" : k.program_files;
  k.common_files = k.program_files + "\\Common Files";
  k.common_files_x86 = k.program_files_x86 + "\\Common Files";
  k.program_data = "C:\\ProgramData";
  k.users = "C:\\Users";
  k.profile = k.users + "\\" + p.user_name;
  k.public_profile = k.users + "\\Public";
  k.app_data = k.profile + "\\AppData\\Roaming";
  k.local_app_data = k.profile + "\\AppData\\Local";
  k.temp = k.local_app_data + "\\Temp";
  return k;
}

namespace {

std::string SpecialFolderOf(int csidl, const KnownFolders& k) {
  const std::string roaming = k.app_data + "\\Microsoft\\Windows";
  const std::string start = roaming + "\\Start Menu";
  const std::string common_start = k.program_data + "\\Microsoft\\Windows\\Start Menu";
  const std::string local_win = k.local_app_data + "\\Microsoft\\Windows";
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return k.profile + "\\Desktop";
    case CSIDL_PROGRAMS: return start + "\\Programs";
    case CSIDL_PERSONAL: return k.profile + "\\Documents";
    case CSIDL_FAVORITES:
    case CSIDL_COMMON_FAVORITES: return k.profile + "\\Favorites";
    case CSIDL_STARTUP:
    case CSIDL_ALTSTARTUP: return start + "\\Programs\\Startup";
    case CSIDL_RECENT: return roaming + "\\Recent";
    case CSIDL_SENDTO: return roaming + "\\SendTo";
    case CSIDL_STARTMENU: return start;
    case CSIDL_MYMUSIC: return k.profile + "\\Music";
    case CSIDL_MYVIDEO: return k.profile + "\\Videos";
    case CSIDL_NETHOOD: return roaming + "\\Network Shortcuts";
    case CSIDL_FONTS: return k.windows + "\\Fonts";
    case CSIDL_TEMPLATES: return roaming + "\\Templates";
    case CSIDL_COMMON_STARTMENU: return common_start;
    case CSIDL_COMMON_PROGRAMS: return common_start + "\\Programs";
    case CSIDL_COMMON_STARTUP:
    case CSIDL_COMMON_ALTSTARTUP: return common_start + "\\Programs\\Startup";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return k.public_profile + "\\Desktop";
    case CSIDL_APPDATA: return k.app_data;
    case CSIDL_PRINTHOOD: return roaming + "\\Printer Shortcuts";
    case CSIDL_LOCAL_APPDATA: return k.local_app_data;
    case CSIDL_INTERNET_CACHE: return local_win + "\\Temporary Internet Files";
    case CSIDL_COOKIES: return roaming + "\\Cookies";
    case CSIDL_HISTORY: return local_win + "\\History";
    case CSIDL_COMMON_APPDATA: return k.program_data;
    case CSIDL_WINDOWS: return k.windows;
    case CSIDL_SYSTEM: return k.system;
    case CSIDL_PROGRAM_FILES: return k.program_files_x86;  // what a 32-bit program sees
    case CSIDL_MYPICTURES: return k.profile + "\\Pictures";
    case CSIDL_PROFILE: return k.profile;
    case CSIDL_SYSTEMX86: return k.system_x86;
    case CSIDL_PROGRAM_FILESX86: return k.program_files_x86;
    case CSIDL_PROGRAM_FILES_COMMON: return k.common_files_x86;
    case CSIDL_PROGRAM_FILES_COMMONX86: return k.common_files_x86;
    case CSIDL_COMMON_TEMPLATES: return k.program_data + "\\Microsoft\\Windows\\Templates";
    case CSIDL_COMMON_DOCUMENTS: return k.public_profile + "\\Documents";
    case CSIDL_COMMON_ADMINTOOLS: return common_start + "\\Programs\\Administrative Tools";
    case CSIDL_ADMINTOOLS: return start + "\\Programs\\Administrative Tools";
    case CSIDL_COMMON_MUSIC: return k.public_profile + "\\Music";
    case CSIDL_COMMON_PICTURES: return k.public_profile + "\\Pictures";
    case CSIDL_COMMON_VIDEO: return k.public_profile + "\\Videos";
    case CSIDL_RESOURCES: return k.windows + "\\resources";
    case CSIDL_CDBURN_AREA: return local_win + "\\Burn\\Burn";
    default: return "";  // virtual folders and folders Windows 7 does not have
  }
}

// A folder of drive C under the host folder of the drive, the same text fs::path would make
// of its components: every run pays for these names, and the path arithmetic costs more than
// the stats that follow it.
std::string HostOf(const std::string& drive_c, std::string_view win) {
  std::string p = drive_c;
  if (p.empty() || p.back() != '/') p += '/';
  const size_t start = p.size();
  p.append(win.substr(3));  // after "C:\"
  std::replace(p.begin() + static_cast<std::ptrdiff_t>(start), p.end(), '\\', '/');
  return p;
}

}  // namespace

std::string SpecialFolderFromTable(int csidl, const Profile& p) { return SpecialFolderOf(csidl, GetKnownFolders(p)); }

namespace {

void Make(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;  // every run but the first
  const fs::path p(host);
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec || !fs::is_directory(p)) throw Error(host + ": cannot create folder: " + ec.message());
}

}  // namespace

void CreateDriveC(const fs::path& root_dir, const Profile& profile) {
  const std::string drive_c = (root_dir / "drive_c").string();
  const KnownFolders k = GetKnownFolders(profile);
  std::vector<std::string> folders = {
      k.windows, k.system, k.system_x86, k.windows + "\\Temp", k.windows + "\\inf",
      k.program_files, k.common_files, k.program_files_x86, k.common_files_x86,
      k.program_data, k.public_profile + "\\Downloads", k.profile + "\\Downloads",
      k.profile + "\\Links", k.app_data + "\\Microsoft\\Internet Explorer\\Quick Launch",
  };
  for (int csidl = 0; csidl < 0x40; ++csidl) {
    std::string f = SpecialFolderOf(csidl, k);
    if (!f.empty()) folders.push_back(std::move(f));
  }
  // A folder that holds another of the list is made with it, so only the innermost ones are
  // looked at; in sorted order the names that start with a folder's name follow it together.
  std::vector<std::string> hosts;
  hosts.reserve(folders.size());
  for (const std::string& f : folders) hosts.push_back(HostOf(drive_c, f));
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  for (size_t i = 0; i < hosts.size(); ++i) {
    bool holds_next = false;
    for (size_t j = i + 1; j < hosts.size() && hosts[j].compare(0, hosts[i].size(), hosts[i]) == 0 && !holds_next; ++j)
      holds_next = hosts[j].size() > hosts[i].size() && hosts[j][hosts[i].size()] == '/';
    if (!holds_next) Make(hosts[i]);
  }
  // TEMP is private to the user.
  const std::string temp = HostOf(drive_c, k.temp);
  struct stat st;
  if (::stat(temp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Make(temp);
    st.st_mode = 0;  // a new folder has the mode of the process's mask
  }
  if ((st.st_mode & 07777) != 0700)
    if (chmod(temp.c_str(), 0700) != 0) throw Error(temp + ": cannot make it private");
}

}  // namespace wyx::win
