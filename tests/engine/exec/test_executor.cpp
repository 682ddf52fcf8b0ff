// The executor's frame: prologue and reserved variables, early returns, the per-line refresh,
// dispatch, the runtime-error handler and the single-instance marker.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "engine/exec/plugins/plugin_runner.h"
#include "engine/exec/run/startup.h"
#include "executor_fixture.h"

namespace wyx::exec {
namespace {

using testing::ExecutorTest;
using testing::ScriptBuilder;

// Drives the script executor through the ExecutorTest fixture and checks its frame: the reserved
// variables set before the first line, the per-line refresh of derived variables, dispatch of
// built-in and plug-in commands, early endings with their exit codes, the runtime-error box and
// the single-instance marker file. Most tests build a script with ScriptBuilder and call Run,
// optionally with a callback that gets each line's program counter and returns whether to go on.
// They then inspect log, Boxes(), state and run.variables. Snapshot reads the variable manager's
// ToStrings output as alternating name and value entries into a map, dropping a trailing unpaired
// entry.
std::map<std::string, std::string> Snapshot(script::TVariableManager& vars) {
  std::vector<std::string> list;
  vars.ToStrings(list);
  std::map<std::string, std::string> m;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) m[list[i]] = list[i + 1];
  return m;
}

TEST_F(ExecutorTest, ReservedVariablesHoldTheirValuesWhenTheFirstLineRuns) {
  ScriptBuilder b;
  b.Line("Comment");
  b.Script().ProductTitle = "Keyrook";
  b.Script().CompanyName = "Brenlow";
  b.Script().ProductVersion = "2.1";
  state.CommandLineTail = "/s X=1";
  state.LogFileName = "";
  std::map<std::string, std::string> seen;
  Run(b, [&](std::ptrdiff_t pc) {
    // Only pc 0 is captured, so the map holds what the prologue left before any line could change
    // it.
    if (pc == 0) seen = Snapshot(run.variables);
    return true;
  });
  // STARTMENU and TITLE come from ProductTitle, VERSION from ProductVersion, COMPANY from
  // CompanyName and CMDLINE from CommandLineTail; TEMPDIR, SUPPORTDIR and MSIFILE are compared
  // with the fixture's own paths.
  const std::map<std::string, std::string> expected = {
      {"ZELK_thProgress", "0"}, {"ZELK_thMax", "100"}, {"ZELK_thMin", "0"},
      {"ZELK_thProgressText", ""}, {"ZELK_thFinished", "FALSE"}, {"ZELK_thCancelled", "FALSE"},
      {"ZELK_IsCancelled", "FALSE"}, {"TARGETDIR", ""}, {"STARTMENU", "Keyrook"},
      {"ZELK_COMPRESS_INSTALLER_CACHE", "TRUE"}, {"ZELK_DISABLE_ROLLBACK", "FALSE"},
      {"ZELK_DISABLE_VISTA_RESTART_MANAGER", "FALSE"}, {"IISHOST", "localhost"},
      {"OVERRIDECACHE", ""}, {"ZELKLOGO", ""}, {"SELECTED", "0"}, {"WINDOWHANDLE", "0"},
      {"EXEFILE", "C:\\setup\\setup.exe"}, {"EXEDIR", "C:\\setup\\"}, {"PROGRESSTEXT", ""},
      {"PROGRESSMODE", ""}, {"ABORT", "FALSE"}, {"PROGRESS", "0"}, {"LASTERROR", ""},
      {"LICENSE", "FALSE"}, {"COPYWEBLOCK", ""}, {"REBOOTCOMPUTER", "FALSE"}, {"RUNAPP", "TRUE"},
      {"WIZARD", "NEXT"}, {"VERSION", "2.1"}, {"SILENT", "FALSE"}, {"LOGGED", ""},
      {"CMDLINE", "/s X=1"}, {"REBOOTNOW", "OK"}, {"SFXPATH", ""}, {"SFXFILE", ""},
      {"GPOPATH", ""}, {"COMPLETE", "TRUE"}, {"NEWLINE", "\r\n"}, {"MINIMUM", "FALSE"},
      {"PERSONALIZED", "FALSE"}, {"MODIFY", "TRUE"}, {"REPAIR", "FALSE"}, {"REMOVE", "FALSE"},
      {"ROOTDIR", "C:\\setup\\"}, {"TITLE", "Keyrook"}, {"COMPANY", "Brenlow"},
      {"ADVERTISE", "FALSE"}, {"TEMPDIR", state.TempFolder}, {"ABORTONERROR", "TRUE"},
      {"ABORTEDONERROR", "FALSE"}, {"SAVEDATA", "FALSE"}, {"SUPPORTDIR", state.SupportDir},
      {"MSIFILE", package}, {"LANGUAGE", ""},
  };
  // ASSERT_NE ends the test at the first missing name, so it->second is never read from end(); the
  // streamed name tells which variable failed.
  for (const auto& [name, value] : expected) {
    auto it = seen.find(name);
    ASSERT_NE(it, seen.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // For these three only presence is checked, and for DATE and TIME only that they are not empty.
  EXPECT_TRUE(seen.count("ALLUSERS"));
  EXPECT_TRUE(seen.count("USERNAME"));
  EXPECT_TRUE(seen.count("UNINSTALLLINK"));
  EXPECT_NE(seen["DATE"], "");
  EXPECT_NE(seen["TIME"], "");
  // The two tick variables must agree on the first line.
  EXPECT_EQ(seen["ZELK_LastDelegateTick"], seen["ZELK_LastActiveTick"]);
  // Validation's own spellings are gone again.
  EXPECT_FALSE(seen.count("ZELK_COMPRESSCACHE"));
  EXPECT_FALSE(seen.count("NEWINSTANCE"));
  // A normal prologue leaves the exit code at zero.
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(ExecutorTest, DateAndTimeFollowTheClockInTheEngineFormats) {
  win::FakeClock clock;
  // The expected strings show how the fields are read: hour field 14 with minute 5 and second 7
  // comes out as 2:05:07 PM, and the date as month/day/year without leading zeros.
  clock.SetNow({2026, 3, 2, 9, 14, 5, 7, 0});
  run.Root().SetClock(&clock);
  ScriptBuilder b;
  b.Line("Set Variable", {"DATE", "mine"});
  b.Line("Comment");
  std::vector<std::string> dates, times;
  Run(b, [&](std::ptrdiff_t) {
    dates.push_back(script::GetVariable(run.variables, "DATE"));
    times.push_back(script::GetVariable(run.variables, "TIME"));
    // After each line the clock moves to a new minute, so the second TIME sample proves the
    // refresh reads the clock again before every line.
    clock.SetNow({2026, 3, 2, 9, 15, 0, 0, 0});
    clock.Advance(1000);
    return true;
  });
  // The fake clock is a local, so it is detached before the test returns and the root keeps no
  // pointer to it.
  run.Root().SetClock(nullptr);
  // A value the script writes into DATE lasts only until the next line.
  EXPECT_EQ(dates, (std::vector<std::string>{"3/9/2026", "3/9/2026"}));
  EXPECT_EQ(times, (std::vector<std::string>{"2:05:07 PM", "3:00:00 PM"}));
}

TEST_F(ExecutorTest, AFailedValidationEndsTheProcessWith314AndShowsNothing) {
  ScriptBuilder b;
  // This If line fails validation, so no line is ever dispatched and the Display Dialog after it
  // never shows.
  b.Line("If", {"TITLE", "0", "x"});
  b.Line("Display Dialog", {"Welcome", "R"});
  // ExecuteScript is called directly so the test can catch the EndProcessRequest itself; reaching
  // the FAIL line means the call returned, which counts as failure.
  state.Script = b.Build();
  try {
    ExecuteScript(run, package);
    FAIL() << "returned";
  } catch (const EndProcessRequest& e) {
    EXPECT_EQ(e.code, 314);
  }
  EXPECT_EQ(state.EngineExitCode, 314);
  // Neither a message box nor a dialog appears on this path.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(ExecutorTest, AMissingPackageEndsTheRunWith16BeforeAnyLine) {
  // With the package file gone from the host folder, the check before the first line fails:
  // nothing is logged, the exit code is 16 and one box shows the fixed text.
  std::filesystem::remove(Host(package));
  ScriptBuilder b;
  b.Line("Mathematics", {"ran"});
  Run(b);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(state.EngineExitCode, 16);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Setup database not found");
}

TEST_F(ExecutorTest, APatchPackageAloneIsEnough) {
  std::filesystem::remove(Host(package));
  // A setup.msp in the support folder stands in for the missing package, and the script runs
  // normally.
  std::ofstream(Host(state.SupportDir + "setup.msp")) << "patch";
  ScriptBuilder b;
  b.Line("Mathematics", {"ran"});
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"ran"});
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(ExecutorTest, DispatchComparesBuiltInNamesWithCaseAndSkipsDisabledLines) {
  ScriptBuilder b;
  // Built-in names match with case, so this lowercase line dispatches nothing and raises no error
  // box.
  b.Line("mathematics", {"lower"});
  // The third argument "C" disables the line; it is skipped without running.
  b.Line("Mathematics", {"disabled"}, "C");
  // Label, Code Folding Region and Ignore lines pass without logging anything or showing a box.
  b.Line("Label", {"L"});
  b.Line("Code Folding Region");
  b.Line("Ignore", {"x"});
  b.Line("Mathematics", {"ran"});
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"ran"});
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExecutorTest, PluginCommandsMatchInAnyCaseBeforeBuiltIns) {
  ScriptBuilder b;
  b.Line("Mathematics", {"ran"});
  // Plug-in names match without case and are tried first, so the uppercase entry takes the
  // built-in Mathematics line.
  b.Script().PluginCommands = {"MATHEMATICS"};
  Run(b);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  // The plug-in runner took the line: it names no library there is.
  EXPECT_EQ(Boxes()[0].text, kPluginMissingText);
  // A missing plug-in library shows a box but is not a runtime error: the exit code stays 0.
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(ExecutorTest, RuntimeErrorNamesSourceFileAndLineAndEndsWith11) {
  ScriptBuilder b;
  b.Line("Mathematics", {"first"});
  // This command is not available in this build, so it raises the runtime error that stops the run
  // before the third line.
  b.Line("Run Light Mode Setup", {"x"});
  b.Line("Mathematics", {"never"});
  b.Script().SourceReferences = {"C:\\src\\a.wys*3", "C:\\Work\\Setup Files\\keyrook.setup.wys*12", ""};
  b.Script().ProductTitle = "Keyrook";
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "Runtime error in setup script:\r\rSource File: keyrook.setup\rLine Number: 13\r\r"
            "Command not available in this build: Run Light Mode Setup");
  // The caption joins the product title with a fixed suffix; the box has an OK button and an error
  // icon.
  EXPECT_EQ(Boxes()[0].caption, "Keyrook - Quorvane Wizard");
  EXPECT_EQ(Boxes()[0].style, ui::MB_OK | ui::MB_ICONERROR);
  // A runtime error ends the run with exit code 11.
  EXPECT_EQ(state.EngineExitCode, 11);
}

TEST_F(ExecutorTest, RuntimeErrorWithoutStarOrNumber) {
  // An empty reference, or one without a star, gives an empty file name. A star followed by
  // non-digits still yields the file name. In all three cases the line shows as 1.
  struct Case {
    std::string reference, expected;
  } cases[] = {
      {"", "Source File: \rLine Number: 1\r\r"},
      {"C:\\x\\file.wys", "Source File: \rLine Number: 1\r\r"},
      {"C:\\x\\file.wys*abc", "Source File: file\rLine Number: 1\r\r"},
  };
  for (const auto& c : cases) {
    // Boxes() collects across runs within one test, so it is emptied before each case.
    Boxes().clear();
    ScriptBuilder b;
    b.Line("Run Light Mode Setup");
    b.Script().SourceReferences = {c.reference};
    Run(b);
    ASSERT_EQ(Boxes().size(), 1u) << c.reference;
    // Only the file-and-line part of the message is compared.
    EXPECT_NE(Boxes()[0].text.find(c.expected), std::string::npos) << Boxes()[0].text;
  }
}

TEST_F(ExecutorTest, RuntimeErrorSplitsTheReferenceAtItsFirstStar) {
  ScriptBuilder b;
  b.Line("Run Light Mode Setup");
  // The split is at the first star: C:\dir\fi gives the file name fi, and the rest, le.qvs*7, is
  // no number, so the line shows as 1.
  b.Script().SourceReferences = {"C:\\dir\\fi*le.qvs*7"};
  Run(b);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("Source File: fi\rLine Number: 1\r\r"), std::string::npos) << Boxes()[0].text;
}

