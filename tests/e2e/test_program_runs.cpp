// Whole-program runs of "Run Program" and "Run Program As": the probe program reports the
// arguments, folder and environment it was started with; exit codes, a document opened through
// its association, logons against the account store, and a cancel that leaves the program running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "platform/win/accounts.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The probe's report: its arguments in order, its folder and its environment.
struct Report {
  bool exists = false;
  std::vector<std::string> argv;
  std::string cwd;
  std::map<std::string, std::string> env;
};

Report ReadReport(const fs::path& file) {
  Report r;
  std::ifstream in(file);
  if (!in) return r;
  r.exists = true;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("argv[", 0) == 0) r.argv.push_back(line.substr(line.find("]=") + 2));
    else if (line.rfind("cwd=", 0) == 0) r.cwd = line.substr(4);
    else if (line.rfind("env=", 0) == 0) {
      const std::string kv = line.substr(4);
      r.env[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    }
  }
  return r;
}

class ProgramRuns : public ::testing::Test {
 protected:
  SetupFolder f;

  void SetUp() override {
    // The probe as C:\Tools\probe.exe, and a folder and a document beside it.
    for (const char* d : {"drive_c/Tools", "drive_c/Work Dir", "drive_c/Docs"}) fs::create_directories(f.RootDir() / d);
    fs::copy_file(WYX_RUN_PROBE, Probe(), fs::copy_options::overwrite_existing);
    WriteBytes(f.RootDir() / "drive_c/Docs/letter.qvd", "a document");
    WriteBytes(f.RootDir() / "drive_c/Docs/note.zzz", "no program opens this");
    WriteBytes(f.RootDir() / "drive_c/Tools/plain.exe", "not a program");
  }
  fs::path Probe() { return f.RootDir() / "drive_c/Tools/probe.exe"; }
  fs::path ReportFile(const std::string& name = "report") { return f.Dir() / (name + ".txt"); }

  static void WriteBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  RunResult RunScript(const std::string& script, std::vector<std::string> args = {"/s"}, RunOptions options = {}) {
    f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("support/readme.txt", "support");
    const fs::path setup =
        f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script);
    return f.Run(setup, args, options);
  }

  // "Run Program" with the program, hide, parameters, wait and result variable.
  static std::string RunProgram(const std::string& program, const std::string& parameters, bool wait,
                                const std::string& result = "R") {
    return ScriptLine("Run Program", {program, "FALSE", parameters, wait ? "TRUE" : "FALSE", result});
  }
  // "Run Program As" with every parameter by number.
  static std::string RunAs(const std::string& program, const std::string& folder, const std::string& parameters,
                           const std::string& user, const std::string& password, const std::string& domain,
                           const std::string& environment, const std::string& result = "R") {
    return ScriptLine("Run Program As",
                      {program, folder, parameters, "1", user, password, domain, result, "TRUE", environment});
  }
};

TEST_F(ProgramRuns, TheExitCodeArgumentsAndFolderAreTheProgramsOwn) {
  struct Case {
    std::string extra;                 // parameters after the report file
    std::string result;                // the result variable's value
    std::vector<std::string> argv;     // what the probe saw after its report file
  } cases[] = {
      {"exit=0", "0", {"exit=0"}},
      {"exit=3 \"two words\" plain", "3", {"exit=3", "two words", "plain"}},
      // Windows quoting rules: \" is a quote inside an argument, "" inside quotes one quote.
      {"exit=42 say\\\"hi \"a \"\"b\"\" c\"", "42", {"exit=42", "say\"hi", "a \"b\" c"}},
  };
  for (const Case& c : cases) {
    fs::remove(ReportFile());
    RunResult r = RunScript(RunProgram("C:\\Tools\\probe.exe", ReportFile().string() + " " + c.extra, true));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables["R"], c.result) << c.extra;
    Report rep = ReadReport(ReportFile());
    ASSERT_TRUE(rep.exists) << c.extra;
    ASSERT_GE(rep.argv.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(rep.argv.begin() + 1, rep.argv.end()), c.argv) << c.extra;
    // The program's own folder is its working folder; the engine's stays where it was.
    EXPECT_EQ(fs::path(rep.cwd), fs::canonical(f.RootDir() / "drive_c/Tools")) << c.extra;
  }
}

TEST_F(ProgramRuns, NotWaitingGivesStillActiveWhileTheProgramRuns) {
  const fs::path release = f.Dir() / "release";
  RunResult r = RunScript(RunProgram("C:\\Tools\\probe.exe", ReportFile().string() + " exit=5 hold=" + release.string(), false));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "259");
  ASSERT_TRUE(AwaitFile(ReportFile()));
  EXPECT_FALSE(fs::exists(ReportFile().string() + ".ended"));
  WriteBytes(release, "");
  EXPECT_TRUE(AwaitFile(ReportFile().string() + ".ended"));
}

