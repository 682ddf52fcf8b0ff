// The data-entry pages: the check over all seventeen members, saving with totals, the chain of
// pages, deletion, refused saves and bad numbers.
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

#include "statement/ui/data_grid.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

// Parameterized fixture whose parameter is an entry page's class name, so each TEST_P below runs
// once for every page that AllPages lists.
class EachPage : public UiTest, public ::testing::WithParamInterface<std::string> {};

// The class names of EntryPageSpecs in spec order. The name generator below returns them unchanged
// as test names, so each must be unique and a valid gtest name.
std::vector<std::string> AllPages() {
  std::vector<std::string> v;
  for (const auto& s : EntryPageSpecs()) v.push_back(s.ClassName);
  return v;
}

// Every required field left out in turn: its own message, and the focus on its control.
TEST_P(EachPage, RequiredFieldMessageAndFocus) {
  // Each test builds the main window, adds and selects a statement, and only then opens a page,
  // since the page works on the selected statement.
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open(GetParam());
  ASSERT_NE(page, nullptr);
  const auto& spec = page->Spec();
  int required = 0;
  // Fields with an empty Required message are skipped. Each required one is left blank in its own
  // round, with every other field filled.
  for (const auto& missing : spec.Fields) {
    if (missing.Required.isEmpty()) continue;
    ++required;
    SCOPED_TRACE(missing.Field);
    // A fresh row is started every round. The Cancel at the end of the round drops it, so the
    // table stays empty, as the final row count expects.
    page->btnAddClick();
    FillAll(*page, missing.Field);
    // The log is cleared just before OK, so the size check counts only what OK showed and not
    // anything shown while adding or filling.
    prompts_.shown.clear();
    page->btnOKClick();
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0], missing.Required.toStdString());
    EXPECT_EQ(prompts_.kinds.back(), PromptKind::Error);
    EXPECT_EQ(page->focusWidget(), page->FieldControl(missing.Field));
    // Still in Insert: the refused row was neither posted nor dropped, so the user can finish it.
    EXPECT_EQ(page->ListTable().State(), core::DataSetState::Insert);
    page->btnCancelClick();
  }
  // Guards against a vacuous pass: a spec with no required field would skip the whole loop.
  EXPECT_GT(required, 0);
  EXPECT_EQ(Rows(spec.Table), 0);
}

// A blank new row: no message on OK, still pending; Close drops it and returns to the main window.
TEST_P(EachPage, BlankRowIsNeitherCheckedNorSaved) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open(GetParam());
  const std::string table = page->Spec().Table;
  page->btnAddClick();
  prompts_.shown.clear();
  // A blank new row makes the check return kCancel without any message. OK then does nothing, and
  // the row stays pending.
  EXPECT_EQ(page->CheckForErrors(), kCancel);
  page->btnOKClick();
  EXPECT_TRUE(prompts_.shown.empty());
  EXPECT_EQ(page->ListTable().State(), core::DataSetState::Insert);
  // The checks come after Flush, once the page's closing has been processed. The pending blank row
  // must not have reached the table.
  page->btnCloseClick();
  Flush();
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(LatestEntryPage(GetParam()), nullptr);
  EXPECT_EQ(Rows(table), 0);
}

