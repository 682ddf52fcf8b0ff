// Round trip through the tools: wyxpack builds a setup from a source with every item kind, and
// "wyxdev script" shows each item as written; bad sources fail with their place and leave no file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/script/setup_script.h"
#include "tests/support/temp_dir.h"

namespace ws = wyx::script;
namespace fs = std::filesystem;

namespace {

// The tool paths come from the WYX_BUILD_DIR macro and the sources from WYX_TEST_DATA, so the
// tests use the tools of the same build and never search PATH.
const std::string kWyxpack = std::string(WYX_BUILD_DIR) + "/apps/wyxpack/wyxpack";
const std::string kWyxdev = std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev";
const std::string kData = WYX_TEST_DATA;

// rc stays -1 when popen fails or when the child did not end by exit, for example when the KILL
// timeout used below ends it; so such a run can never match an expected exit code.
struct Result {
  int rc = -1;
  std::string out;
};

// Runs a command line of our own making (fixed tool paths, temporary files) and captures stdout
// and stderr together.
Result RunTool(const std::string& command) {
  Result r;
  // Appending 2>&1 sends the tools' error messages into out as well, and the tests search out for
  // those messages.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  // Reads until fread returns 0 and appends exactly n bytes each time, so a partial last chunk is
  // kept whole.
  for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  int status = pclose(p);
  // A child ended by a signal has no exit status, so it is reported as -1 rather than as whatever
  // WEXITSTATUS would give.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Reads in binary mode so that the byte-for-byte setup comparisons see no newline translation; a
// file that cannot be opened gives an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WyxpackRoundTrip : public ::testing::Test {
 protected:
  // Wraps a path in single quotes so that a path with spaces reaches the shell as one word.
  std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
  // temp_ must be declared before dir_, because members are initialised in declaration order and
  // dir_ is taken from temp_.
  wyx::test::TempDir temp_{"wyxpack_test"};
  const fs::path dir_ = temp_.path();
};

}  // namespace

// Without --engine, the packed setup must be exactly the stripped stub followed by the bytes that
// --overlay-only writes, with nothing between them.
TEST_F(WyxpackRoundTrip, PacksTheEngineWithoutDebugInformationByDefault) {
  const fs::path setup = dir_ / "setup", bare = dir_ / "bare.ovl";
  const std::string src = kData + "/roundtrip.wys";
  Result pack = RunTool(kWyxpack + " " + Q(src) + " -o " + Q(setup));
  ASSERT_EQ(pack.rc, 0) << pack.out;
  ASSERT_EQ(RunTool(kWyxpack + " " + Q(src) + " -o " + Q(bare) + " --overlay-only").rc, 0);
  EXPECT_EQ(Read(setup), Read(fs::path(WYX_BUILD_DIR) / "apps/wyxstub/wyxstub-stripped") + Read(bare));
}

