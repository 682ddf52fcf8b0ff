// Host-file helpers under every reader, writer and remover of the engine and its tools: whether
// a file or a folder exists, replacing a file whole through a private temporary file beside it,
// copying a file that way, and removing a folder tree without following links. Paths here are
// host paths (already mapped).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {

// Existence as GetFileAttributes answers it, links followed: a folder is a folder (or a link to
// one); a file is any other entry, so a FIFO, a socket or a device counts as a file. A link to
// nothing is neither. A reader that opens what it found refuses what it cannot read itself (a
// FIFO would make it wait), as CopyHostFile does.
bool HostFileExists(const std::filesystem::path& host);
bool HostDirectoryExists(const std::filesystem::path& host);

// The mode a newly created file gets: 0666 less the process's umask.
mode_t NewFileMode();

// The mode of a file a setup installs or copies for its product, decided by its content: a
// program (its bytes begin with the ELF magic or with "#!") is 0755, every other file 0644. On
// Windows every user may read a product's files and an installed program always starts; the
// mode bits are the host's only way to say the same.
mode_t InstalledFileMode(std::string_view head);
// Gives the file the mode its first bytes ask for (InstalledFileMode), links not followed: 0,
// or the errno of the failure.
int ApplyInstalledFileMode(const std::filesystem::path& file);
int ApplyInstalledFileMode(int fd);

// Whether a replacement reaches the disk before its rename is made durable. Synced (the rule):
// the file is flushed before the rename and its folder after it, so after a power loss the name
// holds the old contents or the new. Unflushed is for files in a folder that lives only as long as
// the run (the support folder), which a power loss leaves useless anyway, and for the files an
// installer call writes beside the ones it copies, which its rollback journal restores: the
// replacement stays whole and atomic for every reader, only the flushes are left out.
enum class Durability { Synced, Unflushed };

// A file being replaced: a private temporary file (mode 0600, created exclusively) beside the
// target, renamed over it by Commit, so readers see the old contents or the new, never half.
// Without a successful Commit the temporary file is removed and the target stays as it was.
// The temporary file is named "<target>.~wyx<pid>.XXXXXX"; a Commit syncs the folder after the
// rename and removes the temporary files of the same target that writers killed before their
// rename left (ours, of a process that is gone or of an earlier process of the same pid).
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::filesystem::path& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // errno of the first failure; 0 while everything went well.
  int error() const { return error_; }
  int fd() const { return fd_; }
  // Appends the bytes; false (and error() set) when they cannot all be written.
  bool Write(std::string_view bytes);
  // Flushes to disk (unless Unflushed), gives the file `mode`, closes it and renames it over the
  // target.
  bool Commit(mode_t mode, Durability durability = Durability::Synced);

 private:
  friend class ReplacingFileSet;
  // Commit's steps: the file given its mode, flushed, closed, then renamed over its target (its
  // folder synced when `syncFolder`).
  bool SetMode(mode_t mode);
  bool Sync();
  bool Close();
  bool Rename(bool syncFolder);
  bool Fail(int err);
  std::string target_, temp_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Files replaced as one step, for a group written together (the product cache): each is written
// whole through its own ReplacingFile and added; Commit renames each over its target, so that a
// reader or a process that dies sees every target old or new, never half written. A Synced set
// is also made durable once: Commit flushes all its files, so the disk writes them out together
// and no file waits for the one before it, before any rename, then syncs each of their folders
// once; after a power loss every target holds its old contents or its new. An Unflushed set
// leaves the writing to the system, as a plain file copy does. A set dropped without a Commit
// leaves every target as it was.
class ReplacingFileSet {
 public:
  explicit ReplacingFileSet(Durability durability = Durability::Synced) : durability_(durability) {}
  ReplacingFileSet(ReplacingFileSet&&) = default;
  ReplacingFileSet& operator=(ReplacingFileSet&&) = default;