TEST_F(ExecutorTest, RuntimeErrorKeepsAnExitCodeTheScriptChose) {
  // This handler sets the exit code from its first argument and lets the run continue.
  Commands().Register("Terminate with Exit Code", [](CommandContext& c) { c.SetExitCode(c.Number(1)); });
  ScriptBuilder b;
  b.Line("Terminate with Exit Code", {"7"});  // stands in for a command that set a code and went on
  b.Line("Run Light Mode Setup");
  Run(b);
  // The runtime error keeps the nonzero code set earlier: 7 survives instead of 11.
  EXPECT_EQ(state.EngineExitCode, 7);
}

TEST_F(ExecutorTest, SilentRunsShowNoRuntimeErrorBox) {
  // Silent mode is set in the run state, the command-line variables and the variable manager
  // together.
  state.SilentMode = true;
  state.CommandLineVariables = {"SILENT", "TRUE"};
  run.variables.SetSilentMode(true);
  ScriptBuilder b;
  b.Line("Run Light Mode Setup");
  Run(b);
  EXPECT_TRUE(Boxes().empty());
  // The box is suppressed, yet the exit code still records the runtime error.
  EXPECT_EQ(state.EngineExitCode, 11);
}

// Language port whose setup-language load throws a runtime error before any script line has run.
class ThrowingLanguage : public LanguagePort {
 public:
  bool LoadSetupLanguages(SetupRun&) override { throw ScriptRuntimeError("no languages"); }
};

