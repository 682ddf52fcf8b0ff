// Web setups: what wyxpack writes for web media blocks (the archives beside the setup, the
// overlay's fields, the "Web Media Block" lines) and whole runs of such setups; the start-up
// forms of an interactive run.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <span>

#include "engine/script/setup_script.h"
#include "tests/e2e/harness.h"
#include "tests/support/http_server.h"

namespace wyx::e2e {
namespace {

namespace ws = wyx::script;

// The script overlay behind a built setup's engine image.
ws::SetupScript Overlay(const fs::path& setup) {
  const std::string image = ReadBytes(setup);
  const std::uint64_t stub = ws::GetStubSize(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
  return ws::ParseScriptOverlayText(std::string_view(image).substr(stub));
}


// The script's lines as "Command|parameter 1|parameter 2|media".
std::vector<std::string> Lines(const ws::SetupScript& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.LineCount(); ++i) {
    std::string l = s.CommandNames[i];
    for (int k = 1; k <= 2; ++k) {
      const std::string p = s.Parameter(i, k);
      if (!p.empty()) l += "|" + p;
    }
    if (!s.LineMedia[i].empty()) l += "|[" + s.LineMedia[i] + "]";
    out.push_back(l);
  }
  return out;
}

TEST(WebSetupPack, BlocksGoBesideTheSetupAndTheirLinesIntoTheScript) {
  SetupFolder f;
  f.WriteFile("payload/readme.txt", "read me");
  f.WriteFile("payload/bin/tool.dat", "tool");
  f.WriteFile("more/extra.txt", "extra");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "web-block \"web1\" \"payload\"\n"
                                 "web-mirror \"web1\" \"http://a.example/k/\"\n"
                                 "web-mirror \"web1\" \"http://b.example/k/web1.7zip\"\n"
                                 "web-block \"Extra\" \"more\"\n"
                                 "web-mirror \"extra\" \"http://a.example/x.7zip\"\n"
                                 "offline-file \"web1\" \"bin\\tool.dat\" \"tools\\\"\n"
                                 "script\n"
                                 "Set Variable \"A\" \"1\"\n"
                                 "[media \"web1\\\"] Install Files \"one\" \"\" \"$TARGETDIR$\"\n"
                                 "[media \"WEB1\"] Install Files \"two\" \"\" \"$TARGETDIR$\"\n"
                                 "[media \"extra\\\"] Install Files \"three\" \"\" \"$TARGETDIR$\"\n"
                                 "Set Variable \"B\" \"2\"\n"
                                 "[media \"web1\\\"] Install Files \"four\" \"\" \"$TARGETDIR$\"\n"
                                 "[media \"OFFLINE\\\"] Install Files \"five\" \"\" \"$TARGETDIR$\"\n");
  const ws::SetupScript s = Overlay(setup);
  EXPECT_EQ(s.RunMode, 2);
  const std::string web1 = "Web Media Block|web1|http://a.example/k/web1.7zip$NEWLINE$http://b.example/k/web1.7zip";
  EXPECT_EQ(Lines(s), (std::vector<std::string>{
                          "Set Variable|A|1", web1, "Install Files|one|[web1\\]", "Install Files|two|[web1\\]",
                          "Web Media Block|Extra|http://a.example/x.7zip", "Install Files|three|[Extra\\]",
                          "Set Variable|B|2", web1, "Install Files|four|[web1\\]",
                          "Install Files|five|[OFFLINE\\]"}));
  EXPECT_EQ(s.OfflineFiles, (std::vector<std::string>{"web1", "bin\\tool.dat", "tools\\"}));
  // Each line also gives its block archive's packed size, the engine's measure of a runaway body.
  for (std::size_t i = 0; i < s.LineCount(); ++i)
    if (s.CommandNames[i] == "Web Media Block") {
      EXPECT_EQ(s.Parameter(i, 3), std::to_string(fs::file_size(f.OutDir() / (s.Parameter(i, 1) + ".7zip"))));
    }
  // Unencrypted blocks: every file below the block's name.
  EXPECT_EQ(ArchiveNames(f.OutDir() / "web1.7zip"),
            (std::vector<std::string>{"web1/", "web1/bin/", "web1/bin/tool.dat", "web1/readme.txt"}));
  EXPECT_EQ(ArchiveNames(f.OutDir() / "Extra.7zip"), (std::vector<std::string>{"Extra/", "Extra/extra.txt"}));
}

TEST(WebSetupPack, ABlockWithAPasswordIsEncryptedNamesIncluded) {
  SetupFolder f;
  f.WriteFile("payload/secret-name.txt", "data");
  f.WriteFile("other/o.txt", "o");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "web-block \"web1\" \"payload\"\nweb-mirror \"web1\" \"http://a.example/\"\n"
                                 "web-block \"web2\" \"other\"\nweb-mirror \"web2\" \"http://a.example/\"\n"
                                 "media-password \"web1\" \"block secret\"\n"
                                 "media-password \"offline\" \"fallback pw\"\n"
                                 "script\n[media \"web1\\\"] Install Files \"x\" \"\" \"$TARGETDIR$\"\n");
  const ws::SetupScript s = Overlay(setup);
  EXPECT_EQ(ws::DecodeMediaPassword(ws::GetMediaPassword(s, "web1")), "block secret");
  // The setup file holds the password only scrambled.
  EXPECT_EQ(ReadBytes(setup).find("block secret"), std::string::npos);
  for (const char* block : {"web1.7zip", "web2.7zip"}) {
    const std::string bytes = ReadBytes(f.OutDir() / block);
    EXPECT_EQ(bytes.find("secret-name"), std::string::npos) << block;
    EXPECT_FALSE(ArchiveNames(f.OutDir() / block)) << block;  // nothing readable without the password
  }
  // The 7z program opens each with the password the engine will decode for it.
  struct Case {
    const char* block;
    const char* password;
    int status;
  };
  for (const Case c : {Case{"web1.7zip", "block secret", 0}, Case{"web1.7zip", "wrong", 2},
                       Case{"web2.7zip", "fallback pw", 0}}) {
    RunResult r = f.Run("/usr/bin/7z", {"t", std::string("-p") + c.password, (f.OutDir() / c.block).string()});
    EXPECT_EQ(r.status, c.status) << c.block << " " << c.password << "\n" << r.stderrText;
  }
}

