// The web downloaders against the loopback server: what counts as a finished download, resuming,
// credentials and proxies per transfer, the progress texts, cancelling, and the texts' formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "actions/download.h"
#include "engine/script/message_table.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::HttpServerOptions;
using test::ReadFile;
using test::WriteFile;

constexpr size_t kSize = 100000;

std::string Content(size_t size = kSize) {
  std::mt19937 rng(24);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

struct Report {
  int percent;
  std::string text;
};

// A server folder holding "block.bin", a downloader of the chosen path and a recorded progress.
class DownloadTest : public ::testing::Test {
 protected:
  void Start(bool lightweight, HttpServerOptions options = {}) {
    WriteFile(dir_ / "www" / "block.bin", content_);
    options.root = dir_ / "www";
    server_ = std::make_unique<HttpServer>(options);
    DownloadSettings settings;
    settings.urlDownload = lightweight;
    settings.cacheFolder = dir_ / "cache";
    settings.receiveTimeoutMs = 1000;
    settings.lowSpeedSeconds = 2;
    downloader_ = std::make_unique<WebDownloader>(settings);
  }
  bool Get(const std::string& url, bool resume = false, std::string proxyHost = "", std::string proxyPort = "",
           std::string proxyUser = "", std::string proxyPassword = "") {
    reports_.clear();
    return downloader_->DownloadFile(url, Dest(), proxyHost, proxyPort, proxyUser, proxyPassword, resume,
                                     [this](int p, const std::string& t) {
                                       reports_.push_back({p, t});
                                       return true;
                                     });
  }
  fs::path Dest() const { return dir_ / "media" / "block.bin"; }
  std::vector<test::HttpRequestRecord> Gets() const {
    std::vector<test::HttpRequestRecord> gets;
    for (const auto& r : server_->Requests())
      if (r.method == "GET") gets.push_back(r);
    return gets;
  }

  test::TempDir dir_{"wyxdownload"};
  std::string content_ = Content();
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<WebDownloader> downloader_;
  std::vector<Report> reports_;
};

struct OutcomeCase {
  const char* path;
  bool done;
};

// Both paths: only a transfer that ended without error and delivered the announced length is a
// finished download; an error status, a short or broken body is a failure.
class BothPaths : public DownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BothPaths, FinishedOnlyWithTheWholeFile) {
  const OutcomeCase cases[] = {
      {"/block.bin", true},          {"/~redirect/block.bin", true}, {"/~nolength/block.bin", true},
      {"/~norange/block.bin", true}, {"/~404/block.bin", false},     {"/~500/block.bin", false},
      {"/missing.bin", false},       {"/~short/block.bin", false},   {"/~drop/block.bin", false},
  };
  Start(GetParam());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code ec;
    fs::remove(Dest(), ec);
    EXPECT_EQ(Get(server_->Url(c.path)), c.done) << downloader_->LastError();
    if (c.done) {
      EXPECT_EQ(ReadFile(Dest()), content_);
      EXPECT_EQ(downloader_->LastError(), "");
    } else {
      EXPECT_NE(downloader_->LastError(), "");
      // A failed lightweight download never leaves a destination file behind.
      if (GetParam()) {
        EXPECT_FALSE(fs::exists(Dest()));
      }
    }
  }
}

TEST_P(BothPaths, StalledServerEndsWithTheReceiveTimeout) {
  Start(GetParam());
  EXPECT_FALSE(Get(server_->Url("/~stall/block.bin")));
  EXPECT_NE(downloader_->LastError(), "");
}

// A mirror that trickles or never ends its body fails instead of holding the download for ever;
// the endless body is cut at a multiple of the size the caller knows.
TEST_P(BothPaths, TricklingOrEndlessBodyFails) {
  const char* paths[] = {"/~trickle/block.bin", "/~endless/block.bin"};
  Start(GetParam());
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    std::error_code ec;
    fs::remove(Dest(), ec);
    EXPECT_FALSE(downloader_->DownloadFile(server_->Url(path), Dest(), "", "", "", "", false, {}, {}, kSize));
    EXPECT_NE(downloader_->LastError(), "");
    if (GetParam()) {
      EXPECT_FALSE(fs::exists(Dest()));
    }
    EXPECT_LT(downloader_->LastHeld(), std::uint64_t{4} << 20);  // cut long before it runs away
  }
}

