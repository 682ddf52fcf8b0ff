// Whole-program runs of the reboot commands: the restart request in the machine's power store,
// the RunOnce entry of "Reboot and Resume", and a logon (wyxdev logon) that resumes the setup with
// the arguments it was first given; the next run's start removes an entry left behind.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/profile.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

const char* const kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class RebootCommands : public ::testing::Test {
 protected:
  void Machine(const std::string& profileText) {
    fs::remove_all(f.RootDir());
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << profileText;
  }
  fs::path Build(const std::string& lines, const std::string& base = "setup") {
    f.WriteFile("support/readme.txt", "x");
    f.WriteFile("pkg.msi", "package");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + lines, base);
  }
  // The output of a wyxdev subcommand (stdout and stderr).
  std::string Wyxdev(const std::vector<std::string>& args, int* status = nullptr) {
    RunResult r = f.Run(WyxdevPath(), args);
    if (status) *status = r.status;
    return r.stderrText;
  }
  std::string Query(const std::string& key, const std::string& name) {
    int status = 0;
    std::string out = Wyxdev({"reg", "query", key, name}, &status);
    return status == 0 ? out : "";
  }
  // Field `n` (tab-separated) of every line of the power store.
  std::vector<std::string> PowerField(int n) {
    std::vector<std::string> out;
    std::istringstream in(Wyxdev({"power"}));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i <= n && std::getline(fields, field, '\t'); ++i) {
      }
      out.push_back(field);
    }
    return out;
  }
  SetupFolder f;
};

// A first run leaves a marker and restarts; the resumed run finds the marker and goes on.
const std::string kResumingScript =
    ScriptLine("Does File/Folder Exist", {"RESUMED", "C:\\ProgramData\\resume-marker.txt", "TRUE"}) +
    ScriptLine("If", {"RESUMED", "0", "FALSE", "FALSE"}) +
    ScriptLine("Write to Text File", {"C:\\ProgramData\\resume-marker.txt", "first run", "FALSE"}) +
    ScriptLine("Reboot and Resume", {}) + ScriptLine("End", {}) + ScriptLine("Set Variable", {"SECOND", "ran"});

