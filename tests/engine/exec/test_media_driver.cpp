// The media acquisition driver with fakes of the download port and the retry forms: blocks
// downloaded, taken from beside the setup or copied from the local data folder, the block marker,
// the retry forms and their answers, the bound on retry rounds, the abort rules, cancels, and
// the command "Web Media Block".
#include <gtest/gtest.h>

#include <deque>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/exec/services/media_driver.h"
#include "engine/exec/run/worker_wait.h"
#include "media_fixture.h"

namespace wyx::exec::testing {
namespace {

namespace fs = std::filesystem;

// Serves downloads from host files: each GrabMedia takes the next planned answer ("ok" copies
// the served file to the destination, "wait" runs until stopped, "more" fails holding more bytes
// than the round before, anything else fails). With no plan left it succeeds.
class FakeDownloads : public DownloadPort {
 public:
  // Each call takes its plan step and records the request under the mutex, so a step is never
  // consumed twice and requests stay in call order. It then reports 50 of 100. A stop request or
  // any step other than "ok" returns false before copying, so a stopped "ok" also fails.
  bool GrabMedia(win::Root&, const GrabRequest& request, WorkerJob& job, std::stop_token stop) override {
    std::string step = "ok";
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      if (!plan.empty()) {
        step = plan.front();
        plan.pop_front();
      }
    }
    job.Report(request.firstLine + "\r50%", 50, 100, 0);
    // heldSoFar is raised before the multiply, so successive "more" rounds store 1000, 2000, 3000
    // and so on. Each round therefore holds more than the one before. Nothing is stored when the
    // request carries no held counter.
    if (step == "more" && request.held) request.held->store(++heldSoFar * 1000);
    // "wait": a transfer that goes on until it is stopped.
    while (step == "wait" && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (stop.stop_requested() || step != "ok") return false;
    std::error_code ec;
    // The error_code form turns a failed copy into a false return instead of an exception; an
    // existing destination is overwritten.
    fs::copy_file(served, destinationHost(request.destination), fs::copy_options::overwrite_existing, ec);
    return !ec;
  }
  // The tests show this choosing the retry form: true leads to RetryDownloadEx ("ex"), false to
  // the proxy form.
  bool LightweightInUse() override { return lightweight; }