TEST_F(ExecutorTest, AnErrorBeforeTheFirstLineNamesNoSourceLine) {
  run.ports.language = std::make_shared<ThrowingLanguage>();
  ScriptBuilder b;
  b.Line("Mathematics", {"never"});
  b.Script().SourceReferences = {"C:\\src\\a.wys*3"};
  Run(b);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Runtime error in setup script:\r\rno languages");
  EXPECT_EQ(state.EngineExitCode, 11);
}

// Language port that reports no language was chosen.
class CancelledLanguage : public LanguagePort {
 public:
  bool LoadSetupLanguages(SetupRun&) override { return false; }
};

TEST_F(ExecutorTest, ACancelledLanguageChoiceEndsTheRunQuietly) {
  run.ports.language = std::make_shared<CancelledLanguage>();
  ScriptBuilder b;
  b.Line("Mathematics", {"never"});
  Run(b);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Boxes().empty());
  // A false return from LoadSetupLanguages ends the run before the first line, with no box and
  // exit code 0.
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(ExecutorTest, TheLineCallbackSeesEveryDispatchedLineAndCanEndTheRun) {
  ScriptBuilder b;
  b.Line("Mathematics", {"a"});
  // The disabled line at pc 1 is not dispatched, so the callback never sees it.
  b.Line("Comment", {}, "C");
  b.Line("Mathematics", {"b"});
  b.Line("Mathematics", {"c"});
  std::vector<std::ptrdiff_t> seen;
  Run(b, [&](std::ptrdiff_t pc) {
    seen.push_back(pc);
    // The callback runs before its line: returning false at pc 2 stops the run before "b" is
    // logged, and pc 3 is never reached.
    return pc < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::ptrdiff_t>{0, 2}));
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST_F(ExecutorTest, HandlersEndTheRunNormally) {
  // EndRun from a handler stops at once: the next line does not run and the exit code stays 0.
  Commands().Register("Terminate Install", [](CommandContext& c) { c.EndRun(); });
  ScriptBuilder b;
  b.Line("Mathematics", {"a"});
  b.Line("Terminate Install");
  b.Line("Mathematics", {"b"});
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(state.EngineExitCode, 0);
}

TEST_F(ExecutorTest, CommandLineValuesArriveBeforeTheFirstLine) {
  // Command-line values come as name/value pairs. The lowercase targetdir still sets TARGETDIR,
  // and a value may itself hold an equals sign.
  state.CommandLineVariables = {"targetdir", "C:\\Target\\", "MINE", "x=y"};
  ScriptBuilder b;
  b.Line("Comment");
  std::map<std::string, std::string> seen;
  Run(b, [&](std::ptrdiff_t) {
    seen = Snapshot(run.variables);
    return true;
  });
  EXPECT_EQ(seen["TARGETDIR"], "C:\\Target\\");
  EXPECT_EQ(seen["MINE"], "x=y");
}

TEST_F(ExecutorTest, PerLineRedefinitionsKeepCommandLineValuesOnlyInSilentRuns) {
  // Both modes run in one test, so state and the variable manager are set again on each pass.
  for (bool silent : {true, false}) {
    state.SilentMode = silent;
    state.CommandLineVariables = {"DATE", "given", "ABORT", "given"};
    run.variables.SetSilentMode(silent);
    run.variables.SetCommandLineVariables(state.CommandLineVariables);
    ScriptBuilder b;
    b.Line("Comment");
    b.Line("Comment");
    std::vector<std::string> dates, aborts;
    Run(b, [&](std::ptrdiff_t) {
      dates.push_back(script::GetVariable(run.variables, "DATE"));
      aborts.push_back(script::GetVariable(run.variables, "ABORT"));
      return true;
    });
    ASSERT_EQ(dates.size(), 2u);
    // In silent runs a command-line value for a refreshed variable survives every refresh;
    // otherwise DATE is recomputed and ABORT reset to FALSE from the first line on.
    if (silent) {
      EXPECT_EQ(dates[0], "given");
      EXPECT_EQ(aborts[1], "given");
    } else {
      EXPECT_NE(dates[0], "given");
      EXPECT_EQ(aborts[0], "FALSE");
    }
  }
}

TEST_F(ExecutorTest, SilentFollowsTheVariableFromTheNextLine) {
  ScriptBuilder b;
  // Writing SILENT=TRUE makes the engine silent from the next line, so that line's runtime error
  // shows no box.
  b.Line("Set Variable", {"SILENT", "TRUE"});
  b.Line("Run Light Mode Setup");
  Run(b);
  EXPECT_TRUE(state.SilentMode);
  EXPECT_TRUE(Boxes().empty());
}

// The language port may drop the language while no variable changes: LANGUAGE follows it before
// the next line all the same.
TEST_F(ExecutorTest, LanguageFollowsThePortAlsoWhenNoVariableChanged) {
  // Language port that, once told to drop, clears the engine's current language whenever
  // translations are reloaded.
  struct Dropping : LanguagePort {
    bool drop = false;
    void ReloadTranslations(SetupRun& r) override {
      if (drop) r.engine.CurrentLanguage.clear();
    }
  };
  auto lang = std::make_shared<Dropping>();
  run.ports.language = lang;
  ScriptBuilder b;
  b.Line("Set Variable", {"LANGUAGE", "German"});
  b.Line("Comment");
  b.Line("Comment");
  std::vector<std::string> seen;
  Run(b, [&](std::ptrdiff_t pc) {
    seen.push_back(script::GetVariable(run.variables, "LANGUAGE"));
    if (pc == 1) lang->drop = true;
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "German", ""}));
}

