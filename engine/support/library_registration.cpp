// Library registration: type libraries, self-registering programs and registration exports.
#include "engine/support/library_registration.h"

#include <dlfcn.h>

#include <cstdint>

#include "engine/support/trace_log.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace wyx::support {

// This machine has no type-library loader (no OLE automation runtime), so loading one fails as
// LoadTypeLib does for a file it cannot read, and the registration answers false.
bool RegisterTypeLibrary(win::Root& root, const std::string& path, bool /*doRegister*/) {
  auto host = root.ToHostPath(path);
  if (!host || !win::HostFileExists(*host)) return false;
  WriteTraceLog("Register Library: no type-library loader for " + path);
  return false;
}

// The program is started with the switch in its own folder (the registration makes the file's
// folder current) and not waited for; true once it started.
bool RegisterServerExe(win::Root& root, const std::string& path, bool doRegister) {
  win::StartOptions options;
  options.detached = true;
  options.working_folder = win::WindowsFolderPart(path);
  auto process = win::Process::Start(root.files(), win::QuoteArgument(path) + (doRegister ? " /regserver" : " /unregserver"),
                                     options);
  if (!process) return false;
  std::move(process).value().ReapInBackground();
  return true;
}

// The export is called once: a second call would register everything a second time, and a
// library whose export fails the second time has still been registered by the first.
bool RegisterServerDll(win::Root& root, const std::string& path, bool doRegister) {
  auto host = root.ToHostPath(path);
  if (!host || !win::HostFileExists(*host) || win::HostDirectoryExists(*host)) return false;
  void* library = ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  using Entry = std::int32_t (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer"));
  const bool ok = entry && entry() >= 0;  // an HRESULT: success when not negative
  ::dlclose(library);
  return ok;
}

bool RegisterLibraryFile(win::Root& root, const std::string& path, bool doRegister) {
  const std::string name = win::ToUpperAscii(path);
  if (name.ends_with(".TLB")) return RegisterTypeLibrary(root, path, doRegister);
  if (name.ends_with(".EXE")) return RegisterServerExe(root, path, doRegister);
  return RegisterServerDll(root, path, doRegister);
}

}  // namespace wyx::support
