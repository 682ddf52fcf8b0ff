// TGrabMedia, the media download thread's work: one web media block fetched from the first of
// its mirror addresses that delivers it whole, with progress through the worker job.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "actions/download.h"
#include "engine/exec/run/ports.h"

namespace wyx::actions {

class TGrabMedia : public exec::DownloadPort {
 public:
  bool GrabMedia(win::Root& root, const exec::GrabRequest& request, exec::WorkerJob& job,
                 std::stop_token stop) override;
  bool LightweightInUse() override { return lightweight_.load(); }

 private:
  WebDownloader& Downloader(win::Root& root);

  std::mutex mutex_;  // one download at a time, even beside an abandoned one that is ending
  std::unique_ptr<WebDownloader> downloader_;
  std::atomic<bool> lightweight_{true};
};

}  // namespace wyx::actions
