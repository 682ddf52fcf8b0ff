// The prompter switch: a test's prompter replaces the message boxes and is removed again.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "statement/ui/application.h"
#include "tests/statement/ui/fake_prompter.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtm::ui {

TEST(Prompts, FakePrompterRecordsAndAnswersInOrder) {
  testing::FakePrompter fake;
  fake.answers = {Answer::No};
  ShowError(nullptr, "Please enter Balance.");
  EXPECT_EQ(CurrentPrompter().AskYesNo(nullptr, "Delete?"), Answer::No);
  EXPECT_EQ(CurrentPrompter().AskYesNo(nullptr, "Again?"), Answer::Yes);
  ASSERT_EQ(fake.shown.size(), 3u);
  EXPECT_EQ(fake.shown[0], "Please enter Balance.");
  EXPECT_EQ(fake.kinds[0], PromptKind::Error);
  EXPECT_EQ(&CurrentPrompter(), &fake);
}

}  // namespace vtm::ui

namespace vtm::ui {
namespace {

TEST(PromptIcons, EachKindHasTheIconItsBoxNames) {
  struct Case {
    PromptKind kind;
    QMessageBox::Icon icon;
  } cases[] = {{PromptKind::Error, QMessageBox::Critical},
               {PromptKind::Warning, QMessageBox::Warning},
               {PromptKind::Information, QMessageBox::Information},
               {PromptKind::Confirmation, QMessageBox::Question},
               {PromptKind::Question, QMessageBox::Question}};
  for (const auto& c : cases) EXPECT_EQ(PromptIcon(c.kind), c.icon) << static_cast<int>(c.kind);
}

TEST(Application, TitlesStayExactlyAsGiven) {
  vtmuitest::App();
  SetUpStatementApplication();
  EXPECT_EQ(QApplication::applicationName(), "Fiscanta");
  // A display name, once set, is added to every window title by the window system.
  EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace vtm::ui
