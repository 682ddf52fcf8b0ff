// The variable and text commands: "Set Variable", "Localization Variable", "Convert Case",
// "Replace String", "Parse String", "Mathematics" and "Evaluate Expression" ("Comment" is a
// no-op of the registry).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/command_context.h"

namespace wyx::exec {

class CommandRegistry;

// Registers the seven handlers below under their command names.
void RegisterVariableCommands(CommandRegistry& registry);

void SetVariableCommand(CommandContext& context);
void LocalizationVariableCommand(CommandContext& context);
void ConvertCaseCommand(CommandContext& context);
void ReplaceStringCommand(CommandContext& context);
void ParseStringCommand(CommandContext& context);
void MathematicsCommand(CommandContext& context);
void EvaluateExpressionCommand(CommandContext& context);

// The marker inside a "Set Variable" name: the text after it decides persistence ("TRUE" exactly
// keeps the variable for later maintenance runs), the text before it is the name.
inline constexpr std::string_view kPersistMarker = "$ZELK$ZELK$";

// The names "Set Variable" marks go to the run's persisted-variable list
// (SetupRun::persistedVariables, AddPersistedVariable).

}  // namespace wyx::exec