TEST_F(ProgramRuns, ADocumentOpensThroughItsAssociation) {
  {
    win::Root root(f.RootDir());
    auto& reg = root.registry();
    reg.SetValue(win::RootKey::ClassesRoot, ".qvd", "", win::RegValue::Sz("Qv.Document"));
    reg.SetValue(win::RootKey::ClassesRoot, "Qv.Document\\shell\\open\\command", "",
                 win::RegValue::Sz("\"C:\\Tools\\probe.exe\" " + ReportFile().string() + " exit=7 \"%1\" %*"));
  }
  RunResult r = RunScript(RunProgram("C:\\Docs\\letter.qvd", "extra", true) +
                          RunProgram("C:\\Docs\\note.zzz", "", true, "NOASSOC"));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "7");
  Report rep = ReadReport(ReportFile());
  ASSERT_TRUE(rep.exists);
  EXPECT_EQ(rep.argv, (std::vector<std::string>{ReportFile().string(), "exit=7", "C:\\Docs\\letter.qvd", "extra"}));
  // A document that no program opens is not started.
  EXPECT_EQ(r.variables["NOASSOC"], "-1");
}

TEST_F(ProgramRuns, WhatCannotBeStartedGivesTheStartCodes) {
  ::chmod((f.RootDir() / "drive_c/Tools/plain.exe").c_str(), 0644);
  const std::string params = ReportFile().string();
  const std::string script =
      RunProgram("C:\\Tools\\missing.exe", params, true, "MISSING") +
      RunProgram("C:\\Tools\\plain.exe", params, true, "NOTEXEC") + RunProgram("C:\\Work Dir", params, true, "FOLDER") +
      RunAs("C:\\Tools\\missing.exe", "", params, "", "", "", "", "ASMISSING") +
      RunAs("C:\\Tools\\plain.exe", "", params, "", "", "", "", "ASNOTEXEC") +
      RunAs("C:\\Work Dir", "", params, "", "", "", "", "ASFOLDER");
  RunResult r = RunScript(script);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  for (const char* v : {"MISSING", "NOTEXEC", "FOLDER"}) EXPECT_EQ(r.variables[v], "-1") << v;
  for (const char* v : {"ASMISSING", "ASNOTEXEC", "ASFOLDER"}) EXPECT_EQ(r.variables[v], "-11") << v;
  EXPECT_FALSE(fs::exists(ReportFile()));
}

TEST_F(ProgramRuns, AnEnvironmentTextIsTheProgramsWholeEnvironment) {
  // Lines without a name and value have no place in the block and are left out.
  RunResult r = RunScript(RunAs("C:\\Tools\\probe.exe", "C:\\Work Dir", ReportFile().string() + " exit=9", "", "", "",
                                "ALPHA=1$NEWLINE$junk line$NEWLINE$BETA=two = three$NEWLINE$=hidden$NEWLINE$"));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "9");
  Report rep = ReadReport(ReportFile());
  ASSERT_TRUE(rep.exists);
  // Besides the block's own: the private file the program may hand its exit code back through.
  ASSERT_EQ(rep.env.count("WYX_EXIT_CODE_FILE"), 1u);
  EXPECT_EQ(fs::path(rep.env["WYX_EXIT_CODE_FILE"]).parent_path(), f.TempFolder());
  rep.env.erase("WYX_EXIT_CODE_FILE");
  EXPECT_EQ(rep.env, (std::map<std::string, std::string>{{"ALPHA", "1"}, {"BETA", "two = three"}}));
  EXPECT_EQ(fs::path(rep.cwd), fs::canonical(f.RootDir() / "drive_c/Work Dir"));
}

// A chained setup's exit code is its whole 32-bit code, through "Run Program" and "Run Program
// As" alike; a program that writes no exit-code file gives its process status. Each started
// program has its own private file in TEMP, gone afterwards.
TEST_F(ProgramRuns, AChainedSetupGivesItsWholeExitCode) {
  f.WriteFile("pkg.msi", "MSI");
  f.WriteFile("support/readme.txt", "support");
  const fs::path child = f.Build(
      "product-code \"{5C2B7E90-1A4D-4E3F-9B6C-7D8E2F1A0B35}\"\n"
      "revision-code \"{8D1F3A64-2B5C-4A9E-B7D0-6E4C1F2A9B53}\"\n"
      "title \"Child\"\nsupport-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
          ScriptLine("Terminate with Exit Code", {"$CODE$"}),
      "child");
  std::string program = "Z:" + child.string();  // the host's file, as a Windows path
  for (char& ch : program)
    if (ch == '/') ch = '\\';
  // A child whose environment is a block of its own still needs its machine.
  const std::string block = "WYX_ROOT=" + f.RootDir().string();
  RunResult r = RunScript(RunProgram(program, "/s CODE=3010", true, "RP3010") +
                          RunProgram(program, "/s CODE=1641", true, "RP1641") +
                          RunProgram(program, "/s CODE=-2147024891", true, "RPNEG") +
                          RunAs(program, "", "/s CODE=3010", "", "", "", "", "RA3010") +
                          RunAs(program, "", "/s CODE=70000", "", "", "", block, "RABLOCK") +
                          RunProgram("C:\\Tools\\probe.exe", ReportFile().string() + " exit=300", true, "PROBE"));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["RP3010"], "3010");
  EXPECT_EQ(r.variables["RP1641"], "1641");
  EXPECT_EQ(r.variables["RPNEG"], "-2147024891");
  EXPECT_EQ(r.variables["RA3010"], "3010");
  EXPECT_EQ(r.variables["RABLOCK"], "70000");  // an environment block of its own keeps the file
  EXPECT_EQ(r.variables["PROBE"], "44");       // no file written: the status, 300 modulo 256
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyxexit", 0), 0u) << name;
}

