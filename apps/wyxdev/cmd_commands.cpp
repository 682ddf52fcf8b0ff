// wyxdev commands: the engine's built-in command names, one a line, spelled exactly as the
// executor compares them (the list the script format reference is checked against).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "engine/exec/run/command_registry.h"

namespace {

int Commands(const std::vector<std::string>& args) {
  if (!args.empty()) throw wyxdev::UsageError("usage: wyxdev commands");
  for (std::string_view name : wyx::exec::BuiltinCommandNames())
    std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}

const wyxdev::Register reg("commands", "commands                    the engine's built-in script commands, one a line", Commands);

}  // namespace
