// wyxdevqt.so: the screenshots of wyxdev's dialog command through the Qt widget backend. Its
// references to the form model bind to wyxdev's own exported copies.
#include <cstdlib>

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "apps/wyxdev/qt_screenshots.h"
#include "platform/ui/model.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/win/root.h"

extern "C" __attribute__((visibility("default"))) void wyxdev_qt_backend(std::shared_ptr<wyx::ui::FormBackend>* out) {
  // Rendered offscreen unless a display was asked for; the file controls show WYX_ROOT.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  wyx::ui_qt::EnsureQtApplication();
  std::shared_ptr<wyx::win::Root> root = wyx::win::Root::FromEnvironment();
  *out = std::make_shared<wyx::ui_qt::QtFormBackend>(std::shared_ptr<const wyx::win::FileSystem>(root, &root->files()));
}

extern "C" __attribute__((visibility("default"))) bool wyxdev_qt_screenshot(wyx::ui::FormBackend* backend,
                                                                            wyx::ui::Form* form, const char* path) {
  auto* qt = dynamic_cast<wyx::ui_qt::QtFormBackend*>(backend);
  if (!qt) return false;
  form->Show();
  QWidget* window = qt->Window(*form);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const bool saved = window && window->grab().save(QString::fromStdString(path), "PNG");
  form->Hide();
  return saved;
}
