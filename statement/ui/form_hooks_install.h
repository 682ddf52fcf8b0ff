// Fills the main window's form hooks with the statement wizard, the legal pages and the login.
#pragma once

namespace vtm::ui {

// Call once at start, before the main window is made (it creates the login pages as it builds).
void InstallStatementFormHooks();

}  // namespace vtm::ui
