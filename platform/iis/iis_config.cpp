// The configuration model shared by the metabase and the applicationHost store.
#include "platform/iis/iis_config.h"

#include <algorithm>

namespace wyx::iis {

std::string Site::Description() const {
  auto it = properties.find("ServerComment");
  return it == properties.end() ? std::string() : it->second;
}

// A missing or non-numeric ServerState reads as kStopped.
int Site::State() const {
  auto it = properties.find("ServerState");
  if (it == properties.end()) return kStopped;
  auto n = win::TryParseInt32(it->second);
  return n ? *n : kStopped;
}

// Case-insensitive; returns the first match or nullptr.
Folder* Site::FindFolder(std::string_view name) {
  for (auto& f : folders)
    if (win::EqualsNoCase(f.name, name)) return &f;
  return nullptr;
}

Site* Config::FindSite(int id) {
  for (auto& s : sites)
    if (s.id == id) return &s;
  return nullptr;
}

Pool* Config::FindPool(std::string_view name) {
  for (auto& p : pools)
    if (win::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

// Inserts before the first site with a larger id, keeping sites in ascending order: ids 1 and 5,
// adding 3, give 1, 3, 5. No duplicate check happens here; ReadAppHost calls FindSite first.
Site& Config::AddSite(int id) {
  auto at = std::find_if(sites.begin(), sites.end(), [id](const Site& s) { return s.id > id; });
  Site site;
  site.id = id;
  return *sites.insert(at, std::move(site));
}

// Removes only the first site with that id; false when none matches.
bool Config::RemoveSite(int id) {
  auto it = std::find_if(sites.begin(), sites.end(), [id](const Site& s) { return s.id == id; });
  if (it == sites.end()) return false;
  sites.erase(it);
  return true;
}

// Accepts 1 to 128 ASCII letters, digits or underscores.
bool IsPropertyName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Splits on '/' or '\\', drops empty parts and joins the rest with '/'. For example, "\\a\\\\b/"
// gives "a/b", while "" and "/" give the root name "". A "." or ".." part, a control character or
// any of the listed characters gives nullopt.
std::optional<std::string> NormalizeFolderName(std::string_view name) {
  std::string out;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty()) return true;
    if (part == "." || part == "..") return false;
    if (!out.empty()) out += '/';
    out += part;
    part.clear();
    return true;
  };
  for (char c : name) {
    // What Windows refuses in a file name could also change a quoted argument of the tools.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\"<>|*?:").find(c) != std::string_view::npos)
      return std::nullopt;
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

// One auto-started pool plus site 1, started, bound to ":80:", whose root folder (empty name) uses
// that pool.
Config DefaultConfig() {
  Config c;
  Pool pool;
  pool.name = "DefaultAppPool";
  pool.properties["AppPoolAutoStart"] = "TRUE";
  c.pools.push_back(pool);
  Site& s = c.AddSite(1);
  s.properties["ServerComment"] = "Default Web Site";
  s.properties["ServerBindings"] = ":80:";
  s.properties["ServerState"] = std::to_string(kStarted);
  Folder root;
  root.properties["Path"] = "%SystemDrive%\\inetpub\\wwwroot";
  root.properties["AppPoolId"] = "DefaultAppPool";
  root.properties["AccessRead"] = "TRUE";
  s.folders.push_back(root);
  return c;
}

}  // namespace wyx::iis
