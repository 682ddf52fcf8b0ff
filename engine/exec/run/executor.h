// The command executor: runs the loaded setup script line by line in the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/exec/run/setup_run.h"

namespace wyx::exec {

// Receives the program counter before every line; false ends the run.
using LineCallback = std::function<bool(std::ptrdiff_t programCounter)>;

// Where the process must end inside a run (314 for a script that fails validation, nothing shown
// and nothing tidied; EngineExitCode after a run whose setup medium was removed, the start-up's
// tidying done), ExecuteScript calls the run's process port, which ends the process. A port of
// tests or fuzzing may throw this instead: it is not a std::exception, so no runtime-error
// handler takes it, and it leaves ExecuteScript.
struct EndProcessRequest {
  int code = 0;
};

// Runs run.engine.Script. `packagePath` is SUPPORTDIR + base name + ".msi" (a Windows path). Returns
// at the end of the run, also after a runtime error of a line (reported, EngineExitCode 11 unless
// the script set a code) and when the run returns early: no package (EngineExitCode 16), another
// run of a single-instance setup active (0), language choice cancelled. An exception before the
// first line's preparation (validation aside) leaves it for the start-up to report; so does a
// run without its required ports (std::logic_error).
void ExecuteScript(SetupRun& run, const std::string& packagePath, const LineCallback& onLine = {});

}  // namespace wyx::exec
