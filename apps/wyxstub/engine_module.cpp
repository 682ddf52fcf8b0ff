// Opening the engine's modules beside its image.
#include "apps/wyxstub/engine_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace wyx::stub {

std::string EngineModulePath(const char* name) {
  // The engine's folder, looked up once for all its modules.
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
  }();
  return (folder / name).string();
}

void* OpenEngineModule(const std::string& path, const char* entry, std::string& error) {
  // Local binding: the module's own libraries stay out of the engine's lookup scope, while its
  // references to the engine's code still bind to the engine's exported copies.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = why ? why : "the file cannot be opened";
    return nullptr;
  }
  ::dlerror();
  void* symbol = ::dlsym(handle, entry);
  if (!symbol) {
    const char* why = ::dlerror();
    error = why ? why : std::string("no entry ") + entry;
    ::dlclose(handle);
  }
  return symbol;
}

}  // namespace wyx::stub
