// The main window: start and login step, page switches and their guards, the Open routines'
// messages, the totals beside the grid, deletion, hover rules and the return from a page.
#include <sqlite3.h>

#include <QMouseEvent>
#include <QStackedWidget>
#include <fstream>
#include <iterator>

#include "statement/ui/data_grid.h"
#include "statement/ui/image_button.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

// The exact warning that the three spouse links show on a statement that is not joint. It is
// compared whole, so its quotes and its \n\r breaks must match the window's text byte for byte.
const char* const kPersonalOnly =
    "This is a \"PERSONAL\" Financial Statement: \n\r\"SPOUSE\" information is disabled.\n\r\n\rTo change the "
    "status to a \"JOINT\" Financial Statement, Open \"PERSONAL INFORMATION\" and click on \"Yes\" for \"Joint "
    "Financial Statement\".";

// With no statements at all, each command that needs one refuses. Every click leaves exactly one
// prompt, and the window stays on the overview tab with no statement tab made active.
TEST_F(UiTest, EmptyDatabaseGuardsEveryStatementPage) {
  TfrmMain& m = Main();
  EXPECT_EQ(m.windowTitle(), "Brenlow, LP");
  EXPECT_EQ(m.size(), QSize(714, 513));
  EXPECT_EQ(m.LoginState, "In");  // no login pages: the user is let in
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsOverview());
  EXPECT_EQ(m.OverviewTabActive, 1);
  // An empty Client table gives an empty grid, and the totals beside it stay blank rather than
  // reading $0.00.
  EXPECT_EQ(m.DBGrid1()->model()->rowCount(), 0);
  EXPECT_EQ(m.OverviewTotal("CashOnHand")->text(), "");
  // prompts_ records every message box. Clearing it before each click makes the size checks count
  // only the boxes that this click caused.
  prompts_.shown.clear();
  m.imfs_orangeClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Please select a financial statement to work with");
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsOverview());
  EXPECT_EQ(m.StatementTabActive, 0);
  prompts_.shown.clear();
  // Clicking a total would open that list's page, but with no client row the guard stops it before
  // any sub-window is made, so the main window stays shown.
  m.OverviewTotalClick("CashOnHand");
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Personal Information must be entered before continuing.");
  EXPECT_EQ(m.CurrentSubWindow(), nullptr);
  EXPECT_TRUE(m.isVisible());
  prompts_.shown.clear();
  // Printing with nothing selected warns rather than informs; kinds.back() holds the icon of the
  // last plain box shown.
  m.imPrint_UpClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Please select a \"Financial Statement to Print\".");
  EXPECT_EQ(prompts_.kinds.back(), PromptKind::Warning);
}

// The totals beside the grid follow whichever row the grid points at, so picking a row must move
// CurrentClientId and refresh every total label together.
TEST_F(UiTest, TotalsFollowTheGridRow) {
  Main();
  std::string a = AddStatement("Adams", "Al"), b = AddStatement("Baker", "Bea");
  Select(a);
  // The first statement's totals are computed while it has no cash rows, so they read $0.00. The
  // second statement gets one cash row of 42 before its totals are computed.
  core::UpdateTotals(dm(), "Cash");
  dm().tblCash.Append();
  dm().tblCash.FieldByName("ClientId").SetAsString(b);
  dm().tblCash.FieldByName("Balance").SetAsString("42");
  dm().tblCash.Post();
  Select(b);
  core::UpdateTotals(dm(), "Cash");
  TfrmMain& m = Main();
  m.ShowOverview();
  ASSERT_EQ(m.DBGrid1()->model()->rowCount(), 2);
  // Row 0 holds the first statement added and row 1 the second, as the CurrentClientId checks that
  // follow confirm.
  m.DBGrid1()->PickRow(0);
  EXPECT_EQ(dm().CurrentClientId, a);
  EXPECT_EQ(m.OverviewTotal("CashOnHand")->text(), "$0.00");
  m.DBGrid1()->PickRow(1);
  EXPECT_EQ(dm().CurrentClientId, b);
  // Example: one cash balance of 42 and nothing owed gives $42.00 for cash on hand, for total
  // assets and for net worth alike.
  EXPECT_EQ(m.OverviewTotal("CashOnHand")->text(), "$42.00");
  EXPECT_EQ(m.OverviewTotal("TotalAssets")->text(), "$42.00");
  EXPECT_EQ(m.OverviewTotal("NetWorth")->text(), "$42.00");
}

