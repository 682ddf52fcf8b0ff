// Script variables as the dialogs see them, over an explicit store.
#include "wizard/dialog_variables.h"

#include "platform/win/text.h"

namespace wyx::wizard {
namespace {

std::string_view Bare(std::string_view hint) {
  if (hint.size() >= 2 && hint.front() == '$' && hint.back() == '$') return hint.substr(1, hint.size() - 2);
  return hint;
}

}  // namespace

std::string HintVariableName(std::string_view hint) { return win::ToUpperAscii(Bare(hint)); }

bool IsBadHint(std::string_view hint) {
  std::string_view bare = Bare(hint);
  return bare.find_first_of("$\r\n") != std::string_view::npos || (!hint.empty() && bare.empty());
}

bool VariableDefined(script::TVariableManager& vars, std::string_view hint) {
  std::string_view bare = Bare(hint);
  return !bare.empty() && vars.Exists(bare);
}

std::string RawVariable(script::TVariableManager& vars, std::string_view hint) {
  std::string value;
  std::string_view bare = Bare(hint);
  if (bare.empty() || !vars.TryGetValue(bare, value)) return {};
  return value;
}

std::string ExpandedVariable(script::TVariableManager& vars, std::string_view hint) {
  std::string_view bare = Bare(hint);
  if (bare.empty() || !vars.Exists(bare)) return {};
  // Expanded as a reference to the variable, so a value that names the variable itself
  // ($USERNAME$ inside USERNAME) stays as it is there.
  return vars.Expand("$" + std::string(bare) + "$");
}

}  // namespace wyx::wizard
