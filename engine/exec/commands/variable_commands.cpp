// Handlers of the variable and text commands (see variable_commands.h). The text and number rules
// themselves live in engine/support/text_routines.h; here they meet parameters and variables.
#include "engine/exec/commands/variable_commands.h"

#include "engine/exec/run/command_registry.h"
#include "engine/script/condition.h"
#include "engine/script/variable_manager.h"
#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// A variable named bare or as "$NAME$": the name, defined empty under its upper-cased name when
// missing (the result-variable rule of every command).
std::string NamedVariable(const CommandContext& context, std::string_view text) {
  // An empty parameter means no variable, and every caller returns at once on the empty name it
  // gets back.
  if (text.empty()) return {};
  std::string name = script::StripDollars(text);
  // When stripping leaves nothing, the text as written is used as the name.
  if (name.empty()) name = std::string(text);
  // Only a missing variable is upper-cased before it is defined, so "$foo$" with no foo defines
  // FOO empty, while an existing foo keeps its spelling.
  if (!context.Variables().Exists(name)) {
    name = win::ToUpperAscii(name);
    script::DefineVariable(context.Variables(), name, "", context.ActionContext());
  }
  return name;
}

}  // namespace

void SetVariableCommand(CommandContext& c) {
  // The value is translated before it is expanded, so variable references inside a translation are
  // expanded too.
  std::string value = c.Variables().Expand(c.Port().language->LocalizeValue(c.LineId(), 1, c.Raw(2)));
  std::string_view text = c.Raw(1);
  bool persist = false;
  // "X$ZELK$ZELK$TRUE" gives the name "X" and persistence; "X$ZELK$ZELK$true" gives the name "X"
  // without it, as the comparison is exact.
  if (size_t at = text.find(kPersistMarker); at != std::string_view::npos) {
    persist = text.substr(at + kPersistMarker.size()) == "TRUE";
    text = text.substr(0, at);
  }
  std::string name = NamedVariable(c, text);
  if (name.empty()) return;
  c.Assign(name, value);
  if (persist) AddPersistedVariable(c.Setup(), name);
  // Setting ABORT also copies its value to ZELK_IsCancelled.
  if (win::EqualsNoCase(name, "ABORT"))
    script::AssignVariable(c.Variables(), "ZELK_IsCancelled", value, "Set Variable Tricke");
  if (win::EqualsNoCase(name, "PROGRESS") || win::EqualsNoCase(name, "PROGRESSTEXT")) {
    // Either variable republishes both, with the position parsed from PROGRESS and the text read
    // from PROGRESSTEXT.
    std::int32_t position = ParseNumber(script::GetVariable(c.Variables(), "PROGRESS"));
    // Progress is published only while a dialog handle is nonzero, on a scale from 0 to 100.
    if (c.Port().dialogs->CurrentDialogHandle() != 0) {
      // Recorded as the executor records what it publishes, so the next line does not repeat it.
      RunState& run = c.Run();
      run.lastProgressText = script::GetVariable(c.Variables(), "PROGRESSTEXT");
      run.lastProgress = position;
      c.Port().dialogs->SetThreadProgress(run.lastProgressText, position, 100, 0);
    }
  }
}

void LocalizationVariableCommand(CommandContext& c) {
  std::string name = NamedVariable(c, c.Raw(1));
  if (name.empty()) return;
  // A name such as X gives the key "TALWYN$X$TALWYN", which takes the place of the line id when
  // the translation is looked up.
  std::string key = "TALWYN$" + name + "$TALWYN";
  std::string value = c.Variables().Expand(c.Port().language->LocalizeValue(key, 1, c.Raw(2)));
  c.Assign(name, value);
}

void ConvertCaseCommand(CommandContext& c) {
  std::string name = c.ResultVariable(1, false);
  // The variable's current value is normalized as a path first; parameter 2 then picks upper case
  // when true and lower case otherwise.
  std::string value = script::NormalizePath(c.Variables(), script::GetVariable(c.Variables(), name));
  c.Assign(name, c.Truth(2) ? support::AnsiUpperCase(value) : support::AnsiLowerCase(value));
}

void ReplaceStringCommand(CommandContext& c) {
  std::string name = c.ResultVariable(1, true);
  // The source, the search text and the replacement are all encoded alike, so newlines in each can
  // match; parameters 4 and 5 are passed on as flags.
  std::string source = script::EncodeNewlines(script::GetVariable(c.Variables(), name));
  std::string find = script::EncodeNewlines(c.Expanded(2));
  std::string replacement = script::EncodeNewlines(c.Expanded(3));
  c.Assign(name, support::ReplaceText(source, find, replacement, c.Truth(4), c.Truth(5)));
}

void ParseStringCommand(CommandContext& c) {
  std::string text = c.Path(1);
  std::string pattern = c.Path(2);
  std::string first = c.ResultVariable(3, false);
  std::string second = c.ResultVariable(4, false);
  bool ignoreCase = c.Truth(7);
  std::int32_t mode = c.Number(5);
  // Parameter 5 is the mode and parameters 6 and 7 are flags; the two parts go to the variables
  // named by parameters 3 and 4.
  support::StringParts parts = support::ParseStringParts(text, pattern, mode, c.Truth(6), ignoreCase);
  c.Assign(first, parts.first);
  c.Assign(second, parts.second);
}

void MathematicsCommand(CommandContext& c) {
  std::string result = c.ResultVariable(4, false);
  std::string value =
      support::Mathematics(c.Setup().math, c.Expanded(1), c.Expanded(2), c.Raw(3));
  c.Assign(result, value);
}

void EvaluateExpressionCommand(CommandContext& c) {
  // Parameter 1 is expanded with quoting before evaluation, and the answer goes to the variable
  // named by parameter 2.
  std::string answer = script::Evaluate(c.Variables().ExpandQuoted(c.Raw(1)));
  c.SetResult(2, answer, false);
}

void RegisterVariableCommands(CommandRegistry& r) {
  // These names must match the command names that script lines use.
  r.Register("Set Variable", SetVariableCommand);
  r.Register("Localization Variable", LocalizationVariableCommand);
  r.Register("Convert Case", ConvertCaseCommand);
  r.Register("Replace String", ReplaceStringCommand);
  r.Register("Parse String", ParseStringCommand);
  r.Register("Mathematics", MathematicsCommand);
  r.Register("Evaluate Expression", EvaluateExpressionCommand);
}

}  // namespace wyx::exec