  std::mutex mutex;
  std::deque<std::string> plan;
  // A copy of every request the driver made, read by the tests to count rounds and check resume,
  // size and proxy fields.
  std::vector<GrabRequest> requests;
  // Tests reset this between cases so the held counts start again at 1000.
  std::uint64_t heldSoFar = 0;
  fs::path served;
  bool lightweight = true;
  // Maps the Windows destination path of a request to its host path; the fixture sets it in SetUp.
  std::function<fs::path(const std::string&)> destinationHost;
};

// Records each form shown in calls and returns scripted answers, while setting the out-parameters
// to fixed values.
class FakeRetryForms : public RetryForms {
 public:
  int RetryDownloadEx(ui::WindowHandle, bool& resume) override {
    // The resume choice handed back comes from exResume; with no scripted answer the form returns
    // 2, which the failure tests show as giving up.
    calls.push_back("ex");
    resume = exResume;
    return Next(exAnswers, 2);
  }
  int RetryDownload(ui::WindowHandle, std::string& server, std::string& port, std::string& user,
                    std::string& password) override {
    // Records the settings the driver passed in, so "proxy:::" means server, port and user all
    // arrived empty.
    calls.push_back("proxy:" + server + ":" + port + ":" + user);
    // These fixed settings are what the proxy test expects to find on the next download request.
    server = "proxy.example";
    port = "3128";
    user = "u";
    password = "p";
    return Next(proxyAnswers, 7);
  }
  int RetryExtract(ui::WindowHandle, bool& download) override {
    calls.push_back("extract");
    // The download choice comes from extractDownload: true asks for a fresh copy, false extracts
    // the same download again.
    download = extractDownload;
    return Next(extractAnswers, 2);
  }
  // The last scripted answer is never popped, so {1} answers 1 for ever and {1, 2} answers 1, then
  // 2 every time after. An empty deque yields otherwise.
  static int Next(std::deque<int>& answers, int otherwise) {
    if (answers.empty()) return otherwise;
    const int a = answers.front();
    if (answers.size() > 1) answers.pop_front();
    return a;
  }
  std::vector<std::string> calls;
  std::deque<int> exAnswers, proxyAnswers, extractAnswers;
  bool exResume = true, extractDownload = true;
};

constexpr const char* kData = "C:\\Cache\\{11111111-2222-3333-4444-555555555555}\\";

class MediaDriverTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    downloads = std::make_shared<FakeDownloads>();
    forms = std::make_shared<FakeRetryForms>();
    Ports p = TestPorts();
    p.downloads = downloads;
    p.retryForms = forms;
    Fresh(p);
    // Set after Fresh, and it captures this, so paths resolve through the fixture's Host for as
    // long as the fixture lives.
    downloads->destinationHost = [this](const std::string& w) { return Host(w); };
    Make7z("C:\\Server\\WEB1.7zip", {{"WEB1/bin/app.exe", "app"}, {"WEB1/readme.txt", "readme"}});
    downloads->served = Host("C:\\Server\\WEB1.7zip");
    ScriptBuilder b;
    // The mirror text holds a CRLF, a line of spaces and a trailing space. The first test expects
    // just the two trimmed mirrors.
    b.Line("Web Media Block", {"WEB1", "http://one.example/WEB1.7zip\r\n  \r\nhttp://two.example/WEB1.7zip "});
    b.Line("Install Files", {});
    b.Line("Install Files", {});
    Engine().Script = b.Build();
    // Mode 2 is the one in which lines fetch media; OutsideWebModeLinesFetchNothing sets 1 and
    // sees no download.
    Engine().Script.RunMode = 2;
    Engine().Script.RevisionCode = kRevision;
    Engine().Script.LineMedia = {"", "WEB1\\", "WEB1\\"};
    Engine().DataFolder = kData;
    // EXEDIR is where an archive beside the setup is looked for; ABORTONERROR is FALSE unless a
    // test sets it.
    Vars().SetVariable("EXEDIR", "C:\\Setup\\");
    Vars().SetVariable("ABORTONERROR", "FALSE");
  }
  void Line(std::size_t i) {
    // Runs line i by looking up its command name in the command table.
    CommandContext c(TheRun(), lines_, i);
    (*Commands().Find(Engine().Script.CommandNames[i]))(c);
  }
  // The block named by line 0, fetched for line 1; the message of a MediaFetchError or "".
  std::string Fetch(const std::string& block = "WEB1\\") {
    Line(0);
    CommandContext c(TheRun(), lines_, 1);
    try {
      EXPECT_TRUE(FetchMedia(c, block));
    } catch (const MediaFetchError& e) {
      return e.what();
    }
    return {};
  }
  std::string D(const std::string& rel) { return std::string(kData) + rel; }

  std::shared_ptr<FakeDownloads> downloads;
  std::shared_ptr<FakeRetryForms> forms;
};

TEST_F(MediaDriverTest, WebMediaBlockNamesTheBlockItsMirrorsAndItsPassword) {
  // Passwords come as name and scrambled-password pairs. "web1" matches block WEB1 despite the
  // case and gives "s3cret". With no WEB1 pair, the password paired with "offline" is used.
  Engine().Script.MediaPasswords = {"offline", script::ScrambleMediaPassword("fallback"), "web1",
                                    script::ScrambleMediaPassword("s3cret")};
  Line(0);
  const MediaDriverState& ms = MediaState(TheRun());
  // The archive path is the data folder, then the block name, then ".7zip".
  EXPECT_EQ(ms.archivePath, D("WEB1.7zip"));
  EXPECT_EQ(ms.mirrors, (std::vector<std::string>{"http://one.example/WEB1.7zip", "http://two.example/WEB1.7zip"}));
  EXPECT_EQ(ms.password, "s3cret");
  Engine().Script.MediaPasswords = {"offline", script::ScrambleMediaPassword("fallback")};
  Line(0);
  EXPECT_EQ(MediaState(TheRun()).password, "fallback");
  EXPECT_TRUE(downloads->requests.empty());  // the command itself downloads nothing
}

