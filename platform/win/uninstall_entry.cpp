// The Add or Remove Programs key and the program of an entry's UninstallString.
#include "platform/win/uninstall_entry.h"

namespace wyx::win {

std::string UninstallKey(std::string_view entry) { return kUninstallKey + std::string(entry); }

std::string UninstallProgramPath(std::string s) {
  auto q = s.find('"');
  if (q == std::string::npos) return s;
  s.erase(q, 1);
  auto q2 = s.find('"', q);
  if (q2 != std::string::npos) s.erase(q2);
  return s;
}

}  // namespace wyx::win
