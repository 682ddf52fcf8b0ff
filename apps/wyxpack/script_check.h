// wyxpack's check of the script it packs: the engine's own validation, which would end the
// setup silently with exit code 314, and the lines the engine would pass over without a word.
#pragma once

#include <string>
#include <vector>

#include "apps/wyxpack/source_reader.h"

namespace wyxpack {

struct ScriptFinding {
  std::string text;  // "FILE:LINE: message"
  bool error = false;
};

// Validates `src.script` as the engine does before its run, then looks for lines whose command
// the engine does not know (neither a built-in command, compared exactly as the executor
// compares, nor a plug-in command, nor a Label). A failed validation is an error; an unknown
// command a warning, an error when `strict`. In the script's order, the validation's first.
std::vector<ScriptFinding> CheckScript(const Source& src, bool strict);

}  // namespace wyxpack
