// The command executor: runs the loaded setup script line by line in the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/exec/engine_state.h"

namespace wyx::exec {

// Receives the program counter before every line; false ends the run.
using LineCallback = std::function<bool(std::ptrdiff_t programCounter)>;

// Runs state.Script. `packagePath` is SUPPORTDIR + base name + ".msi". Returns at the end of the
// run; an exception before the first line leaves it for the start-up to report.
void ExecuteScript(EngineState& state, const std::string& packagePath, const LineCallback& onLine = {});

}  // namespace wyx::exec
