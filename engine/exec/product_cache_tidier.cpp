// Plugs the product cache's end-of-run upkeep into the start-up's hooks.
#include "engine/exec/product_cache.h"
#include "engine/exec/startup_hooks.h"

namespace wyx::exec {

namespace {

class ProductCacheTidier : public CacheTidier {
 public:
  void RemoveCachedSources(EngineState& s) override { exec::RemoveCachedSources(WindowsRoot(s), s); }
  void SaveCacheState(EngineState& s) override { SaveProductCacheState(WindowsRoot(s), s, {}); }
};

}  // namespace

void InstallProductCacheTidier() { CurrentStartupHooks().cache = std::make_shared<ProductCacheTidier>(); }

}  // namespace wyx::exec
