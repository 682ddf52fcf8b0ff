// A loopback HTTP server for tests and benchmarks: serves the files of one folder on 127.0.0.1,
// with Range and HEAD, basic authentication, a forward-proxy mode and misbehaving answers chosen
// by the request path. Every wait is bounded in time; the destructor stops it.
//
// Path grammar (the misbehaviours may be stacked, each one once):
//   target  = [ "http://" authority ] { "/~" mode } "/" file-path
//   mode    = "404" | "500"     answer with that status
//           | "norange"         ignore Range: always the whole file with 200
//           | "nolength"        no Content-Length; the end of the body is the connection's end
//           | "short"           announce 1024 bytes more than are sent, then close
//           | "drop"            send half of the body, then close the connection
//           | "stall"           send half of the body, then send nothing until the stall limit
//           | "redirect"        302 to the same target without this mode
//           | "trickle"         send one body byte every 100 ms until the stall limit
//           | "endless"         no Content-Length; the file's bytes again and again, never ending
//           | "changed"         the first GET of the file gets half of it and the connection
//                               closes; from then on the file is another version (every byte
//                               inverted, another ETag and Last-Modified); If-Range is honoured
//   file-path is taken below the root folder; ".." is refused with 400.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::test {

struct HttpServerOptions {
  std::filesystem::path root;  // the folder whose files are served
  int port = 0;                // 0: an ephemeral port
  // Basic authentication is asked for (401) when `user` is not empty.
  std::string user, password;
  // Forward-proxy mode: only absolute request targets ("http://host/path") are answered; the
  // file is served from the root as if fetched from that host. Proxy-Authorization is asked
  // for (407) when `proxyUser` is not empty.
  bool proxy = false;
  std::string proxyUser, proxyPassword;
  int stallSeconds = 30;     // how long a stalled answer keeps its connection at most
  int ioTimeoutSeconds = 10;  // every read and write of a connection
};

// One answered request as the server saw it.
struct HttpRequestRecord {
  std::string method;
  std::string target;  // as sent (absolute in proxy use)
  std::string range;   // the Range header, "" when absent
  std::string ifRange;  // the If-Range header, "" when absent
  std::string authorization, proxyAuthorization, userAgent;
  std::string httpVersion;  // "HTTP/1.0", "HTTP/1.1"
  int status = 0;
  std::uint64_t bodyBytes = 0;  // body bytes written to the client
};

class HttpServer {
 public:
  // Listens at once; throws std::runtime_error when the socket cannot be made.
  explicit HttpServer(HttpServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" + path (path begins with "/").
  std::string Url(std::string_view path) const;
  // Called after each request is answered (on the connection's thread).
  void OnRequest(std::function<void(const HttpRequestRecord&)> callback);
  std::vector<HttpRequestRecord> Requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "Basic " + base64(user ":" password), as a client sends it.
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace wyx::test
