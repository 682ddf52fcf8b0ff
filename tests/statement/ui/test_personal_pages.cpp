// The statement wizard's pages: creating a statement and its totals row, the checks with their
// messages and focus, the derived fields, and the page chain for personal and joint statements.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "statement/core/db_functions.h"
#include "statement/ui/personal_pages.h"
#include "tests/statement/ui/test_personal_support.h"

namespace vtmtest {
namespace {

using namespace vtm::ui;

// Adds to PageTest the main window's ways of opening the wizard pages and readers for the stored
// Client and Sumvex rows; each test drives a page only through its controls and buttons, then
// checks the database and the host's recorded calls.
class Wizard : public PageTest {
 protected:
  // The main window's openers: select, put the row into editing, show.
  TfrmPersonalInfo* Add() {
    // The mode is set before the selection and editing calls, which all work on the same dm_;
    // unlike EditWith, Add does not unfilter the tables first.
    dm_.EditMode = "Append";
    SelectStatement(dm_);
    EditOrAppendClient(dm_);
    return ShowPersonalInfo(dm_, host);
  }
  // show is one of the Show* openers taking (dm_, host); T only names the page type the caller
  // expects back.
  template <class T, class F>
  T* EditWith(F show) {
    // Clears any filters left by an earlier page, so the selection that follows works on the whole
    // tables.
    UnfilterAllTables(dm_);
    dm_.EditMode = "Edit";
    SelectStatement(dm_);
    EditOrAppendClient(dm_);
    return show(dm_, host);
  }
  // The four fields the information pages check before any save, in the order they are checked;
  // the defaults make the person "Ann Cole".
  void FillRequired(TInfoPage* p, const char* first = "Ann", const char* last = "Cole") {
    Type(p->Edit("FirstName"), first);
    Type(p->Edit("LastName"), last);
    // The marital status list is editable, so its text is typed into the combo box's line edit.
    Type(p->List("MaritalStatus"), "Married");
    Type(p->Edit("Dependants"), "1");
  }
  // Reads the first Client row, returning "<null>" for NULL and "<no row>" for an empty table, so
  // tests can tell both apart from empty text; the statement is reset before returning so it is
  // not left mid-step.
  std::string ClientField(const std::string& f) {
    Statement& st = dm_.db1.Prepare("SELECT " + Database::Quote(f) + " FROM \"Client\" LIMIT 1");
    std::string out = st.Step() ? (st.IsNull(0) ? "<null>" : st.Text(0)) : "<no row>";
    st.Reset();
    return out;
  }
  // Same as ClientField for the totals table, except that NULL is not told apart from text.
  std::string SumvexText(const std::string& f) {
    Statement& st = dm_.db1.Prepare("SELECT " + Database::Quote(f) + " FROM \"Sumvex\" LIMIT 1");
    std::string out = st.Step() ? st.Text(0) : "<no row>";
    st.Reset();
    return out;
  }
  // Makes a saved statement through the information page; joint when asked.
  std::string MakeStatement(bool joint) {
    TfrmPersonalInfo* p = Add();
    FillRequired(p);
    if (joint) p->rbJointYes->click();
    p->btnOK->click();
    Flush();
    calls.clear();
    return dm_.CurrentClientId;
  }
  // Flushes first so the page just closed is gone and the next one is shown; expects exactly one
  // wizard window and returns nullptr when there is not exactly one or when it is not a T.
  template <class T>
  T* Only() {
    Flush();
    auto open = OpenWindows<TWizardWindow>();
    EXPECT_EQ(open.size(), 1u);
    return open.size() == 1 ? qobject_cast<T*>(open[0]) : nullptr;
  }
};

TEST_F(Wizard, AddThenCancelLeavesNoClientAndNoSumvexRow) {
  TfrmPersonalInfo* p = Add();
  FillRequired(p);
  p->btnCancel->click();
  Flush();
  EXPECT_EQ(CountRows("Client"), 0);
  EXPECT_EQ(CountRows("Sumvex"), 0);
  EXPECT_TRUE(OpenWindows<TWizardWindow>().empty());
  // Cancelling a new statement reports the cancel return, not the plain one.
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMainAfterCancel"});
}

TEST_F(Wizard, AddFillOkTwiceGivesOneStatementAndOneDatedSumvexRow) {
  TfrmPersonalInfo* p = Add();
  FillRequired(p);
  Type(p->Edit("MiddleInitial"), "b");
  // The middle initial is changed to upper case as it is typed.
  EXPECT_EQ(p->Edit("MiddleInitial")->text(), "B");  // typed in upper case
  Type(p->Edit("City"), "Austin");
  Type(p->List("State"), "tx");
  Type(p->Edit("Zip"), "10001");
  Type(p->Edit("DriversLicense"), "D77");
  Pick(p->List("DriversLicense_State"), 43);
  Type(p->Edit("Birthday"), "01/02/1970");
  p->btnOK->click();
  Flush();

  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMain"});
  ASSERT_EQ(CountRows("Client"), 1);
  // FullName puts the last name first: "Cole" + " B." + " Ann"; FullName2 keeps the typed order.
  EXPECT_EQ(ClientField("FullName"), "Cole B. Ann");
  EXPECT_EQ(ClientField("FullName2"), "Ann B. Cole");
  EXPECT_EQ(ClientField("State"), "TX");
  // Two spaces between state and zip; the state was typed "tx" and is stored in upper case.
  EXPECT_EQ(ClientField("CityStateZip"), "Austin, TX  10001");
  EXPECT_EQ(ClientField("DriversLicenseandState"), "D77 - TX");
  EXPECT_EQ(ClientField("dlbdate"), "D77 - TX - 01/02/1970");
  // One dependant takes the singular; the spouse test shows "01" taking the plural.
  EXPECT_EQ(ClientField("marrieddependants"), "Married with 1 dependant.");
  EXPECT_EQ(ClientField("JointStatement"), "No");
  ASSERT_EQ(CountRows("Sumvex"), 1);
  std::string id = ClientField("Id");
  EXPECT_EQ(SumvexText("ClientId"), id);
  // The totals row's date comes from the host's Today, the fixture's 2010-03-15, written
  // month/day/year.
  EXPECT_EQ(SumvexText("Date"), "03/15/2010");
  EXPECT_EQ(SumvexText("Description"), "Ann B. Cole");

  // A later edit and save keeps the one totals row and its first date.
  today = {2011, 7, 4};
  // Today has moved on, but the date written when the statement was made must stay.
  auto* again = EditWith<TfrmPersonalInfo>(ShowPersonalInfo);
  EXPECT_EQ(again->Edit("FirstName")->text(), "Ann");
  // An empty middle initial drops the "B." from FullName2, giving "Ann Cole".
  Type(again->Edit("MiddleInitial"), "");
  again->btnOK->click();
  Flush();
  EXPECT_EQ(CountRows("Client"), 1);
  EXPECT_EQ(CountRows("Sumvex"), 1);
  EXPECT_EQ(SumvexText("Date"), "03/15/2010");
  EXPECT_EQ(ClientField("FullName2"), "Ann Cole");
}

TEST_F(Wizard, MissingRequiredFieldShowsItsMessageAndFocusesIt) {
  struct Case { const char *first, *last, *marital, *dependants, *message, *focus; };
  // Empty fields after the first one do not matter: the second case leaves three fields empty and
  // only the last name is reported, so the check stops at the first empty field in this order.
  for (const Case& c : std::initializer_list<Case>{
           {"", "Cole", "Single", "0", "Please enter \"First Name\".", "FirstName"},
           {"Ann", "", "", "", "Please enter \"Last Name\".", "LastName"},
           {"Ann", "Cole", "", "0", "Please enter \"Marital Status\".", "MaritalStatus"},
           {"Ann", "Cole", "Single", "", "Please enter the number of \"Dependants\".", "Dependants"},
       }) {
    prompter.shown.clear();
    TfrmPersonalInfo* p = Add();
    Type(p->Edit("FirstName"), c.first);
    Type(p->Edit("LastName"), c.last);
    Type(p->List("MaritalStatus"), c.marital);
    Type(p->Edit("Dependants"), c.dependants);
    // OK and Next run the same check; on a refusal the page stays open and focus goes to the
    // failed field, or to its focus proxy when the field has one.
    for (QPushButton* b : {p->btnOK, p->btnNext}) {
      b->click();
      Flush();
      ASSERT_EQ(OpenWindows<TfrmPersonalInfo>().size(), 1u) << c.message;
      EXPECT_EQ(p->focusWidget(), p->Control(c.focus)->focusProxy() ? p->Control(c.focus)->focusProxy()
                                                                     : p->Control(c.focus))
          << c.message;
    }
    // One error message per button press, two in all, and no Client row written by either.
    EXPECT_EQ(prompter.shown, (std::vector<std::string>{c.message, c.message}));
    EXPECT_EQ(prompter.kinds.back(), PromptKind::Error);
    EXPECT_EQ(CountRows("Client"), 0);
    p->btnCancel->click();
    Flush();
  }
}

TEST_F(Wizard, SpouseInformationWithoutFirstNameIsRefused) {
  // A joint statement, so the spouse information page can be opened for it.
  MakeStatement(true);
  auto* s = EditWith<TfrmSpouseInfo>(ShowSpouseInfo);
  Type(s->Edit("LastName"), "Cole");
  s->btnOK->click();
  Flush();
  EXPECT_EQ(prompter.shown, std::vector<std::string>{"Please enter \"First Name\"."});
  EXPECT_EQ(s->focusWidget(), s->Edit("FirstName"));
  EXPECT_EQ(OpenWindows<TfrmSpouseInfo>().size(), 1u);
  // The refused save wrote nothing, not even the last name that was typed.
  EXPECT_EQ(ClientField("SLastName"), "<null>");

  Type(s->Edit("FirstName"), "Bo");
  Pick(s->List("MaritalStatus"), 2);  // the spouse's list begins with an empty entry
  // The text is kept as typed; "01" is not treated as one and takes the plural form.
  Type(s->Edit("Dependants"), "01");
  s->btnOK->click();
  Flush();
  EXPECT_EQ(ClientField("SFullName2"), "Bo Cole");
  EXPECT_EQ(ClientField("SFullName"), "Cole Bo");
  EXPECT_EQ(ClientField("smarrieddependants"), "Married with 01 dependants.");
  // With no license, birthday, city, state or zip, the derived texts are left as their separators
  // alone.
  EXPECT_EQ(ClientField("Sdlbdate"), " ");
  EXPECT_EQ(ClientField("SCityStateZip"), "  ");
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMain"});
}

TEST_F(Wizard, PersonalStatementChainsFromContactsToCash) {
  TfrmPersonalInfo* p = Add();
  FillRequired(p);
  // Next saves the person and makes the totals row before the employment page opens.
  p->btnNext->click();
  auto* e = Only<TfrmPersonalEmployment>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CountRows("Client"), 1);
  EXPECT_EQ(CountRows("Sumvex"), 1);
  // The employment page shows the FullName2 just saved.
  EXPECT_EQ(e->lblFullName2->text(), "Ann Cole");
  Type(e->Edit("Employer"), "Acme");
  e->btnNext->click();
  auto* c = Only<TfrmPersonalContacts>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ClientField("Employer"), "Acme");
  Type(c->Edit("Banker"), "First Bank");
  // On a personal (non-joint) statement, Next on the contacts page closes the wizard and asks the
  // host to open the cash page.
  c->btnNext->click();
  Flush();
  EXPECT_TRUE(OpenWindows<TWizardWindow>().empty());
  EXPECT_EQ(calls, std::vector<std::string>{"OpenCash"});
  EXPECT_EQ(ClientField("Banker"), "First Bank");
  // Passing through the later pages adds no second totals row.
  EXPECT_EQ(CountRows("Sumvex"), 1);
}

