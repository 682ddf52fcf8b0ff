// Hands the run's Windows root and install platform to the support layer.
#include "engine/exec/run_machine.h"

namespace wyx::exec {

void UseRunMachine(EngineState& state) {
  WindowsRoot(state);  // made from WYX_ROOT when the run has none yet
  support::SetMachineRoot(state.WinRoot);
  support::SetInstallPlatform(state.InstallPlatform);
}

}  // namespace wyx::exec