TEST(WebSetupPack, WrongWebDirectivesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::string header;
    const char* message;
    const char* script = "";
  } cases[] = {
      {"no mirror", "web-block \"web1\" \"payload\"\n", "needs at least one web-mirror"},
      {"mirror first", "web-mirror \"web1\" \"http://a/\"\nweb-block \"web1\" \"payload\"\n", "names no web-block"},
      {"a name with a folder", "web-block \"a\\b\" \"payload\"\n", "a file name"},
      {"twice", "web-block \"w\" \"payload\"\nweb-block \"W\" \"payload\"\n", "given twice"},
      {"a blank in the address", "web-block \"w\" \"payload\"\nweb-mirror \"w\" \"http://a b/\"\n", "without blanks"},
      {"another run mode", "run-mode 1\nweb-block \"w\" \"payload\"\nweb-mirror \"w\" \"http://a/\"\n", "run-mode 2"},
      {"a missing folder", "web-block \"w\" \"nowhere\"\nweb-mirror \"w\" \"http://a/\"\n", "setup.wys:4: web-block \"w\": "},
      {"a link in the block", "web-block \"w\" \"linked\"\nweb-mirror \"w\" \"http://a/\"\n", "links cannot go"},
      // The engine takes OFFLINE from the local data folder and would never download it.
      {"a block named OFFLINE", "web-block \"Offline\" \"payload\"\nweb-mirror \"Offline\" \"http://a/\"\n", "cannot be named OFFLINE"},
      {"a media that is no block", "web-block \"w\" \"payload\"\nweb-mirror \"w\" \"http://a/\"\n",
       "names neither a web-block nor OFFLINE", "[media \"X\\\"] Install Files \"a\"\n"},
      {"a media without blocks", "", "names neither a web-block nor OFFLINE", "[media \"web1\\\"] Install Files \"a\"\n"},
  };
  SetupFolder f;
  f.WriteFile("payload/a.txt", "a");
  f.WriteFile("linked/a.txt", "a");
  fs::create_symlink("/etc/passwd", f.SourceDir() / "linked" / "link");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      f.Build(SetupFolder::Header() + c.header + "script\n" + c.script);
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(f.OutDir() / "setup"));
  }
}