TEST_F(Wizard, JointStatementChainsThroughTheSpousePages) {
  TfrmPersonalInfo* p = Add();
  FillRequired(p);
  p->rbJointYes->click();
  p->btnNext->click();
  auto* e = Only<TfrmPersonalEmployment>();
  ASSERT_NE(e, nullptr);
  e->btnNext->click();
  auto* c = Only<TfrmPersonalContacts>();
  ASSERT_NE(c, nullptr);
  c->btnNext->click();
  auto* si = Only<TfrmSpouseInfo>();
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(ClientField("JointStatement"), "Yes");
  FillRequired(si, "Bo", "Cole");
  // Previous also saves the spouse; reopening the spouse page below must show "Bo" again.
  si->btnPrevious->click();  // back to the personal contacts, saving the spouse
  auto* c2 = Only<TfrmPersonalContacts>();
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(ClientField("SFullName2"), "Bo Cole");
  c2->btnNext->click();
  si = Only<TfrmSpouseInfo>();
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(si->Edit("FirstName")->text(), "Bo");
  // On a joint statement the chain goes on through the spouse's employment and contacts before the
  // cash page.
  si->btnNext->click();
  auto* se = Only<TfrmSpouseEmployment>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->lblFullName2->text(), "Bo Cole");
  se->btnNext->click();
  auto* sc = Only<TfrmSpouseContacts>();
  ASSERT_NE(sc, nullptr);
  sc->btnNext->click();
  Flush();
  EXPECT_TRUE(OpenWindows<TWizardWindow>().empty());
  EXPECT_EQ(calls, std::vector<std::string>{"OpenCash"});
}

