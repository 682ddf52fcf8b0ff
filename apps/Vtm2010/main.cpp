// Entry point of the statement program: the application object, the main window, the message
// loop. The forms of other files register their hooks before the main window is made.
#include <QApplication>

#include "statement/ui/application.h"
#include "statement/ui/form_hooks_install.h"
#include "statement/ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vtm::ui::SetUpStatementApplication();
  vtm::ui::InstallStatementFormHooks();
  auto* frmMain = new vtm::ui::TfrmMain;
  frmMain->setAttribute(Qt::WA_DeleteOnClose);
  frmMain->show();
  return app.exec();
}
