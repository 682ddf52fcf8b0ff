// The script commands "Run Program" and "Run Program As": the program runs on a worker (TRunApp,
// TRunAs) that the executor waits for with the wizard alive; a cancel gives -314 and leaves the
// program running. The program's working folder is handed to the program itself, so the engine's
// own current folder never changes.
#include "actions/program_commands.h"

#include <atomic>
#include <memory>

#include "actions/program_runners.h"
#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/run_machine.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/support/shell_run.h"

namespace wyx::actions {

using exec::CommandContext;

bool WaitForProgramRun(CommandContext& c, const exec::WorkerWaitKind& kind, const ExitSlot& code,
                       std::function<std::int32_t()> run) {
  const exec::WorkerOutcome outcome =
      exec::WorkerWait(c, kind, [code, run = std::move(run)](exec::WorkerJob&, std::stop_token) { code->store(run()); });
  if (outcome == exec::WorkerOutcome::Abandoned) code->store(kRunCancelled);
  return !c.Run().endRequested;
}

namespace {

// The worker's own redirection switch changes nothing here: both workers start from paths the
// executor already took without redirection.
void RunProgram(CommandContext& c) {
  exec::RunMachine machine(c);
  const std::string program = c.Path(1);
  const bool hide = c.Truth(2);
  const std::string parameters = c.Path(3);
  const bool wait = c.Truth(4);
  win::Root* root = &c.Machine().root;
  const std::string folder = win::AddBackslash(win::WindowsFolderPart(program));
  auto code = std::make_shared<std::atomic<std::int32_t>>(kRunCancelled);
  if (!WaitForProgramRun(c, exec::kRunProgramWait, code, [=] {
        return support::ShellRun(*root, program, parameters, folder, !hide, wait);
      }))
    return;
  if (!c.Raw(5).empty()) c.SetResult(5, std::to_string(code->load()), false);
}

void RunProgramAs(CommandContext& c) {
  exec::RunMachine machine(c);
  StartRequest request;
  // The program quoted whole, then a blank and its parameters.
  request.commandLine = "\"" + c.Path(1) + "\" " + c.Path(3);
  request.workingFolder = c.Path(2);
  request.showMode = c.Number(4);
  const std::string user = c.Path(5);
  const std::string password = c.Path(6);
  const std::string domain = c.Path(7);
  request.wait = c.Truth(9);
  request.environmentText = c.Path(10);
  win::Root* root = &c.Machine().root;
  auto code = std::make_shared<std::atomic<std::int32_t>>(kRunCancelled);
  if (!WaitForProgramRun(c, exec::kRunAsWait, code, [=] {
        if (user == "$ZELK_UAC$") return RunUnelevated(*root, request);
        return RunAsUser(*root, domain, user, password, request);
      }))
    return;
  if (!c.Raw(8).empty()) c.SetResult(8, std::to_string(code->load()), false);
}

}  // namespace

void RegisterProgramCommands(exec::CommandRegistry& registry) {
  registry.Register("Run Program", RunProgram);
  registry.Register("Run Program As", RunProgramAs);
}

}  // namespace wyx::actions
