// Download speed of WebDownloader against `curl -o` on the same file from the loopback test
// server (the program wyx_http_server, so that neither client shares a process with it),
// paired: each iteration times both, one after the other, so that both see the same machine
// load. The file is 512 MB (WYX_BENCH_DOWNLOAD_MB changes it). A resumed download is
// checked to transfer only the bytes it lacks (counters, not time).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <thread>

#include "actions/download.h"
#include "tests/support/temp_dir.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCurl(const std::string& url, const fs::path& out) {
  return Wait(Spawn({"curl", "-s", "-f", "-o", out.string(), url}));
}

struct Fixture {
  wyx::test::TempDir dir{"wyxbenchdl"};
  std::uint64_t size = 0;
  pid_t server = -1;
  std::string base;  // "http://127.0.0.1:PORT"
  fs::path log;      // one line per answered request, the body bytes in the fourth field

  Fixture() {
    const char* mb = std::getenv("WYX_BENCH_DOWNLOAD_MB");
    size = static_cast<std::uint64_t>(mb ? std::atoll(mb) : 512) << 20;
    // A random megabyte repeated: incompressible on the way, cheap to make.
    std::string block(1 << 20, '\0');
    std::mt19937 rng(5);
    for (char& c : block) c = static_cast<char>(rng() & 0xff);
    fs::create_directories(dir / "www");
    std::ofstream out(dir / "www" / "media.bin", std::ios::binary);
    for (std::uint64_t done = 0; done < size; done += block.size())
      out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
    out.close();
    const fs::path portFile = dir / "port";
    log = dir / "requests.log";
    server = Spawn({WYX_HTTP_SERVER, "--root", (dir / "www").string(), "--port-file", portFile.string(), "--log",
                    log.string(), "--lifetime", "3600"});
    for (int i = 0; i < 200 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(portFile);
    std::string port;
    std::getline(in, port);
    base = "http://127.0.0.1:" + port;
  }
  ~Fixture() {
    if (server > 0) kill(server, SIGTERM);
    Wait(server);
  }
  std::string Url(const std::string& path) const { return base + path; }
  // The body bytes logged since `from` lines.
  std::uint64_t BodyBytesSince(size_t from) const {
    std::ifstream in(log);
    std::string line;
    std::uint64_t bytes = 0;
    for (size_t n = 0; std::getline(in, line); ++n) {
      if (n < from) continue;
      size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      if (c != std::string::npos) bytes += std::stoull(line.substr(c + 1, line.find('\t', c + 1) - c - 1));
    }
    return bytes;
  }
  size_t LogLines() const {
    std::ifstream in(log);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) ++n;
    return n;
  }
  // The server logs a request once it has answered it, which may be after its client is done.
  void WaitForLines(size_t lines) const {
    for (int i = 0; i < 250 && LogLines() < lines; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Argument 1: the lightweight downloader; 0: the HTTP client.
void BM_DownloadVsCurl(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string url = f.Url("/media.bin");
  const fs::path ours = f.dir / "out" / "media.bin", theirs = f.dir / "out" / "curl.bin";
  wyx::actions::DownloadSettings settings;
  settings.urlDownload = state.range(0) == 1;
  double wyxTotal = 0, curlTotal = 0;
  int pair = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(ours, ec);
    fs::remove(theirs, ec);
    wyx::actions::WebDownloader downloader(settings);
    bool ok = false;
    int rc = -1;
    double wyxSeconds = 0, curlSeconds = 0;
    auto ourRun = [&] {
      auto t0 = std::chrono::steady_clock::now();
      ok = downloader.DownloadFile(url, ours, "", "", "", "", false, [](int, const std::string&) { return true; });
      wyxSeconds = Seconds(std::chrono::steady_clock::now() - t0);
    };
    auto curlRun = [&] {
      auto t0 = std::chrono::steady_clock::now();
      rc = RunCurl(url, theirs);
      curlSeconds = Seconds(std::chrono::steady_clock::now() - t0);
    };
    // The order alternates, so that neither side always runs behind the other's write-back.
    if (pair++ % 2 == 0) {
      ourRun();
      curlRun();
    } else {
      curlRun();
      ourRun();
    }
    if (!ok || rc != 0 || fs::file_size(ours) != f.size || fs::file_size(theirs) != f.size) {
      state.SkipWithError("a download failed");
      break;
    }
    wyxTotal += wyxSeconds;
    curlTotal += curlSeconds;
    state.SetIterationTime(wyxSeconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
  if (wyxTotal > 0) {
    state.counters["wyx_MBps"] = static_cast<double>(state.iterations() * f.size) / wyxTotal / (1 << 20);
    state.counters["curl_MBps"] = static_cast<double>(state.iterations() * f.size) / curlTotal / (1 << 20);
    // Throughput of ours over curl's: the aim is 0.9 or more.
    state.counters["throughput_ratio"] = curlTotal / wyxTotal;
  }
  std::error_code ec;
  fs::remove(ours, ec);
  fs::remove(theirs, ec);
}
BENCHMARK(BM_DownloadVsCurl)->Arg(1)->Arg(0)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// A download broken half-way, then resumed: the bytes the server sent for the resume against the
// bytes the file lacked (the HTTP client fetches 2048 bytes again; the cache file none).
void BM_ResumeSendsOnlyTheMissingBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  const fs::path out = f.dir / "resume" / "media.bin";
  wyx::actions::DownloadSettings settings;
  settings.urlDownload = state.range(0) == 1;
  settings.cacheFolder = f.dir / "resume";
  double sent = 0, missing = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(f.dir / "resume", ec);
    wyx::actions::WebDownloader downloader(settings);
    // A request of the lightweight downloader is one log line, one of the HTTP client two.
    const size_t perDownload = settings.urlDownload ? 1 : 2;
    const size_t start = f.LogLines();
    const std::string broken = f.Url("/~drop/media.bin"), url = f.Url("/media.bin");
    downloader.DownloadFile(broken, out, "", "", "", "", false, {});
    // The lightweight downloader's partial data lies in the cache file of the URL it resumes.
    const fs::path partial = settings.urlDownload ? downloader.CacheFileOf(url, out) : out;
    if (settings.urlDownload) fs::rename(downloader.CacheFileOf(broken, out), partial, ec);
    const std::uint64_t have = fs::exists(partial) ? fs::file_size(partial) : 0;
    f.WaitForLines(start + perDownload);
    const size_t before = start + perDownload;
    state.ResumeTiming();
    const bool ok = downloader.DownloadFile(url, out, "", "", "", "", true, {});
    state.PauseTiming();
    f.WaitForLines(before + perDownload);
    const std::uint64_t body = f.BodyBytesSince(before);
    if (!ok || fs::file_size(out) != f.size) {
      state.SkipWithError("the resumed download failed");
      break;
    }
    sent += static_cast<double>(body);
    missing += static_cast<double>(f.size - have);
    state.ResumeTiming();
  }
  state.counters["sent_bytes"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
  state.counters["missing_bytes"] = benchmark::Counter(missing, benchmark::Counter::kAvgIterations);
  state.counters["extra_bytes"] = benchmark::Counter(sent - missing, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(f.dir / "resume", ec);
}
BENCHMARK(BM_ResumeSendsOnlyTheMissingBytes)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
