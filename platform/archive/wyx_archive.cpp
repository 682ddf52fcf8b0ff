// The exports of wyx.lib: listing and extraction over libarchive, with the 7z program for
// encrypted 7z archives; every entry is written through SafeTree so nothing leaves the target.
#include "platform/archive/wyx_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <cstddef>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/archive/archive_index.h"
#include "platform/archive/name_locale.h"
#include "platform/archive/safe_tree.h"
#include "platform/archive/sevenzip_tool.h"
#include "platform/win/files.h"

#define WYX_EXPORT extern "C" __attribute__((visibility("default")))

struct WyxArchiveList {
  std::vector<std::string> paths;
  std::vector<TSZW_ARCHIVEENTRY> entries;
};

static_assert(sizeof(TSZW_ARCHIVEENTRY) == 48);
static_assert(offsetof(TSZW_ARCHIVEENTRY, size) == 8);
static_assert(offsetof(TSZW_ARCHIVEENTRY, packed_size) == 16);
static_assert(offsetof(TSZW_ARCHIVEENTRY, mtime) == 32);
static_assert(offsetof(TSZW_ARCHIVEENTRY, attributes) == 40);

namespace wyx::archive {
namespace {

thread_local int32_t t_lastError = 0;

std::mutex g_listsMutex;
std::unordered_set<WyxArchiveList*> g_lists;

// Reads of 64 KiB: system calls then cost nothing next to decompression, and the buffer stays
// small enough for the allocator to keep at hand (a megabyte was mapped anew for every open).
constexpr size_t kReadBlock = 64 << 10;
// Inside a file the progress is reported every hundredth of the archive's data, at least every
// 8 MB and at most every 64 KB, so one large file's progress moves as it is written.
std::uint64_t ProgressStep(std::uint64_t total) {
  return std::clamp<std::uint64_t>(total / 100, std::uint64_t{64} << 10, std::uint64_t{8} << 20);
}

struct Entry {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t mtime = 0;
  std::uint32_t attributes = 0;
};

// The passwords of one call: the given one, then whatever the callback answers.
struct Passwords {
  std::string given;
  WyxPasswordCallback callback = nullptr;
  void* context = nullptr;
  int asked = 0;
  std::string last;

  // The next password from the callback, or false when it has none (at most 8 asks a call).
  bool Ask(std::string& out) {
    if (!callback || asked >= 8) return false;
    ++asked;
    char buffer[WYX_PASSWORD_BUFFER_SIZE] = {};
    if (CallInCallerLocale(callback, buffer, WYX_PASSWORD_BUFFER_SIZE, context) == 0) return false;
    buffer[WYX_PASSWORD_BUFFER_SIZE - 1] = '\0';
    out = buffer;
    std::memset(buffer, 0, sizeof buffer);
    return true;
  }
  // The one password the 7z program gets: the given one, else the callback's first answer.
  std::string ForTool() {
    if (!given.empty()) return given;
    std::string p;
    if (!toolAsked_) {
      toolAsked_ = true;
      if (Ask(p)) toolPassword_ = p;
    }
    return toolPassword_;
  }

