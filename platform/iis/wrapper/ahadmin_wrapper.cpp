// The IIS 7 wrapper library: the twelve exports over the machine's applicationHost
// configuration (the IIS store of its profile), for the engine to load from its support folder.
// Nothing escapes an export: a failure, a text too long or a missing argument answers 0.
#include "platform/iis/wrapper/ahadmin_wrapper.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/iis/iis_server.h"
#include "platform/win/root.h"

namespace {

using wyx::iis::kWrapperTextLimit;

// An argument text: false for a null pointer and for a text that has no NUL within the limit,
// so the library never reads past what a caller could have meant to hand over.
bool Arg(const char* text, std::string& out) {
  if (!text) return false;
  const std::size_t n = strnlen(text, kWrapperTextLimit);
  if (n == static_cast<std::size_t>(kWrapperTextLimit)) return false;
  out.assign(text, n);
  return true;
}

// The text into the caller's buffer, cut to fit and always NUL-terminated; false when it was cut
// (or there is no buffer).
bool Give(const std::string& text, char* buffer, std::int32_t size) {
  if (!buffer || size <= 0) return false;
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return text.size() <= room;
}

// One export's work on the local web service; every exception ends as a failure.
template <class Work>
std::int32_t WithService(Work work) {
  try {
    auto root = wyx::win::Root::FromEnvironment();
    wyx::iis::WebService service(*root, "localhost");
    return work(service) ? 1 : 0;
  } catch (...) {  // the C boundary: nothing may cross it
    return 0;
  }
}

// The calls name no level: without a folder a value is the site's own or, when the site does not
// set it, its Root folder's.
bool ReadProperty(wyx::iis::WebService& s, std::int32_t site, const std::string& folder, const std::string& property,
                  std::string& value) {
  if (folder.empty() && s.GetProperty(site, true, folder, property, value)) return true;
  return s.GetProperty(site, false, folder, property, value);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t GetIISSiteList(char* buffer, std::int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  return WithService([&](wyx::iis::WebService& s) {
    const std::string list = s.SiteList();
    return s.LastError().empty() && Give(list, buffer, size);
  });
}

__attribute__((visibility("default"))) std::int32_t GetIISSiteIndex(const char* description, std::int32_t* index) {
  std::string d;
  if (!index || !Arg(description, d)) return 0;
  *index = 0;
  return WithService([&](wyx::iis::WebService& s) {
    *index = s.SiteIndex(d);
    return s.LastError().empty();
  });
}

__attribute__((visibility("default"))) std::uint8_t GetIISProperty(std::int32_t site, const char* folder,
                                                                   const char* property, char* buffer,
                                                                   std::int32_t size) {
  std::string f, p;
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!Arg(folder, f) || !Arg(property, p)) return 0;
  return static_cast<std::uint8_t>(WithService([&](wyx::iis::WebService& s) {
    std::string value;
    if (!ReadProperty(s, site, f, p, value)) return false;
    if (Give(value, buffer, size)) return true;
    buffer[0] = '\0';
    return false;
  }));
}

__attribute__((visibility("default"))) std::int32_t SetIISProperty(std::int32_t site, const char* folder,
                                                                   const char* property, const char* value) {
  std::string f, p, v;
  if (!Arg(folder, f) || !Arg(property, p) || !Arg(value, v)) return 0;
  return WithService([&](wyx::iis::WebService& s) {
    std::string old;
    const bool rootFolder = f.empty() && !s.GetProperty(site, true, f, p, old) && s.GetProperty(site, false, f, p, old);
    return s.SetProperty(site, f.empty() && !rootFolder, f, p, v);
  });
}

__attribute__((visibility("default"))) std::int32_t CreateIISSite(
    const char* description, std::int32_t site, const char* ip, const char* hostHeader, const char* port,
    const char* sslPort, std::int32_t connectionTimeout, std::uint8_t keepAlive, std::uint8_t logging,
    std::uint8_t enableAsp, std::uint8_t allowExe, std::uint8_t unlimited, std::uint8_t extra,
    std::int32_t maxConnections, std::int32_t serverSize) {
  wyx::iis::SiteRequest r;
  if (!Arg(description, r.description) || !Arg(ip, r.ip) || !Arg(hostHeader, r.hostHeader) || !Arg(port, r.port) ||
      !Arg(sslPort, r.sslPort))
    return 0;
  r.site = site;
  r.connectionTimeout = connectionTimeout;
  r.keepAlive = keepAlive != 0;
  r.logging = logging != 0;
  r.enableAsp = enableAsp != 0;
  r.allowExe = allowExe != 0;
  r.unlimited = unlimited != 0;
  r.extra = extra != 0;
  r.maxConnections = maxConnections;
  r.serverSize = serverSize;
  return WithService([&](wyx::iis::WebService& s) { return s.CreateSite(r); });
}

__attribute__((visibility("default"))) std::int32_t CreateIISSiteFolder(
    const char* folder, std::int32_t site, const char* path, std::uint8_t readSource, std::uint8_t read,
    std::uint8_t write, std::uint8_t browse, std::uint8_t logVisits, std::uint8_t indexed,
    std::int32_t applicationMode, std::int32_t executePermissions, std::uint8_t enableDefaultDoc,
    const char* defaultDoc, const char* footer, std::uint8_t anonymous, std::uint8_t ntlm, std::uint8_t basic,
    const char* mimeMap, const char* pool) {
  wyx::iis::FolderRequest r;
  if (!Arg(folder, r.folder) || !Arg(path, r.path) || !Arg(defaultDoc, r.defaultDoc) || !Arg(footer, r.footer) ||
      !Arg(mimeMap, r.mimeMap) || !Arg(pool, r.pool))
    return 0;
  r.site = site;
  r.readSource = readSource != 0;
  r.read = read != 0;
  r.write = write != 0;
  r.browse = browse != 0;
  r.logVisits = logVisits != 0;
  r.indexed = indexed != 0;
  r.applicationMode = applicationMode;
  r.executePermissions = executePermissions;
  r.enableDefaultDoc = enableDefaultDoc != 0;
  r.anonymous = anonymous != 0;
  r.ntlm = ntlm != 0;
  r.basic = basic != 0;
  return WithService([&](wyx::iis::WebService& s) { return s.CreateFolder(r); });
}

__attribute__((visibility("default"))) std::int32_t DeleteIISSiteFolder(std::int32_t site, const char* folder) {
  std::string f;
  if (!Arg(folder, f)) return 0;
  return WithService([&](wyx::iis::WebService& s) { return s.DeleteFolder(site, f); });
}

__attribute__((visibility("default"))) std::int32_t DeleteIISSite(std::int32_t site) {
  return WithService([&](wyx::iis::WebService& s) { return s.DeleteSite(site); });
}

__attribute__((visibility("default"))) std::int32_t ControlIISSite(std::int32_t site, std::int32_t operation) {
  return WithService([&](wyx::iis::WebService& s) { return s.Control(site, operation); });
}

__attribute__((visibility("default"))) std::int32_t GetIISSiteState(std::int32_t site, std::int32_t* state) {
  if (!state) return 0;
  *state = -1;
  return WithService([&](wyx::iis::WebService& s) {
    *state = s.SiteState(site);
    return *state != -1;
  });
}

__attribute__((visibility("default"))) std::int32_t GetIISAnonUser(char* buffer, std::int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  return WithService([&](wyx::iis::WebService& s) {
    const std::string user = s.AnonymousUser();
    if (!user.empty() && Give(user, buffer, size)) return true;
    buffer[0] = '\0';
    return false;
  });
}

__attribute__((visibility("default"))) std::int32_t GetIISUniqueAccountID(std::int32_t* number) {
  if (!number) return 0;
  *number = -1;
  return WithService([&](wyx::iis::WebService& s) {
    *number = s.NewSiteId();
    return *number != -1;
  });
}

}  // extern "C"
