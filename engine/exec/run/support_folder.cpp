// Creating, filling and removing the support folder on the host.
#include "engine/exec/run/support_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/win/files.h"

namespace wyx::exec {

std::string CreateSupportFolder(const win::FileSystem& files, const std::string& tempFolder,
                                std::string& hostPath, int limit) {
  // Tries wyx1, wyx2 and on in order; mkdir fails with EEXIST on a name already taken, so an
  // existing folder is skipped and never reused.
  for (int n = 1; n <= limit; ++n) {
    const std::string win = tempFolder + "wyx" + std::to_string(n);
    auto host = files.ToHostPath(win);
    if (!host) throw std::runtime_error(host.error());
    if (::mkdir(host->c_str(), 0700) == 0) {
      hostPath = host->string();
      return win + "\\";
    }
    // Any other mkdir failure, such as a missing permission, ends the search at once.
    if (errno != EEXIST) throw std::runtime_error(win + ": " + std::strerror(errno));
  }
  throw std::runtime_error("No free support folder " + tempFolder + "wyx1 to wyx" + std::to_string(limit));
}

bool RemoveFolderTree(const std::string& hostPath) { return win::RemoveHostTree(hostPath); }

void CreatedFolder::Remember(const std::string& hostPath) {
  struct stat st{};
  // lstat does not follow a link; when the path cannot be looked at, nothing is noted.
  if (::lstat(hostPath.c_str(), &st) != 0) return;
  host_ = hostPath;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

void CreatedFolder::Remove() {
  if (host_.empty()) return;
  struct stat st{};
  // A link, a file or a different folder now at the path fails the type or the device and inode
  // check and is left in place.
  if (::lstat(host_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
    RemoveFolderTree(host_);
  *this = CreatedFolder{};
}

}  // namespace wyx::exec
