// Whole runs through ExecuteScript that use the file, path, system, message and termination
// commands: each command's results in the variables after the run.
#include <fstream>

#include "engine/exec/commands/file_query_commands.h"
#include "engine/support/file_routines.h"
#include "executor_fixture.h"

namespace wyx::exec {
namespace {

using testing::ExecutorTest;
using testing::ScriptBuilder;

// Adds nothing to ExecutorTest. Each test relies on the base fixture's Host path mapping, Run,
// run.variables, state and Boxes.
class QueryRun : public ExecutorTest {};

// Builds one script, runs it once, then checks each variable. The text file is written in binary
// with CRLF line ends, so the reader sees exactly those bytes.
TEST_F(QueryRun, PathsDiskEnvironmentAndTextFiles) {
  std::filesystem::create_directories(Host("C:\\data"));
  std::ofstream(Host("C:\\data\\two.txt"), std::ios::binary) << "alpha\r\nbeta\r\n";
  ScriptBuilder b;
  // Each part first stores the same path in its own variable P0..P5. Extract Path then replaces
  // that variable's content in place with the part selected by the number, and the result is read
  // back from the same variable.
  for (int part = 0; part <= 5; ++part) {
    std::string v = "P" + std::to_string(part);
    b.Line("Set Variable", {v, "C:\\Apps\\Tool\\run.exe"});
    b.Line("Extract Path", {v, std::to_string(part)});
  }
  // The variable is written here as $FREE$ but read back as FREE. Free space depends on the host,
  // so only a positive number is checked.
  b.Line("Check Disk Space", {"$FREE$", "C:\\", "TRUE"});
  b.Line("Get Environment", {"SystemRoot", "ROOTENV"});
  // An undefined name does not come back empty: it comes back as the name wrapped in percent
  // signs.
  b.Line("Get Environment", {"WYX_NOT_DEFINED_HERE", "NOENV"});
  b.Line("Does File/Folder Exist", {"HASDATA", "$SUPPORTDIR$", "FALSE"});
  // Three reads of a two-line file. The third read comes after EOF was reported TRUE, and it gets
  // "alpha" again with EOF FALSE. So the reader starts over once the end was reached.
  for (int i = 1; i <= 3; ++i) {
    b.Line("Read from Text File", {"C:\\data\\two.txt", "LINE" + std::to_string(i), "EOF" + std::to_string(i)});
  }
  // Two appends, then a write with TRUE. "first" ends up ahead of the others, so TRUE puts the
  // line at the top, and every written line gets CRLF.
  b.Line("Write to Text File", {"C:\\data\\out.txt", "middle", "FALSE"});
  b.Line("Write to Text File", {"C:\\data\\out.txt", "last", "FALSE"});
  b.Line("Write to Text File", {"C:\\data\\out.txt", "first", "TRUE"});
  b.Line("Get Folder Location", {"PF", "20", "FALSE"});
  b.Line("Get OS or SP Level", {"OS", "TRUE"});
  b.Line("Get System Settings", {"NT", "18"});
  Run(b);

  // Parts 0 to 5 are: the file name, the name without extension, the extension, the folder, the
  // parent folder and the drive root. Each folder keeps its trailing backslash.
  const char* parts[] = {"run.exe", "run", "exe", "C:\\Apps\\Tool\\", "C:\\Apps\\", "C:\\"};
  for (int part = 0; part <= 5; ++part)
    EXPECT_EQ(script::GetVariable(run.variables, "P" + std::to_string(part)), parts[part]);
  EXPECT_GT(std::stoull(script::GetVariable(run.variables, "FREE")), 0u);
  EXPECT_EQ(script::GetVariable(run.variables, "ROOTENV"), "C:\\Windows");
  EXPECT_EQ(script::GetVariable(run.variables, "NOENV"), "%WYX_NOT_DEFINED_HERE%");
  EXPECT_EQ(script::GetVariable(run.variables, "HASDATA"), "TRUE");
  EXPECT_EQ(script::GetVariable(run.variables, "LINE1"), "alpha");
  EXPECT_EQ(script::GetVariable(run.variables, "EOF1"), "FALSE");
  EXPECT_EQ(script::GetVariable(run.variables, "LINE2"), "beta");
  EXPECT_EQ(script::GetVariable(run.variables, "EOF2"), "TRUE");
  EXPECT_EQ(script::GetVariable(run.variables, "LINE3"), "alpha");
  EXPECT_EQ(script::GetVariable(run.variables, "EOF3"), "FALSE");
  std::ifstream out(Host("C:\\data\\out.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "first\r\nmiddle\r\nlast\r\n");
  EXPECT_EQ(script::GetVariable(run.variables, "PF"), "C:\\Program Files\\");
  EXPECT_EQ(script::GetVariable(run.variables, "OS"), "SEVEN");
  EXPECT_EQ(script::GetVariable(run.variables, "NT"), "TRUE");
}

// The same built script runs twice. If the first run's open reader were carried over, the second
// read would give "beta" instead of "alpha".
TEST_F(QueryRun, ANewRunReadsATextFileFromItsFirstLine) {
  std::filesystem::create_directories(Host("C:\\data"));
  std::ofstream(Host("C:\\data\\two.txt"), std::ios::binary) << "alpha\r\nbeta\r\n";
  ScriptBuilder b;
  b.Line("Read from Text File", {"C:\\data\\two.txt", "LINE", "EOF"});
  Run(b);
  EXPECT_EQ(script::GetVariable(run.variables, "LINE"), "alpha");
  Run(b);  // the reader of the first run was closed at its end
  EXPECT_EQ(script::GetVariable(run.variables, "LINE"), "alpha");
}

// The fake message box answers from the queue in order and records each call's style and caption.
// Its answers come back as the words YES and CANCEL in the named variables.
TEST_F(QueryRun, MessageBoxAnswersAndTerminateWithExitCode) {
  ui::FakeServices fakes;
  fakes.Install();
  fakes.message_box->answers = {ui::IDYES, ui::IDCANCEL};
  ScriptBuilder b;
  b.Line("MessageBox", {"Setup", "Continue?", "1", "4", "ANSWER1"});
  b.Line("MessageBox", {"Setup", "Sure?", "2", "2", "ANSWER2"});
  // Ends the run at once, so the following Set Variable never runs and AFTER stays empty. The code
  // is kept in state.EngineExitCode.
  b.Line("Terminate with Exit Code", {"3010"});
  b.Line("Set Variable", {"AFTER", "ran"});
  Run(b);
  EXPECT_EQ(script::GetVariable(run.variables, "ANSWER1"), "YES");
  EXPECT_EQ(script::GetVariable(run.variables, "ANSWER2"), "CANCEL");
  EXPECT_EQ(script::GetVariable(run.variables, "AFTER"), "");
  EXPECT_EQ(state.EngineExitCode, 3010);
  auto& boxes = fakes.message_box->calls;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].style, 0x24u);
  EXPECT_EQ(boxes[0].caption, "Setup");
  EXPECT_EQ(boxes[1].style, 0x31u);
}

// Terminate Install stops the run the same way but leaves the exit code at 0.
TEST_F(QueryRun, TerminateInstallKeepsTheExitCodeAndABadCodeIsARuntimeError) {
  ScriptBuilder b;
  b.Line("Terminate Install");
  b.Line("Set Variable", {"AFTER", "ran"});
  Run(b);
  EXPECT_EQ(script::GetVariable(run.variables, "AFTER"), "");
  EXPECT_EQ(state.EngineExitCode, 0);

  ScriptBuilder bad;
  // "soon" is not an integer, so the command raises a runtime error. That error stops the run
  // before AFTER is set and is shown in a message box naming the value.
  bad.Line("Terminate with Exit Code", {"soon"});
  bad.Line("Set Variable", {"AFTER", "ran"});
  Run(bad);
  EXPECT_EQ(script::GetVariable(run.variables, "AFTER"), "");
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().text.find("'soon' is not a valid integer value"), std::string::npos);
}

}  // namespace
}  // namespace wyx::exec