// A complete row: saved with the statement's id and the derived fields; the label and the
// statement's totals follow.
TEST_P(EachPage, SaveUpdatesTotalLabelAndStatementTotals) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open(GetParam());
  const auto& spec = page->Spec();
  page->btnAddClick();
  // FillAll puts 1234.5 into the amount field. The RealEstate expectations show it also sets a 50
  // percent share.
  FillAll(*page);
  prompts_.shown.clear();
  page->btnOKClick();
  // The streamed message is evaluated only on failure, when shown is non-empty, so index 0 exists
  // then.
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown[0];
  EXPECT_EQ(Rows(spec.Table, "ClientId = '" + id + "'"), 1);
  // The RealEstate total is the owned share: 1234.5 × 50% = 617.25.
  const bool share = spec.Table == "RealEstate";  // 50 percent of 1234.5
  EXPECT_EQ(page->lblTotal()->text().toStdString(), share ? "Total: $617.25" : "Total: $1,234.50");
  // Amounts are stored as whole ticks of 1/10000: 1234.5 → 12345000, and 617.25 → 6172500.
  EXPECT_EQ(Stored("Sumvex", spec.TotalField, "ClientId = '" + id + "'"), share ? "6172500" : "12345000");
  // The grand totals of the statement are recomputed with the list.
  std::string assets = Stored("Sumvex", "TotalAssets", "ClientId = '" + id + "'");
  std::string liabilities = Stored("Sumvex", "TotalLiabilities", "ClientId = '" + id + "'");
  // Whether the page's total field counts toward the asset or liability grand totals. A page in
  // neither list gets no grand-total check.
  bool isAsset = std::find(core::AssetFields().begin(), core::AssetFields().end(), spec.TotalField) != core::AssetFields().end();
  bool isLiability = std::find(core::LiabilityFields().begin(), core::LiabilityFields().end(), spec.TotalField) !=
                     core::LiabilityFields().end();
  // RealEstate is tested first because its row adds the same 6172500 to both grand totals; it
  // would otherwise fall into only one branch.
  if (spec.Table == "RealEstate") {
    EXPECT_EQ(assets, "6172500");
    EXPECT_EQ(liabilities, "6172500");
  } else if (isAsset) {
    EXPECT_EQ(assets, "12345000");
  } else if (isLiability) {
    EXPECT_EQ(liabilities, "12345000");
  }
}

// Instances are named after the page class itself, so a failure names the page directly.
INSTANTIATE_TEST_SUITE_P(Members, EachPage, ::testing::ValuesIn(AllPages()),
                         [](const auto& info) { return info.param; });

TEST_F(UiTest, ChainForwardAndBackward) {
  // The hooks stand in for the legal and contact windows, so the test only counts how often each
  // would be opened.
  int legal = 0, personalContacts = 0, spouseContacts = 0;
  Hooks().OpenLegal = [&](TfrmMain&) { ++legal; };
  Hooks().OpenPersonalContacts = [&](TfrmMain&) { ++personalContacts; };
  Hooks().OpenSpouseContacts = [&](TfrmMain&) { ++spouseContacts; };
  Main();
  // False here makes Previous from the first page go to personal contacts. The joint-statement
  // test below passes true and gets the spouse's contacts instead.
  Select(AddStatement("Cole", "Ann", false));
  const auto& specs = EntryPageSpecs();
  TfrmEntryPage* page = Open(specs.front().ClassName);
  // Walks every page but the last. Each Next must close the current page, leave the next one as
  // the current subwindow, and keep the main window hidden.
  for (size_t i = 0; i + 1 < specs.size(); ++i) {
    ASSERT_EQ(page->Spec().ClassName, specs[i].ClassName);
    // At one step a blank row is left pending, to show that Next drops it instead of stopping with
    // a message.
    if (i == 2) page->btnAddClick();  // a blank pending row does not stop the way on
    page->btnNextClick();
    Flush();
    page = LatestEntryPage(specs[i + 1].ClassName);
    ASSERT_NE(page, nullptr) << specs[i + 1].ClassName;
    EXPECT_EQ(Main().CurrentSubWindow(), page);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(LatestEntryPage(specs[i].ClassName), nullptr);  // the page left is gone
  }
  EXPECT_EQ(Rows("RealEstate"), 0);
  // Next on the expenses page: the first legal page (here a hook that opens nothing, so the
  // main window comes back instead of leaving no window at all).
  page->btnNextClick();
  Flush();
  EXPECT_EQ(legal, 1);
  EXPECT_TRUE(Main().isVisible());
  // The last page is opened again, since Next on it closed it and brought back the main window.
  page = Open(specs.back().ClassName);
  // The same chain backwards: each Previous must leave the page before it open.
  for (size_t i = specs.size() - 1; i > 0; --i) {
    page->btnPreviousClick();
    Flush();
    page = LatestEntryPage(specs[i - 1].ClassName);
    ASSERT_NE(page, nullptr) << specs[i - 1].ClassName;
  }
  // Previous on the first page calls the personal-contacts hook once. The spouse hook stays
  // untouched for this statement.
  page->btnPreviousClick();
  Flush();
  EXPECT_EQ(personalContacts, 1);
  EXPECT_EQ(spouseContacts, 0);
}

