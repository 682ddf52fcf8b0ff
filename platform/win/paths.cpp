// Drive map, case-insensitive path resolution, sorted listings, wildcards, attributes and free
// space of the Windows stand-in.
#include "platform/win/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/win/files.h"
#include "platform/win/sqlite_db.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::win {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Length of the UTF-8 sequence that starts at s[i] (1 for stray bytes).
size_t CharLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Plain glob: "*" any run, "?" one character, ASCII letters without case.
bool Glob(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star_p = std::string_view::npos, star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = pi++;
      star_n = ni;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      ni += CharLen(n, ni);
    } else if (pi < p.size() && AsciiUpper(p[pi]) == AsciiUpper(n[ni])) {
      ++pi;
      ++ni;
    } else if (star_p != std::string_view::npos) {
      pi = star_p + 1;
      star_n += CharLen(n, star_n);
      ni = star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Entry names of a host folder, without "." and "..".
std::vector<std::string> HostNames(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  return names;
}

bool Exists(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Folds ".", ".." and empty components; ".." never climbs above the drive root.
std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::string_view c = rest.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.emplace_back(c);
    }
    i = j + 1;
  }
  return parts;
}

constexpr uint32_t kKeptMask = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                               FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr int64_t kAttributeStoreId = 0x57595841;  // "WYXA"

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    if (Glob(pattern.substr(0, pattern.size() - 2), name)) return true;
  } else if (pattern.back() == '.' && pattern != "." && pattern != "..") {
    std::string_view stem = pattern.substr(0, pattern.size() - 1);
    if (name.find('.') == std::string_view::npos && Glob(stem, name)) return true;
  }
  return Glob(pattern, name);
}

void SortNoCase(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
  });
}

std::string WindowsFolderPart(std::string_view p) {
  size_t i = p.find_last_of("\\/");
  if (i == std::string_view::npos) return p.size() >= 2 && p[1] == ':' ? std::string(p.substr(0, 2)) : "";
  return std::string(p.substr(0, i + 1));
}

std::string WindowsNamePart(std::string_view p) {
  size_t i = p.find_last_of("\\/");
  if (i == std::string_view::npos) return std::string(p.size() >= 2 && p[1] == ':' ? p.substr(2) : p);
  return std::string(p.substr(i + 1));
}

