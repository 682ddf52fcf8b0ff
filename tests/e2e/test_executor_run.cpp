// Whole-program runs of the executor: validation's exit, the runtime error box with source file
// and line, the reserved variables, If chains and jumps, and the single-instance marker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

constexpr const char* kRevision = "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}";

// Each test gets a fresh SetupFolder; BuildSetup packs the given script behind
// SetupFolder::Header(), a support folder, a package line and any extra header lines, and returns
// the built setup's path.
class ExecutorRun : public ::testing::Test {
 protected:
  SetupFolder f;
  // Not "Setup": that name is GoogleTest's trap for a misspelt SetUp.
  fs::path BuildSetup(const std::string& script, const std::string& header = "") {
    // These write the two files the header below names, so the packed setup has a package and a
    // support folder to carry.
    f.WriteFile("pkg.msi", "not really a database");
    f.WriteFile("support/readme.txt", "support file\n");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" + header +
                   "script\n" + script);
  }
  // The 1-based line of src/setup.wys that holds `text`.
  int SourceLine(const std::string& text) {
    // Counts the newlines before the first occurrence of `text`, so text starting the third line
    // gives 2 + 1 = 3; `text` must occur in the file.
    const std::string src = ReadBytes(f.SourceDir() / "setup.wys");
    auto at = src.find(text);
    return 1 + int(std::count(src.begin(), src.begin() + std::ptrdiff_t(at), '\n'));
  }
};

// wyxpack refuses such scripts, so their faulty lines are packed disabled and enabled after. The
// run shows nothing; its trace says why, with the line it is about.
TEST_F(ExecutorRun, AScriptThatFailsValidationEndsWith314AndShowsNothing) {
  // `traced` holds every trace line expected after the "    <CompileScript>" marker, so the
  // validation message and its "line N:" echo must be the trace's last two lines.
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> traced;  // after "    <CompileScript>"
  } cases[] = {
      {"missing End", "[disabled] If \"TITLE\" \"0\" \"x\"\nComment \"\"\n",
       {"      Insufficient END statements", "      line 1: If \"TITLE\" \"0\" \"x\""}},
      {"label in a block", "[disabled] If \"TITLE\" \"0\" \"x\"\nLabel \"A\"\n[disabled] End\n",
       {"      LABEL statements cannot be nested inside loops/conditionals", "      line 2: Label \"A\""}},
      {"undefined label", "Comment \"\"\n[disabled] GoTo Label \"nowhere\"\n",
       {"      LABEL undefined: nowhere", "      line 2: GoTo Label \"nowhere\""}},
      {"undefined variable", "[disabled] If \"NOPE\" \"0\" \"x\"\n[disabled] End\n",
       {"      Variable not defined: NOPE", "      line 1: If \"NOPE\" \"0\" \"x\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.WriteFile("pkg.msi", "not really a database");
    f.WriteFile("support/readme.txt", "support file\n");
    // Each case rewrites the same files and rebuilds; lines marked "[disabled]" are packed
    // disabled and then enabled, so only the run's own validation meets them.
    const fs::path setup = f.BuildWithDisabledLinesEnabled(
        SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + c.script);
    // "/l=" asks for the trace file that ReadTrace reads below; the run is not silent, so the
    // empty journal shows no box was shown.
    RunResult r = f.Run(setup, {"/l=" + f.TracePath().string()});  // interactive: still no box
    // `status` is the low byte of the exit code as a POSIX wait status reports it (314 % 256 =
    // 58), while `exitCode` keeps the full 314.
    EXPECT_EQ(r.status, 314 % 256);
    EXPECT_EQ(r.exitCode, 314);
    EXPECT_TRUE(r.journal.empty());
    const auto trace = f.ReadTrace();
    const auto at = std::find(trace.begin(), trace.end(), "    <CompileScript>");
    ASSERT_NE(at, trace.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, trace.end()), c.traced);
  }
}

TEST_F(ExecutorRun, ARuntimeErrorShowsSourceFileAndLineAndEndsWith11) {
  // The blank line and the header lines put the failing command on a file line other than its
  // place in the script, so the expected line comes from SourceLine and is not written as a
  // number.
  const fs::path setup = BuildSetup("Comment \"first\"\n\nTerminate with Exit Code \"no number\"\nComment \"never\"\n");
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 11) << r.stderrText;
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(r.MessageBoxTexts()[0], "Runtime error in setup script:\r\rSource File: setup\rLine Number: " +
                                        std::to_string(SourceLine("Terminate with Exit Code")) +
                                        "\r\r'no number' is not a valid integer value");
  EXPECT_EQ(r.MessageBoxCaptions()[0], "Keyrook - Quorvane Wizard");
  EXPECT_TRUE(r.dumpWritten);

  // The same setup run silently still ends with 11 but records nothing in the journal.
  r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.exitCode, 11);
  EXPECT_TRUE(r.journal.empty());
}

