// "Register Library": the registration of a library in the script's registry view
// (support::RegisterLibraryFile does the registering).
#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/registry_view.h"
#include "engine/exec/run/run_machine.h"
#include "engine/support/library_registration.h"

namespace wyx::exec {

namespace {

void RegisterLibrary(CommandContext& c) {
  RunMachine machine(c);
  RegistryViewScope view(c.Setup());
  const bool ok = support::RegisterLibraryFile(c.Machine().root, c.Path(1), c.Truth(2));
  if (!c.Raw(3).empty()) c.SetResult(3, ok ? "TRUE" : "FALSE", false);
}

}  // namespace

void RegisterLibraryCommands(CommandRegistry& r) { r.Register("Register Library", RegisterLibrary); }

}  // namespace wyx::exec
