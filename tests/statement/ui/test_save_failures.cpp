// Failures told in the program's words (a read-only statement file, at a save and at start-up),
// and a statement deleted by another program while one of its pages is open: nothing is saved
// for it and the return falls back to the overview with the selection message.
#include <QStackedWidget>

#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

const char* const kReadOnlyWords = "The statement file is read-only";
const char* const kEngineText = "attempt to write a readonly database";

bool Has(const std::vector<std::string>& shown, const std::string& part, size_t at = std::string::npos) {
  for (const auto& s : shown) {
    size_t p = s.find(part);
    if (p != std::string::npos && (at == std::string::npos || p == at)) return true;
  }
  return false;
}

TEST_F(UiTest, ReadOnlyFileAtStartUpIsNamedInTheProgramsWords) {
  Main(false);
  dm().db1.Exec("PRAGMA query_only = ON");  // as a file nobody may write
  main_->show();
  Flush();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].find(kReadOnlyWords), 0u) << prompts_.shown[0];
  EXPECT_NE(prompts_.shown[0].find(std::string("\n\n") + kEngineText), std::string::npos) << prompts_.shown[0];
  EXPECT_EQ(prompts_.kinds[0], PromptKind::Error);
}

TEST_F(UiTest, ReadOnlyFileAtASaveIsNamedAndTheRowKept) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmCash");
  dm().db1.Exec("PRAGMA query_only = ON");
  page->btnAddClick();
  FillAll(*page);
  prompts_.shown.clear();
  page->btnOKClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].find(kReadOnlyWords), 0u) << prompts_.shown[0];
  EXPECT_NE(prompts_.shown[0].find(kEngineText), std::string::npos);
  EXPECT_EQ(page->ListTable().State(), core::DataSetState::Insert);
}

class DeletedElsewhere : public UiTest {
 protected:
  // The cash page of a new statement, opened from the statement page; then another program
  // deletes the statement.
  TfrmEntryPage* CashPageOfADeletedStatement() {
    TfrmMain& m = Main();
    std::string id = AddStatement("Cole", "Ann");
    m.ShowOverview();
    m.imfs_orangeClick();
    EXPECT_EQ(m.pc1()->currentWidget(), m.tsFinancialStatement());
    m.StatementLabelClick("Assets", "Cash");
    Flush();
    DeleteElsewhere(id);
    return LatestEntryPage("TfrmCash");
  }
  // Another program deletes the statement from the same file.
  void DeleteElsewhere(const std::string& id) {
    core::Tdm1 other;
    std::string detail;
    ASSERT_TRUE(core::ConnectDatabaseAt(other, db_, &detail)) << detail;
    ASSERT_TRUE(other.tblClient.Locate("Id", id));
    core::SelectStatement(other);
    core::DeleteStatementRows(other);
  }
  void ExpectBackOnTheOverview() {
    Flush();
    EXPECT_TRUE(Has(prompts_.shown, "Please select a financial statement to work with", 0));
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().pc1()->currentWidget(), Main().tsOverview());
    EXPECT_EQ(LatestEntryPage("TfrmCash"), nullptr);
    EXPECT_EQ(Rows("Cash"), 0);
    EXPECT_EQ(Rows("Sumvex"), 0) << "no totals row for the deleted statement";
    EXPECT_EQ(Rows("Client"), 0);
  }
};

TEST_F(DeletedElsewhere, ClosingThePageFallsBackToTheOverview) {
  TfrmEntryPage* page = CashPageOfADeletedStatement();
  ASSERT_NE(page, nullptr);
  prompts_.shown.clear();
  page->btnCloseClick();
  ExpectBackOnTheOverview();
}

TEST_F(DeletedElsewhere, ATypedRowIsNotSavedAndThePageReturns) {
  TfrmEntryPage* page = CashPageOfADeletedStatement();
  ASSERT_NE(page, nullptr);
  page->btnAddClick();
  FillAll(*page);
  prompts_.shown.clear();
  page->btnOKClick();
  ASSERT_FALSE(prompts_.shown.empty());
  EXPECT_EQ(prompts_.shown[0].find("This statement no longer exists"), 0u) << prompts_.shown[0];
  ExpectBackOnTheOverview();
}

}  // namespace
}  // namespace vtmuitest
