// The process-wide engine state.
#include "engine/exec/engine_state.h"

#include "platform/win/root.h"

namespace wyx::exec {

EngineState& Engine() {
  // A function-local static, made at the first call and shared by the whole process.
  static EngineState state;
  return state;
}

win::Root& WindowsRoot(EngineState& state) {
  // The root is made from the environment at the first call and kept for every later one.
  if (!state.WinRoot) state.WinRoot = std::shared_ptr<win::Root>(win::Root::FromEnvironment());
  return *state.WinRoot;
}

}  // namespace wyx::exec
