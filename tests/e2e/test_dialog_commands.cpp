// Whole-program runs of "Display Dialog" and "Hide Dialog": the wizard's pages in order, the
// result texts, the loop's direction, the display condition, modeless pages and silent runs.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// A page with Back, Next (the default), Cancel and a custom button "Extra".
std::string Page(const std::string& name) {
  std::string s = "object " + name + ": TPoolTemplate\n  Caption = '" + name + " page'\n"
                  "  ClientHeight = 200\n  ClientWidth = 300\n  OnShow = FormShow\n";
  auto button = [&](const char* n, int tag, bool dflt) {
    s += std::string("  object ") + n + ": TButton\n    Caption = '" + n + "'\n    Tag = " + std::to_string(tag) +
         "\n" + (dflt ? "    Default = True\n" : "") + "    OnClick = Button1Click\n  end\n";
  };
  button("Back", 2, false);
  button("Next", 1, true);
  button("Cancel", 3, false);
  button("Extra", 5, false);
  return s + "end\n";
}

RunOptions Answers(std::vector<std::string> lines) {
  RunOptions o;
  o.answers = std::move(lines);
  return o;
}

class DialogCommands : public ::testing::Test {
 protected:
  SetupFolder f;

  fs::path Setup(const std::string& script, const std::vector<std::string>& pages = {"A", "B", "C"}) {
    for (const auto& p : pages) f.WriteFile("support/" + p + ".dfm", Page(p));
    f.WriteFile("pkg.msi", "MSI");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script);
  }
  // FORM and CLOSE lines as "+A" and "-A"; any other journal line by its kind.
  static std::string Forms(const RunResult& r) {
    std::string out;
    for (const auto& l : r.journal) {
      if (l.kind == "FORM") out += "+" + l.fields[0] + (l.fields[2] == "MODELESS" ? "~" : "") + " ";
      else if (l.kind == "CLOSE") out += "-" + l.fields[0] + " ";
      else if (l.kind == "SCRIPTERROR") out += "!" + l.fields[0] + ":" + l.fields[1] + " ";
    }
    return out;
  }
};

// The walk goes from page to page: lines between the pages of a loop do not run, so each page
// has its own result variable.
const std::string kLoop =
    "Wizard Loop\n"
    "    Display Dialog \"A\" \"RA\" \"TRUE\"\n"
    "    Display Dialog \"B\" \"RB\" \"TRUE\"\n"
    "    Display Dialog \"C\" \"RC\" \"FALSE\"\n"
    "End\n"
    "Set Variable \"AFTER\" \"$RA$ $RB$ $RC$\"\n";

TEST_F(DialogCommands, NextAndBackWalkTheWizardLoop) {
  // C is shown modal inside the loop although its line asks for modeless; its custom button
  // writes the button's name and goes on forwards, out of the loop.
  RunResult r = f.Run(Setup(kLoop), {}, Answers({"click Next", "click Back", "click Next", "click Next", "click Extra"}));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(Forms(r), "+A +B -A +A -B +B -A +C -B -C ");
  EXPECT_EQ(r.variables["AFTER"], "NEXT NEXT EXTRA");
}

TEST_F(DialogCommands, CancelLeavesTheLoop) {
  RunResult r = f.Run(Setup(kLoop), {}, Answers({"click Next", "click Cancel", "Yes"}));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(Forms(r), "+A +B -A -B ");
  EXPECT_EQ(r.variables["RB"], "CANCEL");
  EXPECT_EQ(r.variables["RC"], "");
  EXPECT_EQ(r.variables["ZELK_IsCancelled"], "TRUE");
  // Cancel answered No stays on the page.
  r = f.Run(Setup(kLoop), {}, Answers({"click Cancel", "No", "click Next", "click Next", "click Next"}));
  EXPECT_EQ(Forms(r), "+A +B -A +C -B -C ");
  EXPECT_EQ(r.variables["AFTER"], "NEXT NEXT NEXT");
}

TEST_F(DialogCommands, ADisplayConditionAndItsNegation) {
  struct Case {
    std::string condition, value, negate;
    bool shown;
  } cases[] = {
      {"PERSONALIZED", "FALSE", "FALSE", false},
      {"PERSONALIZED", "FALSE", "TRUE", true},
      {"$PERSONALIZED$", "TRUE", "FALSE", true},
      {"PERSONALIZED", "TRUE", "TRUE", false},
      {"", "FALSE", "FALSE", true},
  };
  for (const auto& c : cases) {
    RunResult r = f.Run(Setup("Set Variable \"PERSONALIZED\" \"" + c.value + "\"\n"
                              "Set Variable \"RESULT\" \"old\"\n"
                              "Display Dialog \"A\" \"RESULT\" \"TRUE\" \"" + c.condition + "\" \"\" \"" + c.negate + "\"\n"
                              "Display Dialog \"B\" \"fresh\" \"TRUE\"\n"),
                        {});
    const std::string what = c.condition + "=" + c.value + " negate " + c.negate;
    EXPECT_EQ(r.exitCode, 0) << what << r.stderrText;
    EXPECT_EQ(Forms(r), c.shown ? "+A +B -A -B " : "+B -B ") << what;
    EXPECT_EQ(r.variables["RESULT"], c.shown ? "NEXT" : "old") << what;
    // A result variable never defined is created under its upper-case name.
    EXPECT_EQ(r.variables["FRESH"], "NEXT") << what;
  }
}

