// Plugs the product cache and the component model into the executor's hooks.
#include "engine/exec/components.h"
#include "engine/exec/executor_hooks.h"
#include "engine/exec/product_cache.h"
#include "engine/exec/variable_commands.h"

namespace wyx::exec {

// product_cache_tidier.cpp (kept apart: the start-up's hook header is not included here).
void InstallProductCacheTidier();

namespace {

// The script's size section fills the model once per run, at the run's first bootstrap (after
// the model's reset), so sizes set by "Set Component Space" survive a later bootstrap.
bool sizesPending = false;

// The package's base name names the state file; it is the engine's own base name, so the
// bootstrap is given no package path.
class ProductCacheHooks : public CacheHooks {
 public:
  void BootStrap(EngineState& s) override {
    if (sizesPending) {
      Components().ComponentSizes = s.Script.ComponentSizes;
      sizesPending = false;
    }
    exec::BootStrap(WindowsRoot(s), s, {});
  }
  std::string GetEngineCacheRoot(EngineState& s, bool allUsers) override {
    return exec::GetEngineCacheRoot(WindowsRoot(s), s, allUsers);
  }
  void LoadStateFile(EngineState& s, const std::string& statePath) override {
    exec::LoadStateFile(WindowsRoot(s), s, statePath, false, false);
  }
  void ExitScript(EngineState& s, RunState&) override { exec::ExitScript(WindowsRoot(s), s); }
};

class ComponentModelHooks : public ComponentHooks {
 public:
  // The model's reset opens a run, so the cache's run state starts afresh with it.
  void ResetComponents() override {
    Components().ResetComponents();
    ProductRun().Reset();
    PersistedVariables().clear();
    sizesPending = true;
  }
  void DefinePredefinedComponent() override { Components().DefineComponent(kPredefinedComponent, "", true); }
  void AddSelectedSizesToTotal() override {
    Components().InstalledComponentsSize =
        AddSizes(Components().InstalledComponentsSize, Components().SelectedComponentsSize());
  }
};

}  // namespace

void InstallProductCacheHooks() {
  Hooks().cache = std::make_shared<ProductCacheHooks>();
  Hooks().components = std::make_shared<ComponentModelHooks>();
  InstallProductCacheTidier();
}

}  // namespace wyx::exec
