// Script commands that talk to the user outside the wizard dialogs and that end the run:
// "MessageBox", "MessageBalloon", "System Tray", "Terminate Install", "Terminate with Exit Code".
#pragma once

#include <memory>
#include <string>

#include "engine/exec/command_context.h"
#include "platform/ui/services.h"

namespace wyx::exec {

// The message-box style of the command's icon (0 information, 1 question, 2 warning, 3 error;
// any other number: no icon) and buttons (0 Abort/Retry/Ignore, 1 OK, 2 OK/Cancel, 3 Retry/Cancel,
// 4 Yes/No, 5 Yes/No/Cancel; any other number: OK).
unsigned MessageBoxStyle(int icon, int buttons);
// "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO" for the answers 1..7; "" otherwise.
std::string MessageBoxAnswerText(int answer);
// The balloon's display time in milliseconds: the seconds held between 10 and 30.
int BalloonDisplayTime(int seconds);

// The wizard's window in the notification area: the tray icon itself is the UI services' tray;
// hiding and restoring the dialog window and the balloon timer belong to the wizard, which
// installs its own. The default has no tray to bring a hidden wizard back, so it never hides.
class TrayWindowHooks {
 public:
  virtual ~TrayWindowHooks() = default;
  // Whether a tray icon exists that can bring a hidden wizard back.
  virtual bool TrayAvailable() { return false; }
  virtual void HideWindow(ui::WindowHandle) {}
  // Shows the window, brings it to the top, restores it from a minimised state and makes it the
  // foreground window.
  virtual void RestoreWindow(ui::WindowHandle) {}
  // Starts the pool form's balloon timer with the display time as its interval.
  virtual void StartBalloonTimer(int milliseconds) {}
  // The dialog engine's InTray flag.
  virtual void SetInTray(bool inTray) { inTray_ = inTray; }
  virtual bool InTray() const { return inTray_; }

 private:
  bool inTray_ = false;
};

// The process's tray hooks; replace it to plug the wizard in (main thread, before a run).
std::shared_ptr<TrayWindowHooks>& TrayWindow();

}  // namespace wyx::exec
