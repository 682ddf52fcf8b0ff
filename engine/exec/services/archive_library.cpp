// wyx.lib bound through dlopen/dlsym, and the engine's listing and extraction calls over it.
#include "engine/exec/services/archive_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>

#include "engine/support/trace_log.h"

namespace wyx::exec {

namespace {

int32_t NoPassword(char*, uint32_t, void*) { return 0; }

// The state of one call, handed to the trampolines as the library's context.
struct CallState {
  const ArchiveCallbacks* callbacks = nullptr;
  const std::function<bool(std::string&)>* listPassword = nullptr;
  std::string storedPassword;
  bool passwordStored = false;
  bool overwrite = false;
};

// Called inside a catch (...) of a callback: the trace line of the failure that the callback's
// answer to wyx.lib stands for.
void TraceCallbackFailure(const char* callback) {
  try {
    throw;
  } catch (const std::exception& e) {
    support::TraceIgnoredFailure(callback, e.what());
  } catch (...) {
    support::TraceIgnoredFailure(callback, "an exception of no known type");
  }
}

int32_t PasswordTrampoline(char* buffer, uint32_t size, void* context) {
  auto* s = static_cast<CallState*>(context);
  if (!buffer || size == 0) return 0;
  std::string password;
  bool given = false;
  try {
    if (s->listPassword && *s->listPassword) given = (*s->listPassword)(password);
    else if (s->callbacks && s->callbacks->password) given = s->callbacks->password(password);
    else if (s->passwordStored) {
      // The stored password is handed out once, then forgotten.
      password.swap(s->storedPassword);
      s->passwordStored = false;
      given = !password.empty();
    }
  } catch (...) {
    // Called by wyx.lib, which is C: nothing may unwind through it; a failed answer is none.
    TraceCallbackFailure("the archive's password callback");
    given = false;
  }
  if (!given) return 0;
  const std::size_t n = std::min<std::size_t>(password.size(), size - 1);
  std::memcpy(buffer, password.data(), n);
  buffer[n] = '\0';
  std::fill(password.begin(), password.end(), '\0');
  return 1;
}

int32_t ProgressTrampoline(const char* name, uint64_t done, uint64_t total, void* context) {
  auto* s = static_cast<CallState*>(context);
  if (!s->callbacks->progress) return 1;
  try {
    return s->callbacks->progress(name ? name : "", done, total) ? 1 : 0;
  } catch (...) {  // a C callback: nothing may unwind through wyx.lib; a failure stops the call
    TraceCallbackFailure("the archive's progress callback");
    return 0;
  }
}

int32_t EntryErrorTrampoline(uint32_t index, uint32_t code, void* context) {
  auto* s = static_cast<CallState*>(context);
  if (!s->callbacks->entryError) return 1;
  try {
    return s->callbacks->entryError(index, code) ? 1 : 0;
  } catch (...) {  // a C callback, as above
    TraceCallbackFailure("the archive's entry error callback");
    return 0;
  }
}

int32_t QueryTrampoline(const char* existing, uint64_t, uint64_t, const char*, uint64_t, uint64_t, void* context) {
  auto* s = static_cast<CallState*>(context);
  if (!s->callbacks->query) return s->overwrite ? WYX_QUERY_OVERWRITE_ALL : WYX_QUERY_SKIP;
  try {
    return s->callbacks->query(existing ? existing : "");
  } catch (...) {  // a C callback, as above: a failed question cancels
    TraceCallbackFailure("the archive's overwrite question");
    return WYX_QUERY_CANCEL;
  }
}

// A FILETIME as local date and time, at the two-second precision of a DOS time.
std::string LocalTimeText(uint64_t filetime) {
  if (filetime == 0) return {};
  constexpr uint64_t kEpochDifference = 116444736000000000ull;  // 1601-01-01 to 1970-01-01
  if (filetime < kEpochDifference) return {};
  std::time_t t = static_cast<std::time_t>((filetime - kEpochDifference) / 10000000ull);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec & ~1);
  return text;
}

}  // namespace

std::string ListErrorText(std::int32_t code) {
  switch (code) {
    case WYX_ARCHIVE_NOT_FOUND: return kArchiveNotFoundText;
    case WYX_ARCHIVE_ILLEGAL_PATH: return kArchiveIllegalPathText;
    case WYX_ARCHIVE_CANNOT_OPEN: return kArchiveCannotOpenText;
    default: return kArchiveGeneralFailureText;
  }
}

std::string ArchiveErrorText(std::int32_t code) { return "#" + std::to_string(code); }