 private:
  bool toolAsked_ = false;
  std::string toolPassword_;
};

const char* PassphraseCallback(struct archive*, void* data) {
  auto* p = static_cast<Passwords*>(data);
  if (!p->Ask(p->last)) return nullptr;
  return p->last.c_str();
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ArchiveCloser>;

Reader OpenReader(const std::string& path, Passwords& pw) {
  Reader a(archive_read_new());
  if (!a) return a;
  // Only real archive formats: no "mtree" (its entries name host files), no "raw", no "empty";
  // no "xar" either, whose XML reader would bring the XML and Unicode libraries into every start.
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_cpio(a.get());
  archive_read_support_format_cab(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_iso9660(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_ar(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_filter_lzma(a.get());
  archive_read_support_filter_zstd(a.get());
  archive_read_support_filter_lz4(a.get());
  archive_read_support_filter_compress(a.get());
  if (!pw.given.empty()) archive_read_add_passphrase(a.get(), pw.given.c_str());
  archive_read_set_passphrase_callback(a.get(), &pw, PassphraseCallback);
  if (archive_read_open_filename(a.get(), path.c_str(), kReadBlock) != ARCHIVE_OK) {
    // Keep the reader so the caller can ask whether encryption was the reason.
    return Reader(a.release());
  }
  return a;
}

std::string EntryPath(struct archive_entry* e) {
  const char* p = archive_entry_pathname_utf8(e);
  if (!p) p = archive_entry_pathname(e);
  return p ? p : "";
}

std::uint64_t FileTime(time_t sec, long nsec) {
  const long long s = static_cast<long long>(sec) + 11644473600LL;
  if (s < 0) return 0;
  return static_cast<std::uint64_t>(s) * 10000000ull + static_cast<std::uint64_t>(nsec / 100);
}

bool LooksEncrypted(struct archive* a) {
  if (archive_read_has_encrypted_entries(a) > 0) return true;
  const char* msg = archive_error_string(a);
  return msg && std::strstr(msg, "ncrypt") != nullptr;
}

enum class Backend { LibArchive, Tool };

// Lists the archive into `out` and tells which reader can extract it. 0 or an error code.
int32_t ListEntries(const std::string& path, Passwords& pw, std::vector<Entry>& out, Backend& backend) {
  out.clear();
  backend = Backend::LibArchive;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? WYX_ARCHIVE_NOT_FOUND : WYX_ARCHIVE_CANNOT_OPEN;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return WYX_ARCHIVE_CANNOT_OPEN;
  const bool sevenZip = IsSevenZipFile(path);
  bool needTool = false;
  {
    Reader a = OpenReader(path, pw);
    if (!a) return WYX_ARCHIVE_CANNOT_OPEN;
    struct archive_entry* e = nullptr;
    for (;;) {
      int r = archive_read_next_header(a.get(), &e);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) {
        if (sevenZip && LooksEncrypted(a.get())) {
          needTool = true;
          break;
        }
        return WYX_ARCHIVE_CANNOT_OPEN;
      }
      if (sevenZip && archive_entry_is_encrypted(e)) {
        needTool = true;
        break;
      }
      Entry x;
      x.path = EntryPath(e);
      // Folders come as "name/"; the listing names them without the separator.
      while (x.path.size() > 1 && x.path.back() == '/') x.path.pop_back();
      x.size = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e))) : 0;
      x.mtime = archive_entry_mtime_is_set(e) ? FileTime(archive_entry_mtime(e), archive_entry_mtime_nsec(e)) : 0;
      const auto type = archive_entry_filetype(e);
      if (type == AE_IFDIR) x.attributes = WYX_ATTR_DIRECTORY;
      else if (type == AE_IFLNK) x.attributes = WYX_ATTR_ARCHIVE | WYX_ATTR_REPARSE_POINT;
      else x.attributes = WYX_ATTR_ARCHIVE;
      if (type != AE_IFDIR && (archive_entry_perm(e) & 0222) == 0 && archive_entry_mode(e) != 0) x.attributes |= WYX_ATTR_READONLY;
      out.push_back(std::move(x));
    }
  }
  if (!needTool) return WYX_ARCHIVE_OK;
  out.clear();
  backend = Backend::Tool;
  std::vector<ToolEntry> tool;
  switch (SevenZipList(path, pw.ForTool(), tool)) {
    case ToolResult::Ok: break;
    case ToolResult::Missing: return WYX_ARCHIVE_TOOL_FAILED;
    default: return WYX_ARCHIVE_CANNOT_OPEN;
  }
  for (const auto& t : tool) {
    Entry x;
    x.path = t.path;
    x.size = t.size;
    x.packedSize = t.packedSize;
    x.mtime = t.mtime;
    x.attributes = t.directory ? WYX_ATTR_DIRECTORY : WYX_ATTR_ARCHIVE | (t.link ? WYX_ATTR_REPARSE_POINT : 0u);
    out.push_back(std::move(x));
  }
  return WYX_ARCHIVE_OK;
}

std::string Join(const std::vector<std::string>& c) {
  std::string s;
  for (const auto& p : c) {
    if (!s.empty()) s += '/';
    s += p;
  }
  return s;
}

// One extraction: the selection, the destination tree, the callbacks and the first failure.
class Extraction {
 public:
  Extraction(SafeTree& tree, bool junk, WyxProgressCallback progress, WyxEntryErrorCallback onError,
             WyxOverwriteQueryCallback query, void* context)
      : tree_(tree), junk_(junk), progress_(progress), onError_(onError), query_(query), context_(context) {}