// A page opened from the statement tab hides the main window. Closing it must bring the window
// back on that same tab, with totals recomputed from what the page saved.
TEST_F(UiTest, SaveOnPageShowsOnStatementPageAfterReturn) {
  TfrmMain& m = Main();
  std::string id = AddStatement("Cole", "Ann");
  m.ShowOverview();
  m.imfs_orangeClick();
  ASSERT_EQ(m.pc1()->currentWidget(), m.tsFinancialStatement());
  EXPECT_EQ(m.StatementName()->text(), "Ann Cole");
  m.StatementLabelClick("Assets", "Cash");
  // Flush runs the pending events, so the page opened by the click exists before LatestEntryPage
  // looks for it.
  Flush();
  TfrmEntryPage* page = LatestEntryPage("TfrmCash");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(m.isVisible());
  page->btnAddClick();
  page->TypeInto("RegisteredName", "Main");
  page->TypeInto("Type", "Checking Account");
  page->TypeInto("Balance", "1000");
  page->btnCloseClick();
  Flush();
  EXPECT_TRUE(m.isVisible());
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsFinancialStatement());
  // One checking row of 1000 with no debts makes total assets and net worth both $1,000.00,
  // formatted with a thousands comma.
  EXPECT_EQ(m.StatementTotal("TotalAssets")->text(), "$1,000.00");
  EXPECT_EQ(m.StatementTotal("NetWorth")->text(), "$1,000.00");
  EXPECT_EQ(m.CurrentSubWindow(), nullptr);
}

TEST_F(UiTest, StatementDeletedMeanwhileFallsBackToOverview) {
  // The Legal hook is replaced by one that only shows a bare QWidget, so no real page is left
  // reading the rows removed below.
  Hooks().OpenLegal = [](TfrmMain& m) { m.ShowSubWindow(new QWidget); };
  TfrmMain& m = Main();
  AddStatement("Cole", "Ann");
  m.ShowOverview();
  m.imfs_orangeClick();
  m.StatementLabelClick("Other", "Legal 1");
  ASSERT_NE(m.CurrentSubWindow(), nullptr);
  core::UnfilterAllTables(dm());
  // The statement's rows are removed while its Legal sub-window is still open.
  core::DeleteStatementRows(dm());
  prompts_.shown.clear();
  // Returning cannot show the statement tab for a statement that is gone, so the window falls back
  // to the overview and asks for a selection.
  m.ReturnToMain();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Please select a financial statement to work with");
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsOverview());
}

// A statement added with false as its third argument is not joint. Each spouse link must then warn
// and call no Open hook, while the personal links still open.
TEST_F(UiTest, SpousePagesOfPersonalStatementWarnAndOpenNothing) {
  int opened = 0;
  // Every hook counts its call, so opened stays 0 only if no spouse hook ran.
  Hooks().OpenSpouseInfo = [&](TfrmMain&) { ++opened; };
  Hooks().OpenSpouseEmployment = [&](TfrmMain&) { ++opened; };
  Hooks().OpenSpouseContacts = [&](TfrmMain&) { ++opened; };
  Hooks().OpenPersonalEmployment = [&](TfrmMain& m) {
    ++opened;
    // The personal employment page must find the client row already in edit state when its hook
    // runs.
    EXPECT_EQ(m.dm().tblClient.State(), core::DataSetState::Edit);
  };
  TfrmMain& m = Main();
  AddStatement("Cole", "Ann", false);
  m.ShowOverview();
  m.imfs_orangeClick();
  for (const char* c : {"Information", "Employment", "Contacts"}) {
    prompts_.shown.clear();
    m.StatementLabelClick("Spouse", c);
    ASSERT_EQ(prompts_.shown.size(), 1u) << c;
    EXPECT_EQ(prompts_.shown[0], kPersonalOnly);
    EXPECT_EQ(prompts_.kinds.back(), PromptKind::Warning);
  }
  EXPECT_EQ(opened, 0);
  m.dm().EditMode = "Append";  // from an earlier Add: the statement page still edits
  m.StatementLabelClick("Person", "Employment");
  EXPECT_EQ(opened, 1);
  // Opening a personal page from the statement page resets EditMode to "Edit", so the page edits
  // the existing client row instead of appending a new one.
  EXPECT_EQ(m.dm().EditMode, "Edit");
}

