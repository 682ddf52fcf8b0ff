// The package rows of Write Registry: the Registry row, its values passed as properties where they hold variables.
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

void LinePlanner::Registry() {
  static const std::map<std::string, std::string> kTypes = {
      {"", ""}, {"REG_SZ", ""}, {"REG_EXPAND_SZ", "#%"}, {"REG_DWORD", "#"}, {"REG_BINARY", "#x"}};
  const std::string root = Literal(1, "root");
  if (root != "0" && root != "1" && root != "2" && root != "3" && root != "-1")
    Fail("the root \"" + root + "\" is not 0, 1, 2, 3 or -1");
  auto type = kTypes.find(wyx::win::ToUpperAscii(Literal(2, "value type")));
  if (type == kTypes.end()) Fail("the value type \"" + Raw(2) + "\" is not REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY");
  if (Raw(3).empty()) Fail("the key (parameter 3) is empty");
  // A value as written, or the property that passes it when it holds a variable.
  auto field = [this](std::size_t k, int n) {
    return Raw(k).find('$') != std::string::npos ? Reference(P(n)) : FormattedLiteral(Raw(k));
  };
  std::string value = field(5, 3);
  // A text that begins with "#" would be read as a typed value.
  if (type->second.empty() && !value.empty() && value[0] == '#') value = "#" + value;
  Component(component_, kRootFolder);
  Add("Registry", {"R" + header_, root, field(3, 1), field(4, 2), type->second + value, component_});
}

}  // namespace wyxpack::planning