TEST_F(UiTest, CashPreviousOfJointStatementOpensSpouseContactsWithClientInEdit) {
  bool clientEditing = false;
  int spouse = 0;
  // The hook records whether the client table is already in Edit when the spouse page would open.
  // It shows a plain widget so that a subwindow exists and the main window stays hidden.
  Hooks().OpenSpouseContacts = [&](TfrmMain& m) {
    ++spouse;
    clientEditing = m.dm().tblClient.State() == core::DataSetState::Edit;
    auto* w = new QWidget;
    m.ShowSubWindow(w);
  };
  Main();
  Select(AddStatement("Cole", "Ann", true));
  TfrmEntryPage* page = Open("TfrmCash");
  page->btnAddClick();
  // Only a field that is not required gets filled, so the row still counts as blank. Previous
  // drops it silently and Cash stays empty.
  page->TypeInto("Bank", "First Bank");  // only a field that is not required: the row is blank
  page->btnPreviousClick();
  Flush();
  EXPECT_EQ(spouse, 1);
  EXPECT_TRUE(clientEditing);
  EXPECT_EQ(LatestEntryPage("TfrmCash"), nullptr);
  EXPECT_EQ(Rows("Cash"), 0);
  EXPECT_FALSE(Main().isVisible());
}

TEST_F(UiTest, DeleteAnsweredYesRemovesRowAndRecomputes) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open("TfrmCash");
  // Two rows, 100 and 250, so the label shows their sum of 350.
  for (const char* balance : {"100", "250"}) {
    page->btnAddClick();
    page->TypeInto("RegisteredName", QString("Acct ") + balance);
    page->TypeInto("Type", "Savings Account");
    page->TypeInto("Balance", balance);
    page->btnOKClick();
  }
  EXPECT_EQ(page->lblTotal()->text(), "Total: $350.00");
  page->Grid()->PickRow(0);  // "Acct 100"
  // The queued No is used by the first Delete, which must ask once and delete nothing.
  prompts_.answers = {Answer::No};
  prompts_.shown.clear();
  page->btnDeleteClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Do you want to delete this record?");
  EXPECT_EQ(Rows("Cash"), 2);
  prompts_.answers = {Answer::Yes};
  page->btnDeleteClick();
  EXPECT_EQ(Rows("Cash"), 1);
  EXPECT_EQ(Rows("Cash", "RegisteredName = 'Acct 250'"), 1);
  // Only the 250 row remains: 250 × 10000 = 2500000 ticks, for both the cash total and the
  // statement's total assets.
  EXPECT_EQ(Stored("Sumvex", "CashOnHand", "ClientId = '" + id + "'"), "2500000");
  EXPECT_EQ(Stored("Sumvex", "TotalAssets", "ClientId = '" + id + "'"), "2500000");
  EXPECT_EQ(page->lblTotal()->text(), "Total: $250.00");
}

