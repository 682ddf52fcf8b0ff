// The web service of one IIS host as the IIS commands reach it: the routines of both
// generations answer alike (the store of the profile's generation behind them). Only the local
// machine is reachable; every other host name fails each routine as an unreachable server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::win {
class Root;
}

namespace wyx::iis {

struct SiteRequest {
  std::string description;
  int site = 0;  // 0 or less: the next free number
  std::string ip, hostHeader, port, sslPort;
  std::int32_t connectionTimeout = 0;
  bool keepAlive = false, logging = false, enableAsp = false, allowExe = false, unlimited = false;
  bool extra = false;  // handed on by the IIS 7 road only; it changes nothing here
  std::int32_t maxConnections = 0, serverSize = 0;
};

struct FolderRequest {
  std::string folder;
  int site = 0;
  std::string path;
  bool readSource = false, read = false, write = false, browse = false, logVisits = false, indexed = false;
  int applicationMode = 0;  // 0 none, 1 in process, 2 pooled, 3 out of process
  std::string pool;
  int executePermissions = 0;  // above 0 scripts, above 1 executables
  bool enableDefaultDoc = false;
  std::string defaultDoc, footer;
  bool anonymous = false, ntlm = false, basic = false;
  std::string mimeMap;  // ".ext=type,.ext2=type2"
};

// The anonymous account IIS creates: IUSR_<COMPUTER> up to IIS 6, IUSR from IIS 7 on.
std::string DefaultAnonymousUser(win::Root& root);
// True for the names of this machine: "localhost", ".", "127.0.0.1", "::1", the computer name.
bool IsLocalHost(win::Root& root, std::string_view host);

class WebService {
 public:
  WebService(win::Root& root, std::string host);

  std::string SiteList();                                  // descriptions joined by "$NEWLINE$"
  int SiteIndex(std::string_view description);             // 0 when none
  bool GetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value);
  bool SetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                   std::string_view value);
  bool CreateSite(const SiteRequest& request);
  bool CreateFolder(const FolderRequest& request);
  bool DeleteFolder(int site, std::string_view folder);
  bool DeleteSite(int site);
  bool Control(int site, int operation);  // 0 start, 1 stop, 2 pause, 3 continue
  int SiteState(int site);                // -1 on failure
  int NewSiteId();                        // -1 on failure
  std::string AnonymousUser();            // "" on failure

  // Why the last routine failed ("" after a success).
  const std::string& LastError() const { return error_; }

 private:
  template <class Change>
  bool Edit(Change change);

  win::Root& root_;
  std::string host_;
  std::string error_;
};

}  // namespace wyx::iis