// The running test binary serves as the engine, because it is an image whose size the test can
// read back.
TEST_F(WyxpackRoundTrip, EveryItemComesBackAsWritten) {
  const fs::path engine = fs::read_symlink("/proc/self/exe");
  const fs::path setup = dir_ / "setup", again = dir_ / "again", bare = dir_ / "bare.ovl";
  const std::string src = kData + "/roundtrip.wys";
  Result pack = RunTool(kWyxpack + " " + Q(src) + " -o " + Q(setup) + " --engine " + Q(engine));
  ASSERT_EQ(pack.rc, 0) << pack.out;
  // The first setup, which already carries an overlay, is given as the engine here; the equality
  // at the next check shows that its old overlay is dropped and not stacked.
  ASSERT_EQ(RunTool(kWyxpack + " " + Q(src) + " -o " + Q(again) + " --engine " + Q(setup)).rc, 0);  // engine that carries a script
  ASSERT_EQ(RunTool(kWyxpack + " " + Q(src) + " -o " + Q(bare) + " --overlay-only").rc, 0);
  const std::string setupBytes = Read(setup), bareBytes = Read(bare);
  EXPECT_EQ(setupBytes, Read(again));  // reproducible, and the old overlay was not copied
  // Setup size = engine size + overlay size, and the tail after the engine's bytes is the bare
  // overlay itself.
  EXPECT_EQ(setupBytes.size(), fs::file_size(engine) + bareBytes.size());
  EXPECT_EQ(setupBytes.substr(fs::file_size(engine)), bareBytes);
  // The overlay stores the title as code-page 1252 bytes, while the dump below prints it as UTF-8,
  // so the same title shows different bytes in the two checks.
  EXPECT_NE(bareBytes.find("Keyrook Caf\"\xE9\"\r\n"), std::string::npos);  // code page 1252 in the file

  // The dump of the full setup and the dump of the bare overlay must be identical, so wyxdev finds
  // the overlay with or without an engine in front of it.
  Result dump = RunTool(kWyxdev + " script " + Q(setup));
  ASSERT_EQ(dump.rc, 0) << dump.out;
  EXPECT_EQ(RunTool(kWyxdev + " script " + Q(bare)).out, dump.out);
  // Each line is looked up on its own with its two-space indent and newline. This checks that the
  // line is present and whole, but not the order of the lines.
  const char* expected[] = {
      R"("CommandNames": ["Set Variable", "Comment", "If", "Set Variable", "End", "Install Files", "Create Shortcut", "Write Registry", "Zip Files", "Comment", "Comment"],)",
      R"("LineFlags": ["", "", "", "C", "", "", "", "", "C", "", ""],)",
      R"("ProductCode": "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}",)",
      "\"ProductTitle\": \"Keyrook Caf\\\"\xC3\xA9\\\"\",",
      R"("PluginCommands": ["Zip Files", "Notify Server"],)",
      R"("CompanyName": "Brenlow",)",
      R"("SupportContact": "support@brenlow.example",)",
      R"("SupportUrl": "http://brenlow.example/help",)",
      R"("UpdateUrl": "http://brenlow.example/update",)",
      R"("ProductComments": "Statement keeper; # is no comment here",)",
      R"("ProductVersion": "4.2.1",)",
      R"("LineMedia": ["", "", "", "", "", "OFFLINE\\", "", "", "OFFLINE\\", "", ""],)",
      R"("RunMode": 2,)",
      R"("ComponentSizes": ["Main Program", "1048576", "Help", "0"],)",
      R"("RevisionCode": "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}",)",
      R"("OfflineFiles": ["OFFLINE\\", "docs\\readme.txt", "docs\\"],)",
      R"("ShowLanguageDialog": true,)",
      R"("DefaultLanguage": "English",)",
      R"("CompilerVariables": ["SINGLEINSTANCE", "TRUE", "LOCMODE", "#SINGLEINSTANCE#-1"],)",
      R"("CodePage": 1252,)",
  };
  for (const char* line : expected) EXPECT_NE(dump.out.find(std::string("  ") + line + "\n"), std::string::npos) << line;

  // The rest through the loader: parameters, generated ids, headers and source references.
  ws::SetupScript s = ws::ParseScriptOverlay(bare.string());
  // Eleven lines, matching the eleven CommandNames entries above; index 6 is Create Shortcut and
  // index 7 is Write Registry.
  ASSERT_EQ(s.LineCount(), 11u);
  EXPECT_EQ(s.Parameter(0, 2), "$PROGRAMFILES$\\Keyrook");
  // The two spellings of a lone dollar in the source, "$" and "$DOLLAR$", both read back as "$".
  EXPECT_EQ(s.Parameter(2, 3), "$");  // written "$", stored "$DOLLAR$"
  EXPECT_EQ(s.Parameter(3, 2), "$");  // written "$DOLLAR$"
  EXPECT_EQ(s.ParameterCount(1), 0u);
  EXPECT_EQ(s.ParameterCount(6), 9u);  // continuation line
  EXPECT_EQ(s.Parameter(6, 9), "|7");
  EXPECT_EQ(s.CommandIds[7], "{0D15EA5E-0000-4000-8000-00000000CAFE}");
  EXPECT_NE(s.CommandIds[1], s.CommandIds[9]);  // identical lines get distinct GUIDs
  // 38 characters is a braced GUID: 32 hex digits + 4 dashes + 2 braces.
  for (const auto& id : s.CommandIds) EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(s.CommandHeaders.size(), 6u);  // Install Files, Create Shortcut, Write Registry
  EXPECT_EQ(ws::GetCommandHeader(s, 7), "00C0FFEE");
  EXPECT_EQ(ws::GetCommandHeader(s, 5).size(), 8u);
  EXPECT_EQ(ws::FindCommandHeader(s, 0), "");
  EXPECT_EQ(ws::DecodeMediaPassword(ws::GetMediaPassword(s, "web1\\")), "s3cret pw");
  // A source reference is the path, then "*", then the line number.
  EXPECT_EQ(s.SourceReferences[7], "C:\\proj\\keyrook.qvs*41");
  auto ref = ws::SplitSourceReference(s.SourceReferences[0]);
  EXPECT_EQ(ref.path.rfind("Z:\\", 0), 0u) << ref.path;
  EXPECT_NE(ref.path.find("\\roundtrip.wys"), std::string::npos);
  EXPECT_EQ(ref.line, 26);
  ref = ws::SplitSourceReference(s.SourceReferences[8]);
  EXPECT_NE(ref.path.find("\\roundtrip-part.wys"), std::string::npos);
  EXPECT_EQ(ref.line, 1);
  // LOCMODE holds "#SINGLEINSTANCE#-1" and is expanded again through SINGLEINSTANCE=TRUE, giving
  // "TRUE-1".
  EXPECT_EQ(ws::ExpandCompilerVariables(s, "#LOCMODE#"), "TRUE-1");
}

