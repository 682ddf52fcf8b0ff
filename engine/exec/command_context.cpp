// The handler context: parameter helpers, the number reader and the result-variable rule.
#include "engine/exec/command_context.h"

#include <limits>

namespace wyx::exec {

namespace {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : ScriptRuntimeError("'" + std::string(text) + "' is not a valid integer value") {}

// number := " "* [ "+" | "-" ] ( digit+ | ( "$" | "x" | "X" | "0x" | "0X" ) hexdigit+ )
std::optional<std::int32_t> TryParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      value = value * 16 + std::uint64_t(d);
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    auto bits = std::uint32_t(value);
    if (negative) bits = std::uint32_t(0) - bits;
    return std::int32_t(bits);
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    if (value > 0x80000000ull) return std::nullopt;
  }
  if (negative) return std::int32_t(-std::int64_t(value));
  if (value > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return std::int32_t(value);
}

std::int32_t ParseNumber(std::string_view text) {
  auto n = TryParseNumber(text);
  if (!n) throw ConversionError(text);
  return *n;
}

CommandContext::CommandContext(EngineState& engine, RunState& run, std::size_t line)
    : engine_(engine), run_(run), line_(line) {}

const std::string& CommandContext::Name() const { return engine_.Script.CommandNames[line_]; }
const std::string& CommandContext::LineId() const { return engine_.Script.Parameter(line_, 0); }
std::size_t CommandContext::ParameterCount() const { return engine_.Script.ParameterCount(line_); }

const std::string& CommandContext::Raw(std::size_t k) const { return engine_.Script.Parameter(line_, k); }
std::string CommandContext::Expanded(std::size_t k) const { return script::ExpandVariables(Raw(k)); }
std::string CommandContext::Path(std::size_t k) const { return script::NormalizePath(Raw(k)); }
bool CommandContext::Truth(std::size_t k) const { return script::TextToBool(Raw(k)); }
std::int32_t CommandContext::Number(std::size_t k) const { return ParseNumber(Expanded(k)); }

std::string CommandContext::ActionContext() const { return Name() + " Action"; }

std::string CommandContext::ResultVariable(std::size_t k, bool allowDollarForm) const {
  const std::string& raw = Raw(k);
  if (raw.empty()) return {};
  std::string name;
  if (allowDollarForm) name = script::StripDollars(raw);
  if (name.empty()) name = raw;
  if (!script::VariableExists(name)) {
    name = UpperAscii(name);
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

void CommandContext::SetExitCode(int code) const {
  engine_.EngineExitCode = code;
  engine_.ExitCodeSetByScript = true;
}

void CommandContext::GoTo(std::string_view label) const {
  auto it = engine_.ScriptLabels.find(UpperAscii(label));
  if (it == engine_.ScriptLabels.end())
    throw ScriptRuntimeError("LABEL undefined: " + std::string(label));
  run_.jumpTarget = it->second;
  run_.flow.Reset();
}

}  // namespace wyx::exec