// The first fetch downloads, extracts, writes a marker file named by the revision code into the
// block folder, and deletes the archive. The second fetch finds that marker and neither downloads
// nor asks.
TEST_F(MediaDriverTest, ADownloadedBlockIsExtractedMarkedAndNotFetchedAgain) {
  EXPECT_EQ(Fetch(), "");
  ASSERT_EQ(downloads->requests.size(), 1u);
  const GrabRequest& r = downloads->requests[0];
  EXPECT_EQ(r.destination, D("WEB1.7zip"));
  EXPECT_EQ(r.mirrors.size(), 2u);
  EXPECT_TRUE(r.resume);
  EXPECT_EQ(r.firstLine, "Downloading Web Media: WEB1");
  EXPECT_EQ(ReadWin(D("WEB1\\bin\\app.exe")), "app");
  EXPECT_TRUE(Exists(D("WEB1\\") + kRevision));
  EXPECT_FALSE(Exists(D("WEB1.7zip")));  // the download is gone once extracted
  EXPECT_FALSE(Engine().ThreadProgressActive);

  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(downloads->requests.size(), 1u);
  EXPECT_TRUE(forms->calls.empty());
}

// The packed size a setup builder gives as parameter 3 reaches the download; anything but a
// plain byte count gives none.
TEST_F(MediaDriverTest, TheBlocksPackedSizeGoesWithTheDownload) {
  // Only plain decimal digits give a size; "0", a sign, a "$" or a unit all give 0, and
  // 99999999999 passes, so the size is not limited to 32 bits.
  const std::pair<const char*, std::uint64_t> cases[] = {{"", 0}, {"123456", 123456}, {"0", 0}, {"-5", 0},
                                                         {"$10", 0}, {"12kB", 0}, {"99999999999", 99999999999}};
  for (const auto& [text, size] : cases) {
    SCOPED_TRACE(text);
    ScriptBuilder b;
    b.Line("Web Media Block", {"WEB1", "http://one.example/WEB1.7zip", text});
    b.Line("Install Files", {});
    Engine().Script = b.Build();
    Engine().Script.RunMode = 2;
    Engine().Script.RevisionCode = kRevision;
    Engine().Script.LineMedia = {"", "WEB1\\"};
    Engine().DataFolder = kData;
    // Clearing requests and removing the extracted block makes every case download again instead
    // of finding the marker.
    downloads->requests.clear();
    std::filesystem::remove_all(Host(D("WEB1")));
    EXPECT_EQ(Fetch(), "");
    ASSERT_EQ(downloads->requests.size(), 1u);
    EXPECT_EQ(downloads->requests[0].packedSize, size);
  }
}

// A marker of another revision leaves the block incomplete. The folder's old contents are removed
// before the fresh extraction.
TEST_F(MediaDriverTest, AMarkerOfAnotherRevisionDoesNotCount) {
  WriteWin(D("WEB1\\stale.txt"), "stale");
  WriteWin(D("WEB1\\{99999999-2222-3333-4444-555555555555}"), "");
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(downloads->requests.size(), 1u);
  EXPECT_FALSE(Exists(D("WEB1\\stale.txt")));
  EXPECT_EQ(ReadWin(D("WEB1\\readme.txt")), "readme");
}