// The test binary carries no overlay, so wyxdev must exit with 3 and print only "no overlay".
TEST_F(WyxpackRoundTrip, NoOverlay) {
  Result r = RunTool(kWyxdev + " script " + Q(fs::read_symlink("/proc/self/exe")));
  EXPECT_EQ(r.rc, 3);
  EXPECT_EQ(r.out, "no overlay\n");
}

TEST_F(WyxpackRoundTrip, BadSourcesFailWithTheirPlace) {
  // The two header lines let the later cases get past the required codes, so the first line of a
  // case's own text is reported as src.wys:3.
  const std::string head =
      "product-code \"{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\"\nrevision-code \"{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}\"\n";
  struct Case {
    std::string source, message;
  };
  const Case cases[] = {
      {"title \"open\n", "src.wys:1: a quoted value is not closed"},
      {"colour red\n", "src.wys:1: unknown directive colour"},
      {head + "run-mode two\n", "src.wys:3: run-mode must be a whole number"},
      {head + "plugin-command \"$\"\nscript\n", "PluginCommands: an item cannot be \"$\""},
      {head + "title \"\xE4\xB8\xAD\"\nscript\n", "cannot be written in code page 1252"},
      {head + "support-folder \"a\"\nsupport-folder \"b\"\n", "src.wys:4: support-folder is given twice"},
      {head + "package \"\"\n", "src.wys:3: package needs a file"},
      {"script\nComment\n", "product-code is required"},
      {head + "script\n  \"orphan\"\n", "src.wys:4: a continuation line without a script line before it"},
      {head + "script\nSet Variable \"A\" bare\n", "src.wys:4: parameters must be quoted"},
      {head + "script\n[header \"1234ABCD\"] Set Variable \"A\" \"B\"\n", "not installer-tracked"},
      {head + "script\n[id \"{0D15EA5E-0000-4000-8000-00000000CAFE}\"] Comment\n[id \"{0d15ea5e-0000-4000-8000-00000000cafe}\"] Comment\n", "is used twice"},
      {head + "script\n[wobbly] Comment\n", "src.wys:4: unknown option wobbly"},
      {head + "script\ninclude \"missing.wys\"\n", "src.wys:4: "},
      {head + "script\ninclude \"src.wys\"\n", "includes itself"},
  };
  // Each case rewrites src.wys and runs wyxpack from inside dir_, so the messages name the file as
  // "src.wys" and not by its full path.
  for (const auto& c : cases) {
    const fs::path src = dir_ / "src.wys", out = dir_ / "out";
    std::ofstream(src, std::ios::binary) << c.source;
    Result r = RunTool("cd " + Q(dir_) + " && " + kWyxpack + " src.wys -o " + Q(out) + " --overlay-only");
    EXPECT_EQ(r.rc, 1) << c.source;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.source << " -> " << r.out;
    // Only src.wys may remain in dir_ (count 1): a failed pack leaves neither the output nor a
    // temporary file.
    EXPECT_FALSE(fs::exists(out)) << c.source;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
  }
  // Usage errors: exit 2.
  EXPECT_EQ(RunTool(kWyxpack + " " + Q(kData + "/roundtrip.wys") + " -o " + Q(dir_ / "x") + " --overlay-only --engine x").rc, 2);
  // A light-mode setup is neither a bare overlay nor carries a library: the running engine brings it.
  for (const char* options : {" --light --overlay-only", " --light --wyx-lib lib"}) {
    // Both light-mode combinations are usage errors (exit 2) and must create no output file.
    const Result usage = RunTool(kWyxpack + " " + Q(kData + "/roundtrip.wys") + " -o " + Q(dir_ / "x") + options);
    EXPECT_EQ(usage.rc, 2) << options;
    EXPECT_FALSE(fs::exists(dir_ / "x")) << options;
  }
  EXPECT_EQ(RunTool(kWyxpack + " --help").rc, 0);
  // An engine that is no image.
  Result r = RunTool(kWyxpack + " " + Q(kData + "/roundtrip.wys") + " -o " + Q(dir_ / "x") + " --engine " + Q(kData + "/roundtrip.wys"));
  // A source file given as --engine is not an executable image, so the tool fails with 1 and does
  // not treat it as a usage error.
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("not an executable image"), std::string::npos) << r.out;
}