// A bitmap file's headers for a picture of the given size (the engine reads no pixels).
std::string Bitmap(int width, int height) {
  std::string b = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  for (std::uint32_t v : {54u, 0u, 54u, 40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    put32(v);
  b += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
  return b;
}

std::vector<std::string> FormLines(const RunResult& r) {
  std::vector<std::string> out;
  for (const JournalLine& l : r.startupForms) out.push_back(l.kind + " " + l.fields.at(0));
  return out;
}

TEST(StartupFormsRun, AnInteractiveRunShowsThemWhileItLoadsAndASilentOrUpdateRunDoesNot) {
  SetupFolder f;
  f.WriteFile("files/a.txt", "a");
  f.WriteFile("pkg.msi", "MSI");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "support-folder \"files\"\npackage \"pkg.msi\"\nscript\n"
                                 "MessageBox \"Info\" \"after the start-up\" \"0\" \"0\" \"R\"\n");
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(FormLines(r), (std::vector<std::string>{"FORM SetupInit", "CLOSE SetupInit"}));
  ASSERT_FALSE(r.startupForms.empty());
  EXPECT_EQ(r.startupForms[0].fields.at(1), "Quorvane Wizard");

  // With the picture beside the engine the splash comes first and goes last.
  std::ofstream(f.OutDir() / "setup.bmp", std::ios::binary) << Bitmap(320, 200);
  r = f.Run(setup, {});
  EXPECT_EQ(FormLines(r), (std::vector<std::string>{"FORM SetupSplash", "FORM SetupInit", "CLOSE SetupInit",
                                                    "CLOSE SetupSplash"}));
  // The forms are gone before the script shows anything.
  ASSERT_FALSE(r.journal.empty());
  EXPECT_EQ(r.journal.front().kind, "MESSAGEBOX");

  for (const std::vector<std::string>& quiet : {std::vector<std::string>{"/s"}, {"-QN"}, {"/update"}}) {
    r = f.Run(setup, quiet);
    EXPECT_EQ(r.exitCode, 0) << quiet[0];
    EXPECT_TRUE(r.startupForms.empty()) << quiet[0];
  }
}

// --- whole runs of a web setup ---

constexpr const char* kRevision = "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}";  // SetupFolder::Header()'s

// A port nothing listens on: connections to it are refused at once.
int DeadPort() {
  test::HttpServerOptions o;
  o.root = fs::temp_directory_path();
  return test::HttpServer(o).port();
}

class WebSetupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    f.WriteFile("files/a.txt", "a");
    f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("payload/readme.txt", "the data");
    // Incompressible, so that a transfer cut half-way leaves a part of the archive behind.
    std::string noise(256 * 1024, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    f.WriteFile("payload/bin/tool.dat", noise);
    served = f.Dir() / "served";
    fs::create_directories(served);
  }
  void Serve(test::HttpServerOptions options = {}) {
    options.root = served;
    server = std::make_unique<test::HttpServer>(options);
  }
  // The web setup whose one plug-in line needs the block "web1"; its archive is taken from beside
  // the setup to the server's folder unless it is to stay.
  fs::path BuildWeb(const std::vector<std::string>& mirrors, bool keepBeside = false) {
    std::string source = SetupFolder::Header() +
                         "support-folder \"files\"\npackage \"pkg.msi\"\n"
                         "web-block \"web1\" \"payload\"\n"
                         "media-password \"web1\" \"media secret\"\n"
                         "plugin-command \"Fetch Payload\"\n";
    for (const auto& m : mirrors) source += "web-mirror \"web1\" \"" + m + "\"\n";
    source += "script\n[media \"web1\\\"] Fetch Payload \"x\"\n";
    const fs::path setup = f.Build(source);
    if (!keepBeside) fs::rename(f.OutDir() / "web1.7zip", served / "web1.7zip");
    return setup;
  }
  void Machine(const std::string& ini) {
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini") << ini;
  }
  // The block's folder in the product cache once it is complete (it holds the block marker).
  std::optional<fs::path> InstalledBlock() {
    if (!fs::exists(f.RootDir())) return std::nullopt;
    for (const auto& e : fs::recursive_directory_iterator(f.RootDir()))
      if (e.is_directory() && e.path().filename() == "web1" && fs::exists(e.path() / kRevision)) return e.path();
    return std::nullopt;
  }
  void ExpectInstalled() {
    const auto block = InstalledBlock();
    ASSERT_TRUE(block) << "no complete block in the cache";
    EXPECT_EQ(ReadBytes(*block / "readme.txt"), "the data");
    EXPECT_EQ(ReadBytes(*block / "bin" / "tool.dat"), ReadBytes(f.SourceDir() / "payload" / "bin" / "tool.dat"));
  }
  static std::string Describe(const std::vector<test::HttpRequestRecord>& requests) {
    std::string out;
    for (const auto& q : requests)
      out += q.method + " " + q.target + " " + std::to_string(q.status) + " " + q.range + " " +
             std::to_string(q.bodyBytes) + "\n";
    return out;
  }
  static int Count(const RunResult& r, const std::string& kind, const std::string& first) {
    int n = 0;
    for (const JournalLine& l : r.journal) n += l.kind == kind && !l.fields.empty() && l.fields[0] == first;
    return n;
  }

  SetupFolder f;
  fs::path served;
  std::unique_ptr<test::HttpServer> server;
};

