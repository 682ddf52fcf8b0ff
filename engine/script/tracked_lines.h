// The contract between a tracked script line and its package rows: which of the line's
// parameters reach the package as the properties P<header>_1, P<header>_2, ..., and the names of
// the properties. The engine passes the values by this table; wyxpack writes rows that read them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace wyx::script {

struct TrackedPasses {
  // The parameter numbers passed as values 1, 2, ... in that order.
  std::span<const int> parameters;
  // Each parameter is passed only when it holds a "$" as written (a value without variables is
  // written into the package as it is).
  bool onlyWithVariables = false;
};

// The passes of a tracked command (compared exactly); none for a command that passes nothing
// ("Advertised File Type", "Create ODBC DSN") or is not tracked.
TrackedPasses TrackedPassesOf(std::string_view command);

// "A" + header: the switch of the line's rows. "P" + header + "_" + n: its value n.
std::string TrackedSwitchProperty(std::string_view header);
std::string TrackedValueProperty(std::string_view header, int n);

// The installer's short|long form of a shortcut's name: its first six characters with blanks
// trimmed at both ends, "~1|", then the whole name ("My App Name" -> "My App~1|My App Name").
std::string ShortcutShortLongName(std::string_view name);

}  // namespace wyx::script