TEST_F(ExecutorTest, AbortFollowsTheCancelFlag) {
  ScriptBuilder b;
  // ABORT follows ZELK_IsCancelled on each refresh, and the lowercase "true" is enough to set it.
  b.Line("Set Variable", {"ZELK_IsCancelled", "true"});
  b.Line("Comment");
  std::vector<std::string> aborts;
  Run(b, [&](std::ptrdiff_t) {
    aborts.push_back(script::GetVariable(run.variables, "ABORT"));
    return true;
  });
  EXPECT_EQ(aborts, (std::vector<std::string>{"FALSE", "TRUE"}));
}

// Dialog port that records each progress publication as text|position|maximum|minimum, counts
// message pumps and reports a settable handle as the current dialog, with 0 meaning none.
class RecordingDialogs : public DialogPort {
 public:
  std::vector<std::string> progress;
  int pumps = 0;
  ui::WindowHandle handle = 0;
  ui::WindowHandle CurrentDialogHandle() const override { return handle; }
  void SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                         std::int32_t minimum) override {
    progress.push_back(text + "|" + std::to_string(position) + "|" + std::to_string(maximum) + "|" +
                       std::to_string(minimum));
  }
  void ProcessMessages() override { ++pumps; }
};

TEST_F(ExecutorTest, ProgressIsPublishedWhileADialogIsOnScreen) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  run.ports.dialogs = dialogs;
  // These handlers only change the handle the port reports, playing the part of showing and hiding
  // a dialog.
  Commands().Register("Hide Dialog", [dialogs](CommandContext&) { dialogs->handle = 0; });
  Commands().Register("Display Dialog", [dialogs](CommandContext&) { dialogs->handle = 42; });
  ScriptBuilder b;
  b.Line("Display Dialog", {"Progress", "R"});
  b.Line("Set Variable", {"PROGRESS", "50"});
  b.Line("Set Variable", {"PROGRESSTEXT", "Copying"});
  b.Line("Comment");
  b.Line("Hide Dialog");
  b.Line("Set Variable", {"PROGRESS", "70"});
  b.Line("Comment");
  Run(b);
  // Publication needs a change while a dialog is up. The entries follow PROGRESS=50 and then
  // PROGRESSTEXT, with the default maximum 100 and minimum 0. The Comment adds nothing, and
  // PROGRESS=70 after hiding is not published.
  EXPECT_EQ(dialogs->progress, (std::vector<std::string>{"|50|100|0", "Copying|50|100|0"}));
}