TEST_F(WebSetupRun, TheFirstMirrorThatDeliversIsUsedAndADroppedTransferResumes) {
  Machine("[Windows]\nUrlDownload=false\n");  // the HTTP client, which resumes
  Serve();
  const fs::path setup =
      BuildWeb({server->Url("/~404/web1.7zip"), server->Url("/~drop/web1.7zip"), server->Url("/web1.7zip")});
  f.Run(setup, {"/s"});
  ExpectInstalled();
  // Each mirror is asked about first (HEAD); the archive comes in two pieces.
  std::vector<test::HttpRequestRecord> gets;
  for (const auto& q : server->Requests()) {
    if (q.method == "GET") gets.push_back(q);
    if (q.target.find("~404") != std::string::npos) {
      EXPECT_EQ(q.method, "HEAD");
    }
  }
  ASSERT_EQ(gets.size(), 2u) << Describe(server->Requests());
  const std::uint64_t size = fs::file_size(served / "web1.7zip");
  EXPECT_EQ(gets[0].target, "/~drop/web1.7zip");
  EXPECT_EQ(gets[0].range, "");
  EXPECT_LT(gets[0].bodyBytes, size);
  // The last mirror sends only what the file beside the setup does not hold yet.
  ASSERT_EQ(gets[1].range.rfind("bytes=", 0), 0u) << gets[1].range;
  const std::uint64_t from = std::stoull(gets[1].range.substr(6));
  EXPECT_GT(from, 0u);
  EXPECT_LE(from, gets[0].bodyBytes);
  EXPECT_EQ(gets[1].bodyBytes, size - from);
  // The downloaded archive is gone once it is extracted.
  for (const auto& e : fs::recursive_directory_iterator(f.RootDir())) EXPECT_NE(e.path().filename(), "web1.7zip");
}

// A mirror that sends the archive again and again without a length is cut at a multiple of the
// packed size the setup gives for the block, and the next mirror delivers.
TEST_F(WebSetupRun, AnEndlessBodyWithoutLengthGivesWayToTheNextMirror) {
  Serve();
  const fs::path setup = BuildWeb({server->Url("/~endless/web1.7zip"), server->Url("/web1.7zip")});
  f.Run(setup, {"/s"});
  ExpectInstalled();
  std::uint64_t endless = 0;
  for (const auto& q : server->Requests())
    if (q.method == "GET" && q.target.find("~endless") != std::string::npos) endless += q.bodyBytes;
  EXPECT_GT(endless, 0u) << Describe(server->Requests());
  // What the server wrote includes what the connection buffered when it was cut.
  EXPECT_LT(endless, std::uint64_t{64} << 20) << Describe(server->Requests());
}

// A transfer broken off, then the file changed on the server: the resumed archive is joined
// from two files and cannot be extracted. It goes, and the next run downloads it whole.
TEST_F(WebSetupRun, AResumedArchiveThatDoesNotExtractIsDownloadedWholeNextTime) {
  Machine("[Windows]\nUrlDownload=false\n");  // the HTTP client, which resumes
  Serve();
  const fs::path dropped = BuildWeb({server->Url("/~drop/web1.7zip")});
  f.Run(dropped, {"/s"});
  EXPECT_FALSE(InstalledBlock());
  auto partials = [&] {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(f.RootDir())) n += e.path().filename() == "web1.7zip";
    return n;
  };
  ASSERT_EQ(partials(), 1) << "the broken-off transfer is kept for resuming";
  // The same source packed again: the block is encrypted afresh, so its bytes differ.
  const std::string before = ReadBytes(served / "web1.7zip");
  const fs::path setup = BuildWeb({server->Url("/web1.7zip")});
  ASSERT_NE(ReadBytes(served / "web1.7zip"), before);
  server->ClearRequests();
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_FALSE(InstalledBlock());
  ASSERT_FALSE(server->Requests().empty());
  EXPECT_NE(server->Requests().back().range, "") << Describe(server->Requests());
  EXPECT_EQ(partials(), 0) << "the joined archive is gone";
  server->ClearRequests();
  r = f.Run(setup, {"/s"});
  ExpectInstalled();
  for (const auto& q : server->Requests()) EXPECT_EQ(q.range, "") << Describe(server->Requests());
}

