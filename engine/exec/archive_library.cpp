// wyx.lib bound through dlopen/dlsym.
#include "engine/exec/archive_library.h"

#include <dlfcn.h>

namespace wyx::exec {

namespace {

int32_t NoPassword(char*, uint32_t, void*) { return 0; }

}  // namespace

ArchiveLibrary::~ArchiveLibrary() {
  if (handle_) ::dlclose(handle_);
}

bool ArchiveLibrary::Load(const std::string& hostPath) {
  if (handle_) return true;
  handle_ = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return false;
  extract_ = reinterpret_cast<decltype(extract_)>(::dlsym(handle_, "ExtractArchive"));
  error_ = reinterpret_cast<decltype(error_)>(::dlsym(handle_, "GetLastArchiveError"));
  if (!extract_ || !error_) {
    ::dlclose(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

// No list is handed over: the library extracts every entry then, which is what a list of all
// entries asks for, without reading a solid archive once more to list it.
bool ArchiveLibrary::ExtractAll(const std::string& archive, const std::string& destination, std::string& error) {
  error.clear();
  if (!handle_) {
    error = "the archive library wyx.lib cannot be loaded";
    return false;
  }
  if (extract_(archive.c_str(), 1, destination.c_str(), nullptr, 0, "", &NoPassword, nullptr, nullptr, nullptr,
               nullptr) != 0)
    return true;
  error = "#" + std::to_string(error_(0));
  return false;
}

}  // namespace wyx::exec