TEST_F(UiTest, DeleteOnEmptyListAsksThenReportsTheEmptyList) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmBank_Liabilities");
  prompts_.shown.clear();
  // On an empty list the question still comes first, and No ends it without an error.
  prompts_.answers = {Answer::No};
  page->btnDeleteClick();
  ASSERT_EQ(prompts_.shown.size(), 1u) << "No: nothing more";
  EXPECT_EQ(prompts_.shown[0], "Do you want to delete this record?");
  ASSERT_EQ(prompts_.questionKinds.size(), 1u);
  EXPECT_EQ(prompts_.questionKinds[0], PromptKind::Warning);
  prompts_.shown.clear();
  // Kinds lists only OK-only boxes, so after clearing it the single error box is counted apart
  // from the question.
  prompts_.kinds.clear();
  // The answer queue is empty now, so the fake falls back to Yes. The delete is then tried on the
  // empty list, and the table's error text is shown.
  page->btnDeleteClick();
  ASSERT_EQ(prompts_.shown.size(), 2u);
  EXPECT_EQ(prompts_.shown[0], "Do you want to delete this record?");
  EXPECT_NE(prompts_.shown[1].find("Cannot perform this operation on an empty dataset"), std::string::npos);
  ASSERT_EQ(prompts_.kinds.size(), 1u);
  EXPECT_EQ(prompts_.kinds[0], PromptKind::Error);
  EXPECT_EQ(LatestEntryPage("TfrmBank_Liabilities"), page);
  // The page stays open and the table is back in Browse after the failed delete.
  EXPECT_EQ(page->ListTable().State(), core::DataSetState::Browse);
}

TEST_F(UiTest, RefusedSaveKeepsPageAndTypedValues) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  // An SQLite trigger makes any insert into Cash whose RegisteredName is 'Refused' abort with the
  // given text. This exercises the path where the database itself refuses a row.
  dm().db1.Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON \"Cash\" WHEN NEW.\"RegisteredName\" = 'Refused' "
      "BEGIN SELECT RAISE(ABORT, 'the row is refused'); END");
  Select(id);
  TfrmEntryPage* page = Open("TfrmCash");
  page->btnAddClick();
  page->TypeInto("RegisteredName", "Refused");
  page->TypeInto("Type", "Checking Account");
  page->TypeInto("Balance", "75");
  prompts_.shown.clear();
  // Next must save before moving on; the refusal keeps the page, so the next page never opens.
  page->btnNextClick();
  Flush();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  // The program's words first, then the database's own text.
  EXPECT_EQ(prompts_.shown[0].find("The database refused the values entered"), 0u) << prompts_.shown[0];
  EXPECT_NE(prompts_.shown[0].find("\n\nthe row is refused"), std::string::npos) << prompts_.shown[0];
  EXPECT_EQ(LatestEntryPage("TfrmCash"), page);  // still here
  EXPECT_EQ(LatestEntryPage("TfrmInvestments"), nullptr);
  EXPECT_EQ(page->ListTable().State(), core::DataSetState::Insert);
  // The typed values survive the refusal, so the user only corrects what was refused.
  EXPECT_EQ(static_cast<QLineEdit*>(page->FieldControl("Balance"))->text(), "75");
  EXPECT_EQ(Rows("Cash"), 0);
  // Corrected, the same row goes through.
  page->TypeInto("RegisteredName", "Accepted");
  page->btnOKClick();
  EXPECT_EQ(Rows("Cash", "RegisteredName = 'Accepted' AND ClientId = '" + id + "'"), 1);
}

TEST_F(UiTest, TextInAmountFieldIsNamedAndNothingIsSaved) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmCash");
  page->btnAddClick();
  page->TypeInto("RegisteredName", "Main");
  page->TypeInto("Type", "Checking Account");
  page->TypeInto("Balance", "12abc");
  prompts_.shown.clear();
  page->btnOKClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  // The message quotes the text as typed and names the field by its caption.
  EXPECT_EQ(prompts_.shown[0], "'12abc' is not a valid number for Current Balance.");
  EXPECT_EQ(page->focusWidget(), page->FieldControl("Balance"));
  EXPECT_EQ(Rows("Cash"), 0);
  EXPECT_EQ(static_cast<QLineEdit*>(page->FieldControl("Balance"))->text(), "12abc");
  // -1.5e2 is -150, stored as -150 × 10000 = -1500000. The filter "1" matches every row, and only
  // this one exists.
  page->TypeInto("Balance", "-1.5e2");  // what the numeric input accepts: sign, point, exponent
  page->btnOKClick();
  EXPECT_EQ(Stored("Cash", "Balance", "1"), "-1500000");
}

