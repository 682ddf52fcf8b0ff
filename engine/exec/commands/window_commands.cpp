// "Terminate Program": closes up to ten top-level windows whose title and class name contain the
// line's texts, one per pass, the first in Z order each time; it neither waits for the program
// to end nor reports anything.
#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/system_routines.h"

namespace wyx::exec {
namespace {

void TerminateProgram(CommandContext& c) {
  const std::string title = c.Path(1);
  const std::string className = c.Path(2);
  for (int pass = 0; pass < 10; ++pass) CloseWindowByClassOrTitle(c.Setup().Root(), className, title, true);
}

}  // namespace

void RegisterTerminateProgramCommand(CommandRegistry& registry) { registry.Register("Terminate Program", TerminateProgram); }

}  // namespace wyx::exec
