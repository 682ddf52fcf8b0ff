// wyxqt.so: the Qt form backend and services of wyxstub, loaded by the engine when a window is
// to be shown (apps/wyxstub/qt_module.cpp).
#include "apps/wyxstub/qt_module.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/ui_qt/qt_ui.h"

extern "C" __attribute__((visibility("default"))) void wyx_make_qt_ui(
    const wyx::stub::FileSource* files, std::shared_ptr<wyx::ui::FormBackend>* backend,
    wyx::ui::UiServices* services) {
  wyx::ui_qt::EnsureQtApplication();
  *services = wyx::ui_qt::QtServices();
  *backend = std::make_shared<wyx::ui_qt::QtFormBackend>(*files);
}
