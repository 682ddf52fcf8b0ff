// Host paths in the engine's messages written as Windows paths.
#include "engine/exec/run/shown_text.h"

#include "platform/win/path_text.h"
#include "platform/win/root.h"

namespace wyx::exec {

std::string ShownText(SetupRun& run, std::string_view text) {
  if (!run.HasRoot()) return std::string(text);  // no root made yet: no drive a path could lie on
  return win::WindowsPathsInText(run.Root().files(), text);
}

}  // namespace wyx::exec