// An amount pasted into the field as the user copied it: what can be read plainly is taken as
// typing it would be; the rest is named as not readable, never called empty.
TEST_F(UiTest, PastedAmountIsReadOrNamedAsNotReadable) {
  // Accepted pastes carry a dollar sign, grouping commas every three digits, or surrounding
  // blanks. Refused ones use a decimal comma, misplaced groups, or a currency word.
  struct Case {
    const char* pasted;
    // In ticks of 1/10000: $1,234.56 → 12345600, and 12,345,678 → 123456780000.
    const char* stored;   // ticks stored, or nullptr when refused
  } cases[] = {
      {"$1,234.56", "12345600"}, {"1,234.56", "12345600"}, {" -$5 ", "-50000"}, {"$1234.5", "12345000"},
      {"12,345,678", "123456780000"}, {"1.234,56", nullptr}, {"1,23", nullptr}, {"$1,2345", nullptr},
      {"USD 12", nullptr},
  };
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmCash");
  auto* balance = static_cast<QLineEdit*>(page->FieldControl("Balance"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    page->btnAddClick();
    // The pasted text doubles as the row's name, so each case's row can be found by it.
    page->TypeInto("RegisteredName", c.pasted);
    page->TypeInto("Type", "Checking Account");
    balance->setFocus();
    // The amount goes in through the clipboard and paste(), not TypeInto, so the paste path of the
    // field is the one tested.
    QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    balance->paste();
    EXPECT_EQ(balance->text(), QString::fromUtf8(c.pasted)) << "the paste is in the field";
    prompts_.shown.clear();
    page->btnOKClick();
    const std::string where = std::string("RegisteredName = '") + c.pasted + "'";
    if (c.stored) {
      EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown.front();
      EXPECT_EQ(Stored("Cash", "Balance", where), c.stored);
    } else {
      ASSERT_EQ(prompts_.shown.size(), 1u);
      // The message quotes the pasted text trimmed of blanks; " -$5 " shows the same trimming
      // still leads to an accepted value.
      EXPECT_EQ(prompts_.shown[0], std::string("'") + QString::fromUtf8(c.pasted).trimmed().toStdString() +
                                       "' is not a valid number for Current Balance.");
      EXPECT_EQ(Rows("Cash", where), 0);
      // A refused row is cancelled so the next case starts with a fresh Add.
      page->btnCancelClick();
    }
  }
}

// A text too long for its grid column stays readable, cut with an ellipsis and whole in its
// tooltip; an amount is never cut.
TEST_F(UiTest, LongGridTextsAreCutReadablyAndAmountsShowWhole) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmExpenses");
  const QString type = "Installment Payment (Auto, Credit Card, etc.)";
  page->btnAddClick();
  page->TypeInto("Description", "Car loan");
  page->TypeInto("Type", type);
  // A value with fourteen digits before the point, to show that amounts are never cut however
  // long.
  page->TypeInto("Amount", "99999999999999.99");
  page->btnOKClick();
  TDBGrid* grid = page->Grid();
  int typeColumn = -1, amountColumn = -1;
  for (int c = 0; c < static_cast<int>(page->Spec().Columns.size()); ++c) {
    if (page->Spec().Columns[c].Field == "Type") typeColumn = c;
    if (page->Spec().Columns[c].Field == "Amount") amountColumn = c;
  }
  ASSERT_GE(typeColumn, 0);
  ASSERT_GE(amountColumn, 0);
  EXPECT_EQ(grid->Cell(0, typeColumn), type);
  EXPECT_GE(grid->CellFont(0, typeColumn).pixelSize(), 10) << "no shrinking to unreadable type";
  // A text too wide is drawn ending in the ellipsis U+2026, while the cell value and tooltip keep
  // the full type.
  EXPECT_TRUE(grid->CellDrawnText(0, typeColumn).endsWith(QChar(0x2026))) << grid->CellDrawnText(0, typeColumn).toStdString();
  EXPECT_EQ(grid->CellToolTip(0, typeColumn), type);
  EXPECT_EQ(grid->CellDrawnText(0, amountColumn), "$99,999,999,999,999.99");
  // The directory is created first, since saving an image into a missing directory fails.
  QDir().mkpath(QString(WYX_BUILD_DIR) + "/screenshots");
  EXPECT_TRUE(page->grab().save(QString(WYX_BUILD_DIR) + "/screenshots/entry_expenses_long_type.png"));
}

