// wyx_http_server: the loopback test server as a program, for whole-program tests and
// benchmarks. Serves until SIGTERM or SIGINT, or until its lifetime has passed.
//
// Usage: wyx_http_server --root DIR --port-file FILE [--port N] [--auth USER:PASSWORD]
//          [--proxy] [--proxy-auth USER:PASSWORD] [--log FILE] [--lifetime SECONDS]
//          [--stall SECONDS]
// The port file receives the port number (decimal, one line) once the server listens; it is
// written under a temporary name and renamed, so a reader never sees half of it. The log gets
// one line per answered request: method, target, status, body bytes, range (TAB-separated).
// The misbehaviours are chosen by the request path (see http_server.h).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "tests/support/http_server.h"

namespace {

int Usage(const std::string& why) {
  std::cerr << "wyx_http_server: " << why << "\n"
            << "usage: wyx_http_server --root DIR --port-file FILE [--port N] [--auth USER:PASSWORD]\n"
               "         [--proxy] [--proxy-auth USER:PASSWORD] [--log FILE] [--lifetime SECONDS]\n"
               "         [--stall SECONDS]\n";
  return 2;
}

bool SplitCredentials(const std::string& text, std::string& user, std::string& password) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  user = text.substr(0, colon);
  password = text.substr(colon + 1);
  return true;
}

bool ToInt(const std::string& text, int& value) {
  try {
    size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size() && value >= 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  wyx::test::HttpServerOptions options;
  std::string portFile, logFile;
  int lifetime = 600;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--proxy") {
      options.proxy = true;
    } else if (!value(v)) {
      return Usage(arg + ": unknown option or missing value");
    } else if (arg == "--root") {
      options.root = v;
    } else if (arg == "--port-file") {
      portFile = v;
    } else if (arg == "--log") {
      logFile = v;
    } else if (arg == "--port") {
      if (!ToInt(v, options.port) || options.port > 65535) return Usage("bad port " + v);
    } else if (arg == "--lifetime") {
      if (!ToInt(v, lifetime) || lifetime == 0) return Usage("bad lifetime " + v);
    } else if (arg == "--stall") {
      if (!ToInt(v, options.stallSeconds)) return Usage("bad stall time " + v);
    } else if (arg == "--auth") {
      if (!SplitCredentials(v, options.user, options.password)) return Usage("--auth wants USER:PASSWORD");
    } else if (arg == "--proxy-auth") {
      if (!SplitCredentials(v, options.proxyUser, options.proxyPassword))
        return Usage("--proxy-auth wants USER:PASSWORD");
    } else {
      return Usage(arg + ": unknown option");
    }
  }
  if (options.root.empty() || portFile.empty()) return Usage("--root and --port-file are required");
  if (!std::filesystem::is_directory(options.root)) return Usage("no folder " + options.root.string());

  // The signals are taken by sigtimedwait below, never by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    // The log outlives the server, whose connections may still write to it while it stops.
    std::mutex logMutex;
    std::ofstream log;
    wyx::test::HttpServer server(options);
    if (!logFile.empty()) {
      log.open(logFile, std::ios::app);
      if (!log) return Usage("cannot open the log " + logFile);
      server.OnRequest([&](const wyx::test::HttpRequestRecord& r) {
        std::lock_guard lock(logMutex);
        log << r.method << '\t' << r.target << '\t' << r.status << '\t' << r.bodyBytes << '\t' << r.range
            << std::endl;
      });
    }
    const std::string temporary = portFile + ".tmp";
    {
      std::ofstream out(temporary, std::ios::trunc);
      out << server.port() << "\n";
      if (!out.flush()) return Usage("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, portFile);
    timespec second{1, 0};
    for (int waited = 0; waited < lifetime; ++waited)
      if (sigtimedwait(&signals, nullptr, &second) > 0) break;
  } catch (const std::exception& e) {
    std::cerr << "wyx_http_server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
