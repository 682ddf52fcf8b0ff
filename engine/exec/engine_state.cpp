// The process-wide engine state.
#include "engine/exec/engine_state.h"

#include "platform/win/root.h"

namespace wyx::exec {

EngineState& Engine() {
  static EngineState state;
  return state;
}

win::Root& WindowsRoot(EngineState& state) {
  // The start-up's machine, when it made one, so the whole run shares one stand-in.
  if (!state.WinRoot)
    state.WinRoot = state.Machine ? state.Machine : std::shared_ptr<win::Root>(win::Root::FromEnvironment());
  return *state.WinRoot;
}

}  // namespace wyx::exec