TEST_F(UiTest, PickingAnotherRowSavesCompleteNewRowWithItsStatement) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open("TfrmPersonal");
  page->btnAddClick();
  page->TypeInto("Description", "Piano");
  page->TypeInto("Registered", "Ann");
  page->TypeInto("Value", "900");
  page->btnOKClick();
  page->btnAddClick();
  page->TypeInto("Description", "Boat");
  page->TypeInto("Registered", "Ann");
  page->TypeInto("Value", "100");
  // Picking another row while a complete new row is pending saves it: 900 + 100 = 1000 → 10000000
  // ticks.
  page->Grid()->PickRow(0);
  EXPECT_EQ(Rows("PersonalAssets", "ClientId = '" + id + "'"), 2);
  EXPECT_EQ(Stored("Sumvex", "PersonalAssets", "ClientId = '" + id + "'"), "10000000");
  // An incomplete new row keeps the page (and the row) where they are.
  page->btnAddClick();
  page->TypeInto("Description", "Car");
  prompts_.shown.clear();
  page->Grid()->PickRow(0);
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Please enter Registed Name.");
  // The incomplete row is neither posted nor dropped, and the count stays at the two saved rows.
  EXPECT_EQ(page->ListTable().State(), core::DataSetState::Insert);
  EXPECT_EQ(Rows("PersonalAssets"), 2);
}

TEST_F(UiTest, DerivedFieldsAreWrittenBeforeThePost) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* autos = Open("TfrmAutos");
  autos->btnAddClick();
  autos->TypeInto("Year", "2004");
  autos->TypeInto("Model", "Sedan");
  autos->TypeInto("CurrentValue", "5000");
  autos->btnOKClick();
  // The description is derived as Year, a blank, then Model, and is written before the post so
  // that grid and table show it.
  EXPECT_EQ(Stored("Auto", "Description", "1"), "2004 Sedan");
  EXPECT_EQ(autos->Grid()->Cell(0, 0), "2004 Sedan");
  autos->btnNextClick();
  Flush();
  TfrmEntryPage* income = Open("TfrmIncome");
  income->btnAddClick();
  income->TypeInto("Description", "Pay");
  income->TypeInto("Type", "Salaries and Wages (Individual)");
  income->TypeInto("Amount", "100");
  income->btnOKClick();
  // The monthly amount is the annual one over twelve: 100 / 12 = 8.3333 → 83333 ticks. The yearly
  // 100 lands in Salary as 1000000.
  EXPECT_EQ(Stored("Incomes", "MAmount", "1"), "83333");
  EXPECT_EQ(Stored("Sumvex", "Salary", "ClientId = '" + id + "'"), "1000000");
}

TEST_F(UiTest, RealEstateChecksMarketValueBeforeCurrentBalance) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmRealEstate_Liabilities");
  page->btnAddClick();
  // Everything but MarketValue is filled, so the check must name Market Value before it reaches
  // Current Balance.
  FillAll(*page, "MarketValue");
  prompts_.shown.clear();
  page->btnOKClick();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "Please enter Market Value.");
  EXPECT_EQ(page->focusWidget(), page->FieldControl("MarketValue"));
  page->TypeInto("MarketValue", "800");
  page->TypeInto("PercentOwned", "50");
  page->TypeInto("CurrentBalance", "600");
  page->TypeInto("PercentLiability", "25");
  page->btnOKClick();
  // The liable share: 600 × 25% = 150, shown in grid column 3 and as the page total.
  EXPECT_EQ(page->Grid()->Cell(0, 3), "$150.00");  // the liable share, "Asset Liability"
  EXPECT_EQ(page->lblTotal()->text(), "Total: $150.00");
}

