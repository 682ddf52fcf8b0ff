// The legal pages: the statement's one Legal row appears with the first typed change and only
// then, carries the statement's id, and the pages chain to each other and to the expenses.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "statement/ui/legal_pages.h"
#include "tests/statement/ui/test_personal_support.h"

namespace vtmtest {
namespace {

using namespace vtm::ui;

class Legal : public PageTest {
 protected:
  // The second client makes the page depend on the selected statement. Refresh reloads the table
  // after the direct SQL update, so Locate lands on the row with the new FullName2, which the
  // tests read back as "Ann Cole".
  void SetUp() override {
    PageTest::SetUp();
    id_ = AddClient("Cole");
    AddClient("Abel");  // another statement, so the selection matters
    dm_.db1.Exec("UPDATE \"Client\" SET \"FullName2\" = 'Ann Cole' WHERE \"Id\" = " + id_);
    dm_.tblClient.Refresh();
    dm_.tblClient.Locate("Id", id_);
    SelectStatement(dm_);
  }
  // Reads a field of the first Legal row. It gives "<null>" for a NULL value and "<no row>" when
  // the table is empty, so a test can tell a missing row from an empty answer. Reset leaves the
  // prepared statement ready for its next use.
  std::string LegalField(const std::string& f) {
    Statement& st = dm_.db1.Prepare("SELECT " + Database::Quote(f) + " FROM \"Legal\" LIMIT 1");
    std::string out = st.Step() ? (st.IsNull(0) ? "<null>" : st.Text(0)) : "<no row>";
    st.Reset();
    return out;
  }
  template <class T>
  T* Only() {
    Flush();
    auto open = OpenWindows<TWizardWindow>();
    EXPECT_EQ(open.size(), 1u);
    return open.size() == 1 ? qobject_cast<T*>(open[0]) : nullptr;
  }
  std::string id_;
};

TEST_F(Legal, OkOrCloseWithoutEditsCreatesNoRow) {
  // Round 0 leaves by OK and round 1 by Close. Neither path may create a row or prompt, and each
  // returns to the main window once.
  for (int round = 0; round < 2; ++round) {
    TfrmLegal* p = ShowLegal(dm_, host);
    EXPECT_EQ(p->lblFullName2->text(), "Ann Cole");
    (round == 0 ? p->btnOK : p->btnClose)->click();
    Flush();
  }
  EXPECT_EQ(CountRows("Legal"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"ReturnToMain", "ReturnToMain"}));
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Legal, FirstAnswerCreatesOneRowWithTheStatementsId) {
  TfrmLegal* p = ShowLegal(dm_, host);
  Pick(p->Answer(0), 1);  // "Yes" for the will
  Type(p->Explanation(0), "Dee Cole");
  Type(p->Answer(2), "Maybe");  // typed text other than the items is kept
  p->btnNext->click();
  auto* p2 = Only<TfrmLegal2>();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(CountRows("Legal"), 1);
  EXPECT_EQ(LegalField("ClientId"), id_);
  EXPECT_EQ(LegalField("Will"), "Yes");
  EXPECT_EQ(LegalField("WillExplanation"), "Dee Cole");
  EXPECT_EQ(LegalField("Bankruptcy"), "Maybe");
  // The second page is the last one, so it has no Next button.
  EXPECT_EQ(p2->btnNext, nullptr);

  // Item 0 is "No", as DebtAssets shows. The row is updated in place, so the count stays 1.
  Pick(p2->Answer(4), 0);
  p2->btnOK->click();
  Flush();
  EXPECT_EQ(CountRows("Legal"), 1);
  EXPECT_EQ(LegalField("DebtAssets"), "No");
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMain"});

  // Shown again, the page holds the stored answers.
  TfrmLegal* again = ShowLegal(dm_, host);
  EXPECT_EQ(again->Answer(0)->currentText(), "Yes");
  EXPECT_EQ(again->Explanation(0)->text(), "Dee Cole");
  // The second question was never answered, so its box stays empty.
  EXPECT_EQ(again->Answer(1)->currentText(), "");
}

TEST_F(Legal, PreviousButtonsChainBackwards) {
  TfrmLegal2* p2 = ShowLegal2(dm_, host);
  p2->btnPrevious->click();
  auto* p1 = Only<TfrmLegal>();
  ASSERT_NE(p1, nullptr);
  // Typing alone, with no Next or OK, is enough for the answer to be stored. Leaving backwards
  // from the first page closes the wizard and opens the expenses.
  Type(p1->Explanation(1), "none");
  p1->btnPrevious->click();
  Flush();
  EXPECT_TRUE(OpenWindows<TWizardWindow>().empty());
  EXPECT_EQ(calls, std::vector<std::string>{"OpenExpenses"});
  EXPECT_EQ(LegalField("DivorceExplanation"), "none");
  EXPECT_EQ(CountRows("Legal"), 1);
}

TEST_F(Legal, QuestionsAndNoteAsShown) {
  TfrmLegal* p = ShowLegal(dm_, host);
  std::vector<std::string> texts;
  for (QLabel* l : p->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("Do you have a will?"));
  EXPECT_TRUE(has("Executor:"));
  EXPECT_TRUE(has("Are you a defendant in any suit or legal action?"));
  EXPECT_TRUE(has("Note:  Explanations are only required on questions that were answered \"Yes\"."));
  // This question is not among the first page's labels.
  EXPECT_FALSE(has("Do you have any judgements against you?"));
  EXPECT_EQ(p->windowTitle(), "Legal");
  EXPECT_TRUE(p->btnOK->isDefault());
}

}  // namespace
}  // namespace vtmtest

namespace vtmtest {
namespace {

TEST_F(Legal, Screenshots) {
  // Both pages are captured with the will answered and explained.
  TfrmLegal* p = ShowLegal(dm_, host);
  Pick(p->Answer(0), 1);
  Type(p->Explanation(0), "Dee Cole");
  Pick(p->Answer(1), 0);
  Screenshot(p, "legal_1");
  p->btnNext->click();
  auto* p2 = Only<TfrmLegal2>();
  Screenshot(p2, "legal_2");
}

}  // namespace
}  // namespace vtmtest