// An archive in EXEDIR is extracted without any download and is left where it lay.
TEST_F(MediaDriverTest, AnArchiveBesideTheSetupIsUsedAndKept) {
  fs::create_directories(Host("C:\\Setup"));
  fs::copy_file(downloads->served, Host("C:\\Setup\\WEB1.7zip"));
  EXPECT_EQ(Fetch(), "");
  EXPECT_TRUE(downloads->requests.empty());
  EXPECT_TRUE(Exists("C:\\Setup\\WEB1.7zip"));
  EXPECT_EQ(ReadWin(D("WEB1\\bin\\app.exe")), "app");
}

// The archive under SFXPATH cannot be extracted. Answer 1 with the download choice set fetches a
// new copy, not a resumed one, and the broken local file is not deleted.
TEST_F(MediaDriverTest, ABrokenLocalArchiveIsNotTakenAgainOnceAFreshCopyIsAskedFor) {
  WriteWin("C:\\Sfx\\WEB1.7zip", "not an archive");
  Vars().SetVariable("SFXPATH", "C:\\Sfx\\");
  forms->extractAnswers = {1};
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(forms->calls, (std::vector<std::string>{"extract"}));
  ASSERT_EQ(downloads->requests.size(), 1u);
  EXPECT_FALSE(downloads->requests[0].resume);  // a fresh copy, not a resume
  EXPECT_TRUE(Exists("C:\\Sfx\\WEB1.7zip"));
  EXPECT_EQ(ReadWin(D("WEB1\\readme.txt")), "readme");
}

// Answer 1 retries, and the resume choice from the form (false here) is carried into the next
// request.
TEST_F(MediaDriverTest, AFailedDownloadAsksAndTriesAgainWithTheResumeChoice) {
  downloads->plan = {"fail", "ok"};
  forms->exAnswers = {1};
  forms->exResume = false;
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(forms->calls, (std::vector<std::string>{"ex"}));
  ASSERT_EQ(downloads->requests.size(), 2u);
  EXPECT_FALSE(downloads->requests[1].resume);
}

// With the other client the proxy form is shown; answer 6 retries with the settings it returned.
TEST_F(MediaDriverTest, TheOtherClientAsksForProxySettingsAndUsesThem) {
  downloads->lightweight = false;
  downloads->plan = {"fail", "ok"};
  forms->proxyAnswers = {6};
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(forms->calls, (std::vector<std::string>{"proxy:::"}));
  ASSERT_EQ(downloads->requests.size(), 2u);
  EXPECT_EQ(downloads->requests[1].proxyHost, "proxy.example");
  EXPECT_EQ(downloads->requests[1].proxyPort, "3128");
  EXPECT_EQ(downloads->requests[1].proxyPassword, "p");
}

// All four combinations end in the same message. A silent run shows no form; otherwise the default
// answers (2 for the ex form, 7 for the proxy form) give up after one form.
TEST_F(MediaDriverTest, GivingUpOrASilentRunRaisesTheDownloadFailure) {
  const struct {
    bool silent, lightweight;
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const auto& k : cases) {
    forms->calls.clear();
    downloads->requests.clear();
    downloads->plan = {"fail"};
    downloads->lightweight = k.lightweight;
    Engine().SilentMode = k.silent;
    EXPECT_EQ(Fetch(), "Unable to download installation data from the web") << k.silent << k.lightweight;
    EXPECT_EQ(forms->calls.size(), k.silent ? 0u : 1u);
    EXPECT_FALSE(Exists(D("WEB1\\") + kRevision));
  }
}

// Answer 1 repeats for ever, yet the forms stop at kMaxMediaRetryRounds. Requests are one more,
// because the first attempt comes before any form.
TEST_F(MediaDriverTest, RetryFormsThatAlwaysGoOnAreAnsweredOnlySoOften) {
  downloads->plan.assign(100, "fail");
  forms->exAnswers = {1};  // as a form that answers by itself after its time-out
  EXPECT_EQ(Fetch(), "Unable to download installation data from the web");
  EXPECT_EQ(forms->calls.size(), std::size_t(kMaxMediaRetryRounds));
  EXPECT_EQ(downloads->requests.size(), std::size_t(kMaxMediaRetryRounds) + 1);
}