TEST_P(BothPaths, CredentialsInTheUrlGoToTheServerButNowhereElse) {
  HttpServerOptions options;
  options.user = "media";
  options.password = "s3cret";
  Start(GetParam(), options);
  std::string url = server_->Url("/block.bin");
  url.insert(7, "media:s3cret@");
  ASSERT_TRUE(Get(url)) << downloader_->LastError();
  EXPECT_EQ(ReadFile(Dest()), content_);
  for (const auto& r : server_->Requests()) {
    EXPECT_EQ(r.authorization, test::BasicAuthorization("media", "s3cret"));
    EXPECT_EQ(r.target.find("s3cret"), std::string::npos);
  }
  for (const auto& r : reports_) EXPECT_EQ(r.text.find("s3cret"), std::string::npos) << r.text;

  std::string wrong = server_->Url("/block.bin");
  wrong.insert(7, "media:wrong@");
  EXPECT_FALSE(Get(wrong));
  EXPECT_EQ(downloader_->LastError().find("wrong"), std::string::npos);
  // The credentials belong to that transfer alone.
  EXPECT_FALSE(Get(server_->Url("/block.bin")));
}

TEST_P(BothPaths, CancelFromTheProgressCallback) {
  Start(GetParam());
  int calls = 0;
  EXPECT_FALSE(downloader_->DownloadFile(server_->Url("/block.bin"), Dest(), "", "", "", "", false,
                                         [&](int, const std::string&) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(downloader_->LastError(), "cancelled");
  if (GetParam()) {
    EXPECT_FALSE(fs::exists(Dest()));
  }
}

TEST_P(BothPaths, StopRequestEndsTheDownload) {
  Start(GetParam());
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(downloader_->DownloadFile(server_->Url("/~stall/block.bin"), Dest(), "", "", "", "", false, {},
                                         stop.get_token()));
}

TEST_P(BothPaths, OnlyWebAddressesAreFetched) {
  Start(GetParam());
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/block.bin", "gopher://127.0.0.1/", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(Get(url));
    EXPECT_FALSE(fs::exists(Dest()));
  }
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_P(BothPaths, ProgressEndsAtTheWholeLength) {
  Start(GetParam());
  ASSERT_TRUE(Get(server_->Url("/block.bin")));
  ASSERT_FALSE(reports_.empty());
  EXPECT_TRUE(std::is_sorted(reports_.begin(), reports_.end(),
                             [](const Report& a, const Report& b) { return a.percent < b.percent; }));
  EXPECT_EQ(reports_.back().percent, 100);
  const bool bytesText = std::any_of(reports_.begin(), reports_.end(), [](const Report& r) {
    return r.text == "100,000 bytes received, 100% complete";
  });
  EXPECT_TRUE(bytesText);
}

TEST_P(BothPaths, WithoutALengthThePercentStaysAtOne) {
  Start(GetParam());
  ASSERT_TRUE(Get(server_->Url("/~nolength/block.bin")));
  bool sawBytes = false;
  for (const auto& r : reports_) {
    EXPECT_EQ(r.percent, 1) << r.text;
    EXPECT_EQ(r.text.find("complete"), std::string::npos) << r.text;
    sawBytes = sawBytes || r.text.find("bytes received") != std::string::npos;
  }
  EXPECT_TRUE(sawBytes);
}

INSTANTIATE_TEST_SUITE_P(Download, BothPaths, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Lightweight" : "HttpClient"; });

// The HTTP client: a partial file is resumed 2048 bytes before its end, the file cut there first.
TEST_F(DownloadTest, HttpClientResumesBeforeThePartialEnd) {
  Start(false);
  std::string partial = content_.substr(0, 10000);
  std::fill(partial.end() - 2048, partial.end(), 'x');  // a torn tail is fetched again
  WriteFile(Dest(), partial);
  ASSERT_TRUE(Get(server_->Url("/block.bin"), true)) << downloader_->LastError();
  EXPECT_EQ(ReadFile(Dest()), content_);
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].range, "bytes=7952-");
  EXPECT_EQ(gets[0].bodyBytes, kSize - 7952);
}

TEST_F(DownloadTest, HttpClientFetchesSmallOrUnwantedPartialsFromTheStart) {
  struct Case {
    size_t existing;
    bool resume;
  } cases[] = {{2048, true}, {100, true}, {10000, false}, {kSize * 2, false}};
  Start(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    WriteFile(Dest(), std::string(c.existing, 'x'));
    server_->ClearRequests();
    ASSERT_TRUE(Get(server_->Url("/block.bin"), c.resume));
    EXPECT_EQ(ReadFile(Dest()), content_);
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].range, "");
  }
}