TEST_F(ExecutorTest, ANonNumericProgressFailsTheNextLineWhileADialogIsShown) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  run.ports.dialogs = dialogs;
  Commands().Register("Display Dialog", [dialogs](CommandContext&) { dialogs->handle = 42; });
  ScriptBuilder b;
  b.Line("Display Dialog", {"Progress", "R"});
  b.Line("Set Variable", {"PROGRESS", "half"});
  b.Line("Mathematics", {"never"});
  // PROGRESS=half is read while a dialog is up, so the refresh before the third line fails; the
  // error is blamed on that line, whose stored 2 shows as 3.
  b.Script().SourceReferences = {"s.wys*0", "s.wys*1", "s.wys*2"};
  Run(b);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("Line Number: 3\r\r'half' is not a valid integer value"), std::string::npos)
      << Boxes()[0].text;
}

TEST_F(ExecutorTest, MessagesArePumpedEvery314Lines) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  run.ports.dialogs = dialogs;
  ScriptBuilder b;
  // 942 would be the next pump point, beyond these 700 lines.
  for (int i = 0; i < 700; ++i) b.Line("Comment");
  Run(b);
  EXPECT_EQ(dialogs->pumps, 3);  // before the first line, after lines 314 and 628
}

TEST_F(ExecutorTest, TrackedLinesQueueTheirActionsSwitchedOffAndTheLinesThatRunSwitchTheirsOn) {
  // Installer port that records each queued property as name=value.
  struct Queue : InstallerPort {
    std::vector<std::string> queued;
    void QueueProperty(const std::string& n, const std::string& v) override { queued.push_back(n + "=" + v); }
  };
  auto queue = std::make_shared<Queue>();
  run.ports.installer = queue;
  ScriptBuilder b;
  b.Line("Write Registry");
  b.Line("Comment");
  b.Line("Write Registry", {}, "C");
  b.Script().CommandHeaders = {"12", "0", "13", "2"};
  Run(b);
  EXPECT_EQ(queue->queued, (std::vector<std::string>{"A12=FALSE", "A13=FALSE", "A12=TRUE"}));
}

