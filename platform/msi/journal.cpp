// The undo journal of an installer call and its work folder.
#include "platform/msi/journal.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/msi/executor.h"
#include "platform/msi/run_messages.h"
#include "platform/win/result.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

void Journal::Rollback() {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    try {
      (*it)();
    } catch (const win::Error& e) {
      messages_.LogLine(std::string("An undo step failed and its change stays: ") + e.what());
    }
  }
  steps_.clear();
}

const fs::path& WorkFolder::Path() {
  if (path_.empty()) {
    std::string tmpl = (rootDir_ / "msi-work.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Failure{ERROR_INSTALL_TEMP_UNWRITABLE, "Error 1632. The work folder cannot be created."};
    path_ = tmpl;
  }
  return path_;
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  // The backups of a large removal are thousands of files: a few threads delete their folders
  // side by side, since one thread mostly waits on the disk for each unlink.
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator d(path_, ec), end; !ec && d != end; d.increment(ec)) entries.push_back(d->path());
  unsigned threads = entries.size() < 64 ? 1 : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  auto purge = [&] {
    for (size_t i; (i = next++) < entries.size();) {
      std::error_code e;
      fs::remove_all(entries[i], e);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(purge);
  purge();
  for (auto& w : workers) w.join();
  fs::remove_all(path_, ec);
}

}  // namespace wyx::msi::detail
