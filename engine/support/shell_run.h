// Starting a file through the shell and waiting for it (ShellRun), and the exit code rule every
// program start of the engine shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win/process.h"

namespace wyx::win {
class Root;
}

namespace wyx::support {

// GetExitCodeProcess's answer for a program that still runs.
inline constexpr std::int32_t kStillActive = 259;

// The exit code of a started program: with `wait` once it ended (however long that takes),
// else at once, kStillActive while it runs (it is then reaped in the background).
std::int32_t ExitCodeOf(win::Process process, bool wait);

// Starts the file with the verb "open", else its default verb (a program, or a document through
// its association) in `folder`, shown or hidden, with `environment` (nullopt: the engine's own).
// Fails (with a trace line) when neither starts it.
win::Result<win::Process> ShellStart(win::Root& root, std::string_view file, std::string_view parameters,
                                     std::string_view folder, bool show,
                                     std::optional<win::Environment> environment = std::nullopt);
// ShellStart, then the program's exit code as ExitCodeOf gives it; -1 when it did not start.
std::int32_t ShellRun(win::Root& root, std::string_view file, std::string_view parameters, std::string_view folder,
                      bool show, bool wait);

}  // namespace wyx::support