// A file that changed on the server between the broken transfer and its resume comes whole:
// the resume names the first answer's version, and the server sends the new one entire.
TEST_F(DownloadTest, HttpClientResumeOfAChangedFileTakesTheNewFileWhole) {
  Start(false);
  const std::string url = server_->Url("/~changed/block.bin");
  EXPECT_FALSE(Get(url));
  EXPECT_EQ(downloader_->LastHeld(), kSize / 2);
  ASSERT_TRUE(Get(url, true)) << downloader_->LastError();
  std::string changed = content_;
  for (char& c : changed) c = static_cast<char>(~c);
  EXPECT_EQ(ReadFile(Dest()), changed);
  const auto gets = Gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].ifRange, "");
  EXPECT_EQ(gets[1].ifRange, "\"v1\"");
  EXPECT_NE(gets[1].range, "");
  EXPECT_EQ(gets[1].status, 200);
}

TEST_F(DownloadTest, WholeFileAnswerToARangeStartsAgainFromByteZero) {
  Start(false);
  WriteFile(Dest(), std::string(50000, 'x'));
  ASSERT_TRUE(Get(server_->Url("/~norange/block.bin"), true));
  EXPECT_EQ(ReadFile(Dest()), content_);
  EXPECT_EQ(Gets().at(0).range, "bytes=47952-");
}

TEST_F(DownloadTest, HttpClientAsksForTheLengthFirstAndStopsAtAnErrorStatus) {
  Start(false);
  ASSERT_TRUE(Get(server_->Url("/block.bin")));
  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].userAgent, "Mozilla/3.0 (compatible)");
  EXPECT_EQ(requests[1].httpVersion, "HTTP/1.0");
  server_->ClearRequests();
  EXPECT_FALSE(Get(server_->Url("/~404/block.bin")));
  EXPECT_TRUE(Gets().empty());
}

TEST_F(DownloadTest, HttpClientGoesThroughTheProxyWithItsCredentials) {
  HttpServerOptions options;
  options.proxy = true;
  options.proxyUser = "gate";
  options.proxyPassword = "pw";
  Start(false, options);
  const std::string port = std::to_string(server_->port());
  const std::string url = "http://mirror.invalid/block.bin";
  ASSERT_TRUE(Get(url, false, "127.0.0.1", port, "gate", "pw")) << downloader_->LastError();
  EXPECT_EQ(ReadFile(Dest()), content_);
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].target, url);
  EXPECT_EQ(gets[0].proxyAuthorization, test::BasicAuthorization("gate", "pw"));

  EXPECT_FALSE(Get(url, false, "127.0.0.1", port, "gate", "bad"));
  EXPECT_FALSE(Get(url, false, "127.0.0.1", port + "x", "gate", "pw"));
  EXPECT_FALSE(Get(url, false, "127.0.0.1/evil@", port, "gate", "pw"));
}

// The lightweight downloader: binding-status texts and its cache file.
TEST_F(DownloadTest, LightweightReportsBindingStatusTexts) {
  Start(true);
  ASSERT_TRUE(Get(server_->Url("/block.bin")));
  std::vector<std::string> texts;
  for (const auto& r : reports_) texts.push_back(r.text);
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  EXPECT_EQ(texts.front(), "Locating resource " + host);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Connecting to 127.0.0.1"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Beginning data transfer"), texts.end());
  const std::string cache = downloader_->CacheFileOf(server_->Url("/block.bin"), Dest()).string();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Saving download information " + cache), texts.end());
  EXPECT_EQ(texts.back(), "Finishing data transfer");
  // The cache file became the destination.
  EXPECT_FALSE(fs::exists(cache));
}

TEST_F(DownloadTest, LightweightResumesItsCacheFileAfterABrokenTransfer) {
  Start(true);
  // The cache file is named after the URL: the broken transfer and the resumed one share it.
  const fs::path cache = downloader_->CacheFileOf(server_->Url("/block.bin"), Dest());
  WriteFile(cache, content_.substr(0, 30000));
  ASSERT_TRUE(Get(server_->Url("/block.bin"), true)) << downloader_->LastError();
  EXPECT_EQ(ReadFile(Dest()), content_);
  EXPECT_EQ(Gets().at(0).range, "bytes=30000-");
  EXPECT_EQ(Gets().at(0).bodyBytes, kSize - 30000);
  EXPECT_NE(std::find_if(reports_.begin(), reports_.end(),
                         [](const Report& r) { return r.text == "Resuming broken download"; }),
            reports_.end());
}

