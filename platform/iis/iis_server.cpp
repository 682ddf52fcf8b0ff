// The IIS routines on the configuration store: each reads the store, changes it and writes it
// back whole, so a failed routine leaves the store as it was.
#include "platform/iis/iis_server.h"

#include "platform/iis/iis_store.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::iis {
namespace {

// Flags are stored as the texts "TRUE" and "FALSE" in Properties; every Boolean field of a
// SiteRequest or FolderRequest goes through here.
std::string Bool(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

// A profile whose IIS version is missing or not "major.minor" (Generation::None) also gets the
// IUSR_ form; for computer name "web1" the result is "IUSR_WEB1".
std::string DefaultAnonymousUser(win::Root& root) {
  if (GenerationOf(root.profile()) == Generation::AppHost) return "IUSR";
  return "IUSR_" + win::ToUpperAscii(root.profile().computer_name);
}

bool IsLocalHost(win::Root& root, std::string_view host) {
  // Surrounding blanks are trimmed first, so " localhost " matches; an empty host never matches,
  // even when the profile's computer name is empty.
  host = win::Trim(host);
  for (std::string_view local : {"localhost", ".", "127.0.0.1", "::1"})
    if (win::EqualsNoCase(host, local)) return true;
  return !host.empty() && win::EqualsNoCase(host, root.profile().computer_name);
}

WebService::WebService(win::Root& root, std::string host) : root_(root), host_(std::move(host)) {}

// Every public routine runs through Edit: it clears error_, refuses any host but this machine,
// loads the whole Config, lets change alter it and set save, and writes it back only when save is
// true. A change that returns false without its own error_ gets the generic "does not exist" text,
// and since nothing is saved the store stays unchanged.
template <class Change>
bool WebService::Edit(Change change) {
  error_.clear();
  if (!IsLocalHost(root_, host_)) {
    error_ = "the server " + host_ + " cannot be reached";
    return false;
  }
  Config config;
  if (!LoadConfig(root_, config, error_)) return false;
  bool save = false;
  if (!change(config, save)) {
    if (error_.empty()) error_ = "the object does not exist";
    return false;
  }
  // Read-only routines leave save false and never write; when SaveConfig fails, its reason is
  // already in error_.
  return !save || SaveConfig(root_, config, error_);
}

std::string WebService::SiteList() {
  std::string list;
  // Edit's result is dropped: on failure the list stays "" and only LastError tells it apart from
  // a server with no sites, which is what the wrapper checks.
  Edit([&](Config& c, bool&) {
    for (const auto& s : c.sites) {
      if (!list.empty()) list += "$NEWLINE$";
      list += s.Description();
    }
    return true;
  });
  return list;
}

int WebService::SiteIndex(std::string_view description) {
  int index = 0;
  // Descriptions compare exactly, case included, and the first match in id order wins; index stays
  // 0 both when none matches and when Edit fails.
  Edit([&](Config& c, bool&) {
    for (const auto& s : c.sites)
      if (s.Description() == description) {
        index = s.id;
        break;
      }
    return true;
  });
  return index;
}

bool WebService::GetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                             std::string& value) {
  // The marker is set before any check, so a caller that ignores the false result never sees a
  // stale value.
  value = "!ERROR!";
  // A name that cannot be a folder (such as "..") fails inside the change as "the object does not
  // exist", even for a site-level read that never uses it.
  auto name = NormalizeFolderName(folder);
  return Edit([&](Config& c, bool&) {
    Site* s = c.FindSite(site);
    if (!s || !name) return false;
    const Properties* props = &s->properties;
    if (!siteLevel) {
      Folder* f = s->FindFolder(*name);
      if (!f) return false;
      props = &f->properties;
    }
    // The lookup is case-insensitive through NoCaseLess, so "serverstate" finds "ServerState".
    auto it = props->find(property);
    if (it != props->end()) {
      value = it->second;
      return true;
    }
    // What the object does not set itself it takes from the service.
    if (win::EqualsNoCase(property, "AnonymousUserName")) {
      value = DefaultAnonymousUser(root_);
      return true;
    }
    error_ = "the property " + std::string(property) + " is not set";
    return false;
  });
}

bool WebService::SetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                             std::string_view value) {
  auto name = NormalizeFolderName(folder);
  return Edit([&](Config& c, bool& save) {
    Site* s = c.FindSite(site);
    if (!s || !name) return false;
    // The name is checked before writing because ReadMetabase rejects a line whose key is not a
    // property name; without this the saved store could not be read back.
    if (!IsPropertyName(property)) {
      error_ = "not a property name";
      return false;
    }
    // The assignment below creates the entry or replaces it; names differing only in case land on
    // the same entry.
    Properties* props = &s->properties;
    if (!siteLevel) {
      Folder* f = s->FindFolder(*name);
      if (!f) return false;
      props = &f->properties;
    }
    (*props)[std::string(property)] = value;
    save = true;
    return true;
  });
}

