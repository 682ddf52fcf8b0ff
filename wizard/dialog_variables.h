// How dialogs read and write script variables: the control conventions (a Hint names the
// variable, "$NAME$" accepted) over the run's variable store, passed in by the caller.
#pragma once

#include <string>
#include <string_view>

#include "engine/script/variable_manager.h"

namespace wyx::wizard {

// The variable name a Hint names: "$NAME$" gives NAME, a bare name stays; upper-cased.
// "" for an empty Hint.
std::string HintVariableName(std::string_view hint);
// A Hint that cannot name a variable: dollars left inside after stripping the outer pair
// ("$A$B$", "A$"), or a line break.
bool IsBadHint(std::string_view hint);

// The variable counts as defined when GetExpandedVariableOrMarker would not give "$ZELKNX$".
bool VariableDefined(script::TVariableManager& vars, std::string_view hint);
// The stored value with its "$NAME$" references expanded (bounded by the store's limits);
// "" when undefined.
std::string ExpandedVariable(script::TVariableManager& vars, std::string_view hint);
// The stored value, unexpanded; "" when undefined.
std::string RawVariable(script::TVariableManager& vars, std::string_view hint);

// Defining variables and collapsing doubled backslashes are the store's own routines.
using script::CollapseBackslashes;
using script::DefineVariable;
using script::NormalizePath;

}  // namespace wyx::wizard