// Add and Edit reach the same personal information hook. The append flag and the client table's
// state at call time are what tell the two commands apart.
TEST_F(UiTest, AddAppendsAndEditEditsTheClientRow) {
  std::vector<std::pair<bool, core::DataSetState>> calls;
  Hooks().OpenPersonalInfo = [&](TfrmMain& m, bool append) {
    calls.emplace_back(append, m.dm().tblClient.State());
    // Cancel ends the insert or edit, so the second click starts from the same state as the first
    // did.
    m.dm().tblClient.Cancel();
  };
  TfrmMain& m = Main();
  AddStatement("Cole", "Ann");
  m.ShowOverview();
  // The Up picture takes the click only after a hover has shown it, so each click is preceded by
  // its hover.
  m.HoverAdd();
  m.Image("imAdd_Up")->Click();
  m.ShowOverview();
  m.HoverEdit();
  m.Image("imEdit_Up")->Click();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].first);
  EXPECT_EQ(calls[0].second, core::DataSetState::Insert);
  EXPECT_FALSE(calls[1].first);
  EXPECT_EQ(calls[1].second, core::DataSetState::Edit);
}

// Deleting the picked statement removes its client row, its list rows and its Sumvex totals row,
// keeps the other statement's rows, and leaves the grid on the statement that remains.
TEST_F(UiTest, DeleteStatementAnsweredYes) {
  TfrmMain& m = Main();
  std::string a = AddStatement("Adams", "Al");
  std::string b = AddStatement("Baker", "Bea");
  Select(b);
  dm().tblCash.Append();
  dm().tblCash.FieldByName("ClientId").SetAsString(b);
  dm().tblCash.FieldByName("Balance").SetAsString("5");
  dm().tblCash.Post();
  m.ShowOverview();
  m.DBGrid1()->PickRow(1);
  // The queued Yes is the answer to the delete question, so the delete goes ahead.
  prompts_.answers = {Answer::Yes};
  prompts_.shown.clear();
  m.imDelete_UpClick();
  // Two boxes are shown: the question and the success notice. Questions and plain boxes are
  // recorded in separate kind lists, hence exactly one entry in each.
  ASSERT_EQ(prompts_.shown.size(), 2u);
  EXPECT_EQ(prompts_.shown[0], "Do you want to \"Delete\" this \"Financial Statement\"?");
  EXPECT_EQ(prompts_.shown[1], "The \"Financial Statement\" was successfully deleted.");
  ASSERT_EQ(prompts_.questionKinds.size(), 1u);
  EXPECT_EQ(prompts_.questionKinds[0], PromptKind::Warning) << "the question with the warning icon";
  ASSERT_EQ(prompts_.kinds.size(), 1u);
  EXPECT_EQ(prompts_.kinds[0], PromptKind::Confirmation) << "the success box with the confirmation icon";
  EXPECT_EQ(Rows("Client"), 1);
  // The only Cash row belonged to the deleted statement, so none remain.
  EXPECT_EQ(Rows("Cash"), 0);
  EXPECT_EQ(Rows("Sumvex", "ClientId = '" + a + "'"), 1);  // the other statement keeps its totals
  EXPECT_EQ(Rows("Sumvex"), 1);
  EXPECT_EQ(m.DBGrid1()->model()->rowCount(), 1);
  EXPECT_EQ(dm().CurrentClientId, a);
}

