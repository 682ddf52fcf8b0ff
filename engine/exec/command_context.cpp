// The handler context: parameter helpers, the number reader and the result-variable rule.
#include "engine/exec/command_context.h"

#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using win::ToUpperAscii;

}  // namespace

// For example, "abc" gives the message 'abc' is not a valid integer value.
ConversionError::ConversionError(std::string_view text)
    : ScriptRuntimeError("'" + std::string(text) + "' is not a valid integer value") {}

// One grammar for every whole number of a command parameter: the support layer's.
std::optional<std::int32_t> TryParseNumber(std::string_view text) { return support::TryParseInt32(text); }

// A failed parse throws instead of yielding 0, so the script stops with a runtime error naming the
// text.
std::int32_t ParseNumber(std::string_view text) {
  auto n = TryParseNumber(text);
  if (!n) throw ConversionError(text);
  return *n;
}

CommandContext::CommandContext(EngineState& engine, RunState& run, std::size_t line)
    : engine_(engine), run_(run), line_(line) {}

// line_ must be a valid index into the script's lines; every accessor below reads the script at
// that line.
const std::string& CommandContext::Name() const { return engine_.Script.CommandNames[line_]; }
const std::string& CommandContext::LineId() const { return engine_.Script.Parameter(line_, 0); }
std::size_t CommandContext::ParameterCount() const { return engine_.Script.ParameterCount(line_); }

const std::string& CommandContext::Raw(std::size_t k) const { return engine_.Script.Parameter(line_, k); }
// Only Expanded and Number see variables expanded; Raw, Path and Truth work on the text as
// written.
std::string CommandContext::Expanded(std::size_t k) const { return script::ExpandVariables(Raw(k)); }
std::string CommandContext::Path(std::size_t k) const { return script::NormalizePath(Raw(k)); }
bool CommandContext::Truth(std::size_t k) const { return script::TextToBool(Raw(k)); }
std::int32_t CommandContext::Number(std::size_t k) const { return ParseNumber(Expanded(k)); }

std::string CommandContext::ActionContext() const { return Name() + " Action"; }

// An empty parameter gives an empty name, which Assign and Define ignore, so a line without a
// result parameter sets nothing. Existence is tested on the name as written, but a missing
// variable is created under its ASCII uppercase form. For example, "total" that does not exist
// defines "TOTAL" as "" and returns "TOTAL".
std::string CommandContext::ResultVariable(std::size_t k, bool allowDollarForm) const {
  const std::string& raw = Raw(k);
  if (raw.empty()) return {};
  std::string name;
  if (allowDollarForm) name = script::StripDollars(raw);
  // If stripping dollars leaves nothing, or the dollar form is not allowed, the raw text is the
  // name.
  if (name.empty()) name = raw;
  if (!script::VariableExists(name)) {
    name = ToUpperAscii(name);
    script::DefineVariable(name, "", ActionContext());
  }
  return name;
}

void CommandContext::Assign(std::string_view name, std::string_view value) const {
  if (name.empty()) return;
  script::AssignVariable(name, value, ActionContext());
}

void CommandContext::Define(std::string_view name, std::string_view value) const {
  if (name.empty()) return;
  script::DefineVariable(name, value, ActionContext());
}

void CommandContext::SetResult(std::size_t k, std::string_view value, bool allowDollarForm) const {
  Assign(ResultVariable(k, allowDollarForm), value);
}

script::TVariableManager& CommandContext::Variables() const { return script::ScriptVariables(); }

// Both fields are set together so the engine can tell a script-given exit code from its own
// default.
void CommandContext::SetExitCode(int code) const {
  engine_.EngineExitCode = code;
  engine_.ExitCodeSetByScript = true;
}

void CommandContext::GoTo(std::string_view label) const {
  // The label is looked up by its ASCII uppercase form. An unknown label throws instead of falling
  // through to the next line.
  auto it = engine_.ScriptLabels.find(ToUpperAscii(label));
  if (it == engine_.ScriptLabels.end())
    throw ScriptRuntimeError("LABEL undefined: " + std::string(label));
  run_.jumpTarget = it->second;
  // Resets the run's control-flow state along with setting the jump target, so the state of the
  // line left behind does not carry over to the label.
  run_.flow.Reset();
}

}  // namespace wyx::exec