const std::string kModeless =
    "Display Dialog \"A\" \"R\" \"FALSE\"\n"
    "Set Variable \"SHOWN\" \"$WINDOWHANDLE$\"\n"
    "Hide Dialog\n"
    "Set Variable \"HIDDEN\" \"$WINDOWHANDLE$\"\n"
    "Display Dialog \"B\" \"R2\" \"TRUE\"\n";

TEST_F(DialogCommands, AModelessPageHasItsWindowUntilHideDialog) {
  RunResult r = f.Run(Setup(kModeless), {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(Forms(r), "+A~ -A +B -B ");
  EXPECT_EQ(r.variables["R"], "NOTMODAL");
  EXPECT_NE(r.variables["SHOWN"], "0");
  EXPECT_FALSE(r.variables["SHOWN"].empty());
  EXPECT_EQ(r.variables["HIDDEN"], "0");
  EXPECT_EQ(r.variables["R2"], "NEXT");
  EXPECT_EQ(r.variables["WINDOWHANDLE"], "0");
}

TEST_F(DialogCommands, ASilentRunShowsNothingAndGoesOn) {
  RunResult r = f.Run(Setup(kModeless + kLoop), {"/s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(r.journal.empty()) << Forms(r);
  // A modeless page has no window in a silent run; a modal one goes on with Next.
  EXPECT_EQ(r.variables["R"], "NOTMODAL");
  EXPECT_EQ(r.variables["SHOWN"], "0");
  EXPECT_EQ(r.variables["R2"], "NEXT");
  EXPECT_EQ(r.variables["AFTER"], "NEXT NEXT NEXT");
}

TEST_F(DialogCommands, AMissingOrDamagedDesignerFileEndsTheStartUp) {
  for (const std::string damaged : {"", "object Broken: TPoolTemplate\n  object X: TNoSuchClass\n  end\nend\n"}) {
    if (!damaged.empty()) f.WriteFile("support/Ghost.dfm", damaged);
    const fs::path setup = Setup("Display Dialog \"A\" \"R\" \"TRUE\"\nDisplay Dialog \"Ghost\" \"R\" \"TRUE\"\n");
    RunResult r = f.Run(setup, {});
    EXPECT_EQ(r.exitCode, 11) << damaged << r.stderrText;
    ASSERT_EQ(r.MessageBoxTexts().size(), 1u) << Forms(r);
    EXPECT_NE(r.MessageBoxTexts()[0].find("Ghost.dfm"), std::string::npos) << r.MessageBoxTexts()[0];
    // The user reads the file's Windows path, never the host's.
    EXPECT_NE(r.MessageBoxTexts()[0].find("C:\\Users\\"), std::string::npos) << r.MessageBoxTexts()[0];
    EXPECT_EQ(r.MessageBoxTexts()[0].find(f.RootDir().string()), std::string::npos) << r.MessageBoxTexts()[0];
    EXPECT_EQ(Forms(r), "");  // no page was shown
  }
}

TEST_F(DialogCommands, ADesignerFileWithoutItsRuleFileEndsTheStartUp) {
  const fs::path setup = Setup("Display Dialog \"A\" \"R\" \"TRUE\"\n");
  // The rule file wyxpack wrote is taken out of the resource archive.
  RunResult listed = f.Run("/usr/bin/7z", {"d", (f.OutDir() / "setup.res").string(), "A.dfm.wyxf"});
  ASSERT_EQ(listed.status, 0) << listed.stderrText;
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 11) << r.stderrText;
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u) << Forms(r);
  EXPECT_NE(r.MessageBoxTexts()[0].find("A.dfm.wyxf"), std::string::npos) << r.MessageBoxTexts()[0];
  EXPECT_EQ(r.MessageBoxTexts()[0].find(f.RootDir().string()), std::string::npos) << r.MessageBoxTexts()[0];
  EXPECT_EQ(Forms(r), "");
}

// A page displayed while the wizard sits in the tray comes on screen only when the user clicks
// the tray icon; the page it replaced stays away.
TEST_F(DialogCommands, APageShownWhileInTheTrayWaitsForTheTrayClick) {
  const std::string script =
      "Display Dialog \"A\" \"RA\" \"FALSE\"\n"
      "System Tray \"TRUE\" \"\" \"\" \"\"\n"
      "Display Dialog \"B\" \"RB\" \"TRUE\"\n";
  RunResult r = f.Run(Setup(script), {}, Answers({"tray click", "click Extra"}));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::string seen;
  for (const auto& l : r.journal)
    if (l.kind == "FORM" || l.kind == "CLOSE" || l.kind == "TRAYICON" || l.kind == "SCRIPTERROR")
      seen += l.kind + " " + l.fields[0] + "\n";
  // B is remembered, not shown, until the click; A went into the tray and the transition
  // leaves it there.
  EXPECT_EQ(seen, "FORM A\nTRAYICON SHOW\nCLOSE A\nFORM B\nCLOSE B\nTRAYICON HIDE\n");
  EXPECT_EQ(r.variables["RB"], "EXTRA");
}

}  // namespace
}  // namespace wyx::e2e