// Rounds that bring more of the file do not count against the bound: a mirror that breaks off
// more often than the bound while each round fetches more is completed, and rounds that bring
// nothing new are still bounded.
TEST_F(MediaDriverTest, OnlyRoundsWithoutProgressCountAgainstTheBound) {
  struct Case {
    std::vector<std::string> plan;
    bool done;
    size_t requests;
  };
  // With bound B, progressing is 2B "more" rounds and stuck adds B + 5 "fail" rounds after them.
  // Stuck expects 2B + B + 1 requests: the progressing rounds count nothing, then the first
  // failure plus B retries. Progressing expects 2B + 1, the last request finding the plan empty
  // and succeeding.
  std::vector<std::string> progressing(kMaxMediaRetryRounds * 2, "more");
  std::vector<std::string> stuck = progressing;
  stuck.resize(stuck.size() + kMaxMediaRetryRounds + 5, "fail");
  // The failing case first: the completed block would not be fetched again.
  const Case cases[] = {
      {stuck, false, progressing.size() + kMaxMediaRetryRounds + 1},
      {progressing, true, progressing.size() + 1},
  };
  // Kept as the last answer, so every form retries and only the driver's bound can end a case.
  forms->exAnswers = {1};
  for (const auto& k : cases) {
    downloads->requests.clear();
    // Without this reset the second case's "more" rounds would continue from the first case's
    // counts.
    downloads->heldSoFar = 0;
    downloads->plan.assign(k.plan.begin(), k.plan.end());
    EXPECT_EQ(Fetch(), k.done ? "" : "Unable to download installation data from the web");
    EXPECT_EQ(downloads->requests.size(), k.requests);
  }
}

TEST_F(MediaDriverTest, AWrongPasswordIsRetriedTenTimesBeforeTheFormAsks) {
  // The archive is encrypted with the password "Right", headers included, while the script
  // supplies "Wrong".
  Make7z("C:\\Server\\WEB1.7zip", {{"WEB1/x.txt", "x"}}, "-pRight -mhe=on");
  Engine().Script.MediaPasswords = {"WEB1", script::ScrambleMediaPassword("Wrong")};
  // Answer 2 gives up after the single extract form; the run's cancel flag is then set.
  forms->extractAnswers = {2};
  EXPECT_EQ(Fetch(), "Unable to extract installation data downloaded from the web");
  EXPECT_EQ(forms->calls, (std::vector<std::string>{"extract"}));
  EXPECT_EQ(Var("ZELK_IsCancelled"), "TRUE");
  // Ten failures may be a file joined from two versions (a broken encrypted archive reads as a
  // wrong password): the download goes, and a later attempt fetches it whole.
  EXPECT_FALSE(Exists(D("WEB1.7zip")));
  EXPECT_FALSE(Exists(D("WEB1")));
}

// With the download choice false, answer 1 extracts the same file again, and answer 2 then gives
// up: two forms, one download.
TEST_F(MediaDriverTest, ExtractingAgainUsesTheSameDownload) {
  Make7z("C:\\Server\\WEB1.7zip", {{"WEB1/x.txt", "x"}}, "-pRight -mhe=on");
  Engine().Script.MediaPasswords = {"WEB1", script::ScrambleMediaPassword("Wrong")};
  forms->extractDownload = false;
  forms->extractAnswers = {1, 2};
  EXPECT_EQ(Fetch(), "Unable to extract installation data downloaded from the web");
  EXPECT_EQ(forms->calls.size(), 2u);
  EXPECT_EQ(downloads->requests.size(), 1u);
}

TEST_F(MediaDriverTest, ACancelledExtractionNeverShowsTheRetryForm) {
  fs::create_directories(Host("C:\\Setup"));
  fs::copy_file(downloads->served, Host("C:\\Setup\\WEB1.7zip"));
  // A cancel already set makes the extraction fail with no form and no marker.
  Vars().SetVariable("ZELK_IsCancelled", "TRUE");
  EXPECT_EQ(Fetch(), "Unable to extract installation data downloaded from the web");
  EXPECT_TRUE(forms->calls.empty());
  EXPECT_FALSE(Exists(D("WEB1\\") + kRevision));
}

