// Web addresses of the maker's pages and the build's file version.
#include "statement/core/web_links.h"

#ifndef VTM_FILE_VERSION
// With no stamp from the build, this empty text makes AppFileVersion report kNoVersionInformation
// instead.
#define VTM_FILE_VERSION ""
#endif

namespace vtm::core {

std::string HomePageUrl() { return std::string(kMakerWebAddress) + "/index.html"; }

std::string UpdatePageUrl(std::string_view version) {
  // The version goes through EncodeQueryValue so that a space, an ampersand or an equals sign in
  // it cannot split or end the query value.
  return std::string(kMakerWebAddress) + "/sc/update/update.php?user_version=" + EncodeQueryValue(version);
}

std::string EncodeQueryValue(std::string_view value) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // Reading bytes as unsigned char keeps values above 0x7F positive, so c >> 4 and c & 15 index
  // kHex within range. A multi-byte UTF-8 character becomes one %XX per byte, and a space becomes
  // %20.
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FileVersionText(std::string_view stamp) {
  return stamp.empty() ? std::string(kNoVersionInformation) : std::string(stamp);
}

std::string AppFileVersion() { return FileVersionText(VTM_FILE_VERSION); }

}  // namespace vtm::core