TEST_F(DownloadTest, LightweightDropsAnEarlierCacheFileWhenNotResuming) {
  Start(true);
  ASSERT_FALSE(Get(server_->Url("/~drop/block.bin")));
  const fs::path broken = downloader_->CacheFileOf(server_->Url("/~drop/block.bin"), Dest());
  const std::string partial = ReadFile(broken);
  EXPECT_FALSE(partial.empty());
  EXPECT_EQ(partial, content_.substr(0, partial.size()));
  ASSERT_TRUE(Get(server_->Url("/block.bin"), false));
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_EQ(ReadFile(Dest()), content_);
}

TEST_F(DownloadTest, WithoutTheUrlFunctionsTheHttpClientIsUsed) {
  Start(false);
  EXPECT_FALSE(downloader_->LightweightAvailable());
  ASSERT_TRUE(Get(server_->Url("/block.bin"))) << downloader_->LastError();
  EXPECT_EQ(server_->Requests().at(0).method, "HEAD");
}

// Texts and numbers.
TEST(DownloadTexts, FormatThousands) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},           {999, "999"},           {1000, "1,000"},
      {1234567, "1,234,567"}, {-1234, "-1,234"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatThousands(value), text) << value;
}

TEST(DownloadTexts, StripUrlCredentials) {
  struct Case {
    const char *in, *out, *user, *password;
  } cases[] = {
      {"http://user:pass@host/path", "http://host/path", "user", "pass"},
      {"HTTPS://u:p@h:8080/x", "https://h:8080/x", "u", "p"},
      {"http://u:p:q@h/x", "http://h/x", "u", "p:q"},
      {"http://host/path@x:y", "http://host/path@x:y", "", ""},
      {"http://host:8080/a@b", "http://host:8080/a@b", "", ""},
      {"http://user:pass@host", "http://host/", "user", "pass"},
      {"http://user:secret@127.0.0.1:1?f=web1.7zip", "http://127.0.0.1:1/?f=web1.7zip", "user", "secret"},
      {"http://u%40x:p%3Aq@h/a", "http://h/a", "u@x", "p:q"},
      {"http://u:p@[::1]:8080/a", "http://[::1]:8080/a", "u", "p"},
      {"http://:p@h/", "http://h/", "", "p"},
      {"http://h/a?x=u:p@q#f@g", "http://h/a?x=u:p@q#f@g", "", ""},
      // Addresses libcurl refuses still lose the whole user part.
      {"http://user:sec@ret@127.0.0.1:1/x", "http://127.0.0.1:1/x", "user", "sec@ret"},
      {"user:pw@host/x", "host/x", "user", "pw"},
      {"ftp://u:p@h/x", "ftp://h/x", "u", "p"},
  };
  for (const auto& c : cases) {
    std::string url = c.in, user = "old", password = "old";
    StripUrlCredentials(url, user, password);
    EXPECT_EQ(url, c.out) << c.in;
    EXPECT_EQ(user, c.user) << c.in;
    EXPECT_EQ(password, c.password) << c.in;
  }
}

TEST(DownloadTexts, Percent) {
  struct Case {
    std::uint64_t position, maximum;
    int percent;
  } cases[] = {{0, 0, 1},   {5, 0, 1},     {0, 100, 1},           {50, 100, 51},
               {99, 100, 100}, {100, 100, 100}, {200, 100, 100}, {UINT64_MAX / 2, UINT64_MAX, 50}};
  for (const auto& c : cases) EXPECT_EQ(DownloadPercent(c.position, c.maximum), c.percent) << c.position;
}

TEST(DownloadTexts, LightStatusText) {
  const script::TMessageTable messages;
  struct Case {
    int code;
    const char* status;
    std::uint64_t position, maximum;
    const char* text;
  } cases[] = {
      {1, "host", 0, 0, "Locating resource host"},
      {6, "", 0, 0, "Finishing data transfer"},
      {0, "text", 0, 0, "text"},
      {40, "text", 0, 0, "text"},
      {5, "", 1234567, 0, "1,234,567 bytes received"},
      {5, "", 1234567, 2469134, "1,234,567 bytes received, 51% complete"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LightStatusText(c.code, c.status, c.position, c.maximum, messages), c.text) << c.code;
}

}  // namespace
}  // namespace wyx::actions
