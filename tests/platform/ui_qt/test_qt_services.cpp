// The Qt message box under the offscreen platform: buttons, default, and the pressed answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_ui.h"

// Qt's font set-up keeps fontconfig caches for the life of the process; the leak checker
// of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace wyx::ui {
namespace {

using ui_qt::EnsureQtApplication;
using ui_qt::QtServices;

// Presses `button` of the next message box once it is up.
void PressWhenShown(QMessageBox::StandardButton button, QString* seen_text, int* button_count) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      PressWhenShown(button, seen_text, button_count);
      return;
    }
    *seen_text = box->text();
    *button_count = static_cast<int>(box->buttons().size());
    if (button == QMessageBox::NoButton) box->defaultButton()->click();
    else box->button(button)->click();
  });
}

TEST(QtMessageBox, ShowsTheStyleAndReturnsThePressedButton) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  EnsureQtApplication();
  auto services = QtServices();
  QString text;
  int buttons = 0;
  PressWhenShown(QMessageBox::Retry, &text, &buttons);
  EXPECT_EQ(services.message_box->MessageBox(0, "Disk not ready", "Setup", MB_ABORTRETRYIGNORE | MB_ICONHAND), IDRETRY);
  EXPECT_EQ(text, "Disk not ready");
  EXPECT_EQ(buttons, 3);
  PressWhenShown(QMessageBox::NoButton, &text, &buttons);
  EXPECT_EQ(services.message_box->MessageBox(0, "Cancel?", "Setup", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(buttons, 2);
}

}  // namespace
}  // namespace wyx::ui
