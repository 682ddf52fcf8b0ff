// The statement program's application object: its title, style and quit rule, set once in
// main before the main window is made.
#pragma once

namespace vtm::ui {

// The application title is "Fiscanta" (the caption of the message boxes). The display name is
// set empty on purpose: the window system adds a set display name to every window title, and
// the main window's title is exactly "Brenlow, LP", a page's exactly its caption. The main
// window ends the program when it closes, also while another window is open.
void SetUpStatementApplication();

}  // namespace vtm::ui
