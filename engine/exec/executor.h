// The command executor: runs the loaded setup script line by line in the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/exec/engine_state.h"

namespace wyx::exec {

// Receives the program counter before every line; false ends the run.
using LineCallback = std::function<bool(std::ptrdiff_t programCounter)>;

// Raised out of ExecuteScript when the process must end at once with `code`: 314 for a script
// that fails validation (nothing shown, nothing tidied), or EngineExitCode after a run whose setup
// medium was removed (the executor has done the start-up's tidying itself). Not a
// std::exception, so a handler for runtime errors does not take it; main ends the process with
// the code (and writes it to WYX_EXIT_CODE_FILE).
struct EndProcessRequest {
  int code = 0;
};

// Runs state.Script. `packagePath` is SUPPORTDIR + base name + ".msi" (a Windows path). Returns
// at the end of the run, also after a runtime error of a line (reported, EngineExitCode 11 unless
// the script set a code) and when the run returns early: no package (EngineExitCode 16), another
// run of a single-instance setup active (0), language choice cancelled. An exception before the
// first line's preparation (validation aside) leaves it for the start-up to report.
void ExecuteScript(EngineState& state, const std::string& packagePath, const LineCallback& onLine = {});

}  // namespace wyx::exec
