// Registration of the program-run commands ("Run Program", "Run Program As") in the executor's
// command table; apps/wyxstub calls it after the engine's own families are in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace wyx::exec {
class CommandContext;
class CommandRegistry;
struct WorkerWaitKind;
}

namespace wyx::actions {

// The exit code a program-run worker leaves: -314 until the worker itself sets it. Shared with
// the thread, which an abandoned wait leaves behind.
using ExitSlot = std::shared_ptr<std::atomic<std::int32_t>>;

// Runs `run` on a worker and waits for it with the wizard alive; the slot gets its code, or
// -314 once a cancel was not followed by the worker's own end. False when the cancel prompt
// ended the run (nothing is to be stored then).
bool WaitForProgramRun(exec::CommandContext& c, const exec::WorkerWaitKind& kind, const ExitSlot& code,
                       std::function<std::int32_t()> run);

void RegisterProgramCommands(exec::CommandRegistry& registry);

}  // namespace wyx::actions
