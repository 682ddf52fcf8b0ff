// The language form: its layout and icon by Windows version, the texts it takes from the message
// table when shown, and the user's choice through OK, Cancel, the close button and Enter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/message_table.h"
#include "platform/ui/journal.h"
#include "wizard/language_form.h"

namespace wyx::wizard {
namespace {

TEST(LanguageForm, ShowsTheIconOfTheSystemsGeneration) {
  struct Case {
    int major, minor;
    bool xp;
  } cases[] = {{6, 1, true}, {5, 1, true}, {5, 0, false}, {4, 90, false}};
  for (const Case& c : cases) {
    auto form = CreateLanguageForm(c.major, c.minor);
    // For every version exactly one of the two images is visible, as the second check asserts the
    // opposite flag for Image2.
    EXPECT_EQ(form->FindComponent("Image1")->GetBool("Visible"), c.xp) << c.major << "." << c.minor;
    EXPECT_EQ(form->FindComponent("Image2")->GetBool("Visible"), !c.xp) << c.major << "." << c.minor;
  }
  // A fresh form checks the fixed layout, which does not depend on the version passed in.
  auto form = CreateLanguageForm(6, 1);
  EXPECT_EQ(form->GetString("Caption"), "Select Setup Language");
  EXPECT_EQ(form->GetInt("ClientWidth"), 241);
  EXPECT_EQ(form->GetInt("ClientHeight"), 127);
  EXPECT_EQ(form->FindComponent("LangCombo")->GetString("Style"), "csDropDownList");
}

TEST(LanguageForm, AnswersTheUsersChoice) {
  const std::vector<std::string> names = {"English", "German", "French"};
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    bool ok;
    std::size_t selected;
  } cases[] = {
      {"OK on another item", {"choose LangCombo French", "click BitBtn1"}, true, 2},
      {"Enter: the default button keeps the preselection", {}, true, 1},
      {"Cancel", {"choose LangCombo French", "click BitBtn2"}, false, 1},
      {"the close button", {"close"}, false, 1},
  };
  for (const Case& c : cases) {
    // The answer script is process-wide, so each case loads its own lines before the form is run;
    // with an empty list the run ends as the case text calls Enter, accepting with the
    // preselection kept.
    ui::AnswerScript::Process().Load(c.answers);
    auto form = CreateLanguageForm(6, 1);
    // The selection is passed in and out: it starts at 1 (German), so Cancel and the close button
    // must leave it at 1 even after French was chosen in the combo.
    std::size_t selected = 1;
    EXPECT_EQ(RunLanguageForm(*form, names, selected), c.ok) << c.what;
    EXPECT_EQ(selected, c.selected) << c.what;
    // In every case the combo is filled from the names given to RunLanguageForm, in their order.
    EXPECT_EQ(form->FindComponent("LangCombo")->Strings("Items"), names) << c.what;
  }
  // Emptied again so later tests do not inherit this test's scripted answers.
  ui::AnswerScript::Process().Load({});
}

TEST(LanguageForm, TakesItsTextsFromTheMessageTableWhenShown) {
  script::TMessageTable& m = script::Messages();
  // A copy of the global message table, put back right after the run and before the checks, so the
  // German texts do not outlive this test.
  const script::TMessageTable saved = m;
  m.msgSelectLanguageCaption = "Setup-Sprache";
  m.msgSelectLanguagePrompt = "Bitte die Sprache wählen:";
  m.msgButtonOK = "&OK";
  m.msgButtonCancel = "&Abbrechen";
  ui::AnswerScript::Process().Load({});
  auto form = CreateLanguageForm(6, 1);
  std::size_t selected = 0;
  RunLanguageForm(*form, {"German"}, selected);
  m = saved;
  // These texts were taken from the table while the form was shown, so they are still on the form
  // after the table has been restored.
  EXPECT_EQ(form->GetString("Caption"), "Setup-Sprache");
  EXPECT_EQ(form->FindComponent("Label1")->GetString("Caption"), "Bitte die Sprache wählen:");
  EXPECT_EQ(form->FindComponent("BitBtn2")->GetString("Caption"), "&Abbrechen");
}

}  // namespace
}  // namespace wyx::wizard
