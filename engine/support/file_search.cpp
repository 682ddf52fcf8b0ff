// The recursive searches over host folders (listings sorted without letter case, no descent
// through links).
#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::support {

using detail::HostEntry;
using detail::ListHost;

// The entries of a host folder in listing order; links are reported, never followed into.
std::vector<HostEntry> detail::ListHost(const fs::path& dir) {
  // Names are gathered first and sorted without letter case, so every search walks a folder in the
  // same order whatever order readdir gives. A folder that cannot be opened yields an empty list.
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
    // lstat rather than stat, so a link is classified as itself and not as its target. An entry
    // removed between readdir and this call is skipped.
    if (lstat(full.c_str(), &st) != 0) continue;  // vanished meanwhile
    HostEntry e;
    e.link = S_ISLNK(st.st_mode);
    if (e.link) {
      struct stat target;
      // A link counts as a folder only when stat reaches a folder target. A dangling link fails
      // stat, so it is treated as a file and can match a mask.
      e.folder = stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    } else {
      e.folder = S_ISDIR(st.st_mode);
    }
    e.name = std::move(n);
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// The host folder of a search's folder part ("" is the current folder).
std::optional<fs::path> SearchFolder(const Machine& m, const std::string& folder) {
  // A path that cannot be mapped (a forbidden character or no host mapping) gives nullopt, which
  // ends that branch of the search without error.
  auto host = HostPath(m, folder.empty() ? m.root.files().CurrentFolder() : folder);
  if (!host) return std::nullopt;
  return *host;
}

// A search pattern's folder part (a bare drive gets its backslash) and its file mask.
std::pair<std::string, std::string> SplitPattern(const std::string& pattern) {
  std::string folder = ExtractFilePath(pattern);
  // When the folder part ends in a drive colon, a backslash is appended so that joined names read
  // "C:\name" and not the drive-relative "C:name".
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  return {std::move(folder), ExtractFileName(pattern)};
}

void FindFilesImpl(const Machine& m, const std::string& pattern, bool recursive, std::vector<std::string>& out) {
  auto [folder, mask] = SplitPattern(pattern);
  auto dir = SearchFolder(m, folder);
  if (!dir) return;
  std::vector<HostEntry> entries = ListHost(*dir);
  // Subfolders are searched before this folder's own files, so deeper matches come first in out. A
  // folder link is never entered.
  if (recursive)
    for (const HostEntry& e : entries)
      if (e.folder && !e.link) FindFilesImpl(m, folder + e.name + "\\" + mask, true, out);
  // Only non-folders are tested against the mask, so a folder, or a link to one, is never returned
  // even when its name fits.
  for (const HostEntry& e : entries)
    if (!e.folder && win::MatchWildcard(mask, e.name)) out.push_back(folder + e.name);
}

void ListFoldersImpl(const Machine& m, const std::string& folder, bool recursive, std::vector<std::string>& out,
                     std::vector<bool>* isLink) {
  // f always ends in a backslash, so f + e.name joins to a full child path.
  std::string f = win::AddBackslash(folder);
  auto dir = SearchFolder(m, f);
  if (!dir) return;
  for (const HostEntry& e : ListHost(*dir)) {
    if (!e.folder) continue;
    // Descendants are appended before their parent. For "A" holding "B" holding "C", out gets
    // "A\B\C" and then "A\B". Folder links are listed but not entered, and isLink, when given,
    // grows in step with out.
    if (recursive && !e.link) ListFoldersImpl(m, f + e.name, true, out, isLink);
    out.push_back(f + e.name);
    if (isLink) isLink->push_back(e.link);
  }
}

void ListFilesImpl(const Machine& m, const std::string& pattern, bool recursive, std::vector<std::string>& out) {
  auto [folder, mask] = SplitPattern(pattern);
  if (recursive) {
    std::vector<std::string> subs;
    std::vector<bool> links;
    // Only the direct subfolders are listed here, along with their link flags. Links are skipped,
    // and each other subfolder is searched by this same function.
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
  // stopped is always false without a progress object or without a stop callback.
  auto stopped = [&] { return progress && progress->stop && progress->stop(); };
  if (progress) {
    int own = 0;
    // Without a shared counter, the count lives in own and starts again from 0 on each call.
    int& counter = progress->counter ? *progress->counter : own;
    // The counter cycles through 0..100: after 100 the next step gives 0.
    counter = (counter + 1) % 101;
    if (progress->report) progress->report("$IGNORE$", counter);
  }
  auto [folder, mask] = SplitPattern(pattern);
  auto dir = SearchFolder(m, folder);
  if (!dir) return;
  std::vector<HostEntry> entries = ListHost(*dir);
  for (const HostEntry& e : entries) {
    if (!e.folder) continue;
    if (recursive && !e.link) {
      FindAllImpl(m, folder + e.name + "\\" + mask, true, listFolders, progress, out);
      // Stop is checked after each subfolder's search, so a stop raised deep in the tree unwinds
      // through every level above it.
      if (stopped()) return;
    }
    // With listFolders, a folder's name follows the entries found inside it.
    if (listFolders) out.push_back(folder + e.name);
  }
  for (const HostEntry& e : entries) {
    if (e.folder || !win::MatchWildcard(mask, e.name)) continue;
    // Each matching file is reported with -1 and added before the stop test, so the file during
    // which a stop was asked is still in out.
    if (progress && progress->report) progress->report(folder + e.name, -1);
    out.push_back(folder + e.name);
    if (stopped()) return;
  }
}

}  // namespace

std::vector<std::string> FindFiles(const Machine& m, std::string_view pathWithMask, bool recursive) {
  std::vector<std::string> out;
  FindFilesImpl(m, std::string(pathWithMask), recursive, out);
  return out;
}

std::vector<std::string> FindFilesWide(const Machine& m, std::string_view pathWithMask, bool recursive) {
  // Gives exactly the FindFiles result.
  return FindFiles(m, pathWithMask, recursive);
}

std::vector<std::string> ListFolders(const Machine& m, std::string_view folder, bool recursive) {
  std::vector<std::string> out;
  // nullptr: no link flags are collected.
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
  // Without progress there are no reports and no stop requests, so the whole tree is always
  // searched.
  FindAllImpl(m, std::string(pathWithMask), recursive, listFolders, nullptr, out);
  return out;
}

}  // namespace wyx::support
