/*
 * Runs a file through the shell and works out the exit code of what it started. ShellRun builds a
 * copy of the engine's environment and, when it will wait, names in it a freshly made
 * ExitCodeFile. It then starts the file through ShellStart and hands the process to ExitCodeOf,
 * which prefers a code written into that file over the process status. The ExitCodeFile must
 * outlive the wait, because its destructor unlinks the file.
 */
#include "engine/support/shell_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/support/trace_log.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "platform/win/shell_execute.h"
#include "platform/win/text.h"

// The engine's own environment, copied by ShellRun so that each started program gets it.
extern char** environ;

namespace wyx::support {

namespace {
constexpr const char* kExitCodeVariable = "WYX_EXIT_CODE_FILE";
}  // namespace

std::unique_ptr<ExitCodeFile> ExitCodeFile::Make(win::Root& root) {
  // The profile's temp folder, in engine path form; it must map to a host folder before mkostemp
  // can use it.
  const std::string temp = win::GetKnownFolders(root.profile()).temp;
  auto folder = root.ToHostPath(temp);
  if (!folder) {
    TraceIgnoredFailure("making an exit-code file", folder.error());
    return nullptr;
  }
  // mkostemp replaces the six trailing X characters in place and creates the file exclusively, so
  // the name is unique among files already there.
  std::string name = (*folder / "wyxexit.XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    TraceIgnoredFailure("making an exit-code file", temp + ": " + std::strerror(errno));
    return nullptr;
  }
  ::close(fd);
  return std::unique_ptr<ExitCodeFile>(new ExitCodeFile(std::move(name)));
}

// Unlinking here means the object must live until ExitCode has read the file.
ExitCodeFile::~ExitCodeFile() { ::unlink(path_.c_str()); }

std::int32_t ExitCodeFile::ExitCode(int status) const {
  std::string text;
  // A read failure, for example a file already gone, falls back to the process status; at most 64
  // bytes are read.
  if (win::ReadRegularFile(path_, 64, text) != 0) return status;
  // Trim lets a written "3010\n" parse as 3010; an empty file, left by a program that never wrote,
  // fails to parse and yields the status.
  return win::TryParseInt32(win::Trim(text)).value_or(status);
}

void HandExitCodeFile(const ExitCodeFile* file, win::Environment& environment) {
  if (file) environment.Set(kExitCodeVariable, file->hostPath());
  else environment.Unset(kExitCodeVariable);
}

std::int32_t ExitCodeOf(win::Process process, bool wait, const ExitCodeFile* file) {
  auto full = [file](int status) { return file ? file->ExitCode(status) : status; };
  if (!wait) {
    // Wait(0) only polls; a program that has already ended gets its code at once.
    if (auto code = process.Wait(0)) return full(*code);
    // The process handle is given up to background reaping, so the caller gets no code for it.
    std::move(process).ReapInBackground();
    return kStillActive;
  }
  // Looked at once a second, as the shell's wait does; a program that never ends keeps its
  // waiter here until a watchdog gives up on it.
  for (;;)
    if (auto code = process.Wait(1000)) return full(*code);
}

win::Result<win::Process> ShellStart(win::Root& root, std::string_view file, std::string_view parameters,
                                     std::string_view folder, bool show, std::optional<win::Environment> environment) {
  win::ShellExecuteRequest request{"open", std::string(file), std::string(parameters), std::string(folder), show,
                                   std::move(environment)};
  auto started = win::ShellExecute(root, request);
  if (!started) {
    // An empty verb lets the shell pick the file's default verb when "open" is refused.
    request.verb.clear();
    started = win::ShellExecute(root, request);
  }
  if (!started) WriteTraceLog("ShellRun: " + started.error());
  return started;
}

std::int32_t ShellRun(win::Root& root, std::string_view file, std::string_view parameters, std::string_view folder,
                      bool show, bool wait) {
  // Only a program waited for has its code read; one left running gets no file to outlive.
  const std::unique_ptr<ExitCodeFile> codeFile = wait ? ExitCodeFile::Make(root) : nullptr;
  win::Environment environment = win::Environment::FromHost(environ);
  HandExitCodeFile(codeFile.get(), environment);
  auto started = ShellStart(root, file, parameters, folder, show, std::move(environment));
  // A failed start has already been traced by ShellStart.
  if (!started) return -1;
  // codeFile is destroyed only after ExitCodeOf returns, so the file is unlinked after it has been
  // read.
  return ExitCodeOf(std::move(started).value(), wait, codeFile.get());
}

}  // namespace wyx::support
