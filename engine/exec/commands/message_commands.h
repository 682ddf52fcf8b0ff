// Script commands that talk to the user outside the wizard dialogs and that end the run:
// "MessageBox", "MessageBalloon", "System Tray", "Terminate Install", "Terminate with Exit Code".
#pragma once

#include <string>

#include "engine/exec/run/command_context.h"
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

}  // namespace wyx::exec
