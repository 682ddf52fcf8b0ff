// Whole-program runs of the file, path, system, message and termination commands: wyxpack
// setups run silently or with the headless answer script, their results read from the variables
// dump, the journal and the exit-code file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/profile.h"
#include "tests/e2e/harness.h"
#include "tests/engine/support/pe_builder.h"

namespace wyx::e2e {
namespace {

// A fresh WYX_ROOT with this profile (the registry store is seeded from the profile once).
void WriteProfile(SetupFolder& f, const win::Profile& p) {
  // Clearing the whole root, not just rewriting machine.ini, is what lets a second call within one
  // test take effect: the registry store is rebuilt from the new profile instead of keeping what
  // an earlier run left.
  fs::remove_all(f.RootDir());
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << win::FormatProfile(p);
}

// Each test owns one SetupFolder. Build wraps its lines in a setup with a support folder holding a
// readme and a package, so a test writes only its script commands.
class QueryCommands : public ::testing::Test {
 protected:
  // Build may be called again in the same folder; the two fixed files are simply written again
  // before each build.
  fs::path Build(const std::string& lines) {
    f.WriteFile("support/readme.txt", "x");
    f.WriteFile("pkg.msi", "package");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + lines);
  }
  SetupFolder f;
};

TEST_F(QueryCommands, PathsFilesVersionsAndEnvironment) {
  wyx::test::PeSpec image;
  image.versionMS = (1u << 16) | 2;
  image.versionLS = (3u << 16) | 4;
  std::vector<uint8_t> pe = wyx::test::BuildPe(image);
  f.WriteFile("support/tool.exe", std::string(pe.begin(), pe.end()));
  f.WriteFile("support/two.txt", "alpha\r\nbeta\r\n");
  std::string s;
  // Parts 0 to 5 of C:\Apps\Tool\run.exe come back, per the parts table below, as name, base name,
  // extension, folder, parent folder and drive root.
  for (int part = 0; part <= 5; ++part) {
    s += ScriptLine("Set Variable", {"P" + std::to_string(part), "C:\\Apps\\Tool\\run.exe"});
    s += ScriptLine("Extract Path", {"P" + std::to_string(part), std::to_string(part)});
  }
  s += ScriptLine("Set Variable", {"LONG", "c:\\program files\\common files"});
  s += ScriptLine("Convert Path", {"LONG", "FALSE"});
  s += ScriptLine("Check Disk Space", {"$FREE$", "C:\\", "TRUE"});
  s += ScriptLine("Get Environment", {"SystemRoot", "SYSROOT"});
  // A variable that is not defined comes back as its own %NAME% text, unexpanded.
  s += ScriptLine("Get Environment", {"WYX_E2E_UNDEFINED", "NOENV"});
  s += ScriptLine("Get File Version", {"$SUPPORTDIR$tool.exe", "VER"});
  s += ScriptLine("Get File Version", {"$SUPPORTDIR$readme.txt", "NOVER"});
  s += ScriptLine("Check File Version", {"NEWER", "$SUPPORTDIR$tool.exe", "FALSE", "", "1.2.3.3"});
  // Three reads of a two-line file: the second reports the end, and the third starts again at the
  // first line with EOF back to FALSE.
  for (int i = 1; i <= 3; ++i)
    s += ScriptLine("Read from Text File", {"$SUPPORTDIR$two.txt", "LINE" + std::to_string(i), "EOF" + std::to_string(i)});
  s += ScriptLine("Write to Text File", {"C:\\ProgramData\\out.txt", "middle", "FALSE"});
  s += ScriptLine("Write to Text File", {"C:\\ProgramData\\out.txt", "last", "FALSE"});
  // With TRUE the line goes before the others, with FALSE after them, so the file ends as first,
  // middle, last, each ending in CRLF.
  s += ScriptLine("Write to Text File", {"C:\\ProgramData\\out.txt", "first", "TRUE"});
  RunResult r = f.Run(Build(s), {"/s"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  const char* parts[] = {"run.exe", "run", "exe", "C:\\Apps\\Tool\\", "C:\\Apps\\", "C:\\"};
  for (int part = 0; part <= 5; ++part) EXPECT_EQ(r.variables["P" + std::to_string(part)], parts[part]);
  EXPECT_EQ(r.variables["LONG"], "c:\\Program Files\\Common Files");
  EXPECT_GT(std::stoull(r.variables["FREE"]), 0u);
  EXPECT_EQ(r.variables["SYSROOT"], "C:\\Windows");
  EXPECT_EQ(r.variables["NOENV"], "%WYX_E2E_UNDEFINED%");
  EXPECT_EQ(r.variables["VER"], "1.2.3.4");
  EXPECT_EQ(r.variables["NOVER"], "0.0.0.0");
  EXPECT_EQ(r.variables["NEWER"], "TRUE");
  EXPECT_EQ(r.variables["LINE1"], "alpha");
  EXPECT_EQ(r.variables["EOF1"], "FALSE");
  EXPECT_EQ(r.variables["LINE2"], "beta");
  EXPECT_EQ(r.variables["EOF2"], "TRUE");
  EXPECT_EQ(r.variables["LINE3"], "alpha");
  EXPECT_EQ(r.variables["EOF3"], "FALSE");
  EXPECT_EQ(ReadBytes(f.RootDir() / "drive_c" / "ProgramData" / "out.txt"), "first\r\nmiddle\r\nlast\r\n");
}

TEST_F(QueryCommands, FolderLocationsOn32And64BitProfiles) {
  std::string s;
  // Folder ids 0 to 27, each asked for all users (TRUE) and for the current user (FALSE).
  for (int n = 0; n <= 27; ++n) {
    s += ScriptLine("Get Folder Location", {"ALL" + std::to_string(n), std::to_string(n), "TRUE"});
    s += ScriptLine("Get Folder Location", {"USER" + std::to_string(n), std::to_string(n), "FALSE"});
  }
  const fs::path setup = Build(s);
  // One built setup is run under both profiles; WriteProfile resets the root between the two runs.
  for (bool is64 : {false, true}) {
    SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
    win::Profile p = win::DefaultProfile();
    p.is_64bit = is64;
    WriteProfile(f, p);
    RunResult r = f.Run(setup, {"/s"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    for (int n = 0; n <= 27; ++n) {
      for (const char* kind : {"ALL", "USER"}) {
        const std::string v = r.variables[kind + std::to_string(n)];
        // Every answer is either empty, for a folder this profile lacks, or ends in a backslash.
        EXPECT_TRUE(v.empty() || v.back() == '\\') << kind << n << " " << v;
      }
    }
    // On the 64-bit profile the 32-bit engine sees the x86 Program Files and SysWOW64.
    EXPECT_EQ(r.variables["USER20"], is64 ? "C:\\Program Files (x86)\\" : "C:\\Program Files\\");
    EXPECT_EQ(r.variables["ALL20"], is64 ? "C:\\Program Files (x86)\\Common Files\\" : "C:\\Program Files\\Common Files\\");
    EXPECT_EQ(r.variables["USER23"], is64 ? "C:\\Windows\\SysWOW64\\" : "C:\\Windows\\System32\\");
    EXPECT_EQ(r.variables["USER25"], "C:\\Windows\\");
    EXPECT_EQ(r.variables["ALL15"], "C:\\ProgramData\\");
    EXPECT_EQ(r.variables["USER10"], "");
  }
}

TEST_F(QueryCommands, OSLevelAcrossProfilesAndSystemSettings) {
  std::string s = ScriptLine("Get OS or SP Level", {"OS", "TRUE"}) + ScriptLine("Get OS or SP Level", {"SP", "FALSE"});
  // Only the settings listed in a case's map are checked; the other queried numbers just have to
  // run without failing.
  for (int n : {0, 17, 18, 19, 20, 63, 65, 77, 79}) s += ScriptLine("Get System Settings", {"S" + std::to_string(n), std::to_string(n)});
  const fs::path setup = Build(s);
  struct Case {
    int platform, major, minor;
    const char* sp;
    int productType;
    bool admin, elevated, is64;
    const char* os;
    const char* spNumber;
    std::map<std::string, std::string> settings;
  };
  // The same version 6.0 gives VISTA with product type 1 and 2008 with type 3. An empty service
  // pack string gives "0".
  const Case cases[] = {
      {2, 6, 1, "Service Pack 1", 1, true, true, true, "SEVEN", "1",
       {{"S18", "TRUE"}, {"S65", "TRUE"}, {"S77", "TRUE"}, {"S79", "TRUE"}}},
      {2, 6, 0, "Service Pack 2", 1, true, false, false, "VISTA", "2",
       {{"S0", "TRUE"}, {"S77", "FALSE"}, {"S79", "FALSE"}, {"S63", "ADMIN"}}},
      {2, 6, 0, "Service Pack 1", 3, false, false, false, "2008", "1", {{"S0", "FALSE"}, {"S63", "USER"}}},
      {2, 5, 0, "Service Pack 4", 1, true, true, false, "2000", "4", {{"S19", "TRUE"}, {"S20", "TRUE"}}},
      {1, 4, 90, "", 1, false, false, false, "ME", "0", {{"S17", "TRUE"}, {"S18", "FALSE"}, {"S63", "ADMIN"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os);
    win::Profile p = win::DefaultProfile();
    p.platform_id = c.platform;
    p.major = c.major;
    p.minor = c.minor;
    p.service_pack = c.sp;
    p.product_type = c.productType;
    p.administrator = c.admin;
    p.elevated = c.elevated;
    p.is_64bit = c.is64;
    WriteProfile(f, p);
    RunResult r = f.Run(setup, {"/s"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables["OS"], c.os);
    EXPECT_EQ(r.variables["SP"], c.spNumber);
    for (const auto& [name, value] : c.settings) EXPECT_EQ(r.variables[name], value) << name;
  }
}

TEST_F(QueryCommands, EveryMessageBoxStyleAnsweredByTheScript) {
  const char* answers[] = {"Abort", "OK", "Cancel", "Retry", "No", "Yes"};
  const char* results[] = {"ABORT", "OK", "CANCEL", "RETRY", "NO", "YES"};
  // The expected style is the icon code plus the button code. For example icon 1 and button set 3
  // give 32 + 5 = 37, answered Retry, so R13 is RETRY.
  const int buttonStyles[] = {2, 0, 1, 5, 4, 3};
  const int iconStyles[] = {64, 32, 48, 16};
  std::string s;
  RunOptions options;
  // The answers are queued in the same order as the 24 boxes, so each box takes the next answer.
  for (int icon = 0; icon < 4; ++icon)
    for (int b = 0; b < 6; ++b) {
      s += ScriptLine("MessageBox", {"Box $TITLE$", "Icon " + std::to_string(icon), std::to_string(icon),
                               std::to_string(b), "R" + std::to_string(icon) + std::to_string(b)});
      options.answers.push_back(answers[b]);
    }
  RunResult r = f.Run(Build(s), {}, options);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  std::vector<JournalLine> boxes;
  for (const JournalLine& l : r.journal)
    if (l.kind == "MESSAGEBOX") boxes.push_back(l);
  ASSERT_EQ(boxes.size(), 24u);
  for (int icon = 0; icon < 4; ++icon)
    for (int b = 0; b < 6; ++b) {
      const JournalLine& l = boxes[size_t(icon * 6 + b)];
      // $TITLE$ is expanded in the box title, so every box reads "Box Keyrook".
      EXPECT_EQ(l.fields.at(0), "Box Keyrook");
      EXPECT_EQ(l.fields.at(2), std::to_string(iconStyles[icon] + buttonStyles[b]));
      EXPECT_EQ(r.variables["R" + std::to_string(icon) + std::to_string(b)], results[b]);
    }

  // Silent: nothing shown, the result variables untouched.
  RunResult silent = f.Run(f.OutDir() / "setup", {"/s"});
  EXPECT_TRUE(silent.journal.empty());
  EXPECT_EQ(silent.variables["R00"], "");
}

TEST_F(QueryCommands, TerminateWithExitCode3010) {
  RunResult r = f.Run(Build(ScriptLine("Terminate with Exit Code", {"3010"}) + ScriptLine("Set Variable", {"AFTER", "ran"})),
                      {"/s"});
  // The process status keeps only the low 8 bits (3010 = 11 * 256 + 194); exitCode keeps the full
  // value.
  EXPECT_EQ(r.status, 194);  // 3010 modulo 256
  EXPECT_EQ(r.exitCode, 3010);
  // An empty AFTER shows that nothing after the terminate command ran.
  EXPECT_EQ(r.variables["AFTER"], "");
}

}  // namespace
}  // namespace wyx::e2e
