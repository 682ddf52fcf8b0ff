// Packages that aim outside the machine or are built to exhaust the installer: folders off the
// emulated drives, deeply nested conditions and Directory chains, loops. Each fails cleanly
// with the machine and the host as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "msi_fixture.h"
#include "platform/msi/call/condition.h"
#include "platform/win/text.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

using testing::kMachineCode;

// Every entry under a host folder with the contents of its files.
std::map<std::string, std::string> Tree(const fs::path& top) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(top))
    out[fs::relative(e.path(), top).string()] = e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
  return out;
}

class HostilePackageTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A folder of the host outside the machine root, holding a file of its own.
    fs::create_directories(hostDir / "keep");
    WriteFile(hostDir / "keep" / "victim.txt", "the host's file");
    WriteFile(hostDir / "keep" / "settings.ini", "[Host]\r\nValue=1\r\n");
    logWin = root->ToWindowsPath(dir / "install.log");
    ASSERT_EQ(service->MsiEnableLog(INSTALLLOGMODE_ERROR | INSTALLLOGMODE_INFO | INSTALLLOGMODE_VERBOSE, logWin, 0),
              ERROR_SUCCESS);
  }
  std::string Log() { return ReadFile(dir / "install.log"); }
  // The machine's drive C: and the host folder, to compare before and after.
  std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> Both() {
    return {Tree(Host("C:\\")), Tree(hostDir)};
  }

  test::TempDir hostTemp{"wyxhost"};
  fs::path hostDir = hostTemp.path();
  std::string logWin;
};

