// The engine's calls of the archive library wyx.lib: loaded by path from beside the engine
// (dlopen) and reached through its four exports. The start-up extracts the resource archive with
// it; the media threads and "Extract 7Zip Archive" list and extract through ListArchive and
// ExtractFromArchive, with callbacks of their own or the defaults.
//
// Unlike the library's original callers, the stored password and overwrite answer of the default
// callbacks belong to one call (they travel in the callbacks' context), so two extractions may
// run at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive/wyx_archive.h"

namespace wyx::exec {

// What ListArchive hands out besides the paths, one text per entry, in listing order.
struct ArchiveListDetails {
  std::vector<std::string> sizes;         // unpacked size, decimal
  std::vector<std::string> packedSizes;   // packed size, decimal
  std::vector<std::string> times;         // local date and time, "yyyy-mm-dd hh:nn:ss" (DOS precision)
  std::vector<std::string> attributes;    // attribute bits, decimal
};

// The callbacks of one call; an empty one takes its default.
struct ArchiveCallbacks {
  // Another password for the library: true with `password` set, false for "no password".
  // Default: the call's password the first time, then none.
  std::function<bool(std::string& password)> password;
  // Before each file and once at the end: true goes on, false stops. Default: go on.
  std::function<bool(const std::string& fileName, std::uint64_t done, std::uint64_t total)> progress;
  // One entry failed (its index, the library's code): true goes on. Default: go on.
  std::function<bool(std::uint32_t entry, std::uint32_t code)> entryError;
  // A file to extract exists already: a WYX_QUERY_* answer. Default: overwrite all when the
  // call's overwrite answer is true, else skip.
  std::function<std::int32_t(const std::string& existingPath)> query;
};

// The list texts of the library's codes (the failure of a listing).
inline constexpr const char* kArchiveNotFoundText = "The archive file was not found";
inline constexpr const char* kArchiveIllegalPathText = "Illegal path used in a wildcard expression";
inline constexpr const char* kArchiveCannotOpenText =
    "The archive cannot be opened: unsupported archive or incorrect password";
inline constexpr const char* kArchiveGeneralFailureText = "General failure opening archive";
std::string ListErrorText(std::int32_t code);
// The text of an extraction failure: "#" and the code in decimal.
std::string ArchiveErrorText(std::int32_t code);

class ArchiveLibrary {
 public:
  ArchiveLibrary() = default;
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;
  ~ArchiveLibrary();

  // Loads the library once; false when it cannot be loaded or lacks an export.
  bool Load(const std::string& hostPath);
  bool Loaded() const { return handle_ != nullptr; }

  // Every entry of the archive into `destination`, existing files overwritten, the archive's
  // folders kept, without listing first (the start-up's call). False with `error` set ("#" + the
  // library's error code, or why the library is missing) when it fails.
  bool ExtractAll(const std::string& archive, const std::string& destination, std::string& error);

  // The archive's entry paths (host paths in, "/" between folders out) into `names`, and the
  // other values into `details` when given; all lists cleared first. False with the list text
  // of the library's code in `error`.
  bool ListArchive(const std::string& archive, const std::string& password, std::string& error,
                   std::vector<std::string>& names, ArchiveListDetails* details = nullptr,
                   const std::function<bool(std::string&)>& passwordCallback = {});

  // Extracts the named entries (all of them when `files` is null: the archive is listed first,
  // and a failed listing gives its list text) under `destination`. keepFolders false places every
  // file directly in the destination. False with the error text set: "#" + the library's code,
  // the listing's text, or an exception's message.
  bool ExtractFromArchive(const std::string& archive, const std::string& password, const std::string& destination,
                          bool keepFolders, bool overwrite, std::string& error,
                          const std::vector<std::string>* files, const ArchiveCallbacks& callbacks = {});

 private:
  bool Missing(std::string& error) const;

  void* handle_ = nullptr;
  decltype(&::OpenListArchive) open_ = nullptr;
  decltype(&::CloseListArchive) close_ = nullptr;
  decltype(&::ExtractArchive) extract_ = nullptr;
  decltype(&::GetLastArchiveError) error_ = nullptr;
};

}  // namespace wyx::exec