  std::uint64_t total = 0;
  std::uint64_t done = 0;
  int32_t firstError = 0;
  bool stop = false;

  bool Progress(const std::string& name) {
    if (progress_ && CallInCallerLocale(progress_, name.c_str(), done, total, context_) == 0) {
      Stop(WYX_ARCHIVE_CANCELLED);
      return false;
    }
    return true;
  }
  void Stop(int32_t code) {
    if (!firstError) firstError = code;
    stop = true;
  }
  void EntryFailed(std::uint32_t index, int32_t code) {
    if (!firstError) firstError = code;
    if (onError_ && CallInCallerLocale(onError_, index, static_cast<std::uint32_t>(code), context_) == 0) stop = true;
  }

  // Where the entry goes: false (already reported) when it must not be written.
  bool Target(std::uint32_t index, const std::string& path, bool directory, std::vector<std::string>& comps) {
    if (!SplitEntryPath(path, comps)) {
      EntryFailed(index, WYX_ARCHIVE_UNSAFE_ENTRY);
      return false;
    }
    if (junk_) {
      if (directory) return false;
      comps = {comps.back()};
    }
    return true;
  }

  int ParentOf(std::uint32_t index, const std::vector<std::string>& comps) {
    errno = 0;
    int fd = tree_.Parent(comps, true);
    if (fd < 0) EntryFailed(index, errno == ELOOP || errno == ENOTDIR ? WYX_ARCHIVE_UNSAFE_ENTRY : WYX_ARCHIVE_WRITE_FAILED);
    return fd;
  }

  // Asks whether an existing name may be replaced. False: keep it (or a failure was reported).
  bool MayReplace(std::uint32_t index, int parent, const std::vector<std::string>& comps,
                  const std::string& entryPath, std::uint64_t size, std::uint64_t mtime) {
    struct stat st{};
    if (::fstatat(parent, comps.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
      EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
      return false;
    }
    if (overwriteAll_ || !query_) return true;
    if (skipAll_) return false;
    const std::string existing = tree_.Root() + "/" + Join(comps);
    const int32_t answer =
        CallInCallerLocale(query_, existing.c_str(), static_cast<std::uint64_t>(st.st_size),
                           FileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), entryPath.c_str(), size, mtime, context_);
    switch (answer) {
      case WYX_QUERY_OVERWRITE: return true;
      case WYX_QUERY_OVERWRITE_ALL: overwriteAll_ = true; return true;
      case WYX_QUERY_SKIP_ALL: skipAll_ = true; return false;
      case WYX_QUERY_SKIP: return false;
      default: Stop(WYX_ARCHIVE_CANCELLED); return false;
    }
  }

  void MakeLink(std::uint32_t index, const std::vector<std::string>& comps, const std::string& path,
                const std::string& target, std::uint64_t mtime) {
    // The text alone is not enough: a link met on the way leads elsewhere than its name says,
    // so the link is stored as the path it really takes through the tree.
    std::string resolved;
    if (!LinkStaysInside(comps, target) || !tree_.ResolveLink(comps, target, resolved)) {
      EntryFailed(index, WYX_ARCHIVE_UNSAFE_ENTRY);
      return;
    }
    int parent = ParentOf(index, comps);
    if (parent < 0 || !MayReplace(index, parent, comps, path, 0, mtime)) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tmp = ".wyx-link-" + std::to_string(::getpid()) + "-" + std::to_string(++links_);
      if (::symlinkat(resolved.c_str(), parent, tmp.c_str()) == 0) {
        if (!tree_.Commit(parent, tmp, comps.back())) EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
        return;
      }
      if (errno != EEXIST) break;
    }
    EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
  }

  bool Junk() const { return junk_; }
  SafeTree& tree_;