TEST_F(WebSetupRun, AWrongProxyPasswordIsAnsweredThroughTheProxyForm) {
  Machine("[Windows]\nUrlDownload=false\n");
  test::HttpServerOptions proxy;
  proxy.proxy = true;
  proxy.proxyUser = "ann";
  proxy.proxyPassword = "right pw";
  Serve(proxy);
  // The mirror cannot be reached but through the proxy.
  const fs::path setup = BuildWeb({"http://127.0.0.1:" + std::to_string(DeadPort()) + "/web1.7zip"});
  RunOptions answers;
  answers.answers = {"set Server.Text=127.0.0.1", "set Port.Text=" + std::to_string(server->port()),
                     "set User.Text=ann",          "set Password.Text=wrong pw",
                     "click BitBtn1",              "set Password.Text=right pw",
                     "click BitBtn1"};
  RunResult r = f.Run(setup, {}, answers);
  ExpectInstalled();
  EXPECT_EQ(Count(r, "FORM", "wyxProxy"), 2);
  // Refused with the wrong password, answered with the right one.
  const auto requests = server->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().status, 407) << Describe(requests);
  EXPECT_EQ(requests.back().status, 200) << Describe(requests);
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().proxyAuthorization, test::BasicAuthorization("ann", "right pw"));
  // The proxy password is typed into a masked edit and never journalled.
  const std::string journal = ReadBytes(f.Dir() / "journal.txt");
  EXPECT_EQ(journal.find("right pw"), std::string::npos);
  EXPECT_EQ(journal.find("wrong pw"), std::string::npos);
}

TEST_F(WebSetupRun, TheSameSetupOfflineTakesTheBlockBesideItAndDownloadsNothing) {
  Serve();
  const fs::path setup = BuildWeb({server->Url("/web1.7zip")}, true);
  f.Run(setup, {"/s"});
  ExpectInstalled();
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_TRUE(fs::exists(f.OutDir() / "web1.7zip"));  // a block beside the setup is kept
}

TEST_F(WebSetupRun, AnUnattendedRunGivesUpAfterItsRoundsOfRetryForms) {
  const fs::path setup = BuildWeb({"http://127.0.0.1:" + std::to_string(DeadPort()) + "/web1.7zip"});
  // Nobody answers: each resume form goes on by itself, a bounded number of times.
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(Count(r, "FORM", "wyxProxyEx"), 10);
  EXPECT_FALSE(InstalledBlock());
  const auto texts = r.MessageBoxTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Unable to download installation data from the web"), texts.end());
  // A silent run asks nobody: the first failure ends the fetch.
  r = f.Run(setup, {"/s"});
  EXPECT_EQ(Count(r, "FORM", "wyxProxyEx"), 0);
  EXPECT_FALSE(InstalledBlock());
}

// A run that ends because its block cannot be had failed: 1603, silent or not. Where ABORTONERROR
// lets the script go on, its own handling decides the end.
TEST_F(WebSetupRun, ARunEndedForWantOfItsMediaFails) {
  Serve();
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/web1.7zip";
  struct Case {
    const char* what;
    std::string mirror;
    std::string before;  // script lines before the line that needs the block
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"silent, mirror refused", dead, "", {"/s"}, 1603},
      {"silent, the mirror has no such block", server->Url("/missing/web1.7zip"), "", {"/s"}, 1603},
      {"interactive, mirror refused", dead, "", {}, 1603},
      {"the script goes on and ends as it says", dead, "Set Variable \"ABORTONERROR\" \"FALSE\"\n", {"/s"}, 42},
  };
  for (const Case& c : cases) {
    const fs::path setup = f.Build(SetupFolder::Header() +
                                   "support-folder \"files\"\npackage \"pkg.msi\"\n"
                                   "web-block \"web1\" \"payload\"\nplugin-command \"Fetch Payload\"\n"
                                   "web-mirror \"web1\" \"" + c.mirror + "\"\nscript\n" + c.before +
                                   "[media \"web1\\\"] Fetch Payload \"x\"\n"
                                   "If \"ABORTEDONERROR\" \"0\" \"TRUE\"\n"
                                   "Terminate with Exit Code \"42\"\n"
                                   "End\n");
    fs::remove(f.OutDir() / "web1.7zip");  // not beside the setup either
    RunResult r = f.Run(setup, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.stderrText;
    EXPECT_FALSE(InstalledBlock()) << c.what;
    if (c.exitCode == 1603 && c.args.empty()) {
      const auto texts = r.MessageBoxTexts();
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Unable to download installation data from the web"), texts.end());
    }
  }
}

