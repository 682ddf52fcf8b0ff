// A form's window commands: the system commands of its window menu (minimise, restore, close,
// an item a program added) sent to the form as WM_SYSCOMMAND, and what the window does with
// them when the form leaves them to it.
#pragma once

#include "platform/ui/model.h"

namespace wyx::ui {

enum : int { WM_ACTIVATE = 6, WM_COMMAND = 273, WM_SYSCOMMAND = 274 };
enum : int { SC_MINIMIZE = 61472, SC_CLOSE = 61536, SC_RESTORE = 61728 };

// The form's binding of the event "WM_SYSCOMMAND" hears it first (EventArgs.command); unless
// the handler sets EventArgs.handled, the default handling follows. A command whose item the
// window menu greys (SystemMenuService::Enabled) does nothing; false then.
bool SystemCommand(Form& form, int command);
// The window's own handling: SC_MINIMIZE minimises (WindowState wsMinimized, the form stays
// shown), SC_RESTORE gives the window its normal state and shows it, SC_CLOSE asks the form to
// close (OnCloseQuery decides); any other command does nothing.
void DefaultSystemCommand(Form& form, int command);
// A system command by its answer-script name ("minimize", "restore", "close") or number.
std::optional<int> ParseSystemCommand(std::string_view text);

}  // namespace wyx::ui