 private:
  bool junk_;
  WyxProgressCallback progress_;
  WyxEntryErrorCallback onError_;
  WyxOverwriteQueryCallback query_;
  void* context_;
  bool overwriteAll_ = false;
  bool skipAll_ = false;
  std::uint64_t links_ = 0;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

unsigned FileMode(mode_t perm) { return (perm & 0111) ? 0755 : 0644; }

// A hard link entry is written as a copy of the file it names, rather than as a link: the two
// names must not share later writes.
void CopyHardLinkEntry(Extraction& x, std::uint32_t index, const std::vector<std::string>& comps, const char* hard,
                       const std::string& entryPath, std::uint64_t mtime) {
  std::vector<std::string> tc;
  if (!SplitEntryPath(hard, tc)) {
    x.EntryFailed(index, WYX_ARCHIVE_UNSAFE_ENTRY);
    return;
  }
  if (x.Junk()) tc = {tc.back()};
  const int from = x.tree_.Parent(tc, false);
  const int src = from < 0 ? -1 : ::openat(from, tc.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  if (src < 0 || ::fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (src >= 0) ::close(src);
    x.EntryFailed(index, WYX_ARCHIVE_UNSAFE_ENTRY);
    return;
  }
  const int parent = x.ParentOf(index, comps);
  std::string tmp;
  int dst = -1;
  if (parent >= 0 && x.MayReplace(index, parent, comps, entryPath, 0, mtime)) {
    dst = x.tree_.CreateTemp(parent, tmp, st.st_mode & 0755);
    bool ok = dst >= 0;
    char buf[65536];
    ssize_t n;
    while (ok && (n = ::read(src, buf, sizeof buf)) != 0) ok = n > 0 && WriteAll(dst, buf, static_cast<size_t>(n));
    if (dst >= 0) ::close(dst);
    if (!ok) {
      if (dst >= 0) x.tree_.Discard(parent, tmp);
      x.EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
    } else if (!x.tree_.Commit(parent, tmp, comps.back())) {
      x.EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
    }
  }
  ::close(src);
}

// How copying an entry's data into its file ended.
struct DataCopy {
  bool ok = true;
  int32_t failure = 0;        // 0 when the copy was only stopped (by the progress callback)
  la_int64_t position = 0;    // where the next write would have gone in the new file
};

// The current entry's data blocks into `fd`, with progress at every ProgressStep of the data.
DataCopy CopyEntryData(struct archive* a, int fd, Extraction& x, const std::string& entryPath) {
  DataCopy c;
  const std::uint64_t start = x.done;
  std::uint64_t nextReport = start + ProgressStep(x.total);
  for (;;) {
    const void* block;
    size_t len;
    la_int64_t offset;
    int rr = archive_read_data_block(a, &block, &len, &offset);
    if (rr == ARCHIVE_EOF) break;
    if (rr != ARCHIVE_OK) {  // a warning here is a checksum error: the data is damaged
      c.ok = false;
      c.failure = LooksEncrypted(a) ? WYX_ARCHIVE_CANNOT_OPEN : WYX_ARCHIVE_DAMAGED;
      break;
    }
    // Sparse files come as blocks with offsets; holes are written as such. Blocks that follow
    // each other need no seek.
    if (offset >= 0 && offset != c.position) {
      if (::lseek(fd, offset, SEEK_SET) < 0) {
        c.ok = false;
        c.failure = WYX_ARCHIVE_WRITE_FAILED;
        break;
      }
      c.position = offset;
    }
    if (!WriteAll(fd, static_cast<const char*>(block), len)) {
      c.ok = false;
      c.failure = errno == ENOSPC || errno == EDQUOT ? WYX_ARCHIVE_DISK_FULL : WYX_ARCHIVE_WRITE_FAILED;
      break;
    }
    c.position += static_cast<la_int64_t>(len);
    x.done = std::max(x.done, start + static_cast<std::uint64_t>(offset) + len);
    if (x.done >= nextReport) {
      nextReport = x.done + ProgressStep(x.total);
      if (!x.Progress(entryPath)) {
        c.ok = false;
        break;
      }
    }
  }
  return c;
}

// A regular file entry. A free name is created in place (exclusive, never through a link) and
// removed again when its data fails; an existing file is replaced only by renaming complete
// data over it.
void ExtractRegularEntry(struct archive* a, struct archive_entry* e, Extraction& x, std::uint32_t index,
                         const std::vector<std::string>& comps, const std::string& entryPath, std::uint64_t mtime) {
  const std::uint64_t size = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e))) : 0;
  int parent = x.ParentOf(index, comps);
  if (parent < 0) {
    x.done += size;
    return;
  }
  const unsigned mode = FileMode(archive_entry_perm(e));
  std::string tmp;
  int fd = ::openat(parent, comps.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  const bool inPlace = fd >= 0;
  if (!inPlace && errno == EEXIST) {
    if (!x.MayReplace(index, parent, comps, entryPath, size, mtime)) {
      x.done += size;
      return;
    }
    fd = x.tree_.CreateTemp(parent, tmp, mode);
  }
  if (fd < 0) {
    x.EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
    x.done += size;
    return;
  }
  const std::uint64_t start = x.done;
  DataCopy c = CopyEntryData(a, fd, x, entryPath);
  if (c.ok) {
    // Only a file that ends in a hole is shorter than its size after the last block.
    const off_t end = static_cast<off_t>(size);
    if (size > 0 && c.position != end && ::ftruncate(fd, end) != 0) c.ok = false, c.failure = WYX_ARCHIVE_WRITE_FAILED;
    if (mtime) {
      struct timespec ts[2];
      ts[0].tv_sec = 0;
      ts[0].tv_nsec = UTIME_OMIT;
      ts[1].tv_sec = archive_entry_mtime(e);
      ts[1].tv_nsec = archive_entry_mtime_nsec(e);
      ::futimens(fd, ts);
    }
  }
  ::close(fd);
  x.done = start + size;
  if (!c.ok) {
    if (inPlace) ::unlinkat(parent, comps.back().c_str(), 0);
    else x.tree_.Discard(parent, tmp);
    if (c.failure) {
      // A read failure leaves the reader unusable; a write failure only loses this file.
      if (c.failure == WYX_ARCHIVE_WRITE_FAILED) x.EntryFailed(index, c.failure);
      else x.Stop(c.failure);
    }
    return;
  }
  if (!inPlace && !x.tree_.Commit(parent, tmp, comps.back())) x.EntryFailed(index, WYX_ARCHIVE_WRITE_FAILED);
}

// `unlisted`: no listing pass checked the headers first, so a reader that fails on its very
// first header (nothing written yet) says it cannot open the archive, as the listing would.
void ExtractWithLibarchive(const std::string& path, Passwords& pw,
                           const std::unordered_set<std::string>* selection, bool unlisted, Extraction& x) {
  Reader a = OpenReader(path, pw);
  if (!a) {
    x.Stop(WYX_ARCHIVE_CANNOT_OPEN);
    return;
  }
  struct archive_entry* e = nullptr;
  std::vector<std::string> comps;
  std::string lastName;
  for (std::uint32_t index = 0; !x.stop; ++index) {
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      x.Stop(unlisted && index == 0 ? WYX_ARCHIVE_CANNOT_OPEN : WYX_ARCHIVE_DAMAGED);
      return;
    }
    const std::string entryPath = EntryPath(e);
    const auto type = archive_entry_filetype(e);
    if (selection) {
      std::vector<std::string> c;
      if (!SplitEntryPath(entryPath, c) || !selection->count(EntryKey(c))) continue;
    }
    const char* hard = archive_entry_hardlink_utf8(e);
    if (!hard) hard = archive_entry_hardlink(e);
    if (!x.Target(index, entryPath, type == AE_IFDIR, comps)) continue;
    // The closing report names the last file, never a folder (a folder's name ends in "/").
    if (type != AE_IFDIR) lastName = entryPath;
    if (!x.Progress(entryPath)) return;
    const std::uint64_t mtime = archive_entry_mtime_is_set(e) ? FileTime(archive_entry_mtime(e), archive_entry_mtime_nsec(e)) : 0;
    if (type == AE_IFDIR && !hard) {
      errno = 0;
      if (!x.tree_.MakeFolders(comps))
        x.EntryFailed(index, errno == ELOOP || errno == ENOTDIR ? WYX_ARCHIVE_UNSAFE_ENTRY : WYX_ARCHIVE_WRITE_FAILED);
    } else if (hard) {
      CopyHardLinkEntry(x, index, comps, hard, entryPath, mtime);
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink_utf8(e);
      if (!target) target = archive_entry_symlink(e);
      x.MakeLink(index, comps, entryPath, target ? target : "", mtime);
    } else if (type == AE_IFREG) {
      ExtractRegularEntry(a.get(), e, x, index, comps, entryPath, mtime);
    }  // devices, pipes and sockets are never made
  }
  if (!x.stop && !lastName.empty()) {
    x.done = x.total;
    x.Progress(lastName);
  }
}

