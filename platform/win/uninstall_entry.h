// The entries of Add or Remove Programs: the registry key they live under (in HKLM or HKCU) and
// the program an entry's UninstallString names.
#pragma once

#include <string>
#include <string_view>

namespace wyx::win {

// The parent of every entry, with its trailing backslash.
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The key of one entry: a product code or a setup's title under kUninstallKey.
std::string UninstallKey(std::string_view entry);

// The program path of an UninstallString: the first double quote removed and everything from
// the next one on cut away; a text without quotes is the path as it is.
std::string UninstallProgramPath(std::string uninstallString);

}  // namespace wyx::win
