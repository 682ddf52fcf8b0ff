// The wizard, legal and login pages inside the real main window: the login step at start, the
// Add command's wizard, the chain into the cash page (or the spouse's pages) and back, and the
// expenses page's Next into the legal pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "statement/ui/form_hooks_install.h"
#include "statement/ui/legal_pages.h"
#include "statement/ui/login_pages.h"
#include "statement/ui/personal_pages.h"
#include "tests/statement/ui/test_personal_support.h"

namespace vtmuitest {
namespace {

// Runs the wizard inside the real main window, with the statement form hooks installed, so the
// main window's commands and the pages' buttons open each page as its current subwindow.
class Wiring : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Installed after the base setup, for every test of this fixture.
    InstallStatementFormHooks();
  }
  // nullptr when the login tab is not a TLoginPages.
  TLoginPages* Pages() { return qobject_cast<TLoginPages*>(Main().tsLogin()); }
  // Passes the new-login page without storing a login.
  void EnterWithoutLogin() {
    TLoginPages* p = Pages();
    ASSERT_NE(p, nullptr);
    // With continue checked, OK passes the login step without storing a user, as the start test's
    // empty User table confirms.
    p->cbLogin_continue->setChecked(true);
    p->btnLoginOK->click();
    Flush();
  }
  // Flushes so a just-closed page is gone, then returns the current subwindow, or nullptr when it
  // is not a T.
  template <class T>
  T* Sub() {
    Flush();
    return qobject_cast<T*>(Main().CurrentSubWindow());
  }
  // Sets the text and emits textEdited, as a user's typing would, so the page sees the edit.
  static void Type(QLineEdit* e, const QString& t) {
    e->setText(t);
    emit e->textEdited(t);
  }
  // The four required fields, enough for every information page's check.
  void Fill(TInfoPage* p, const char* first) {
    Type(p->Edit("FirstName"), first);
    Type(p->Edit("LastName"), "Cole");
    Type(p->List("MaritalStatus")->lineEdit(), "Married");
    Type(p->Edit("Dependants"), "2");
  }
};

TEST_F(Wiring, StartShowsTheLoginPagesAndTheTabsWaitForThem) {
  TfrmMain& m = Main();
  ASSERT_NE(Pages(), nullptr);
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsLogin());
  EXPECT_EQ(Pages()->currentWidget(), Pages()->tsLogin);
  // Until the login step is passed, no login state is set and the overview tab is not shown.
  EXPECT_TRUE(m.LoginState.empty());
  EnterWithoutLogin();
  EXPECT_EQ(m.LoginState, "In");
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsOverview());
  EXPECT_EQ(Rows("User"), 0);
}

TEST_F(Wiring, AddCancelReturnsToTheOverviewWithNothingStored) {
  Main();
  EnterWithoutLogin();
  Main().imAdd_UpClick();
  auto* p = Sub<TfrmPersonalInfo>();
  ASSERT_NE(p, nullptr);
  // The main window is hidden while a wizard page is its current subwindow.
  EXPECT_FALSE(Main().isVisible());
  Fill(p, "Ann");
  p->btnCancel->click();
  Flush();
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().pc1()->currentWidget(), Main().tsOverview());
  EXPECT_EQ(Rows("Client"), 0);
  EXPECT_EQ(Rows("Sumvex"), 0);
}

TEST_F(Wiring, PersonalStatementChainsIntoTheCashPageAndBack) {
  Main();
  EnterWithoutLogin();
  Main().imAdd_UpClick();
  auto* p = Sub<TfrmPersonalInfo>();
  ASSERT_NE(p, nullptr);
  Fill(p, "Ann");
  p->btnNext->click();
  auto* e = Sub<TfrmPersonalEmployment>();
  ASSERT_NE(e, nullptr);
  e->btnNext->click();
  auto* c = Sub<TfrmPersonalContacts>();
  ASSERT_NE(c, nullptr);
  c->btnNext->click();
  auto* cash = Sub<TfrmEntryPage>();
  ASSERT_NE(cash, nullptr);
  // The cash page is a generic entry page, told apart by its spec's class name.
  EXPECT_EQ(cash->Spec().ClassName, "TfrmCash");
  EXPECT_EQ(Rows("Client"), 1);
  EXPECT_EQ(Rows("Sumvex"), 1);
  // On a personal statement, Previous from the cash page goes back to the personal contacts.
  cash->btnPreviousClick();
  auto* back = Sub<TfrmPersonalContacts>();
  ASSERT_NE(back, nullptr);
  back->btnOK->click();
  Flush();
  EXPECT_TRUE(Main().isVisible());
}

TEST_F(Wiring, JointStatementChainsThroughTheSpousePagesIntoCash) {
  Main();
  EnterWithoutLogin();
  Main().imAdd_UpClick();
  auto* p = Sub<TfrmPersonalInfo>();
  ASSERT_NE(p, nullptr);
  Fill(p, "Ann");
  p->rbJointYes->click();
  p->btnNext->click();
  Sub<TfrmPersonalEmployment>()->btnNext->click();
  Sub<TfrmPersonalContacts>()->btnNext->click();
  auto* si = Sub<TfrmSpouseInfo>();
  ASSERT_NE(si, nullptr);
  Fill(si, "Bo");
  si->btnNext->click();
  Sub<TfrmSpouseEmployment>()->btnNext->click();
  Sub<TfrmSpouseContacts>()->btnNext->click();
  auto* cash = Sub<TfrmEntryPage>();
  ASSERT_NE(cash, nullptr);
  EXPECT_EQ(cash->Spec().ClassName, "TfrmCash");
  cash->btnPreviousClick();
  // On a joint statement, Previous from the cash page goes back to the spouse contacts instead.
  EXPECT_NE(Sub<TfrmSpouseContacts>(), nullptr);
  // The third argument is the row condition, "1" matching any row of the single-statement table.
  EXPECT_EQ(Stored("Client", "SFullName2", "1"), "Bo Cole");
}

TEST_F(Wiring, ExpensesNextOpensTheLegalPagesAndPreviousGoesBack) {
  Main();
  EnterWithoutLogin();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* expenses = Open("TfrmExpenses");
  ASSERT_NE(expenses, nullptr);
  expenses->btnNextClick();
  auto* legal = Sub<TfrmLegal>();
  ASSERT_NE(legal, nullptr);
  legal->Explanation(0)->setText("Dee");
  // Emitted so the legal page treats the text as typed by the user.
  emit legal->Explanation(0)->textEdited("Dee");
  legal->btnPrevious->click();
  auto* back = Sub<TfrmEntryPage>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Spec().ClassName, "TfrmExpenses");
  // Leaving the legal page by Previous has saved its row for the selected statement.
  EXPECT_EQ(Stored("Legal", "ClientId", "1"), id);
}

TEST_F(Wiring, ScreenshotOfTheLoginInTheMainWindow) {
  TfrmMain& m = Main();
  vtmtest::Screenshot(&m, "main_login_new");
  Pages()->btnLoginOK->click();  // incomplete: the title asks for everything
  vtmtest::Screenshot(&m, "main_login_incomplete");
  // A refused OK with missing details changes the login title to ask for everything.
  EXPECT_EQ(Pages()->lblLoginUserTitle->text(), "Please Complete All Information");
}

}  // namespace
}  // namespace vtmuitest
