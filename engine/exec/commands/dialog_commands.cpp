// "Display Dialog" and "Hide Dialog": the executor's side of the wizard's dialogs. The dialog
// itself (binding, translation, the modal wait, the modeless show) belongs to the dialog layer
// behind the dialogs port; here the user's choice becomes the line's result variable and,
// inside a Wizard Loop, the loop's direction.
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/script/variable_manager.h"
#include "engine/support/text_routines.h"

namespace wyx::exec {

namespace {

constexpr int kDialogCancel = 2, kDialogNext = 6, kDialogBack = 7, kDialogCustom = 8;

// Parameter 4 names the condition's variable bare or as "$NAME$"; its value is read as it is,
// without expanding it. Parameter 6 negates the test.
bool ShouldDisplay(CommandContext& c) {
  const std::string& condition = c.Raw(4);
  if (condition.empty()) return true;
  std::string name = condition;
  if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
  std::string value;
  if (!c.Variables().TryGetValue(name, value)) value.clear();
  bool shown = script::TextToBool(value);
  return c.Truth(6) ? !shown : shown;
}

std::string ResultText(std::int64_t result, const std::string& clicked) {
  switch (result) {
    case kDialogCancel:
      return "CANCEL";
    case kDialogNext:
      return "NEXT";
    case kDialogBack:
      return "BACK";
    case kDialogCustom:
      return support::AnsiUpperCase(clicked);
    default:
      // The dialog layer gives no other modal result; a number keeps what happened visible.
      return std::to_string(result);
  }
}

// WINDOWHANDLE follows the dialog window; a window the flow lets go of is dropped by the
// dialog layer, which keeps the handle (a modeless display's window it records itself).
void SetWindowHandle(CommandContext& c, std::uintptr_t handle, const char* context) {
  if (handle == 0) c.Port().dialogs->DropDialogHandle();
  script::AssignVariable(c.Variables(), "WINDOWHANDLE", std::to_string(handle), context);
}

void DisplayDialog(CommandContext& c) {
  if (!ShouldDisplay(c)) return;
  DialogPort& dialogs = *c.Port().dialogs;
  RunState& run = c.Run();
  const std::string key = std::to_string(c.Line());
  if (!dialogs.HasDialog(key))
    throw ScriptRuntimeError("The dialog \"" + c.Raw(1) + "\" was not loaded at start-up");
  run.displayedDialog = key;
  if (!run.boundDialog.empty()) {
    dialogs.UnbindDialog(run.boundDialog);
    run.boundDialog.clear();
  }
  const ui::WindowHandle owner = dialogs.CurrentDialogHandle();
  dialogs.LockWindowUpdate(owner, true);
  try {
    dialogs.BindDialog(key);
  } catch (...) {
    dialogs.LockWindowUpdate(owner, false);
    throw;
  }
  dialogs.LockWindowUpdate(owner, false);

  const bool wizard = run.flow.wizardMode;
  const bool modal = wizard || c.Truth(3);
  std::string clicked;
  std::string text;
  std::int64_t result = dialogs.ShowDialog(key, clicked, modal);
  if (modal) {
    run.boundDialog = key;
    if (!wizard) SetWindowHandle(c, 0, "Display Dialog");
    text = ResultText(result, clicked);
  } else {
    // A silent run has no window: whatever the layer answered, the handle is 0.
    std::uintptr_t handle = c.Engine().SilentMode ? 0 : std::uintptr_t(result);
    SetWindowHandle(c, handle, "Display Dialog");
    text = "NOTMODAL";
  }
  c.SetResult(2, text, false);

  if (wizard) {
    if (result == kDialogCancel) run.flow.wizardDirection = 0;
    else if (result == kDialogNext) run.flow.wizardDirection = 1;
    else if (result == kDialogBack) run.flow.wizardDirection = -1;
  }
}

void HideDialog(CommandContext& c) {
  // "temp" is no dialog's key, so only the dialog on screen goes.
  c.Port().dialogs->HideDialog("temp");
  RunState& run = c.Run();
  if (!run.displayedDialog.empty()) {
    run.boundDialog = run.displayedDialog;
    run.displayedDialog.clear();
  }
  SetWindowHandle(c, 0, "Hide Dialog");
}

}  // namespace

void RegisterDialogCommands(CommandRegistry& r) {
  r.Register("Display Dialog", DisplayDialog);
  r.Register("Hide Dialog", HideDialog);
}

}  // namespace wyx::exec
