// Qt application start-up shared by the Qt backend and the Qt services.
#pragma once

class QMessageBox;

namespace wyx::ui_qt {

// Creates the process's QApplication when none exists; main thread only.
void EnsureQtApplication();

// Lets a test's click script (WYX_QT_CLICKS) answer the modal box `box` while it runs: its
// "box BUTTON" line clicks the box's button of that text ("&" ignored, any case). Call before
// exec(); does nothing without a click script.
void PlayClicksOnBox(QMessageBox& box);

}  // namespace wyx::ui_qt
