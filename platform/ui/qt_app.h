// Qt application start-up shared by the Qt backends (kept apart from the model headers).
#pragma once

namespace wyx::ui {

// Creates the process's QApplication when none exists; main thread only.
void EnsureQtApplication();

}  // namespace wyx::ui
