// The media download thread's work: mirrors in order, the first whole download ends, progress
// through the worker job, the machine's URL functions choosing the downloader.
#include <gtest/gtest.h>

#include <random>

#include "actions/grab_media.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class GrabMediaTest : public ::testing::Test {
 protected:
  GrabMediaTest() {
    std::mt19937 rng(7);
    for (char& c : content_) c = static_cast<char>(rng() & 0xff);
    WriteFile(dir_ / "www" / "block1.7z", content_);
    test::HttpServerOptions options;
    options.root = dir_ / "www";
    server_ = std::make_unique<test::HttpServer>(options);
  }
  void MakeRun(const std::string& machineIni = "") {
    if (!machineIni.empty()) WriteFile(dir_ / "root" / "machine.ini", machineIni);
    root_ = std::make_shared<win::Root>(dir_ / "root");
    run_ = std::make_unique<exec::SetupRun>(exec::Ports{}, root_);
    job_ = std::make_unique<exec::WorkerJob>(run_->variables);
  }
  exec::GrabRequest Request(std::vector<std::string> paths) {
    exec::GrabRequest request;
    request.destination = "C:\\ProgramData\\Cache\\web\\block1.7z";
    for (const auto& p : paths) request.mirrors.push_back(server_->Url(p));
    request.firstLine = "Downloading Web Media: block1";
    return request;
  }
  fs::path Dest() { return *root_->ToHostPath("C:\\ProgramData\\Cache\\web\\block1.7z"); }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const auto& r : server_->Requests())
      if (r.method == "GET") targets.push_back(r.target);
    return targets;
  }

  test::TempDir dir_{"wyxgrab"};
  std::string content_ = std::string(60000, '\0');
  std::unique_ptr<test::HttpServer> server_;
  std::shared_ptr<win::Root> root_;
  std::unique_ptr<exec::SetupRun> run_;
  std::unique_ptr<exec::WorkerJob> job_;
};

TEST_F(GrabMediaTest, FailingMirrorsGiveWayToTheFirstThatDelivers) {
  MakeRun();
  TGrabMedia grab;
  auto request = Request({"/~404/block1.7z", "/~short/block1.7z", "/block1.7z", "/~500/block1.7z"});
  // Junk in the list is one more mirror that fails.
  request.mirrors.insert(request.mirrors.begin(), {"", "not an address", "file:///etc/passwd"});
  ASSERT_TRUE(grab.GrabMedia(run_->Root(), request, *job_, {}));
  EXPECT_EQ(ReadFile(Dest()), content_);
  // The failing ones were tried in order; the one after the success was not.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/~404/block1.7z", "/~short/block1.7z", "/block1.7z"}));
  EXPECT_EQ(run_->variables.GetValue("ZELK_thProgressText"),
            "Downloading Web Media: block1\rFinishing data transfer");
  EXPECT_EQ(run_->variables.GetValue("ZELK_thProgress"), "100");
  EXPECT_EQ(run_->variables.GetValue("ZELK_thMax"), "100");
}

TEST_F(GrabMediaTest, AFailedMirrorsPartialFileGoesOnceAnotherDelivered) {
  MakeRun();
  TGrabMedia grab;
  const auto request = Request({"/~drop/block1.7z", "/block1.7z"});
  const auto cache = root_->ToHostPath(root_->GetSpecialFolder(win::CSIDL_INTERNET_CACHE));
  ASSERT_TRUE(cache);
  DownloadSettings settings;
  settings.cacheFolder = *cache;
  const fs::path partial = WebDownloader(settings).CacheFileOf(request.mirrors[0], Dest());
  ASSERT_TRUE(grab.GrabMedia(run_->Root(), request, *job_, {}));
  EXPECT_EQ(ReadFile(Dest()), content_);
  EXPECT_FALSE(fs::exists(partial)) << partial;
  // Every mirror failing keeps it: the next round may continue it.
  auto failing = Request({"/~drop/block1.7z"});
  EXPECT_FALSE(grab.GrabMedia(run_->Root(), failing, *job_, {}));
  EXPECT_TRUE(fs::exists(partial)) << partial;
}

