// Script variables as the dialogs see them, over an explicit store.
#include "wizard/dialog_variables.h"

#include "platform/win/text.h"

namespace wyx::wizard {
namespace {

std::string_view Bare(std::string_view hint) {
  if (hint.size() >= 2 && hint.front() == '$' && hint.back() == '$') return hint.substr(1, hint.size() - 2);
  return hint;
}

bool IsCommandLineName(const std::vector<std::string>& entries, std::string_view name) {
  for (std::size_t i = 0; i < entries.size(); i += 2)
    if (win::EqualsNoCase(entries[i], name)) return true;
  return false;
}

}  // namespace

std::string HintVariableName(std::string_view hint) { return win::ToUpperAscii(Bare(hint)); }

bool IsBadHint(std::string_view hint) {
  std::string_view bare = Bare(hint);
  return bare.find_first_of("$\r\n") != std::string_view::npos || (!hint.empty() && bare.empty());
}

void DefineVariable(script::TVariableManager& vars, std::string_view name, std::string_view value,
                    std::string_view context) {
  if (name.empty()) return;
  if (!vars.Exists(name)) {
    vars.SetVariable(name, value);
    return;
  }
  std::string stored(name);
  if (vars.SilentMode()) {
    stored = win::ToUpperAscii(name);
    if (context != script::kInjectOverrideContext && IsCommandLineName(vars.CommandLineVariables(), stored)) return;
  }
  vars.SetValue(stored, value);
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

std::string CollapseBackslashes(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  if (text.substr(0, 2) == "\\\\") {
    out = "\\\\";
    i = 2;
  }
  while (i < text.size()) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    ++i;
  }
  return out;
}

std::string NormalizePath(script::TVariableManager& vars, std::string_view path) {
  return CollapseBackslashes(vars.Expand(path));
}

}  // namespace wyx::wizard
