// Whole-program runs of "Run Light Mode Setup": a light-mode setup built by wyxpack --light is run
// from a setup's script; its full exit code comes back, its folder is as it was afterwards, and
// files of an earlier run, a wyx.lib of its own and bad light-mode files lose nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <thread>

#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Every entry below a folder: relative path -> its bytes (folders and links marked), and the
// mode of each file, so a file changed, added, moved or given other rights shows.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    const std::string mode = " mode " + std::to_string(st.st_mode & 07777);
    if (e.is_symlink()) out[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) out[name] = "folder" + mode;
    else out[name] = ReadBytes(e.path()) + mode;
  }
  return out;
}

class LightModeRuns : public ::testing::Test {
 protected:
  SetupFolder f;
  // The light-mode setup lies in C:\Light of the run's machine.
  fs::path LightFolder() { return f.RootDir() / "drive_c/Light"; }
  fs::path LightFile() { return LightFolder() / "light.exe"; }
  fs::path ChildText() { return f.RootDir() / "drive_c/child.txt"; }

  // A light-mode setup whose script writes "ran $ARG$" to C:\child.txt and then runs `rest`.
  void BuildLightSetup(const std::string& rest = ScriptLine("Terminate with Exit Code", {"3010"})) {
    fs::create_directories(LightFolder());
    f.WriteFile("light/pkg.msi", "MSI");
    f.WriteFile("light/support/readme.txt", "light support");
    // A product of its own, so the two runs share no product cache.
    f.BuildLight("product-code \"{7A1D3C55-0B2E-4F19-8C6A-2E5B9D4F7A01}\"\n"
                 "revision-code \"{3E6F8A12-9C4B-4D7E-A1F0-5B2C8D6E9F34}\"\n"
                 "title \"Light\"\nsupport-folder \"light/support\"\npackage \"light/pkg.msi\"\nscript\n" +
                     ScriptLine("Write to Text File", {"C:\\child.txt", "ran $ARG$", "FALSE"}) + rest,
                 LightFile());
  }

  // The outer setup: one "Run Light Mode Setup" line with result R, then `after`.
  RunResult RunOuter(const std::string& file = "C:\\Light\\light.exe", const std::string& wait = "TRUE",
                     const std::string& parameters = "/s ARG=given") {
    f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("support/readme.txt", "support");
    const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
                                   ScriptLine("Run Light Mode Setup", {file, "R", parameters, wait}));
    return f.Run(setup, {"/s"});
  }

  std::vector<std::string> ExitCodeFiles() {
    std::vector<std::string> out;
    for (const auto& name : f.TempEntries())
      if (name.rfind("wyxexit", 0) == 0) out.push_back(name);
    return out;
  }
};

TEST_F(LightModeRuns, wyxpackWritesTheScriptAloneWithTheRestOfTheSetupBesideIt) {
  BuildLightSetup();
  const std::string light = ReadBytes(LightFile());
  // No image: the overlay's first section is the file's beginning.
  EXPECT_NE(light.substr(0, 4), "\x7f" "ELF");
  EXPECT_NE(light.find("Write to Text File"), std::string::npos);
  EXPECT_TRUE(fs::exists(LightFolder() / "light.res"));
  EXPECT_TRUE(fs::exists(LightFolder() / "light.msi"));
  // The running engine brings wyx.lib: the light-mode setup carries none.
  EXPECT_FALSE(fs::exists(LightFolder() / "wyx.lib"));
}

TEST_F(LightModeRuns, AWaitedRunGivesTheFullExitCodeAndLeavesTheFolderAsItWas) {
  BuildLightSetup();
  const auto before = Snapshot(LightFolder());
  RunResult r = RunOuter();
  // The outer engine's own code is its own, not the light-mode setup's.
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "3010");  // not 3010 % 256
  // The setup ran with its parameters split into arguments.
  EXPECT_EQ(ReadBytes(ChildText()), "ran given\r\n");
  EXPECT_EQ(Snapshot(LightFolder()), before);
  EXPECT_TRUE(ExitCodeFiles().empty());
}

