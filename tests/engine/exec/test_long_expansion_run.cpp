// Whole runs with long expansions: a licence of 12,000 lines read at once and shown through a
// variable keeps every line break, and a line whose expansion passes the memory bound fails as a
// runtime error that names the variable.
#include <fstream>

#include "engine/exec/commands/file_query_commands.h"
#include "engine/support/file_routines.h"
#include "executor_fixture.h"

namespace wyx::exec {
namespace {

using testing::ExecutorTest;
using testing::ScriptBuilder;

class LongExpansionRun : public ExecutorTest {};

TEST_F(LongExpansionRun, ATwelveThousandLineLicenceKeepsEveryLine) {
  std::filesystem::create_directories(Host("C:\\data"));
  std::string file, shown;
  for (int i = 1; i <= 12'000; ++i) {
    const std::string line = "Clause " + std::to_string(i) + ": the licensee may use the software.";
    file += line + "\r\n";
    shown += (i > 1 ? "\r\n" : "") + line;
  }
  std::ofstream(Host("C:\\data\\licence.txt"), std::ios::binary) << file;
  ScriptBuilder b;
  b.Line("Read from Text File", {"#READALL\\C:\\data\\licence.txt", "LICENCE", "EOF"});
  b.Line("Set Variable", {"SHOWN", "$LICENCE$"});
  Run(b);
  EXPECT_EQ(Var("EOF"), "TRUE");
  const std::string out = Var("SHOWN");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 11'999);
  EXPECT_TRUE(out == shown);
  EXPECT_NE(state.EngineExitCode, 11);
}

TEST_F(LongExpansionRun, PassingTheMemoryBoundIsARuntimeErrorOfTheLine) {
  ScriptBuilder b;
  b.Line("Set Variable", {"OUT", "[$L30$]"});
  b.Line("Mathematics", {"never"});
  b.Script().SourceReferences = {"C:\\src\\big.wys*40", "C:\\src\\big.wys*41"};
  // Each level doubles the one below: 2^42 bytes if nothing stopped it.
  Run(b, [this](std::ptrdiff_t line) {
    if (line == 0) {
      script::SetVariable(run.variables, "L0", std::string(4096, 'x'));
      for (int i = 1; i <= 30; ++i) {
        const std::string below = "$L" + std::to_string(i - 1) + "$";
        script::SetVariable(run.variables, "L" + std::to_string(i), below + below);
      }
    }
    return true;
  });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Var("OUT"), "");  // defined empty by validation, never assigned
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("Source File: big\rLine Number: 41\r\r"), std::string::npos) << Boxes()[0].text;
  EXPECT_NE(Boxes()[0].text.find("variable L30 "), std::string::npos) << Boxes()[0].text;
  EXPECT_EQ(state.EngineExitCode, 11);
}

}  // namespace
}  // namespace wyx::exec
