// The end of a wyxstub process: the variables dump and the exit-code file of the test seams,
// then the exit with the engine's code.
#pragma once

#include <string>

#include "engine/exec/ports.h"
#include "engine/script/variable_manager.h"

namespace wyx::exec {

// Writes every script variable to `hostPath`, sorted by name (ASCII case ignored), one
// "NAME=value" line each, both escaped as in the UI journal (\r \n \t \\). False on failure.
bool WriteVariablesDump(script::TVariableManager& variables, const std::string& hostPath);

// The variables dump of the test seams: WriteVariablesDump to the file WYX_VARIABLES_DUMP names,
// nothing when it is unset.
void DumpVariablesIfAsked(script::TVariableManager& variables);

// Ends the process: the full exit code in decimal to the file WYX_EXIT_CODE_FILE names (when
// set), then exit with the code modulo 256.
[[noreturn]] void EndProcess(int exitCode);

class SetupRun;

// The process port of wyxstub: the variables dump, then EndProcess.
class ProcessEnd : public ProcessPort {
 public:
  void EndProcess(SetupRun& run, int code) override;
};

}  // namespace wyx::exec
