// Fuzz target of the condition evaluator and of the quoted expansion that feeds it.
// Input: "NAME=VALUE" lines up to a line "--", then the condition (without "--" it is all condition).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/script/condition.h"
#include "engine/script/variable_manager.h"

using namespace wyx::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TVariableManager vars(false, false);
  std::string_view condition = input;
  const size_t sep = input.find("\n--\n");
  if (sep != std::string_view::npos) {
    std::string_view defs = input.substr(0, sep);
    condition = input.substr(sep + 4);
    while (!defs.empty()) {
      const size_t nl = defs.find('\n');
      const std::string_view line = defs.substr(0, nl);
      const size_t eq = line.find('=');
      if (eq != std::string_view::npos) SetVariable(vars, line.substr(0, eq), line.substr(eq + 1));
      defs = nl == std::string_view::npos ? std::string_view() : defs.substr(nl + 1);
    }
  }
  const std::string answer = Evaluate(condition);
  if (answer != "TRUE" && answer != "FALSE" && answer != "ERROR") std::abort();
  const bool valid = IsValidExpression(condition);
  (void)valid;
  try {
    const std::string expanded = ExpandVariablesQuoted(vars, condition);
    if (expanded.size() > kMaxExpandedLength + 2 * condition.size() + 2) std::abort();
    Evaluate(expanded);
    ExpandVariables(vars, condition);
    // A value inserted by the quoted expansion is always exactly one quoted text.
    if (VariableExists(vars, "A")) {
      const std::string one = ExpandVariablesQuoted(vars, "$A$");
      if (one.size() <= 4096 && Evaluate(one + " = " + one) != "TRUE") std::abort();
    }
  } catch (const ExpansionTooLongError&) {
    // A text past the memory bound fails whole; it is never handed on cut short.
  }
  return 0;
}
