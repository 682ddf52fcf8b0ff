// The process-wide engine state.
#include "engine/exec/engine_state.h"

namespace wyx::exec {

EngineState& Engine() {
  static EngineState state;
  return state;
}

}  // namespace wyx::exec