// Inputs that are no regular file: a FIFO nobody writes to and an endless device. Every tool
// says so at once (a timeout guards the test itself), with the file's name.
TEST_F(WyxpackRoundTrip, ToolsRefuseFifosAndDevicesAtOnce) {
  const fs::path fifo = dir_ / "fifo";
  // Opening a FIFO for reading blocks until a writer appears, and none ever does. A tool that
  // opened it before checking its type would hang, which the timeout turns into rc -1.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string head =
      "product-code \"{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\"\nrevision-code \"{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}\"\n";
  // The same FIFO and endless device are also reached through an include, so the check must also
  // cover included files and not only the command-line input.
  std::ofstream(dir_ / "zero.wys", std::ios::binary) << head << "script\ninclude \"/dev/zero\"\n";
  std::ofstream(dir_ / "fifo.wys", std::ios::binary) << head << "script\ninclude \"fifo\"\n";
  // env comes after timeout so that the VAR=value prefixes of some commands (WYX_ROOT,
  // QT_QPA_PLATFORM) are applied to the tool under the timeout.
  const std::string guard = "timeout -s KILL 20 env ";
  // WYX_ROOT points into the temporary directory, so reg import touches nothing outside it.
  const std::string root = "WYX_ROOT=" + Q(dir_ / "root") + " ";
  struct Case {
    std::string command;
    int rc;
    std::string message;
  };
  const Case cases[] = {
      {kWyxpack + " " + Q(fifo) + " -o " + Q(dir_ / "out") + " --overlay-only", 1, "fifo: cannot be read (not a regular file)"},
      {kWyxpack + " /dev/zero -o " + Q(dir_ / "out") + " --overlay-only", 1, "/dev/zero: cannot be read (not a regular file)"},
      {kWyxpack + " " + Q(dir_ / "zero.wys") + " -o " + Q(dir_ / "out") + " --overlay-only", 1, "/dev/zero: cannot be read (not a regular file)"},
      {kWyxpack + " " + Q(dir_ / "fifo.wys") + " -o " + Q(dir_ / "out") + " --overlay-only", 1, "fifo: cannot be read (not a regular file)"},
      {kWyxpack + " " + Q(kData + "/roundtrip.wys") + " -o " + Q(dir_ / "out") + " --engine " + Q(fifo), 1, "fifo: cannot be read (not a regular file)"},
      {kWyxdev + " script " + Q(fifo), 2, "fifo: cannot be read (not a regular file)"},
      {kWyxdev + " script /dev/zero", 2, "/dev/zero: cannot be read (not a regular file)"},
      {kWyxdev + " script /nonexistent", 2, "/nonexistent: cannot be read (No such file or directory)"},
      {kWyxdev + " language-file --image " + Q(fifo) + " " + Q(dir_ / "out"), 2, "fifo: cannot be read (not a regular file)"},
      {root + kWyxdev + " reg import " + Q(fifo), 2, "fifo: cannot be read (not a regular file)"},
      {root + kWyxdev + " reg import /dev/zero", 2, "/dev/zero: cannot be read (not a regular file)"},
      {"QT_QPA_PLATFORM=offscreen " + kWyxdev + " dialog " + Q(fifo), 1, "not a regular file"},
      {"QT_QPA_PLATFORM=offscreen " + kWyxdev + " dialog /dev/zero", 1, "not a regular file"},
      {kWyxdev + " files part 99999999999 'C:\\a\\b'", 2, "the part must be a whole number"},
      {kWyxdev + " files part 2x 'C:\\a\\b'", 2, "not \"2x\""},
  };
  for (const auto& c : cases) {
    Result r = RunTool(guard + c.command);
    EXPECT_EQ(r.rc, c.rc) << c.command << " -> " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << " -> " << r.out;
    // "stoi" must never show up, so a number that is out of range (99999999999 is larger than an
    // int) or malformed gets the tool's own message instead of the text of a library exception.
    EXPECT_EQ(r.out.find("stoi"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.command;
  }
}

// A support file's name is one the setup can find again at run time: no "\" (a folder separator
// to the run) and UTF-8 text.
TEST_F(WyxpackRoundTrip, SupportFileNamesTheRunCannotUseAreRefused) {
  // The source declares a support folder and one Comment line, so the only thing that can make it
  // fail is the name of a support file.
  const std::string head =
      "product-code \"{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\"\nrevision-code \"{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}\"\n"
      "support-folder \"support\"\nscript\nComment\n";
  std::ofstream(dir_ / "src.wys", std::ios::binary) << head;
  // out is created beforehand so that the is_empty check can show that no setup was written.
  fs::create_directories(dir_ / "out");
  const struct {
    std::string name, message;
  } cases[] = {{"x\\..\\..\\evil.txt", "a name cannot hold \"\\\""}, {"caf\xE9.txt", "the name is not UTF-8 text"}};
  for (const auto& c : cases) {
    // The support folder is rebuilt for each case with one good file and one bad file, so the
    // earlier case's bad file cannot cause this case's failure.
    fs::remove_all(dir_ / "support");
    fs::create_directories(dir_ / "support");
    std::ofstream(dir_ / "support" / "ok.txt") << "fine";
    std::ofstream(dir_ / "support" / c.name) << "bad";
    Result r = RunTool(kWyxpack + " " + Q(dir_ / "src.wys") + " -o " + Q(dir_ / "out" / "setup"));
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // The message must not mention Joliet, so the refusal has to come from the name check itself.
    EXPECT_EQ(r.out.find("Joliet"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << "a setup without its support files";
  }
}