// The downloads live in a module beside the engine; without it a download fails with the reason,
// and nothing is asked of the server.
TEST_F(WebSetupRun, WithoutTheDownloadModuleTheFetchFailsSayingWhy) {
  Serve();
  const fs::path setup = BuildWeb({server->Url("/web1.7zip")});
  fs::remove(f.OutDir() / "wyxnet.so");
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_FALSE(InstalledBlock());
  EXPECT_TRUE(server->Requests().empty());
  const std::string reason = "the download module " + (f.OutDir() / "wyxnet.so").string() + " cannot be loaded: ";
  EXPECT_NE(r.stderrText.find(reason), std::string::npos) << r.stderrText;
  const auto trace = f.ReadTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                          [&](const std::string& l) { return l.find(reason) != std::string::npos; }));
}

// The files of an Install Files line of a web block are in that block only: the package keeps
// no copy of them (no cabinet), it finds them under the block's folder, so the block the run
// fetched is what is installed, and the removal takes them away again.
TEST(WebSetupInstall, ABlocksFilesAreInTheBlockOnlyAndInstalledFromIt) {
  SetupFolder f;
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
  f.WriteFile("support/readme.txt", "support file\n");
  f.WriteFile("payload/help/guide.txt", "packed one");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  const fs::path setup = f.Build(
      "product-code \"{E2E0C0DE-1111-4222-8333-444455556666}\"\nrevision-code \"{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}\"\n"
      "title \"Tollmark\"\nsupport-folder \"support\"\npackage \"tollmark.msi\"\n"
      "web-block \"web1\" \"payload\"\nweb-mirror \"web1\" \"http://127.0.0.1:9/\"\n"
      "script\n"
      "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
      "[media \"web1\\\"] Install Files \"payload\\help\\*.*\" \"FALSE\" \"$TARGETDIR$Help\"\n"
      "If \"REMOVE\" \"0\" \"TRUE\"\n"
      "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
      "Else\n"
      "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
      "End\n");
  EXPECT_EQ(PackageRows(f.OutDir() / "setup.msi", "SELECT `Attributes` FROM `File` WHERE `FileName` = 'guide.txt'"),
            (std::vector<std::vector<std::string>>{{"0"}}));  // not compressed: in no cabinet
  EXPECT_TRUE(PackageRows(f.OutDir() / "setup.msi", "SELECT `Cabinet` FROM `Media` WHERE `Cabinet` = '#tracked.cab'").empty());
  const auto names = ArchiveNames(f.OutDir() / "web1.7zip");
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "web1/help/guide.txt"), names->end());
  // Another build of the block beside the setup: the run takes it, and installs its file.
  WriteSevenZip(f.OutDir() / "web1.7zip", {{"web1/help/guide.txt", "downloaded"}});
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  const fs::path installed = f.RootDir() / "drive_c/Custom/Tollmark/Help/guide.txt";
  EXPECT_EQ(ReadBytes(installed), "downloaded");
  r = f.Run(setup, {"/s", "REMOVE=TRUE"});
  EXPECT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(installed));
}

// A web block's line whose files lie outside the block's folder is refused.
TEST(WebSetupInstall, ABlocksLineTakesItsFilesFromTheBlocksFolder) {
  SetupFolder f;
  f.WriteFile("payload/a.txt", "a");
  f.WriteFile("elsewhere/b.txt", "b");
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  try {
    f.Build(SetupFolder::Header() + "package \"tollmark.msi\"\nweb-block \"web1\" \"payload\"\n"
            "web-mirror \"web1\" \"http://127.0.0.1:9/\"\nscript\n"
            "[media \"web1\"] Install Files \"elsewhere\\*.*\" \"FALSE\" \"$TARGETDIR$\"\n");
    ADD_FAILURE() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("setup.wys:8: Install Files: the files of a line of the web block web1 must lie in its folder \"payload\""),
              std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace wyx::e2e
