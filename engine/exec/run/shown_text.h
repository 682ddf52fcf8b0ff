// What the engine shows a user (message boxes, LASTERROR) speaks Windows paths: the host paths
// in a text become the paths the user knows.
#pragma once

#include <string>
#include <string_view>

#include "engine/exec/run/setup_run.h"

namespace wyx::exec {

// `text` with the host paths under the run's drives written as Windows paths; as it is when the
// run has no root yet.
std::string ShownText(SetupRun& run, std::string_view text);

}  // namespace wyx::exec
