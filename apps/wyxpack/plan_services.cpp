// The package rows of Install Service and Control Service: the service program and its ServiceInstall and ServiceControl rows.
#include "apps/wyxpack/tracked_planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack::planning {

namespace fs = std::filesystem;
namespace ws = wyx::script;

void LinePlanner::InstallService() {
  const fs::path file = PackedSource(1, "service program");
  if (Raw(2).empty()) Fail("the service name (parameter 2) is empty");
  // Empty means the default: start 3 as DEMAND, type 0x10 as OWN, and error control 1 as NORMAL.
  // INTERACTIVE is 0x110, which is 0x10 with 0x100 added.
  const int start = Choice(3, "start type", {{"", 3}, {"DEMAND", 3}, {"AUTO", 2}, {"DISABLED", 4}});
  const int type = Choice(7, "service type", {{"", 0x10}, {"OWN", 0x10}, {"SHARED", 0x20}, {"INTERACTIVE", 0x110}});
  const int error = Choice(8, "error control", {{"", 1}, {"NORMAL", 1}, {"IGNORE", 0}, {"CRITICAL", 3}});
  const bool startNow = ws::TextToBool(Literal(11, "start flag"));
  const std::string& group = Literal(12, "load order group");
  Folder(P(9));
  // The program is packed into the folder P(9), and the key PackFile returns is not kept.
  PackFile(file, P(9));
  Add("ServiceInstall", {"V" + header_, Reference(P(1)), Reference(P(2)), std::to_string(type), std::to_string(start),
                         std::to_string(error), group, Reference(P(5)), Reference(P(6)), Reference(P(7)),
                         Reference(P(4)), component_, Reference(P(3))});
  // Stopped and deleted when the product goes; started at once when asked.
  Add("ServiceControl", {"C" + header_, Reference(P(1)), std::to_string(0xA0 | (startNow ? 0x1 : 0)), Reference(P(8)),
                         "1", component_});
  hidden_.push_back(P(7));  // the account's password
}

void LinePlanner::ControlService() {
  // Events are 0x21 for start, 0x12 for stop and 0x0A for delete. Each control gets its own
  // component and row, keyed "C" + header_ + "_start" and so on.
  static const std::pair<const char*, int> kControls[] = {{"start", 0x1 | 0x20}, {"stop", 0x2 | 0x10}, {"delete", 0x2 | 0x8}};
  if (Raw(1).empty()) Fail("the service name (parameter 1) is empty");
  for (const auto& [control, event] : kControls) {
    const std::string component = component_ + "_" + control;
    // The condition compares P(2) with the control's name using ~=, so the three components differ
    // only in which name they accept. None has a key path.
    Component(component, kRootFolder, {}, " AND " + P(2) + "~=\"" + control + "\"");
    Add("ServiceControl", {"C" + header_ + "_" + control, Reference(P(1)), std::to_string(event), "", "1", component});
  }
}

}  // namespace wyxpack::planning