bool WebService::CreateSite(const SiteRequest& r) {
  return Edit([&](Config& c, bool& save) {
    int id = r.site;
    // A site number of 0 or less takes the lowest free id: with sites 1, 2 and 4 the loop stops at
    // 3.
    if (id <= 0) {
      id = 1;
      while (c.FindSite(id)) ++id;
    }
    // An existing id is updated in place rather than refused; only a new site starts as stopped,
    // an existing one keeps its ServerState.
    Site* s = c.FindSite(id);
    if (!s) {
      s = &c.AddSite(id);
      s->properties["ServerState"] = std::to_string(kStopped);
    }
    auto& p = s->properties;
    p["ServerComment"] = r.description;
    // Bindings are "ip:port:hostHeader"; an empty ip and host header with port "80" give ":80:",
    // and SecureBindings uses the SSL port the same way.
    p["ServerBindings"] = r.ip + ":" + r.port + ":" + r.hostHeader;
    p["SecureBindings"] = r.ip + ":" + r.sslPort + ":" + r.hostHeader;
    p["ConnectionTimeout"] = std::to_string(r.connectionTimeout);
    p["AllowKeepAlive"] = Bool(r.keepAlive);
    p["LogType"] = r.logging ? "1" : "0";
    // DontLog is only set when logging is on; on an existing site with logging off, an earlier
    // DontLog stays.
    if (r.logging) p["DontLog"] = "0";
    // These two flags are only ever written as TRUE here; false leaves an existing site's earlier
    // value in place.
    if (r.enableAsp) p["WebServiceExtensionASP"] = "TRUE";
    if (r.allowExe) p["ExtensionFileExe"] = "TRUE";
    // With unlimited set, -1 is stored whatever maxConnections holds.
    p["MaxConnections"] = std::to_string(r.unlimited ? -1 : r.maxConnections);
    p["ServerSize"] = std::to_string(r.serverSize);
    save = true;
    return true;
  });
}

