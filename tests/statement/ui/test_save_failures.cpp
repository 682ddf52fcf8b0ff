// Failures told in the program's words (a read-only statement file, at a save and at start-up),
// one rule for a refused save on every page (the reason told, the page kept open with what was
// typed, nothing half saved), and a statement deleted by another program while one of its pages
// is open: nothing is saved for it and the return falls back to the overview with the selection
// message.
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "statement/ui/form_hooks_install.h"
#include "statement/ui/legal_pages.h"
#include "statement/ui/personal_pages.h"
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

// The person and legal pages in the real main window, opened as its statement page opens them.
class RefusedSave : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallStatementFormHooks();
  }
  TWizardWindow* Sub() {
    Flush();
    return qobject_cast<TWizardWindow*>(Main().CurrentSubWindow());
  }
  static void Type(QLineEdit* e, const QString& t) {
    e->setText(t);
    emit e->textEdited(t);
  }
};

// Each page: how the main window opens it, the field typed into, where it is stored.
struct RefusedPage {
  const char* name;
  void (TfrmMain::*open)();
  std::string table, column;
  std::function<QLineEdit*(TWizardWindow*)> edit;
};

QLineEdit* PersonEdit(TWizardWindow* w, const char* field) {
  auto* p = qobject_cast<TPersonPage*>(w);
  return p ? p->Edit(field) : nullptr;
}

TEST_F(RefusedSave, EveryPageTellsTheReasonAndKeepsWhatWasTyped) {
  const RefusedPage pages[] = {
      {"personal information", &TfrmMain::OpenPersonalInfo, "Client", "City",
       [](TWizardWindow* w) { return PersonEdit(w, "City"); }},
      {"personal employment", &TfrmMain::OpenPersonalEmployment, "Client", "Employer",
       [](TWizardWindow* w) { return PersonEdit(w, "Employer"); }},
      {"personal contacts", &TfrmMain::OpenPersonalContacts, "Client", "Banker",
       [](TWizardWindow* w) { return PersonEdit(w, "Banker"); }},
      {"spouse information", &TfrmMain::OpenSpouseInfo, "Client", "SCity",
       [](TWizardWindow* w) { return PersonEdit(w, "City"); }},
      {"spouse employment", &TfrmMain::OpenSpouseEmployment, "Client", "SEmployer",
       [](TWizardWindow* w) { return PersonEdit(w, "Employer"); }},
      {"spouse contacts", &TfrmMain::OpenSpouseContacts, "Client", "SBanker",
       [](TWizardWindow* w) { return PersonEdit(w, "Banker"); }},
      {"legal", &TfrmMain::OpenLegal, "Legal", "WillExplanation",
       [](TWizardWindow* w) { auto* l = qobject_cast<TLegalPage*>(w); return l ? l->Explanation(0) : nullptr; }},
  };
  TfrmMain& m = Main();
  const std::string id = AddStatement("Cole", "Ann", true);
  {  // a joint statement whose people are complete, so that every page can save
    Select(id);
    core::Table& c = dm().tblClient;
    c.Edit();
    for (const char* f : {"MaritalStatus", "SMaritalStatus"}) c.FieldByName(f).SetAsString("Married");
    for (const char* f : {"Dependants", "SDependants"}) c.FieldByName(f).SetAsString("0");
    c.FieldByName("SFirstName").SetAsString("Bo");
    c.FieldByName("SLastName").SetAsString("Cole");
    c.Post();
  }
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    Select(id);
    (m.*page.open)();
    TWizardWindow* w = Sub();
    ASSERT_NE(w, nullptr);
    QLineEdit* edit = page.edit(w);
    ASSERT_NE(edit, nullptr);
    Type(edit, "Austin");
    const std::string where = std::string(page.table == "Client" ? "Id" : "ClientId") + " = '" + id + "'";
    const std::string before = Stored(page.table, page.column, where);

    dm().db1.Exec("PRAGMA query_only = ON");
    prompts_.shown.clear();
    QPushButton* ok = nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "OK") ok = b;
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].find(kReadOnlyWords), 0u) << prompts_.shown[0];
    EXPECT_EQ(prompts_.kinds[0], PromptKind::Error);
    EXPECT_EQ(Sub(), w) << "the page stays open";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(edit->text(), "Austin");
    EXPECT_EQ(Stored(page.table, page.column, where), before);

    // Once the file may be written again, the same OK saves what was typed.
    dm().db1.Exec("PRAGMA query_only = OFF");
    prompts_.shown.clear();
    ok->click();
    EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown[0];
    EXPECT_EQ(Stored(page.table, page.column, where), "Austin");
    EXPECT_TRUE(m.isVisible());
  }
}

TEST_F(RefusedSave, NextOnAPersonPageStaysWhenTheSaveIsRefused) {
  TfrmMain& m = Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  m.OpenPersonalContacts();
  auto* page = qobject_cast<TPersonPage*>(Sub());
  ASSERT_NE(page, nullptr);
  // The silent check needs the four required fields; the fixture's statement has two.
  dm().tblClient.FieldByName("MaritalStatus").SetAsString("Single");
  dm().tblClient.FieldByName("Dependants").SetAsString("0");
  Type(page->Edit("Banker"), "First Bank");
  dm().db1.Exec("PRAGMA query_only = ON");
  prompts_.shown.clear();
  page->btnNext->click();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].find(kReadOnlyWords), 0u) << prompts_.shown[0];
  EXPECT_EQ(Sub(), page);
  EXPECT_EQ(page->Edit("Banker")->text(), "First Bank");
  EXPECT_EQ(Stored("Client", "Banker", "Id = '" + id + "'"), "");
}

// A new statement is its Client row and its totals row together: when the second is refused
// after the first was written, neither stays, and the page keeps the typed person.
TEST_F(RefusedSave, ANewStatementIsSavedWholeOrNotAtAll) {
  TfrmMain& m = Main();
  m.imAdd_UpClick();
  auto* p = qobject_cast<TfrmPersonalInfo*>(Sub());
  ASSERT_NE(p, nullptr);
  Type(p->Edit("FirstName"), "Ann");
  Type(p->Edit("LastName"), "Cole");
  Type(p->List("MaritalStatus")->lineEdit(), "Married");
  Type(p->Edit("Dependants"), "2");
  dm().db1.Exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Sumvex\" BEGIN SELECT RAISE(ABORT, 'disk quota'); END");
  prompts_.shown.clear();
  p->btnOK->click();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_NE(prompts_.shown[0].find("disk quota"), std::string::npos) << prompts_.shown[0];
  EXPECT_EQ(Sub(), p);
  EXPECT_EQ(Rows("Client"), 0);
  EXPECT_EQ(Rows("Sumvex"), 0);
  EXPECT_EQ(p->Edit("FirstName")->text(), "Ann");
  EXPECT_EQ(dm().tblClient.State(), core::DataSetState::Insert);

  dm().db1.Exec("DROP TRIGGER refuse");
  prompts_.shown.clear();
  p->btnOK->click();
  EXPECT_TRUE(prompts_.shown.empty());
  EXPECT_EQ(Rows("Client"), 1);
  EXPECT_EQ(Rows("Sumvex"), 1);
  EXPECT_EQ(Stored("Sumvex", "ClientId", "1"), Stored("Client", "Id", "1"));
  EXPECT_EQ(Stored("Client", "FullName2", "1"), "Ann Cole");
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
