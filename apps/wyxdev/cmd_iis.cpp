// wyxdev iis: the IIS configuration of the effective machine profile (sites with their folders
// and every property, then the application pools), read from the store of its IIS generation.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/iis/iis_store.h"
#include "platform/win/root.h"

namespace {

namespace wi = wyx::iis;

void PrintProperties(const wi::Properties& props, const char* indent) {
  for (const auto& [k, v] : props) std::printf("%s%s=%s\n", indent, k.c_str(), v.c_str());
}

// Exit status 0 both for a machine without IIS and after a full listing, 1 when the store cannot
// be loaded, with its error on stderr.
int Iis(const std::vector<std::string>& a) {
  if (!a.empty()) throw wyxdev::UsageError("usage: wyxdev iis");
  auto root = wyx::win::Root::FromEnvironment();
  // The generation comes from the profile alone, so without IIS no store is opened.
  const wi::Generation g = wi::GenerationOf(root->profile());
  if (g == wi::Generation::None) {
    std::printf("IIS is not installed\n");
    return 0;
  }
  wi::Config config;
  std::string error;
  if (!wi::LoadConfig(*root, config, error)) {
    std::fprintf(stderr, "wyxdev iis: %s\n", error.c_str());
    return 1;
  }
  std::printf("store=%s\n", wi::StoreFile(*root, g).string().c_str());
  // Any generation other than Metabase is printed as applicationHost.
  std::printf("generation=%s\n", g == wi::Generation::Metabase ? "metabase" : "applicationHost");
  for (const auto& s : config.sites) {
    std::printf("site %d\n", s.id);
    PrintProperties(s.properties, "  ");
    for (const auto& f : s.folders) {
      // A folder with an empty name is the site's root and prints as "Root"; any other prints as
      // "Root/" plus its name, its properties indented one level deeper than the site's.
      std::printf("  folder %s\n", f.name.empty() ? "Root" : ("Root/" + f.name).c_str());
      PrintProperties(f.properties, "    ");
    }
  }
  // The pools follow all the sites, each with its properties indented two spaces.
  for (const auto& p : config.pools) {
    std::printf("pool %s\n", p.name.c_str());
    PrintProperties(p.properties, "  ");
  }
  return 0;
}

}  // namespace

wyxdev::Register r("iis", "iis        the IIS sites, virtual folders, pools and their properties", Iis);
