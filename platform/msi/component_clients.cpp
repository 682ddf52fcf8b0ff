// The clients of components: each product that installs a component is recorded under the
// component's GUID, and a removal leaves alone what another client still needs (its files,
// shortcuts and registry values), as the installer's reference counts do.
#include <set>

#include "platform/msi/action_files.h"
#include "platform/msi/session.h"
#include "platform/msi/steps.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

struct ComponentRow {
  std::string key, id, keyPath;
};

std::vector<ComponentRow> ComponentRows(Session& s) {
  std::vector<ComponentRow> out;
  for (auto& row : s.Rows("SELECT `Component`, `ComponentId`, `KeyPath` FROM `Component`"))
    if (row.size() == 3 && IsBracedGuid(row[1])) out.push_back({row[0], win::ToUpperAscii(row[1]), row[2]});
  return out;
}

std::string Lower(const std::string& s) { return win::ToLowerAscii(s); }

}  // namespace

void RegisterComponentClients(Session& s) {
  const std::string product = PackGuid(s.productCode);
  const std::string sid = s.machine.store.SidOf(s.perMachine);
  for (const ComponentRow& c : ComponentRows(s)) {
    if (!s.components.count(c.key)) continue;
    // The key path as the installer answers it: the key file's path, else the component's folder.
    auto file = s.filePaths.find(c.keyPath);
    std::string keyPath = file != s.filePaths.end() ? file->second : s.FolderOf(s.componentDir[c.key]);
    s.SetRegistry(win::RootKey::LocalMachine, win::View::Reg64, ProductStore::ComponentKey(sid, PackGuid(c.id)), product,
                  win::RegValue::Sz(keyPath));
  }
}

void ReleaseComponents(Session& s) {
  const std::string product = PackGuid(s.productCode);
  auto& store = s.machine.store;
  std::set<std::string> shared;  // component keys another product still keeps
  for (const ComponentRow& c : ComponentRows(s)) {
    std::string packed = PackGuid(c.id);
    bool others = false;
    for (const std::string& client : store.ComponentClients(c.id)) {
      if (win::EqualsNoCase(client, s.productCode)) continue;
      others = true;
    }
    for (bool machine : {true, false}) {
      std::string key = ProductStore::ComponentKey(store.SidOf(machine), packed);
      s.DeleteRegistryValue(win::RootKey::LocalMachine, win::View::Reg64, key, product);
      // The undo of the value above makes the key again; an empty key goes now.
      if (s.machine.registry.KeyExists(win::RootKey::LocalMachine, key, win::View::Reg64) &&
          s.machine.registry.EnumValues(win::RootKey::LocalMachine, key, win::View::Reg64).empty())
        s.machine.registry.DeleteKey(win::RootKey::LocalMachine, key, win::View::Reg64);
    }
    if (others) shared.insert(c.key);
  }
  if (shared.empty()) return;

  // What the shared components put on the machine, as the earlier install placed it.
  std::map<std::string, std::string> componentDir;
  for (auto& row : s.Rows("SELECT `Component`, `Directory_` FROM `Component`"))
    if (row.size() == 2) componentDir[row[0]] = row[1];
  auto folderOf = [&](const std::string& dirKey) {
    auto it = s.previous.directories.find(dirKey);
    return it == s.previous.directories.end() ? std::string() : win::AddBackslash(it->second);
  };
  std::set<std::string> keepFiles;
  const auto assemblyFolders = GlobalAssemblyFolders(s, false);
  for (auto& row : s.Rows("SELECT `Component_`, `FileName` FROM `File`")) {
    if (row.size() != 2 || !shared.count(row[0])) continue;
    auto cached = assemblyFolders.find(row[0]);
    keepFiles.insert(Lower((cached != assemblyFolders.end() ? cached->second : folderOf(componentDir[row[0]])) + LongName(row[1])));
  }
  for (auto& row : s.Rows("SELECT `Component_`, `Directory_`, `Name` FROM `Shortcut`"))
    if (row.size() == 3 && shared.count(row[0])) keepFiles.insert(Lower(folderOf(row[1]) + LongName(row[2]) + ".lnk"));
  std::set<std::string> keepFolders;
  for (auto& row : s.Rows("SELECT `Directory_`, `Component_` FROM `CreateFolder`"))
    if (row.size() == 2 && shared.count(row[1])) keepFolders.insert(Lower(folderOf(row[0])));
  std::erase_if(s.previous.folders, [&](const std::string& f) { return keepFolders.count(Lower(win::AddBackslash(f))) > 0; });
  std::set<std::pair<std::string, std::string>> keepValues;
  auto ctx = s.Context();
  for (auto& row : s.Rows("SELECT `Component_`, `Key`, `Name` FROM `Registry`"))
    if (row.size() == 3 && shared.count(row[0])) keepValues.emplace(Lower(FormatText(row[1], ctx)), Lower(FormatText(row[2], ctx)));

  std::erase_if(s.previous.files, [&](const std::string& f) {
    bool keep = keepFiles.count(Lower(f)) > 0;
    if (keep) s.messages.Info("The file " + f + " stays: another product uses its component.");
    return keep;
  });
  std::erase_if(s.previous.registry, [&](const Manifest::RegEntry& r) {
    if (r.keyOnly) {
      for (auto& [key, name] : keepValues)
        if (key == Lower(r.key)) return true;
      return false;
    }
    return keepValues.count({Lower(r.key), Lower(r.name)}) > 0;
  });
}

}  // namespace wyx::msi::detail
