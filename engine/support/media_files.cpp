// MoveFolderTree and CacheCopyFile over the host's file system.
#include "engine/support/media_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/win/files.h"

namespace wyx::support {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> Host(const Machine& m, std::string_view winPath) {
  auto p = HostPath(m, win::RemoveBackslash(winPath));
  if (!p) return std::nullopt;
  return *p;
}

// Every file (and link that is no folder) under root, relative to it, in a stable order.
// Links to folders are never followed.
bool ListTree(const fs::path& root, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(st)) continue;
    out.push_back(it->path().lexically_relative(root));
  }
  std::sort(out.begin(), out.end());
  return true;
}

// A plain file that can be opened for reading, or a link (moved as a link). Pipes, sockets and
// devices are no media files: never opened (a pipe would block), they fail the move.
bool Readable(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (fs::is_symlink(st)) return true;
  if (!fs::is_regular_file(st)) return false;
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Copies `from` over `to` so that `to` holds the old or the new contents at every moment: a
// file through win::CopyHostFile (its mode kept), a link as a new link beside `to` renamed over
// it (the one case a replacing file cannot write).
bool CopyOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return false;
  if (!fs::is_symlink(st)) return win::CopyHostFile(from, to, static_cast<mode_t>(st.permissions() & fs::perms::mask)) == 0;
  std::string tmp = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  ::close(fd);
  fs::remove(tmp, ec);
  if (!ec) fs::copy_symlink(from, tmp, ec);
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return false;
  }
  return true;
}

// Moves one file over its target: a rename, or a copy and a removal across file systems.
bool MoveOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (!CopyOver(from, to)) return false;
  fs::remove(from, ec);
  return !ec;
}

}  // namespace

bool MoveFolderTree(const Machine& m, std::string_view source, std::string_view destination, bool move) {
  const auto src = Host(m, source), dst = Host(m, destination);
  if (!src || !dst) return false;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(*src, ec))) return true;  // nothing to move
  std::vector<fs::path> files;
  if (!ListTree(*src, files)) return false;
  for (const fs::path& rel : files)
    if (!Readable(*src / rel)) return false;

  // An empty folder in the way counts as no tree: the new one takes its place whole.
  if (fs::is_directory(fs::symlink_status(*dst, ec)) && fs::is_empty(*dst, ec)) fs::remove(*dst, ec);
  if (!fs::exists(fs::symlink_status(*dst, ec))) {
    // A new tree: renamed whole when the file system allows, else built beside and renamed in.
    fs::create_directories(dst->parent_path(), ec);
    if (move) {
      fs::rename(*src, *dst, ec);
      if (!ec) return true;
    }
    std::string staging = dst->string() + ".partXXXXXX";
    if (!::mkdtemp(staging.data())) return false;
    auto fail = [&] {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      return false;
    };
    for (const fs::path& rel : files) {
      const fs::path to = fs::path(staging) / rel;
      fs::create_directories(to.parent_path(), ec);
      if (ec || !CopyOver(*src / rel, to)) return fail();
    }
    fs::permissions(staging, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, ec);
    fs::rename(staging, *dst, ec);
    if (ec) return fail();
  } else {
    for (const fs::path& rel : files) {
      const fs::path to = *dst / rel;
      fs::create_directories(to.parent_path(), ec);
      if (ec) return false;
      if (!(move ? MoveOver(*src / rel, to) : CopyOver(*src / rel, to))) return false;
    }
  }
  if (move) {
    for (int pass = 0; pass < 3; ++pass) EmptyFolder(m, source, true);
    fs::remove(*src, ec);
  }
  return true;
}

bool ReplaceFile(const Machine& m, std::string_view source, std::string_view destination, bool move) {
  const auto src = Host(m, source), dst = Host(m, destination);
  if (!src || !dst) return false;
  return move ? MoveOver(*src, *dst) : CopyOver(*src, *dst);
}

bool CacheCopyFile(const Machine& m, std::string_view source, std::string_view destination, bool compress) {
  if (ExtractFileDrive(destination).empty()) return false;
  const auto src = Host(m, source), dst = Host(m, destination);
  if (!src || !dst) return false;
  std::error_code ec;
  auto size = [&](const fs::path& p) -> std::uintmax_t {
    std::error_code e;
    const std::uintmax_t n = fs::file_size(p, e);
    return e ? 0 : n;
  };
  if (size(*src) == size(*dst)) return true;
  const std::string folder = ExtractFilePath(destination);
  ForceFolders(m, folder);
  SetNtfsCompression(m, folder, compress);
  if (!DirExists(m, folder)) return false;
  return CopyOver(*src, *dst);
}

}  // namespace wyx::support
