// The IIS configuration as one model for both generations: sites with their virtual folders,
// application pools, and the properties of each, named as the metabase names them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/text.h"

namespace wyx::iis {

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return win::LessNoCase(a, b); }
};
using Properties = std::map<std::string, std::string, NoCaseLess>;

// ServerState numbers of the metabase.
enum ServerState : int {
  kStarting = 1,
  kStarted = 2,
  kStopping = 3,
  kStopped = 4,
  kPausing = 5,
  kPaused = 6,
  kContinuing = 7,
};

struct Folder {
  std::string name;  // "" is the site's Root; else the path below Root ("a/b")
  Properties properties;
};

struct Site {
  int id = 0;
  Properties properties;  // ServerComment, ServerBindings, SecureBindings, ServerState, ...
  std::vector<Folder> folders;

  std::string Description() const;
  int State() const;
  Folder* FindFolder(std::string_view name);
};

struct Pool {
  std::string name;
  Properties properties;
};

struct Config {
  std::vector<Site> sites;  // ordered by id
  std::vector<Pool> pools;

  Site* FindSite(int id);
  Pool* FindPool(std::string_view name);
  Site& AddSite(int id);  // keeps the order by id
  bool RemoveSite(int id);
};

// A property name as the configuration can hold it: letters, digits and "_" only.
bool IsPropertyName(std::string_view name);
// A folder name as a path below Root: not "..", no control characters and none of \"<>|*?:; "\" turns into "/",
// doubled and outer "/" are dropped. nullopt when the name cannot be a folder.
std::optional<std::string> NormalizeFolderName(std::string_view name);

// The configuration of a freshly installed IIS: the Default Web Site (1) started on port 80 with
// its Root at %SystemDrive%\inetpub\wwwroot, and the DefaultAppPool.
Config DefaultConfig();

}  // namespace wyx::iis