TEST_F(ProgramRuns, RunProgramAsChecksTheAccountsPassword) {
  const std::string secret = "Corr3ct-Horse";
  {
    win::Root root(f.RootDir());
    ASSERT_TRUE(win::Accounts(root).Set("", "alice", secret).ok());
  }
  const std::string params = ReportFile().string() + " exit=4";
  const std::string script = RunAs("C:\\Tools\\probe.exe", "", params, "alice", "wrong", "", "", "WRONG") +
                             RunAs("C:\\Tools\\probe.exe", "", params, "nobody", secret, "", "", "UNKNOWN") +
                             RunAs("C:\\Tools\\probe.exe", "", params, "alice", secret, "OTHERDOMAIN", "", "ELSEWHERE") +
                             RunAs("C:\\Tools\\probe.exe", "", params, "ALICE", secret, ".", "", "RIGHT");
  RunResult r = RunScript(script, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["WRONG"], "-11");
  EXPECT_EQ(r.variables["UNKNOWN"], "-11");
  EXPECT_EQ(r.variables["ELSEWHERE"], "-11");
  EXPECT_EQ(r.variables["RIGHT"], "4");
  // Started with the account's logon: its own name and profile folders.
  Report rep = ReadReport(ReportFile());
  ASSERT_TRUE(rep.exists);
  EXPECT_EQ(rep.env["USERNAME"], "alice");
  EXPECT_EQ(rep.env["USERPROFILE"], "C:\\Users\\alice");
  EXPECT_TRUE(fs::is_directory(f.RootDir() / "drive_c/Users/alice/AppData/Local/Temp"));
  // The password is in no trace, journal or variable.
  for (const std::string& line : f.ReadTrace()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  for (const auto& l : r.journal)
    for (const auto& field : l.fields) EXPECT_EQ(field.find(secret), std::string::npos) << field;
  for (const auto& [name, value] : r.variables) EXPECT_EQ(value.find(secret), std::string::npos) << name;
}

TEST_F(ProgramRuns, AnUnelevatedStartRunsTheProgram) {
  for (const char* elevated : {"0", "1"}) {
    WriteBytes(f.RootDir() / "machine.ini", std::string("[User]\nAdministrator=1\nElevated=") + elevated + "\n");
    fs::remove(ReportFile());
    RunResult r = RunScript(RunAs("C:\\Tools\\probe.exe", "", ReportFile().string() + " exit=6", "$ZELK_UAC$", "", "", ""));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables["R"], "6") << elevated;
    EXPECT_TRUE(ReadReport(ReportFile()).exists) << elevated;
  }
}

TEST_F(ProgramRuns, ACancelGivesMinus314AndTheProgramGoesOn) {
  f.WriteFile("support/Progress.dfm", CancelPage());
  f.WriteFile("pkg.msi", "MSI");
  const fs::path release = f.Dir() / "release";
  const std::string script = "Set Variable \"ABORTONERROR\" \"FALSE\"\n"
                             "Display Dialog \"Progress\" \"D\" \"FALSE\"\n" +
                             RunProgram("C:\\Tools\\probe.exe", ReportFile().string() + " exit=1 hold=" + release.string(),
                                        true) +
                             "Set Variable \"AFTER\" \"went on\"\n";
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script);
  RunOptions answers;
  answers.answers = {"click Cancel", "Yes"};
  RunResult r = f.Run(setup, {}, answers);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "-314");
  EXPECT_EQ(r.variables["ABORTEDONERROR"], "TRUE");
  EXPECT_EQ(r.variables["AFTER"], "went on");
  EXPECT_EQ(r.MessageBoxTexts().back(), "Setup cancelled");
  // The program was left running and ends only when it is released.
  ASSERT_TRUE(ReadReport(ReportFile()).exists);
  EXPECT_FALSE(fs::exists(ReportFile().string() + ".ended"));
  WriteBytes(release, "");
  EXPECT_TRUE(AwaitFile(ReportFile().string() + ".ended"));
}

}  // namespace
}  // namespace wyx::e2e
