// The maintenance of an installed product: the components a maintenance call takes out again (a
// transitive component whose condition no longer holds, a feature taken out, a component an
// upgrade's package no longer has) lose what the earlier install left.
#include <algorithm>
#include <map>
#include <set>

#include "platform/msi/actions/action.h"
#include "platform/msi/actions/action_files.h"
#include "platform/msi/database/handles.h"
#include "platform/msi/call/steps.h"
#include "platform/win/files.h"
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

// The places the leaving components' rows name in one package, as the earlier install wrote them.
struct LeavingPlaces {
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> iniKeys;  // file TAB section TAB key, in lower case
  std::vector<std::string> variables;
  std::set<std::string> fileFolders;  // the folders the leaving components' files went into
};

void CollectPlaces(Session& s, MSIHANDLE db, const std::set<std::string>& which, LeavingPlaces& out) {
  auto ctx = s.Context();
  auto leaves = [&which](const std::string& component) { return which.count(component) > 0; };
  std::map<std::string, std::string> componentDir;
  for (auto& row : Rows(db, "SELECT `Component`, `Directory_` FROM `Component`"))
    if (row.size() == 2 && leaves(row[0])) componentDir[row[0]] = row[1];
  const auto assemblyFolders = GlobalAssemblyFolders(s, false);
  // Where a component's files went: its folder, or its assembly's folder in the cache.
  auto fileFolder = [&](const std::string& component) {
    auto cached = assemblyFolders.find(component);
    return cached != assemblyFolders.end() ? cached->second : s.FolderOf(componentDir[component]);
  };
  for (auto& [component, unused] : componentDir) out.fileFolders.insert(fileFolder(component));
  for (auto& row : Rows(db, "SELECT `FileName`, `Component_` FROM `File`"))
    if (row.size() == 2 && leaves(row[1])) out.files.push_back(fileFolder(row[1]) + LongName(row[0]));
  for (auto& row : Rows(db, "SELECT `Directory_`, `Name`, `Component_` FROM `Shortcut`"))
    if (row.size() == 3 && leaves(row[2])) out.files.push_back(s.FolderOf(row[0]) + LongName(row[1]) + ".lnk");
  for (auto& row : Rows(db, "SELECT `Key`, `Name`, `Component_` FROM `Registry`"))
    if (row.size() == 3 && leaves(row[2])) out.values.emplace_back(FormatText(row[0], ctx), FormatText(row[1], ctx));
  for (auto& row : Rows(db, "SELECT `FileName`, `DirProperty`, `Section`, `Key`, `Component_` FROM `IniFile`")) {
    if (row.size() != 5 || !leaves(row[4])) continue;
    std::string folder = row[1].empty() ? s.Prop("WindowsFolder") : s.Prop(row[1]);
    if (folder.empty()) folder = s.FolderOf(row[1]);
    out.iniKeys.push_back(win::ToLowerAscii(win::AddBackslash(folder) + LongName(row[0]) + "\t" + FormatText(row[2], ctx) + "\t" +
                                            FormatText(row[3], ctx)));
  }
  for (auto& row : Rows(db, "SELECT `Name`, `Component_` FROM `Environment`")) {
    if (row.size() != 2 || !leaves(row[1])) continue;
    std::string name = row[0];
    name.erase(0, name.find_first_not_of("=+-!*"));
    if (!name.empty()) out.variables.push_back(name);
  }
}

}  // namespace

void RemoveLeavingComponents(Session& s) {
  if (s.leaving.empty() || !s.hadPrevious) return;

  // A leaving component the package still has is found in it; one it dropped (an upgrade) in
  // the package the earlier install cached.
  std::set<std::string> inPackage, dropped;
  for (const std::string& c : s.leaving) (s.componentDir.count(c) ? inPackage : dropped).insert(c);
  LeavingPlaces places;
  CollectPlaces(s, s.db, inPackage, places);
  std::string cached;
  if (!dropped.empty() && s.machine.store.MsiGetProductInfo(s.productCode, "LocalPackage", cached) == ERROR_SUCCESS)
    if (auto host = s.machine.files.ToHostPath(cached)) {
      PMSIHANDLE old;
      if (win::HostFileExists(*host) && OpenDatabaseHost(*host, MSIDBOPEN_READONLY, &old) == ERROR_SUCCESS)
        CollectPlaces(s, old, dropped, places);
    }
  // Named references, not a structured binding: the lambdas below capture them, which the clang
  // of the fuzz build refuses for a binding.
  const auto& files = places.files;
  const auto& values = places.values;
  const auto& iniKeys = places.iniKeys;
  const auto& variables = places.variables;
  const auto& fileFolders = places.fileFolders;

  Manifest gone;
  std::set<std::string> leavingFiles;
  for (const std::string& f : files) leavingFiles.insert(win::ToLowerAscii(f));
  TakeOut(s.previous.files, gone.files, [&](const std::string& f) { return leavingFiles.count(win::ToLowerAscii(f)) > 0; });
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
  for (auto& f : s.previous.folders)
    if (std::any_of(fileFolders.begin(), fileFolders.end(), [&](const std::string& c) { return win::EqualsNoCase(win::AddBackslash(f), c); }))
      gone.folders.push_back(f);
  gone.directories = s.previous.directories;
  gone.records[kComponentIdsRecord] = s.previous.records[kComponentIdsRecord];

  // The folders what stays of the earlier install still uses (its files, the folders it made but
  // those the leaving files went into), and those of what this call installs.
  Manifest staying;
  staying.files = s.previous.files;
  for (const std::string& f : s.previous.folders)
    if (std::none_of(gone.folders.begin(), gone.folders.end(), [&](const std::string& g) { return win::EqualsNoCase(f, g); }))
      staying.folders.push_back(f);
  const auto inUse = UsedFolders(s, staying);

  for (auto& c : s.leaving) s.messages.Info("Component " + c + ": it leaves the product and is removed.");
  std::swap(s.previous, gone);
  std::vector<std::unique_ptr<Action>> actions;
  for (const SequenceEntry& e : InstallSequence()) actions.push_back(e.make());
  try {
    // The product stops being their client now, not at its own removal: what another product
    // still keeps of them stays.
    ReleaseComponents(s, &s.leaving);
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)->Remove(s);
    // Nor does it own the folders only they used: one it was the last owner of goes when empty.
    for (const std::string& folder : ReleaseFolders(s, &inUse).ownerless) RemoveFolderIfEmpty(s, folder);
  } catch (...) {
    std::swap(s.previous, gone);
    throw;
  }
  std::swap(s.previous, gone);
}

}  // namespace wyx::msi::detail
