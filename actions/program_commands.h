// Registration of the program-run commands ("Run Program", "Run Program As") in the executor's
// command table; apps/wyxstub calls it after the engine's own families are in.
#pragma once

namespace wyx::exec {
class CommandRegistry;
}

namespace wyx::actions {

void RegisterProgramCommands(exec::CommandRegistry& registry);

}  // namespace wyx::actions
