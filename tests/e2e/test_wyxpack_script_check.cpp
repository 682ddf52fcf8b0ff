// wyxpack's check of the script: the engine's validation as FILE:LINE: message before anything
// is written, unknown commands as warnings (errors under --strict), and --check alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// Fixture providing the support folder and package that every script names; each test writes its
// own script into setup.wys.
class WyxpackScriptCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    f.WriteFile("support/readme.txt", "support file\n");
    f.WriteFile("pkg.msi", "MSI");
  }
  // The source's header is six lines; the script's first line is line 7.
  RunResult Pack(const std::string& script, std::vector<std::string> options = {}) {
    // Each call rewrites setup.wys with the case's script after the "script" line, so earlier
    // cases leave nothing behind.
    source = f.WriteFile("setup.wys", SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n" +
                                          "script\n" + script);
    std::vector<std::string> args = {source.string()};
    // "-o" is added only without "--check", because "--check" together with an output is a usage
    // error (status 2).
    if (std::find(options.begin(), options.end(), "--check") == options.end())
      args.insert(args.end(), {"-o", (f.OutDir() / "setup").string()});
    args.insert(args.end(), options.begin(), options.end());
    return f.Run(WyxpackPath(), args);
  }
  // A missing output folder and an empty one both count as nothing written.
  bool WroteNothing() { return !fs::exists(f.OutDir()) || fs::is_empty(f.OutDir()); }

  SetupFolder f;
  fs::path source;
};

TEST_F(WyxpackScriptCheck, AnInvalidScriptIsRefusedWithItsSourceLine) {
  const struct {
    const char* what;
    std::string script;
    std::string message;  // after "setup.wys:"
  } cases[] = {
      {"an unclosed If: the If", "Comment \"a\"\nIf \"TITLE\" \"0\" \"x\"\nIf \"TITLE\" \"0\" \"y\"\nEnd\n",
       "8: Insufficient END statements"},
      {"an unclosed Wizard Loop", "Wizard Loop\nComment \"a\"\n", "7: Insufficient END statements"},
      {"an extra End: the last line", "If \"TITLE\" \"0\" \"x\"\nEnd\nComment \"a\"\nEnd\nEnd\n", "11: Too many END statements"},
      {"a GoTo to a missing label", "Comment \"a\"\nGoTo Label \"nowhere\"\n", "8: LABEL undefined: nowhere"},
      {"an If on a variable defined later", "If \"LATER\" \"0\" \"x\"\nEnd\nSet Variable \"LATER\" \"1\"\n",
       "7: Variable not defined: LATER"},
      {"a Label in a block", "If \"TITLE\" \"0\" \"x\"\nLabel \"A\"\nEnd\n",
       "8: LABEL statements cannot be nested inside loops/conditionals"},
      {"Install Files without a target", "Comment \"a\"\n\n# a comment\nInstall Files \"\" \"\" \"\"\n",
       "10: A target folder must be specified for files that are being installed. The value $TARGETDIR$"},
      // A parameter continued on the next source line belongs to the line that begins above it.
      {"a line continued", "Display Dialog\n    \"\" \"R\"\n", "7: Dialog name not specified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Pack(c.script);
    EXPECT_EQ(r.status, 1);
    // The message is prefixed by "wyxpack: " and by the source path exactly as it was passed.
    EXPECT_NE(r.stderrText.find("wyxpack: " + source.string() + ":" + c.message), std::string::npos) << r.stderrText;
    // Validation fails before any output is written.
    EXPECT_TRUE(WroteNothing());
  }
}

TEST_F(WyxpackScriptCheck, ALineOfAnIncludedFileIsNamedByThatFile) {
  f.WriteFile("more.wys", "Comment \"a\"\nGoTo Label \"nowhere\"\n");
  const RunResult r = Pack("include \"more.wys\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.stderrText.find((f.SourceDir() / "more.wys").string() + ":2: LABEL undefined: nowhere"), std::string::npos)
      << r.stderrText;
}

// The executor compares command names exactly: another spelling or letter case is passed over.
TEST_F(WyxpackScriptCheck, AnUnknownCommandIsAWarningAndAnErrorUnderStrict) {
  // The extra plugin-command header line moves the script's first line to 8: Set Varible 8, set
  // variable 9, Label 10, Fetch Payload 11, Comment 12.
  const std::string script =
      "Set Varible \"A\" \"B\"\nset variable \"A\" \"B\"\nLabel \"L\"\nFetch Payload \"x\"\nComment \"ok\"\n";
  // It is declared in lower case, yet it matches "Fetch Payload" in the script.
  const std::string header = "plugin-command \"fetch payload\"\n";
  f.WriteFile("support/readme.txt", "support file\n");
  source = f.WriteFile("setup.wys", SetupFolder::Header() + header + "support-folder \"support\"\npackage \"pkg.msi\"\n" +
                                        "script\n" + script);
  RunResult r = f.Run(WyxpackPath(), {source.string(), "-o", (f.OutDir() / "setup").string()});
  EXPECT_EQ(r.status, 0) << r.stderrText;
  for (const char* warning : {":8: unknown command \"Set Varible\"; the engine ignores it\n",
                              ":9: unknown command \"set variable\"; the engine ignores it\n"})
    EXPECT_NE(r.stderrText.find("wyxpack: warning: " + source.string() + warning), std::string::npos) << r.stderrText;
  // Label, the plug-in command (in any case) and Comment are no warning.
  std::size_t warnings = 0;
  // Each search restarts one character past the previous hit, so every occurrence is counted once.
  for (auto at = r.stderrText.find("unknown command"); at != std::string::npos; at = r.stderrText.find("unknown command", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << r.stderrText;
  EXPECT_TRUE(fs::exists(f.OutDir() / "setup"));
  // The first run's output is removed so that WroteNothing judges only the strict run.
  fs::remove_all(f.OutDir());
  r = f.Run(WyxpackPath(), {source.string(), "-o", (f.OutDir() / "setup").string(), "--strict"});
  // Under "--strict" the same line is an error without the "warning:" prefix.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.stderrText.find("wyxpack: " + source.string() + ":8: unknown command \"Set Varible\""), std::string::npos)
      << r.stderrText;
  EXPECT_TRUE(WroteNothing());
}

TEST_F(WyxpackScriptCheck, CheckValidatesAndWritesNothing) {
  const struct {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {"valid", "Set Variable \"A\" \"B\"\n", {"--check"}, 0},
      {"invalid", "If \"TITLE\" \"0\" \"x\"\n", {"--check"}, 1},
      {"a warning", "Set Varible \"A\" \"B\"\n", {"--check"}, 0},
      {"a warning under --strict", "Set Varible \"A\" \"B\"\n", {"--check", "--strict"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Pack(c.script, c.options);
    // Status follows validity and "--strict". A warning alone still gives 0.
    EXPECT_EQ(r.status, c.status) << r.stderrText;
    EXPECT_TRUE(WroteNothing());
  }
  // --check takes no output.
  EXPECT_EQ(Pack("Comment \"\"\n", {"--check", "-o", (f.OutDir() / "setup").string()}).status, 2);
}

}  // namespace
}  // namespace wyx::e2e
