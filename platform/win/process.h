// Starting programs without a shell: Windows command-line splitting and quoting, posix_spawn,
// waiting with a time-out and exit code, the process-list query and the CPU binding.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "platform/win/result.h"

namespace wyx::win {

// Splits a command line as the C runtime of Windows does: the program name ends at the first
// blank unless it starts with a quote (then at the next quote, with no escapes); the arguments
// are separated by blanks, quotes group, 2n backslashes before a quote give n backslashes and
// the quote groups, 2n+1 give n backslashes and a literal quote, other backslashes are literal,
// and "" inside a quoted part is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view command_line);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view argument);
// The program name and the arguments joined into one command line.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

struct StartOptions {
  std::string working_folder;               // Windows path; empty keeps the current folder
  std::optional<Environment> environment;   // nullopt: the host environment
  // A program of its own, as Windows starts one in a new console without inherited handles:
  // its standard streams are /dev/null and it gets none of this process's other open files.
  bool detached = false;
};

// A started program. Not copyable; the destructor neither waits for nor ends the program
// (an unwaited child is reaped by a later Wait or stays a zombie until the process ends).
class Process {
 public:
  // Starts the program of `command_line` (argument 0: a Windows or native path; a name without
  // folder is looked up in the working folder, then on the host PATH; ".exe" is tried when
  // the name as written does not exist). Fails with a one-line reason.
  static Result<Process> Start(const FileSystem& files, std::string_view command_line,
                               const StartOptions& options = {});
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() = default;

  pid_t pid() const { return pid_; }
  // Waits up to `timeout_ms` (nullopt: for ever) and gives the exit code, or nullopt while the
  // program still runs. A program ended by signal n gives 128 + n.
  std::optional<int> Wait(std::optional<uint32_t> timeout_ms = std::nullopt);
  // Lets the program run on unwatched: a thread of its own reaps it when it ends, so a program
  // nobody waits for leaves no zombie behind.
  void ReapInBackground() &&;

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// True when a running process's executable file name equals `file_name` without letter case
// (a trailing ".exe" of the asked name may be missing on the host's name).
bool IsProcessRunning(std::string_view file_name);

// Binds this process to the first CPU it may run on, as a program pinned to one processor runs.
// Failure is ignored (false).
bool BindToFirstProcessor();

// The processors this process might run on before BindToFirstProcessor bound it (what the user
// or its starter allowed); nothing while it was never bound.
std::optional<cpu_set_t> ProcessorsBeforeBinding();

}  // namespace wyx::win