TEST_F(Wizard, InformationPageShowsTheStoredJointChoice) {
  MakeStatement(true);
  auto* p = EditWith<TfrmPersonalInfo>(ShowPersonalInfo);
  EXPECT_TRUE(p->rbJointYes->isChecked());
  p->rbJointNo->click();
  p->btnOK->click();
  Flush();
  EXPECT_EQ(ClientField("JointStatement"), "No");
  // Switching back to No is stored, and IsJointStatement reads it from the saved row.
  EXPECT_EQ(IsJointStatement(dm_), "No");
}

TEST_F(Wizard, EmploymentDerivedTextsAndYearsThatLeaveTheOldValue) {
  MakeStatement(false);
  struct Case { const char* years; const char* stored; };
  // Each case reopens the page, types the years and saves by OK; "05" is not accepted and leaves
  // the text of the case before it, and "0" stores a single space.
  for (const Case& c : std::initializer_list<Case>{
           {"12", "Employed for 12 years."},
           {"05", "Employed for 12 years."},  // left as it was
           {"1", "Employed for 1 year."},
           {"0", " "},
       }) {
    auto* e = EditWith<TfrmPersonalEmployment>(ShowPersonalEmployment);
    Type(e->Edit("YearsEmployed"), c.years);
    // With no city, ECityStateZip starts at the state without a leading comma, as "NY  10001".
    Type(e->Edit("ECity"), "");
    Type(e->List("EState"), "ny");
    Type(e->Edit("EZip"), "10001");
    e->btnOK->click();
    Flush();
    EXPECT_EQ(ClientField("YearsEmployed2"), c.stored) << c.years;
    EXPECT_EQ(ClientField("ECityStateZip"), "NY  10001");
  }
  // Leaving by Next saves the employment texts with the person.
  auto* e = EditWith<TfrmPersonalEmployment>(ShowPersonalEmployment);
  // With a city it becomes "Albany, NY  10001".
  Type(e->Edit("ECity"), "Albany");
  Type(e->Edit("YearsEmployed"), "3");
  // Next saves the employment texts, as OK did in the loop above.
  e->btnNext->click();
  Flush();
  EXPECT_EQ(ClientField("ECityStateZip"), "Albany, NY  10001");
  EXPECT_EQ(ClientField("YearsEmployed2"), "Employed for 3 years.");
}

