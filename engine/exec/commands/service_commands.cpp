// The service and process commands that act at once: "Check Process" looks for a running
// program by its file name, "Check Service" reports a service's state from the service manager.
#include "engine/exec/run/command_registry.h"
#include "engine/support/process_queries.h"
#include "platform/win/root.h"

namespace wyx::exec {

namespace {

void CheckProcess(CommandContext& c) {
  const std::string name = c.Expanded(1);
  const std::string var = c.ResultVariable(2, false);
  c.Assign(var, support::IsProcessRunning(name) ? "TRUE" : "FALSE");
}

// The service manager's states as the script reads them; anything else (no such service, the
// computer or its service manager out of reach) is "NOTINSTALLED".
const char* StateText(int state) {
  static const char* const kTexts[] = {"STOPPED", "STARTING", "STOPPING", "RUNNING",
                                       "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state >= 1 && state <= 7 ? kTexts[state - 1] : "NOTINSTALLED";
}

void CheckService(CommandContext& c) {
  const int state = support::GetServiceState(c.Machine().root, c.Expanded(2), c.Expanded(1));
  c.SetResult(3, StateText(state), false);
}

}  // namespace

void RegisterServiceCommands(CommandRegistry& r) {
  r.Register("Check Process", CheckProcess);
  r.Register("Check Service", CheckService);
}

}  // namespace wyx::exec
