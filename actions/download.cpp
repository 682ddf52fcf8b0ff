// The two web download paths over libcurl. Every transfer gets its own easy handle with its
// own credentials, proxy and time-outs; nothing is set process-wide. A download counts as done
// only when the transfer ended without error and the file holds the whole announced length.
#include "actions/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "engine/script/message_table.h"
#include "actions/web_address.h"
#include "platform/win/text.h"

namespace wyx::actions {
namespace fs = std::filesystem;
using win::StartsWithNoCase;

namespace {

// The binding status codes the lightweight downloader reports.
enum : int {
  // Each value indexes messages.msgDownloadStatus in LightStatusText. LightDownload reports them
  // in transfer order: finding, connecting, sending, any redirects, begin, cache file name, one
  // downloading report per block, end, and resuming before a continued range.
  kFindingResource = 1,
  kConnecting = 2,
  kRedirecting = 3,
  kBeginDownloadData = 4,
  kDownloadingData = 5,
  kEndDownloadData = 6,
  kResuming = 10,
  kSendingRequest = 11,
  kCacheFileNameAvailable = 14,
};

// Sent as User-Agent by LightDownload; HttpDownload sends kHttpAgent instead, with kHttpAccept
// added as an extra request header line.
constexpr const char* kLightAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)";
constexpr const char* kHttpAgent = "Mozilla/3.0 (compatible)";
constexpr const char* kHttpAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
// Passed as CURLOPT_BUFFERSIZE. It bounds the size of each block given to Write, and so how often
// onBlock reports progress.
constexpr long kBufferSize = 512 * 1024;

// Cuts blanks on the left and blanks and line ends on the right, e.g. " \"abc\" \r\n" gives
// "\"abc\""; an all-blank value gives "".
std::string TrimmedValue(std::string_view v) {
  size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos || e < b ? std::string() : std::string(v.substr(b, e - b + 1));
}

// The most a body may hold: a generous multiple of the largest length known for the file.
constexpr std::uint64_t kBodyCeilingFactor = 4;
// With a known length of 5000, a body may reach 5000 x 4 + 1048576 = 1068576 bytes before Write
// ends the transfer; the slack keeps small files from tripping the limit.
constexpr std::uint64_t kBodyCeilingSlack = 1 << 20;

bool IsWebUrl(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// Leading blanks are skipped and trailing blanks or line ends are allowed, but any other trailing
// character fails the parse: "200\r\n" parses, "200 OK" does not. An empty or digitless text also
// fails.
bool ParseU64(std::string_view text, std::uint64_t& value) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  text.remove_prefix(b);
  value = 0;
  size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The multiply is refused before it could wrap, so an over-long number fails instead of giving
    // a wrapped value.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return i > 0 && text.substr(i).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string HostOf(std::string_view url) {
  size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  return std::string(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// A proxy host and port as the retry form takes them: a host name or address, digits.
bool ValidProxy(const std::string& host, const std::string& port) {
  // With no host there is no proxy, so the port is not checked at all.
  if (host.empty()) return true;
  // Colons and brackets are allowed so that an IPv6 literal such as "[::1]" passes.
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' &&
        c != ']')
      return false;
  std::uint64_t n = 0;
  // An empty port is accepted because HttpDownload then uses port 80.
  return port.empty() || (ParseU64(port, n) && n >= 1 && n <= 65535);
}

// curl_global_init must run once before any easy handle is made; call_once keeps concurrent first
// transfers from racing on it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Example: 1234567 with group 3 has seven digits. A comma goes before index i when (7 - i) is a
// multiple of 3, i.e. before i = 1 and i = 4, giving "1,234,567". A group below 1 falls back to 3.
std::string FormatThousands(std::int64_t value, int group) {
  if (group < 1) group = 3;
  const bool negative = value < 0;
  // The magnitude of INT64_MIN does not fit in int64_t.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % static_cast<size_t>(group) == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Both outputs are cleared first, so an address without a user part leaves them empty.
void StripUrlCredentials(std::string& url, std::string& user, std::string& password) {
  user.clear();
  password.clear();
  // libcurl's own parse first, so the parts are the ones its transfer would have taken.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets libcurl parse schemes it would not itself transfer, so the same
  // rule covers any address.
  if (handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    auto take = [&](CURLUPart part, std::string& out) {
      char* text = nullptr;
      if (curl_url_get(handle.get(), part, &text, CURLU_URLDECODE) == CURLUE_OK && text) out = text;
      curl_free(text);
    };
    take(CURLUPART_USER, user);
    take(CURLUPART_PASSWORD, password);
    char* bare = nullptr;
    // Removing the user and password parts and reading the URL back gives libcurl's own writing of
    // the bare address. If any step fails, the parts taken so far are discarded and the split
    // below decides.
    if (curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_URL, &bare, 0) == CURLUE_OK && bare) {
      url = bare;
      curl_free(bare);
      return;
    }
    curl_free(bare);
    user.clear();
    password.clear();
  }
  // An address libcurl refuses ("user:sec@ret@host", no scheme) still loses its user part.
  AddressParts parts = SplitAddressUserInfo(url);
  url = std::move(parts.withoutUserInfo);
  if (!parts.hadUserInfo) return;
  // Only the first ':' separates the two: "ann:a:b" gives user "ann" and password "a:b". Without a
  // colon the whole user part is the user and the password stays empty.
  const size_t colon = parts.userInfo.find(':');
  user = parts.userInfo.substr(0, colon);
  if (colon != std::string::npos) password = parts.userInfo.substr(colon + 1);
}

// Example: position 50 of 200 gives 50 x 100 / 200 + 1 = 26. A finished download gives 101, which
// is capped to 100.
int DownloadPercent(std::uint64_t position, std::uint64_t maximum) {
  if (maximum == 0) return 1;
  // 128-bit arithmetic: position x 100 must not wrap for the largest files.
  const unsigned __int128 percent = static_cast<unsigned __int128>(position) * 100 / maximum + 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

// The count is capped at INT64_MAX so that the signed FormatThousands never sees a negative value.
// The percent text is left out when the length is unknown (0).
std::string BytesReceivedText(std::uint64_t received, std::uint64_t expected, const script::TMessageTable& messages) {
  std::string text = FormatThousands(static_cast<std::int64_t>(std::min<std::uint64_t>(received, INT64_MAX))) + " " +
                     messages.msgBytesReceived;
  if (expected != 0)
    text += ", " + std::to_string(DownloadPercent(received, expected)) + messages.msgPercentComplete;
  return text;
}

std::string LightStatusText(int code, const std::string& statusText, std::uint64_t position, std::uint64_t maximum,
                            const script::TMessageTable& messages) {
  // Codes outside 0..33 use the text of code 0, so the table lookup stays in range.
  if (code < 0 || code > 33) code = 0;
  const std::string& codeText = messages.msgDownloadStatus[static_cast<size_t>(code)];
  std::string text = codeText.empty() ? statusText : statusText.empty() ? codeText : codeText + " " + statusText;
  const std::string& transferring = messages.msgDownloadStatus[kDownloadingData];
  // A prefix test. Any text beginning with the "downloading data" status text is replaced by the
  // byte count, so the user sees bytes and a percent instead of the bare status.
  if (!transferring.empty() && text.rfind(transferring, 0) == 0) return BytesReceivedText(position, maximum, messages);
  return text;
}

// One libcurl transfer into an open file: the answer's status and lengths as the headers give
// them, the body written from a start offset, a progress report per block and the cancel.
struct WebDownloader::Transfer {
  // Owned here and released by the destructor. It is null if curl_easy_init failed.
  CURL* curl = nullptr;
  // libcurl writes its detailed error text here during Perform. Outcome prefers it to
  // curl_easy_strerror.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // The extra request header lines, owned here and freed with the handle.
  curl_slist* headers = nullptr;

  // The current answer (the last one after redirects).
  long status = 0;
  // These fields are reset by Header at each status line, so after redirects they describe only
  // the last answer.
  bool haveLength = false, haveRange = false;
  std::uint64_t contentLength = 0, rangeFirst = 0, rangeTotal = 0;
  std::string location;
  std::string etag, lastModified;
  // Added to AnnouncedTotal in Write's size ceiling, so a server that announces no length is still
  // bounded.
  std::uint64_t packedSize = 0;  // the size the caller knows, 0 when none

  // Opened by the caller and closed by the caller after Perform; the destructor does not close it.
  int fd = -1;
  std::uint64_t offset = 0;    // where the body is to start in the file
  std::uint64_t received = 0;  // bytes the file holds now
  bool bodyStarted = false, discardBody = false;
  bool cancelled = false;
  std::string failure;  // set by the callbacks when they end the transfer
  std::stop_token stop;
  // The receive time-out: a transfer that gets no byte for this long ends.
  std::chrono::milliseconds receiveTimeout{10000};
  std::chrono::steady_clock::time_point lastData = std::chrono::steady_clock::now();
  // The downloaded byte count seen at the last Progress call. -1 makes the first call count as new
  // data and start the idle clock.
  curl_off_t lastNow = -1;

  std::function<bool()> onHeadersDone;    // a final answer's head is complete
  std::function<bool()> onRedirect;       // a redirecting answer's head is complete
  std::function<bool()> onBlock;          // after each written block
  std::function<bool(const char*)> onConnected;

  Transfer() {
    GlobalInit();
    curl = curl_easy_init();
  }
  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The options every transfer takes: only http and https, its own time-outs, no proxy from
  // the environment unless one is given, credentials of this transfer only.
  void Setup(const std::string& url, const std::string& user, const std::string& password,
             const DownloadSettings& settings) {
    // String options are copied by libcurl, so the caller's strings need not outlive this call.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed automatically, at most 10, and only to http or https.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // NOSIGNAL keeps libcurl from using signals for its time-outs, which matters because transfers
    // run on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    // The receive time-out is enforced by Progress, not by libcurl. It is clamped to at least 1
    // ms, as the low-speed settings are clamped to at least 1.
    receiveTimeout = std::chrono::milliseconds(std::max(1L, settings.receiveTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, settings.lowSpeedBytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.lowSpeedSeconds));
    // An empty proxy string makes libcurl ignore proxy environment variables. HttpDownload sets a
    // proxy afterwards when one is given.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (!user.empty() || !password.empty()) {
      // Basic credentials are attached only when the address carried some, and only for this
      // handle.
      curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Transfer::Prereq);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
  }

  void AddHeader(const std::string& line) {
    headers = curl_slist_append(headers, line.c_str());
    // The list is set again after each append, so the handle always points at the current list
    // head.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }

  // Asks for the body from `from` on (0: the whole file).
  void RangeFrom(std::uint64_t from) {
    const std::string range = from ? std::to_string(from) + "-" : std::string();
    // A null range clears any range left from an earlier attempt, so a retry at offset 0 asks for
    // the whole file.
    curl_easy_setopt(curl, CURLOPT_RANGE, from ? range.c_str() : nullptr);
  }

  CURLcode Perform() {
    // Resets the per-answer state and the idle clock for this attempt. received, failure and
    // cancelled are left to the caller.
    lastData = std::chrono::steady_clock::now();
    lastNow = -1;
    status = 0;
    bodyStarted = discardBody = false;
    return curl_easy_perform(curl);
  }

  void Cancel() {
    cancelled = true;
    failure = "cancelled";
  }

  // The byte count the answer announced for the whole file, 0 when it announced none.
  std::uint64_t AnnouncedTotal() const {
    // Example with offset 1000: "Content-Range: bytes 1000-4999/5000" gives 5000. With no total
    // but Content-Length 4000, it gives 1000 + 4000 = 5000.
    if (status == 206 && haveRange && rangeTotal) return rangeTotal;
    if (status == 200 && haveLength) return contentLength;
    if (status == 206 && haveLength) return offset + contentLength;
    return 0;
  }

  // Why the transfer did not deliver the whole file, "" when it did.
  std::string Outcome(CURLcode rc, std::uint64_t expected) const {
    // A callback's failure wins over libcurl's code, so a cancel or overlong body is reported by
    // its own reason rather than as an aborted write.
    if (!failure.empty()) return failure;
    if (rc != CURLE_OK) return errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(rc);
    if (status < 200 || status >= 300) return "the server answered with status " + std::to_string(status);
    // An expected length of 0 skips the length check, so a server that announced no length counts
    // as done when the status is 2xx.
    if (expected && received != expected)
      return "the transfer ended after " + std::to_string(received) + " of " + std::to_string(expected) + " bytes";
    return {};
  }

  // The answer's validator: its ETag unless weak, else its Last-Modified.
  std::string Validator() const {
    // A weak ETag ("W/...") is skipped because If-Range accepts only a strong validator.
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return lastModified;
  }

  bool Truncate(std::uint64_t size) {
    // The descriptor has no O_APPEND, so the seek is what makes the next write land at `size`.
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
  }

  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // A status line begins a new answer (a redirect or interim reply), so everything from the
    // previous one is forgotten. Only the three characters after the first space are parsed, so
    // the reason phrase does not spoil the code.
    if (line.rfind("HTTP/", 0) == 0) {
      t.status = 0;
      t.haveLength = t.haveRange = false;
      t.location.clear();
      t.etag.clear();
      t.lastModified.clear();
      size_t space = line.find(' ');
      std::uint64_t code = 0;
      if (space != std::string_view::npos) ParseU64(line.substr(space + 1, 3), code);
      t.status = static_cast<long>(code);
    } else if (StartsWithNoCase(line, "content-length:")) {
      // The 15 characters of "content-length:" are skipped. A value that does not parse clears
      // haveLength.
      t.haveLength = ParseU64(line.substr(15), t.contentLength);
    } else if (StartsWithNoCase(line, "content-range:")) {
      // "bytes first-last/total"
      std::string_view v = line.substr(14);
      // Example: " bytes 1000-4999/5000\r\n" gives first 1000 (ParseU64 skips the space) and total
      // 5000. A total of "*" fails to parse and is kept as 0, meaning unknown.
      size_t bytes = v.find("bytes"), dash = v.find('-'), slash = v.find('/');
      t.haveRange = bytes != std::string_view::npos && dash != std::string_view::npos &&
                    slash != std::string_view::npos && dash < slash &&
                    ParseU64(v.substr(bytes + 5, dash - bytes - 5), t.rangeFirst);
      if (t.haveRange && !ParseU64(v.substr(slash + 1), t.rangeTotal)) t.rangeTotal = 0;
    } else if (StartsWithNoCase(line, "etag:")) {
      t.etag = TrimmedValue(line.substr(5));
    } else if (StartsWithNoCase(line, "last-modified:")) {
      t.lastModified = TrimmedValue(line.substr(14));
    } else if (StartsWithNoCase(line, "location:")) {
      size_t b = line.find_first_not_of(" \t", 9), e = line.find_last_not_of(" \t\r\n");
      if (b != std::string_view::npos && e >= b) t.location = std::string(line.substr(b, e - b + 1));
    } else if (line == "\r\n" || line == "\n") {
      // A blank line ends the head. A status below 200 (an interim reply, or no status line) runs
      // no hook. A 3xx without a Location runs onHeadersDone like a final answer.
      const bool redirect = t.status >= 300 && t.status < 400 && !t.location.empty();
      const auto& hook = redirect ? t.onRedirect : t.onHeadersDone;
      if (t.status >= 200 && hook && !hook()) {
        t.Cancel();
        // Returning less than the line's length makes libcurl abort the transfer.
        return 0;
      }
    }
    return size * count;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The first block decides what to do with the whole body, since the head is complete by then.
    if (!t.bodyStarted) {
      t.bodyStarted = true;
      if (t.status == 206) {
        // A part that does not start where the file ends would corrupt the file, so it ends the
        // transfer.
        if (!t.haveRange || t.rangeFirst != t.offset) {
          t.failure = "the server answered with another part of the file";
          return 0;
        }
      } else if (t.status == 200) {
        // A whole file in answer to a Range request: the file starts again from byte 0.
        if (t.offset != 0) {
          t.offset = 0;
          t.received = 0;
          if (!t.Truncate(0)) {
            t.failure = std::string("cannot cut the file: ") + std::strerror(errno);
            return 0;
          }
        }
      } else {
        // The body of an error or other non-2xx answer is read and dropped, so the transfer
        // finishes and Outcome reports the status.
        t.discardBody = true;
      }
    }
    if (t.discardBody) return n;
    const std::uint64_t known = std::max(t.AnnouncedTotal(), t.packedSize);
    // `received` includes the resumed offset, so the ceiling bounds the file as a whole, not just
    // this answer.
    if (known && t.received + n > known * kBodyCeilingFactor + kBodyCeilingSlack) {
      t.failure = "the server sent more than " + std::to_string(known) + " bytes many times over";
      return 0;
    }
    // Loops until the whole block is written, so a short write is continued and EINTR retries.
    for (size_t done = 0; done < n;) {
      ssize_t w = ::write(t.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        t.failure = std::string("cannot write the file: ") + std::strerror(errno);
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    t.received += n;
    if (t.onBlock && !t.onBlock()) {
      t.Cancel();
      return 0;
    }
    return n;
  }

  // Called about once a second even while nothing arrives: the stop request and the receive
  // time-out are checked here.
  static int Progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    // Returning non-zero aborts the transfer. Cancel records "cancelled" so Outcome reports that
    // instead of libcurl's abort code.
    if (t.stop.stop_requested()) {
      t.Cancel();
      return 1;
    }
    const auto clock = std::chrono::steady_clock::now();
    // `now` is the byte count received so far. It stays unchanged while nothing arrives, and then
    // the idle clock runs.
    if (now != t.lastNow) {
      t.lastNow = now;
      t.lastData = clock;
    } else if (clock - t.lastData > t.receiveTimeout) {
      t.failure = "no data received for " + std::to_string(t.receiveTimeout.count()) + " ms";
      return 1;
    }
    return 0;
  }

  // libcurl calls this once a connection is made and before the request is sent. `ip` is the
  // connected address, which LightDownload shows as its connecting status.
  static int Prereq(void* user, char* ip, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.onConnected && !t.onConnected(ip)) {
      t.Cancel();
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }
};

namespace {

// The download's file, opened for writing without following a link (created 0600 when missing).
int OpenForWriting(const fs::path& file, std::string& why) {
  // There is no O_TRUNC, so an existing file keeps its bytes for a resume; callers cut it to the
  // right length with Truncate. O_NOFOLLOW makes the open fail when the final component is a
  // symbolic link.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) why = "cannot open " + file.string() + ": " + std::strerror(errno);
  return fd;
}

std::uint64_t FileSize(const fs::path& file) {
  struct stat st {};
  // lstat with the regular-file test makes a link or a missing file count as 0 bytes, so neither
  // is resumed.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// FNV-1a: a stable name for a URL's cache file.
std::uint64_t NameHash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

// settings_ is declared before available_, so it is already initialised when available_ reads
// urlDownload from it.
WebDownloader::WebDownloader(DownloadSettings settings)
    : settings_(std::move(settings)), available_(settings_.urlDownload) {}

WebDownloader::~WebDownloader() = default;

fs::path WebDownloader::CacheFileOf(const std::string& url, const fs::path& file) const {
  std::string bare = url, user, password;
  StripUrlCredentials(bare, user, password);
  std::string path = bare.substr(0, bare.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1), safe;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safe += c;
  // A name with no safe characters, or made only of dots (such as ".."), becomes "download", so it
  // can never name a parent folder.
  if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) safe = "download";
  if (safe.size() > 64) safe.resize(64);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(bare)));
  const fs::path folder = settings_.cacheFolder.empty() ? file.parent_path() : settings_.cacheFolder;
  return folder / (std::string(hash) + "_" + safe);
}

bool WebDownloader::DownloadFile(const std::string& url, const fs::path& file, const std::string& proxyHost,
                                 const std::string& proxyPort, const std::string& proxyUser,
                                 const std::string& proxyPassword, bool resume, const DownloadProgress& progress,
                                 std::stop_token stop, std::uint64_t packedSize) {
  // Per-call results are reset before any check, so LastError and LastHeld always describe this
  // call.
  lastError_.clear();
  lastHeld_ = 0;
  packedSize_ = packedSize;
  if (!IsWebUrl(url)) {
    lastError_ = "only http and https addresses can be downloaded";
    return false;
  }
  if (file.empty()) {
    lastError_ = "no destination file";
    return false;
  }
  // The lightweight path takes no proxy, so the proxy arguments apply only to the HTTP client.
  if (available_.load()) return LightDownload(url, file, resume, progress, stop);
  return HttpDownload(url, file, proxyHost, proxyPort, proxyUser, proxyPassword, resume, progress, stop);
}

bool WebDownloader::LightDownload(const std::string& url, const fs::path& file, bool resume,
                                  const DownloadProgress& progress, std::stop_token stop) {
  const script::TMessageTable& messages = script::Messages();
  std::string bare = url, user, password;
  StripUrlCredentials(bare, user, password);

  Transfer t;
  t.stop = stop;
  t.packedSize = packedSize_;
  // Without a progress callback every report answers true, so nothing cancels.
  auto report = [&](int code, const std::string& statusText, std::uint64_t position, std::uint64_t maximum) {
    if (!progress) return true;
    return progress(DownloadPercent(position, maximum), LightStatusText(code, statusText, position, maximum, messages));
  };
  // Without resume, the cache file left by the previous call is deleted, whichever address it
  // belonged to.
  if (!resume && !lastCacheFile_.empty()) {
    std::error_code ec;
    fs::remove(lastCacheFile_, ec);
  }
  const fs::path cache = CacheFileOf(url, file);
  std::error_code ec;
  // A failure here is not checked; opening the cache file below reports it.
  fs::create_directories(cache.parent_path(), ec);
  lastCacheFile_ = cache;
  if (!report(kFindingResource, HostOf(bare), 0, 0)) {
    lastError_ = "cancelled";
    return false;
  }
  t.fd = OpenForWriting(cache, lastError_);
  if (t.fd < 0) return false;
  // With resume, the cache file's current size is the range start, so the file is continued where
  // it stopped.
  t.offset = resume ? FileSize(cache) : 0;

  std::uint64_t total = 0;
  t.onConnected = [&](const char* ip) {
    return report(kConnecting, ip ? ip : "", 0, 0) && report(kSendingRequest, "", 0, 0);
  };
  t.onRedirect = [&] {
    std::string to = t.location, u, p;
    StripUrlCredentials(to, u, p);
    return report(kRedirecting, to, 0, 0);
  };
  t.onHeadersDone = [&] {
    // A final error answer reports nothing here; Outcome reports its status after the transfer.
    if (t.status >= 300) return true;
    total = t.AnnouncedTotal();
    return report(kBeginDownloadData, "", 0, total) && report(kCacheFileNameAvailable, cache.string(), 0, total);
  };
  t.onBlock = [&] { return report(kDownloadingData, "", t.received, total); };

  t.Setup(bare, user, password, settings_);
  curl_easy_setopt(t.curl, CURLOPT_USERAGENT, kLightAgent);
  CURLcode rc = CURLE_OK;
  // A partial cache file is continued; when the server no longer has that part (416), the
  // whole file is fetched again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    t.received = t.offset;
    // Cutting the file to the offset drops anything beyond it, and on the retry (offset 0) empties
    // it.
    if (!t.Truncate(t.offset)) {
      t.failure = std::string("cannot cut the cache file: ") + std::strerror(errno);
      break;
    }
    if (t.offset && !report(kResuming, "", t.offset, 0)) {
      t.Cancel();
      break;
    }
    t.RangeFrom(t.offset);
    rc = t.Perform();
    // Only a 416 on a ranged request, with no callback failure, earns the second, whole-file
    // attempt; any other result ends the loop.
    if (!(t.status == 416 && t.offset != 0 && t.failure.empty())) break;
    t.offset = 0;
  }
  ::close(t.fd);
  lastHeld_ = t.received;
  // `total` is 0 when no length was announced, and then the length is not checked.
  lastError_ = t.Outcome(rc, total);
  if (lastError_.empty() && !report(kEndDownloadData, "", t.received, total)) lastError_ = "cancelled";
  if (!lastError_.empty()) {
    // A cache file holding some bytes is kept, so a later resume can continue it; an empty one is
    // removed.
    if (FileSize(cache) == 0) fs::remove(cache, ec);
    return false;
  }
  // The cache file becomes the destination (copied when it lies on another file system).
  fs::create_directories(file.parent_path(), ec);
  // When the cache file and destination are already the same file, nothing is moved.
  if (fs::equivalent(cache, file, ec)) return true;
  fs::remove(file, ec);
  // rename fails across file systems, and then the file is copied and the cache removed.
  if (::rename(cache.c_str(), file.c_str()) == 0) return true;
  fs::copy_file(cache, file, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    lastError_ = "cannot copy the download to " + file.string() + ": " + ec.message();
    return false;
  }
  fs::remove(cache, ec);
  return true;
}

bool WebDownloader::HttpDownload(const std::string& url, const fs::path& file, const std::string& proxyHost,
                                 const std::string& proxyPort, const std::string& proxyUser,
                                 const std::string& proxyPassword, bool resume, const DownloadProgress& progress,
                                 std::stop_token stop) {
  const script::TMessageTable& messages = script::Messages();
  // A bad proxy fails before any request is sent.
  if (!ValidProxy(proxyHost, proxyPort)) {
    lastError_ = "the proxy server or port is not valid";
    return false;
  }
  std::string bare = url, user, password;
  StripUrlCredentials(bare, user, password);
  auto setup = [&](Transfer& t) {
    t.stop = stop;
    t.Setup(bare, user, password, settings_);
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, kHttpAgent);
    // Both requests use HTTP/1.0, the same agent and Accept line, and the proxy (default port 80).
    curl_easy_setopt(t.curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    t.AddHeader(kHttpAccept);
    if (!proxyHost.empty()) {
      // The proxy credentials are passed as given, even when empty.
      const std::string proxy = "http://" + proxyHost + ":" + (proxyPort.empty() ? "80" : proxyPort);
      curl_easy_setopt(t.curl, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(t.curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
      curl_easy_setopt(t.curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
  };

  std::uint64_t existing = FileSize(file), expected = 0;
  std::string validator;
  {
    // The length first; a failed request is no answer, an error status ends the download.
    Transfer head;
    setup(head);
    curl_easy_setopt(head.curl, CURLOPT_NOBODY, 1L);
    // The result code is ignored: a failed request leaves status 0, which passes both checks below
    // with no expected length. Only the stop request can set `cancelled` here, since no hooks are
    // set.
    head.Perform();
    if (head.cancelled) {
      lastError_ = "cancelled";
      return false;
    }
    if (head.status >= 400) {
      lastError_ = "the server answered with status " + std::to_string(head.status);
      return false;
    }
    // A 3xx head gives neither length nor validator.
    if (head.status < 300 && head.haveLength) expected = head.contentLength;
    // A validator stored for this file by an earlier call takes precedence over the one the HEAD
    // answer gives.
    if (head.status < 300 && !validators_.count(file)) validator = head.Validator();
  }
  if (auto known = validators_.find(file); known != validators_.end()) validator = known->second;
  // The last 2048 bytes of a partial file are always fetched again.
  existing = (resume && existing > 2048) ? existing - 2048 : 0;

  Transfer t;
  setup(t);
  t.packedSize = packedSize_;
  // Sent only when resuming: if the file changed on the server, the answer is a whole 200, and
  // Write restarts the file from byte 0.
  if (existing && !validator.empty()) t.AddHeader("If-Range: " + validator);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  t.fd = OpenForWriting(file, lastError_);
  if (t.fd < 0) return false;
  t.offset = t.received = existing;
  if (!t.Truncate(existing)) {
    lastError_ = std::string("cannot cut the file: ") + std::strerror(errno);
    ::close(t.fd);
    return false;
  }
  t.RangeFrom(existing);
  t.onHeadersDone = [&] {
    // The HEAD answer's length wins. The GET's announced length is used only when HEAD gave none.
    if (t.status < 300 && !expected) expected = t.AnnouncedTotal();
    // A whole answer begins the file again: its validator is the one later resumes send.
    if (t.status == 200 || (t.status == 206 && !validators_.count(file))) {
      const std::string v = t.Validator();
      if (v.empty()) validators_.erase(file);
      else validators_[file] = v;
    }
    return true;
  };
  t.onBlock = [&] {
    return !progress || progress(DownloadPercent(t.received, expected), BytesReceivedText(t.received, expected, messages));
  };
  CURLcode rc = t.Perform();
  ::close(t.fd);
  lastHeld_ = t.received;
  const std::uint64_t announced = t.AnnouncedTotal();
  // The GET's own announced length is checked first, so a file that changed size since the HEAD
  // request is judged by the answer that filled it.
  lastError_ = t.Outcome(rc, announced ? announced : expected);
  return lastError_.empty();
}

}  // namespace wyx::actions
