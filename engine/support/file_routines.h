// The engine's file, path and folder routines: backslash and name helpers, existence tests,
// folder creation and emptying, the recursive searches, deletion at reboot, compression, the
// program's own path, special folders and the per-thread WOW64 file-system redirection.
//
// Paths are Windows paths (UTF-8). Every routine that touches a file or the machine takes the
// run's Machine and maps its path through HostPath(), which applies the calling thread's
// redirection before the drive map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/environment.h"
#include "platform/win/result.h"
#include "platform/win/root.h"

namespace wyx::support {

// --- the machine ---

// The machine a run works on: its Windows root and its target platform, "Win32" (the start of
// every run) unless "Set 64 Bit Mode" chose "x64" or "ia64". Both are the run's; a Machine only
// refers to them, so it is made where a routine is called. The registry view is the one in
// which the system information (system_info.h) and the registry reads of support_routines.h
// open keys: the default view unless the caller chose another (InModeView there).
struct Machine {
  win::Root& root;
  const std::string& installPlatform;
  win::View registryView = win::View::Default;
};

// --- path texts (class-library rules: "\" and ":" end the folder part) ---

// The trailing backslash: win::AddBackslash and win::RemoveBackslash.
std::string ExtractFilePath(std::string_view path);  // up to and including the last "\" or ":"
std::string ExtractFileName(std::string_view path);  // after the last "\" or ":"
std::string ExtractFileExt(std::string_view path);   // from the last "." of the name, with it
// "C:" of "C:\x", "\\server\share" of "\\server\share\x", "" otherwise.
std::string ExtractFileDrive(std::string_view path);
std::string ExtractFileBaseName(std::string_view path);  // name without folder and extension
std::string ExtractFileExtNoDot(std::string_view path);
// True when the text names a drive root or nothing: "", "C:", "C:\", "\", "\\server\share\"...
bool IsDriveRootOrEmpty(std::string_view folder);

// --- WOW64 file-system redirection ---

// Redirection is a per-thread state, on at the start of every thread. While it is on, a 32-bit
// setup on a 64-bit profile sees C:\Windows\System32 as C:\Windows\SysWOW64 (the folders that
// Windows exempts stay). Disable/Revert switch it for the calling thread only, and only on a
// 64-bit profile with an install platform other than "Win32"; a second Disable before the
// Revert does nothing. `perThread` is true for worker threads, false for the executor.
void DisableWow64Redirection(const Machine& machine, bool perThread);
void RevertWow64Redirection(const Machine& machine, bool perThread);
// For the calling thread: on a 64-bit profile and not switched off.
bool Wow64RedirectionActive(const Machine& machine);
// The path the calling thread really reaches: System32 mapped to SysWOW64 while redirected.
std::string RedirectedPath(const Machine& machine, std::string_view winPath);
// RedirectedPath, then the drive map of the machine's root.
win::Result<std::filesystem::path> HostPath(const Machine& machine, std::string_view winPath);

// Turns redirection off for the calling thread for its lifetime (nothing when it was off).
class Wow64RedirectionOff {
 public:
  explicit Wow64RedirectionOff(const Machine& machine, bool perThread = false);
  ~Wow64RedirectionOff();
  Wow64RedirectionOff(const Wow64RedirectionOff&) = delete;
  Wow64RedirectionOff& operator=(const Wow64RedirectionOff&) = delete;

