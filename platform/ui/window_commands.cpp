// A form's window commands: WM_SYSCOMMAND through the form's binding, then the window's default.
#include "platform/ui/window_commands.h"

namespace wyx::ui {

// Runs a window-menu command on a form: a command the menu greys is refused, otherwise the form's
// WM_SYSCOMMAND handler sees it first and DefaultSystemCommand runs unless the handler sets
// handled; ParseSystemCommand turns answer-script text into such a command number.
bool SystemCommand(Form& form, int command) {
  if (!Services().system_menu->Enabled(form.Handle(), command)) return false;
  EventArgs a;
  a.command = command;
  form.Fire("WM_SYSCOMMAND", a);
  if (!a.handled) DefaultSystemCommand(form, command);
  return true;
}

void DefaultSystemCommand(Form& form, int command) {
  switch (command) {
    case SC_MINIMIZE:
      form.SetProperty("WindowState", "wsMinimized");
      break;
    case SC_RESTORE:
      form.SetProperty("WindowState", "wsNormal");
      // Restoring also shows a form that was hidden.
      if (!form.IsVisible()) form.Show();
      break;
    case SC_CLOSE:
      form.Close();
      break;
    default:
      break;
  }
}

std::optional<int> ParseSystemCommand(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "minimize") || EqualsNoCase(text, "minimise")) return SC_MINIMIZE;
  if (EqualsNoCase(text, "restore")) return SC_RESTORE;
  if (EqualsNoCase(text, "close")) return SC_CLOSE;
  // Any other text is read as a number, so "61536" gives SC_CLOSE just as "close" does.
  if (auto v = ParseIntText(text)) return static_cast<int>(*v);
  return std::nullopt;
}

}  // namespace wyx::ui