TEST_F(Wizard, LeavingWithoutTheRequiredFieldsStaysSilently) {
  // A statement row whose required fields are not all filled (an older file, say).
  AddClient("Cole");
  // Emptying a required field makes the silent check on leaving fail.
  dm_.db1.Exec("UPDATE \"Client\" SET \"MaritalStatus\" = NULL");
  // The table is refreshed so it sees the change made directly in the database.
  dm_.tblClient.Refresh();
  auto* c = EditWith<TfrmPersonalContacts>(ShowPersonalContacts);
  Type(c->Edit("Accountant"), "Dee");
  // Neither Next nor Previous leaves the page while the check fails, and neither shows a message.
  c->btnNext->click();
  c->btnPrevious->click();
  Flush();
  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_EQ(OpenWindows<TfrmPersonalContacts>().size(), 1u);
  c->btnOK->click();  // OK posts the contacts without a check
  Flush();
  EXPECT_EQ(ClientField("Accountant"), "Dee");
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMain"});
}

TEST_F(Wizard, CancelOnLaterPagesDropsOnlyUnsavedEdits) {
  MakeStatement(true);
  auto* se = EditWith<TfrmSpouseEmployment>(ShowSpouseEmployment);
  Type(se->Edit("Employer"), "Nope");
  // Cancel on a page of a statement that already exists drops the typed employer and keeps the
  // row.
  se->btnCancel->click();
  Flush();
  EXPECT_EQ(ClientField("SEmployer"), "<null>");
  EXPECT_EQ(CountRows("Client"), 1);
  // The spouse employment page's Cancel reports the plain return, while the personal contacts
  // page's Cancel below reports the cancel return.
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMain"});
  calls.clear();
  auto* pc = EditWith<TfrmPersonalContacts>(ShowPersonalContacts);
  pc->btnCancel->click();
  Flush();
  EXPECT_EQ(calls, std::vector<std::string>{"ReturnToMainAfterCancel"});
}