TEST_F(RebootCommands, ALogonResumesTheSetupWithItsArguments) {
  struct Case {
    const char* profile;
    const char* allUsers;  // preset on the command line
    const char* key;       // where the entry is stored
  } cases[] = {
      {"", "FALSE", "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
      {"", "TRUE", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
      // The 32-bit engine writes HKLM's RunOnce through the 32-bit view, which a logon runs too.
      {"[Windows]\nIs64Bit=1\n", "TRUE", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
  };
  for (const auto& c : cases) {
    Machine(c.profile);
    // A folder with a blank: the entry must keep the program name whole.
    const fs::path setup = Build(kResumingScript, "keyrook setup");
    const std::vector<std::string> args = {"/s", std::string("ALLUSERS=") + c.allUsers, "Mixed=Case Value",
                                           "DB_PASSWORD=secret"};
    RunResult first = f.Run(setup, args);
    ASSERT_EQ(first.exitCode, 0) << first.stderrText;
    EXPECT_EQ(first.variables.count("SECOND"), 0u);  // the run ended at the restart
    EXPECT_EQ(PowerField(1), std::vector<std::string>{"0x00000002"});
    EXPECT_EQ(PowerField(2), std::vector<std::string>{"accepted"});

    const std::string entry = Wyxdev({"reg", "export", "HKLM"}) + Wyxdev({"reg", "export", "HKCU"});
    EXPECT_EQ(entry.find("secret"), std::string::npos);  // RunOnce is readable by every user
    int status = 0;
    const std::string logon = Wyxdev({"logon"}, &status);
    ASSERT_EQ(status, 0) << logon;
    // One entry ran, from its key, as the program with the arguments it was given (less the password).
    const std::string program = f.Run(WyxdevPath(), {"path", "--windows", setup.string()}).stderrText;
    const std::string expectedLine = std::string(c.key) + "\t2F0B6C1A\t\"" +
                                     program.substr(0, program.size() - 1) +
                                     "\" /s ALLUSERS=" + c.allUsers + " \"Mixed=Case Value\"\t0\n";
    EXPECT_EQ(logon, expectedLine);
    RunResult resumed = f.Run(WyxdevPath(), {"logon"});  // nothing is left to run
    EXPECT_EQ(resumed.stderrText, "");
    EXPECT_EQ(Wyxdev({"reg", "export", c.key}).find("2F0B6C1A"), std::string::npos);
    EXPECT_EQ(PowerField(2).size(), 1u);  // the resumed run did not restart again
  }
}

TEST_F(RebootCommands, TheResumedRunSeesTheArgumentsAsGiven) {
  Machine("");
  const fs::path setup = Build(kResumingScript);
  ASSERT_EQ(f.Run(setup, {"/s", "Mixed=Case Value", "X=1"}).exitCode, 0);
  // The harness reads the variables dump of the run the logon started.
  RunResult logon = f.Run(WyxdevPath(), {"logon"});
  EXPECT_EQ(logon.variables["SECOND"], "ran") << logon.stderrText;
  EXPECT_EQ(logon.variables["RESUMED"], "TRUE");
  EXPECT_EQ(logon.variables["MIXED"], "Case Value");
  EXPECT_EQ(logon.variables["X"], "1");
  EXPECT_EQ(logon.variables["CMDLINE"], "/s \"Mixed=Case Value\" X=1");
  EXPECT_EQ(logon.variables["SILENT"], "TRUE");
}

TEST_F(RebootCommands, RebootComputerEndsTheRunWhetherOrNotWindowsAgrees) {
  for (const char* profile : {"", "[User]\nShutdownPrivilege=0\n"}) {
    Machine(profile);
    RunResult r = f.Run(Build(ScriptLine("Reboot Computer", {}) + ScriptLine("Set Variable", {"AFTER", "ran"})), {"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables.count("AFTER"), 0u) << profile;
    EXPECT_EQ(PowerField(1), std::vector<std::string>{"0x00000002"}) << profile;
    EXPECT_EQ(PowerField(2), std::vector<std::string>{*profile ? "refused" : "accepted"}) << profile;
  }
}

TEST_F(RebootCommands, ARefusedRestartLeavesTheEntryForTheNextLogon) {
  Machine("[User]\nShutdownPrivilege=0\n");
  const fs::path setup = Build(kResumingScript);
  RunResult r = f.Run(setup, {"/s", "ALLUSERS=FALSE"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables.count("SECOND"), 0u);
  EXPECT_EQ(PowerField(2), std::vector<std::string>{"refused"});
  EXPECT_NE(Query(std::string("HKCU\\") + kRunOnce, "2F0B6C1A"), "");
  EXPECT_EQ(f.Run(WyxdevPath(), {"logon"}).variables["SECOND"], "ran");
}

TEST_F(RebootCommands, TheNextRunRemovesAPendingEntry) {
  for (const char* profile : {"", "[Windows]\nIs64Bit=1\n"}) {
    Machine(profile);
    // Left behind by a restart that never came, in both roots, next to an entry of another setup.
    const std::string reg = std::string("REGEDIT4\n\n") + "[HKEY_CURRENT_USER\\" + kRunOnce + "]\n" +
                            "\"2F0B6C1A\"=\"setup.exe\"\n\"Other\"=\"other.exe\"\n";
    Wyxdev({"reg", "import", f.WriteFile("pending.reg", reg).string()});
    // HKLM's entry where the engine writes it: its own (32-bit) view.
    const std::string hklm = std::string(*profile ? "SOFTWARE\\Wow6432Node\\" : "SOFTWARE\\") +
                             "Microsoft\\Windows\\CurrentVersion\\RunOnce";
    Wyxdev({"reg", "import",
            f.WriteFile("pending-hklm.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + hklm + "]\n\"2F0B6C1A\"=\"setup.exe\"\n")
                .string()});
    RunResult r = f.Run(Build(ScriptLine("Set Variable", {"A", "1"})), {"/s"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Query(std::string("HKCU\\") + kRunOnce, "2F0B6C1A"), "") << profile;
    EXPECT_EQ(Query("HKLM\\" + hklm, "2F0B6C1A"), "") << profile;
    EXPECT_EQ(Query(std::string("HKCU\\") + kRunOnce, "Other"), "\"Other\"=\"other.exe\"\n") << profile;
  }
}

}  // namespace
}  // namespace wyx::e2e
