// The package rows of Delete Files and Install Files: the RemoveFile row, and the files of a line with their folders and components.
#include "apps/wyxpack/tracked_planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack::planning {

namespace fs = std::filesystem;
namespace ws = wyx::script;

// Parameter 3 sets bit 1 and parameter 4 sets bit 2. For example, true and false give 1, false and
// true give 2, and both true give 3.
void LinePlanner::DeleteFiles() {
  const std::string& mask = FileName(2, "file name or mask");
  const int mode = (ws::TextToBool(Raw(3)) ? 1 : 0) | (ws::TextToBool(Raw(4)) ? 2 : 0);
  // A mode of 0 is refused, so at least one of the two parameters must be true.
  if (mode == 0) Fail("neither parameter 3 (when installing) nor 4 (when removing) is true");
  Folder(P(1));
  Component(component_, P(1));
  // The row's key is "D" followed by header_, and its folder column is the property name P(1), not
  // a written path.
  Add("RemoveFile", {"D" + header_, component_, mask, P(1), std::to_string(mode)});
}

// Resolves parameter 1 into a folder and a mask under the script source's folder, then lays out
// the Directory rows that P(1) sits under. AddFolder then writes one File row for each match, and
// a line that matches nothing fails.
void LinePlanner::InstallFiles() {
  // Without source files the package itself holds the line's files, in its Directory P<H>_1.
  if (Raw(1).empty()) return;
  std::string spec = Literal(1, "source files");
  // Backslashes become slashes before the checks, so "sub\x.dll" and "sub/x.dll" split into the
  // same parts.
  std::replace(spec.begin(), spec.end(), '\\', '/');
  if (spec.empty() || fs::path(spec).is_absolute()) Fail("the source files \"" + Raw(1) + "\" are not a path relative to the script source");
  // Any ".." part is refused, even one that would come back inside, such as "a/../b".
  for (const auto& part : fs::path(spec))
    if (part == "..") Fail("the source files \"" + Raw(1) + "\" leave the script source's folder");
  fs::path folder = sourceFolder_ / spec;
  std::string mask = "*";
  // A file named as it is goes in whatever it is; a mask or a folder takes the author's files.
  bool leaveOut = true;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    mask = folder.filename().string();
    folder = folder.parent_path();
    leaveOut = mask.find_first_of("*?") != std::string::npos;
  }
  // The check runs again after the split, so a mask whose parent folder is missing fails here.
  if (!fs::is_directory(folder, ec)) Fail("the folder of \"" + Raw(1) + "\" does not exist");
  const bool recursive = ws::TextToBool(Raw(2));
  const wyx::pack::WebBlock* block =
      line_ < script_.LineMedia.size() ? wyx::pack::BlockOfMedia(script_.LineMedia[line_], webBlocks_) : nullptr;
  if (block) {
    // The block's folder as the engine extracts it beside the package (its name, then the
    // folders below the block's own), the source folder of the line's Directory P<H>_1.
    const fs::path blockFolder = (sourceFolder_ / block->folder).lexically_normal();
    // below is the folder relative to the block's folder. An empty result or a leading ".." means
    // it lies outside, while the block's own folder yields "." and passes.
    const fs::path below = folder.lexically_normal().lexically_relative(blockFolder);
    if (below.empty() || *below.begin() == "..")
      Fail("the files of a line of the web block " + block->name + " must lie in its folder \"" + block->folder + "\"");
    // For example, block "web" with below "x/y" chains B<H>_1 ".:web", then B<H>_2 ".:x", then
    // B<H>_3 ".:y", each the parent of the next, and P(1) sits in the last one as ".".
    std::string parent = kRootFolder;
    std::vector<std::string> parts = {block->name};
    for (const auto& part : below)
      if (part != "." && !part.empty()) parts.push_back(part.string());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const std::string key = "B" + header_ + "_" + std::to_string(k + 1);
      Add("Directory", {key, parent, ".:" + parts[k]});
      parent = key;
    }
    Add("Directory", {P(1), parent, "."});
    // AddFolder reads loose_ to write compression "0" instead of kFileCompressed, and it is not
    // reset here.
    loose_ = true;
  } else {
    Folder(P(1));
  }
  int subfolders = 0;
  // Matches are counted by how much files_ grows, since AddFolder appends to it.
  const std::size_t before = files_.size();
  AddFolder(folder, mask, recursive, leaveOut, P(1), component_, subfolders);
  if (files_.size() == before) Fail("\"" + Raw(1) + "\" matches no file");
}

