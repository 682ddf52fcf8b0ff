// Whole-program runs of "Register Library": a library's registration export called once, a
// library without the export, a file that is no library, type libraries, which this machine
// cannot load, and a program that registers itself.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Runs a setup of the one line "Register Library" FILE REGISTER DONE with the environment of
// `options`; the files it registers are placed under C:\App by the caller first.
RunResult RunRegisterLibrary(SetupFolder& f, const std::string& file, const std::string& doRegister,
                             const RunOptions& options) {
  f.WriteFile("pkg.msi", "MSI");
  f.WriteFile("support/readme.txt", "support");
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
                                 ScriptLine("Register Library", {file, doRegister, "DONE"}));
  return f.Run(setup, {"/s"}, options);
}

TEST(RegisterLibrary, CallsTheExportOnceAndAnswersWhetherItSucceeded) {
  struct Case {
    const char* name;
    std::string file, doRegister, result, calls;
  };
  const std::vector<Case> cases = {
      {"register", "C:\\App\\server.dll", "TRUE", "TRUE", "register\n"},
      {"unregister", "C:\\App\\server.dll", "FALSE", "TRUE", "unregister\n"},
      {"a library without the export", "C:\\App\\plain.dll", "TRUE", "FALSE", ""},
      {"no library", "C:\\App\\text.dll", "TRUE", "FALSE", ""},
      {"a missing library", "C:\\App\\missing.dll", "TRUE", "FALSE", ""},
      {"a missing type library", "C:\\App\\missing.tlb", "TRUE", "FALSE", ""},
      {"a type library", "C:\\App\\types.TLB", "TRUE", "FALSE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupFolder f;
    const fs::path app = f.RootDir() / "drive_c/App";
    fs::create_directories(app);
    fs::copy_file(WYX_REGISTER_PROBE, app / "server.dll");
    fs::copy_file(fs::path(WYX_TEST_PLUGINS) / "good.so", app / "plain.dll");
    std::ofstream(app / "text.dll") << "not a library";
    std::ofstream(app / "types.TLB") << "MSFT";
    const fs::path log = f.Dir() / "calls.txt";
    RunOptions options;
    options.env = {{"WYX_TEST_REGISTER_LOG", log.string()}};
    const RunResult r = RunRegisterLibrary(f, c.file, c.doRegister, options);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables.at("DONE"), c.result);
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.calls);
  }
}

// A program is started with " /regserver" (or " /unregserver") in its own folder and not waited
// for: the answer is "TRUE" once it started, whatever it ends with; one that cannot start is "FALSE".
TEST(RegisterLibrary, StartsAProgramWithTheRegistrationSwitchInItsFolder) {
  struct Case {
    const char* name;
    std::string file, doRegister, result, switchText;
    std::string exitCode = "0";  // the program's
  };
  const std::vector<Case> cases = {
      {"register", "C:\\App\\server.exe", "TRUE", "TRUE", "/regserver"},
      {"unregister", "C:\\App\\server.EXE", "FALSE", "TRUE", "/unregserver"},
      {"a program that ends with an error", "C:\\App\\server.exe", "TRUE", "TRUE", "/regserver", "5"},
      {"a missing program", "C:\\App\\missing.exe", "TRUE", "FALSE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupFolder f;
    const fs::path app = f.RootDir() / "drive_c/App";
    fs::create_directories(app);
    fs::copy_file(WYX_RUN_PROBE, app / "server.exe");
    const fs::path report = f.Dir() / "report.txt";
    RunOptions options;
    options.env = {{"WYX_PROBE_REPORT", report.string()}, {"WYX_PROBE_EXIT", c.exitCode}};
    const RunResult r = RunRegisterLibrary(f, c.file, c.doRegister, options);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables.at("DONE"), c.result);
    if (c.switchText.empty()) {
      EXPECT_FALSE(fs::exists(report));
      continue;
    }
    // Not waited for: the program may still be starting when the run ends.
    ASSERT_TRUE(AwaitFile(report));
    std::ifstream in(report);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("argc=2\nargv[1]=" + c.switchText + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cwd=" + fs::weakly_canonical(app).string() + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace wyx::e2e
