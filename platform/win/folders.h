// The Windows 7 folder layout on C:: the well-known folders of a profile, the CSIDL table, and
// the first-use creation of drive_c.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win/profile.h"

namespace wyx::win {

// CSIDL numbers as the shell defines them (the ones with a folder on Windows 7, and the
// virtual ones that have none).
enum : int {
  CSIDL_DESKTOP = 0x00,
  CSIDL_INTERNET = 0x01,
  CSIDL_PROGRAMS = 0x02,
  CSIDL_CONTROLS = 0x03,
  CSIDL_PRINTERS = 0x04,
  CSIDL_PERSONAL = 0x05,
  CSIDL_FAVORITES = 0x06,
  CSIDL_STARTUP = 0x07,
  CSIDL_RECENT = 0x08,
  CSIDL_SENDTO = 0x09,
  CSIDL_BITBUCKET = 0x0a,
  CSIDL_STARTMENU = 0x0b,
  CSIDL_MYMUSIC = 0x0d,
  CSIDL_MYVIDEO = 0x0e,
  CSIDL_DESKTOPDIRECTORY = 0x10,
  CSIDL_DRIVES = 0x11,
  CSIDL_NETWORK = 0x12,
  CSIDL_NETHOOD = 0x13,
  CSIDL_FONTS = 0x14,
  CSIDL_TEMPLATES = 0x15,
  CSIDL_COMMON_STARTMENU = 0x16,
  CSIDL_COMMON_PROGRAMS = 0x17,
  CSIDL_COMMON_STARTUP = 0x18,
  CSIDL_COMMON_DESKTOPDIRECTORY = 0x19,
  CSIDL_APPDATA = 0x1a,
  CSIDL_PRINTHOOD = 0x1b,
  CSIDL_LOCAL_APPDATA = 0x1c,
  CSIDL_ALTSTARTUP = 0x1d,
  CSIDL_COMMON_ALTSTARTUP = 0x1e,
  CSIDL_COMMON_FAVORITES = 0x1f,
  CSIDL_INTERNET_CACHE = 0x20,
  CSIDL_COOKIES = 0x21,
  CSIDL_HISTORY = 0x22,
  CSIDL_COMMON_APPDATA = 0x23,
  CSIDL_WINDOWS = 0x24,
  CSIDL_SYSTEM = 0x25,
  CSIDL_PROGRAM_FILES = 0x26,
  CSIDL_MYPICTURES = 0x27,
  CSIDL_PROFILE = 0x28,
  CSIDL_SYSTEMX86 = 0x29,
  CSIDL_PROGRAM_FILESX86 = 0x2a,
  CSIDL_PROGRAM_FILES_COMMON = 0x2b,
  CSIDL_PROGRAM_FILES_COMMONX86 = 0x2c,
  CSIDL_COMMON_TEMPLATES = 0x2d,
  CSIDL_COMMON_DOCUMENTS = 0x2e,
  CSIDL_COMMON_ADMINTOOLS = 0x2f,
  CSIDL_ADMINTOOLS = 0x30,
  CSIDL_CONNECTIONS = 0x31,
  CSIDL_COMMON_MUSIC = 0x35,
  CSIDL_COMMON_PICTURES = 0x36,
  CSIDL_COMMON_VIDEO = 0x37,
  CSIDL_RESOURCES = 0x38,
  CSIDL_RESOURCES_LOCALIZED = 0x39,
  CSIDL_COMMON_OEM_LINKS = 0x3a,
  CSIDL_CDBURN_AREA = 0x3b,
  CSIDL_COMPUTERSNEARME = 0x3d,
};

// The fixed folders of the layout, as Windows paths without a trailing "\".
struct KnownFolders {
  std::string windows;             // C:\Windows
  std::string system;              // C:\Windows\System32
  std::string system_x86;          // C:\Windows\SysWOW64 (64-bit) or System32
  std::string program_files;       // native: C:\Program Files
  std::string program_files_x86;   // C:\Program Files (x86) (64-bit) or C:\Program Files
  std::string common_files;        // native: C:\Program Files\Common Files
  std::string common_files_x86;    // ... (x86)\Common Files or the native one
  std::string program_data;        // C:\ProgramData
  std::string users;               // C:\Users
  std::string profile;             // C:\Users\<user>
  std::string public_profile;      // C:\Users\Public
  std::string app_data;            // <profile>\AppData\Roaming
  std::string local_app_data;      // <profile>\AppData\Local
  std::string temp;                // <local>\Temp
};
KnownFolders GetKnownFolders(const Profile& profile);

// The folder Windows 7 has for a CSIDL (without trailing "\"), "" when it has none. Program
// files and common files (38, 43 and their x86 forms 42, 44) are given here as the 32-bit
// program sees them by default; the registry-backed answer is Root::GetSpecialFolder.
std::string SpecialFolderFromTable(int csidl, const Profile& profile);

// Creates drive_c under `root_dir` with the folder tree of the layout; existing folders are
// kept. TEMP is made with mode 0700. Throws Error when a folder cannot be made.
void CreateDriveC(const std::filesystem::path& root_dir, const Profile& profile);

}  // namespace wyx::win