// A folder on Z:, a native path, or a link on C: that leads out: the install fails with the
// installer's error naming the folder, and neither the machine nor the host changes.
TEST_F(HostilePackageTest, FoldersOffTheMachineFailBeforeAnythingIsWritten) {
  std::string zKeep = root->ToWindowsPath(hostDir / "keep");
  ASSERT_EQ(zKeep.rfind("Z:\\", 0), 0u) << zKeep;
  std::string native = (hostDir / "keep").string();
  struct Case {
    const char* name;
    std::function<std::string()> package;  // answers the package path
    std::string commandLine;
    std::string folder;  // the folder the log names
  };
  const std::vector<Case> cases = {
      {"INSTALLDIR on Z:", [&] { return Package("machine"); }, "INSTALLDIR=\"" + zKeep + "\"", zKeep},
      {"INSTALLDIR as a native path", [&] { return Package("machine"); }, "INSTALLDIR=\"" + native + "\"", native},
      {"ProgramFilesFolder in the Property table",
       [&] {
         std::string p = Package("machine", "pf.msi");
         EditPackage(p, {{"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"ProgramFilesFolder", zKeep}}});
         return p;
       },
       "", zKeep},
      {"a RemoveFile row aimed at the host",
       [&] {
         std::string p = Package("machine", "rf.msi");
         EditPackage(p, {{"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"HOSTDIR", native}},
                         {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
                          "VALUES (?, ?, ?, ?, 3)",
                          {"r1", "Main", "*.txt", "HOSTDIR"}}});
         return p;
       },
       "", native},
      {"an INI folder on Z:",
       [&] {
         std::string p = Package("machine", "ini.msi");
         EditPackage(p, {{"CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, "
                          "`DirProperty` CHAR(72), `Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, "
                          "`Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, `Component_` CHAR(72) NOT NULL "
                          "PRIMARY KEY `IniFile`)",
                          {}},
                         {"INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, "
                          "`Action`, `Component_`) VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
                          {"i1", "settings.ini", "INIDIR", "Host", "Value", "2", "Main"}}});
         return p;
       },
       "INIDIR=\"" + zKeep + "\"", zKeep},
      {"a link on C: that leads to the host",
       [&] {
         fs::create_symlink(hostDir / "keep", Host("C:\\") / "Exit");
         return Package("machine");
       },
       "INSTALLDIR=C:\\Exit\\Tally", "C:\\Exit\\Tally\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pkg = c.package();
    auto before = Both();
    EXPECT_EQ(service->MsiInstallProduct(pkg, c.commandLine), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(Both(), before);
    EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_UNKNOWN);
    std::string log = Log();
    EXPECT_NE(log.find("Error 1327. Invalid Drive: " + win::AddBackslash(c.folder)), std::string::npos) << log;
    std::error_code ec;
    fs::remove(Host("C:\\") / "Exit", ec);
  }
}

// The removal of an installed product with a package whose RemoveFile row names a host folder
// fails and keeps both the product and the host's files.
TEST_F(HostilePackageTest, ARemovalNeverDeletesHostFiles) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  std::string hostile = Package("machine", "hostile.msi");
  EditPackage(hostile, {{"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"HOSTDIR", (hostDir / "keep").string()}},
                        {"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
                         "VALUES (?, ?, ?, ?, 2)",
                         {"r1", "Main", "*", "HOSTDIR"}}});
  auto before = Both();
  EXPECT_EQ(service->MsiInstallProduct(hostile, "REMOVE=ALL"), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(Both(), before);
  EXPECT_EQ(service->MsiQueryProductState(kMachineCode), INSTALLSTATE_DEFAULT);
  // The package's own removal still works.
  EXPECT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(hostDir / "keep" / "victim.txt"), "the host's file");
}

// A drive of the profile kept inside the machine root is the machine's too.
TEST_F(HostilePackageTest, TheMachinesOwnDrivesStayUsable) {
  std::string pkg = Package("machine");
  ASSERT_EQ(service->MsiInstallProduct(pkg, "INSTALLDIR=C:\\Other\\Tally"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists("C:\\Other\\Tally\\app.txt"));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("C:\\Other\\Tally"));
}

// Nested Directory rows: a chain deep enough to pass the longest path fails with the installer's
// error, fast and in little memory; a loop is refused; a moderate chain installs.
TEST_F(HostilePackageTest, DirectoryChainsAreBoundedAndLoopsRefused) {
  auto chain = [&](const std::string& as, int depth, bool loop) {
    std::string p = Package("machine", as);
    PMSIHANDLE db;
    EXPECT_EQ(MsiOpenDatabase(root->files(), p, MSIDBOPEN_TRANSACT, &db), ERROR_SUCCESS);
    for (int i = 0; i < depth; ++i) {
      std::string parent = i == 0 ? (loop ? "D" + std::to_string(depth - 1) : "INSTALLDIR") : "D" + std::to_string(i - 1);
      EXPECT_EQ(testing::Exec(db, "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES (?, ?, ?)",
                              {"D" + std::to_string(i), parent, "d"}),
                ERROR_SUCCESS);
    }
    // The tool's component lies at the bottom of the chain.
    EXPECT_EQ(testing::Exec(db, "UPDATE `Component` SET `Directory_` = ? WHERE `Component` = ?",
                            {"D" + std::to_string(depth - 1), "Tool"}),
              ERROR_SUCCESS);
    EXPECT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
    return p;
  };
  std::string deep = chain("deep.msi", 20000, false), loop = chain("loop.msi", 50, true);
  auto before = Both();
  EXPECT_EQ(service->MsiInstallProduct(deep, ""), ERROR_INSTALL_FAILURE);
  EXPECT_NE(Log().find("Error 1320. The specified path is too long: "), std::string::npos);
  EXPECT_EQ(service->MsiInstallProduct(loop, ""), ERROR_INSTALL_FAILURE);
  EXPECT_NE(Log().find("Error 1606. The Directory table has a loop"), std::string::npos);
  EXPECT_EQ(Both(), before);

  ASSERT_EQ(service->MsiInstallProduct(chain("nested.msi", 40, false), ""), ERROR_SUCCESS);
  std::string bottom = std::string(testing::kAppDir);
  for (int i = 0; i < 40; ++i) bottom += "d\\";
  EXPECT_TRUE(Exists(bottom + "tool.txt"));
  ASSERT_EQ(service->MsiInstallProduct(Package("machine"), "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(testing::kAppDir));
}

// Parentheses and NOTs nested past any sane depth make a syntax error, not a stack overflow;
// the depth real conditions use still evaluates.
TEST(ConditionDepth, DeepNestingIsASyntaxErrorAndModerateNestingEvaluates) {
  detail::ConditionContext ctx;
  ctx.property = [](std::string_view n) { return n == "X" ? std::string("1") : std::string(); };
  auto nested = [](int n, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += "X";
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  struct Case {
    std::string expr;
    int result;
  };
  const Case cases[] = {
      {nested(50000, "(", ")"), MSICONDITION_ERROR},
      {nested(50000, "(", ""), MSICONDITION_ERROR},
      {nested(50001, "NOT ", ""), MSICONDITION_ERROR},
      {nested(25000, "NOT (", ")"), MSICONDITION_ERROR},
      {nested(150, "(", ")"), MSICONDITION_TRUE},
      {nested(100, "NOT ", ""), MSICONDITION_TRUE},
      {nested(99, "NOT ", ""), MSICONDITION_FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::EvaluateCondition(c.expr, ctx), c.result) << c.expr.substr(0, 40);
}

// Such a condition in a package skips its component and the install goes on.
TEST_F(HostilePackageTest, ADeepConditionInAPackageSkipsItsComponent) {
  std::string pkg = Package("machine", "cond.msi");
  EditPackage(pkg, {{"UPDATE `Component` SET `Condition` = ? WHERE `Component` = ?",
                     {std::string(50000, '(') + "1" + std::string(50000, ')'), "Tool"}}});
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(std::string(testing::kAppDir) + "app.txt"));
  EXPECT_FALSE(Exists(std::string(testing::kAppDir) + "sub\\tool.txt"));
}

}  // namespace
}  // namespace wyx::msi
