// Whole-program runs of plug-in lines with the test plug-ins: the variables replaced by a
// library's answer, every way a library fails (the engine goes on with its variables kept),
// the missing library, the run's shared data cell, progress and the cancel, and a library that
// never returns.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The folder the test libraries are copied from. Its value comes from the build through
// WYX_TEST_PLUGINS.
const fs::path kPlugins = WYX_TEST_PLUGINS;

// Each test builds into the fixture's own folder f. Tests that loop over cases make a fresh
// SetupFolder per case and use the static BuildSetup overload, so one case's files never reach the
// next.
class Plugins : public ::testing::Test {
 protected:
  SetupFolder f;

  // A setup whose support folder holds the named test plug-ins; "Run Tool" is its plug-in
  // command. `header` adds header lines.
  fs::path BuildSetup(const std::string& script, const std::vector<std::string>& libraries = {},
                      const std::string& header = "") {
    // Forwards to the static overload with the fixture's folder.
    return BuildSetup(f, script, libraries, header);
  }
  static fs::path BuildSetup(SetupFolder& f, const std::string& script, const std::vector<std::string>& libraries = {},
                             const std::string& header = "") {
    // The header built below names both the package and the support folder, so both are written
    // before Build.
    f.WriteFile("pkg.msi", "not really a database");
    f.WriteFile("support/readme.txt", "support file\n");
    // copy_file throws when the source is absent or the target already exists. This is why a
    // library written straight into the support folder must not also be listed here.
    for (const auto& name : libraries) fs::copy_file(kPlugins / name, f.SourceDir() / "support" / name);
    // Header order: the support folder, the package, the plug-in command's declaration, then any
    // extra header lines, and the script last.
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" +
                   "plugin-command \"Run Tool\"\n" + header + "script\n" + script);
  }
  // A plug-in line (the command in another letter case than declared).
  static std::string Tool(const std::string& state, const std::string& library, const std::string& options = "") {
    // Options come before the line, as with the media prefix used further down.
    return options + ScriptLine("RUN TOOL", {state, library});
  }
  static std::string Set(const std::string& name, const std::string& value) {
    return ScriptLine("Set Variable", {name, value});
  }
};

TEST_F(Plugins, AWellBehavedLibraryGetsTheVariablesAndItsAnswerReplacesThem) {
  // The stored state goes over unexpanded; the library path's folder is dropped for SUPPORTDIR.
  const std::string state = "say \"hi\", $SENTINEL$";
  // The sentinel's value holds a comma and quotes, so it only survives if the library's answer
  // carries it back byte for byte.
  const fs::path setup = BuildSetup(Set("SENTINEL", "kept, \"quoted\"") + Tool(state, "any\\folder\\good.so") +
                                        Set("AFTER", "$PLUGIN_WINDOW$"),
                                    {"good.so"});
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["PLUGIN_STATE"], state);
  EXPECT_EQ(r.variables["PLUGIN_WINDOW"], "0");  // no page on screen
  EXPECT_EQ(r.variables["SENTINEL"], "kept, \"quoted\"");
  EXPECT_EQ(r.variables["AFTER"], "0");  // the next line sees the new set
  EXPECT_TRUE(r.MessageBoxTexts().empty());
}

TEST_F(Plugins, AFailedRunKeepsTheVariablesAndTheEngineGoesOn) {
  struct Case {
    const char* library;
    const char* what;
  } cases[] = {
      {"crash_first.so", "a crash in the first call"},
      {"crash_second.so", "a crash in the second call"},
      {"fail.so", "-1 after a progress report"},
      {"negative.so", "a negative length"},
      {"huge.so", "a length past the bound"},
      {"no_export.so", "no RunTimeExecute"},
      {"text.so", "a file that is no library"},
  };
  for (const auto& c : cases) {
    SetupFolder g;
    // text.so is plain text written under the library's name. For that case nothing is copied (see
    // the next line), since copy_file would throw on the existing target.
    g.WriteFile("support/text.so", "this is not a shared object\n");
    const std::vector<std::string> copied = c.library == std::string("text.so") ? std::vector<std::string>{}
                                                                               : std::vector<std::string>{c.library};
    const fs::path setup = BuildSetup(g, Set("SENTINEL", "before") + Tool("state", c.library) + Set("AFTER", "ran"), copied);
    // The trace file is asked for so the loop below can find the engine's "failed: " line.
    RunResult r = g.Run(setup, {"/s", "/l=" + g.TracePath().string()});
    EXPECT_EQ(r.exitCode, 0) << c.what << r.stderrText;
    EXPECT_EQ(r.variables["SENTINEL"], "before") << c.what;
    // No PLUGIN_STATE shows that no answer was applied, whichever way the library failed.
    EXPECT_EQ(r.variables.count("PLUGIN_STATE"), 0u) << c.what;
    EXPECT_EQ(r.variables["AFTER"], "ran") << c.what;
    // What the run reported is taken back with the rest.
    EXPECT_EQ(r.variables["ZELK_thProgressText"], "") << c.what;
    EXPECT_TRUE(r.MessageBoxTexts().empty()) << c.what;
    bool traced = false;
    // One line anywhere in the trace containing "failed: " is enough to pass.
    for (const auto& line : g.ReadTrace()) traced = traced || line.find("failed: ") != std::string::npos;
    EXPECT_TRUE(traced) << c.what;
  }
}

