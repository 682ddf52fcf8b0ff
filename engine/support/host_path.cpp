// Mapping a Windows path to the host: the per-thread WOW64 redirection, then the drive map.
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "platform/win/folders.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::support {

using detail::IsSep;

namespace {

// Redirection state of one thread: whether it is switched off, and whether the executor (rather
// than a worker's own per-thread switch) did it.
struct RedirectionState {
  bool off = false;
  bool byExecutor = false;
};
// Each thread has its own state, and a new thread starts with redirection on.
thread_local RedirectionState t_redirection;

// ASCII letters compare without case, and any separator matches any separator. The match must end
// at a component boundary: "C:\Windows\System32x" does not match "C:\Windows\System32". rest keeps
// its leading separator, e.g. "\drivers\etc\hosts".
bool StartsWithFolder(std::string_view path, std::string_view folder, std::string_view& rest) {
  if (path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    char a = path[i], b = folder[i];
    if (IsSep(a) && IsSep(b)) continue;
    if (win::AsciiUpper(a) != win::AsciiUpper(b)) return false;
  }
  if (path.size() > folder.size() && !IsSep(path[folder.size()])) return false;
  rest = path.substr(folder.size());
  return true;
}

// The folders below System32 that Windows leaves unredirected.
bool IsExemptFromRedirection(std::string_view rest) {
  // Tested against rest, so "\drivers\etc\hosts" is exempt but "\drivers\x.sys" is not.
  static const char* const kExempt[] = {"\\catroot", "\\catroot2", "\\driverstore", "\\drivers\\etc",
                                        "\\logfiles", "\\spool"};
  for (const char* e : kExempt) {
    std::string_view tail;
    if (StartsWithFolder(rest, e, tail)) return true;
  }
  return false;
}

}  // namespace

// Characters Windows refuses in a path component (the drive colon and a "\\?\" prefix aside).
bool detail::HasForbiddenCharacters(std::string_view p) {
  std::string_view s = p;
  // A "\\?\" prefix, in either separator, is dropped first, then a drive colon at index 1. So
  // "\\?\C:\a" only has "\a" checked.
  if (s.size() >= 4 && IsSep(s[0]) && IsSep(s[1]) && s[2] == '?' && IsSep(s[3])) s.remove_prefix(4);
  if (s.size() >= 2 && s[1] == ':') s.remove_prefix(2);
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // A control character below 32 counts, and so does any further colon: "C:\a:b" is refused.
    if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return true;
  }
  return false;
}

// --- redirection ---

namespace {
// Switching is possible only for a 64-bit profile whose install platform is not "Win32"; elsewhere
// Disable and Revert do nothing.
bool RedirectionSwitchable(const Machine& m) { return m.root.profile().is_64bit && m.installPlatform != "Win32"; }
}  // namespace

void DisableWow64Redirection(const Machine& m, bool perThread) {
  if (!RedirectionSwitchable(m)) return;
  // An existing switch keeps its owner, so byExecutor records whoever turned redirection off
  // first.
  if (t_redirection.off) return;
  t_redirection.off = true;
  t_redirection.byExecutor = !perThread;
}

void RevertWow64Redirection(const Machine& m, bool perThread) {
  if (!RedirectionSwitchable(m)) return;
  if (!t_redirection.off) return;
  // An executor revert (perThread false) undoes only an executor switch; a per-thread revert
  // undoes either kind.
  if (!perThread && !t_redirection.byExecutor) return;  // a worker's own switch stays
  t_redirection.off = false;
  t_redirection.byExecutor = false;
}

// installPlatform is not consulted, so on a 64-bit profile that cannot switch, redirection stays
// active.
bool Wow64RedirectionActive(const Machine& m) { return m.root.profile().is_64bit && !t_redirection.off; }

std::string RedirectedPath(const Machine& m, std::string_view winPath) {
  if (!Wow64RedirectionActive(m)) return std::string(winPath);
  win::KnownFolders known = win::GetKnownFolders(m.root.profile());
  std::string_view rest;
  // With Windows folder "C:\Windows", "C:\Windows\System32\cmd.exe" becomes
  // "C:\Windows\SysWOW64\cmd.exe", while "C:\Windows\System32\spool\x" is left unchanged.
  if (StartsWithFolder(winPath, known.windows + "\\System32", rest)) {
    if (IsExemptFromRedirection(rest)) return std::string(winPath);
    return known.windows + "\\SysWOW64" + std::string(rest);
  }
  // Sysnative leads back to the real System32.
  if (StartsWithFolder(winPath, known.windows + "\\Sysnative", rest)) return known.windows + "\\System32" + std::string(rest);
  return std::string(winPath);
}

win::Result<fs::path> HostPath(const Machine& m, std::string_view winPath) {
  // Forbidden characters are tested on the path as given, before redirection and the drive map.
  if (detail::HasForbiddenCharacters(winPath))
    return win::Result<fs::path>::Fail("path " + std::string(winPath) + " holds a character Windows forbids");
  return m.root.ToHostPath(RedirectedPath(m, winPath));
}

Wow64RedirectionOff::Wow64RedirectionOff(const Machine& machine, bool perThread)
    : machine_(machine), perThread_(perThread) {
  bool before = t_redirection.off;
  DisableWow64Redirection(machine_, perThread);
  // switched_ is set only when this object turned redirection off, so a guard created while it was
  // already off leaves it off when destroyed.
  switched_ = !before && t_redirection.off;
}

Wow64RedirectionOff::~Wow64RedirectionOff() {
  if (switched_) RevertWow64Redirection(machine_, perThread_);
}

}  // namespace wyx::support