// The main window is hidden while a page is open; it is shown again before the page closes,
// so closing a page never looks like the application's last window closing.
TEST_F(Wizard, ReturningNeverClosesTheLastWindow) {
  // Stands in for the main window, which each return shows again.
  QWidget main;
  // A copy of the fixture's host, so its other callbacks keep recording while both returns are
  // replaced.
  auto h = std::make_shared<WizardHost>(*host);
  h->ReturnToMain = h->ReturnToMainAfterCancel = [&main] { main.show(); };
  host = h;
  int lastClosed = 0;
  // Counts every lastWindowClosed signal the application sends.
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &main, [&] { ++lastClosed; });
  // The application only watches for its last window while its event loop runs.
  QTimer::singleShot(0, &main, [&] {
    // The first round leaves by Cancel, the second by OK, so both return paths are checked.
    for (int round = 0; round < 2; ++round) {
      // Hidden as the main window is while a page is open.
      main.hide();
      TfrmPersonalInfo* p = Add();
      FillRequired(p);
      (round == 0 ? p->btnCancel : p->btnOK)->click();
      Flush();
      EXPECT_TRUE(main.isVisible());
    }
    // The loop runs a little longer after the rounds, so a signal queued by them would still be
    // counted before exit.
    QTimer::singleShot(20, qApp, [] { QCoreApplication::exit(0); });
  });
  // Blocks until the exit above.
  qApp->exec();
  EXPECT_EQ(lastClosed, 0);
}

TEST_F(Wizard, PagesCannotBeClosedButThroughTheirButtons) {
  TfrmPersonalInfo* p = Add();
  // QPointer becomes null once the page is deleted, which tells whether close or reject destroyed
  // it.
  QPointer<TfrmPersonalInfo> alive(p);
  p->close();
  p->reject();
  Flush();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(p->isVisible());
  p->btnCancel->click();
  Flush();
  // Cancel does close and delete the page, which the flush carries out.
  EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace vtmtest

namespace vtmtest {
namespace {

// Pictures of the six pages, filled as a user would, for a look at their layout.
TEST_F(Wizard, Screenshots) {
  TfrmPersonalInfo* p = Add();
  FillRequired(p);
  Type(p->Edit("MiddleInitial"), "B");
  // The birthday is emptied so the picture shows the field blank.
  Type(p->Edit("Birthday"), "");
  Type(p->Edit("Address"), "12 Elm Street");
  Type(p->Edit("City"), "Austin");
  Type(p->List("State"), "TX");
  Type(p->Edit("Zip"), "78701");
  Type(p->Edit("Email"), "ann.cole@example.com");
  p->rbJointYes->click();
  // Saved under the build directory's screenshots folder.
  Screenshot(p, "wizard_1_personal_information");
  p->btnNext->click();
  auto* e = Only<TfrmPersonalEmployment>();
  Type(e->Edit("Employer"), "Acme Widgets, Inc.");
  Type(e->Edit("YearsEmployed"), "12");
  Screenshot(e, "wizard_2_personal_employment");
  e->btnNext->click();
  auto* c = Only<TfrmPersonalContacts>();
  Type(c->Edit("Accountant"), "Dee Marsh, CPA");
  Type(c->Edit("AccountantPhone"), "512-555-0100");
  Screenshot(c, "wizard_3_personal_contacts");
  c->btnNext->click();
  auto* si = Only<TfrmSpouseInfo>();
  FillRequired(si, "Bo", "Cole");
  Screenshot(si, "wizard_4_spouse_information");
  si->btnNext->click();
  auto* se = Only<TfrmSpouseEmployment>();
  Screenshot(se, "wizard_5_spouse_employment");
  se->btnNext->click();
  auto* sc = Only<TfrmSpouseContacts>();
  Screenshot(sc, "wizard_6_spouse_contacts");
  // The spouse contacts page, the last of the six, must be wider than 400 pixels.
  for (QWidget* w : {static_cast<QWidget*>(sc)}) EXPECT_GT(w->width(), 400);
}

}  // namespace
}  // namespace vtmtest
