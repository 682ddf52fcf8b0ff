// The owners of the folders installs made: each folder an install creates is recorded under the
// installer's Folders key with the products that use it (the one that made it, and each later
// product that installs inside it), and it goes once its last owner is removed and it is empty,
// whichever product goes first.
#include <algorithm>
#include <set>

#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

constexpr const char* kFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
constexpr win::RootKey kRoot = win::RootKey::LocalMachine;
constexpr win::View kView = win::View::Reg64;

std::vector<std::string> SplitOwners(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string JoinOwners(const std::vector<std::string>& owners) {
  std::string out;
  for (const auto& o : owners) out += (out.empty() ? "" : ";") + o;
  return out;
}

bool HasOwner(const std::vector<std::string>& owners, const std::string& product) {
  return std::any_of(owners.begin(), owners.end(), [&](const std::string& o) { return win::EqualsNoCase(o, product); });
}

}  // namespace

std::set<std::string, win::NoCaseLess> UsedFolders(Session& s, const Manifest& m) {
  // An entry ends in "\", so a file lies below it exactly when the file's folder does.
  std::set<std::string, win::NoCaseLess> used;
  for (const std::string& f : m.folders) used.insert(win::AddBackslash(f));
  for (const std::string& f : m.files) used.insert(win::WindowsFolderPart(f));
  for (const std::string& c : s.components)
    if (auto dir = s.componentDir.find(c); dir != s.componentDir.end())
      if (std::string folder = s.FolderOf(dir->second); !folder.empty()) used.insert(win::AddBackslash(folder));
  for (auto& row : s.Rows("SELECT `Directory_`, `Component_` FROM `CreateFolder`"))
    if (row.size() == 2 && s.components.count(row[1]))
      if (std::string folder = s.FolderOf(row[0]); !folder.empty()) used.insert(win::AddBackslash(folder));
  return used;
}

void RegisterFolderOwners(Session& s) {
  auto& reg = s.machine.registry;
  auto addOwner = [&](const std::string& folder, const std::optional<win::RegValue>& value) {
    std::vector<std::string> owners = value && value->AsString() ? SplitOwners(*value->AsString()) : std::vector<std::string>{};
    if (HasOwner(owners, s.productCode)) return;
    owners.push_back(s.productCode);
    s.SetRegistry(kRoot, kView, kFoldersKey, folder, win::RegValue::Sz(JoinOwners(owners)));
  };
  for (const std::string& f : s.manifest.folders) {
    const std::string folder = win::AddBackslash(f);
    addOwner(folder, reg.GetValue(kRoot, kFoldersKey, folder, kView));
  }
  // A folder another install made holds what this one puts inside it: this product owns it too.
  const auto used = UsedFolders(s, s.manifest);
  for (const auto& entry : reg.EnumValues(kRoot, kFoldersKey, kView))
    if (std::any_of(used.begin(), used.end(), [&](const std::string& u) { return win::StartsWithNoCase(u, entry.name); }))
      addOwner(entry.name, entry.value);
}

FolderRelease ReleaseFolders(Session& s, const std::set<std::string, win::NoCaseLess>* inUse) {
  FolderRelease out;
  auto& reg = s.machine.registry;
  for (const auto& entry : reg.EnumValues(kRoot, kFoldersKey, kView)) {
    std::vector<std::string> owners = entry.value.AsString() ? SplitOwners(*entry.value.AsString()) : std::vector<std::string>{};
    if (!HasOwner(owners, s.productCode)) continue;
    if (inUse && std::any_of(inUse->begin(), inUse->end(), [&](const std::string& u) { return win::StartsWithNoCase(u, entry.name); }))
      continue;
    owners.erase(std::remove_if(owners.begin(), owners.end(),
                                [&](const std::string& o) { return win::EqualsNoCase(o, s.productCode); }),
                 owners.end());
    if (owners.empty()) {
      s.DeleteRegistryValue(kRoot, kView, kFoldersKey, entry.name);
      out.ownerless.push_back(entry.name);
    } else {
      s.SetRegistry(kRoot, kView, kFoldersKey, entry.name, win::RegValue::Sz(JoinOwners(owners)));
      out.kept.push_back(entry.name);
    }
  }
  // The deepest first, so that a parent is asked after what it holds.
  std::sort(out.ownerless.begin(), out.ownerless.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
  });
  return out;
}

}  // namespace wyx::msi::detail
