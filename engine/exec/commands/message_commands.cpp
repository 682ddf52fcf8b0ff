// Script commands that talk to the user outside the wizard dialogs and that end the run.
#include "engine/exec/commands/message_commands.h"

#include <algorithm>

#include "engine/exec/run/command_registry.h"

namespace wyx::exec {

namespace {

// Shows the tray icon with the script's TITLE variable as its text and sets the overlay icon on
// the current dialog with the same title.
void ShowTrayIcon(CommandContext& c) {
  std::string title = script::GetVariable(c.Variables(), "TITLE");
  c.Port().tray->ShowTrayIcon(title);
  c.Port().tray->SetOverlayIcon(c.Port().dialogs->CurrentDialogHandle(), true, title);
}

// Brings the current dialog back on screen and clears the in-tray flag, so later tray commands see
// the wizard as visible.
void RestoreWizard(CommandContext& c) {
  c.Port().tray->RestoreWindow(c.Port().dialogs->CurrentDialogHandle());
  c.Port().tray->SetInTray(false);
}

// All parameters are read and translated before the silent check, so a silent run still evaluates
// them.
void MessageBox(CommandContext& c) {
  std::string caption = c.Translated(1, 1);
  std::string text = c.Translated(2, 2);
  unsigned style = MessageBoxStyle(c.Number(3), c.Number(4));
  if (c.Engine().SilentMode) return;  // nothing shown, the result variable untouched

  // True only for icon 3 with buttons 1, since MessageBoxStyle(3, 1) gives MB_ICONERROR + MB_OK.
  bool errorBox = style == (ui::MB_ICONERROR | ui::MB_OK);
  DialogPort& dialogs = *c.Port().dialogs;
  dialogs.SetProgressPaused(true, errorBox);
  const ui::WindowHandle owner = dialogs.CurrentDialogHandle();
  int answer;
  // The catch resumes progress before rethrowing, so a failing box never leaves progress paused.
  try {
    answer = dialogs.MessageBox(owner, text, caption, style);
    // Windows refuses an owner that no longer exists: shown again without one.
    if (answer == 0 && owner != 0) answer = dialogs.MessageBox(0, text, caption, style);
  } catch (...) {
    dialogs.SetProgressPaused(false, false);
    throw;
  }
  dialogs.SetProgressPaused(false, false);
  // An answer outside 1..7, such as 0 when both attempts fail, is stored as "".
  std::string var = c.ResultVariable(5, false);
  c.Assign(var, MessageBoxAnswerText(answer));
}

void MessageBalloon(CommandContext& c) {
  std::string title = c.Translated(1, 1);
  std::string text = c.Translated(2, 2);
  int icon = c.Number(3);
  int ms = BalloonDisplayTime(c.Number(4));
  if (c.Engine().SilentMode) return;

  // Icons 0, 1 and 2 give Info, Warning and Error; any other number gives no icon.
  ui::BalloonIcon balloon = icon == 0   ? ui::BalloonIcon::Info
                            : icon == 1 ? ui::BalloonIcon::Warning
                            : icon == 2 ? ui::BalloonIcon::Error
                                        : ui::BalloonIcon::None;
  c.Port().tray->ShowTrayIcon(script::GetVariable(c.Variables(), "TITLE"));
  // Progress is paused here, and this command does not resume it.
  c.Port().dialogs->SetProgressPaused(true, false);
  c.Port().tray->ShowTrayBalloon(title, text, balloon, ms);
  c.Port().tray->StartBalloonTimer(ms);
}

void SystemTray(CommandContext& c) {
  // Only the exact text "TRUE" counts as set.
  auto acts = [&](std::size_t k) { return c.Raw(k) == "TRUE"; };
  bool silent = c.Engine().SilentMode;
  // Parameters are handled in order 1 to 4, so a later one can undo an earlier one: 1 then 4 hides
  // and then restores.
  if (acts(1)) {
    if (!silent) ShowTrayIcon(c);
    // Without a tray icon nothing could bring the wizard back, so it stays on screen.
    if (c.Port().tray->TrayAvailable()) {
      c.Port().tray->HideWindow(c.Port().dialogs->CurrentDialogHandle());
      c.Port().tray->SetInTray(true);
    }
  }
  if (acts(2) && !silent) ShowTrayIcon(c);
  if (acts(3)) RestoreWizard(c);
  // Removes the icon and overlay before restoring, so the wizard is not left hidden without a tray
  // icon.
  if (acts(4)) {
    c.Port().tray->HideTrayIcon();
    c.Port().tray->SetOverlayIcon(c.Port().dialogs->CurrentDialogHandle(), false, "");
    RestoreWizard(c);
  }
}

void TerminateInstall(CommandContext& c) { c.EndRun(); }

void TerminateWithExitCode(CommandContext& c) {
  int code = c.Number(1);  // not a number: the conversion error, the exit code kept
  c.SetExitCode(code);
  c.EndRun();
}

}  // namespace

// Icon and button flags are added; for example icon 2 and buttons 4 give MB_ICONWARNING +
// MB_YESNO.
unsigned MessageBoxStyle(int icon, int buttons) {
  static const unsigned kIcons[] = {ui::MB_ICONINFORMATION, ui::MB_ICONQUESTION, ui::MB_ICONWARNING,
                                    ui::MB_ICONERROR};
  static const unsigned kButtons[] = {ui::MB_ABORTRETRYIGNORE, ui::MB_OK,    ui::MB_OKCANCEL,
                                      ui::MB_RETRYCANCEL,      ui::MB_YESNO, ui::MB_YESNOCANCEL};
  unsigned style = icon >= 0 && icon <= 3 ? kIcons[icon] : 0u;
  return style + (buttons >= 0 && buttons <= 5 ? kButtons[buttons] : ui::MB_OK);
}

std::string MessageBoxAnswerText(int answer) {
  static const char* const kNames[] = {"OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
  // Answer 6 reads kNames[5], "YES".
  return answer >= 1 && answer <= 7 ? kNames[answer - 1] : "";
}

// For example, 5 seconds gives 10000 and 45 gives 30000.
int BalloonDisplayTime(int seconds) { return std::clamp(seconds, 10, 30) * 1000; }

void RegisterMessageCommands(CommandRegistry& r) {
  r.Register("MessageBox", MessageBox);
  r.Register("MessageBalloon", MessageBalloon);
  r.Register("System Tray", SystemTray);
  r.Register("Terminate Install", TerminateInstall);
  r.Register("Terminate with Exit Code", TerminateWithExitCode);
}

}  // namespace wyx::exec
