// Process and service queries of the script commands.
#include "engine/support/process_queries.h"

#include <string>

#include "engine/support/system_info.h"
#include "engine/support/trace_log.h"
#include "platform/win/process.h"
#include "platform/win/services.h"

namespace wyx::support {

bool IsProcessRunning(std::string_view exeName) {
  return !exeName.empty() && win::IsProcessRunning(exeName);
}

int GetServiceState(win::Root& root, std::string_view machine, std::string_view serviceName) {
  try {
    win::ServiceTable table(root.registry(), GetComputerNameText(root.profile()));
    return table.GetServiceState(machine, serviceName);
  } catch (const win::Error& e) {  // the registry store that holds the service table is unusable
    TraceIgnoredFailure("the state of the service " + std::string(serviceName), e.what());
    return -1;
  }
}

}  // namespace wyx::support