// A path whose real form cannot be resolved is not left out.
bool LinePlanner::IsLeftOut(const fs::path& path) const {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  for (const fs::path& p : leftOut_) {
    auto [a, b] = std::mismatch(p.begin(), p.end(), real.begin(), real.end());
    // It matches when every part of an entry of leftOut_ leads the path, so a left-out folder
    // covers all below it. A trailing empty part, as from a trailing slash, still counts.
    if (a == p.end() || (std::next(a) == p.end() && a->empty())) return true;
  }
  return false;
}

void LinePlanner::AddFolder(const fs::path& folder, const std::string& mask, bool recursive, bool leaveOut,
    const std::string& directory, const std::string& component, int& subfolders) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // The listing is gathered first and sorted by lower-case name, so keys and sequence numbers
  // follow the same order whatever order the folder is listed in.
  for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
  if (ec) Fail(folder.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return wyx::win::ToLowerAscii(a.path().filename().string()) < wyx::win::ToLowerAscii(b.path().filename().string());
  });
  std::string keyPath;
  std::vector<std::pair<fs::path, std::string>> below;
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    // The left-out check comes before the link check, so a left-out link is skipped quietly.
    if (leaveOut && IsLeftOut(e.path())) continue;
    if (e.is_symlink(ec)) Fail(e.path().string() + " is a link");
    if (e.is_directory(ec)) {
      // Subfolders wait until this folder's files are done, so those files take the lower numbers.
      if (recursive) below.emplace_back(e.path(), name);
      continue;
    }
    if (!e.is_regular_file(ec)) Fail(e.path().string() + " is not a regular file");
    if (!wyx::win::MatchWildcard(mask, name)) continue;
    const auto size = e.file_size(ec);
    // 0x7FFFFFFF is 2147483647 bytes, so a larger file, or one whose size cannot be read, fails.
    if (ec || size > 0x7FFFFFFF) Fail(e.path().string() + ": too large for a package (2 GB at most)");
    // Keys number files across the whole planner, F<H>_1, F<H>_2 and so on, from files_'s size
    // before the push, and the last column repeats that number.
    const std::string key = "F" + header_ + "_" + std::to_string(files_.size() + 1);
    if (keyPath.empty()) keyPath = key;
    // The sequence is the file's place among the tracked files; Write adds the package's own.
    Add("File", {key, component, name, std::to_string(size), "", "", loose_ ? "0" : std::to_string(kFileCompressed),
                 std::to_string(files_.size() + 1)});
    files_.push_back({key, e.path(), loose_});
  }
  // The folder's first file becomes the key path, and a folder with no match makes no Component
  // call.
  if (!keyPath.empty()) Component(component, directory, keyPath);
  for (const auto& [path, name] : below) {
    // subfolders is shared by reference through the recursion, so the folders below the line are
    // numbered depth-first as D<H>_1, D<H>_2 and so on, with components <component_>_1,
    // <component_>_2 and so on.
    const std::string n = std::to_string(++subfolders);
    const std::string key = "D" + header_ + "_" + n;
    Add("Directory", {key, directory, name});
    // true is passed because below is filled only when recursive was set.
    AddFolder(path, mask, true, leaveOut, key, component_ + "_" + n, subfolders);
  }
}

}  // namespace wyxpack::planning
