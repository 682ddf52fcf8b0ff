// The package rows of Edit INI File: the IniFile row of the entry.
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

void LinePlanner::IniFile() {
  // An empty action means SET, and both write "0", while CREATE writes "1" and TAG writes "3". The
  // lookup uses the upper-cased literal, so "set" also matches.
  static const std::map<std::string, std::string> kActions = {{"", "0"}, {"SET", "0"}, {"CREATE", "1"}, {"TAG", "3"}};
  const std::string& file = FileName(2, "INI file name");
  auto action = kActions.find(wyx::win::ToUpperAscii(Literal(3, "action")));
  if (action == kActions.end()) Fail("the action \"" + Raw(3) + "\" is not set, create or tag");
  // Section and key are checked as raw text, before any expansion.
  if (Raw(4).empty() || Raw(5).empty()) Fail("the section and the key (parameters 4 and 5) must not be empty");
  Folder(P(1));
  Component(component_, P(1));
  // The three columns after the folder hold references to the properties P(2), P(3) and P(4)
  // rather than the text as written.
  Add("IniFile", {"I" + header_, file, P(1), Reference(P(2)), Reference(P(3)), Reference(P(4)), action->second,
                  component_});
}

}  // namespace wyxpack::planning