// The library stays mapped for the rest of the process: a worker abandoned at the end of a run
// may still be inside it, and unmapping it costs a silent run more at exit than a short script's
// lines (dlopen of the same path again only counts up).
ArchiveLibrary::~ArchiveLibrary() = default;

bool ArchiveLibrary::Load(const std::string& hostPath) {
  if (handle_) return true;
  handle_ = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return false;
  open_ = reinterpret_cast<decltype(open_)>(::dlsym(handle_, "OpenListArchive"));
  close_ = reinterpret_cast<decltype(close_)>(::dlsym(handle_, "CloseListArchive"));
  extract_ = reinterpret_cast<decltype(extract_)>(::dlsym(handle_, "ExtractArchive"));
  error_ = reinterpret_cast<decltype(error_)>(::dlsym(handle_, "GetLastArchiveError"));
  if (!open_ || !close_ || !extract_ || !error_) {
    ::dlclose(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

bool ArchiveLibrary::Missing(std::string& error) const {
  if (handle_) return false;
  error = "the archive library wyx.lib cannot be loaded";
  return true;
}

// No list is handed over: the library extracts every entry then, which is what a list of all
// entries asks for, without reading a solid archive once more to list it.
bool ArchiveLibrary::ExtractAll(const std::string& archive, const std::string& destination, std::string& error) {
  error.clear();
  if (Missing(error)) return false;
  if (extract_(archive.c_str(), 1, destination.c_str(), nullptr, 0, "", &NoPassword, nullptr, nullptr, nullptr,
               nullptr) != 0)
    return true;
  error = ArchiveErrorText(error_(0));
  return false;
}

bool ArchiveLibrary::ListArchive(const std::string& archive, const std::string& password, std::string& error,
                                 std::vector<std::string>& names, ArchiveListDetails* details,
                                 const std::function<bool(std::string&)>& passwordCallback) {
  error.clear();
  names.clear();
  if (details) *details = ArchiveListDetails{};
  if (Missing(error)) return false;
  ArchiveCallbacks none;
  CallState state;
  state.callbacks = &none;
  if (passwordCallback) state.listPassword = &passwordCallback;
  state.storedPassword = password;
  state.passwordStored = true;
  const TSZW_ARCHIVEENTRY* first = nullptr;
  uint32_t count = 0;
  WyxListHandle list =
      open_(archive.c_str(), 0, &PasswordTrampoline, 0, 0, 0, password.c_str(), &first, &count, &state);
  if (!list) {
    error = ListErrorText(error_(0));
    return false;
  }
  try {
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const TSZW_ARCHIVEENTRY& e = first[i];
      names.emplace_back(e.path ? e.path : "");
      if (!details) continue;
      details->sizes.push_back(std::to_string(e.size));
      details->packedSizes.push_back(std::to_string(e.packed_size));
      details->times.push_back(LocalTimeText(e.mtime));
      details->attributes.push_back(std::to_string(e.attributes));
    }
  } catch (...) {
    close_(list);
    throw;
  }
  close_(list);
  return true;
}

bool ArchiveLibrary::ExtractFromArchive(const std::string& archive, const std::string& password,
                                        const std::string& destination, bool keepFolders, bool overwrite,
                                        std::string& error, const std::vector<std::string>* files,
                                        const ArchiveCallbacks& callbacks) {
  error.clear();
  if (Missing(error)) return false;
  std::vector<std::string> listed;
  if (!files) {
    if (!ListArchive(archive, password, error, listed, nullptr, callbacks.password)) return false;
  }
  // A listing of the whole archive asks for every entry, which the library does without a
  // record (and without matching every name against it).
  std::vector<const char*> pointers;
  TSZW_TARGETFILES record{nullptr, 0};
  if (files) {
    if (files->empty()) return true;  // nothing asked for
    pointers.reserve(files->size());
    for (const std::string& f : *files) pointers.push_back(f.c_str());
    record.names = pointers.data();
    record.count = static_cast<uint32_t>(pointers.size());
  } else if (listed.empty()) {
    return true;
  }
  CallState state;
  state.callbacks = &callbacks;
  state.storedPassword = password;
  state.passwordStored = true;
  state.overwrite = overwrite;
  const int32_t ok = extract_(archive.c_str(), 1, destination.c_str(), files ? &record : nullptr,
                              keepFolders ? 0 : 1, password.c_str(), &PasswordTrampoline, &ProgressTrampoline,
                              &EntryErrorTrampoline, &QueryTrampoline, &state);
  if (ok != 0) return true;
  error = ArchiveErrorText(error_(0));
  return false;
}

}  // namespace wyx::exec