std::string AddBackslash(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string RemoveBackslash(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// The attribute store: the kept bits of entries, keyed by host path and checked against the
// entry's device and inode so a replaced file does not inherit stale bits.
struct FileSystem::AttributeStore {
  // `keepWriting`: the transaction that makes the store stays open for the caller's writes (a
  // batch's), so a store made inside a batch costs no commit of its own.
  explicit AttributeStore(const fs::path& file, bool keepWriting = false) : db(file, true, 30000) {
    // Its commits are many and small (a batch of files each), so they go to a write-ahead log
    // that is not flushed per commit, as the registry's are. A store made in the rollback
    // journal's mode moves over when no other process has it open; else it stays in that mode
    // for now, which works the same.
    // A new store's switch writes only its empty first page, which needs no flush.
    if (db.QueryInt("SELECT journal_mode = 'wal' FROM pragma_journal_mode") == 0) {
      if (db.QueryInt("PRAGMA page_count") == 0) db.Exec("PRAGMA synchronous=OFF");
      sqlite3_busy_timeout(db.get(), 0);
      sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      sqlite3_busy_timeout(db.get(), 30000);
    }
    db.KeepLogAcrossConnections();
    db.Exec("BEGIN IMMEDIATE");
    try {
      int64_t id = db.QueryInt("PRAGMA application_id");
      int64_t tables = db.QueryInt("SELECT count(*) FROM sqlite_master");
      if (id == 0 && tables == 0) {
        db.Exec("PRAGMA application_id=" + std::to_string(kAttributeStoreId));
        db.Exec("CREATE TABLE attributes(path TEXT PRIMARY KEY, dev INTEGER, ino INTEGER, bits INTEGER)");
      } else if (id != kAttributeStoreId) {
        throw Error(file.string() + ": not an attribute store of this system; refusing to use it");
      }
      if (!keepWriting) db.Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  sql::Db db;
};

FileSystem::FileSystem(fs::path root_dir, const Profile& profile)
    : root_dir_(fs::absolute(root_dir).lexically_normal()) {
  drives_.push_back({'C', DriveType::Fixed, root_dir_ / "drive_c"});
  for (const ExtraDrive& d : profile.drives) drives_.push_back({d.letter, d.type, d.host});
  drives_.push_back({'Z', DriveType::Fixed, fs::path("/")});
  std::sort(drives_.begin(), drives_.end(), [](auto& a, auto& b) { return a.letter < b.letter; });
}

FileSystem::~FileSystem() = default;

const FileSystem::Drive* FileSystem::FindDrive(char letter) const {
  letter = AsciiUpper(letter);
  for (const Drive& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

const fs::path& FileSystem::DriveFolder(char letter) const {
  static const fs::path none;
  const Drive* d = FindDrive(letter);
  return d ? d->host : none;
}

std::vector<char> FileSystem::Drives() const {
  std::vector<char> r;
  for (const Drive& d : drives_) r.push_back(d.letter);
  return r;
}

DriveType FileSystem::GetDriveType(std::string_view p) const {
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) return DriveType::Remote;
  if (p.size() < 2 || p[1] != ':') return DriveType::NoRootDir;
  const Drive* d = FindDrive(p[0]);
  return d ? d->type : DriveType::NoRootDir;
}

std::string FileSystem::CurrentFolder() const {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ToWindowsPath(ec ? fs::path("/") : cwd);
}

Result<fs::path> FileSystem::ToHostPath(std::string_view p) const {
  using R = Result<fs::path>;
  if (p.empty()) return R::Fail("empty path");
  if (p.find('\0') != std::string_view::npos) return R::Fail("path holds a NUL character");
  std::string s(p);
  if (s.size() >= 4 && IsSep(s[0]) && IsSep(s[1]) && (s[2] == '?' || s[2] == '.') && IsSep(s[3])) {
    if (s[2] == '.') return R::Fail("device path " + s + " has no host mapping");
    s.erase(0, 4);
    if (s.size() >= 4 && EqualsNoCase(s.substr(0, 3), "UNC") && IsSep(s[3]))
      return R::Fail("UNC path \\\\" + s.substr(4) + " has no host mapping");
  }
  char letter;
  std::string rest;
  if (s[0] == '/' && !(s.size() > 1 && IsSep(s[1]))) {
    letter = 'Z';  // a native absolute path
    rest = s;
  } else if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
    return R::Fail("UNC path " + s + " has no host mapping");
  } else if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    letter = AsciiUpper(s[0]);
    rest = s.substr(2);  // "C:x" has no per-drive current folder here: taken from the root
  } else {
    std::string cwd = CurrentFolder();
    letter = cwd[0];
    rest = IsSep(s[0]) ? s : cwd.substr(2) + "\\" + s;
  }
  const Drive* drive = FindDrive(letter);
  if (!drive) return R::Fail(std::string("drive ") + letter + ": is not mapped");
  const std::vector<std::string> parts = SplitComponents(rest);
  fs::path host = drive->host;
  // Most paths name their entries as they are on disk. When the whole path exists as written,
  // so does every folder above it, and one look stands for a look at each name; when only its
  // folder does, the walk starts at the last name, which is known to differ.
  size_t start = 0, missing = std::string::npos;
  if (!parts.empty()) {
    fs::path whole = host;
    for (const std::string& c : parts) whole /= c;
    if (Exists(whole)) return whole;
    if (parts.size() == 1 || Exists(whole.parent_path())) start = missing = parts.size() - 1;
    for (size_t i = 0; i < start; ++i) host /= parts[i];
  }
  bool resolving = true;
  for (size_t i = start; i < parts.size(); ++i) {
    const std::string& c = parts[i];
    if (resolving && (i == missing || !Exists(host / c))) {
      std::string best;
      for (const std::string& n : HostNames(host))
        if (EqualsNoCase(n, c) && (best.empty() || n < best)) best = n;
      if (best.empty()) {
        resolving = false;
        host /= c;
      } else {
        host /= best;
      }
    } else {
      host /= c;
    }
  }
  return host;
}

std::string FileSystem::ToWindowsPath(const fs::path& host_path) const {
  std::error_code ec;
  fs::path abs = host_path.is_absolute() ? host_path : fs::current_path(ec) / host_path;
  abs = abs.lexically_normal();
  std::vector<std::string> parts;
  for (const auto& c : abs.relative_path())
    if (!c.empty()) parts.push_back(c.string());
  const Drive* best = nullptr;
  size_t best_len = 0;
  for (const Drive& d : drives_) {
    std::vector<std::string> base;
    for (const auto& c : d.host.relative_path())
      if (!c.empty()) base.push_back(c.string());
    if (base.size() > parts.size() || (best && base.size() <= best_len)) continue;
    if (std::equal(base.begin(), base.end(), parts.begin())) {
      best = &d;
      best_len = base.size();
    }
  }
  std::string out = std::string(1, best ? best->letter : 'Z') + ":\\";
  for (size_t i = best_len; i < parts.size(); ++i) {
    out += parts[i];
    if (i + 1 < parts.size()) out += '\\';
  }
  return out;
}

Result<std::vector<FindEntry>> FileSystem::FindFiles(std::string_view pattern) const {
  using R = Result<std::vector<FindEntry>>;
  std::string folder = WindowsFolderPart(pattern);
  std::string mask = WindowsNamePart(pattern);
  auto dir = ToHostPath(folder.empty() ? CurrentFolder() : folder);
  if (!dir) return R::Fail(dir.error());
  std::vector<std::string> names = HostNames(*dir);
  SortNoCase(names);
  std::vector<FindEntry> out;
  for (const std::string& n : names) {
    if (!MatchWildcard(mask, n)) continue;
    fs::path full = *dir / n;
    auto attrs = GetHostAttributes(full);
    if (!attrs) continue;  // vanished or a dangling link
    FindEntry e;
    e.name = n;
    e.attributes = *attrs;
    std::error_code ec;
    if (!e.is_directory()) e.size = fs::file_size(full, ec), e.size = ec ? 0 : e.size;
    e.last_write = fs::last_write_time(full, ec);
    out.push_back(std::move(e));
  }
  return out;
}

Result<std::vector<FindEntry>> FileSystem::ListFolder(std::string_view win_folder) const {
  std::string f(win_folder);
  if (f.empty() || !IsSep(f.back())) f += '\\';
  return FindFiles(f + "*");
}

std::optional<uint32_t> FileSystem::KeptBits(const fs::path& host) const {
  std::lock_guard lock(store_mutex_);
  fs::path file = root_dir_ / "attributes.db";
  if (!store_) {
    if (!Exists(file)) return std::nullopt;
    store_ = std::make_unique<AttributeStore>(file);
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  sql::Stmt q(store_->db.get(), "SELECT dev, ino, bits FROM attributes WHERE path = ?");
  q.Bind(1, host.string());
  if (!q.Step()) return std::nullopt;
  if (q.Int(0) != int64_t(st.st_dev) || q.Int(1) != int64_t(st.st_ino)) return std::nullopt;
  return uint32_t(q.Int(2));
}

bool FileSystem::OpenAttributeStore() const {
  std::lock_guard lock(store_mutex_);
  if (store_) return true;
  try {
    // Its own transaction ends here: a batch open now begins one at its first change.
    store_ = std::make_unique<AttributeStore>(root_dir_ / "attributes.db");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool FileSystem::StoreKeptBits(const fs::path& host, uint32_t bits) {
  std::lock_guard lock(store_mutex_);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  if (!store_) {
    store_ = std::make_unique<AttributeStore>(root_dir_ / "attributes.db", batch_depth_ > 0);
    batch_writing_ = batch_depth_ > 0;
  }
  if (batch_depth_ > 0 && !batch_writing_) {
    store_->db.Exec("BEGIN IMMEDIATE");
    batch_writing_ = true;
  }
  sql::Stmt q(store_->db.get(),
              "INSERT INTO attributes(path, dev, ino, bits) VALUES(?, ?, ?, ?) "
              "ON CONFLICT(path) DO UPDATE SET dev = excluded.dev, ino = excluded.ino, bits = excluded.bits");
  q.Bind(1, host.string()).Bind(2, int64_t(st.st_dev)).Bind(3, int64_t(st.st_ino)).Bind(4, int64_t(bits));
  q.Run();
  return true;
}

std::optional<uint32_t> FileSystem::GetHostAttributes(const fs::path& host) const {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return std::nullopt;
  bool dir = S_ISDIR(st.st_mode);
  auto kept = KeptBits(host);
  uint32_t a = kept ? (*kept & kKeptMask) : (dir ? 0u : uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

std::optional<uint32_t> FileSystem::GetAttributes(std::string_view win_path) const {
  auto host = ToHostPath(win_path);
  if (!host) return std::nullopt;
  return GetHostAttributes(*host);
}

bool FileSystem::FileExists(std::string_view win_path) const {
  auto host = ToHostPath(win_path);
  return host && HostFileExists(*host);
}

bool FileSystem::DirectoryExists(std::string_view win_path) const {
  auto host = ToHostPath(win_path);
  return host && HostDirectoryExists(*host);
}

bool FileSystem::SetAttributes(std::string_view win_path, uint32_t attributes) {
  auto host = ToHostPath(win_path);
  if (!host) return false;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t want = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                                                        : mode | S_IWUSR;
  if (want != mode && chmod(host->c_str(), want) != 0) return false;
  auto current = GetHostAttributes(*host);
  if (!current) return false;
  uint32_t compressed = *current & FILE_ATTRIBUTE_COMPRESSED;
  uint32_t bits = (attributes & kKeptMask & ~FILE_ATTRIBUTE_COMPRESSED) | compressed;
  if ((*current & kKeptMask) == bits) return true;  // what the store says already
  return StoreKeptBits(*host, bits);
}

bool FileSystem::SetCompressed(std::string_view win_path, bool on) {
  auto host = ToHostPath(win_path);
  if (!host) return false;
  auto current = GetHostAttributes(*host);
  if (!current) return false;
  uint32_t bits = *current & kKeptMask;
  bits = on ? bits | FILE_ATTRIBUTE_COMPRESSED : bits & ~FILE_ATTRIBUTE_COMPRESSED;
  if ((*current & kKeptMask) == bits) return true;
  return StoreKeptBits(*host, bits);
}

FileSystem::AttributeBatch::AttributeBatch(FileSystem& files) : files_(files) {
  std::lock_guard lock(files_.store_mutex_);
  ++files_.batch_depth_;
}

FileSystem::AttributeBatch::~AttributeBatch() {
  std::lock_guard lock(files_.store_mutex_);
  if (--files_.batch_depth_ > 0 || !files_.batch_writing_) return;
  files_.batch_writing_ = false;
  // A commit that fails (a full disk) leaves the store as it was before the batch: the
  // attributes of a batch are those of files a command was clearing, nothing a later run needs.
  if (sqlite3_exec(files_.store_->db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(files_.store_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<uint64_t> FileSystem::FreeSpace(std::string_view win_path) const {
  auto host = ToHostPath(win_path);
  if (!host) return std::nullopt;
  fs::path p = *host;
  struct stat st;
  while (!(stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    if (p == p.parent_path()) return std::nullopt;
    p = p.parent_path();
  }
  struct statvfs v;
  if (statvfs(p.c_str(), &v) != 0) return std::nullopt;
  return uint64_t(v.f_bavail) * v.f_frsize;
}

}  // namespace wyx::win
