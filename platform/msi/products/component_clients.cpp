// The clients of components: each product that installs a component is recorded under the
// component's GUID, and a removal leaves alone what another client still needs (its files,
// shortcuts and registry values), as the installer's reference counts do.
#include <map>
#include <optional>
#include <set>

#include "platform/msi/actions/action_files.h"
#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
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

// The keys a removal kept for another client of a shared component, by component: each value
// names one key as "root:view:key", and the last client of the component takes it out.
constexpr const char* kSharedKeysKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\SharedKeys";

std::string SharedKeyName(const Manifest::RegEntry& r) {
  return std::to_string(r.root) + (r.view64 ? ":64:" : ":32:") + r.key;
}

std::optional<Manifest::RegEntry> ParseSharedKey(const std::string& name) {
  size_t a = name.find(':');
  size_t b = a == std::string::npos ? a : name.find(':', a + 1);
  if (b == std::string::npos || b + 1 >= name.size()) return std::nullopt;
  auto root = win::TryParseInt32(name.substr(0, a));
  if (!root) return std::nullopt;
  Manifest::RegEntry r;
  r.root = *root;
  r.view64 = name.compare(a + 1, b - a - 1, "64") == 0;
  r.key = name.substr(b + 1);
  r.keyOnly = true;
  return r;
}

// Deletes a key of the installer's own records when nothing is left in it; journalled.
void DeleteEmptyKey(Session& s, const std::string& key) {
  auto& reg = s.machine.registry;
  if (!reg.KeyExists(win::RootKey::LocalMachine, key, win::View::Reg64) ||
      !reg.EnumValues(win::RootKey::LocalMachine, key, win::View::Reg64).empty() ||
      !reg.EnumSubkeys(win::RootKey::LocalMachine, key, win::View::Reg64).empty())
    return;
  s.journal.Add(UndoRecord::ForKey(UndoRecord::DeletedKey, win::RootKey::LocalMachine, win::View::Reg64, key));
  reg.DeleteKey(win::RootKey::LocalMachine, key, win::View::Reg64);
}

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

void RecordComponentIds(Session& s) {
  auto& rows = s.manifest.records[kComponentIdsRecord];
  rows.clear();
  for (const ComponentRow& c : ComponentRows(s))
    if (s.components.count(c.key)) rows.push_back({c.key, c.id});
}

void ReleaseComponents(Session& s, const std::set<std::string>* only) {
  const std::string product = PackGuid(s.productCode);
  auto& store = s.machine.store;
  auto& reg = s.machine.registry;
  // The components released, with their GUIDs: those of the package, and a leaving one the
  // package no longer has (an upgrade dropped it) by the GUID the earlier install recorded.
  std::map<std::string, std::string> released;
  for (const ComponentRow& c : ComponentRows(s))
    if (!only || only->count(c.key)) released[c.key] = c.id;
  if (only)
    for (auto& row : s.previous.records[kComponentIdsRecord])
      if (row.size() == 2 && only->count(row[0]) && IsBracedGuid(row[1])) released.emplace(row[0], win::ToUpperAscii(row[1]));
  std::set<std::string> shared;  // component keys another product still keeps
  std::set<std::string> last;    // component keys this product was the last client of
  for (const auto& [key, id] : released) {
    std::string packed = PackGuid(id);
    bool others = false;
    for (const std::string& client : store.ComponentClients(id)) {
      if (win::EqualsNoCase(client, s.productCode)) continue;
      others = true;
    }
    for (bool machine : {true, false}) {
      std::string componentKey = ProductStore::ComponentKey(store.SidOf(machine), packed);
      s.DeleteRegistryValue(win::RootKey::LocalMachine, win::View::Reg64, componentKey, product);
      // The undo of the value above makes the key again; an empty key goes now.
      if (reg.KeyExists(win::RootKey::LocalMachine, componentKey, win::View::Reg64) &&
          reg.EnumValues(win::RootKey::LocalMachine, componentKey, win::View::Reg64).empty())
        reg.DeleteKey(win::RootKey::LocalMachine, componentKey, win::View::Reg64);
    }
    (others ? shared : last).insert(key);
  }
  // The keys an earlier client made for a component this product was the last one of are this
  // removal's to take out, as if it had made them.
  for (const std::string& key : last) {
    const std::string sharedKey = std::string(kSharedKeysKey) + "\\" + PackGuid(released[key]);
    if (!reg.KeyExists(win::RootKey::LocalMachine, sharedKey, win::View::Reg64)) continue;
    for (const auto& v : reg.EnumValues(win::RootKey::LocalMachine, sharedKey, win::View::Reg64)) {
      if (auto entry = ParseSharedKey(v.name)) s.previous.registry.insert(s.previous.registry.begin(), *entry);
      s.DeleteRegistryValue(win::RootKey::LocalMachine, win::View::Reg64, sharedKey, v.name);
    }
    DeleteEmptyKey(s, sharedKey);
  }
  DeleteEmptyKey(s, kSharedKeysKey);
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
  // The values kept, by the component that keeps them.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> keepValues;
  auto ctx = s.Context();
  for (auto& row : s.Rows("SELECT `Component_`, `Key`, `Name` FROM `Registry`"))
    if (row.size() == 3 && shared.count(row[0])) keepValues[{Lower(FormatText(row[1], ctx)), Lower(FormatText(row[2], ctx))}].insert(row[0]);

  std::erase_if(s.previous.files, [&](const std::string& f) {
    bool keep = keepFiles.count(Lower(f)) > 0;
    if (keep) s.messages.Info("The file " + f + " stays: another product uses its component.");
    return keep;
  });
  std::erase_if(s.previous.registry, [&](const Manifest::RegEntry& r) {
    if (!r.keyOnly) return keepValues.count({Lower(r.key), Lower(r.name)}) > 0;
    // A key this product made that holds a kept value (or a key below it) stays, and goes with
    // the last client of the component that keeps the value.
    const std::string made = Lower(r.key);
    bool keep = false;
    for (auto& [value, components] : keepValues) {
      if (value.first != made && value.first.rfind(made + "\\", 0) != 0) continue;
      keep = true;
      for (const std::string& c : components)
        s.SetRegistry(win::RootKey::LocalMachine, win::View::Reg64, std::string(kSharedKeysKey) + "\\" + PackGuid(released[c]),
                      SharedKeyName(r), win::RegValue::Sz(""));
    }
    return keep;
  });
}

}  // namespace wyx::msi::detail
