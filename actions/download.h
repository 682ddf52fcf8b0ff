// The web downloaders of the media download thread: the lightweight downloader (the system's
// URL download functions, with their binding-status texts and a cache file) and the fallback
// HTTP client with a proxy and resuming, both over libcurl, one transfer at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>

namespace wyx::script {
struct TMessageTable;
}

namespace wyx::actions {

// Percent and text of a download's progress; answers false to cancel the download.
using DownloadProgress = std::function<bool(int percent, const std::string& text)>;

// The decimal digits of `value` with "," between groups of `group` digits counted from the
// right ("1,234,567"); a negative number keeps its sign in front.
std::string FormatThousands(std::int64_t value, int group = 3);

// Takes the user part out of an address by libcurl's URL parse (user and password decoded;
// the address as libcurl writes it back); an address libcurl refuses loses its user part by
// the authority rule of SplitAddressUserInfo (web_address.h). Used for every address shown or sent.
void StripUrlCredentials(std::string& url, std::string& user, std::string& password);

// position x 100 div maximum + 1, at most 100; 1 when the maximum is unknown (0).
int DownloadPercent(std::uint64_t position, std::uint64_t maximum);

// "1,234 bytes received" and, with a known length, ", 12% complete" (texts of the table).
std::string BytesReceivedText(std::uint64_t received, std::uint64_t expected, const script::TMessageTable& messages);

// The lightweight downloader's progress text for a binding status: the status code's text
// (codes above 33 count as 0), " " and the status text when there is one (the status text
// alone when the code has no text); a "Transferring data" text becomes the bytes-received text.
std::string LightStatusText(int code, const std::string& statusText, std::uint64_t position, std::uint64_t maximum,
                            const script::TMessageTable& messages);

struct DownloadSettings {
  // Whether the system offers the URL download functions; without them every download of
  // this downloader takes the HTTP client.
  bool urlDownload = true;
  // Where the lightweight downloader keeps its cache files; empty: the destination's folder.
  std::filesystem::path cacheFolder;
  long connectTimeoutMs = 30000;
  // A transfer that receives nothing for this long fails (checked about once a second).
  long receiveTimeoutMs = 10000;
  // A transfer slower than lowSpeedBytes a second for lowSpeedSeconds fails, so a mirror that
  // trickles gives way to the next one.
  long lowSpeedBytes = 1000;
  long lowSpeedSeconds = 30;
};

// One downloader per run (the hidden web form and the download unit's state): the choice
// between the two paths lasts for the run once the URL download functions were found missing.
// Used by one thread at a time; LightweightAvailable may be asked from any thread.
class WebDownloader {
 public:
  explicit WebDownloader(DownloadSettings settings = {});
  ~WebDownloader();
  WebDownloader(const WebDownloader&) = delete;
  WebDownloader& operator=(const WebDownloader&) = delete;

  // Fetches `url` (http or https only) into the host file `file`. True only when the transfer
  // ended without error and the file holds the whole length the server announced. With
  // `resume` a partial file (or cache file) is continued. `stop` ends a transfer that waits.
  // A body longer than a generous multiple of the announced length or of `packedSize` (when
  // known) ends the transfer with a failure.
  bool DownloadFile(const std::string& url, const std::filesystem::path& file, const std::string& proxyHost,
                    const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                    bool resume, const DownloadProgress& progress, std::stop_token stop = {},
                    std::uint64_t packedSize = 0);

  bool LightweightAvailable() const { return available_.load(); }
  // Why the last download failed ("" after a success); never holds credentials.
  const std::string& LastError() const { return lastError_; }
  // How many bytes the file held when the last download ended (its partial length on a failure).
  std::uint64_t LastHeld() const { return lastHeld_; }
  // The lightweight downloader's cache file of a URL (credentials taken out first).
  std::filesystem::path CacheFileOf(const std::string& url, const std::filesystem::path& file) const;

  struct Transfer;

 private:
  bool LightDownload(const std::string& url, const std::filesystem::path& file, bool resume,
                     const DownloadProgress& progress, std::stop_token stop);
  bool HttpDownload(const std::string& url, const std::filesystem::path& file, const std::string& proxyHost,
                    const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                    bool resume, const DownloadProgress& progress, std::stop_token stop);

  DownloadSettings settings_;
  std::atomic<bool> available_{true};
  std::filesystem::path lastCacheFile_;
  std::string lastError_;
  std::uint64_t lastHeld_ = 0;
  std::uint64_t packedSize_ = 0;
  // The validator (ETag, else Last-Modified) of the answer that began each file, sent as
  // If-Range when the file is resumed: a file changed on the server comes whole.
  std::map<std::filesystem::path, std::string> validators_;
};

}  // namespace wyx::actions