bool WebService::CreateFolder(const FolderRequest& r) {
  auto name = NormalizeFolderName(r.folder);
  return Edit([&](Config& c, bool& save) {
    Site* s = c.FindSite(r.site);
    if (!s || !name) return false;
    // An existing folder is reused, so a second call updates its properties instead of adding a
    // duplicate.
    Folder* f = s->FindFolder(*name);
    if (!f) {
      s->folders.push_back(Folder{*name, {}});
      f = &s->folders.back();
    }
    auto& p = f->properties;
    p["Path"] = r.path;
    p["AccessSource"] = Bool(r.readSource);
    p["AccessRead"] = Bool(r.read);
    p["AccessWrite"] = Bool(r.write);
    p["EnableDirBrowsing"] = Bool(r.browse);
    p["DontLog"] = Bool(!r.logVisits);
    p["ContentIndexed"] = Bool(r.indexed);
    if (!r.pool.empty()) {
      // A named pool that does not exist yet is created with AppPoolAutoStart TRUE, so the
      // folder's AppPoolId always names a pool in the configuration.
      if (!c.FindPool(r.pool)) c.pools.push_back(Pool{r.pool, {{"AppPoolAutoStart", "TRUE"}}});
      p["AppPoolId"] = r.pool;
    }
    // Modes 1, 2 and 3 map to AppIsolated "0", "2" and "1"; mode 0 or any value outside 1..3
    // leaves AppIsolated and AppFriendlyName untouched.
    if (r.applicationMode >= 1 && r.applicationMode <= 3) {
      static const char* kIsolation[] = {"0", "2", "1"};
      p["AppIsolated"] = kIsolation[r.applicationMode - 1];
      p["AppFriendlyName"] = r.pool;
    }
    // executePermissions 1 allows scripts only, 2 or more scripts and executables, 0 or below
    // neither.
    p["AccessScript"] = Bool(r.executePermissions > 0);
    p["AccessExecute"] = Bool(r.executePermissions > 1);
    p["EnableDefaultDoc"] = Bool(r.enableDefaultDoc);
    p["DefaultDoc"] = r.defaultDoc;
    // With an empty footer the flag goes FALSE but an older DefaultDocFooter is left in place.
    p["EnableDocFooter"] = Bool(!r.footer.empty());
    if (!r.footer.empty()) p["DefaultDocFooter"] = r.footer;
    p["AuthAnonymous"] = Bool(r.anonymous);
    p["AuthNTLM"] = Bool(r.ntlm);
    p["AuthBasic"] = Bool(r.basic);
    // New pairs are appended to any existing MimeMap, so repeated calls accumulate; empty items
    // are skipped and an item without "=" gets an empty type: ".a=x,,.b" appends ".a=x,.b=".
    if (!r.mimeMap.empty()) {
      std::string map = p.count("MimeMap") ? p["MimeMap"] : "";
      std::string_view rest = r.mimeMap;
      while (true) {
        auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        if (!item.empty()) {
          auto eq = item.find('=');
          if (!map.empty()) map += ',';
          map += std::string(item.substr(0, eq)) + "=" +
                 std::string(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      p["MimeMap"] = map;
    }
    save = true;
    return true;
  });
}

bool WebService::DeleteFolder(int site, std::string_view folder) {
  auto name = NormalizeFolderName(folder);
  return Edit([&](Config& c, bool& save) {
    Site* s = c.FindSite(site);
    if (!s || !name) return false;
    // Matching is case-insensitive and only the first match is erased; returning right after erase
    // keeps the invalidated iterator from being used.
    for (auto it = s->folders.begin(); it != s->folders.end(); ++it)
      if (win::EqualsNoCase(it->name, *name)) {
        s->folders.erase(it);
        save = true;
        return true;
      }
    return false;
  });
}

bool WebService::DeleteSite(int site) {
  // save takes RemoveSite's result, so the store is written only when a site was actually removed;
  // an unknown id fails as not existing.
  return Edit([&](Config& c, bool& save) { return save = c.RemoveSite(site); });
}

int WebService::SiteState(int site) {
  // Stays -1 both for a missing site and for a load that failed before the change ran.
  int state = -1;
  Edit([&](Config& c, bool&) {
    Site* s = c.FindSite(site);
    if (s) state = s->State();
    return s != nullptr;
  });
  return state;
}

bool WebService::Control(int site, int operation) {
  return Edit([&](Config& c, bool& save) {
    Site* s = c.FindSite(site);
    if (!s) return false;
    int state;
    // The new state is written whatever the current one is: continue (3) writes kStarted just as
    // start (0) does.
    switch (operation) {
      case 0: state = kStarted; break;
      case 1: state = kStopped; break;
      case 2: state = kPaused; break;     // started, then paused
      case 3: state = kStarted; break;    // started, then continued
      default: error_ = "unknown operation"; return false;
    }
    s->properties["ServerState"] = std::to_string(state);
    save = true;
    return true;
  });
}

int WebService::NewSiteId() {
  int id = -1;
  Edit([&](Config& c, bool&) {
    // The same search CreateSite uses for an id of 0: the lowest number no site has, so 1 when
    // there are no sites; id stays -1 when Edit fails before the change runs.
    id = 1;
    while (c.FindSite(id)) ++id;
    return true;
  });
  return id;
}

std::string WebService::AnonymousUser() {
  std::string user;
  // Edit runs only for its checks: a remote host or an unreadable store makes the answer "",
  // though the name itself does not come from the store.
  Edit([&](Config&, bool&) {
    user = DefaultAnonymousUser(root_);
    return true;
  });
  return user;
}

}  // namespace wyx::iis
