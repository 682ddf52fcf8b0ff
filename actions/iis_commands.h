// Registration of the ten IIS commands in the executor's command table; apps/wyxstub calls it
// after the engine's own families are in.
#pragma once

#include <string>

namespace wyx::win {
class Root;
}
namespace wyx::exec {
class CommandRegistry;
}

namespace wyx::actions {

void RegisterIisCommands(exec::CommandRegistry& registry);

// The anonymous IIS account of the local web service ("" without IIS): system setting 59.
std::string IisAnonymousUser(win::Root& root);

}  // namespace wyx::actions
