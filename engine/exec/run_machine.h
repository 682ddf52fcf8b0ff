// The machine routines of engine/support work on one Windows root and install platform; a run
// keeps both in its EngineState. RunMachine hands them over for one command and, as every file,
// path and system query does, turns WOW64 redirection off for it in 64-bit mode.
#pragma once

#include "engine/exec/command_context.h"
#include "engine/support/file_routines.h"

namespace wyx::exec {

// Points support::MachineRoot() at the run's root (WindowsRoot(state)) and sets the support
// layer's install platform to the run's.
void UseRunMachine(EngineState& state);

class RunMachine {
 public:
  explicit RunMachine(CommandContext& c) : synced_((UseRunMachine(c.Engine()), true)), off_(false) {}

 private:
  bool synced_;
  support::Wow64RedirectionOff off_;
};

}  // namespace wyx::exec
