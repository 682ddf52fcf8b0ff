// The media download thread's work over the run's one web downloader: the destination's
// folder made, the mirrors tried in order, progress as "first line CR text" at percent of 100.
#include "actions/grab_media.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

namespace wyx::actions {

WebDownloader& TGrabMedia::Downloader(win::Root& root) {
  if (!downloader_) {
    DownloadSettings settings;
    settings.urlDownload = root.profile().url_download;
    settings.lowSpeedSeconds = root.profile().download_low_speed_seconds;
    // The lightweight downloader keeps its cache files where the system keeps its own.
    const std::string cache = root.GetSpecialFolder(win::CSIDL_INTERNET_CACHE);
    if (!cache.empty())
      if (auto host = root.ToHostPath(cache); host) settings.cacheFolder = *host;
    downloader_ = std::make_unique<WebDownloader>(settings);
  }
  return *downloader_;
}

bool TGrabMedia::GrabMedia(win::Root& root, const exec::GrabRequest& request, exec::WorkerJob& job,
                           std::stop_token stop) {
  if (request.destination.empty()) return false;
  std::lock_guard lock(mutex_);
  WebDownloader& downloader = Downloader(root);
  auto host = root.ToHostPath(request.destination);
  if (!host) {
    support::WriteTraceLog("Download destination " + request.destination + " cannot be used: " + host.error());
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  const DownloadProgress progress = [&](int percent, const std::string& text) {
    job.Report(request.firstLine + "\r" + text, percent, 100, 0);
    return !stop.stop_requested() && !job.Abandoned();
  };
  bool success = false;
  std::vector<std::filesystem::path> partials;  // what the failed mirrors left in the cache
  for (const std::string& mirror : request.mirrors) {
    if (stop.stop_requested()) break;
    success = downloader.DownloadFile(mirror, *host, request.proxyHost, request.proxyPort, request.proxyUser,
                                      request.proxyPassword, request.resume, progress, stop, request.packedSize);
    lightweight_.store(downloader.LightweightAvailable());
    if (request.held && downloader.LastHeld() > request.held->load()) request.held->store(downloader.LastHeld());
    if (success) break;
    if (downloader.LightweightAvailable()) partials.push_back(downloader.CacheFileOf(mirror, *host));
    std::string shown = mirror, user, password;
    StripUrlCredentials(shown, user, password);
    support::WriteTraceLog("Download from " + shown + " failed: " + downloader.LastError());
  }
  // Once one mirror delivered, the others' partial files can never be continued.
  if (success)
    for (const auto& partial : partials)
      if (!std::filesystem::equivalent(partial, *host, ec)) std::filesystem::remove(partial, ec);
  return success;
}

}  // namespace wyx::actions
