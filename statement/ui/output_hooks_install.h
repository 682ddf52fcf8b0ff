// The print page, the backup and restore pages, the information page and the update check,
// wired to the main window's hooks.
#pragma once

namespace vtm::ui {

void InstallOutputFormHooks();

}  // namespace vtm::ui