TEST_F(GrabMediaTest, ABrokenMirrorIsResumedByTheNextOne) {
  MakeRun("[Windows]\nUrlDownload=0\n");
  TGrabMedia grab;
  ASSERT_TRUE(grab.GrabMedia(run_->Root(), Request({"/~drop/block1.7z", "/block1.7z"}), *job_, {}));
  EXPECT_FALSE(grab.LightweightInUse());
  EXPECT_EQ(ReadFile(Dest()), content_);
  std::vector<test::HttpRequestRecord> gets;
  for (const auto& r : server_->Requests())
    if (r.method == "GET") gets.push_back(r);
  ASSERT_EQ(gets.size(), 2u);
  // The second mirror continues 2048 bytes before the end of what the first one delivered.
  ASSERT_EQ(gets[1].range.rfind("bytes=", 0), 0u);
  const size_t from = std::stoul(gets[1].range.substr(6));
  EXPECT_EQ(from, gets[0].bodyBytes - 2048);
  EXPECT_EQ(gets[1].bodyBytes, content_.size() - from);
  EXPECT_EQ(run_->variables.GetValue("ZELK_thProgressText"),
            "Downloading Web Media: block1\r60,000 bytes received, 100% complete");
}

// A mirror that never ends its body (no length given) is cut by the block's packed size.
TEST_F(GrabMediaTest, AnEndlessMirrorIsCutByThePackedSize) {
  MakeRun();
  TGrabMedia grab;
  auto request = Request({"/~endless/block1.7z", "/block1.7z"});
  request.packedSize = content_.size();
  request.held = std::make_shared<std::atomic<std::uint64_t>>(0);
  ASSERT_TRUE(grab.GrabMedia(run_->Root(), request, *job_, {}));
  EXPECT_EQ(ReadFile(Dest()), content_);
  // The endless mirror's file grew past the block's size, up to the ceiling and no further.
  EXPECT_GT(request.held->load(), content_.size());
  EXPECT_LE(request.held->load(), 4 * content_.size() + (1u << 20));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/~endless/block1.7z", "/block1.7z"}));
}

TEST_F(GrabMediaTest, EveryMirrorFailingIsAFailureTracedWithoutCredentials) {
  MakeRun();
  const fs::path trace = dir_ / "trace.log";
  support::RestartTraceLog();
  support::SetLogFileName(trace.string());
  TGrabMedia grab;
  auto request = Request({"/~404/block1.7z", "/~drop/block1.7z"});
  request.mirrors[0].insert(7, "user:hidden@");
  // Shapes libcurl takes and shapes it refuses: none may leave any of its user part behind.
  request.mirrors.push_back("http://user:secret@127.0.0.1:1?f=web1.7zip");
  request.mirrors.push_back("http://user:sec@ret@127.0.0.1:1/x");
  request.mirrors.push_back("user:pw%3Ahid@127.0.0.1:1/y");
  EXPECT_FALSE(grab.GrabMedia(run_->Root(), request, *job_, {}));
  support::SetLogFileName("");
  std::string text;
  for (char c : ReadFile(trace))
    if (c) text += c;
  EXPECT_NE(text.find("Download from " + server_->Url("/~404/block1.7z") + " failed"), std::string::npos) << text;
  EXPECT_NE(text.find("/~drop/block1.7z failed"), std::string::npos) << text;
  EXPECT_NE(text.find("Download from http://127.0.0.1:1/?f=web1.7zip failed"), std::string::npos) << text;
  EXPECT_NE(text.find("Download from http://127.0.0.1:1/x failed"), std::string::npos) << text;
  EXPECT_NE(text.find("Download from 127.0.0.1:1/y failed"), std::string::npos) << text;
  for (const char* secret : {"hidden", "secret", "ret@", "user", "hid"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  support::RestartTraceLog();
}

TEST_F(GrabMediaTest, NothingIsFetchedForAStoppedJobOrWithoutADestination) {
  MakeRun();
  TGrabMedia grab;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(grab.GrabMedia(run_->Root(), Request({"/block1.7z"}), *job_, stop.get_token()));
  auto request = Request({"/block1.7z"});
  request.destination.clear();
  EXPECT_FALSE(grab.GrabMedia(run_->Root(), request, *job_, {}));
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace wyx::actions
