// The engine's file, path and folder routines over the Windows stand-in's path layer.
#include "engine/support/file_routines.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::support {

namespace {

// Redirection state of one thread: whether it is switched off, and whether the executor (rather
// than a worker's own per-thread switch) did it.
struct RedirectionState {
  // Read by Wow64RedirectionActive; while false, RedirectedPath maps System32 paths for this
  // thread.
  bool off = false;
  // Lets an executor-side Revert (perThread false) tell its own switch apart from one a worker
  // made for itself.
  bool byExecutor = false;
};
// Being thread_local, every thread starts with off false, which means redirection is on.
thread_local RedirectionState t_redirection;

// These are the characters that end the folder part for ExtractFilePath and ExtractFileName; IsSep
// accepts both slash kinds wherever separators are compared.
bool IsDelim(char c) { return c == '\\' || c == ':'; }
bool IsSep(char c) { return c == '\\' || c == '/'; }

// Scans from the end of the path. For "C:\a\b.txt" it returns 4, so the folder part is "C:\a\" and
// the name is "b.txt"; for "C:x" it returns 1.
size_t LastDelim(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i)
    if (IsDelim(p[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Characters Windows refuses in a path component (the drive colon and a "\\?\" prefix aside).
bool HasForbiddenCharacters(std::string_view p) {
  std::string_view s = p;
  // A leading "\\?\" is dropped first so that its "?" is not counted; "\\?\C:\x" ends up checked
  // as "\x".
  if (s.size() >= 4 && IsSep(s[0]) && IsSep(s[1]) && s[2] == '?' && IsSep(s[3])) s.remove_prefix(4);
  if (s.size() >= 2 && s[1] == ':') s.remove_prefix(2);
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return true;
  }
  return false;
}

// The comparison ignores ASCII letter case and treats any separator as equal to any other. The
// next character after the folder must be a separator or the end, so "...\System32x" does not
// match "...\System32". On a match, rest keeps its leading separator or is empty.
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
  // Each entry starts with "\" because rest keeps its separator. The boundary test means
  // "\catroot" does not swallow "\catroot2". For example, rest "\drivers\etc\hosts" is exempt,
  // while "\drivers\x" is not.
  static const char* const kExempt[] = {"\\catroot", "\\catroot2", "\\driverstore", "\\drivers\\etc",
                                        "\\logfiles", "\\spool"};
  for (const char* e : kExempt) {
    std::string_view tail;
    if (StartsWithFolder(rest, e, tail)) return true;
  }
  return false;
}

struct HostEntry {
  std::string name;
  bool folder = false;  // a folder, or a link to one
  bool link = false;    // a symbolic link (of any target)
};

// The entries of a host folder in listing order; links are reported, never followed into.
std::vector<HostEntry> ListHost(const fs::path& dir) {
  // Names are gathered and sorted case-insensitively before any stat call. A folder that cannot be
  // opened gives an empty listing.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
  }
  win::SortNoCase(names);
  std::vector<HostEntry> out;
  out.reserve(names.size());
  for (std::string& n : names) {
    fs::path full = dir / n;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;  // vanished meanwhile
    HostEntry e;
    e.link = S_ISLNK(st.st_mode);
    if (e.link) {
      struct stat target;
      // For a link, stat follows the target, so a link to a folder counts as a folder. A broken
      // link counts as neither a folder nor unreadable; it is kept as a file entry.
      e.folder = stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    } else {
      e.folder = S_ISDIR(st.st_mode);
    }
    e.name = std::move(n);
    out.push_back(std::move(e));
  }
  return out;
}

// The host folder of a search's folder part ("" is the current folder).
std::optional<fs::path> SearchFolder(const Machine& m, const std::string& folder) {
  // HostPath applies the calling thread's redirection before the drive map.
  auto host = HostPath(m, folder.empty() ? m.root.files().CurrentFolder() : folder);
  if (!host) return std::nullopt;
  return *host;
}

// Folders are emptied before rmdir because rmdir removes only empty folders. No return value of
// unlink or rmdir is checked.
void EmptyHost(const fs::path& dir, bool withSubfolders) {
  for (const HostEntry& e : ListHost(dir)) {
    fs::path full = dir / e.name;
    if (e.link) {
      // A link is an entry of its own: removed (a folder link only with subfolders), never
      // followed, so its target stays as it is.
      if (!e.folder || withSubfolders) unlink(full.c_str());
    } else if (e.folder) {
      if (withSubfolders) {
        EmptyHost(full, true);
        rmdir(full.c_str());
      }
    } else {
      unlink(full.c_str());
    }
  }
}

void FindFilesImpl(const Machine& m, const std::string& pattern, bool recursive, std::vector<std::string>& out) {
  // "C:\d\*.txt" splits into folder "C:\d\" and mask "*.txt".
  std::string folder = ExtractFilePath(pattern);
  std::string mask = ExtractFileName(pattern);
  // A bare drive such as "C:*.txt" gets a backslash, so its root "C:\" is searched.
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  auto dir = SearchFolder(m, folder);
  if (!dir) return;
  std::vector<HostEntry> entries = ListHost(*dir);
  // Subfolders are searched first, each with the same mask (for example "C:\d\s\*.txt"), and only
  // then the folder's own files. Folder links are skipped.
  if (recursive)
    for (const HostEntry& e : entries)
      if (e.folder && !e.link) FindFilesImpl(m, folder + e.name + "\\" + mask, true, out);
  for (const HostEntry& e : entries)
    if (!e.folder && win::MatchWildcard(mask, e.name)) out.push_back(folder + e.name);
}

void ListFoldersImpl(const Machine& m, const std::string& folder, bool recursive, std::vector<std::string>& out,
                     std::vector<bool>* isLink) {
  // The backslash lets names be appended directly. The pushed paths therefore carry none at their
  // end.
  std::string f = AddBackslash(folder);
  auto dir = SearchFolder(m, f);
  if (!dir) return;
  for (const HostEntry& e : ListHost(*dir)) {
    if (!e.folder) continue;
    // The recursion runs before the push, so a subfolder follows everything below it. A folder
    // link is listed but never descended into.
    if (recursive && !e.link) ListFoldersImpl(m, f + e.name, true, out, isLink);
    out.push_back(f + e.name);
    // When given, isLink grows in step with out, one flag for each listed folder.
    if (isLink) isLink->push_back(e.link);
  }
}

void ListFilesImpl(const Machine& m, const std::string& pattern, bool recursive, std::vector<std::string>& out) {
  std::string folder = ExtractFilePath(pattern);
  std::string mask = ExtractFileName(pattern);
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  if (recursive) {
    std::vector<std::string> subs;
    std::vector<bool> links;
    // A flat listing with link flags. Each subfolder path lacks the trailing backslash, so one is
    // added before the mask.
    ListFoldersImpl(m, folder, false, subs, &links);
    for (size_t i = 0; i < subs.size(); ++i)
      if (!links[i]) ListFilesImpl(m, subs[i] + "\\" + mask, true, out);
  }
  auto dir = SearchFolder(m, folder);
  if (!dir) return;
  for (const HostEntry& e : ListHost(*dir))
    if (!e.folder && win::MatchWildcard(mask, e.name)) out.push_back(folder + e.name);
}

// Returns false when asked to stop.
void FindAllImpl(const Machine& m, const std::string& pattern, bool recursive, bool listFolders,
                 const SearchProgress* progress, std::vector<std::string>& out) {
  auto stopped = [&] { return progress && progress->stop && progress->stop(); };
  if (progress) {
    int own = 0;
    // Without a shared counter each call ticks its own local zero. A search without one therefore
    // always reports position 1.
    int& counter = progress->counter ? *progress->counter : own;
    // The counter wraps after 100: a counter at 100 moves to 0. Every recursive call also advances
    // it.
    counter = (counter + 1) % 101;
    if (progress->report) progress->report("$IGNORE$", counter);
  }
  std::string folder = ExtractFilePath(pattern);
  std::string mask = ExtractFileName(pattern);
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  auto dir = SearchFolder(m, folder);
  if (!dir) return;
  std::vector<HostEntry> entries = ListHost(*dir);
  for (const HostEntry& e : entries) {
    if (!e.folder) continue;
    if (recursive && !e.link) {
      FindAllImpl(m, folder + e.name + "\\" + mask, true, listFolders, progress, out);
      // Stop is checked after each subfolder. Returning here leaves out this level's remaining
      // folders and all of its files.
      if (stopped()) return;
    }
    if (listFolders) out.push_back(folder + e.name);
  }
  for (const HostEntry& e : entries) {
    if (e.folder || !win::MatchWildcard(mask, e.name)) continue;
    if (progress && progress->report) progress->report(folder + e.name, -1);
    out.push_back(folder + e.name);
    if (stopped()) return;
  }
}

constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

// One trailing NUL is dropped, then the text is split at each NUL. "a\0\0b\0\0" gives a, "", b, so
// empty items (empty rename targets) survive.
std::vector<std::string> SplitMultiSzRaw(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  if (!s.empty() && s.back() == '\0') s.pop_back();  // the list's closing NUL
  std::vector<std::string> items;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\0', start);
    if (end == std::string::npos) end = s.size();
    items.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

// --- path texts ---

std::string AddBackslash(std::string_view path) { return win::WithBackslash(path); }

std::string RemoveBackslash(std::string_view path) { return win::WithoutBackslash(path); }

std::string ExtractFilePath(std::string_view path) {
  size_t i = LastDelim(path);
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t i = LastDelim(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ExtractFileDrive(std::string_view path) {
  // A drive letter form "C:..." yields "C:".
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    // "\\server\share": up to the separator after the share name.
    size_t server = path.find_first_of("\\/", 2);
    // A third separator right after the leading pair (an empty server name) gives no drive.
    if (server == std::string_view::npos || server == 2) return "";
    size_t share = path.find_first_of("\\/", server + 1);
    if (share == server + 1) return "";
    // "\\srv\share\x" gives "\\srv\share". Without a separator after the share name, the whole
    // text is the drive.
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

bool IsDriveRootOrEmpty(std::string_view folder) {
  std::string s(folder);
  while (!s.empty() && IsSep(s.back())) s.pop_back();
  if (s.empty()) return true;
  if (s.size() == 2 && s[1] == ':') return true;
  std::string drive = ExtractFileDrive(s);
  // A UNC text that is nothing but its server and share, such as "\\srv\share\", counts as a root.
  if (!drive.empty() && drive.size() >= 2 && IsSep(drive[0]) && drive.size() == s.size()) return true;
  // A host root given natively ("/") or as a "\\?\" prefix of a drive root.
  if (s == "/" || s == "\\\\?" || s == "\\\\.") return true;
  // This is a drive root behind the "\\?\" prefix, such as "\\?\C:" left after "\\?\C:\" was
  // stripped.
  if (s.size() == 6 && IsSep(s[0]) && IsSep(s[1]) && s[2] == '?' && IsSep(s[3]) && s[5] == ':') return true;
  return false;
}

// --- redirection ---

namespace {
// Disable and Revert act only on a 64-bit profile whose install platform is not "Win32".
bool RedirectionSwitchable(const Machine& m) { return m.root.profile().is_64bit && m.installPlatform != "Win32"; }
}  // namespace

void DisableWow64Redirection(const Machine& m, bool perThread) {
  if (!RedirectionSwitchable(m)) return;
  // A second Disable leaves byExecutor as the first caller set it.
  if (t_redirection.off) return;
  t_redirection.off = true;
  t_redirection.byExecutor = !perThread;
}

void RevertWow64Redirection(const Machine& m, bool perThread) {
  if (!RedirectionSwitchable(m)) return;
  // A worker's Revert (perThread true) clears a switch made by either side; the executor's clears
  // only its own.
  if (!t_redirection.off) return;
  if (!perThread && !t_redirection.byExecutor) return;  // a worker's own switch stays
  t_redirection.off = false;
  t_redirection.byExecutor = false;
}

// The platform is not consulted here. With a "Win32" platform on a 64-bit profile, Disable never
// sets off, so redirection stays active.
bool Wow64RedirectionActive(const Machine& m) { return m.root.profile().is_64bit && !t_redirection.off; }

std::string RedirectedPath(const Machine& m, std::string_view winPath) {
  if (!Wow64RedirectionActive(m)) return std::string(winPath);
  win::KnownFolders known = win::GetKnownFolders(m.root.profile());
  std::string_view rest;
  // With Windows folder W, W\System32\a.dll becomes W\SysWOW64\a.dll, unless it lies below one of
  // the exempt folders.
  if (StartsWithFolder(winPath, known.windows + "\\System32", rest)) {
    if (IsExemptFromRedirection(rest)) return std::string(winPath);
    return known.windows + "\\SysWOW64" + std::string(rest);
  }
  // The reverse alias: W\Sysnative\a.dll reaches W\System32\a.dll, and only while redirection is
  // active.
  if (StartsWithFolder(winPath, known.windows + "\\Sysnative", rest)) return known.windows + "\\System32" + std::string(rest);
  return std::string(winPath);
}

win::Result<fs::path> HostPath(const Machine& m, std::string_view winPath) {
  // The characters are rejected before any mapping, so such a path never reaches the host.
  if (HasForbiddenCharacters(winPath))
    return win::Result<fs::path>::Fail("path " + std::string(winPath) + " holds a character Windows forbids");
  return m.root.ToHostPath(RedirectedPath(m, winPath));
}

Wow64RedirectionOff::Wow64RedirectionOff(const Machine& machine, bool perThread)
    : machine_(machine), perThread_(perThread) {
  bool before = t_redirection.off;
  DisableWow64Redirection(machine_, perThread);
  // switched_ is true only if this object itself turned redirection off. An object made while it
  // was already off, or where it cannot be switched, reverts nothing.
  switched_ = !before && t_redirection.off;
}

Wow64RedirectionOff::~Wow64RedirectionOff() {
  if (switched_) RevertWow64Redirection(machine_, perThread_);
}

// --- existence and folders ---

bool FileExists(const Machine& m, std::string_view path) {
  auto host = HostPath(m, path);
  if (!host) return false;
  struct stat st;
  // stat follows links, so a link to a file counts as a file; a broken link counts as neither.
  return stat(host->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool WideFileExists(const Machine& m, std::string_view path) { return FileExists(m, path); }

bool DirExists(const Machine& m, std::string_view path) {
  auto host = HostPath(m, path);
  if (!host) return false;
  struct stat st;
  return stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(const Machine& m, std::string_view path) {
  std::string p = RemoveBackslash(path);
  if (p.empty()) return false;
  auto host = HostPath(m, p);
  if (!host) return false;
  std::error_code ec;
  // Errors from create_directories are ignored. The result is whether a folder stands there
  // afterwards, so an existing folder gives true.
  fs::create_directories(*host, ec);
  return fs::is_directory(*host, ec);
}

bool EmptyFolder(const Machine& m, std::string_view folder, bool withSubfolders) {
  if (IsDriveRootOrEmpty(folder)) return false;
  auto host = HostPath(m, RemoveBackslash(folder));
  // The host's own root "/" is refused as well.
  if (!host || host->empty() || *host == host->root_path()) return false;
  // "C:\." or "D:\x\.." name a drive root too once mapped: no drive's own folder is emptied.
  const win::FileSystem& files = m.root.files();
  std::error_code ec;
  // weakly_canonical resolves "." and ".." parts and links, so a path that reaches a drive folder
  // by another spelling is still caught.
  fs::path real = fs::weakly_canonical(*host, ec);
  for (char letter : files.Drives()) {
    const fs::path& drive = files.DriveFolder(letter);
    if (drive.empty()) continue;
    if (*host == drive || (!ec && real == fs::weakly_canonical(drive, ec))) return false;
  }
  struct stat st;
  // lstat is used so that a folder link is refused rather than its target emptied.
  if (lstat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;  // missing, a file or a link
  EmptyHost(*host, withSubfolders);
  return true;
}

bool DeleteFileAtReboot(const Machine& m, std::string_view file) {
  win::Root& root = m.root;
  if (file.empty() || HasForbiddenCharacters(file)) return false;
  if (root.profile().IsNT()) {
    try {
      win::Registry& reg = root.registry();
      // The read of the old list and the write of the new one run inside a single reg.Transaction
      // call. Any exception makes the result false.
      reg.Transaction([&] {
        auto old = reg.GetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue);
        std::vector<std::string> items;
        // An old value of any other type is replaced, not extended.
        if (old && old->type == win::REG_MULTI_SZ) items = SplitMultiSzRaw(old->data);
        items.push_back("\\??\\" + std::string(file));
        items.emplace_back();
        std::vector<uint8_t> data;
        for (const std::string& it : items) {
          data.insert(data.end(), it.begin(), it.end());
          data.push_back(0);
        }
        data.push_back(0);
        reg.SetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue,
                     win::RegValue::Raw(win::REG_MULTI_SZ, std::move(data)));
      });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Windows 9x: wininit.ini, key NUL of [Rename] (the short path is the long path here).
  win::KnownFolders known = win::GetKnownFolders(root.profile());
  auto host = root.ToHostPath(known.windows + "\\wininit.ini");
  if (!host) return false;
  std::string text;
  {
    std::ifstream in(*host, std::ios::binary);
    // A missing wininit.ini reads as empty text, which leads to a new [Rename] section.
    if (in) text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> lines;
  {
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
  }
  const std::string entry = "NUL=" + std::string(file);
  bool inRename = false, done = false;
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string_view t = win::Trim(lines[i]);
    if (!t.empty() && t.front() == '[') {
      // The next section header ends the [Rename] section.
      if (inRename) break;
      inRename = win::EqualsNoCase(t, "[Rename]");
      if (inRename) insertAt = i + 1;
      continue;
    }
    if (!inRename) continue;
    size_t eq = t.find('=');
    if (eq != std::string_view::npos && win::EqualsNoCase(win::Trim(t.substr(0, eq)), "NUL")) {
      // An existing NUL key is overwritten, so the section holds one NUL entry and a previously
      // queued file is replaced.
      lines[i] = entry;
      done = true;
    } else if (!t.empty()) {
      // New entries go after the last non-empty line of the section. "[Rename]", "A=B", "", "[X]"
      // gives insertAt 2, placing NUL= before the blank line.
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (insertAt == std::string::npos) {
      lines.push_back("[Rename]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + long(insertAt), entry);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  struct stat st;
  // An existing file keeps its permission bits plus the owner's write bit. A new one gets
  // win::NewFileMode().
  return win::ReplaceHostFile(*host, out, stat(host->c_str(), &st) == 0 ? (st.st_mode & 07777) | S_IWUSR : win::NewFileMode()) == 0;
}

std::vector<std::pair<std::string, std::string>> PendingFileRenameOperations(const Machine& m) {
  std::vector<std::pair<std::string, std::string>> out;
  try {
    auto v = m.root.registry().GetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue);
    if (!v || v->type != win::REG_MULTI_SZ) return out;
    std::vector<std::string> items = SplitMultiSzRaw(v->data);
    // Items are paired in order. With an odd count, the last item gets an empty target. A registry
    // exception leaves the list empty.
    for (size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i], items[i + 1]);
    if (items.size() % 2) out.emplace_back(items.back(), "");
  } catch (const std::exception&) {
  }
  return out;
}

namespace {
std::string DriveRootOf(const Machine& m, std::string_view path) {
  std::string drive = ExtractFileDrive(path);
  // A path without a drive uses the current folder's drive. "C:" or "\\srv\share" then gains a
  // backslash.
  if (drive.empty()) drive = ExtractFileDrive(m.root.files().CurrentFolder());
  return drive + "\\";
}
}  // namespace

std::string CreateTempFile(const Machine& m, std::string_view folder, std::string_view prefix) {
  if (folder.empty()) return "";
  std::string dir = AddBackslash(folder);
  auto host = HostPath(m, dir);
  if (!host) return "";
  static std::atomic<uint32_t> next{0};
  // The process id is mixed with a process-wide counter stepped per call, so callers start at
  // different 16-bit numbers. The loop then walks all 65536 values from there.
  uint32_t start = (uint32_t(getpid()) * 2654435761u + next.fetch_add(7919)) & 0xFFFF;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint32_t n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", n);
    // Up to three characters of the prefix are kept: prefix "wyx" with n 0x1A2B gives
    // "wyx1A2B.tmp".
    std::string name = std::string(prefix.substr(0, 3)) + hex + ".tmp";
    // O_EXCL creates only a name not yet taken, and O_NOFOLLOW refuses a link in its place.
    int fd = open((*host / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return dir + name;
    }
    // Only a taken name moves on to the next number; any other error ends the search with "".
    if (errno != EEXIST) return "";
  }
  return "";
}

bool WriteFileAtomically(const Machine& m, std::string_view path, std::string_view content) {
  auto host = HostPath(m, path);
  if (!host) return false;
  struct stat st;
  if (lstat(host->c_str(), &st) == 0) {
    // lstat makes sure a link is refused, not written through.
    if (!S_ISREG(st.st_mode)) return false;  // a folder, a link or a device stays as it is
    return win::ReplaceHostFile(*host, content, (st.st_mode & 07777) | S_IWUSR) == 0;
  }
  return win::ReplaceHostFile(*host, content, win::NewFileMode()) == 0;
}

uint64_t DriveFreeSpace(const Machine& m, std::string_view path) {
  std::string root = DriveRootOf(m, path);
  if (HasForbiddenCharacters(root)) return 0;
  // The free space is asked of the file system by Windows root, not through HostPath; an unknown
  // value is 0.
  return m.root.files().FreeSpace(root).value_or(0);
}

uint64_t DriveTotalSize(const Machine& m, std::string_view path) {
  auto host = HostPath(m, DriveRootOf(m, path));
  if (!host) return 0;
  struct statvfs s;
  if (statvfs(host->c_str(), &s) != 0) return 0;
  // The total is blocks times fragment size, so 1000 blocks of 4096 bytes give 4096000.
  return uint64_t(s.f_blocks) * uint64_t(s.f_frsize);
}

int GetScreenDpi(const Machine& m) {
  const win::Profile& p = m.root.profile();
  // Both a positive dpi and a positive screen width are required; otherwise the result is -1.
  return p.dpi > 0 && p.screen_width > 0 ? p.dpi : -1;
}

int SetNtfsCompression(const Machine& m, std::string_view path, bool on) {
  // Redirection applies to the path, but any failure of SetCompressed is dropped and 0 is returned
  // regardless.
  if (!HasForbiddenCharacters(path)) m.root.files().SetCompressed(RedirectedPath(m, path), on);
  return 0;
}

// --- searches ---

std::vector<std::string> FindFiles(const Machine& m, std::string_view pathWithMask, bool recursive) {
  std::vector<std::string> out;
  FindFilesImpl(m, std::string(pathWithMask), recursive, out);
  return out;
}

std::vector<std::string> FindFilesWide(const Machine& m, std::string_view pathWithMask, bool recursive) {
  return FindFiles(m, pathWithMask, recursive);
}

std::vector<std::string> ListFolders(const Machine& m, std::string_view folder, bool recursive) {
  std::vector<std::string> out;
  ListFoldersImpl(m, std::string(folder), recursive, out, nullptr);
  return out;
}

std::vector<std::string> ListFiles(const Machine& m, std::string_view pathWithMask, bool recursive) {
  std::vector<std::string> out;
  ListFilesImpl(m, std::string(pathWithMask), recursive, out);
  return out;
}

std::vector<std::string> FindAllFiles(const Machine& m, std::string_view pathWithMask, bool recursive,
                                      bool listFolders, const SearchProgress& progress) {
  std::vector<std::string> out;
  FindAllImpl(m, std::string(pathWithMask), recursive, listFolders, &progress, out);
  return out;
}

std::vector<std::string> FindAllFilesQuiet(const Machine& m, std::string_view pathWithMask, bool recursive,
                                           bool listFolders) {
  std::vector<std::string> out;
  FindAllImpl(m, std::string(pathWithMask), recursive, listFolders, nullptr, out);
  return out;
}

// --- program and shell paths ---

std::string ParamStrEx(const Machine& m, const std::vector<std::string>& arguments, int index) {
  if (index == 0) {
    std::error_code ec;
    // When the executable link cannot be read, index 0 falls back to arguments[0] below.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return m.root.ToWindowsPath(self);
  }
  // Negative indexes and indexes past the end give "".
  if (index < 0 || size_t(index) >= arguments.size()) return "";
  return arguments[size_t(index)];
}

bool GetSpecialFolderPath(const Machine& m, int csidl, std::string& path) {
  path = m.root.GetSpecialFolder(csidl);
  return !path.empty();
}

std::string GetLongPathWide(const Machine& m, std::string_view path, bool nameOnly) {
  auto host = HostPath(m, path);
  if (!host) return "";
  struct stat st;
  // lstat counts a broken link as existing. ToWindowsPath of the host path then supplies each
  // component as it is on disk.
  if (lstat(host->c_str(), &st) != 0) return "";
  std::string longPath = m.root.ToWindowsPath(*host);
  return nameOnly ? ExtractFileName(longPath) : longPath;
}

std::u16string AnsiToWideCP(std::string_view text, unsigned codePage) {
  std::string from = (codePage == 0 || codePage == 65001) ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", from.c_str());
  if (cd == iconv_t(-1)) return u"";
  std::string in(text);
  // The output buffer reserves four bytes per input byte, plus four.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Any conversion error, such as invalid or incomplete input, gives "" rather than a partial
  // text.
  if (r == size_t(-1)) return u"";
  size_t bytes = out.size() - ol;
  std::u16string w(bytes / 2, u'\0');
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = char16_t(uint8_t(out[2 * i]) | (uint16_t(uint8_t(out[2 * i + 1])) << 8));
  return w;
}

}  // namespace wyx::support
