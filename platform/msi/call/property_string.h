// The property string of an installer call: "NAME=value" pairs separated by blanks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::msi {

// Grammar:  string := { blank } { pair { blank } }
//           pair   := name "=" ( '"' { char | '""' } '"' | { char except blank } )
//           name   := letter-or-underscore { letter | digit | "_" | "." }
// A quoted value may hold blanks; a doubled quote inside it is one quote. An empty value (`X=`
// or `X=""`) sets the property to "". Later pairs of a name replace earlier ones. nullopt for a
// text that does not follow the grammar (a pair without "=", an open quote, a bad name).
using PropertyPairs = std::vector<std::pair<std::string, std::string>>;
std::optional<PropertyPairs> ParsePropertyString(std::string_view text);

}  // namespace wyx::msi
