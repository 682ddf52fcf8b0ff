// The path texts of the class library: backslashes, folder and name parts, drives.
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "platform/win/paths.h"

namespace wyx::support {

using detail::IsDelim;
using detail::IsSep;

namespace {

// Scans from the end, so the result is the index of the last character IsDelim accepts; npos when
// there is none, including for an empty path.
size_t LastDelim(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i)
    if (IsDelim(p[i - 1])) return i - 1;
  return std::string_view::npos;
}

}  // namespace

// The delimiter itself is kept at the end of the folder part; a path without any delimiter gives
// an empty folder, not ".".
std::string ExtractFilePath(std::string_view path) {
  size_t i = LastDelim(path);
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t i = LastDelim(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

// The dot is searched in the name only, so a dot in a folder part never starts an extension;
// "a.tar.gz" gives ".gz", and a name without a dot gives "".
std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ExtractFileDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  // Both slash kinds end a part here. For "\\srv\sh\f" the server separator is at 5 and the share
  // separator at 8, so the drive is the first 8 characters, "\\srv\sh".
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    // "\\server\share": up to the separator after the share name.
    size_t server = path.find_first_of("\\/", 2);
    // An empty server name, or no separator after the server, gives no drive.
    if (server == std::string_view::npos || server == 2) return "";
    size_t share = path.find_first_of("\\/", server + 1);
    // An empty share name gives no drive.
    if (share == server + 1) return "";
    return std::string(path.substr(0, share == std::string_view::npos ? path.size() : share));
  }
  return "";
}

std::string ExtractFileBaseName(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtractFileExtNoDot(std::string_view path) {
  std::string ext = ExtractFileExt(path);
  return ext.empty() ? ext : ext.substr(1);
}

// Trailing separators are stripped first, so "C:\" and "C:" are judged alike, and a text of only
// separators counts as empty.
bool IsDriveRootOrEmpty(std::string_view folder) {
  std::string s(folder);
  while (!s.empty() && IsSep(s.back())) s.pop_back();
  if (s.empty()) return true;
  if (s.size() == 2 && s[1] == ':') return true;
  std::string drive = ExtractFileDrive(s);
  // A share root: the trimmed text is exactly its server-and-share drive.
  if (!drive.empty() && drive.size() >= 2 && IsSep(drive[0]) && drive.size() == s.size()) return true;
  // A host root given natively ("/") or as a "\\?\" prefix of a drive root.
  if (s == "/" || s == "\\\\?" || s == "\\\\.") return true;
  // The six-character form "\\?\C:".
  if (s.size() == 6 && IsSep(s[0]) && IsSep(s[1]) && s[2] == '?' && IsSep(s[3]) && s[5] == ':') return true;
  return false;
}

}  // namespace wyx::support
