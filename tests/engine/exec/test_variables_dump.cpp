// The variables dump as a file of its own: created private, and without the script's passwords.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/exec/run/process_end.h"
#include "engine/script/setup_script.h"
#include "tests/engine/exec/script_builder.h"
#include "tests/support/temp_dir.h"

namespace wyx::exec {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(VariablesDumpFile, IsCreatedAnewPrivateWhateverWasThere) {
  TempDir tmp;
  script::TVariableManager v(false, true);
  v.SetVariable("A", "1");
  const fs::path dump = tmp / "vars.txt";
  WriteFile(dump, "old contents that were longer\n");
  ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
  fs::create_hard_link(dump, tmp / "other-name");  // another name of the old file keeps it

  ASSERT_TRUE(WriteVariablesDump(v, dump.string()));
  struct stat st{};
  ASSERT_EQ(::lstat(dump.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(dump), "A=1\n");
  EXPECT_EQ(ReadFile(tmp / "other-name"), "old contents that were longer\n");

  // A folder in the dump's place stays and fails the dump.
  fs::create_directory(tmp / "folder");
  EXPECT_FALSE(WriteVariablesDump(v, (tmp / "folder").string()));
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(VariablesDumpFile, LeavesOutThePasswordsOfTheScript) {
  testing::ScriptBuilder b;
  b.Line("Run Program As", {"prog.exe", "", "", "0", "admin", "$RUNPW$", "", "", "TRUE", ""});
  std::vector<std::string> task(14, "x");
  task[13] = "pre-$TASKPW$";
  b.Line("schedule task", task);
  b.Line("Extract 7Zip Archive", {"a.7z", "C:\\x", "R", "literal-secret", "TRUE", "FALSE"});
  b.Line("Set Variable", {"RUNPW", "not a password parameter"});
  script::SetupScript s = b.Build();
  s.MediaPasswords = {"block1", script::ScrambleMediaPassword("mediapw")};

  script::TVariableManager v(false, true);
  v.SetVariable("RunPw", "hunter2");
  v.SetVariable("TASKPW", "tpw");
  v.SetVariable("COPY", "hunter2");           // holds the same password
  v.SetVariable("WHOLE", "pre-tpw");          // the task's password as expanded
  v.SetVariable("PLAIN", "visible");
  v.SetVariable("CMDLINE", "/s /pw=hunter2 /k=literal-secret /m=mediapw /t=tpwx");

  TempDir tmp;
  const fs::path dump = tmp / "vars.txt";
  ASSERT_TRUE(WriteVariablesDump(v, dump.string(), PasswordsOf(s, v)));
  EXPECT_EQ(ReadFile(dump), "CMDLINE=/s /pw=******** /k=******** /m=******** /t=********x\nPLAIN=visible\n");
}

// Presets of the command line whose names hold PASSWORD: the variables are left out and CMDLINE
// shows the presets masked, with no script password involved.
TEST(VariablesDumpFile, LeavesOutThePasswordPresetsOfTheCommandLine) {
  script::TVariableManager v(false, true);
  v.SetVariable("PASSWORD", "Sekr3tCmd1");
  v.SetVariable("ADMINPASSWORD", "Pw2AdminQ");
  v.SetVariable("CMDLINE", "/s PASSWORD=Sekr3tCmd1 ADMINPASSWORD=Pw2AdminQ /l=T");
  v.SetVariable("PLAIN", "visible");
  TempDir tmp;
  const fs::path dump = tmp / "vars.txt";
  ASSERT_TRUE(WriteVariablesDump(v, dump.string()));
  EXPECT_EQ(ReadFile(dump), "CMDLINE=/s PASSWORD=********** ADMINPASSWORD=********** /l=T\nPLAIN=visible\n");
}

}  // namespace
}  // namespace wyx::exec
