// The maintenance of an installed product: the components a reinstall takes out again (a
// transitive component whose condition no longer holds) lose what the earlier install left.
#include <algorithm>

#include "platform/msi/action.h"
#include "platform/msi/action_files.h"
#include "platform/msi/steps.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

bool SameText(const std::string& a, const std::string& b) { return win::EqualsNoCase(a, b); }

// Moves the entries of `from` that `belongs` picks into `to`.
template <typename T, typename Pred>
void TakeOut(std::vector<T>& from, std::vector<T>& to, Pred belongs) {
  auto keep = std::stable_partition(from.begin(), from.end(), [&](const T& e) { return !belongs(e); });
  to.insert(to.end(), keep, from.end());
  from.erase(keep, from.end());
}

}  // namespace

void RemoveLeavingComponents(Session& s) {
  if (s.leaving.empty() || !s.hadPrevious) return;
  auto ctx = s.Context();
  auto leaves = [&s](const std::string& component) { return s.leaving.count(component) > 0; };

  // The places the leaving components' rows name, as the earlier install wrote them.
  std::vector<std::string> files;
  const auto assemblyFolders = GlobalAssemblyFolders(s, false);
  // Where a component's files went: its folder, or its assembly's folder in the cache.
  auto fileFolder = [&](const std::string& component) {
    auto cached = assemblyFolders.find(component);
    return cached != assemblyFolders.end() ? cached->second : s.FolderOf(s.componentDir[component]);
  };
  for (auto& row : s.Rows("SELECT `FileName`, `Component_` FROM `File`"))
    if (row.size() == 2 && leaves(row[1])) files.push_back(fileFolder(row[1]) + LongName(row[0]));
  for (auto& row : s.Rows("SELECT `Directory_`, `Name`, `Component_` FROM `Shortcut`"))
    if (row.size() == 3 && leaves(row[2])) files.push_back(s.FolderOf(row[0]) + LongName(row[1]) + ".lnk");
  std::vector<std::pair<std::string, std::string>> values;
  for (auto& row : s.Rows("SELECT `Key`, `Name`, `Component_` FROM `Registry`"))
    if (row.size() == 3 && leaves(row[2])) values.emplace_back(FormatText(row[0], ctx), FormatText(row[1], ctx));
  std::vector<std::string> iniKeys;  // file TAB section TAB key, in lower case
  for (auto& row : s.Rows("SELECT `FileName`, `DirProperty`, `Section`, `Key`, `Component_` FROM `IniFile`")) {
    if (row.size() != 5 || !leaves(row[4])) continue;
    std::string folder = row[1].empty() ? s.Prop("WindowsFolder") : s.Prop(row[1]);
    if (folder.empty()) folder = s.FolderOf(row[1]);
    iniKeys.push_back(win::ToLowerAscii(win::AddBackslash(folder) + LongName(row[0]) + "\t" + FormatText(row[2], ctx) + "\t" +
                                        FormatText(row[3], ctx)));
  }
  std::vector<std::string> variables;
  for (auto& row : s.Rows("SELECT `Name`, `Component_` FROM `Environment`")) {
    if (row.size() != 2 || !leaves(row[1])) continue;
    std::string name = row[0];
    name.erase(0, name.find_first_not_of("=+-!*"));
    if (!name.empty()) variables.push_back(name);
  }

  Manifest gone;
  TakeOut(s.previous.files, gone.files, [&](const std::string& f) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& g) { return SameText(f, g); });
  });
  TakeOut(s.previous.registry, gone.registry, [&](const Manifest::RegEntry& r) {
    return !r.keyOnly && std::any_of(values.begin(), values.end(), [&](const auto& v) {
      return SameText(r.key, v.first) && SameText(r.name, v.second);
    });
  });
  // A key the install made goes with the last value it held (a removal takes only empty keys).
  for (auto& r : s.previous.registry)
    if (r.keyOnly && std::any_of(gone.registry.begin(), gone.registry.end(), [&](const Manifest::RegEntry& g) {
          return g.root == r.root && (SameText(g.key, r.key) || win::ToLowerAscii(g.key).rfind(win::ToLowerAscii(r.key) + "\\", 0) == 0);
        }))
      gone.registry.insert(gone.registry.begin(), r);
  TakeOut(s.previous.ini, gone.ini, [&](const Manifest::IniEntry& e) {
    return std::count(iniKeys.begin(), iniKeys.end(), win::ToLowerAscii(e.file + "\t" + e.section + "\t" + e.key)) > 0;
  });
  TakeOut(s.previous.environment, gone.environment, [&](const Manifest::EnvEntry& e) {
    return std::any_of(variables.begin(), variables.end(), [&](const std::string& v) { return SameText(v, e.name); });
  });
  // The folders the install made for the leaving components go when the leaving files leave them
  // empty (their parents stay: a folder another component wants is not made again).
  for (auto& f : s.previous.folders) {
    bool theirs = false;
    for (auto& c : s.leaving) theirs = theirs || win::EqualsNoCase(win::AddBackslash(f), fileFolder(c));
    if (theirs) gone.folders.push_back(f);
  }
  gone.directories = s.previous.directories;

  for (auto& c : s.leaving) s.messages.Info("Component " + c + ": its condition no longer holds; the component is removed.");
  std::swap(s.previous, gone);
  std::vector<std::unique_ptr<Action>> actions;
  for (const SequenceEntry& e : InstallSequence()) actions.push_back(e.make());
  try {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)->Remove(s);
  } catch (...) {
    std::swap(s.previous, gone);
    throw;
  }
  std::swap(s.previous, gone);
}

}  // namespace wyx::msi::detail