TEST_F(UiTest, OrphanRowsGoAtStartBeforeTheLogin) {
  bool loginRan = false;
  int orphansAtLogin = -1;
  // The hook runs during the start sequence and records what it saw, so the checks after show()
  // can tell whether orphans were already gone at login time.
  Hooks().RunLoginStep = [&](TfrmMain& m) {
    loginRan = true;
    orphansAtLogin = Rows("Cash", "ClientId IS NULL OR ClientId = ''");
    EXPECT_FALSE(m.Image("imover_blue")->isEnabled());
  };
  // Main(false) leaves the window unshown; the start steps, orphan removal and then the login
  // step, run only after show() and Flush() below.
  TfrmMain& m = Main(false);
  std::string id = AddStatement("Cole", "Ann");
  dm().tblCash.Append();
  // No ClientId is set, so this cash row belongs to no statement.
  dm().tblCash.FieldByName("Balance").SetAsString("1");
  dm().tblCash.Post();
  ASSERT_EQ(Rows("Cash"), 1);
  m.show();
  Flush();
  EXPECT_TRUE(loginRan);
  EXPECT_EQ(orphansAtLogin, 0);
  // The hooked login step never lets the user in, so LoginState stays empty.
  EXPECT_EQ(m.LoginState, "");
  // Until a login page lets the user in, no tab can be hovered.
  EXPECT_FALSE(m.Image("imfs_blue")->isEnabled());
  m.EnableTabImages();
  EXPECT_TRUE(m.Image("imfs_blue")->isEnabled());
}

// A database path that does not exist gives the connection error box while the window is being
// built, and showing the window afterwards closes it instead.
TEST_F(UiTest, MissingDatabaseShowsConnectionErrorAndCloses) {
  setenv("VTM_DATABASE", (dir_ + "/missing.ABS").c_str(), 1);
  TfrmMain& m = Main(false);
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], core::kConnectionErrorText);
  m.show();
  Flush();
  EXPECT_FALSE(m.isVisible());
}