// The "wait" download runs until the cancel stops it, and the ex form appears. Answer 1 goes on,
// clears the cancel flag, and the next request finds the plan empty and succeeds.
TEST_F(MediaDriverTest, ACancelledDownloadAsksAndGoingOnWithdrawsTheCancel) {
  Vars().SetVariable("ZELK_IsCancelled", "TRUE");
  downloads->plan = {"wait"};
  forms->exAnswers = {1};
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(forms->calls, (std::vector<std::string>{"ex"}));
  EXPECT_EQ(Var("ZELK_IsCancelled"), "FALSE");
  EXPECT_EQ(ReadWin(D("WEB1\\readme.txt")), "readme");
}

// The offline tree is copied into the OFFLINE block folder. The merge-module files land directly
// in the data folder, and the block gets its marker without any download.
TEST_F(MediaDriverTest, TheOfflineBlockIsCopiedFromTheLocalDataFolder) {
  TheRun().productRun.LocalMediaFolder = "C:\\Setup\\data\\";
  WriteWin("C:\\Setup\\data\\offline\\app\\main.exe", "main");
  WriteWin("C:\\Setup\\data\\mergemod\\crt.dll", "crt");
  EXPECT_EQ(Fetch("OFFLINE\\"), "");
  EXPECT_EQ(ReadWin(D("OFFLINE\\app\\main.exe")), "main");
  EXPECT_EQ(ReadWin(D("crt.dll")), "crt");
  EXPECT_TRUE(Exists(D("OFFLINE\\") + kRevision));
  EXPECT_TRUE(downloads->requests.empty());
}

// Setting ALLUSERS moves the data folder to the shared cache under the revision code. The block
// fetched earlier moves along with it, so no second download happens.
TEST_F(MediaDriverTest, TheDataFolderFollowsTheCacheAndEarlierBlocksMoveWithIt) {
  EXPECT_EQ(Fetch(), "");
  Vars().SetVariable("ALLUSERS", "TRUE");
  EXPECT_EQ(Fetch(), "");
  const std::string all = std::string("C:\\AllCache\\") + kRevision + "\\";
  EXPECT_EQ(Engine().DataFolder, all);
  EXPECT_EQ(TheRun().productRun.MediaRoot, all);
  EXPECT_EQ(ReadWin(all + "WEB1\\bin\\app.exe"), "app");
  EXPECT_FALSE(Exists(D("WEB1")));
  EXPECT_EQ(downloads->requests.size(), 1u);  // the moved block is complete
}

// With REMOVE set the fetch returns at once and downloads nothing.
TEST_F(MediaDriverTest, RemovalNeedsNoMedia) {
  Vars().SetVariable("REMOVE", "TRUE");
  EXPECT_EQ(Fetch(), "");
  EXPECT_TRUE(downloads->requests.empty());
}

// --- the per-line fetch and the abort rules ---

TEST_F(MediaDriverTest, AFailedLineFetchShowsWhySetsTheAbortFlagAndLaterLinesFetchNothing) {
  // Not silent, so the failure appears in one message box and sets ABORTEDONERROR without ending
  // the run. A later line's fetch then returns true with no new request and no second box.
  downloads->plan = {"fail"};
  Line(0);
  {
    CommandContext c(TheRun(), lines_, 1);
    TheRun().ports.media->MakeLineMediaAvailable(c);
  }
  ASSERT_EQ(fakes_.message_box->calls.size(), 1u);
  EXPECT_EQ(fakes_.message_box->calls[0].text, "Unable to download installation data from the web");
  EXPECT_EQ(Var("ABORTEDONERROR"), "TRUE");
  EXPECT_FALSE(lines_.endRequested);
  {
    CommandContext c(TheRun(), lines_, 2);
    EXPECT_TRUE(TheRun().ports.media->MakeMediaAvailable(c, "WEB1\\"));
  }
  EXPECT_EQ(downloads->requests.size(), 1u);
  EXPECT_EQ(fakes_.message_box->calls.size(), 1u);
}

