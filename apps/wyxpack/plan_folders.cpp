// The package rows of Create Folder: the CreateFolder row of the folder the line passes.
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

void LinePlanner::CreateFolder() {
  Folder(P(1));
  Component(component_, P(1));
  Add("CreateFolder", {P(1), component_});
}

}  // namespace wyxpack::planning
