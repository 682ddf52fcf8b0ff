// The package rows of Set Environment: the Environment row of the string.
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

// The way chooses the text around the value: an empty way or SET replaces the variable, APPEND
// gives "[~];value" and PREPEND gives "value;[~]", where [~] stands for the variable's current
// value. The way is matched in upper case, so "append" works as well. A "*" in front of the row's
// name marks a system variable.
void LinePlanner::Environment() {
  static const std::map<std::string, std::pair<std::string, std::string>> kHow = {
      {"", {"", ""}}, {"SET", {"", ""}}, {"APPEND", {"[~];", ""}}, {"PREPEND", {"", ";[~]"}}};
  const std::string& name = Literal(1, "variable name");
  if (name.empty() || name.find_first_of("=+-!*[]{} ") == 0 || name.find('=') != std::string::npos)
    Fail("the variable name \"" + name + "\" is empty or holds \"=\" or begins with a sign");
  auto how = kHow.find(wyx::win::ToUpperAscii(Literal(3, "way")));
  if (how == kHow.end()) Fail("the way \"" + Raw(3) + "\" is not set, append or prepend");
  const bool system = ws::TextToBool(Literal(4, "system flag"));
  Component(component_, kRootFolder);
  Add("Environment", {"E" + header_, (system ? "*" : "") + name, how->second.first + Reference(P(1)) + how->second.second,
                      component_});
}

}  // namespace wyxpack::planning
