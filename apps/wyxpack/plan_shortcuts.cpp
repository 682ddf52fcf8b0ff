// The package rows of Create Shortcut and Advertised Shortcut: the Shortcut row with its folder and target.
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

void LinePlanner::Shortcut() {
  const std::string& name = FileName(2, "shortcut name");
  const std::string& description = Literal(4, "description");
  // Icon index and show command may be empty. Otherwise their raw text must parse as an integer,
  // and it enters the row as written.
  for (std::size_t k : {7u, 8u})
    if (!Literal(k, k == 7 ? "icon index" : "show command").empty() && !wyx::win::TryParseInt64(Raw(k)))
      Fail("parameter " + std::to_string(k) + " \"" + Raw(k) + "\" is not a number");
  Folder(P(1));
  std::string workingFolder;
  // A working folder is set up only when parameter 6 is given, and then the row names P(4).
  // Otherwise the column stays empty.
  if (!Raw(6).empty()) {
    workingFolder = P(4);
    Folder(workingFolder);
  }
  Component(component_, P(1));
  // The target always references P(2), while the arguments reference P(3) only when parameter 5 is
  // given.
  Add("Shortcut", {"S" + header_, P(1), ws::ShortcutShortLongName(name), component_, Reference(P(2)),
                   Raw(5).empty() ? std::string() : Reference(P(3)), description, "", "", Raw(7), Raw(8),
                   workingFolder});
}

}  // namespace wyxpack::planning