// Whether the disk that holds `destination` (or its nearest existing folder) has `bytes` free
// for us; true when the system cannot tell.
bool RoomFor(const std::string& destination, std::uint64_t bytes) {
  std::string folder = destination;
  struct statvfs vfs{};
  while (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return true;
    const size_t cut = folder.find_last_of('/');
    if (folder.empty() || folder == "/") return true;
    folder = cut == std::string::npos ? "" : cut == 0 ? "/" : folder.substr(0, cut);
  }
  const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  const std::uint64_t blocks = vfs.f_bavail;
  if (unit != 0 && blocks > UINT64_MAX / unit) return true;
  return bytes <= blocks * unit;
}

// The hidden folder inside the target that 7z extracts into before the entries move into place.
constexpr const char* kStagePrefix = ".wyx-stage-";

void ExtractWithTool(const std::string& path, Passwords& pw, const std::vector<Entry>& entries,
                     const std::unordered_set<std::string>* selection, Extraction& x) {
  // 7z writes by itself, so everything it could misuse is refused before it runs: unsafe
  // names, and any entry below an entry that is a link.
  std::unordered_set<std::string> linkKeys;
  std::vector<std::vector<std::string>> comps(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!SplitEntryPath(entries[i].path, comps[i])) {
      x.Stop(WYX_ARCHIVE_UNSAFE_ENTRY);
      return;
    }
    if (entries[i].attributes & WYX_ATTR_REPARSE_POINT) linkKeys.insert(EntryKey(comps[i]));
  }
  for (const auto& c : comps) {
    std::vector<std::string> prefix;
    for (size_t k = 0; k + 1 < c.size(); ++k) {
      prefix.push_back(c[k]);
      if (linkKeys.count(EntryKey(prefix))) {
        x.Stop(WYX_ARCHIVE_UNSAFE_ENTRY);
        return;
      }
    }
  }
  // A stage that a killed extraction left in this target goes first.
  win::RemoveAbandonedFolders(x.tree_.Root(), kStagePrefix);
  const std::string stage = win::MakeOwnedFolder(x.tree_.Root(), kStagePrefix);
  if (stage.empty()) {
    x.Stop(WYX_ARCHIVE_WRITE_FAILED);
    return;
  }
  std::unordered_map<std::string, std::uint64_t> sizes;
  for (size_t i = 0; i < entries.size(); ++i) sizes[EntryKey(comps[i])] = entries[i].size;
  std::string lastName;
  // The bytes of the files 7z has begun, so far: a file announced counts as done only once the
  // next one begins, and the share 7z tells in between moves the count inside it.
  std::uint64_t begun = 0;
  int lastPercent = -1;
  std::unordered_set<std::string> folders;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].attributes & WYX_ATTR_DIRECTORY) folders.insert(EntryKey(comps[i]));
  const auto onFile = [&](const std::string& name) {
    std::vector<std::string> named;
    const bool folder = !name.empty() && name.back() == '/';
    if (!folder && !(SplitEntryPath(name, named) && folders.count(EntryKey(named)))) lastName = name;
    x.done = std::max(x.done, begun);
    if (!x.Progress(name)) return false;
    std::vector<std::string> c;
    if (SplitEntryPath(name, c)) {
      auto it = sizes.find(EntryKey(c));
      if (it != sizes.end()) begun += it->second;
    }
    return true;
  };
  const auto onPercent = [&](int percent) {
    if (percent == lastPercent || lastName.empty()) return true;
    lastPercent = percent;
    const auto share = static_cast<std::uint64_t>(static_cast<unsigned __int128>(x.total) * static_cast<unsigned>(percent) / 100);
    const std::uint64_t now = std::max(x.done, std::min(share, begun));
    if (now == x.done) return true;
    x.done = now;
    return x.Progress(lastName);
  };
  const ToolResult r = SevenZipExtract(path, pw.ForTool(), stage, onFile, onPercent);
  if (r != ToolResult::Ok) {
    if (r != ToolResult::Cancelled)
      x.Stop(r == ToolResult::WrongPassword ? WYX_ARCHIVE_CANNOT_OPEN
             : r == ToolResult::Missing     ? WYX_ARCHIVE_TOOL_FAILED
                                            : WYX_ARCHIVE_DAMAGED);
  } else {
    SafeTree staged;
    if (!staged.Open(stage)) x.Stop(WYX_ARCHIVE_WRITE_FAILED);
    std::vector<std::string> target;
    for (std::uint32_t i = 0; i < entries.size() && !x.stop; ++i) {
      const Entry& en = entries[i];
      if (selection && !selection->count(EntryKey(comps[i]))) continue;
      const bool dir = en.attributes & WYX_ATTR_DIRECTORY;
      if (!x.Target(i, en.path, dir, target)) continue;
      if (dir) {
        if (!x.tree_.MakeFolders(target)) x.EntryFailed(i, WYX_ARCHIVE_WRITE_FAILED);
        continue;
      }
      int from = staged.Parent(comps[i], false);
      struct stat st{};
      if (from < 0 || ::fstatat(from, comps[i].back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        x.EntryFailed(i, WYX_ARCHIVE_DAMAGED);
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlinkat(from, comps[i].back().c_str(), buf, sizeof buf - 1);
        if (n < 0) {
          x.EntryFailed(i, WYX_ARCHIVE_DAMAGED);
          continue;
        }
        x.MakeLink(i, target, en.path, std::string(buf, static_cast<size_t>(n)), en.mtime);
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      int parent = x.ParentOf(i, target);
      if (parent < 0 || !x.MayReplace(i, parent, target, en.path, en.size, en.mtime)) continue;
      if (::renameat(from, comps[i].back().c_str(), parent, target.back().c_str()) != 0)
        x.EntryFailed(i, WYX_ARCHIVE_WRITE_FAILED);
    }
    if (!x.stop && !lastName.empty()) {
      x.done = x.total;
      x.Progress(lastName);
    }
  }
  win::RemoveHostTree(stage);
}

}  // namespace
}  // namespace wyx::archive

