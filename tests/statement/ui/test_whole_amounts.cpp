// Every amount the program shows is shown whole, up to the largest the money type holds: the
// overview's totals, the statement page's totals and an entry page's total label, with
// pictures into build/screenshots/ of a statement whose net worth is nine figures below zero.
#include <QDir>
#include <QPushButton>

#include "statement/ui/data_grid.h"
#include "statement/ui/fit_label.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

const char* const kShown[] = {"CashOnHand", "RealEstateTotals", "InvestmentTotals", "AutoTotal", "LifeCash",
                              "PersonalAssets", "BusinessAssets", "NotesReceivable", "MarginAccounts",
                              "OtherAssetsTotal", "TotalAssets", "BankLiability", "MortgageLiabilitiesTotals",
                              "CreditCardLiability", "AutoLiability", "TaxLiability", "OtherLiability",
                              "ContingentLiability", "TotalLiabilities", "TotalLiabilitiesandNetWorth", "NetWorth"};

// The label shows `expected` unabridged, painted within its own width and inside its parent.
void ExpectWhole(QLabel* label, const std::string& expected, const std::string& what) {
  ASSERT_NE(label, nullptr) << what;
  auto* fit = dynamic_cast<TFitLabel*>(label);
  ASSERT_NE(fit, nullptr) << what << " fits its text";
  EXPECT_EQ(label->text().toStdString(), expected) << what;
  EXPECT_LE(fit->FittedWidth(), label->contentsRect().width()) << what << ": " << expected;
  EXPECT_GE(fit->FittedFont().pixelSize(), 7) << what;
  QRect inParent = label->geometry();
  EXPECT_TRUE(label->parentWidget()->rect().contains(inParent)) << what << " lies inside its panel";
}

class WholeAmounts : public UiTest {
 protected:
  // A statement whose net worth is -$123,456,789.00, entered through the pages as a user would.
  std::string NegativeNineFigures() {
    std::string id = AddStatement("Cole", "Ann");
    Select(id);
    TfrmEntryPage* cash = Open("TfrmCash");
    cash->btnAddClick();
    cash->TypeInto("RegisteredName", "Savings");
    cash->TypeInto("Type", "Savings Account");
    cash->TypeInto("Balance", "12345678.90");
    cash->btnOKClick();
    cash->btnCloseClick();
    Flush();
    Select(id);
    TfrmEntryPage* bank = Open("TfrmBank_Liabilities");
    bank->btnAddClick();
    bank->TypeInto("Description", "Note");
    bank->TypeInto("Bank", "First");
    bank->TypeInto("Amount", "135802467.90");
    bank->btnOKClick();
    return id;
  }
};

TEST_F(WholeAmounts, NineFigureNegativeNetWorthShowsWithSignAndDollar) {
  const QString out = QString(WYX_BUILD_DIR) + "/screenshots";
  ASSERT_TRUE(QDir().mkpath(out));
  TfrmMain& m = Main();
  std::string id = NegativeNineFigures();
  TfrmEntryPage* bank = LatestEntryPage("TfrmBank_Liabilities");
  ASSERT_NE(bank, nullptr);
  ExpectWhole(bank->lblTotal(), "Total: $135,802,467.90", "the page's total");
  auto* close = bank->findChild<QPushButton*>("btnClose");
  ASSERT_NE(close, nullptr);
  EXPECT_LT(bank->lblTotal()->geometry().right(), close->geometry().left()) << "the total stops before Close";
  EXPECT_TRUE(bank->grab().save(out + "/entry_bank_liabilities_large.png"));
  bank->btnCloseClick();
  Flush();

  m.ShowOverview();
  ASSERT_TRUE(dm().tblClient.Locate("Id", id));
  EXPECT_EQ(Stored("Sumvex", "NetWorth", "ClientId = '" + id + "'"), "-1234567890000");
  ExpectWhole(m.OverviewTotal("NetWorth"), "-$123,456,789.00", "overview NetWorth");
  ExpectWhole(m.OverviewTotal("TotalAssets"), "$12,345,678.90", "overview TotalAssets");
  ExpectWhole(m.OverviewTotal("TotalLiabilities"), "$135,802,467.90", "overview TotalLiabilities");
  EXPECT_TRUE(m.grab().save(out + "/main_overview_large.png"));
  m.imfs_orangeClick();
  ExpectWhole(m.StatementTotal("NetWorth"), "-$123,456,789.00", "statement NetWorth");
  ExpectWhole(m.StatementTotal("TotalLiabilities"), "$135,802,467.90", "statement TotalLiabilities");
  EXPECT_TRUE(m.grab().save(out + "/main_statement_large.png"));
}

