// Application-wide settings of the statement program.
#include "statement/ui/application.h"

#include <QApplication>
#include <QStyleFactory>

namespace vtm::ui {

void SetUpStatementApplication() {
  QApplication::setApplicationName(QStringLiteral("Fiscanta"));
  QApplication::setApplicationDisplayName(QString(""));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Closing the last open window does not end the program by itself; ending it is left to explicit
  // quit calls.
  QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace vtm::ui
