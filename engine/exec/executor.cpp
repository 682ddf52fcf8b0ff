// The command executor. Until the line loop lands, a run does nothing.
#include "engine/exec/executor.h"

namespace wyx::exec {

void ExecuteScript(EngineState&, const std::string&, const LineCallback&) {}

}  // namespace wyx::exec
