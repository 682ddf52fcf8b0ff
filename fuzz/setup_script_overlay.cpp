// Fuzz target of the script overlay loader and the stub-size reader: any bytes either load, or
// fail with DamagedScriptError; a loaded script's look-ups stay in bounds and it writes back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/script/setup_script.h"

namespace ws = wyx::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)ws::GetStubSize(std::span<const std::uint8_t>(data, size));
  } catch (const ws::DamagedScriptError&) {
  }
  ws::SetupScript s;
  try {
    s = ws::ParseScriptOverlayText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ws::DamagedScriptError&) {
    return 0;
  }
  for (std::size_t line = 0; line < s.LineCount(); ++line) {
    const std::size_t n = s.ParameterCount(line);
    for (std::size_t k = 0; k <= n + 1; ++k) (void)s.Parameter(line, k);
    (void)ws::GetParameter(s.Tables(), s.CommandIds[line], n + 1);
    (void)ws::FindCommandHeader(s, line);
    (void)ws::SplitSourceReference(s.SourceReferences[line]);
    (void)s.IsDisabled(line);
  }
  // One expansion: a self-doubling value already costs the full 1 MiB bound.
  (void)ws::ExpandCompilerVariables(s, s.CompilerVariables.size() > 1 ? s.CompilerVariables[1] : "#SINGLEINSTANCE#");
  (void)ws::DecodeMediaPassword(ws::GetMediaPassword(s, "OFFLINE\\"));
  try {
    (void)ws::FormatScriptOverlay(s);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
