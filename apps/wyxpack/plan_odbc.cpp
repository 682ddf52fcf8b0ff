// The package rows of Install ODBC Driver and Create ODBC DSN: the driver file and the ODBC rows.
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

// Splits parameter k on ";" and trims each part, skipping empty items. For example, "A=1;;B = 2;"
// gives (A,1) and (B,2). A missing "=", a name that is empty or longer than longest, or a name
// repeated in any case fails, and each value goes through FormattedLiteral.
std::vector<std::pair<std::string, std::string>> LinePlanner::Attributes(std::size_t k, std::size_t longest) const {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string& text = Literal(k, "attributes");
  // at may equal the size so the item after the last ";" is read. An empty text yields no pair.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item(wyx::win::Trim(std::string_view(text).substr(at, end - at)));
    at = end + 1;
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    const std::string name(wyx::win::Trim(std::string_view(item).substr(0, eq)));
    if (eq == std::string::npos || name.empty() || name.size() > longest)
      Fail("the attribute \"" + item + "\" is not NAME=VALUE with a name of at most " + std::to_string(longest) + " characters");
    for (const auto& [known, value] : out)
      if (wyx::win::EqualsNoCase(known, name)) Fail("the attribute " + name + " is given twice");
    out.emplace_back(name, FormattedLiteral(std::string(wyx::win::Trim(std::string_view(item).substr(eq + 1)))));
  }
  return out;
}

void LinePlanner::InstallOdbcDriver() {
  const fs::path file = PackedSource(1, "driver file");
  const std::string& description = Literal(2, "driver description");
  if (description.empty() || description.find(']') != std::string::npos || description.find('\\') != std::string::npos)
    Fail("the driver description (parameter 2) is empty or holds \"\\\" or \"]\"");
  // Driver attribute names may have 40 characters, and data source ones 32.
  const auto attributes = Attributes(3, 40);
  Folder(P(1));
  // The driver file is packed into the folder P(1), and PackFile's key becomes the driver row's
  // file column.
  const std::string key = PackFile(file, P(1));
  Add("ODBCDriver", {"O" + header_, component_, description, key, ""});
  // Every attribute row shares the driver's key, "O" followed by header_.
  for (const auto& [name, value] : attributes) Add("ODBCAttribute", {"O" + header_, name, value});
}

void LinePlanner::CreateOdbcDsn() {
  const std::string& name = Literal(1, "data source name");
  const std::string& driver = Literal(2, "driver description");
  if (name.empty() || name.find_first_of("[]{}(),;?*=!@\\") != std::string::npos || driver.empty())
    Fail("the data source name (parameter 1) is empty or holds one of []{}(),;?*=!@\\, or the driver (parameter 2) is empty");
  const bool machine = ws::TextToBool(Literal(3, "machine flag"));
  const auto attributes = Attributes(4, 32);
  // The component hangs off kRootFolder, and no Folder call is made for this line.
  Component(component_, kRootFolder);
  // The machine flag is inverted in the row: true writes "0" and false writes "1".
  Add("ODBCDataSource", {"N" + header_, component_, name, driver, machine ? "0" : "1"});
  for (const auto& [attribute, value] : attributes) Add("ODBCSourceAttribute", {"N" + header_, attribute, value});
}

}  // namespace wyxpack::planning
