// The scheduler port of the wizard: the scheduled-task commands work through the pool form's
// TaskScheduler component, which takes its designed settings (duplicates raise an error) from
// the form and shows the scheduler's Active and TargetComputer while a command runs.
#pragma once

#include <memory>

#include "engine/exec/run/ports.h"

namespace wyx::wizard {

class DialogEngine;

class PoolTaskScheduler : public exec::SchedulerPort {
 public:
  explicit PoolTaskScheduler(std::shared_ptr<DialogEngine> dialogs);
  ~PoolTaskScheduler() override;
  // The pool form's component of this run (the port's own one while no pool form exists).
  win::TaskScheduler& TaskScheduler(exec::SetupRun& run) override;

 private:
  std::shared_ptr<DialogEngine> dialogs_;
};

}  // namespace wyx::wizard
