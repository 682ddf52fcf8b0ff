// The one set of form hooks of the program, filled at start by the code that owns each form.
#include "statement/ui/form_hooks.h"

namespace vtm::ui {

FormHooks& Hooks() {
  static FormHooks hooks;
  return hooks;
}

}  // namespace vtm::ui
