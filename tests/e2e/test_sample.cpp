// The sample setup of examples/sample, built and run as the demo runs it.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/msi/msi.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

const fs::path kSample = fs::path(WYX_SOURCE_DIR) / "examples/sample";

// The demo's answers: the language form's (choosing `language`), then the pages' of answers.txt;
// the pages they do not answer take their default button (Next).
RunOptions DemoAnswers(const std::string& language) {
  RunOptions o;
  o.answers = {"choose LangCombo " + language, "click BitBtn1"};
  std::istringstream answers(ReadBytes(kSample / "answers.txt"));
  for (std::string line; std::getline(answers, line);) o.answers.push_back(line);
  return o;
}

// The sample setup built from examples/sample as demo-setup.sh builds it.
fs::path BuildSample(SetupFolder& f) {
  fs::copy(kSample / "support", f.SourceDir() / "support", fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/sample/keyrook.msi", f.SourceDir() / "keyrook.msi");
  return f.Build(ReadBytes(kSample / "setup.wys"));
}

TEST(SampleSetup, BuildsAndRunsSilently) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  // The package carries the script's revision code as its package code, its files loose under
  // data\ with the product marker.
  msi::PMSIHANDLE summary;
  ASSERT_EQ(msi::MsiGetSummaryInformation(0, (f.OutDir() / "setup.msi").string(), 0, &summary), msi::ERROR_SUCCESS);
  std::uint32_t type = 0;
  int number = 0;
  std::uint64_t time = 0;
  std::string packageCode;
  msi::MsiSummaryInfoGetProperty(summary, msi::PID_REVNUMBER, &type, &number, &time, packageCode);
  EXPECT_EQ(packageCode, "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}");
  EXPECT_TRUE(fs::exists(f.OutDir() / "data/{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}"));
  EXPECT_EQ(ReadBytes(f.OutDir() / "data/Brenlow/Keyrook/README.txt"), ReadBytes(kSample / "product/README.txt"));
  RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["OSLEVEL"], "SEVEN");
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Program Files\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["NEEDED"], "4096");
  EXPECT_EQ(r.variables["HELPFILES"], "TRUE");
  EXPECT_TRUE(r.journal.empty());
  EXPECT_EQ(StartupTags(f.ReadTrace()), kFullRunTags);
  for (const auto& name : f.TempEntries()) EXPECT_NE(name.rfind("wyx", 0), 0u) << name;
}

// The same setup run headless with the demo's answers: the journal shows the wizard's pages in order.
TEST(SampleSetup, RunsTheWizardHeadless) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  RunResult r = f.Run(setup, {}, DemoAnswers("English"));
  std::string forms;
  for (const auto& l : r.journal)
    if (l.kind == "FORM" || l.kind == "CLOSE" || l.kind == "SCRIPTERROR") forms += l.kind + " " + l.fields[0] + (l.kind == "SCRIPTERROR" ? " " + l.fields[1] : "") + "\n";
  EXPECT_EQ(r.exitCode, 0) << r.stderrText << forms;
  // Each page is on screen before the one it replaces goes; Back from Destination shows the
  // licence again. The modeless progress page goes with Hide Dialog, the last page at the end.
  EXPECT_EQ(forms,
            "FORM SetLanguage\nCLOSE SetLanguage\n"
            "FORM Welcome\n"
            "FORM Licence\nCLOSE Welcome\n"
            "FORM Destination\nCLOSE Licence\n"
            "FORM Licence\nCLOSE Destination\n"
            "FORM Destination\nCLOSE Licence\n"
            "FORM Features\nCLOSE Destination\n"
            "FORM Ready\nCLOSE Features\n"
            "FORM Progress\nCLOSE Ready\n"
            "CLOSE Progress\n"
            "FORM Finish\nCLOSE Finish\n");
  EXPECT_EQ(r.variables["ACCEPTLICENCE"], "TRUE");
  EXPECT_EQ(r.variables["HELPFILES"], "FALSE");  // made unavailable through the feature menu
  // The chosen folder keeps the product's folders below it.
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Tools\\Brenlow\\Keyrook\\");
  EXPECT_EQ(r.variables["RESULT"], "NEXT");
  EXPECT_EQ(r.variables["PROGRESSRESULT"], "NOTMODAL");
  EXPECT_EQ(r.variables["WINDOWHANDLE"], "0");
}

// Chosen German on the language form: the pages, the script's box and the engine's own texts
// speak German.
TEST(SampleSetup, RunsInGerman) {
  SetupFolder f;
  const fs::path setup = BuildSample(f);
  RunResult r = f.Run(setup, {}, DemoAnswers("German"));
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["LANGUAGE"], "German");
  std::vector<std::string> captions;
  for (const auto& l : r.journal)
    if (l.kind == "FORM") captions.push_back(l.fields[0] + ": " + l.fields[1]);
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions[0], "SetLanguage: Select Setup Language");
  EXPECT_EQ(captions[1], "Welcome: Keyrook Installation - Quorvane Wizard");
  ASSERT_EQ(r.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(r.MessageBoxTexts()[0].rfind("Der Installationsplan von Keyrook liegt in ", 0), 0u) << r.MessageBoxTexts()[0];
  EXPECT_EQ(r.variables["ACCEPTLICENCE"], "TRUE");  // the German licence was read to its end
  EXPECT_EQ(r.variables["TARGETDIR"], "C:\\Tools\\Brenlow\\Keyrook\\");
}

// The engine reads support texts in the setup's code page (Windows-1252 here), never as UTF-8:
// a licence saved as UTF-8 shows every umlaut as two wrong letters.
TEST(SampleSetup, GermanLicenceIsInTheSetupsCodePage) {
  const std::string licence = ReadBytes(kSample / "support/license.German.txt");
  EXPECT_NE(licence.find("Sch\xE4" "den"), std::string::npos) << "\"Schäden\" in Windows-1252";
  EXPECT_EQ(licence.find('\xC3'), std::string::npos) << "no UTF-8 sequence of an umlaut";
  EXPECT_NE(licence.find("\r\n"), std::string::npos) << "lines end as the English licence's do";
}

}  // namespace
}  // namespace wyx::e2e
