// Entry point of the statement program: the application object, the main window, the message
// loop. The forms of other files register their hooks before the main window is made.
#include <QApplication>
#include <QStyleFactory>

#include "statement/ui/form_hooks_install.h"
#include "statement/ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fiscanta"));
  QApplication::setApplicationDisplayName(QStringLiteral("Fiscanta"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The main window ends the program when it closes, also while another window is open.
  QApplication::setQuitOnLastWindowClosed(false);
  vtm::ui::InstallStatementFormHooks();
  auto* frmMain = new vtm::ui::TfrmMain;
  frmMain->setAttribute(Qt::WA_DeleteOnClose);
  frmMain->show();
  return app.exec();
}