TEST_F(LightModeRuns, ASetupThatIsNotWaitedForIsPutBackOnlyOnceItEnded) {
  // The light-mode setup holds in a program until the test releases it.
  fs::create_directories(f.RootDir() / "drive_c/Tools");
  fs::copy_file(WYX_RUN_PROBE, f.RootDir() / "drive_c/Tools/probe.exe");
  const fs::path report = f.Dir() / "report.txt", release = f.Dir() / "release";
  BuildLightSetup(ScriptLine("Run Program", {"C:\\Tools\\probe.exe", "FALSE",
                                             report.string() + " hold=" + release.string(), "TRUE", "P"}) +
                  ScriptLine("Terminate with Exit Code", {"3010"}));
  const auto before = Snapshot(LightFolder());
  bool joinedWhileHeld = false, libraryWhileHeld = false;
  std::string childCodeFile;
  std::thread releaser([&] {
    if (!AwaitFile(report)) return;
    joinedWhileHeld = fs::exists(LightFile().string() + ".nox");
    libraryWhileHeld = fs::exists(LightFolder() / "wyx.lib");
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("env=WYX_EXIT_CODE_FILE=", 0) == 0) childCodeFile = line.substr(23);
    WriteBytes(release, "");
  });
  RunResult r = RunOuter("C:\\Light\\light.exe", "FALSE");
  releaser.join();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "259");  // still running when the line looked
  EXPECT_TRUE(joinedWhileHeld);
  EXPECT_TRUE(libraryWhileHeld);
  EXPECT_EQ(ReadBytes(ChildText()), "ran given\r\n");
  EXPECT_EQ(Snapshot(LightFolder()), before);
  // The setup's exit-code file was a private one in TEMP, never the outer engine's.
  EXPECT_EQ(fs::path(childCodeFile).parent_path(), f.TempFolder());
  EXPECT_TRUE(ExitCodeFiles().empty());
}

// A cancel that lets the script go on (-314) gives up waiting for the setup, which still runs
// from the joined file and wyx.lib: they stay until it ends.
TEST_F(LightModeRuns, ACancelThatLetsTheScriptGoOnLeavesTheFilesToTheSetupStillRunning) {
  fs::create_directories(f.RootDir() / "drive_c/Tools");
  fs::copy_file(WYX_RUN_PROBE, f.RootDir() / "drive_c/Tools/probe.exe");
  const fs::path report = f.Dir() / "report.txt", release = f.Dir() / "release";
  BuildLightSetup(ScriptLine("Run Program", {"C:\\Tools\\probe.exe", "FALSE",
                                             report.string() + " hold=" + release.string(), "TRUE", "P"}));
  f.WriteFile("support/Progress.dfm", CancelPage());
  f.WriteFile("pkg.msi", "MSI");
  const fs::path setup = f.Build(
      SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
      ScriptLine("Set Variable", {"ABORTONERROR", "FALSE"}) + ScriptLine("Display Dialog", {"Progress", "D", "FALSE"}) +
      ScriptLine("Run Light Mode Setup", {"C:\\Light\\light.exe", "R", "/s ARG=given", "TRUE"}) +
      ScriptLine("Does File/Folder Exist", {"JOINED", "C:\\Light\\light.exe.nox", "TRUE"}) +
      ScriptLine("Does File/Folder Exist", {"LIBRARY", "C:\\Light\\wyx.lib", "TRUE"}));
  RunOptions answers;
  answers.answers = {"click Cancel", "Yes"};
  RunResult r = f.Run(setup, {}, answers);
  WriteBytes(release, "");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["R"], "-314");
  EXPECT_EQ(r.variables["JOINED"], "TRUE");
  EXPECT_EQ(r.variables["LIBRARY"], "TRUE");
  EXPECT_TRUE(AwaitFile(report.string() + ".ended"));
}

TEST_F(LightModeRuns, AProgramThatWritesNoExitCodeFileGivesItsStatus) {
  // A light-mode file named as a document starts through its association: here a program that
  // is no engine and leaves the exit-code file empty.
  fs::create_directories(f.RootDir() / "drive_c/Tools");
  fs::copy_file(WYX_RUN_PROBE, f.RootDir() / "drive_c/Tools/probe.exe");
  const fs::path report = f.Dir() / "report.txt";
  {
    win::Root root(f.RootDir());
    root.registry().SetValue(win::RootKey::ClassesRoot, ".qvd\\shell\\open\\command", "",
                             win::RegValue::Sz("\"C:\\Tools\\probe.exe\" " + report.string() + " exit=7 \"%1\""));
  }
  BuildLightSetup();
  WriteBytes(LightFolder() / "doc.qvd", "a document");
  const auto before = Snapshot(LightFolder());
  RunResult r = RunOuter("C:\\Light\\doc.qvd");
  EXPECT_EQ(r.variables["R"], "7") << r.stderrText;
  EXPECT_TRUE(fs::exists(report));
  EXPECT_EQ(Snapshot(LightFolder()), before);
  EXPECT_TRUE(ExitCodeFiles().empty());
}

