// The pool form's task scheduler component, bound to the machine's scheduler.
#include "wizard/pool_scheduler.h"

#include "platform/win/tasks.h"
#include "wizard/dialog_engine.h"
#include "wizard/pool_form.h"

namespace wyx::wizard {

PoolTaskScheduler::PoolTaskScheduler(std::shared_ptr<DialogEngine> dialogs) : dialogs_(std::move(dialogs)) {}
PoolTaskScheduler::~PoolTaskScheduler() = default;

win::TaskScheduler& PoolTaskScheduler::TaskScheduler(exec::SetupRun& run) {
  win::TaskScheduler& s = SchedulerPort::TaskScheduler(run);
  TImageListPool* pool = dialogs_->Pool();
  ui::Component* component = pool ? pool->Form().FindComponent("TaskScheduler") : nullptr;
  if (!component) {
    s.changed = nullptr;
    return s;
  }
  s.SetDuplicatesRaise(component->GetString("Duplicates") == "dupError");
  // Looked up at each change: a new pool form (a new run of the dialogs) has its own component.
  DialogEngine* dialogs = dialogs_.get();
  s.changed = [dialogs, &s](std::string_view property) {
    TImageListPool* p = dialogs->Pool();
    ui::Component* c = p ? p->Form().FindComponent("TaskScheduler") : nullptr;
    if (!c) return;
    if (property == "Active") c->SetBool("Active", s.Active());
    else c->SetProperty("TargetComputer", s.TargetComputer());
  };
  return s;
}

}  // namespace wyx::wizard
