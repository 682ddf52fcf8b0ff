// Loading wyxdevqt.so, the Qt part of wyxdev, from wyxdev's own folder.
#include "apps/wyxdev/qt_screenshots.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace wyxdev {

namespace {

struct QtModule {
  MakeBackendEntry makeBackend = nullptr;
  SaveScreenshotEntry saveScreenshot = nullptr;
};

const QtModule& LoadedModule() {
  static const QtModule module = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = (self.parent_path() / kQtModuleName).string();
    // Local binding: Qt stays out of wyxdev's lookup scope; the module's references to the
    // form model bind to wyxdev's exported copies.
    void* handle = ec ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ec ? nullptr : ::dlerror();
      throw std::runtime_error("the Qt module " + path + " cannot be loaded: " + (why ? why : "no such file"));
    }
    QtModule m;
    m.makeBackend = reinterpret_cast<MakeBackendEntry>(::dlsym(handle, "wyxdev_qt_backend"));
    m.saveScreenshot = reinterpret_cast<SaveScreenshotEntry>(::dlsym(handle, "wyxdev_qt_screenshot"));
    if (!m.makeBackend || !m.saveScreenshot) throw std::runtime_error("the Qt module " + path + " lacks its entries");
    return m;
  }();
  return module;
}

}  // namespace

std::shared_ptr<wyx::ui::FormBackend> MakeScreenshotBackend() {
  std::shared_ptr<wyx::ui::FormBackend> backend;
  LoadedModule().makeBackend(&backend);
  return backend;
}

void SaveScreenshot(wyx::ui::FormBackend& backend, wyx::ui::Form& form, const std::string& path) {
  if (!LoadedModule().saveScreenshot(&backend, &form, path.c_str()))
    throw std::runtime_error("cannot write the screenshot " + path);
}

}  // namespace wyxdev
