// Starting a file through the shell and waiting for it (ShellRun), and the exit code rule every
// program start of the engine shares.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/process.h"

namespace wyx::win {
class Root;
}

namespace wyx::support {

// GetExitCodeProcess's answer for a program that still runs.
inline constexpr std::int32_t kStillActive = 259;

// The private file through which a program the engine waits for hands back its whole 32-bit exit
// code (a process status here keeps 8 bits; a setup chained on 3010 or 1641 needs all of them).
// The program finds it through the variable WYX_EXIT_CODE_FILE, which every engine writes its
// code to at its end. Made exclusively with mode 0600 in the machine's TEMP; removed with the
// object.
class ExitCodeFile {
 public:
  // nullptr (with a trace line) when it cannot be made: the process status is then all there is.
  static std::unique_ptr<ExitCodeFile> Make(win::Root& root);
  ~ExitCodeFile();
  ExitCodeFile(const ExitCodeFile&) = delete;
  ExitCodeFile& operator=(const ExitCodeFile&) = delete;

  const std::string& hostPath() const { return path_; }
  // The code the program wrote, else its process status (a program that is no engine, or one
  // that ended before its end).
  std::int32_t ExitCode(int status) const;

 private:
  explicit ExitCodeFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Names `file` in a program's environment; without one (nullptr), WYX_EXIT_CODE_FILE is taken out,
// so that no program writes over the engine's own exit-code file.
void HandExitCodeFile(const ExitCodeFile* file, win::Environment& environment);

// The exit code of a started program: with `wait` once it ended (however long that takes),
// else at once, kStillActive while it runs (it is then reaped in the background). With `file`,
// the code the program wrote there wins over its status.
std::int32_t ExitCodeOf(win::Process process, bool wait, const ExitCodeFile* file = nullptr);

// Starts the file with the verb "open", else its default verb (a program, or a document through
// its association) in `folder`, shown or hidden, with `environment` (nullopt: the engine's own).
// Fails (with a trace line) when neither starts it.
win::Result<win::Process> ShellStart(win::Root& root, std::string_view file, std::string_view parameters,
                                     std::string_view folder, bool show,
                                     std::optional<win::Environment> environment = std::nullopt);
// ShellStart with the engine's environment, then the program's exit code as ExitCodeOf gives it,
// through an exit-code file of its own when it is waited for; -1 when it did not start.
std::int32_t ShellRun(win::Root& root, std::string_view file, std::string_view parameters, std::string_view folder,
                      bool show, bool wait);

}  // namespace wyx::support
