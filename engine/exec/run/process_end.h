// The end of a wyxstub process: the variables dump and the exit-code file of the test seams,
// then the exit with the engine's code.
#pragma once

#include <string>
#include <vector>

#include "engine/exec/run/ports.h"
#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"

namespace wyx::exec {

// What the dump leaves out besides the variables of secret names (support::IsSecretName):
// variables of these names (ASCII case ignored) and variables holding one of these values; in
// CMDLINE the secret presets are masked, and every occurrence of one of the values.
struct DumpSecrets {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// The passwords of the script: the variables its password parameters name (of "Run Program As",
// "Schedule Task" and "Extract 7Zip Archive"), the parameters as expanded now, and the media
// passwords.
DumpSecrets PasswordsOf(const script::SetupScript& script, script::TVariableManager& variables);

// Writes every script variable but the secrets to `hostPath`, sorted by name (ASCII case
// ignored), one "NAME=value" line each, both escaped as in the UI journal (\r \n \t \\). The
// file is created anew with mode 0600 (an existing file is replaced; a link there is not
// followed and fails the dump). False on failure.
bool WriteVariablesDump(script::TVariableManager& variables, const std::string& hostPath,
                        const DumpSecrets& secrets = {});

class SetupRun;

// The variables dump of the test seams: WriteVariablesDump of the run's variables without the
// script's passwords to the file WYX_VARIABLES_DUMP names, nothing when it is unset.
void DumpVariablesIfAsked(SetupRun& run);

// Ends the process: the full exit code in decimal to the file WYX_EXIT_CODE_FILE names (when
// set), then exit with the code modulo 256.
[[noreturn]] void EndProcess(int exitCode);

// The process port of wyxstub: the variables dump, then EndProcess.
class ProcessEnd : public ProcessPort {
 public:
  void EndProcess(SetupRun& run, int code) override;
};

}  // namespace wyx::exec