  // Takes a file whose bytes are written; it replaces its target at the Commit with `mode`. A
  // Synced set has the disk begin writing it at once.
  void Add(std::unique_ptr<ReplacingFile> file, mode_t mode);
  // Takes the files of another set (written apart, such as on another thread), which is left
  // empty.
  void Take(ReplacingFileSet&& other);
  bool empty() const { return members_.empty(); }
  // 0, or the errno of the first failure. A failure to flush or close replaces nothing; a failed
  // rename leaves the targets renamed before it replaced and the rest as they were. The set's
  // own durability decides, whichever sets its files were taken from.
  int Commit();

 private:
  struct Member {
    std::unique_ptr<ReplacingFile> file;
    mode_t mode;
  };
  std::vector<Member> members_;
  Durability durability_;
};

// The file's whole contents replaced by `content` with `mode`: 0, or the errno of the failure
// (the target then unchanged). With a set, the file is written and joins it: the target is
// replaced at the set's Commit.
int ReplaceHostFile(const std::filesystem::path& target, std::string_view content, mode_t mode,
                    Durability durability = Durability::Synced);
int ReplaceHostFile(const std::filesystem::path& target, std::string_view content, mode_t mode,
                    ReplacingFileSet& set);

// Copies a regular file's bytes over `to` as ReplaceHostFile does (a link at `to` is replaced,
// never followed): 0, or the errno of the failure (ENOENT for a missing source, EISDIR for a
// folder, EINVAL for anything else that is not a regular file, such as a FIFO or a device; a
// FIFO is never waited for).
int CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode,
                 Durability durability = Durability::Synced);
// The copy written and joined to `set`, as ReplaceHostFile does with one.
int CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode,
                 ReplacingFileSet& set);

// Removes the folder and everything below it, without following links (a link inside is
// removed itself; a link named as the folder is left alone and counts as a failure). Read-only
// folders inside are made writable first. True when nothing remains (a missing folder included).
bool RemoveHostTree(const std::filesystem::path& folder);

// Reads a whole regular file of at most `limit` bytes as the engine reads its inputs: opened
// without waiting (a FIFO never holds the read), anything but a regular file refused. 0 and the
// bytes in `content`, or an errno: ENOENT, EISDIR for a folder, EINVAL for a FIFO, a device or
// another non-regular file, EFBIG for a file larger than `limit`.
int ReadRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& content);

// The reason for a ReadRegularFile failure, in words ("not a regular file", "larger than N bytes").
std::string ReadFailureText(int error, std::size_t limit);

// What tells the host entry at `host` (links followed) from one made at the same place after
// it was deleted, though the file system hands its inode number out again: device, inode and,
// where the file system keeps it, the birth time to the nanosecond. nullopt for a missing entry.
std::optional<std::string> HostEntryIdentity(const std::filesystem::path& host);

// Whether a store the machine keeps may be opened at `file` (links followed): 0 for a regular
// file, ENOENT when nothing is there (the store may be made), EISDIR for a folder, EINVAL for a
// FIFO, a device or another entry a reader would wait on or read for ever.
int StoreFileState(const std::filesystem::path& file);

// Opens a log the machine keeps for appending (made with `mode` when missing, a link never
// followed), without waiting: a FIFO or a device is refused. The descriptor, or -1 with errno
// set (EINVAL for what is not a regular file).
int OpenAppendLog(const std::filesystem::path& file, mode_t mode);

// A private working folder (mode 0700) made as `parent`/`prefix` + six unique characters, with a
// mark inside naming this process as its owner. Returns the folder's path, or empty on failure.
std::string MakeOwnedFolder(const std::string& parent, const std::string& prefix);

// Removes the folders of `parent` made by MakeOwnedFolder with `prefix` whose owner is gone (a
// process killed before it could tidy up); a folder whose owner still runs is left alone.
// Folders of the same name pattern without a mark, as older versions made them, go only when
// they are this user's, of mode 0700, nothing in them changed for `unmarkedMinAge` seconds
// and no process has a file open in them.
inline constexpr time_t kUnmarkedFolderMinAge = 24 * 60 * 60;
void RemoveAbandonedFolders(const std::string& parent, const std::string& prefix,
                            time_t unmarkedMinAge = kUnmarkedFolderMinAge);

}  // namespace wyx::win
