// The machine profile: the Windows facts Linux cannot answer, read from $WYX_ROOT/machine.ini
// over defaults taken from the host where the host has an answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {

// Drive types as GetDriveType numbers them.
enum class DriveType : int {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

// "cdrom", "fixed", ... as machine.ini writes them; false for an unknown word.
bool ParseDriveType(std::string_view word, DriveType& type);
const char* DriveTypeName(DriveType type);

// A drive letter beyond C: and Z:, mapped onto a host folder.
struct ExtraDrive {
  char letter = 0;  // upper case, never 'C' or 'Z'
  DriveType type = DriveType::Fixed;
  std::filesystem::path host;  // absolute
};

struct Profile {
  // [Windows]
  int platform_id = 2;  // 1 Windows 9x, 2 Windows NT (VER_PLATFORM_WIN32_*)
  int major = 6;
  int minor = 1;
  int build = 7601;
  std::string service_pack = "Service Pack 1";
  int product_type = 1;  // 1 workstation, 2 domain controller, 3 server (VER_NT_*)
  bool is_64bit = false;
  std::string ie_version = "8.0.7601.17514";
  std::string iis_version;  // "7.5"; empty when IIS is not installed
  // Whether urlmon offers URLDownloadToFileA and URLDownloadToCacheFileA (a machine without
  // them makes the web download take its fallback HTTP client).
  bool url_download = true;
  // Seconds a web download may run below 1000 bytes a second before it gives way (tests
  // shorten it to see a trickling mirror give way).
  int download_low_speed_seconds = 30;
  // [User]
  bool administrator = false;  // default: running as root
  bool elevated = false;       // default: running as root
  // Whether the account holds the shutdown privilege (SeShutdownPrivilege): without it every
  // restart or shutdown request is refused.
  bool shutdown_privilege = true;
  std::string user_name;       // default: the account running the program
  std::string domain;          // default: the computer name (a workgroup machine)
  std::string computer_name;   // default: host name, first label, upper case, <= 15 characters
  std::string owner;           // default: the user name
  std::string organization;
  uint16_t language_id = 1033;  // default: from LANG; 1033 for C/POSIX or unknown
  bool language_id_set = false;  // machine.ini names LanguageId (else language_id is the host's)
  uint64_t physical_memory = 0;  // bytes; default: the host's
  // [Screen]
  int screen_width = 1024;
  int screen_height = 768;
  int color_depth = 32;
  int dpi = 96;
  // [Drives]
  std::vector<ExtraDrive> drives;

  bool IsNT() const { return platform_id == 2; }
  bool IsServer() const { return product_type != 1; }
};

// The defaults of this host (user, computer name, language, memory, root rights).
Profile DefaultProfile();

// Whether Windows takes `name` for a local account (the profile's user, the account store's
// users and domains), which also names the account's profile folder C:\Users\NAME: 1 to 256
// characters, not only periods and blanks ("." and ".." would be the folder itself or its
// parent), none of " / \ [ ] : ; | = , + * ? < > @ and no control character (NUL included).
bool IsValidAccountName(std::string_view name);

// DefaultProfile() overlaid with the file; a missing file gives the defaults.
// Throws Error naming the file and line for a malformed line, an unknown section or key,
// or a value that is not of the key's kind; naming the file for one that is no regular file
// (a FIFO, a device, a folder) or larger than 1 MiB, which is never waited on or read whole.
Profile LoadProfile(const std::filesystem::path& ini_file);

// Overlays INI text on `profile`; `file_name` only names the source in errors.
void ApplyProfileText(Profile& profile, std::string_view text, const std::string& file_name);

// The whole profile as INI text that LoadProfile reads back to the same profile.
std::string FormatProfile(const Profile& profile);

// LCID of a POSIX locale name such as "de_DE.UTF-8"; 1033 for "C", "POSIX" or unknown names.
uint16_t LanguageIdFromLocale(std::string_view locale);

}  // namespace wyx::win
