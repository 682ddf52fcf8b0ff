// Whole-program runs on a machine whose files are hostile: a machine.ini that is a FIFO or a link
// to /dev/zero, a user name that would make the profile folders elsewhere. `wyxdev profile` and
// a setup refuse them at once with a message naming what is wrong; nothing hangs or crashes, and
// no profile folder is made. The runs go through `timeout`, so a hang fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

class HostileMachine : public ::testing::Test {
 protected:
  SetupFolder f;

  fs::path MakeSetup() {
    f.WriteFile("support/readme.txt", "x");
    f.WriteFile("pkg.msi", "package");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\nComment \"x\"\n");
  }
  // `program` with `args`, killed after 30 seconds (status 124 then).
  RunResult Bounded(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{"30", program.string()};
    all.insert(all.end(), args.begin(), args.end());
    return f.Run("/usr/bin/timeout", all);
  }
  fs::path Ini() { return f.RootDir() / "machine.ini"; }
};

TEST_F(HostileMachine, AMachineIniThatIsNoRegularFileIsRefusedAtOnce) {
  const fs::path setup = MakeSetup();
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
    fs::remove_all(f.RootDir());
    fs::create_directories(f.RootDir());
    if (fifo) ASSERT_EQ(mkfifo(Ini().c_str(), 0600), 0);
    else fs::create_symlink("/dev/zero", Ini());
    const std::string message = Ini().string() + ": cannot be read: not a regular file";
    const RunResult profile = Bounded(WYX_WYXDEV, {"profile"});
    EXPECT_EQ(profile.status, 2);
    EXPECT_NE(profile.stderrText.find(message), std::string::npos) << profile.stderrText;
    const RunResult run = Bounded(setup, {"/s"});
    EXPECT_EQ(run.status, 11) << run.stderrText;
    EXPECT_NE(run.stderrText.find(message), std::string::npos) << run.stderrText;
  }
}

TEST_F(HostileMachine, AUserNameThatIsNoFolderNameIsRefusedBeforeAnythingIsMade) {
  const fs::path setup = MakeSetup();
  for (const std::string& name : {std::string(".."), std::string("..\\Windows"), std::string("jo\0x", 4)}) {
    SCOPED_TRACE(name.substr(0, 2));
    fs::remove_all(f.RootDir());
    fs::create_directories(f.RootDir());
    WriteBytes(Ini(), "[User]\nUserName=" + name + "\n");
    const RunResult run = Bounded(setup, {"/s"});
    EXPECT_EQ(run.status, 11) << run.stderrText;
    EXPECT_NE(run.stderrText.find("machine.ini:2: bad value for UserName"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(fs::exists(f.RootDir() / "drive_c")) << "nothing of the machine is made";
    const RunResult profile = Bounded(WYX_WYXDEV, {"profile"});
    EXPECT_EQ(profile.status, 2);
    EXPECT_NE(profile.stderrText.find("bad value for UserName"), std::string::npos) << profile.stderrText;
  }
}

}  // namespace
}  // namespace wyx::e2e
