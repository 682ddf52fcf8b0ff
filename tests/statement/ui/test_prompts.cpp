// The prompter switch: a test's prompter replaces the message boxes and is removed again.
#include <gtest/gtest.h>

#include "tests/statement/ui/fake_prompter.h"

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
