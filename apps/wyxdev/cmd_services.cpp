// wyxdev services: the emulated service manager's services, one a line, or one in full.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/win/root.h"
#include "platform/win/services.h"

namespace {

using Args = std::vector<std::string>;

// Prints one service as KEY: value lines. The state is asked of the table at print time rather
// than taken from the config, and an empty account is shown as LocalSystem.
void PrintService(wyx::win::ServiceTable& table, const wyx::win::ServiceConfig& c) {
  std::printf("SERVICE_NAME: %s\n", c.name.c_str());
  std::printf("DISPLAY_NAME: %s\n", c.display_name.c_str());
  std::printf("STATE: %s\n", wyx::win::ServiceStateName(table.GetServiceState("", c.name)).c_str());
  std::printf("START_TYPE: %s\n", wyx::win::ServiceStartTypeName(c.start_type).c_str());
  std::printf("BINARY_PATH_NAME: %s\n", c.image_path.c_str());
  std::printf("SERVICE_START_NAME: %s\n", c.account.empty() ? "LocalSystem" : c.account.c_str());
}

int Services(const Args& a) {
  if (a.size() > 1) throw wyxdev::UsageError("usage: wyxdev services [NAME]");
  auto root = wyx::win::Root::FromEnvironment();
  wyx::win::ServiceTable table(root->registry(), root->profile().computer_name);
  if (a.size() == 1) {
    // A single NAME that the table cannot find is a usage error.
    auto c = table.Query(a[0]);
    if (!c) throw wyxdev::UsageError("service not found: " + a[0]);
    PrintService(table, *c);
    return 0;
  }
  bool first = true;
  // Names whose query fails are skipped. A blank line separates each block from the one before it,
  // so no blank line leads the output.
  for (const std::string& name : table.List()) {
    auto c = table.Query(name);
    if (!c) continue;
    if (!first) std::printf("\n");
    first = false;
    PrintService(table, *c);
  }
  return 0;
}

const wyxdev::Register r_services("services", "services [NAME]   the emulated services: name, display name, state, start type, image path, account", Services);

}  // namespace