// A damaged file is named as damaged, and left exactly as it was; the window then closes.
TEST_F(UiTest, DamagedDatabaseIsNamedAndLeftUnchanged) {
  // Reads a whole file in binary mode so the bytes before and after opening can be compared
  // exactly.
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The fixture's own database supplies real bytes for the truncated case.
  const std::string schema = readAll(db_);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a database", std::string(4096, 'x')},
      {"half a statement file", schema.substr(0, schema.size() / 2)},
      {"a database without the statement tables", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/damaged.ABS";
    // Removing the file first makes each case start with nothing left over from the previous one.
    fs::remove(path);
    // The empty-bytes case is built with sqlite3 directly: a valid database whose only table is
    // "other".
    if (c.bytes.empty()) {
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
      sqlite3_exec(raw, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
      sqlite3_close(raw);
    } else {
      std::ofstream(path, std::ios::binary) << c.bytes;
    }
    const std::string before = readAll(path);
    setenv("VTM_DATABASE", path.c_str(), 1);
    prompts_.shown.clear();
    // Dropping the window made by the previous case forces Main(false) to build a new one that
    // opens this case's file.
    main_.reset();
    TfrmMain& m = Main(false);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    // find(...) == 0 requires the message to begin with the sentence naming the path, not just
    // contain it.
    EXPECT_EQ(prompts_.shown[0].find("The statement file " + path + " is damaged"), 0u) << prompts_.shown[0];
    EXPECT_NE(prompts_.shown[0].find("It was not changed."), std::string::npos);
    EXPECT_EQ(prompts_.kinds[0], PromptKind::Error);
    m.show();
    Flush();
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(readAll(path), before) << "the file is left as it was";
  }
}

// Hovering swaps a picture's idle image for its highlight, and each Reset call puts the idle
// images back. Totals turn blue only when they are clickable.
TEST_F(UiTest, HoverRulesShowAndHideThePictures) {
  TfrmMain& m = Main();
  AddStatement("Cole", "Ann");
  m.ShowOverview();
  m.HoverStatementTab();
  EXPECT_TRUE(m.Image("imfs_orange")->isVisible());
  EXPECT_FALSE(m.Image("imfs_blue")->isVisible());
  EXPECT_TRUE(m.Image("imover_white")->isVisible());  // the active tab stays on top
  m.Image("imfs_orange")->Click();
  EXPECT_EQ(m.pc1()->currentWidget(), m.tsFinancialStatement());
  // After the switch the statement tab is active, so its white picture shows while the overview's
  // white picture and the orange hover picture hide.
  m.ResetMainImages();
  EXPECT_TRUE(m.Image("imfs_white")->isVisible());
  EXPECT_FALSE(m.Image("imover_white")->isVisible());
  EXPECT_FALSE(m.Image("imfs_orange")->isVisible());
  m.ShowOverview();
  m.HoverTotal("CashOnHand");
  EXPECT_TRUE(m.OverviewTotalIsBlue("CashOnHand"));
  // Hovering a command picture clears the blue from any total hovered before it.
  m.HoverDelete();
  EXPECT_FALSE(m.OverviewTotalIsBlue("CashOnHand"));
  EXPECT_TRUE(m.Image("imDelete_Up")->isVisible());
  EXPECT_FALSE(m.Image("imDelete")->isVisible());
  m.ResetCommandImages();
  EXPECT_FALSE(m.Image("imDelete_Up")->isVisible());
  m.HoverTotal("TotalAssets");  // not clickable: stays black
  EXPECT_FALSE(m.OverviewTotalIsBlue("TotalAssets"));
  m.HoverExit();
  EXPECT_TRUE(m.Image("imExit_Up")->isVisible());
  // The settings tab has its own hover pictures, which react once SettingsTabActive is set.
  m.ShowSettings();
  EXPECT_EQ(m.SettingsTabActive, 1);
  m.HoverBackup();
  EXPECT_TRUE(m.Image("imBackup_up")->isVisible());
  m.ResetSettingsImages();
  EXPECT_FALSE(m.Image("imBackup_up")->isVisible());
}

// The pictures react to real mouse moves: over an idle command picture its hover picture shows,
// over the page's background the command pictures go back to idle.
TEST_F(UiTest, MouseMovesDriveTheHoverPictures) {
  TfrmMain& m = Main();
  // Builds a real mouse-move event at local point (5, 5) and delivers it synchronously, so the
  // window's own event handling runs as it would for a real mouse.
  auto move = [](QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  move(m.Image("imPrint"));
  EXPECT_TRUE(m.Image("imPrint_Up")->isVisible());
  // Moving over the overview page's background puts the command pictures back to idle.
  move(m.tsOverview());
  EXPECT_FALSE(m.Image("imPrint_Up")->isVisible());
  move(m.Image("imset_blue"));
  EXPECT_TRUE(m.Image("imset_orange")->isVisible());
  // Moving over the window itself puts the tab pictures back to idle.
  move(&m);
  EXPECT_FALSE(m.Image("imset_orange")->isVisible());
}

// Help narrows the grid to the selected statement before showing its message; ShowOverview lifts
// that narrowing again.
TEST_F(UiTest, HelpNarrowsToTheStatementAndSaysComingSoon) {
  TfrmMain& m = Main();
  AddStatement("Adams", "Al");
  AddStatement("Baker", "Bea");
  m.ShowOverview();
  prompts_.shown.clear();
  m.lblHelpClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Video Tutorial Coming Soon!");
  // After Help only one of the two statements is left in the grid.
  EXPECT_EQ(m.DBGrid1()->model()->rowCount(), 1);
  m.ShowOverview();
  EXPECT_EQ(m.DBGrid1()->model()->rowCount(), 2);
}

// Exit must both hide the window and close its database connection.
TEST_F(UiTest, ExitEndsWithTheDatabaseClosed) {
  TfrmMain& m = Main();
  m.HoverExit();
  m.Image("imExit_Up")->Click();
  EXPECT_FALSE(m.isVisible());
  EXPECT_FALSE(m.Connected());
}

}  // namespace
}  // namespace vtmuitest