TEST_F(WholeAmounts, TheLargestAmountsOfTheMoneyTypeStillShowWhole) {
  TfrmMain& m = Main();
  std::string id = AddStatement("Cole", "Ann");
  for (const char* field : kShown)
    dm().db1.Exec("UPDATE \"Sumvex\" SET " + core::Database::Quote(field) + " = -9223372036854775808");
  m.ShowOverview();
  ASSERT_TRUE(dm().tblClient.Locate("Id", id));
  dm().tblSumvex.Refresh();
  for (const char* field : kShown) ExpectWhole(m.OverviewTotal(field), "-$922,337,203,685,477.58", field);
  m.imfs_orangeClick();
  for (const char* field : {"TotalAssets", "TotalLiabilities", "TotalLiabilitiesandNetWorth", "NetWorth"})
    ExpectWhole(m.StatementTotal(field), "-$922,337,203,685,477.58", field);
  EXPECT_TRUE(m.grab().save(QString(WYX_BUILD_DIR) + "/screenshots/main_statement_largest.png"));
  m.ShowOverview();
  EXPECT_TRUE(m.grab().save(QString(WYX_BUILD_DIR) + "/screenshots/main_overview_largest.png"));

  Select(id);
  TfrmEntryPage* cash = Open("TfrmCash");
  ExpectWhole(cash->lblTotal(), "Total: -$922,337,203,685,477.58", "the page's total");
  // Totals that far down would take the grand totals out of range at the next save (which is
  // refused then): the statement starts from nothing again.
  for (const char* field : kShown) dm().db1.Exec("UPDATE \"Sumvex\" SET " + core::Database::Quote(field) + " = 0");
  // A fourteen-figure balance (as large as a typed amount may be), in the grid and the page's total.
  cash->btnAddClick();
  cash->TypeInto("RegisteredName", "Vault");
  cash->TypeInto("Type", "Cash on Hand");
  cash->TypeInto("Balance", "99999999999999.99");
  prompts_.shown.clear();
  cash->btnOKClick();
  EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown.front();
  EXPECT_EQ(cash->Grid()->Cell(0, 2).toStdString(), "$99,999,999,999,999.99");
  ExpectWhole(cash->lblTotal(), "Total: $99,999,999,999,999.99", "the page's total");
  EXPECT_TRUE(cash->grab().save(QString(WYX_BUILD_DIR) + "/screenshots/entry_cash_largest.png"));
}

// Ten balances of the largest amount a page takes add up to more than a total can hold: the
// save that would get there is refused with its reason, and nothing of it is stored.
TEST_F(WholeAmounts, ASaveThatWouldTakeATotalOutOfRangeIsRefusedWhole) {
  Main();
  std::string id = AddStatement("Cole", "Ann");
  Select(id);
  TfrmEntryPage* cash = Open("TfrmCash");
  auto add = [&] {
    cash->btnAddClick();
    cash->TypeInto("RegisteredName", "Vault");
    cash->TypeInto("Type", "Cash on Hand");
    cash->TypeInto("Balance", "99999999999999.99");
    cash->btnOKClick();
  };
  for (int i = 0; i < 9; ++i) add();
  const std::string sumvex = "ClientId = '" + id + "'";
  ASSERT_EQ(Rows("Cash"), 9);
  EXPECT_EQ(Stored("Sumvex", "CashOnHand", sumvex), "8999999999999999100");
  prompts_.shown.clear();
  add();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].find("A total of this statement would be larger than the statement file can hold"), 0u)
      << prompts_.shown[0];
  EXPECT_EQ(Rows("Cash"), 9) << "the tenth row is not stored";
  EXPECT_EQ(Stored("Sumvex", "CashOnHand", sumvex), "8999999999999999100");
  EXPECT_EQ(Stored("Sumvex", "TotalAssets", sumvex), "8999999999999999100");
  EXPECT_EQ(cash->ListTable().State(), core::DataSetState::Insert) << "the typed row stays on the page";
  EXPECT_EQ(cash->ListTable().FieldText("Balance"), "99999999999999.99");
  ExpectWhole(cash->lblTotal(), "Total: $899,999,999,999,999.91", "the page's total");
}

}  // namespace
}  // namespace vtmuitest
