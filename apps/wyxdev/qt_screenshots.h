// The Qt part of wyxdev, kept in a module beside it (wyxdevqt.so) and loaded only by the
// commands that draw a window: every other command starts without mapping Qt.
#pragma once

#include <memory>
#include <string>

namespace wyx::ui {
class Form;
class FormBackend;
}  // namespace wyx::ui

namespace wyxdev {

// A Qt form backend for screenshots (offscreen unless a display was asked for; the file
// controls show WYX_ROOT's drives). A runtime_error when the module cannot be loaded.
std::shared_ptr<wyx::ui::FormBackend> MakeScreenshotBackend();
// Shows `form` through `backend` (made above), writes its window to `path` as a PNG and hides
// it again; a runtime_error when the file cannot be written.
void SaveScreenshot(wyx::ui::FormBackend& backend, wyx::ui::Form& form, const std::string& path);

// The module's entries.
inline constexpr const char* kQtModuleName = "wyxdevqt.so";
using MakeBackendEntry = void (*)(std::shared_ptr<wyx::ui::FormBackend>* out);
using SaveScreenshotEntry = bool (*)(wyx::ui::FormBackend* backend, wyx::ui::Form* form, const char* path);

}  // namespace wyxdev