TEST_F(LightModeRuns, FilesOfAnEarlierRunAreRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    std::string name;  // in the light folder
  } cases[] = {
      {"the saved light-mode file", "light.exe.nox"},
      {"a half-written joined file", "light.exe.to"},
      {"a kept-aside wyx.lib", "wyx.lib.nox"},
  };
  BuildLightSetup();
  for (const Case& c : cases) {
    WriteBytes(LightFolder() / c.name, "left by an earlier run");
    const auto before = Snapshot(LightFolder());
    fs::remove(ChildText());
    RunResult r = RunOuter();
    EXPECT_EQ(r.exitCode, 0) << c.what << r.stderrText;
    EXPECT_EQ(r.variables["R"], "-1") << c.what;
    EXPECT_FALSE(fs::exists(ChildText())) << c.what;  // nothing ran
    EXPECT_EQ(Snapshot(LightFolder()), before) << c.what;
    fs::remove(LightFolder() / c.name);
  }
  // A link left where the joined file goes is never followed.
  const fs::path target = f.Dir() / "elsewhere";
  fs::create_symlink(target, LightFolder() / "light.exe.to");
  RunResult r = RunOuter();
  EXPECT_EQ(r.variables["R"], "-1");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(LightModeRuns, AWyxLibOfTheFoldersOwnIsKeptAsideAndPutBack) {
  BuildLightSetup();
  WriteBytes(LightFolder() / "wyx.lib", "the folder's own library");
  const auto before = Snapshot(LightFolder());
  RunResult r = RunOuter();
  // The setup extracted its resource archive, so it had the engine's library meanwhile.
  EXPECT_EQ(r.variables["R"], "3010") << r.stderrText;
  EXPECT_EQ(Snapshot(LightFolder()), before);
}

TEST_F(LightModeRuns, BadLightModeFilesGiveTheRunsResultAndLoseNothing) {
  BuildLightSetup();
  // A whole setup: its own engine image in front of its script.
  const fs::path whole = f.Build(SetupFolder::Header() + "script\n" + ScriptLine("Comment", {"x"}), "whole");
  struct Case {
    const char* what;
    std::string content;
    std::string result;
  } cases[] = {
      // The started engine finds no script behind its image.
      {"an empty file", "", "13"},
      // Not a script: the started engine's start-up fails on it.
      {"text that is no script", "no sections here\r\n", "11"},
      {"a setup with an engine of its own", ReadBytes(whole), "11"},
  };
  for (const Case& c : cases) {
    const fs::path bad = LightFolder() / "bad.exe";
    WriteBytes(bad, c.content);
    fs::copy_file(LightFolder() / "light.res", LightFolder() / "bad.res", fs::copy_options::overwrite_existing);
    fs::copy_file(LightFolder() / "light.msi", LightFolder() / "bad.msi", fs::copy_options::overwrite_existing);
    const auto before = Snapshot(LightFolder());
    RunResult r = RunOuter("C:\\Light\\bad.exe");
    EXPECT_EQ(r.exitCode, 0) << c.what << r.stderrText;
    EXPECT_EQ(r.variables["R"], c.result) << c.what;
    EXPECT_EQ(Snapshot(LightFolder()), before) << c.what;
  }
  // A light-mode file that is not there: nothing is copied beside it.
  RunResult r = RunOuter("C:\\Light\\missing.exe");
  EXPECT_EQ(r.variables["R"], "-1");
  EXPECT_FALSE(fs::exists(LightFolder() / "missing.exe"));
  fs::remove(LightFolder() / "bad.exe");
  EXPECT_FALSE(fs::exists(LightFolder() / "wyx.lib"));
}

}  // namespace
}  // namespace wyx::e2e
