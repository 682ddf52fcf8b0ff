// Windows paths over the host file system: the drive map, case-insensitive resolution, sorted
// listings, the Windows wildcard rules, file attributes and free space of a drive.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/result.h"

namespace wyx::win {

// File attribute bits with their Windows values.
enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_HIDDEN = 0x2,
  FILE_ATTRIBUTE_SYSTEM = 0x4,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_TEMPORARY = 0x100,
  FILE_ATTRIBUTE_COMPRESSED = 0x800,
  FILE_ATTRIBUTE_OFFLINE = 0x1000,
  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000,
};

// The Windows wildcard rules: "*" any run of characters, "?" exactly one character, no letter
// case; a trailing ".*" also matches a name without a dot ("*.*" matches every name) and a
// trailing "." matches a name without an extension ("*." matches "README"). An empty pattern
// matches nothing.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Sorts names in the listing order of this stand-in: case-insensitive ordinal.
void SortNoCase(std::vector<std::string>& names);

// One entry of a folder listing.
struct FindEntry {
  std::string name;  // the name on disk
  uint32_t attributes = 0;
  uint64_t size = 0;  // 0 for folders
  std::filesystem::file_time_type last_write{};
  bool is_directory() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

// "X:\" -> drive letter helpers. The Windows folder part of a path, up to and including its last
// "\" (or "/" or the ":" of a drive), and the name after it.
std::string WindowsFolderPart(std::string_view win_path);
std::string WindowsNamePart(std::string_view win_path);

// Trailing backslash of a Windows folder path: AddBackslash appends one "\" unless the path
// already ends in one, RemoveBackslash removes one trailing "\" (only one). An empty text stays
// empty in both.
std::string AddBackslash(std::string_view path);
std::string RemoveBackslash(std::string_view path);

class FileSystem {
 public:
  // `root_dir` is WYX_ROOT (drive_c lies in it; the attribute store is kept in it).
  FileSystem(std::filesystem::path root_dir, const Profile& profile);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // The host path of a Windows path: "C:\x" lies under drive_c, "Z:\x" is "/x", a native
  // absolute path ("/opt/x") is taken as a Z: path, "\x" and relative paths are taken against
  // the current folder. "\\?\" prefixes are dropped; ".", ".." and doubled separators are
  // folded; "/" counts as "\". Each component that does not exist with its exact name is
  // looked up without letter case (the first match in ordinal order wins); below a missing
  // component the rest is kept as written. Fails for UNC and device paths (no host mapping),
  // unmapped drive letters and empty paths. The result has no trailing separator.
  Result<std::filesystem::path> ToHostPath(std::string_view win_path) const;

  // The Windows path of a host path (made absolute against the current folder, ".." folded):
  // the mapped drive whose folder holds it most closely, else Z:. No trailing "\" except on
  // a drive root ("C:\").
  std::string ToWindowsPath(const std::filesystem::path& host_path) const;

  // The current folder of the process as a Windows path.
  std::string CurrentFolder() const;

  // Drive letters in use, in order (C, the profile's extra drives, Z).
  std::vector<char> Drives() const;
  // Type of the drive of a path ("D:", "D:\x", ...); NoRootDir for an unmapped letter or a
  // path without a drive letter (UNC paths: Remote).
  DriveType GetDriveType(std::string_view win_path) const;

  // Entries of the folder of `win_pattern` whose names match its last component (the
  // FindFirstFile pattern rule), without "." and "..", sorted without letter case. A missing
  // folder gives an empty list; an unmappable path fails.
  Result<std::vector<FindEntry>> FindFiles(std::string_view win_pattern) const;
  // Every entry of a folder, sorted as above.
  Result<std::vector<FindEntry>> ListFolder(std::string_view win_folder) const;

  // Attributes as GetFileAttributes gives them; nullopt when the entry is missing or the path
  // has no host mapping. Read-only is the missing owner write bit; hidden, system, archive,
  // compressed (and the other kept bits) come from the attribute store. A file with no kept
  // bits recorded reports ARCHIVE; an entry with no bit at all reports NORMAL.
  std::optional<uint32_t> GetAttributes(std::string_view win_path) const;
  // Whether the path names a file or a folder, in the one meaning of HostFileExists and
  // HostDirectoryExists (files.h): a file is any entry that is not a folder. A trailing "\"
  // plays no part ("C:\x\" is the folder "C:\x"), and "C:" and "C:\" are both the drive's
  // root. False for a path without a host mapping.
  bool FileExists(std::string_view win_path) const;
  bool DirectoryExists(std::string_view win_path) const;
  std::optional<uint32_t> GetHostAttributes(const std::filesystem::path& host_path) const;
  // As SetFileAttributes: READONLY clears every write bit (set) or gives the owner write bit
  // back (clear); HIDDEN, SYSTEM, ARCHIVE, TEMPORARY, OFFLINE and NOT_CONTENT_INDEXED are
  // recorded; DIRECTORY and COMPRESSED are ignored. False when the entry is missing.
  bool SetAttributes(std::string_view win_path, uint32_t attributes);
  // Turns the COMPRESSED attribute on or off (what NTFS compression would show).
  bool SetCompressed(std::string_view win_path, bool on);
  // Only a change of the kept bits is written to the attribute store; while a batch of this
  // object is open the changes wait in one transaction that the batch's end writes and syncs
  // once, so a command that clears a tree's attributes pays one sync, not one per file.
  // Batches nest; the outermost one writes. Another process changing attributes waits (up to
  // the store's busy time) while a batch holds changes, and a batch whose write fails leaves the
  // store as it was before it: a batch is for changes a failure may lose, such as those of files
  // that are being deleted.
  class AttributeBatch {
   public:
    explicit AttributeBatch(FileSystem& files);
    ~AttributeBatch();
    AttributeBatch(const AttributeBatch&) = delete;
    AttributeBatch& operator=(const AttributeBatch&) = delete;

   private:
    FileSystem& files_;
  };

  // Opens the attribute store now, making it when there is none, so that the next attribute kept
  // does not wait for it: for a caller that keeps some soon, from a thread of its own. False
  // when it cannot be opened (the attribute that needs it then says so).
  bool OpenAttributeStore() const;

  // Bytes available to the caller on the drive of the path: statvfs of the nearest existing
  // folder of the mapped path. nullopt for paths without a host mapping.
  std::optional<uint64_t> FreeSpace(std::string_view win_path) const;

  const std::filesystem::path& DriveFolder(char letter) const;  // empty when unmapped

 private:
  struct Drive {
    char letter;
    DriveType type;
    std::filesystem::path host;
  };
  const Drive* FindDrive(char letter) const;
  std::optional<uint32_t> KeptBits(const std::filesystem::path& host) const;
  bool StoreKeptBits(const std::filesystem::path& host, uint32_t bits);

  std::filesystem::path root_dir_;
  std::vector<Drive> drives_;
  struct AttributeStore;
  mutable std::mutex store_mutex_;
  mutable std::unique_ptr<AttributeStore> store_;
  int batch_depth_ = 0;         // open AttributeBatch objects
  bool batch_writing_ = false;  // a batch's transaction holds changes
};

}  // namespace wyx::win
