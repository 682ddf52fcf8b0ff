// The Qt windows of wyxstub, kept in a module loaded at run time (wyxqt.so beside the engine),
// so that a silent or headless run never maps a GUI library. InstallQtModule installs stand-in
// form backend and services that load the module when a window is first to be shown and then
// hand every call to the module's Qt backend and services.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/services.h"

namespace wyx::win {
class FileSystem;
}

namespace wyx::stub {

// The module's file name, beside the engine's image.
inline constexpr const char* kQtModuleName = "wyxqt.so";
// The module's one entry: makes the Qt form backend over `files` and the Qt services (and the
// QApplication). Called once, on the main thread.
inline constexpr const char* kQtModuleEntry = "wyx_make_qt_ui";
using FileSource = std::function<const win::FileSystem*()>;
using QtModuleEntry = void (*)(const FileSource* files, std::shared_ptr<ui::FormBackend>* backend,
                               ui::UiServices* services);

// Installs the loading stand-ins for the process (ui::SetFormBackend, ui::SetServices). When the
// module cannot be loaded at the first window, the process ends with a runtime error.
void InstallQtModule(FileSource files);

}  // namespace wyx::stub