TEST_F(MediaDriverTest, ASilentRunShowsNoBoxButTellsLastErrorAndFollowsTheAbortRule) {
  // Each pass resets the abort flags, the end request and the plan, so the two cases do not affect
  // each other.
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    Engine().SilentMode = true;
    Vars().SetVariable("ABORTONERROR", abort ? "TRUE" : "FALSE");
    Vars().SetVariable("ABORTEDONERROR", "FALSE");
    lines_.endRequested = false;
    downloads->plan = {"fail"};
    Line(0);
    CommandContext c(TheRun(), lines_, 1);
    // With ABORTONERROR the fetch returns false and ends the run, leaving ABORTEDONERROR FALSE.
    // Without it, the fetch returns true and sets ABORTEDONERROR.
    EXPECT_EQ(TheRun().ports.media->MakeMediaAvailable(c, "WEB1\\"), !abort);
    EXPECT_TRUE(fakes_.message_box->calls.empty());
    EXPECT_EQ(Var("LASTERROR"), "Unable to download installation data from the web");
    EXPECT_EQ(lines_.endRequested, abort);
    EXPECT_EQ(Var("ABORTEDONERROR"), abort ? "FALSE" : "TRUE");
  }
}

TEST_F(MediaDriverTest, WithAbortOnErrorAFailedLineFetchEndsTheRun) {
  Engine().SilentMode = true;
  Vars().SetVariable("ABORTONERROR", "TRUE");
  downloads->plan = {"fail"};
  Line(0);
  CommandContext c(TheRun(), lines_, 1);
  EXPECT_FALSE(TheRun().ports.media->MakeMediaAvailable(c, "WEB1\\"));
  EXPECT_TRUE(lines_.endRequested);
}

// Counts the plug-in lines it is handed.
class CountingPlugins : public PluginPort {
 public:
  void RunPlugin(CommandContext&) override { ++runs; }
  int runs = 0;
};

TEST_F(MediaDriverTest, APluginLineFetchesItsMediaFirstAndDoesNotRunOnceTheFailureEndedTheRun) {
  Engine().SilentMode = true;
  auto plugins = std::make_shared<CountingPlugins>();
  TheRun().ports.plugins = plugins;
  Engine().Script.PluginCommands = {"Install Files"};
  Engine().Script.BuildIndexes();
  for (const char* abortOnError : {"FALSE", "TRUE"}) {
    Vars().SetVariable("ABORTONERROR", abortOnError);
    Vars().SetVariable("ABORTEDONERROR", "FALSE");
    downloads->plan = {"fail"};
    downloads->requests.clear();
    lines_.endRequested = false;
    Line(0);
    CommandContext c(TheRun(), lines_, 1);
    const LineDispatch d = ResolveLine(Commands(), Engine().Script, 1);
    plugins->runs = 0;
    // Dispatch fetches the line's media before running the plug-in. The plug-in runs only when the
    // failed fetch did not end the run.
    DispatchLine(d, c);
    EXPECT_EQ(downloads->requests.size(), 1u) << abortOnError;
    EXPECT_EQ(plugins->runs, std::string(abortOnError) == "FALSE" ? 1 : 0) << abortOnError;
    EXPECT_EQ(lines_.endRequested, std::string(abortOnError) == "TRUE");
  }
}

TEST_F(MediaDriverTest, OutsideWebModeLinesFetchNothing) {
  Engine().Script.RunMode = 1;
  Line(0);
  CommandContext c(TheRun(), lines_, 1);
  TheRun().ports.media->MakeLineMediaAvailable(c);
  EXPECT_TRUE(downloads->requests.empty());
}

}  // namespace
}  // namespace wyx::exec::testing