TEST_F(ExecutorTest, APendingResumeEntryIsRemoved) {
  auto& reg = run.Root().registry();
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // RunOnce values named by the product code's first eight characters go into both hives, plus an
  // unrelated value.
  reg.SetValue(win::RootKey::CurrentUser, key, "12345678", win::RegValue::Sz("setup.exe"));
  reg.SetValue(win::RootKey::LocalMachine, key, "12345678", win::RegValue::Sz("setup.exe"));
  reg.SetValue(win::RootKey::CurrentUser, key, "Other", win::RegValue::Sz("x"));
  ScriptBuilder b;
  b.Line("Comment");
  b.Script().ProductCode = "{12345678-AAAA-BBBB-CCCC-DDDDDDDDDDDD}";
  Run(b);
  EXPECT_FALSE(reg.GetValue(win::RootKey::CurrentUser, key, "12345678"));
  EXPECT_FALSE(reg.GetValue(win::RootKey::LocalMachine, key, "12345678"));
  // Only the values named after the product code are removed; others in the same key stay.
  EXPECT_TRUE(reg.GetValue(win::RootKey::CurrentUser, key, "Other"));
}

// Marker is the file named by the revision code in the temp folder, and Script builds a one-line
// script that asks for the marker with SINGLEINSTANCE=TRUE.
class SingleInstanceTest : public ExecutorTest {
 protected:
  std::filesystem::path Marker() { return Host(state.TempFolder + "{REV}.wyx"); }
  ScriptBuilder Script() {
    ScriptBuilder b;
    b.Line("Mathematics", {"ran"});
    b.Script().RevisionCode = "{REV}";
    b.Script().CompilerVariables = {"SINGLEINSTANCE", "TRUE"};
    return b;
  }
};

TEST_F(SingleInstanceTest, TheMarkerLivesForTheRun) {
  auto b = Script();
  bool existed = false;
  Run(b, [&](std::ptrdiff_t) {
    existed = std::filesystem::exists(Marker());
    return true;
  });
  // The marker exists while lines run and is gone once the run ends.
  EXPECT_TRUE(existed);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
  EXPECT_EQ(log, std::vector<std::string>{"ran"});
}