using namespace wyx::archive;

WYX_EXPORT WyxListHandle OpenListArchive(const char* archive_path, uint32_t, WyxPasswordCallback password_callback,
                                         uint32_t, uint32_t, uint32_t, const char* password,
                                         const TSZW_ARCHIVEENTRY** first_entry, uint32_t* entry_count,
                                         void* context) {
  if (first_entry) *first_entry = nullptr;
  if (entry_count) *entry_count = 0;
  if (!archive_path || !first_entry || !entry_count) {
    t_lastError = WYX_ARCHIVE_BAD_ARGUMENT;
    return nullptr;
  }
  try {
    Utf8Names names;
    Passwords pw;
    pw.given = password ? password : "";
    pw.callback = password_callback;
    pw.context = context;
    std::vector<Entry> entries;
    Backend backend;
    if (int32_t code = ListEntries(archive_path, pw, entries, backend)) {
      t_lastError = code;
      return nullptr;
    }
    auto* list = new WyxArchiveList;
    list->paths.reserve(entries.size());
    for (auto& e : entries) list->paths.push_back(std::move(e.path));
    list->entries.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      TSZW_ARCHIVEENTRY& r = list->entries[i];
      r = TSZW_ARCHIVEENTRY{};
      r.path = list->paths[i].c_str();
      r.size = entries[i].size;
      r.packed_size = entries[i].packedSize;
      r.mtime = entries[i].mtime;
      r.attributes = entries[i].attributes;
    }
    {
      std::lock_guard lock(g_listsMutex);
      g_lists.insert(list);
    }
    *first_entry = list->entries.empty() ? nullptr : list->entries.data();
    *entry_count = static_cast<uint32_t>(list->entries.size());
    t_lastError = WYX_ARCHIVE_OK;
    return list;
  } catch (...) {  // an exported C call: nothing may unwind into the caller, the code says it failed
    t_lastError = WYX_ARCHIVE_CANNOT_OPEN;
    return nullptr;
  }
}

