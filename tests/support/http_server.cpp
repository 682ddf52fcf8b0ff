// The loopback test server: one accepting thread, one thread per connection, every answer ends
// its connection ("Connection: close"), bodies go out with sendfile.
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace wyx::test {
namespace {

// Cap on the request head: ReadRequest gives up once more than 64 KiB has gathered without the
// blank line that ends it, so a client that never finishes its head cannot grow the buffer
// further.
constexpr size_t kMaxHeader = 64 * 1024;

// Lower-cases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values; header names are stored and compared in this form.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips spaces and tabs from both ends, and also a trailing carriage return; an all-blank input
// gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// Loops because send may take only part of the data; MSG_NOSIGNAL keeps a vanished peer from
// raising SIGPIPE, and an error or zero-byte write returns false with the rest unsent.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reason phrase for the status line and for error bodies; any status not listed, 500 included,
// reads as Internal Server Error.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    default: return "Internal Server Error";
  }
}

struct Request {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  // Linear search returning the first header with exactly this lower-case name; an absent header
  // gives an empty string, which callers treat as not sent.
  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return {};
  }
};

// Reads up to the blank line that ends the head; false on a time-out, a close or junk.
bool ReadRequest(int fd, Request& request) {
  std::string head;
  char buf[4096];
  // Receives in 4 KiB chunks until the blank line shows up; any body bytes read along with the
  // head are dropped by the resize below.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxHeader) return false;
    // recv is bound by the SO_RCVTIMEO that Serve sets, so a silent client ends the read here with
    // n below zero.
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  head.resize(head.find("\r\n\r\n"));
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // The request line needs two distinct spaces, the first and the last: "GET /a HTTP/1.1" gives
  // GET, /a and HTTP/1.1, while a line with a single space makes s2 equal s1 and fails.
  size_t s1 = first.find(' '), s2 = first.rfind(' ');
  if (s1 == std::string::npos || s2 == s1) return false;
  request.method = first.substr(0, s1);
  request.target = first.substr(s1 + 1, s2 - s1 - 1);
  request.version = first.substr(s2 + 1);
  // Headers start after the first CRLF; a head holding only the request line yields no headers.
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string_view line(head.data() + pos, end - pos);
    // Lines without a colon are skipped; names are trimmed and lower-cased, values only trimmed,
    // and duplicates are all kept in order.
    if (size_t colon = line.find(':'); colon != std::string_view::npos)
      request.headers.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
    pos = end + 2;
  }
  return true;
}

// Only "bytes=first-" and "bytes=first-last" are understood; a suffix range such as "bytes=-500"
// fails because the dash is at 0, and non-digits make stoull throw. With size 1000, "bytes=100-"
// gives 100..999 and "bytes=100-5000" is clamped to 100..999; the caller rejects first >= size.
bool ParseRange(std::string_view header, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
  if (header.substr(0, 6) != "bytes=") return false;
  header.remove_prefix(6);
  size_t dash = header.find('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  try {
    first = std::stoull(std::string(header.substr(0, dash)));
    std::string rest(header.substr(dash + 1));
    last = rest.empty() ? size - 1 : std::min<std::uint64_t>(std::stoull(rest), size - 1);
  } catch (...) {
    return false;
  }
  return true;
}

// Value of one hex digit in either case, or -1 for anything else.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes %XX escapes; a '%' without two hex digits after it is kept literally, and '+' stays '+'.
// "/a%20b" becomes "/a b".
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// Builds a Basic credential: base64 of "user:password", three input bytes to four characters, with
// '=' filling the positions of a final group of one or two bytes, so "user:pw" (seven bytes) ends
// in "==".
std::string BasicAuthorization(std::string_view user, std::string_view password) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string in = std::string(user) + ":" + std::string(password), out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Packs up to three bytes into 24 bits; bytes past the end stay zero, and their output
    // positions are replaced by '=' below.
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return "Basic " + out;
}

// State shared by the accepting thread, the connection threads and the public methods; everything
// after the mutex is guarded by it, apart from the atomics.
struct HttpServer::Impl {
  HttpServerOptions options;
  int listenFd = -1;
  int port = 0;
  // Read without the lock by the loops, but set under the mutex in the destructor so waits on
  // stopped cannot miss it.
  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards the fields below
  std::condition_variable stopped;
  std::condition_variable idle;
  // Connections accepted and not yet recorded: Requests() waits for them, so a record is there
  // as soon as its client has its answer.
  int active = 0;
  // Each connection's number in the order it was accepted: one request per connection, so the
  // records read in the order a client sent them, whichever connection's thread ends first.
  std::uint64_t accepted = 0;
  std::vector<std::pair<std::uint64_t, HttpRequestRecord>> requests;  // sorted by that number
  // Copied under the mutex in Publish and run after it is released, on the connection's own
  // thread.
  std::function<void(const HttpRequestRecord&)> onRequest;
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // A list keeps each Connection at a fixed address while finished ones are erased, which the
  // thread lambda relies on since it holds a reference to its own element.
  std::list<Connection> connections;
  std::set<std::string> changedFiles;  // "changed" files whose first version was sent
  std::thread acceptor;