TEST_F(SingleInstanceTest, ALiveMarkerEndsTheSecondRunWithZeroAndStays) {
  // The file is opened without truncation; the lock, not the file's existence, marks its owner as
  // alive.
  int fd = ::open(Marker().c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another run holds it
  auto b = Script();
  Run(b);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(state.EngineExitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(Marker()));
  EXPECT_TRUE(Boxes().empty());
  // The locked marker makes this run a second instance: no line runs, there is no box, the exit
  // code is 0 and the owner's marker is left in place.
  EXPECT_TRUE(state.SecondInstance);
  ::close(fd);
}

TEST_F(SingleInstanceTest, TheSecondRunLeavesTheCacheAlone) {
  // Cache tidier that counts SaveCacheState calls and does nothing when asked to remove cached
  // sources.
  struct Recorder : CacheTidier {
    int saved = 0;
    void RemoveCachedSources(SetupRun&) override {}
    void SaveCacheState(SetupRun&) override { ++saved; }
  };
  auto recorder = std::make_shared<Recorder>();
  run.ports.cacheTidier = recorder;
  int fd = ::open(Marker().c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto b = Script();
  state.Script = b.Build();
  // The same built script runs twice, first while the lock is held, then after it is released.
  RunScript(run, package);
  // A second instance saves no cache state.
  EXPECT_EQ(recorder->saved, 0);
  ::close(fd);
  RunScript(run, package);  // the first run is over: this one is no second instance
  EXPECT_EQ(recorder->saved, 1);
}

TEST_F(SingleInstanceTest, AStaleMarkerIsTakenOver) {
  std::ofstream(Marker()).close();  // left behind by a run that is gone
  auto b = Script();
  // An unlocked marker is stale: this run takes it, runs its line and removes it at the end.
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"ran"});
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

// Many starters of one setup at once, round after round: the script's lines run in one process at
// a time, every other starter ends with 0, and none fails to get the marker.
TEST_F(SingleInstanceTest, ManyStartersRunTheScriptOneAtATime) {
  // Each child appends B, pauses, then appends E for each line it runs, so any overlap between
  // runs shows as two B's in a row.
  const std::filesystem::path marks = std::filesystem::path(Host(state.TempFolder)) / "marks.txt";
  constexpr int kStarters = 20;
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> children;
    for (int i = 0; i < kStarters; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child runs the script and exits with 0 on success, else with its exit code's low seven
      // bits. _exit skips atexit handlers and stdio flushing, so the child does not repeat the
      // parent's test output.
      if (pid == 0) {
        auto b = Script();
        Run(b, [&](std::ptrdiff_t) {
          const int fd = ::open(marks.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
          if (fd >= 0) {
            (void)!::write(fd, "B", 1);
            ::usleep(500);
            (void)!::write(fd, "E", 1);
            ::close(fd);
          }
          return true;
        });
        ::_exit(state.EngineExitCode == 0 ? 0 : static_cast<int>(state.EngineExitCode & 0x7f));
      }
      children.push_back(pid);
    }
    // Every child must exit with 0: the one that held the marker after running its line, the
    // others as second instances.
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
  }
  std::ifstream in(marks);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(seen.empty());
  // Strict B/E alternation across all rounds means no two scripts were ever inside a line at once.
  for (std::size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], i % 2 == 0 ? 'B' : 'E') << "two scripts overlapped at mark " << i;
  // The last holder removed the marker.
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

TEST_F(SingleInstanceTest, OnlyExactlyTrueAsksForTheMarker) {
  auto b = Script();
  // Only exactly TRUE asks for the marker: lowercase true leaves the held lock unchecked, so the
  // line runs.
  b.Script().CompilerVariables = {"SINGLEINSTANCE", "true"};
  int fd = ::open(Marker().c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Run(b);
  EXPECT_EQ(log, std::vector<std::string>{"ran"});
  ::close(fd);
}

TEST_F(SingleInstanceTest, TheMarkerGoesAfterARuntimeErrorToo) {
  auto b = Script();
  // A line raising a runtime error follows the Mathematics line; the marker is removed on that
  // path too.
  b.Line("Run Light Mode Setup");
  Run(b);
  EXPECT_EQ(state.EngineExitCode, 11);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

}  // namespace
}  // namespace wyx::exec

namespace wyx::exec {
namespace {

// Cache port that counts BootStrap calls, records the state files it is asked to load and returns
// a fixed cache root for each ALLUSERS setting.
class CountingCache : public CachePort {
 public:
  int bootstraps = 0;
  std::vector<std::string> statePaths;
  void BootStrap(SetupRun&) override { ++bootstraps; }
  std::string GetEngineCacheRoot(SetupRun&, bool allUsers) override {
    return allUsers ? "C:\\ProgramData\\Cache\\" : "C:\\Users\\u\\Cache\\";
  }
  void LoadStateFile(SetupRun&, const std::string& path) override { statePaths.push_back(path); }
  void ExitScript(SetupRun&, RunState&) override {}
};

TEST_F(ExecutorTest, ACacheOverrideIsTestedAppliedAndTidied) {
  auto cache = std::make_shared<CountingCache>();
  run.ports.cache = cache;
  // The override is given without a trailing backslash; the stored value gains one.
  state.CommandLineVariables = {"OVERRIDECACHE", "C:\\New\\Cache"};
  ScriptBuilder b;
  b.Line("Comment");
  b.Line("Comment");
  Run(b);
  EXPECT_EQ(cache->bootstraps, 2);  // the run's own, and once more for the override
  EXPECT_EQ(script::GetVariable(run.variables, "OVERRIDECACHE"), "C:\\New\\Cache\\");
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\New")));  // the test folders went again
}

TEST_F(ExecutorTest, ACacheOverrideThatCannotBeMadeIsCleared) {
  auto cache = std::make_shared<CountingCache>();
  run.ports.cache = cache;
  // An override on a drive the host lacks cannot be made, so it is cleared and no extra bootstrap
  // happens.
  state.CommandLineVariables = {"OVERRIDECACHE", "Q:\\unmapped"};
  ScriptBuilder b;
  b.Line("Comment");
  Run(b);
  EXPECT_EQ(cache->bootstraps, 1);
  EXPECT_EQ(script::GetVariable(run.variables, "OVERRIDECACHE"), "");
}

TEST_F(ExecutorTest, EngineCacheAndUninstallLinkFollowAllUsers) {
  run.ports.cache = std::make_shared<CountingCache>();
  ScriptBuilder b;
  b.Script().RevisionCode = "{R}";
  b.Line("Set Variable", {"ALLUSERS", "FALSE"});
  b.Line("Set Variable", {"ALLUSERS", "TRUE"});
  b.Line("Comment");
  std::vector<std::string> caches, links;
  Run(b, [&](std::ptrdiff_t) {
    caches.push_back(script::GetVariable(run.variables, "ENGINECACHE"));
    links.push_back(script::GetVariable(run.variables, "UNINSTALLLINK"));
    return true;
  });
  // pc 0 runs before any ALLUSERS write, so only samples 1 and 2 are checked. FALSE gives the
  // per-user root plus the revision folder, with the uninstall link at that folder's setup.exe;
  // TRUE switches to the all-users root.
  ASSERT_EQ(caches.size(), 3u);
  EXPECT_EQ(caches[1], "C:\\Users\\u\\Cache\\{R}\\");
  EXPECT_EQ(links[1], "C:\\Users\\u\\Cache\\{R}\\setup.exe");
  EXPECT_EQ(caches[2], "C:\\ProgramData\\Cache\\{R}\\");
}

// A store of any variable the per-line refresh keeps or follows is seen by the next line, also
// when the store changed nothing else and the clock stood still: the engine's own values come
// back, the others move the engine.
TEST_F(ExecutorTest, TheNextLineSeesAStoreOfEveryRefreshedVariable) {
  win::FakeClock clock;
  clock.SetNow({2026, 3, 2, 9, 14, 5, 7, 0});
  run.Root().SetClock(&clock);
  run.ports.cache = std::make_shared<CountingCache>();
  struct Case {
    const char* name;
    const char* written;
    std::function<std::string()> seen;  // at the next line
    const char* expected;               // nullptr: the value before the store
  };
  // var builds a reader for one variable, so a case can sample either a variable or an engine
  // field.
  auto var = [this](const char* name) { return [this, name] { return Var(name); }; };
  // DATE, TIME, UNINSTALLLINK and ENGINECACHE must get back the value they had before the store,
  // and ABORT is recomputed as FALSE. The remaining stores must move the engine state or the
  // variable derived from them.
  const Case cases[] = {
      {"DATE", "mine", var("DATE"), nullptr},
      {"TIME", "mine", var("TIME"), nullptr},
      {"UNINSTALLLINK", "mine", var("UNINSTALLLINK"), nullptr},
      {"ENGINECACHE", "mine", var("ENGINECACHE"), nullptr},
      {"ABORT", "TRUE", var("ABORT"), "FALSE"},
      {"ZELK_IsCancelled", "TRUE", var("ABORT"), "TRUE"},
      {"ALLUSERS", "TRUE", var("ENGINECACHE"), "C:\\ProgramData\\Cache\\{R}\\"},
      {"Language", "German", [this] { return state.CurrentLanguage; }, "German"},
      {"TITLE", "Other", [this] { return state.WizardTitle; }, "Other"},
      {"ZELKLOGO", "TRUE", [this] { return std::string(state.ShowTitleOnly ? "on" : "off"); }, "on"},
      {"OVERRIDECACHE", "C:\\Moved", var("OVERRIDECACHE"), "C:\\Moved\\"},
      {"SILENT", "TRUE", [this] { return std::string(state.SilentMode ? "on" : "off"); }, "on"},
  };
  // Engine fields the cases read are reset first, so an earlier case cannot satisfy a later one.
  for (const Case& c : cases) {
    state.SilentMode = false;
    state.WizardTitle.clear();
    state.CurrentLanguage.clear();
    ScriptBuilder b;
    b.Script().RevisionCode = "{R}";
    b.Line("Set Variable", {"ALLUSERS", "FALSE"});
    b.Line("Comment");
    b.Line("Comment");
    std::string before, seen;
    Run(b, [&](std::ptrdiff_t pc) {
      if (pc == 1) {
        before = c.seen();
        script::SetVariable(run.variables, c.name, c.written);  // as another thread would
      }
      if (pc == 2) seen = c.seen();
      return true;
    });
    // A null expected value means the refresh must restore what c.seen returned before the store.
    EXPECT_EQ(seen, c.expected ? std::string(c.expected) : before) << c.name;
  }
  run.Root().SetClock(nullptr);
}

TEST_F(ExecutorTest, APatchRunFindsTheInstalledRevisionFolder) {
  auto cache = std::make_shared<CountingCache>();
  run.ports.cache = cache;
  std::ofstream(Host(state.SupportDir + "setup.msp")) << "patch";
  // The registered uninstall command points into the cache folder {OLD}, and a patch run takes its
  // installed revision folder from there.
  run.Root().registry().SetValue(win::RootKey::LocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyrook",
                                     "UninstallString",
                                     win::RegValue::Sz("\"C:\\ProgramData\\Cache\\{OLD}\\setup.exe\" /remove"));
  ScriptBuilder b;
  b.Script().ProductTitle = "Keyrook";
  b.Script().RevisionCode = "{NEW}";
  b.Line("Comment");
  Run(b);
  EXPECT_EQ(state.InstalledRevisionFolder, "{OLD}");
  ASSERT_EQ(cache->statePaths.size(), 1u);
  // The state file is loaded from the installed revision's folder, while the script keeps its own
  // revision code {NEW}.
  EXPECT_NE(cache->statePaths[0].find("{OLD}\\setup.dat"), std::string::npos);
  EXPECT_EQ(state.Script.RevisionCode, "{NEW}");
}

// Process port reporting the removable setup medium as gone; its other members come from
// ThrowingProcess.
class GoneMedium : public testing::ThrowingProcess {
 public:
  bool IsRemovableMediaGone(SetupRun&) override { return true; }
};

TEST_F(ExecutorTest, ARemovedSetupMediumEndsTheProcessAfterTidying) {
  run.ports.process = std::make_shared<GoneMedium>();
  // With the medium gone, ending the run ends the whole process with the code set here.
  Commands().Register("Terminate with Exit Code", [](CommandContext& c) {
    c.SetExitCode(c.Number(1));
    c.EndRun();
  });
  ScriptBuilder b;
  b.Line("Terminate with Exit Code", {"3"});
  state.Script = b.Build();
  // ExecuteScript is called directly so the EndProcessRequest carrying 3 can be caught here.
  try {
    ExecuteScript(run, package);
    FAIL() << "returned";
  } catch (const EndProcessRequest& e) {
    EXPECT_EQ(e.code, 3);
  }
  // The support folder is removed before the process is asked to end.
  EXPECT_FALSE(std::filesystem::exists(Host(state.SupportDir)));
  EXPECT_EQ(state.Script.LineCount(), 0u);  // the lists were freed
}

}  // namespace
}  // namespace wyx::exec