WYX_EXPORT void CloseListArchive(WyxListHandle list) {
  {
    std::lock_guard lock(g_listsMutex);
    if (!g_lists.erase(list)) return;
  }
  delete list;
}

WYX_EXPORT int32_t ExtractArchive(const char* archive_path, uint32_t mode, const char* destination,
                                  const TSZW_TARGETFILES* targets, uint32_t junk_paths, const char* password,
                                  WyxPasswordCallback password_callback, WyxProgressCallback progress_callback,
                                  WyxEntryErrorCallback entry_error_callback,
                                  WyxOverwriteQueryCallback query_callback, void* context) {
  if (!archive_path || !destination || !*destination || mode != 1 ||
      (targets && targets->count > 0 && !targets->names)) {
    t_lastError = WYX_ARCHIVE_BAD_ARGUMENT;
    return 0;
  }
  try {
    Utf8Names names;
    std::unordered_set<std::string> selection;
    const bool selective = targets && targets->count > 0;
    std::vector<std::string> comps;
    for (uint32_t i = 0; selective && i < targets->count; ++i) {
      const char* name = targets->names[i];
      if (!name || !SplitEntryPath(name, comps)) {
        t_lastError = WYX_ARCHIVE_ILLEGAL_PATH;
        return 0;
      }
      selection.insert(EntryKey(comps));
    }
    Passwords pw;
    pw.given = password ? password : "";
    pw.callback = password_callback;
    pw.context = context;
    std::vector<Entry> entries;
    Backend backend = Backend::LibArchive;
    std::uint64_t total = 0;
    // One pass where the archive's own index tells the total; a selection is checked against the
    // names as the listing spells them, so it is listed first.
    IndexTotals index;
    const bool indexed = !selective && ReadZipIndex(archive_path, index);
    if (indexed) total = index.bytes;
    else if (int32_t code = ListEntries(archive_path, pw, entries, backend)) {
      t_lastError = code;
      return 0;
    }
    std::unordered_set<std::string> found;
    for (const auto& e : entries) {
      bool selected = !selective;
      if (SplitEntryPath(e.path, comps)) {
        const std::string key = EntryKey(comps);
        if (selective && selection.count(key)) selected = true, found.insert(key);
      }
      // Saturating: declared sizes near the 64-bit limit must not wrap to a small total.
      if (selected && !(e.attributes & WYX_ATTR_DIRECTORY)) total = total > UINT64_MAX - e.size ? UINT64_MAX : total + e.size;
    }
    if (selective && found.size() != selection.size()) {
      t_lastError = WYX_ARCHIVE_NOT_IN_ARCHIVE;
      return 0;
    }
    if (!RoomFor(destination, total)) {
      t_lastError = WYX_ARCHIVE_DISK_FULL;
      return 0;
    }
    SafeTree tree;
    if (!tree.Open(destination)) {
      t_lastError = WYX_ARCHIVE_WRITE_FAILED;
      return 0;
    }
    Extraction x(tree, junk_paths != 0, progress_callback, entry_error_callback, query_callback, context);
    x.total = total;
    if (backend == Backend::Tool) ExtractWithTool(archive_path, pw, entries, selective ? &selection : nullptr, x);
    else ExtractWithLibarchive(archive_path, pw, selective ? &selection : nullptr, indexed, x);
    t_lastError = x.firstError;
    return x.firstError == 0 ? 1 : 0;
  } catch (...) {  // an exported C call, as above
    t_lastError = WYX_ARCHIVE_WRITE_FAILED;
    return 0;
  }
}

WYX_EXPORT int32_t GetLastArchiveError(uint32_t) { return t_lastError; }