  // Polls with a 100 ms limit so the loop notices stopping within about that time even when no
  // client connects.
  void AcceptLoop() {
    while (!stopping.load()) {
      pollfd p{listenFd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Under the mutex the connection counts as active before its thread exists, so Requests
      // waits for it, and it takes the next order number; finished threads are reaped here too.
      std::lock_guard lock(mutex);
      ++active;
      const std::uint64_t order = accepted++;
      for (auto it = connections.begin(); it != connections.end();) {
        // done is stored as the thread's last step, so joining these returns at once.
        if (it->done.load()) {
          it->thread.join();
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
      Connection& c = connections.emplace_back();
      // The thread owns fd and closes it after Serve, then marks itself done for reaping.
      c.thread = std::thread([this, fd, order, &c] {
        // sendfile to a client that went away raises SIGPIPE in the sending thread: blocked
        // here, it never ends the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Serve(fd, order);
        ::close(fd);
        c.done.store(true);
      });
    }
  }

  // Answers without a file: the body is the reason phrase and a newline for statuses from 400,
  // empty otherwise; HEAD keeps the announced length but sends no body. A failed send is ignored
  // and true is returned so the request is still published.
  bool Answer(int fd, HttpRequestRecord& record, int status, std::string extraHeaders = {}) {
    record.status = status;
    std::string body = status >= 400 ? std::string(Reason(status)) + "\n" : std::string();
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                       "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n";
    if (record.method == "HEAD") body.clear();
    SendAll(fd, head + body);
    return true;
  }

  // Waits until the server stops or the limit passes.
  void Stall() {
    // Holds the connection open for up to stallSeconds; the destructor's notify ends the wait
    // early.
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, std::chrono::seconds(options.stallSeconds), [this] { return stopping.load(); });
  }

  void Serve(int fd, std::uint64_t order) {
    // Both send and receive time-outs are set before reading, so a silent or stuck client holds
    // this thread for at most ioTimeoutSeconds per call.
    timeval tv{options.ioTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Request request;
    HttpRequestRecord record;
    // An unreadable request publishes no record, but active still drops and waiters are woken so
    // Requests is not held up by it.
    if (!ReadRequest(fd, request)) {
      std::lock_guard lock(mutex);
      --active;
      idle.notify_all();
      return;
    }
    record.method = request.method;
    record.target = request.target;
    record.range = request.Header("range");
    record.ifRange = request.Header("if-range");
    record.authorization = request.Header("authorization");
    record.proxyAuthorization = request.Header("proxy-authorization");
    record.userAgent = request.Header("user-agent");
    record.httpVersion = request.version;
    // Handle returns false only after a stall, whose record was already published; publishing
    // twice would store it twice and lower active twice.
    if (Handle(fd, request, record, order)) Publish(record, order);
  }

  void Publish(const HttpRequestRecord& record, std::uint64_t order) {
    std::function<void(const HttpRequestRecord&)> callback;
    {
      std::lock_guard lock(mutex);
      // Inserting after every smaller order keeps the list in accept order: with orders 0 and 2
      // stored, order 1 finishing last still lands between them.
      const auto at = std::upper_bound(requests.begin(), requests.end(), order,
                                       [](std::uint64_t o, const auto& entry) { return o < entry.first; });
      requests.emplace(at, order, record);
      callback = onRequest;
      --active;
    }
    idle.notify_all();
    if (callback) callback(record);
  }

  // Answers the request; false when the record was already published (a stalled answer is
  // recorded before it stalls).
  bool Handle(int fd, const Request& request, HttpRequestRecord& record, std::uint64_t order) {
    std::string target = request.target;
    const bool absolute = Lower(target.substr(0, 7)) == "http://";
    if (absolute) {
      size_t slash = target.find('/', 7);
      target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    // Checks run in this order: proxy form, proxy credential, server credential, then method, so
    // the first failing one decides the status.
    if (options.proxy && !absolute) return Answer(fd, record, 400);
    if (options.proxy && !options.proxyUser.empty() &&
        request.Header("proxy-authorization") != BasicAuthorization(options.proxyUser, options.proxyPassword))
      return Answer(fd, record, 407, "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
    if (!options.user.empty() &&
        request.Header("authorization") != BasicAuthorization(options.user, options.password))
      return Answer(fd, record, 401, "WWW-Authenticate: Basic realm=\"wyx\"\r\n");
    if (request.method != "GET" && request.method != "HEAD") return Answer(fd, record, 405);
    // The query is dropped before decoding, so an escaped '?' in the path survives as part of the
    // name.
    if (size_t q = target.find('?'); q != std::string::npos) target.resize(q);

    bool norange = false, nolength = false, shortBody = false, drop = false, stall = false;
    bool trickle = false, endless = false, changed = false;
    std::string path = PercentDecode(target);
    std::string withoutMode;
    // Leading "/~mode/" segments are peeled one at a time and may stack, so
    // "/~short/~norange/f.bin" sets both and serves "/f.bin"; an unknown mode or a mode segment
    // without a following slash answers 404.
    while (path.rfind("/~", 0) == 0) {
      size_t end = path.find('/', 2);
      if (end == std::string::npos) return Answer(fd, record, 404);
      std::string mode = path.substr(2, end - 2);
      std::string rest = path.substr(end);
      if (mode == "404") return Answer(fd, record, 404);
      if (mode == "500") return Answer(fd, record, 500);
      // The redirect points at the same path with earlier modes kept and this one removed:
      // "/~norange/~redirect/f" gives "Location: /~norange/f".
      if (mode == "redirect") return Answer(fd, record, 302, "Location: " + withoutMode + rest + "\r\n");
      if (mode == "norange") norange = true;
      else if (mode == "nolength") nolength = true;
      else if (mode == "short") shortBody = true;
      else if (mode == "drop") drop = true;
      else if (mode == "stall") stall = true;
      else if (mode == "trickle") trickle = true;
      else if (mode == "endless") endless = true;
      else if (mode == "changed") changed = true;
      else return Answer(fd, record, 404);
      withoutMode += "/~" + mode;
      path = rest;
    }
    // relative_path drops the leading root so the path joins under options.root; any ".."
    // component answers 400.
    const std::filesystem::path relative = std::filesystem::path(path).relative_path();
    for (const auto& part : relative)
      if (part == "..") return Answer(fd, record, 400);
    const std::filesystem::path file = options.root / relative;
    int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Answer(fd, record, 404);
    struct stat st {};
    // Directories and other files that are not regular answer 404.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return Answer(fd, record, 404);
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Without a range the whole file goes out; an empty file has a count of zero.
    std::uint64_t first = 0, last = size ? size - 1 : 0, count = size;
    int status = 200;
    std::string headers = "Accept-Ranges: bytes\r\n";
    // A "changed" file: its first GET is its first version, cut at half; later answers are the
    // second version, and a Range whose If-Range names another version gets the whole file.
    bool secondVersion = false;
    // Under the mutex because connection threads share changedFiles: only a GET marks the file, so
    // a HEAD first still leaves the next GET as the cut first version.
    if (changed) {
      std::lock_guard lock(mutex);
      secondVersion = changedFiles.count(relative.string()) > 0;
      if (!secondVersion && request.method == "GET") changedFiles.insert(relative.string());
      drop = drop || !secondVersion;
    }
    const std::string etag = secondVersion ? "\"v2\"" : "\"v1\"";
    if (changed)
      headers += "ETag: " + etag + "\r\nLast-Modified: " +
                 (secondVersion ? "Tue, 02 Jan 2024 00:00:00 GMT" : "Mon, 01 Jan 2024 00:00:00 GMT") + "\r\n";
    // A range applies unless this is a changed file whose If-Range names a version other than the
    // current one; then the whole file comes back with 200.
    const bool rangeHonoured = !changed || record.ifRange.empty() || record.ifRange == etag;
    if (endless) nolength = true;
    // norange and endless ignore any Range. With size 1000, "bytes=200-299" gives 206, a count of
    // 100 and "Content-Range: bytes 200-299/1000"; an unparsable or out-of-file range answers 416.
    if (!norange && !endless && rangeHonoured && !record.range.empty()) {
      if (!ParseRange(record.range, size, first, last) || first >= size) {
        ::close(in);
        return Answer(fd, record, 416, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
      }
      status = 206;
      count = last - first + 1;
      headers += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                 std::to_string(size) + "\r\n";
    }
    // short announces 1024 bytes more than it sends, so the client sees the connection end before
    // the promised length.
    if (!nolength) headers += "Content-Length: " + std::to_string(shortBody ? count + 1024 : count) + "\r\n";
    record.status = status;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                       "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n" + headers + "\r\n";
    // HEAD, or a head that could not be sent, ends here; either way the caller publishes the
    // record.
    if (!SendAll(fd, head) || request.method == "HEAD") {
      ::close(in);
      return true;
    }
    // drop and stall send half of what was selected: a 206 for 100 bytes sends 50.
    std::uint64_t toSend = (drop || stall) ? count / 2 : count;
    off_t offset = static_cast<off_t>(first);
    // trickle uses a one-byte buffer and waits 100 ms after each byte; every buffered loop also
    // ends once the server is stopping.
    if (secondVersion || trickle || endless) {
      // Through a buffer: the bytes are changed, paced or repeated on their way.
      std::vector<char> buffer(trickle ? 1 : 64 * 1024);
      while ((toSend > 0 || endless) && !stopping.load()) {
        // endless starts over from offset 0 with the whole file each time it runs out; an empty
        // file stops at once.
        if (endless && toSend == 0) {
          if (size == 0) break;
          offset = 0;
          toSend = size;
        }
        ssize_t n = ::pread(in, buffer.data(), std::min<std::uint64_t>(toSend, buffer.size()), offset);
        if (n <= 0) break;
        // The second version inverts every byte, so it differs from the first at each position
        // while keeping the same size.
        if (secondVersion)
          for (ssize_t i = 0; i < n; ++i) buffer[static_cast<size_t>(i)] = static_cast<char>(~buffer[static_cast<size_t>(i)]);
        if (!SendAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n)))) break;
        offset += n;
        toSend -= static_cast<std::uint64_t>(n);
        record.bodyBytes += static_cast<std::uint64_t>(n);
        if (trickle) {
          std::unique_lock lock(mutex);
          if (stopped.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping.load(); })) break;
        }
      }
    } else {
      while (toSend > 0 && !stopping.load()) {
        // sendfile advances offset itself; chunks of at most 1 MiB let the loop check stopping
        // between them.
        ssize_t n = ::sendfile(fd, in, &offset, std::min<std::uint64_t>(toSend, 1 << 20));
        if (n <= 0) break;
        toSend -= static_cast<std::uint64_t>(n);
        record.bodyBytes += static_cast<std::uint64_t>(n);
      }
    }
    ::close(in);
    // Ends the connection in both directions right after the half body, so the client sees an
    // early close.
    if (drop) ::shutdown(fd, SHUT_RDWR);
    if (!stall) return true;
    // A stalled answer is published before its wait so Requests sees it while the connection is
    // still held open.
    Publish(record, order);
    Stall();
    return false;
  }
};

// Listens on loopback at options.port, where 0 lets the system choose; getsockname reads back the
// port actually bound, and any failure closes the socket and throws.
HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test HTTP server: no socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(impl_->options.port));
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error(std::string("test HTTP server: cannot listen: ") + std::strerror(errno));
  }
  impl_->listenFd = fd;
  impl_->port = ntohs(addr.sin_port);
  // The accepting thread starts last, once listenFd and port are set.
  impl_->acceptor = std::thread([this] { impl_->AcceptLoop(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so a thread in Stall or a trickle wait cannot check the predicate and
    // then miss the notify below.
    impl_->stopping.store(true);
  }
  impl_->stopped.notify_all();
  // The acceptor is joined first, so no connection is added while the remaining threads are
  // joined.
  impl_->acceptor.join();
  // Connection threads end within the I/O time-out; the list is no longer changed.
  for (auto& c : impl_->connections) c.thread.join();
  ::close(impl_->listenFd);
}

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::Url(std::string_view path) const {
  // The path is appended unchanged after the port, so it carries its own leading slash.
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void HttpServer::OnRequest(std::function<void(const HttpRequestRecord&)> callback) {
  // Replaced under the mutex that Publish holds while copying it.
  std::lock_guard lock(impl_->mutex);
  impl_->onRequest = std::move(callback);
}

std::vector<HttpRequestRecord> HttpServer::Requests() const {
  std::unique_lock lock(impl_->mutex);
  // Waits up to ioTimeoutSeconds for every accepted connection to be published or dropped, then
  // copies what is there in accept order even if the wait ran out.
  impl_->idle.wait_for(lock, std::chrono::seconds(impl_->options.ioTimeoutSeconds),
                       [this] { return impl_->active == 0; });
  std::vector<HttpRequestRecord> records;
  records.reserve(impl_->requests.size());
  for (const auto& entry : impl_->requests) records.push_back(entry.second);
  return records;
}

void HttpServer::ClearRequests() {
  std::unique_lock lock(impl_->mutex);
  // Waits as Requests does, so a connection still being answered is cleared with the rest rather
  // than recorded afterwards, unless the wait runs out; changedFiles is kept.
  impl_->idle.wait_for(lock, std::chrono::seconds(impl_->options.ioTimeoutSeconds),
                       [this] { return impl_->active == 0; });
  impl_->requests.clear();
}

}  // namespace wyx::test
