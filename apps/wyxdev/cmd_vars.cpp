// wyxdev subcommands for script variables and conditions: expand and eval.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "engine/script/condition.h"
#include "engine/script/variable_manager.h"

namespace {

// Takes the leading "--var NAME=VALUE" options (and the given flags) off args, defining each
// variable in `vars`, and returns the one positional argument that must remain.
std::string TakeOptions(wyx::script::TVariableManager& vars, const std::vector<std::string>& args, const char* usage,
                        std::vector<std::pair<std::string, bool*>> flags = {}) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool matched = false;
    for (auto& [name, flag] : flags)
      if (a == name) *flag = matched = true;
    if (matched) continue;
    if (a == "--var") {
      if (i + 1 >= args.size()) throw wyxdev::UsageError(std::string("--var needs NAME=VALUE; usage: ") + usage);
      const std::string& def = args[++i];
      const size_t eq = def.find('=');
      if (eq == std::string::npos || eq == 0)
        throw wyxdev::UsageError("--var needs NAME=VALUE, got: " + def);
      vars.SetVariable(def.substr(0, eq), def.substr(eq + 1));
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) throw wyxdev::UsageError(std::string("usage: ") + usage);
  return positional.front();
}

constexpr const char* kExpandUsage = "expand [--quoted] [--var NAME=VALUE]... TEXT";
constexpr const char* kEvalUsage = "eval [--var NAME=VALUE]... EXPR";

wyxdev::Register expand("expand", kExpandUsage, [](const std::vector<std::string>& args) {
  bool quoted = false;
  wyx::script::TVariableManager vars(false, true);
  const std::string text = TakeOptions(vars, args, kExpandUsage, {{"--quoted", &quoted}});
  const std::string out = quoted ? vars.ExpandQuoted(text) : vars.Expand(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
});

// As the "Evaluate Expression" command does: variables go in as quoted texts, then the condition
// is evaluated. Without --var the text is evaluated as written.
wyxdev::Register eval("eval", kEvalUsage, [](const std::vector<std::string>& args) {
  wyx::script::TVariableManager vars(false, true);
  const std::string expr = TakeOptions(vars, args, kEvalUsage);
  std::printf("%s\n", wyx::script::Evaluate(vars.ExpandQuoted(expr)).c_str());
  return 0;
});

}  // namespace
