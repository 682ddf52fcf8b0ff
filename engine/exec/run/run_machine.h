// Every file, path and system query of a command works on the run's machine (support::Machine)
// with WOW64 redirection turned off for the command in 64-bit mode; RunMachine does the latter
// for the lifetime of one handler.
#pragma once

#include "engine/exec/run/command_context.h"
#include "engine/support/file_routines.h"

namespace wyx::exec {

class RunMachine {
 public:
  explicit RunMachine(CommandContext& c) : off_(c.Machine()) {}

 private:
  support::Wow64RedirectionOff off_;
};

}  // namespace wyx::exec
