// Registration of the ten IIS commands in the executor's command table; apps/wyxstub calls it
// after the engine's own families are in.
#pragma once

namespace wyx::exec {
class CommandRegistry;
}

namespace wyx::actions {

void RegisterIisCommands(exec::CommandRegistry& registry);

}  // namespace wyx::actions
