// Shared routines of the script commands (see support_routines.h).
#include "engine/support/support_routines.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/support/system_info.h"
#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/process.h"
#include "platform/win/services.h"
#include "platform/win/text.h"

namespace wyx::support {

SplitResult SplitAtFirst(std::string_view text, std::string_view separator) {
  // An empty separator never splits: the whole text comes back with an empty rest.
  size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  if (at == std::string_view::npos) return {std::string(text), ""};
  // Only the first match splits: "a=b=c" at "=" gives "a" and "b=c".
  return {std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

int LastCharPos(char c, std::string_view text) {
  size_t at = text.rfind(c);
  // 1-based position, with 0 meaning absent: 'x' in "axbx" is at index 3, so 4 is returned.
  return at == std::string_view::npos ? 0 : int(at) + 1;
}

bool IsValidFileName(std::string_view text) {
  // Only the part after the last backslash or colon is checked, so folder parts may hold any
  // characters. "C:\dir\a?b" checks "a?b" and fails, while a "/" in the name part also fails.
  size_t cut = text.find_last_of("\\:");
  std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

std::string DialogFileName(std::string_view supportDir, std::string_view name) {
  // Nothing is inserted between supportDir and name.
  return std::string(supportDir) + std::string(name) + ".dfm";
}

// The first "*" separates file and line, as the compiler writes them: a name holding a "*" of
// its own gives a shorter name and a line that is no number.
std::string SourceReferenceFile(std::string_view reference) {
  size_t star = reference.find('*');
  if (star == std::string_view::npos) return "";
  std::string_view file = reference.substr(0, star);
  size_t cut = file.find_last_of("\\/:");
  // The folder part is cut and then the last extension: "C:\src\main.pas*12" gives "main".
  if (cut != std::string_view::npos) file = file.substr(cut + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

int SourceReferenceLine(std::string_view reference) {
  size_t star = reference.find('*');
  if (star == std::string_view::npos) return 0;
  // A line that does not parse as a number, or an empty one, gives 0.
  return win::TryParseInt32(reference.substr(star + 1)).value_or(0);
}

std::optional<std::string> ReadRegistryValueRaw(const Machine& machine, win::RootKey rootKey, std::string_view path,
                                                uint32_t requiredType) {
  size_t cut = path.rfind('\\');
  // The text after the last backslash is the value name; a path without any backslash names no
  // value.
  if (cut == std::string_view::npos) return std::nullopt;
  auto value = machine.root.LookupValue(rootKey, path.substr(0, cut), path.substr(cut + 1), machine.registryView);
  if (!value) {
    // Only a failed lookup is traced; a missing value or a value of the wrong type below returns
    // nullopt without a trace.
    TraceIgnoredFailure("reading " + std::string(win::RootKeyName(rootKey)) + "\\" + std::string(path), value.error());
    return std::nullopt;
  }
  if (!*value || value.value()->type != requiredType) return std::nullopt;
  const std::vector<uint8_t>& bytes = value.value()->data;
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadRegistryMultiString(const Machine& machine, win::RootKey rootKey, std::string_view path) {
  std::string data = ReadRegistryValueRaw(machine, rootKey, path, win::REG_MULTI_SZ).value_or("");
  // For a well-formed list this drops the closing terminator, so each string keeps its own NUL
  // separator.
  if (!data.empty()) data.pop_back();
  return data;
}

std::string ReadRegistryBinary(const Machine& machine, win::RootKey rootKey, std::string_view path) {
  return ReadRegistryValueRaw(machine, rootKey, path, win::REG_BINARY).value_or("");
}

bool IsProcessRunning(std::string_view exeName) {
  // An empty name is answered false without asking the platform.
  return !exeName.empty() && win::IsProcessRunning(exeName);
}

int GetServiceState(win::Root& root, std::string_view machine, std::string_view serviceName) {
  try {
    // The local computer name of the profile goes into the table; machine picks the computer whose
    // state is asked.
    win::ServiceTable table(root.registry(), GetComputerNameText(root.profile()));
    return table.GetServiceState(machine, serviceName);
  } catch (const win::Error& e) {  // the registry store that holds the service table is unusable
    TraceIgnoredFailure("the state of the service " + std::string(serviceName), e.what());
    return -1;
  }
}

uint64_t GetFileSize64(const win::FileSystem& files, std::string_view path) {
  try {
    auto found = files.FindFiles(path);
    // A missing file and an empty file both give 0.
    if (!found || found->empty()) return 0;
    return found->front().size;
  } catch (const win::Error& e) {  // the attribute store cannot be read: no size is known
    TraceIgnoredFailure("the size of " + std::string(path), e.what());
    return 0;
  }
}

int32_t TakeVersionPart(std::string& version) {
  if (version.empty()) return 0;
  size_t dot = version.find('.');
  if (dot == std::string::npos) {
    // The last part falls back to 0 when it is no number, and it empties the text.
    int32_t n = win::TryParseInt32(version).value_or(0);
    version.clear();
    return n;
  }
  // Consumes one part: "1.2.3" returns 1 and leaves "2.3"; the final "3" returns 3 and leaves "".
  int32_t n = ParseInt32(std::string_view(version).substr(0, dot));
  version.erase(0, dot + 1);
  return n;
}

bool IsRemovableMediaGone(const win::FileSystem& files, std::string_view exeDir) {
  // A fixed drive is never reported gone; any other drive is gone when its folder has no
  // attributes.
  if (files.GetDriveType(exeDir) == win::DriveType::Fixed) return false;
  try {
    return !files.GetAttributes(exeDir).has_value();
  } catch (const win::Error& e) {  // the attribute store cannot be read: the media counts as present
    TraceIgnoredFailure("looking for the setup's media at " + std::string(exeDir), e.what());
    return false;
  }
}

bool RegisterTypeLibrary(win::Root& root, std::string_view path, bool doRegister) {
  // No type-library loader exists on this platform; a missing file is false all the same.
  return false;
}

bool RegisterServerExe(win::Root& root, std::string_view path, bool doRegister) {
  win::StartOptions options;
  // The program runs in its own folder.
  options.working_folder = win::WindowsFolderPart(path);
  // The path is quoted so that a folder with blanks names the program, as Windows finds it.
  std::string commandLine = win::QuoteArgument(path) + (doRegister ? " /regserver" : " /unregserver");
  try {
    // The result reports only whether the start succeeded; no exit code is read here.
    return win::Process::Start(root.files(), commandLine, options).ok();
  } catch (const win::Error& e) {  // the attribute store cannot be read: the program is not started
    TraceIgnoredFailure("starting " + std::string(path) + " to register it", e.what());
    return false;
  }
}

bool RegisterServerDll(win::Root& root, std::string_view path, bool doRegister) {
  auto host = root.ToHostPath(path);
  // A path that cannot be mapped, or maps to a relative host path, is refused before dlopen.
  if (!host || !host->is_absolute()) return false;
  // RTLD_NOW resolves every symbol at load, so a library with unresolved ones fails here instead
  // of at the call.
  void* library = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  struct Closer {
    void* library;
    // Closes the library on every return after a successful load, including after the entry has
    // run.
    ~Closer() { dlclose(library); }
  } closer{library};
  using Entry = int32_t (*)();
  void* symbol = dlsym(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer");
  if (!symbol) return false;
  Entry entry;
  static_assert(sizeof entry == sizeof symbol);
  // memcpy converts the object pointer to a function pointer without a cast between the two kinds;
  // the static_assert guards the size.
  std::memcpy(&entry, &symbol, sizeof entry);
  // An HRESULT counts as success when it is non-negative, for example S_OK, which is 0.
  return entry() >= 0;
}

bool RegisterLibraryFile(win::Root& root, std::string_view path, bool doRegister) {
  std::string name = win::WindowsNamePart(path);
  size_t dot = name.rfind('.');
  // The extension includes its dot, and a name without a dot gets none.
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (win::EqualsNoCase(ext, ".tlb")) return RegisterTypeLibrary(root, path, doRegister);
  if (win::EqualsNoCase(ext, ".exe")) return RegisterServerExe(root, path, doRegister);
  // Every other extension, or none at all, is treated as a library with registration entries.
  return RegisterServerDll(root, path, doRegister);
}

}  // namespace wyx::support
