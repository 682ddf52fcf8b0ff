// The form backend interface: what shows model forms (the headless journal here, Qt widgets
// in platform/ui_qt) and the process's installed backend. A backend mirrors the model; the
// model stays the source of truth.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/model.h"

namespace wyx::ui {

class FormBackend {
 public:
  virtual ~FormBackend() = default;
  // A form became visible (after its OnShow); `modal` for ShowModal.
  virtual void FormShown(Form& form, bool modal) = 0;
  // A form was hidden or its modal loop ended (ModalResult is set by then).
  virtual void FormHidden(Form& form) = 0;
  // A property changed in the model (by code, a rule or the script); the view follows.
  // A backend that writes the model for a user action ignores the echo of its own write.
  virtual void PropertyChanged(Component& component, std::string_view property) {}
  // An event ran its handler.
  virtual void EventFired(Component& component, std::string_view event, std::string_view handler) {}
  // The form's window must show its current state now, while the main thread stays busy and
  // handles no window events (the start-up forms while the setup unpacks): a backend with real
  // windows paints it at once.
  virtual void Repaint(Form& form) {}
  // A component is about to go away.
  virtual void ComponentDestroyed(Component& component) {}
  // Called by a modal loop when no posted call or timer is due. Produces the next user
  // input (the headless backend: the next answer-script line; Qt: waits for window events
  // up to `max_wait_ms`). Returns false when it had nothing to give.
  // `form` is the modal form whose loop asks, or null for a plain wait of the engine.
  virtual bool Idle(Form* form, long max_wait_ms) = 0;
};

// One round of the main loop for a wait of the engine: a posted call, a due timer, or
// (with `wait`) the backend's next user input. Returns whether something ran.
bool PumpOne(bool wait);

// The headless backend (journal and answer script; platform/ui/ANSWER-SCRIPT.md).
std::shared_ptr<FormBackend> MakeHeadlessFormBackend();
// Carries out one form line of the answer script (set, type, click, choose, check, scroll,
// close, wait) on `form` as the user would; throws std::runtime_error (or ConvertError) with
// the reason when the line cannot be carried out. Another backend may drive its windows
// from the same script through this, so both give the same results.
void RunAnswerLine(Form& form, std::string_view line);

// The process's form backend: the one a program installed with SetFormBackend (a program
// that shows windows installs the Qt one in main), else the headless one. The model never
// chooses a backend itself; null installs the headless one again.
std::shared_ptr<FormBackend> ProcessFormBackend();
void SetFormBackend(std::shared_ptr<FormBackend> backend);

}  // namespace wyx::ui