TEST_F(ExecutorRun, ReservedVariablesAndCommandLinePresets) {
  RunResult r = f.Run(BuildSetup("Comment \"\"\n", "company \"Brenlow\"\nversion 4.2.1\n"),
                      {"/s", "TARGETDIR=C:\\Apps\\", "date=given"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const std::map<std::string, std::string> expected = {
      {"TITLE", "Keyrook"},    {"COMPANY", "Brenlow"}, {"VERSION", "4.2.1"},
      {"WIZARD", "NEXT"},      {"SILENT", "TRUE"},     {"ZELK_thMax", "100"},
      {"TARGETDIR", "C:\\Apps\\"}, {"DATE", "given"},  {"NEWLINE", "\r\n"},
      {"ZELK_COMPRESS_INSTALLER_CACHE", "TRUE"},       {"IISHOST", "localhost"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(r.variables[name], value) << name;
  // Only the longer ZELK_COMPRESS_INSTALLER_CACHE name is set; this checks that the shorter one is
  // not.
  EXPECT_EQ(r.variables.count("ZELK_COMPRESSCACHE"), 0u);
  EXPECT_NE(r.variables["SUPPORTDIR"], "");
  EXPECT_NE(r.variables["MSIFILE"].find("setup.msi"), std::string::npos);
}

TEST_F(ExecutorRun, IfChainsRunOneBranchAndGoToLeavesBlocks) {
  // Each branch ends in a different failing command, so the box tells which one ran.
  const std::string script =
      "If \"TITLE\" \"0\" \"Other\"\n"
      "  Delete Share \"a\"\n"
      "Else If \"TITLE\" \"4\" \"KEYROOK\"\n"
      "  If \"TITLE\" \"1\" \"rook\"\n"
      "    GoTo Label \"out\"\n"
      "  End\n"
      "  Delete Share \"b\"\n"
      "Else\n"
      "  Delete Share \"c\"\n"
      "End\n"
      "Delete Share \"d\"\n"
      "Label \"out\"\n"
      "Terminate with Exit Code \"e\"\n";
  // The one box naming the Terminate line shows that no Delete Share line ran: the GoTo inside the
  // nested If left both blocks for Label "out".
  RunResult r = f.Run(BuildSetup(script), {});
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_NE(r.MessageBoxTexts()[0].find("Line Number: " + std::to_string(SourceLine("Terminate with Exit Code")) +
                                         "\r\r'e' is not a valid integer value"),
            std::string::npos)
      << r.MessageBoxTexts()[0];
}

class SingleInstanceRun : public ExecutorRun {
 protected:
  fs::path Marker() { return f.TempFolder() / (std::string(kRevision) + ".wyx"); }
  // The script's only line fails with 11, so an exit code of 0 shows that the run stopped before
  // any script line.
  fs::path SingleSetup() { return BuildSetup("Terminate with Exit Code \"x\"\n", "compiler-variable SINGLEINSTANCE \"TRUE\"\n"); }
};

TEST_F(SingleInstanceRun, ALiveRunMakesTheSecondEndWithZeroAndKeepsItsMarker) {
  const fs::path setup = SingleSetup();
  // Holding an exclusive flock on the marker makes the setup under test find it locked; the
  // descriptor stays open until the close after the checks.
  fs::create_directories(Marker().parent_path());
  int fd = ::open(Marker().c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.journal.empty());  // the line that would fail never ran
  EXPECT_TRUE(fs::exists(Marker()));
  ::close(fd);
}

TEST_F(SingleInstanceRun, AStaleMarkerIsTakenOverAndRemoved) {
  const fs::path setup = SingleSetup();
  fs::create_directories(Marker().parent_path());
  // An unlocked, empty marker is taken over: the script line runs (11) and the marker is removed
  // at the end.
  std::ofstream(Marker()).close();
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.exitCode, 11);  // the script's line ran
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
}  // namespace wyx::e2e