TEST_F(UiTest, EnterInAFieldRunsOk) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  TfrmEntryPage* page = Open("TfrmTax_Liabilities");
  page->btnAddClick();
  page->TypeInto("Description", "Property");
  page->TypeInto("Explanation", "County");
  page->TypeInto("Amount", "300");
  // Return in a field acts as OK, posting the row and updating the total.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(page->FieldControl("Amount"), &enter);
  EXPECT_EQ(Rows("Taxes"), 1);
  EXPECT_EQ(page->lblTotal()->text(), "Total: $300.00");
}

TEST_F(UiTest, PagesShowNameAndTotalOnShow) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open("TfrmCash");
  EXPECT_EQ(page->lblFullName()->text(), "Ann Cole");
  // An empty list shows its total as "$.00", without a leading zero.
  EXPECT_EQ(page->lblTotal()->text(), "Total: $.00");
  EXPECT_EQ(page->windowTitle(), "Assets - Cash");
  EXPECT_EQ(page->size(), QSize(553, 447));
  EXPECT_EQ(page->focusWidget(), page->FieldControl("RegisteredName"));
  EXPECT_EQ(page->FieldLabel("Type")->text(), "* Type of Account:");
}

}  // namespace
}  // namespace vtmuitest

namespace vtmuitest {
namespace {

// Key presses as the user types them into a widget.
void TypeKeys(QWidget* w, const QString& text) {
  // Each character is sent as a press and a release with key code 0 and only the text. The widget
  // thus sees typing, not a set value.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(UiTest, ATypedPrefixOfAnItemIsStoredAsTyped) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* page = Open("TfrmExpenses");
  page->btnAddClick();
  page->TypeInto("Description", "Gym");
  page->TypeInto("Amount", "120");
  auto* type = qobject_cast<QComboBox*>(page->FieldControl("Type"));
  ASSERT_NE(type, nullptr);
  type->setFocus();
  // "Other" is a prefix of the item "Other Debt Service". After Tab the combo must keep exactly
  // what was typed.
  TypeKeys(type->lineEdit(), "Other");
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(type->lineEdit(), &tab);
  EXPECT_EQ(type->currentText().toStdString(), "Other") << "no completion replaced what was typed";
  page->btnOKClick();
  EXPECT_EQ(Stored("Expenditure", "Type", "ClientId = '" + id + "'"), "Other");
  EXPECT_EQ(Rows("Expenditure", "Type = 'Other Debt Service'"), 0);
  // Choosing an item from the list still takes the item.
  page->btnAddClick();
  page->TypeInto("Description", "Loan");
  page->TypeInto("Amount", "60");
  int debt = type->findText("Other Debt Service");
  ASSERT_GE(debt, 0);
  type->setCurrentIndex(debt);
  // Setting the index and emitting activated is what choosing from the list does, so the full item
  // is stored.
  emit type->activated(debt);
  page->btnOKClick();
  EXPECT_EQ(Rows("Expenditure", "Type = 'Other Debt Service' AND Description = 'Loan'"), 1);
}

TEST_F(UiTest, EntryPagesAreDialogWindowsWithoutWindowButtons) {
  Main();
  Select(AddStatement("Cole", "Ann"));
  for (const auto& spec : EntryPageSpecs()) {
    TfrmEntryPage* page = Open(spec.ClassName);
    ASSERT_NE(page, nullptr) << spec.ClassName;
    Qt::WindowFlags f = page->windowFlags();
    // Each page must be a plain Dialog window with a title but none of the four window buttons.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog) << spec.ClassName;
    for (Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
      EXPECT_FALSE(f.testFlag(button)) << spec.ClassName << " has window button " << button;
    EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint)) << spec.ClassName;
    EXPECT_EQ(page->windowTitle(), spec.Caption);
    // Each page is closed and the same statement selected again before the next page is opened.
    page->btnCloseClick();
    Flush();
    Select(dm().CurrentClientId);
  }
}

}  // namespace
}  // namespace vtmuitest
