#include "engine/support/shell_run.h"

#include "engine/support/trace_log.h"
#include "platform/win/root.h"
#include "platform/win/shell_execute.h"

namespace wyx::support {

std::int32_t ExitCodeOf(win::Process process, bool wait) {
  if (!wait) {
    if (auto code = process.Wait(0)) return *code;
    std::move(process).ReapInBackground();
    return kStillActive;
  }
  // Looked at once a second, as the shell's wait does; a program that never ends keeps its
  // waiter here until a watchdog gives up on it.
  for (;;)
    if (auto code = process.Wait(1000)) return *code;
}

win::Result<win::Process> ShellStart(win::Root& root, std::string_view file, std::string_view parameters,
                                     std::string_view folder, bool show, std::optional<win::Environment> environment) {
  win::ShellExecuteRequest request{"open", std::string(file), std::string(parameters), std::string(folder), show,
                                   std::move(environment)};
  auto started = win::ShellExecute(root, request);
  if (!started) {
    request.verb.clear();
    started = win::ShellExecute(root, request);
  }
  if (!started) WriteTraceLog("ShellRun: " + started.error());
  return started;
}

std::int32_t ShellRun(win::Root& root, std::string_view file, std::string_view parameters, std::string_view folder,
                      bool show, bool wait) {
  auto started = ShellStart(root, file, parameters, folder, show);
  if (!started) return -1;
  return ExitCodeOf(std::move(started).value(), wait);
}

}  // namespace wyx::support
