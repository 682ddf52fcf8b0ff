// The handler context: parameter helpers, the number reader and the result-variable rule.
#include "engine/exec/run/command_context.h"

#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using win::ToUpperAscii;

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : ScriptRuntimeError("'" + std::string(text) + "' is not a valid integer value") {}

// Any text TryParseInt32 rejects, such as "abc" or an empty parameter, becomes a ConversionError,
// which fails the line.
std::int32_t ParseNumber(std::string_view text) {
  auto n = win::TryParseInt32(text);
  if (!n) throw ConversionError(text);
  return *n;
}

CommandContext::CommandContext(SetupRun& setup, RunState& run, std::size_t line, const std::string* actionContext)
    : setup_(setup), run_(run), line_(line), actionContext_(actionContext) {}

const std::string& CommandContext::Name() const { return setup_.engine.Script.CommandNames[line_]; }
const std::string& CommandContext::LineId() const { return setup_.engine.Script.Parameter(line_, 0); }
std::size_t CommandContext::ParameterCount() const { return setup_.engine.Script.ParameterCount(line_); }

const std::string& CommandContext::Raw(std::size_t k) const { return setup_.engine.Script.Parameter(line_, k); }
std::string CommandContext::Expanded(std::size_t k) const { return setup_.variables.Expand(Raw(k)); }
std::string CommandContext::Path(std::size_t k) const { return script::NormalizePath(setup_.variables, Raw(k)); }
bool CommandContext::Truth(std::size_t k) const { return script::TextToBool(Raw(k)); }
// The text is expanded before parsing, so "$COUNT$" holding "5" gives 5.
std::int32_t CommandContext::Number(std::size_t k) const { return ParseNumber(Expanded(k)); }
std::string CommandContext::Translated(std::size_t k, int index) const {
  // The raw text is translated first and the result is expanded afterwards, so variable references
  // inside a translation are expanded too.
  return setup_.variables.Expand(setup_.ports.language->LocalizeValue(LineId(), index, Raw(k)));
}
std::string CommandContext::TranslatedPath(std::size_t k, int index) const {
  return script::NormalizePath(setup_.variables, setup_.ports.language->LocalizeValue(LineId(), index, Raw(k)));
}

std::string ActionContextOf(std::string_view commandName) { return std::string(commandName) + " Action"; }

// A context the caller supplied takes precedence. Otherwise the text is built once and cached in
// the mutable member; it is never empty once built, because it always ends in " Action", so "Set
// Variable" gives "Set Variable Action".
const std::string& CommandContext::ActionContext() const {
  if (actionContext_) return *actionContext_;
  if (ownActionContext_.empty()) ownActionContext_ = ActionContextOf(Name());
  return ownActionContext_;
}

std::string CommandContext::ResultVariable(std::size_t k, bool allowDollarForm) const {
  const std::string& raw = Raw(k);
  if (raw.empty()) return {};
  std::string name;
  // When stripping the dollar form gives nothing, the raw text is used as the name.
  if (allowDollarForm) name = script::StripDollars(raw);
  if (name.empty()) name = raw;
  // An existing variable keeps the spelling the script used, and only a new one is upper-cased:
  // "total" that does not exist is defined as "TOTAL" with an empty value, and "TOTAL" is
  // returned.
  if (!setup_.variables.Exists(name)) {
    name = ToUpperAscii(name);
    script::DefineVariable(setup_.variables, name, "", ActionContext());
  }
  return name;
}

void CommandContext::Assign(std::string_view name, std::string_view value) const {
  // An empty parameter gives an empty name from ResultVariable, so SetResult with it stores
  // nothing.
  if (name.empty()) return;
  script::AssignVariable(setup_.variables, name, value, ActionContext());
}

void CommandContext::SetResult(std::size_t k, std::string_view value, bool allowDollarForm) const {
  Assign(ResultVariable(k, allowDollarForm), value);
}

void CommandContext::SetExitCode(int code) const {
  setup_.engine.EngineExitCode = code;
  setup_.engine.ExitCodeSetByScript = true;
}

void CommandContext::GoTo(std::string_view label) const {
  // Labels are looked up under their upper-cased name, so "start" finds the label "Start".
  auto it = setup_.engine.ScriptLabels.find(ToUpperAscii(label));
  if (it == setup_.engine.ScriptLabels.end())
    throw ScriptRuntimeError("LABEL undefined: " + std::string(label));
  run_.jumpTarget = it->second;
  // The flow state is cleared so that a jump out of an If block or a wizard loop leaves no open
  // blocks or skip behind for the target line.
  run_.flow.Reset();
}

}  // namespace wyx::exec