TEST_F(Plugins, ALibraryUnderTheMediaFolderAndAFifoThere) {
  // In the script this reads [media "OFFLINE\"], followed by a space, so each library path below
  // is looked up under the media folder.
  const std::string media = "[media \"OFFLINE\\\"] ";
  const fs::path setup = BuildSetup(Tool("one", "tools\\good.so", media) + Set("FIRST", "$PLUGIN_STATE$") +
                                    Set("SENTINEL", "before") + Tool("two", "tools\\fifo.so", media) +
                                    Set("AFTER", "ran"));
  const fs::path tools = f.OutDir() / "data" / "OFFLINE" / "tools";
  fs::create_directories(tools);
  fs::copy_file(kPlugins / "good.so", tools / "good.so");
  // The second line names a FIFO instead of a library. The run must still finish, keeping the
  // first line's answer and the variables set in between.
  ASSERT_EQ(::mkfifo((tools / "fifo.so").c_str(), 0600), 0);
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["FIRST"], "one");
  EXPECT_EQ(r.variables["SENTINEL"], "before");
  EXPECT_EQ(r.variables["PLUGIN_STATE"], "one");
  EXPECT_EQ(r.variables["AFTER"], "ran");
}

TEST_F(Plugins, AMissingLibraryIsReportedEvenInASilentRunAndTheLineIsSkipped) {
  // The title header gives the caption check below a title to compare against.
  const fs::path setup =
      BuildSetup(Set("SENTINEL", "before") + Tool("state", "absent.so") + Set("AFTER", "ran"), {}, "title \"Keyrook\"\n");
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(r.MessageBoxTexts()[0],
            "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
            "installed.\r\rAction skipped");
  // rfind with position 0 only matches at the start, so this checks that the caption begins with
  // the title.
  EXPECT_EQ(r.MessageBoxCaptions()[0].rfind(r.variables["TITLE"], 0), 0u);
  EXPECT_EQ(r.variables["SENTINEL"], "before");
  EXPECT_EQ(r.variables["AFTER"], "ran");
}

TEST_F(Plugins, AnEmptyAnswerKeepsTheVariablesOrFailsTheLineUnderAbortOnError) {
  for (const std::string abort : {"FALSE", "TRUE"}) {
    SetupFolder g;
    const fs::path setup = BuildSetup(g, Set("ABORTONERROR", abort) + Set("SENTINEL", "before") +
                                             Tool("s", "empty.so") + Set("AFTER", "ran"),
                                      {"empty.so"});
    // No /s here, so under ABORTONERROR TRUE the failure is shown as a message box.
    RunResult r = g.Run(setup, {});
    if (abort == "FALSE") {
      EXPECT_EQ(r.exitCode, 0) << r.stderrText;
      EXPECT_EQ(r.variables["SENTINEL"], "before");
      EXPECT_EQ(r.variables["AFTER"], "ran");
      EXPECT_TRUE(r.MessageBoxTexts().empty());
    } else {
      // Exit code 11, one "General setup failure" box, and AFTER never set: the empty answer ended
      // the run.
      EXPECT_EQ(r.exitCode, 11) << r.stderrText;
      ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
      EXPECT_NE(r.MessageBoxTexts()[0].find("General setup failure"), std::string::npos) << r.MessageBoxTexts()[0];
      EXPECT_EQ(r.variables.count("AFTER"), 0u);
    }
  }
}

TEST_F(Plugins, AnAnswerShorterThanAnnouncedEndsAtItsText) {
  // short.so announces more bytes than it sends. The state must end at the text actually sent.
  const fs::path setup = BuildSetup(Tool("short", "short.so"), {"short.so"});
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["PLUGIN_STATE"], "short");
  EXPECT_EQ(r.variables["PLUGIN_WINDOW"], "0");
}

