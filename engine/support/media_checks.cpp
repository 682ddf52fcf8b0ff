// A file's size and the removable-medium test.
#include "engine/support/media_checks.h"

#include <string>

#include "engine/support/trace_log.h"

namespace wyx::support {

uint64_t GetFileSize64(const win::FileSystem& files, std::string_view path) {
  try {
    auto found = files.FindFiles(path);
    if (!found || found->empty()) return 0;
    return found->front().size;
  } catch (const win::Error& e) {  // the attribute store cannot be read: no size is known
    TraceIgnoredFailure("the size of " + std::string(path), e.what());
    return 0;
  }
}

bool IsRemovableMediaGone(const win::FileSystem& files, std::string_view exeDir) {
  if (files.GetDriveType(exeDir) == win::DriveType::Fixed) return false;
  try {
    return !files.GetAttributes(exeDir).has_value();
  } catch (const win::Error& e) {  // the attribute store cannot be read: the media counts as present
    TraceIgnoredFailure("looking for the setup's media at " + std::string(exeDir), e.what());
    return false;
  }
}

}  // namespace wyx::support
