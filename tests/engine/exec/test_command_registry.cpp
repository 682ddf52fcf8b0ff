// The command table against the executor's list of names, the dispatch rule, and the helpers
// every handler uses (parameters, numbers, result variables, jumps).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/setup_run.h"
#include "run_fixture.h"
#include "script_builder.h"

namespace wyx::exec {
namespace {

using testing::ScriptBuilder;

// The executor's built-in names, sorted: the table must hold exactly these, spelled so.
const std::set<std::string> kExpectedNames = {
    "Advertised File Type",
    "Advertised Shortcut",
    "Apply Changes",
    "Apply Patch",
    "Check Disk Space",
    "Check File Version",
    "Check Process",
    "Check Registry",
    "Check Service",
    "Comment",
    "Control IIS Site",
    "Control Service",
    "Convert Case",
    "Convert Path",
    "Copy/Move Local Files",
    "Create File Type",
    "Create Folder",
    "Create IIS Site",
    "Create ODBC DSN",
    "Create Share",
    "Create Shortcut",
    "Create Virtual Folder",
    "Define Component",
    "Delete Component",
    "Delete Files",
    "Delete Files Recursive",
    "Delete IIS Site",
    "Delete Registry",
    "Delete Scheduled Task",
    "Delete Share",
    "Delete Virtual Folder",
    "Display Dialog",
    "Does File/Folder Exist",
    "Edit INI File",
    "Else",
    "Else If",
    "End",
    "Evaluate Expression",
    "Extract 7Zip Archive",
    "Extract Path",
    "Find All Files",
    "Generate Native Images",
    "Get Component Space",
    "Get Component State",
    "Get Environment",
    "Get File Version",
    "Get Folder Location",
    "Get IIS Property",
    "Get IIS Site Index",
    "Get IIS Site List",
    "Get INI File Settings",
    "Get OS or SP Level",
    "Get System Settings",
    "Get Temporary File",
    "GoTo Label",
    "Hide Dialog",
    "IIS Anonymous User",
    "If",
    "Ignore",
    "Install Assembly",
    "Install Files",
    "Install ODBC Driver",
    "Install Service",
    "Is MSI Setup Installed",
    "Load Feature Selections",
    "Localization Variable",
    "Mathematics",
    "MessageBalloon",
    "MessageBox",
    "Parse String",
    "Read Registry",
    "Read from Text File",
    "Reboot Computer",
    "Reboot and Resume",
    "Register Assembly",
    "Register Library",
    "Remove Assemblies",
    "Replace String",
    "Run .NET Installer Class",
    "Run Light Mode Setup",
    "Run Program",
    "Run Program As",
    "Save Feature Selections",
    "Schedule Task",
    "Set 64 Bit Mode",
    "Set Access Control",
    "Set Component Choice",
    "Set Component Space",
    "Set Component State",
    "Set Component Visibility",
    "Set Environment",
    "Set IIS Property",
    "Set Variable",
    "System Tray",
    "Terminate Install",
    "Terminate Program",
    "Terminate with Exit Code",
    "Transform Instance",
    "Web Media Block",
    "Wizard Loop",
    "Write Registry",
    "Write to Text File",
};

// The size check together with the set catches a name that is listed twice; each name's index must
// equal its position in the list.
TEST(CommandRegistryNames, HoldsExactlyTheBuiltInNames) {
  const auto& names = BuiltinCommandNames();
  std::set<std::string> got(names.begin(), names.end());
  EXPECT_EQ(names.size(), 102u);
  EXPECT_EQ(got.size(), names.size()) << "a name is listed twice";
  EXPECT_EQ(got, kExpectedNames);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(BuiltinCommandIndex(names[i]), int(i));
}

// Lookup is exact: any change of case or a leading or trailing space gives -1, as do names outside
// the list such as "Label" and the empty string.
TEST(CommandRegistryNames, ComparesWithCaseAndWithoutTrimming) {
  for (const char* name : {"set variable", "SET VARIABLE", "Set variable", "Set Variable ", " If",
                           "Label", "Code Folding Region", "Compiler Variable End", ""})
    EXPECT_EQ(BuiltinCommandIndex(name), -1) << name;
}

// Uses the process-wide table from Commands(), not a fresh registry.
TEST(CommandRegistryNames, EveryNameHasAHandlerInTheProcessTable) {
  // No built-in name may fall through silently: each is built, a no-op, or pending (loud).
  for (auto name : BuiltinCommandNames()) EXPECT_NE(Commands().Find(name), nullptr) << name;
}

// Register accepts only an exact built-in name and throws std::invalid_argument for anything else,
// leaving nothing registered; Find is case-sensitive as well.
TEST(CommandRegistryRegister, RefusesNamesThatAreNotBuiltIn) {
  CommandRegistry r;
  EXPECT_THROW(r.Register("Set variable", [](CommandContext&) {}), std::invalid_argument);
  EXPECT_THROW(r.Register("Label", [](CommandContext&) {}), std::invalid_argument);
  EXPECT_EQ(r.Find("Set Variable"), nullptr);
  r.Register("Set Variable", [](CommandContext&) {});
  EXPECT_NE(r.Find("Set Variable"), nullptr);
  EXPECT_EQ(r.Find("set variable"), nullptr);
}

// Each test on a fresh run.
class DispatchTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each test gets its own run and variables.
  SetupRun setup{testing::TestPorts()};
  EngineState& state = setup.engine;
  // Run state that CommandContext writes to: flow, jump target and end request.
  RunState run;
};

TEST_F(DispatchTest, PluginNamesComeFirstAndIgnoreCase) {
  ScriptBuilder b;
  b.Line("MyPlugin");
  b.Line("myplugin");
  b.Line("Set Variable");  // also a plug-in name: the plug-in wins
  b.Line("Comment");
  b.Line("Label", {"X"});
  // Set after the lines are added; Build copies it and builds the indexes that ResolveLine uses.
  b.Script().PluginCommands = {"MYPLUGIN", "set variable"};
  state.Script = b.Build();
  CommandRegistry r;
  r.Register("Set Variable", [](CommandContext&) {});
  r.RegisterNoOp({"Comment"});
  EXPECT_EQ(ResolveLine(r, state.Script, 0).kind, DispatchKind::Plugin);
  EXPECT_EQ(ResolveLine(r, state.Script, 1).kind, DispatchKind::Plugin);
  EXPECT_EQ(ResolveLine(r, state.Script, 2).kind, DispatchKind::Plugin);
  EXPECT_EQ(ResolveLine(r, state.Script, 3).kind, DispatchKind::Builtin);
  EXPECT_EQ(ResolveLine(r, state.Script, 4).kind, DispatchKind::None);
}

// Remembers the lines handed to it.
class RecordingPlugins : public PluginPort {
 public:
  // Records the command name of each line handed to the port.
  void RunPlugin(CommandContext& c) override { lines.push_back(c.Name()); }
  std::vector<std::string> lines;
};

TEST_F(DispatchTest, PluginLinesGoToThePluginPort) {
  ScriptBuilder b;
  b.Line("MyPlugin");
  b.Script().PluginCommands = {"MyPlugin"};
  state.Script = b.Build();
  auto plugins = std::make_shared<RecordingPlugins>();
  // The port is swapped after the run is built; DispatchLine takes the plug-in port from the run
  // at call time.
  setup.ports.plugins = plugins;
  CommandContext c(setup, run, 0);
  // Resolved against the process table, but since the line is of the plug-in kind no table handler
  // runs.
  DispatchLine(ResolveLine(Commands(), state.Script, 0), c);
  EXPECT_EQ(plugins->lines, std::vector<std::string>{"MyPlugin"});
}

TEST_F(DispatchTest, PendingFamiliesFailLoudlyNamingTheCommand) {
  ScriptBuilder b;
  b.Line("Create Share");
  state.Script = b.Build();
  CommandRegistry r;
  // Marks the name as pending: it resolves like a built-in, but dispatching it throws
  // ScriptRuntimeError with the command's name in the message.
  r.RegisterPending({"Create Share"});
  EXPECT_TRUE(r.IsPending("Create Share"));
  EXPECT_FALSE(r.IsPending("Delete Share"));
  CommandContext c(setup, run, 0);
  try {
    DispatchLine(ResolveLine(r, state.Script, 0), c);
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_STREQ(e.what(), "Command not available in this build: Create Share");
  }
}

// Accepted: leading spaces (but not a tab), one sign, decimal, and hex with a $, x, X or 0x prefix
// in either case; hex covers 32 bits and wraps, so $FFFFFFFF is -1; decimal must fit in int32;
// trailing text, a fraction or an empty number throws ConversionError.
TEST(ParseNumber, AcceptsTheCommandNumberForms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},          {"42", 42},        {"  42", 42},       {"+7", 7},
      {"-7", -7},        {"$1F", 31},       {"x1f", 31},        {"X10", 16},
      {"0x10", 16},      {"0XfF", 255},     {"-$10", -16},      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},           {"-2147483648", INT32_MIN},
      {"2147483648", {}}, {"$100000000", {}}, {"", {}},          {" ", {}},
      {"-", {}},         {"$", {}},         {"0x", {}},         {"42 ", {}},
      {"4 2", {}},       {"1.5", {}},       {"abc", {}},        {"\t1", {}},
      {"--1", {}},       {"0b1", {}},
  };
  // A case without a value must throw.
  for (const auto& c : cases) {
    if (c.value) {
      EXPECT_EQ(ParseNumber(c.text), *c.value) << "'" << c.text << "'";
    } else {
      EXPECT_THROW(ParseNumber(c.text), ConversionError) << "'" << c.text << "'";
    }
  }
  try {
    ParseNumber("abc");
    FAIL();
  } catch (const ConversionError& e) {
    // The message quotes the text exactly as it was passed in.
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

// Parameters are 1-based and do not count the line's id item; Raw past the end gives "".
TEST_F(DispatchTest, ParameterHelpersReadExpandAndConvert) {
  script::SetVariable(setup.variables, "DIR", "C:\\Data\\");
  script::SetVariable(setup.variables, "N", "$20");
  ScriptBuilder b;
  b.Line("Mathematics", {"$DIR$x", "$DIR$\\file", "-1", "$N$", "zz"});
  state.Script = b.Build();
  CommandContext c(setup, run, 0);
  EXPECT_EQ(c.Name(), "Mathematics");
  EXPECT_EQ(c.LineId(), state.Script.CommandIds[0]);
  EXPECT_EQ(c.ParameterCount(), 5u);
  EXPECT_EQ(c.Raw(1), "$DIR$x");
  EXPECT_EQ(c.Raw(9), "");
  EXPECT_EQ(c.Expanded(1), "C:\\Data\\x");
  // DIR ends in a backslash, so "$DIR$\file" expands to a doubled backslash, which Path collapses
  // to one.
  EXPECT_EQ(c.Path(2), "C:\\Data\\file");
  // "-1" counts as true and "zz" as false.
  EXPECT_TRUE(c.Truth(3));
  EXPECT_FALSE(c.Truth(5));
  // "$N$" is expanded first to "$20", which is then read as hex: 32.
  EXPECT_EQ(c.Number(4), 32);
  EXPECT_THROW(c.Number(5), ConversionError);
  EXPECT_EQ(c.ActionContext(), "Mathematics Action");
}

// ResultVariable(i, dollars): a missing name is created in upper case, the flag strips surrounding
// $ signs, an existing name keeps its spelling, and an empty parameter gives "".
TEST_F(DispatchTest, ResultVariablesAreDefinedUpperCaseWhenMissing) {
  script::SetVariable(setup.variables, "Known", "old");
  ScriptBuilder b;
  b.Line("Get Environment", {"newvar", "$dollar$", "Known", "$Known$", ""});
  state.Script = b.Build();
  CommandContext c(setup, run, 0);
  EXPECT_EQ(c.ResultVariable(1, false), "NEWVAR");
  EXPECT_TRUE(script::VariableExists(setup.variables, "NEWVAR"));
  EXPECT_EQ(c.ResultVariable(2, true), "DOLLAR");
  EXPECT_EQ(c.ResultVariable(3, true), "Known");  // an existing name is kept as written
  EXPECT_EQ(c.ResultVariable(4, true), "Known");
  EXPECT_EQ(c.ResultVariable(5, true), "");
  c.SetResult(1, "value", false);
  // Lookups ignore case, so the value set on NEWVAR reads back through "newvar".
  EXPECT_EQ(script::GetVariable(setup.variables, "newvar"), "value");
  c.SetResult(4, "new", true);
  EXPECT_EQ(script::GetVariable(setup.variables, "known"), "new");
}

// In a silent run, a result aimed at a variable given on the command line leaves the command-line
// value in place.
TEST_F(DispatchTest, ResultsKeepCommandLineValuesInSilentRuns) {
  auto& vars = setup.variables;
  vars.SetSilentMode(true);
  vars.SetCommandLineVariables({"TARGET", "C:\\cmd\\"});
  script::SetVariable(setup.variables, "TARGET", "C:\\cmd\\");
  ScriptBuilder b;
  b.Line("Get Environment", {"x", "TARGET"});
  state.Script = b.Build();
  CommandContext c(setup, run, 0);
  c.SetResult(2, "C:\\script\\", false);
  EXPECT_EQ(script::GetVariable(setup.variables, "TARGET"), "C:\\cmd\\");
  vars.SetSilentMode(false);
  vars.SetCommandLineVariables({});
}

// The label is found ignoring case; the jump sets jumpTarget to the label's line and clears open
// blocks, wizard mode and skipping, so no If or wizard state is carried to the target.
TEST_F(DispatchTest, GoToResetsTheControlFlowAndRefusesUnknownLabels) {
  state.ScriptLabels["START"] = 3;
  ScriptBuilder b;
  b.Line("GoTo Label", {"start"});
  state.Script = b.Build();
  run.flow.openBlocks = {1, 2};
  run.flow.wizardMode = true;
  run.flow.skip = ControlFlowState::Skip::ToEnd;
  CommandContext c(setup, run, 0);
  c.GoTo("start");
  EXPECT_EQ(run.jumpTarget, 3u);
  EXPECT_TRUE(run.flow.openBlocks.empty());
  EXPECT_FALSE(run.flow.wizardMode);
  EXPECT_EQ(run.flow.skip, ControlFlowState::Skip::None);
  // An unknown label throws instead of jumping.
  EXPECT_THROW(c.GoTo("nowhere"), ScriptRuntimeError);
}

// SetExitCode stores the code and marks it as set by the script; EndRun only raises endRequested
// and does not throw, so the checks after it still run.
TEST_F(DispatchTest, EndRunAndExitCode) {
  ScriptBuilder b;
  b.Line("Terminate with Exit Code", {"5"});
  state.Script = b.Build();
  CommandContext c(setup, run, 0);
  c.SetExitCode(5);
  c.EndRun();
  EXPECT_EQ(state.EngineExitCode, 5);
  EXPECT_TRUE(state.ExitCodeSetByScript);
  EXPECT_TRUE(run.endRequested);
}

}  // namespace
}  // namespace wyx::exec
