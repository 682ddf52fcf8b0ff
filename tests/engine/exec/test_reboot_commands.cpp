// "Reboot Computer" and "Reboot and Resume" through the command table: the RunOnce entry each
// run leaves (root, name, command line), the restart request in the machine's power store, and
// the end of the run whatever Windows answered.
#include "command_fixture.h"
#include "platform/win/power.h"

namespace wyx::exec {
namespace {

using testing::CommandTest;
using testing::ScriptBuilder;

constexpr const char* kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";

class RebootCommands : public CommandTest {
 protected:
  void RunLine(const std::string& name, const std::string& productCode = kCode) {
    ScriptBuilder b;
    b.Line(name);
    b.Script().ProductCode = productCode;
    TheRun().engine.Script = b.Build();
    CommandContext c(TheRun(), lines_, 0);
    (*Commands().Find(name))(c);
  }
  // Every RunOnce value of both roots as "ROOT name=data".
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (auto root : {win::RootKey::LocalMachine, win::RootKey::CurrentUser})
      for (const auto& e : root_->registry().EnumValues(root, kRunOnce))
        out.push_back(std::string(root == win::RootKey::LocalMachine ? "HKLM " : "HKCU ") + e.name + "=" +
                      e.value.AsString().value_or("?"));
    return out;
  }
};

TEST_F(RebootCommands, TheResumeEntryCarriesTheSetupAndItsArguments) {
  struct Case {
    const char* allUsers;
    const char* program;
    const char* sfx;
    const char* tail;
    const char* productCode;
    std::vector<std::string> entries;
  } cases[] = {
      {"FALSE", "Z:\\opt\\setup", "", "/s X=1", kCode, {"HKCU 2F0B6C1A=\"Z:\\opt\\setup\" /s X=1"}},
      {"TRUE", "Z:\\opt\\setup", "", "/s X=1", kCode, {"HKLM 2F0B6C1A=\"Z:\\opt\\setup\" /s X=1"}},
      {"-1", "Z:\\opt\\setup", "", "", kCode, {"HKLM 2F0B6C1A=\"Z:\\opt\\setup\""}},
      // A path with blanks stays one program name.
      {"FALSE", "Z:\\opt\\my setups\\setup", "", "Name=Mixed", kCode,
       {"HKCU 2F0B6C1A=\"Z:\\opt\\my setups\\setup\" Name=Mixed"}},
      // Started by a self-extractor: the resume goes through it.
      {"FALSE", "C:\\Temp\\setup", "c:\\downloads\\keyrook setup.exe", "/m=c:\\downloads\\keyrook setup.exe", kCode,
       {"HKCU 2F0B6C1A=\"c:\\downloads\\keyrook setup.exe\" /m=c:\\downloads\\keyrook setup.exe"}},
      // The name is the first group of the product code as written.
      {"FALSE", "Z:\\opt\\setup", "", "", "{abcdef01-5D7E-4C3B-9A81-0E4F6D2C7B19}", {"HKCU abcdef01=\"Z:\\opt\\setup\""}},
      // Without a braced product code no entry could be named, nor removed by the next run.
      {"FALSE", "Z:\\opt\\setup", "", "", "KEYROOK", {}},
      {"FALSE", "Z:\\opt\\setup", "", "", "{2F0B6C1A}", {}},
      {"FALSE", "Z:\\opt\\setup", "", "", "", {}},
  };
  for (const auto& c : cases) {
    UseProfile(win::DefaultProfile());
    Vars().SetVariable("ALLUSERS", c.allUsers);
    Engine().ProgramFile = c.program;
    Engine().SfxFile = c.sfx;
    Engine().CommandLineTail = c.tail;
    lines_ = RunState{};
    RunLine("Reboot and Resume", c.productCode);
    EXPECT_EQ(Entries(), c.entries) << c.productCode << " " << c.tail;
    EXPECT_TRUE(lines_.endRequested);
    const auto requests = win::ListPowerRequests(*root_);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, win::EWX_REBOOT);
    EXPECT_TRUE(requests[0].accepted);
  }
}

TEST_F(RebootCommands, PasswordPresetsAreLeftOutOfTheResumedCommandLine) {
  struct Case {
    const char* tail;
    const char* resumed;
  } cases[] = {
      {"/s DB_PASSWORD=secret USER=x", "/s USER=x"},
      {"password=a \"Name=a b\" /l=c:\\log.txt MyPassWord2=\"x y\"", "\"Name=a b\" /l=c:\\log.txt"},
      {"PASSWORD=only", ""},
      // Only the name decides: a value or a switch holding the word stays.
      {"HINT=password -PASSWORD=kept /password", "HINT=password -PASSWORD=kept /password"},
      // Without a password the tail stays exactly as given.
      {"/s   X=\"1\"", "/s   X=\"1\""},
  };
  for (const auto& c : cases) {
    UseProfile(win::DefaultProfile());
    Vars().SetVariable("ALLUSERS", "FALSE");
    Engine().ProgramFile = "Z:\\opt\\setup";
    Engine().CommandLineTail = c.tail;
    RunLine("Reboot and Resume");
    const std::string data = std::string("\"Z:\\opt\\setup\"") + (*c.resumed ? " " : "") + c.resumed;
    EXPECT_EQ(Entries(), std::vector<std::string>{"HKCU 2F0B6C1A=" + data}) << c.tail;
  }
}

TEST_F(RebootCommands, ARefusedRestartStillEndsTheRunAndKeepsTheEntry) {
  win::Profile p = win::DefaultProfile();
  p.shutdown_privilege = false;
  for (const char* command : {"Reboot Computer", "Reboot and Resume"}) {
    UseProfile(p);
    Vars().SetVariable("ALLUSERS", "FALSE");
    Engine().ProgramFile = "Z:\\opt\\setup";
    lines_ = RunState{};
    RunLine(command);
    EXPECT_TRUE(lines_.endRequested) << command;
    const auto requests = win::ListPowerRequests(*root_);
    ASSERT_EQ(requests.size(), 1u) << command;
    EXPECT_EQ(requests[0].flags, win::EWX_REBOOT);
    EXPECT_FALSE(requests[0].accepted);
    EXPECT_EQ(Entries().size(), std::string(command) == "Reboot and Resume" ? 1u : 0u) << command;
  }
}

}  // namespace
}  // namespace wyx::exec
