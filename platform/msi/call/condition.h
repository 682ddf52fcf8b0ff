// The installer's conditional expressions (Component, Condition and LaunchCondition rows) and
// formatted texts (Registry, IniFile, Environment and Shortcut values), evaluated over the
// properties and states of one installer run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/msi/msi.h"

namespace wyx::msi::detail {

// What an expression can ask about.
struct ConditionContext {
  // A property's value; "" when unset.
  std::function<std::string(std::string_view name)> property;
  // An environment variable; nullopt when unset.
  std::function<std::optional<std::string>(std::string_view name)> environment;
  // States (INSTALLSTATE_*): `installed` for ?comp / !feature, `action` for $comp / &feature.
  std::function<int(std::string_view name, bool feature, bool installed)> state;
  // Formatted-text only: the installed path of a file key ([#key], [!key]) and the target folder
  // of a component ([$key]); "" when unknown.
  std::function<std::string(std::string_view fileKey)> filePath;
  std::function<std::string(std::string_view component)> componentFolder;
};

// Grammar (lowest precedence first):
//   expr    := eqv { "IMP" eqv }       eqv := xor { "EQV" xor }     xor := or { "XOR" or }
//   or      := and { "OR" and }        and := not { "AND" not }     not := "NOT" not | comp
//   comp    := value [ op value ] | "(" expr ")"
//   op      := [~] ( "=" | "<>" | "<" | "<=" | ">" | ">=" | "><" | "<<" | ">>" )
//   value   := name | "%"name | "$"name | "?"name | "&"name | "!"name | '"'text'"' | integer
// Keywords ignore letter case; "~" compares texts without case. A lone value is true when it is
// a nonzero integer or a non-empty text. An empty expression is MSICONDITION_NONE.
int EvaluateCondition(std::string_view expression, const ConditionContext& context);

// Formatted text: [NAME] a property, [%NAME] an environment variable, [#key] / [!key] a file's
// installed path, [$comp] a component's folder, [\c] the character c, [~] a NUL; a reference
// whose name is unknown gives "". "{...}" groups are kept with their braces removed.
std::string FormatText(std::string_view text, const ConditionContext& context);

}  // namespace wyx::msi::detail
