// The package rows of Copy/Move Local Files: the MoveFile row.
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

void LinePlanner::CopyMoveFiles() {
  const bool move = ws::TextToBool(Literal(2, "move flag"));
  Folder(P(2));
  Component(component_, P(2));
  // No source name: the property P<H>_1 holds the whole path of the source (a mask allowed).
  Add("MoveFile", {"M" + header_, component_, "", "", P(1), P(2), move ? "1" : "0"});
}

}  // namespace wyxpack::planning
