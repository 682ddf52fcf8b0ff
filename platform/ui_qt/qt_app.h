// Qt application start-up shared by the Qt backend and the Qt services.
#pragma once

namespace wyx::ui_qt {

// Creates the process's QApplication when none exists; main thread only.
void EnsureQtApplication();

}  // namespace wyx::ui_qt
