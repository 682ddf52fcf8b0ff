// What the file routines share among their files: the host listing of a folder and the path
// character tests. Internal to the support library.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::support::detail {

inline bool IsDelim(char c) { return c == '\\' || c == ':'; }
inline bool IsSep(char c) { return c == '\\' || c == '/'; }

// Characters Windows refuses in a path component (the drive colon and a "\\?\" prefix aside).
bool HasForbiddenCharacters(std::string_view p);

struct HostEntry {
  std::string name;
  bool folder = false;  // a folder, or a link to one
  bool link = false;    // a symbolic link (of any target)
};

// The entries of a host folder in listing order; links are reported, never followed into.
std::vector<HostEntry> ListHost(const std::filesystem::path& dir);

}  // namespace wyx::support::detail