TEST_F(Plugins, AVariableLeftOutOfTheAnswerIsGone) {
  const fs::path setup =
      BuildSetup(Set("DOOMED", "x") + Set("SURVIVOR", "y") + Tool("doomed", "drop.so"), {"drop.so"});
  RunResult r = f.Run(setup, {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables.count("DOOMED"), 0u);
  EXPECT_EQ(r.variables["SURVIVOR"], "y");
  EXPECT_EQ(r.variables["PLUGIN_STATE"], "doomed");
}

TEST_F(Plugins, TheDataCellLastsTheWholeRunAndOnlyTheRun) {
  const fs::path setup = BuildSetup(Tool("a", "count.so") + Set("FIRST", "$PLUGIN_COUNT$") + Tool("b", "count.so") +
                                        Tool("c", "count.so"),
                                    {"count.so"});
  // The same setup runs twice. Both runs must see FIRST as 1 and the count as 3 after three calls,
  // so the cell starts afresh with each run and lasts across its lines.
  for (int run = 0; run < 2; ++run) {
    RunResult r = f.Run(setup, {"/s"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables["FIRST"], "1");
    EXPECT_EQ(r.variables["PLUGIN_COUNT"], "3");
  }
}

TEST_F(Plugins, ACancelReachesTheCallbackAndIsNotUndoneByTheAnswer) {
  // Unless cancelled, the slow library reports all its steps and says it was not stopped.
  RunResult r = f.Run(BuildSetup(Tool("s", "slow.so"), {"slow.so"}), {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["PLUGIN_STOPPED"], "FALSE");

  // A cancel that stands: the callback answers "stop"; the prompt comes once; the cancel and
  // the abort flag stay although the answer was made from the variables before them.
  SetupFolder g;
  // The cancel flag is set before the plug-in line, so the library's progress callback already
  // sees it.
  const fs::path setup = BuildSetup(g, Set("ABORTONERROR", "FALSE") + Set("ZELK_IsCancelled", "TRUE") +
                                        Tool("until stopped", "slow.so") + Set("FIRST", "$PLUGIN_STOPPED$") +
                                        Tool("two", "good.so") + Set("AFTER", "ran"),
                                    {"slow.so", "good.so"});
  // Without /s, so the cancel prompt can appear, and it must appear only once.
  r = g.Run(setup, {});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["FIRST"], "TRUE");
  EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{"Setup cancelled"});
  EXPECT_EQ(r.variables["ZELK_IsCancelled"], "TRUE");
  // ABORTEDONERROR is TRUE even though ABORTONERROR is FALSE. The run goes on to the next plug-in
  // line, whose answer replaces the state.
  EXPECT_EQ(r.variables["ABORTEDONERROR"], "TRUE");
  EXPECT_EQ(r.variables["PLUGIN_STATE"], "two");
  EXPECT_EQ(r.variables["AFTER"], "ran");
}

TEST_F(Plugins, ACancelUnderAbortOnErrorEndsTheRun) {
  const fs::path setup = BuildSetup(Set("ABORTONERROR", "TRUE") + Set("ZELK_IsCancelled", "TRUE") +
                                        Tool("until stopped", "slow.so") + Set("AFTER", "ran"),
                                    {"slow.so"});
  RunResult r = f.Run(setup, {"/s"});
  // The cancel under ABORTONERROR ends the run with exit code 0, yet AFTER is never reached.
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables.count("AFTER"), 0u);
}

TEST_F(Plugins, WithoutItsHostBesideTheEngineAPluginLineIsARuntimeError) {
  const fs::path setup = BuildSetup(Tool("s", "good.so") + Set("AFTER", "ran"), {"good.so"});
  ASSERT_TRUE(fs::is_regular_file(f.OutDir() / "wyxplug"));  // wyxpack ships it
  // With the host removed from beside the engine, the plug-in line fails as a runtime error with
  // code 11 and the run stops before AFTER.
  fs::remove(f.OutDir() / "wyxplug");
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 11) << r.stderrText;
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_NE(r.MessageBoxTexts()[0].find("The plug-in host wyxplug is missing beside the engine"), std::string::npos)
      << r.MessageBoxTexts()[0];
  EXPECT_EQ(r.variables.count("AFTER"), 0u);
}

// Signal 0 sends nothing and only checks for the process. Only ESRCH counts as gone; a failure for
// any other reason (such as EPERM) means it still exists.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST_F(Plugins, ALibraryThatNeverReturnsIsGivenUpAfterTheCancelAndEndsWithTheEngine) {
  const fs::path pidFile = f.Dir() / "host.pid";
  // The state handed to hang.so is the pid file's path, which the test reads afterwards to find
  // the host.
  const fs::path setup = BuildSetup(Set("ABORTONERROR", "FALSE") + Set("SENTINEL", "before") +
                                        Set("ZELK_IsCancelled", "TRUE") + Tool(pidFile.string(), "hang.so") +
                                        Set("AFTER", "ran"),
                                    {"hang.so"});
  RunResult r = f.Run(setup, {});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["SENTINEL"], "before");
  EXPECT_EQ(r.variables.count("PLUGIN_STATE"), 0u);
  EXPECT_EQ(r.variables["AFTER"], "ran");
  EXPECT_EQ(r.variables["ABORTEDONERROR"], "TRUE");
  EXPECT_EQ(r.MessageBoxTexts(), std::vector<std::string>{"Setup cancelled"});
  // The host was left running, and goes with the engine.
  const std::string text = ReadBytes(pidFile);
  ASSERT_FALSE(text.empty());
  // std::stol throws if the file holds no number, failing the test.
  const pid_t host = pid_t(std::stol(text));
  // Polls at most 200 times at 50 ms, so about 10 seconds, for the host to go after the engine has
  // ended.
  for (int i = 0; i < 200 && !ProcessGone(host); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ProcessGone(host));
}

}  // namespace
}  // namespace wyx::e2e
