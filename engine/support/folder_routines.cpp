// Existence tests, folder creation and emptying, temporary and atomically replaced files, and the
// drive's space and attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "platform/win/files.h"

namespace fs = std::filesystem;

namespace wyx::support {

using detail::HasForbiddenCharacters;
using detail::HostEntry;
using detail::ListHost;

namespace {

// Failures of unlink and rmdir are ignored. A subfolder is removed only after it has been emptied,
// and rmdir leaves any folder in which something could not be removed.
void EmptyHost(const fs::path& dir, bool withSubfolders) {
  for (const HostEntry& e : ListHost(dir)) {
    fs::path full = dir / e.name;
    if (e.link) {
      // A link is an entry of its own: removed (a folder link only with subfolders), never
      // followed, so its target stays as it is.
      if (!e.folder || withSubfolders) unlink(full.c_str());
    } else if (e.folder) {
      // Without withSubfolders, subfolders and everything in them stay untouched; only the files
      // directly in dir are removed.
      if (withSubfolders) {
        EmptyHost(full, true);
        rmdir(full.c_str());
      }
    } else {
      unlink(full.c_str());
    }
  }
}

std::string DriveRootOf(const Machine& m, std::string_view path) {
  std::string drive = ExtractFileDrive(path);
  // A path without a drive of its own takes the current folder's drive; the appended backslash
  // makes it that drive's root.
  if (drive.empty()) drive = ExtractFileDrive(m.root.files().CurrentFolder());
  return drive + "\\";
}

}  // namespace

bool WideFileExists(const Machine& m, std::string_view path) {
  auto host = HostPath(m, path);
  // Also false when the path cannot be mapped to the host.
  return host && win::HostFileExists(*host);
}

bool DirExists(const Machine& m, std::string_view path) {
  auto host = HostPath(m, path);
  return host && win::HostDirectoryExists(*host);
}

bool ForceFolders(const Machine& m, std::string_view path) {
  std::string p = win::RemoveBackslash(path);
  // A path that is empty once its trailing backslash is removed gives false.
  if (p.empty()) return false;
  auto host = HostPath(m, p);
  if (!host) return false;
  std::error_code ec;
  fs::create_directories(*host, ec);
  // The result is whether the folder exists afterwards, so a folder that already exists gives
  // true.
  return fs::is_directory(*host, ec);
}

bool EmptyFolder(const Machine& m, std::string_view folder, bool withSubfolders) {
  if (IsDriveRootOrEmpty(folder)) return false;
  auto host = HostPath(m, win::RemoveBackslash(folder));
  // Refused: a path that maps to nothing, to an empty host path, or to a host root.
  if (!host || host->empty() || *host == host->root_path()) return false;
  // "C:\." or "D:\x\.." name a drive root too once mapped: no drive's own folder is emptied.
  const win::FileSystem& files = m.root.files();
  std::error_code ec;
  // If canonicalising host fails, ec stays set, and only the literal comparison with each drive
  // folder guards the loop.
  fs::path real = fs::weakly_canonical(*host, ec);
  for (char letter : files.Drives()) {
    const fs::path& drive = files.DriveFolder(letter);
    if (drive.empty()) continue;
    if (*host == drive || (!ec && real == fs::weakly_canonical(drive, ec))) return false;
  }
  struct stat st;
  // lstat rejects a link to a folder, so a linked folder's target is never emptied.
  if (lstat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;  // missing, a file or a link
  EmptyHost(*host, withSubfolders);
  return true;
}


std::string CreateTempFile(const Machine& m, std::string_view folder, std::string_view prefix) {
  if (folder.empty()) return "";
  std::string dir = win::AddBackslash(folder);
  auto host = HostPath(m, dir);
  if (!host) return "";
  static std::atomic<uint32_t> next{0};
  // The start is 16 bits taken from the process id and a counter that advances by 7919 per call.
  // The loop then tries all 65536 values from there, wrapping around and skipping 0.
  uint32_t start = (uint32_t(getpid()) * 2654435761u + next.fetch_add(7919)) & 0xFFFF;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint32_t n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", n);
    // At most three prefix characters plus four hex digits: prefix "setup" with n 0x1A2B gives
    // "set1A2B.tmp".
    std::string name = std::string(prefix.substr(0, 3)) + hex + ".tmp";
    // O_EXCL fails on an existing name and O_NOFOLLOW on a link. The file is created with mode
    // 0600, closed at once, and returned under its Windows path.
    int fd = open((*host / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return dir + name;
    }
    // EEXIST moves on to the next number; any other error gives up with "".
    if (errno != EEXIST) return "";
  }
  return "";
}

bool WriteFileAtomically(const Machine& m, std::string_view path, std::string_view content) {
  auto host = HostPath(m, path);
  if (!host) return false;
  struct stat st;
  if (lstat(host->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;  // a folder, a link or a device stays as it is
    // An existing file keeps its permission bits, with owner write added.
    return win::ReplaceHostFile(*host, content, (st.st_mode & 07777) | S_IWUSR) == 0;
  }
  return win::ReplaceHostFile(*host, content, win::NewFileMode()) == 0;
}

uint64_t DriveFreeSpace(const Machine& m, std::string_view path) {
  std::string root = DriveRootOf(m, path);
  if (HasForbiddenCharacters(root)) return 0;
  return m.root.files().FreeSpace(root).value_or(0);
}

uint64_t DriveTotalSize(const Machine& m, std::string_view path) {
  auto host = HostPath(m, DriveRootOf(m, path));
  if (!host) return 0;
  struct statvfs s;
  if (statvfs(host->c_str(), &s) != 0) return 0;
  // Total bytes are blocks times fragment size: 1000000 blocks of 4096 bytes give 4096000000.
  return uint64_t(s.f_blocks) * uint64_t(s.f_frsize);
}

int GetScreenDpi(const Machine& m) {
  const win::Profile& p = m.root.profile();
  // Gives -1 unless both dpi and screen width are positive.
  return p.dpi > 0 && p.screen_width > 0 ? p.dpi : -1;
}

int SetNtfsCompression(const Machine& m, std::string_view path, bool on) {
  // Paths with forbidden characters are skipped. The result is 0 either way.
  if (!HasForbiddenCharacters(path)) m.root.files().SetCompressed(RedirectedPath(m, path), on);
  return 0;
}

}  // namespace wyx::support
