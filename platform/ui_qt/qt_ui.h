// What a program that shows windows installs in main: the Qt form backend and the Qt
// services (QMessageBox, QFileDialog, QDesktopServices, QScreen, QSystemTrayIcon).
#pragma once

#include "platform/ui/services.h"
#include "platform/ui_qt/qt_forms.h"

namespace wyx::ui_qt {

// The Qt services; taskbar and sound have no Qt counterpart and stay journal-only.
// Creates the QApplication when none exists; call on the main thread.
ui::UiServices QtServices();

// Installs the Qt backend over `files` and the Qt services for the whole process
// (ui::SetFormBackend, ui::SetServices). Main thread only.
void InstallQtUi(FileSource files);

}  // namespace wyx::ui_qt
