// The life of a wyxstub run: unit start-up, SetupMain (switches, script, support folder,
// resource archive, package, dialog preload, the run, clean-up) and its exit code. The parts
// with a job of their own live beside it: startup_switches.h (the command line),
// support_folder.h (the support folder), archive_library.h (wyx.lib), process_end.h (the end of
// the process).
#pragma once

#include <memory>
#include <string>

#include "engine/exec/services/archive_library.h"
#include "engine/exec/run/ports.h"
#include "engine/exec/run/process_end.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/startup_switches.h"
#include "engine/exec/run/support_folder.h"

namespace wyx::win {
class Root;
}

namespace wyx::exec {

// Exit codes of the start-up.
inline constexpr int kExitRuntimeError = 11;
inline constexpr int kExitNoScript = 13;
inline constexpr int kExitNoResource = 14;
inline constexpr int kExitResourceDecompression = 15;
inline constexpr int kExitNoPackage = 16;
// The build handed SetupMain no port that it must have (see ports.h): nothing is started.
inline constexpr int kExitMissingPort = 17;

// Where the preparing form goes below a splash (all in screen pixels): left = splash left +
// splash width / 2 + 50, top = splash top + splash height + 25, then pulled back to at most
// screen height - 45 - form height and screen width - 25 - form width.
struct FormPosition {
  int left = 0;
  int top = 0;
};
FormPosition PreparingFormPosition(int splashLeft, int splashTop, int splashWidth, int splashHeight,
                                   int formWidth, int formHeight, int screenWidth, int screenHeight);

// The whole run; `argv` as main() receives it, the ports filled by the program, the run's
// Windows root (made from WYX_ROOT when null). Returns EngineExitCode after writing the variables
// dump (WYX_VARIABLES_DUMP); the caller ends the process with EndProcess. A required port that
// is missing gives kExitMissingPort with a line on stderr.
int SetupMain(int argc, char** argv, Ports ports, std::shared_ptr<win::Root> root = nullptr);

// Runs ExecuteScript, then tidies the engine cache (also when ExecuteScript raised, after which
// the exception goes on to the caller).
void RunScript(SetupRun& run, const std::string& packagePath);

}  // namespace wyx::exec
