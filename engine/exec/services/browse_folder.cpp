// The shell's folder browser through the dialogs port.
#include "engine/exec/services/browse_folder.h"

#include "engine/support/file_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// "C:\A\B" lies inside "C:\A" (and "C:\A" itself), not inside "C:\AB"; no letter case.
bool InsideFolder(const std::string& path, const std::string& root) {
  std::string p = win::AddBackslash(path), r = win::AddBackslash(root);
  return p.size() >= r.size() && win::EqualsNoCase(std::string_view(p).substr(0, r.size()), r);
}

std::string WithoutTrailingBackslash(std::string p) {
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  if (p.size() == 2 && p[1] == ':') p += '\\';
  return p;
}

}  // namespace

bool BrowseForFolder(DialogPort& dialogs, const std::string& title, const std::string& root, std::string& path,
                     ui::WindowHandle owner) {
  path.clear();
  auto chosen = dialogs.BrowseForFolder(owner, title, root);
  if (!chosen || chosen->empty()) return false;
  std::string folder = WithoutTrailingBackslash(*chosen);
  if (!root.empty() && !InsideFolder(folder, WithoutTrailingBackslash(root))) return false;
  path = folder;
  return true;
}

}  // namespace wyx::exec