 private:
  Machine machine_;
  bool perThread_;
  bool switched_;
};

// --- existence and folders ---

// Existence of the path the calling thread reaches (HostPath), in the one meaning of
// win::HostFileExists: a file is any entry that is not a folder (a FIFO too), a folder a folder.
// Texts are never narrowed here, so the wide routine is the only one.
bool WideFileExists(const Machine& machine, std::string_view path);
bool DirExists(const Machine& machine, std::string_view path);
// Creates the folder and its missing parents; false when it cannot be made.
bool ForceFolders(const Machine& machine, std::string_view path);
// Deletes every file of the folder (read-only ones too); with subfolders, empties and removes
// each subfolder first. A link inside is removed itself, its target never touched. The folder
// remains. False, touching nothing, for an empty path, a drive root, a folder that is itself a
// link, or a path without a host mapping; single failures are ignored.
bool EmptyFolder(const Machine& machine, std::string_view folder, bool withSubfolders);
// Queues the file's deletion for the next reboot: NT appends "\??\" + path and an empty target
// to PendingFileRenameOperations of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager;
// Windows 9x writes NUL=<path> into [Rename] of wininit.ini in the Windows folder.
bool DeleteFileAtReboot(const Machine& machine, std::string_view file);
// The pending entries of PendingFileRenameOperations as (source, target) pairs, in order.
std::vector<std::pair<std::string, std::string>> PendingFileRenameOperations(const Machine& machine);

// Creates a new empty file named prefix + four hexadecimal digits + ".tmp" in the folder (as
// GetTempFileName does), exclusively and with mode 0600; its full path, or "" when none can be made.
std::string CreateTempFile(const Machine& machine, std::string_view folder, std::string_view prefix);
// Replaces the file's contents durably through win::ReplaceHostFile (a temporary file beside it
// renamed over it), so a failure leaves the old contents whole. A new file gets the default mode; an existing one keeps its mode
// with the owner's write bit added (its read-only attribute cleared). False when it fails.
bool WriteFileAtomically(const Machine& machine, std::string_view path, std::string_view content);

// Bytes free for the caller / total bytes of the drive of the path; 0 when unknown.
uint64_t DriveFreeSpace(const Machine& machine, std::string_view path);
uint64_t DriveTotalSize(const Machine& machine, std::string_view path);
// Horizontal pixels per inch of the screen (the profile's), -1 when there is no screen.
int GetScreenDpi(const Machine& machine);
// Sets or clears the compressed attribute of a file or folder. Always 0: failures are silent.
int SetNtfsCompression(const Machine& machine, std::string_view path, bool on);

// --- searches (listings are sorted without letter case, so every order is stable) ---
// No search descends through a link to a folder.

// Matches in every subfolder (depth first; subfolders enumerated with "*.*") before the
// folder's own matching files; folders are never listed.
std::vector<std::string> FindFiles(const Machine& machine, std::string_view pathWithMask, bool recursive);
// The same search; every match as its short path, which is its long path here.
std::vector<std::string> FindFilesWide(const Machine& machine, std::string_view pathWithMask, bool recursive);
// Subfolders (no trailing "\"); when recursive, a subfolder comes after everything below it.
std::vector<std::string> ListFolders(const Machine& machine, std::string_view folder, bool recursive);
// When recursive, the files of each direct subfolder (recursively) first, then the folder's own.
std::vector<std::string> ListFiles(const Machine& machine, std::string_view pathWithMask, bool recursive);

// Progress of FindAllFiles: `text` "$IGNORE$" with position 0..100 moves the bar only; a file
// name with position -1 changes the text only. `stop` is asked after each subfolder and file.
// `counter` is the run's search counter (0..100, moved on by every search); without one each
// search counts from 0.
struct SearchProgress {
  std::function<void(const std::string& text, int position)> report;
  std::function<bool()> stop;
  int* counter = nullptr;
};
// Files and, when listFolders, folders: a folder follows its own contents and the folder's own
// files come last. A stop during a subfolder leaves the rest of that level out.
std::vector<std::string> FindAllFiles(const Machine& machine, std::string_view pathWithMask, bool recursive,
                                      bool listFolders, const SearchProgress& progress);
std::vector<std::string> FindAllFilesQuiet(const Machine& machine, std::string_view pathWithMask, bool recursive,
                                           bool listFolders);

// --- program and shell paths ---

// Index 0: the program's own full path as a Windows path; others: that argument of the run's
// command line (argument 0 is the program), "" beyond.
std::string ParamStrEx(const Machine& machine, const std::vector<std::string>& arguments, int index);
// The folder of a CSIDL without trailing "\" (program and common files from the registry);
// false when Windows has none.
bool GetSpecialFolderPath(const Machine& machine, int csidl, std::string& path);
// The long form of an existing path with every component as it is on disk ("" when missing);
// with nameOnly, its last component alone.
std::string GetLongPathWide(const Machine& machine, std::string_view path, bool nameOnly);
// Text of a code page (0 and 65001: UTF-8; else "CP<n>") as UTF-16; "" when not convertible.
std::u16string AnsiToWideCP(std::string_view text, unsigned codePage);

}  // namespace wyx::support
