// Totals and net worth: the cases of a statement's lists, the cascade, and the service's writes.
#include "fixture.h"

namespace vtmtest {
namespace {

using Rows = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// One parameter of the Totals suite: the rows to add to the case's statement and the exact texts
// expected in its Sumvex row.
struct TotalsCase {
  const char* name;
  Rows rows;                                        // (table, typed values)
  std::map<std::string, std::string> expected;      // Sumvex field -> exact value
};

// gtest calls PrintTo when it reports a parameter, so failures show the case name instead of raw
// bytes.
void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

class Totals : public StatementDb, public ::testing::WithParamInterface<TotalsCase> {};

const std::vector<std::string> kIncomeCats = {"Salary", "Salary_Spouse", "Bonus", "Dividends",
                                              "RealEstateIncome", "OilIncome", "OtherIncome"};

// Each case adds its rows to a new statement beside an Other statement holding a Cash balance of
// 999, so a total that took rows of the wrong client would be off by 999.
TEST_P(Totals, StoredValues) {
  const TotalsCase& c = GetParam();
  std::string id = AddClient("Case");
  std::string other = AddClient("Other");
  AddRow("Cash", other, {{"Balance", "999"}});  // another statement never counts
  for (const auto& [table, values] : c.rows) AddRow(table, id, values);
  dm_.tblClient.Locate("Id", id);
  SelectStatement(dm_);
  RecomputeStatementTotals(dm_);
  for (const auto& [field, value] : c.expected) EXPECT_EQ(Sumvex(id, field), value) << c.name << " " << field;
  // The grand identity holds in every case.
  EXPECT_EQ(Sumvex(id, "TotalLiabilitiesandNetWorth"), Sumvex(id, "TotalAssets")) << c.name;
  EXPECT_EQ(dm_.tblSumvex.FieldByName("NetWorth").AsString(), Sumvex(id, "NetWorth")) << "the table was re-read";
}

// Builds a map of every field that ComputeListTotals yields for an empty list of each spec, plus
// the four grand totals, all "0"; cases built from it therefore also check that every field they
// do not name stays 0.
std::map<std::string, std::string> AllZero() {
  std::map<std::string, std::string> m;
  for (const auto& spec : ListSpecs())
    for (const auto& [f, v] : ComputeListTotals(spec, {})) m[f] = "0";
  for (auto f : {"TotalAssets", "TotalLiabilities", "NetWorth", "TotalLiabilitiesandNetWorth"}) m[f] = "0";
  return m;
}

// base is taken by value, so each call changes its own copy and AllZero() results are never
// shared.
std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& changes) {
  for (const auto& [k, v] : changes) base[k] = v;
  return base;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Totals,
    ::testing::Values(
        TotalsCase{"empty_lists", {}, AllZero()},
        TotalsCase{"real_estate_shares",
                   {{"RealEstate",
                     {{"MarketValue", "800"}, {"PercentOwned", "50"}, {"CurrentBalance", "600"}, {"PercentLiability", "25"}}}},
                   With(AllZero(), {{"RealEstateTotals", "400"},
                                    {"RealEstateTotalsAsset", "800"},
                                    {"MortgageLiabilitiesTotals", "150"},
                                    {"TMortgageLiabilitiesTotals", "600"},
                                    {"TotalAssets", "400"},
                                    {"TotalLiabilities", "150"},
                                    {"NetWorth", "250"},
                                    {"TotalLiabilitiesandNetWorth", "400"}})},
        TotalsCase{"percent_missing_counts_whole",
                   {{"RealEstate", {{"MarketValue", "800"}, {"CurrentBalance", "600"}}}},
                   {{"RealEstateTotals", "800"}, {"MortgageLiabilitiesTotals", "600"}}},
        TotalsCase{"incomes_with_monthly_values",
                   {{"Incomes", {{"Type", "Salaries and Wages (Individual)"}, {"Amount", "600"}}},
                    {"Incomes", {{"Type", "Bonuses and Commissions"}, {"Amount", "60"}}}},
                   With(AllZero(), {{"IncomeTotal", "660"},
                                    {"MIncomeTotal", "55"},
                                    {"Salary", "600"},
                                    {"MSalary", "50"},
                                    {"Bonus", "60"},
                                    {"MBonus", "5"}})},
        TotalsCase{"free_income_type_counts_in_total_only",
                   {{"Incomes", {{"Type", "Lottery"}, {"Amount", "100"}}},
                    {"Incomes", {{"Type", "salaries and wages (individual)"}, {"Amount", "20"}}}},
                   {{"IncomeTotal", "120"}, {"MIncomeTotal", "10"}, {"Salary", "0"}, {"OtherIncome", "0"},
                    {"TotalAssets", "0"}}},
        // The monthly column shows each row's monthly figure to the cent; its total adds them.
        TotalsCase{"expenses_monthly_rounding",
                   {{"Expenditure", {{"Type", "Rental Payment"}, {"Amount", "100"}}}},
                   {{"ExpenseTotal", "100"}, {"MExpenseTotal", "8.33"}, {"Rental_Exp", "100"},
                    {"MRental_Exp", "8.3333"}, {"Mortgage_Exp", "0"}, {"NetWorth", "0"}}},
        TotalsCase{"monthly_total_adds_the_rows_monthly_figures",
                   {{"Incomes", {{"Type", "Bonuses and Commissions"}, {"Amount", "100"}}},
                    {"Incomes", {{"Type", "Bonuses and Commissions"}, {"Amount", "100"}}}},
                   {{"IncomeTotal", "200"}, {"MIncomeTotal", "16.66"}, {"Bonus", "200"}}},
        // An amount typed with a part of a cent is shown, and so counted, to the cent.
        TotalsCase{"parts_of_a_cent_count_as_shown",
                   {{"Cash", {{"Balance", "0.005"}}}, {"Cash", {{"Balance", "0.005"}}},
                    {"Bank", {{"Amount", "10.0049"}}}},
                   {{"CashOnHand", "0.02"}, {"BankLiability", "10"}, {"TotalAssets", "0.02"},
                    {"NetWorth", "-9.98"}}},
        // A property's share is kept to the cent, half away from zero, so that the owned shares,
        // the assets and the net worth add up as printed.
        TotalsCase{"shares_kept_to_the_cent",
                   {{"RealEstate", {{"MarketValue", "300000.25"}, {"PercentOwned", "50"},
                                    {"CurrentBalance", "0.25"}, {"PercentLiability", "50"}}},
                    {"RealEstate", {{"MarketValue", "300000.25"}, {"PercentOwned", "50"}}}},
                   {{"RealEstateTotals", "300000.26"}, {"MortgageLiabilitiesTotals", "0.13"},
                    {"TotalAssets", "300000.26"}, {"NetWorth", "300000.13"}}},
        TotalsCase{"car_payments",
                   {{"Auto", {{"Model", "Sedan"}, {"CurrentValue", "1000"}, {"PurchasePrice", "1500"}, {"MonthlyPayment", "30"}}},
                    {"Auto", {{"Model", "Van"}, {"CurrentValue", "500"}, {"MonthlyPayment", "20"}}}},
                   {{"AutoPaymentTotal", "50"}, {"AutoPayments", "600"}, {"AutoTotal", "1500"},
                    {"AutoPurchasePrice", "1500"}, {"TotalAssets", "1500"}}},
        TotalsCase{"contingent_leaves_net_worth_alone",
                   {{"Cash", {{"Balance", "100"}}},
                    {"Contingent", {{"Amount", "5000"}, {"MonthlyPayment", "10"}}}},
                   {{"ContingentLiability", "5000"}, {"ContingentLiabilityMonthlyPayment", "10"},
                    {"TotalLiabilities", "0"}, {"NetWorth", "100"}}},
        TotalsCase{"investment_type_outside_every_category",
                   {{"Investments", {{"InvestmentType", "Other"}, {"MarketValue", "70"}, {"PurchasePrice", "50"}}},
                    {"Investments", {{"InvestmentType", "Other Retirement Account"}, {"MarketValue", "5"}}},
                    {"Investments", {{"InvestmentType", "401K"}, {"MarketValue", "3"}}},
                    {"Investments", {{"InvestmentType", "stock"}, {"MarketValue", "2"}}}},
                   {{"InvestmentTotals", "80"}, {"InvestmentPurchasePrice", "50"}, {"Other", "5"},
                    {"401K", "3"}, {"Stocks", "0"}, {"TotalAssets", "80"}}},
        TotalsCase{"other_assets_categories",
                   {{"OtherAssets", {{"Type", "Restricted or Margin Account"}, {"Value", "1"}}},
                    {"OtherAssets", {{"Type", "Accounts and Notes Receivable"}, {"Value", "2"}}},
                    {"OtherAssets", {{"Type", "All Other Assets"}, {"Value", "4"}}},
                    {"OtherAssets", {{"Type", "Boat"}, {"Value", "8"}}}},
                   {{"MarginAccounts", "1"}, {"NotesReceivable", "2"}, {"OtherAssets", "4"},
                    {"OtherAssetsTotal", "15"}, {"TotalAssets", "15"}}},
        TotalsCase{"negative_net_worth",
                   {{"Cash", {{"Balance", "100.25"}}},
                    {"LifeInsurance", {{"CashValue", "10"}, {"FaceValue", "100000"}}},
                    {"Bank", {{"Amount", "300"}}},
                    {"CreditCards", {{"CurrentBalance", "50.5"}, {"CreditLimit", "1000"}}},
                    {"Autos2", {{"LoanBalance", "20"}}},
                    {"Taxes", {{"Amount", "7"}}},
                    {"Other", {{"Amount", "3"}, {"MonthlyPayment", "1"}}}},
                   {{"TotalAssets", "110.25"}, {"TotalLiabilities", "380.5"}, {"NetWorth", "-270.25"},
                    {"TotalLiabilitiesandNetWorth", "110.25"}, {"LifeFace", "100000"}, {"CreditCardLimit", "1000"},
                    {"OtherLiabilityMonthlyPayment", "1"}}},
        TotalsCase{"cents_sum_exactly",
                   {{"PersonalAssets", {{"Value", "0.1"}}}, {"PersonalAssets", {{"Value", "0.2"}}},
                    {"BusinessAssets", {{"Value", "0.7"}}}},
                   {{"PersonalAssets", "0.3"}, {"BusinessAssets", "0.7"}, {"TotalAssets", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TotalsPure, SharesAndMonthlyRounding) {
  ListRow house;
  // Amounts and Percents pair by position: 50% applies to the 800 owned, 25% to the 600 owed.
  house.Amounts = {M(800), M(600)};
  house.Percents = {50.0, 25.0};
  EXPECT_EQ(RealEstateShares(house), std::make_pair(M(400), M(150)));
  // 33.3333% of 100 is 33.3333, kept to the cent as 33.33.
  EXPECT_EQ(ShareOf(M(100), 33.3333), M(33.33));
  EXPECT_EQ(ShareOf(M(1), 0.5), M(0.01)) << "half a cent rounds away from zero";
  EXPECT_EQ(ShareOf(M(-1), 0.5), M(-0.01));
  // 0.49% of 1 is 0.0049, under half a cent, so the share is 0.
  EXPECT_EQ(ShareOf(M(1), 0.49), 0);
  // 150000.125 rounds up to 150000.13; two such shares make the 300000.26 of the
  // shares_kept_to_the_cent case, and 50% of 0.25 gives its 0.13 liability.
  EXPECT_EQ(ShareOf(M(300000.25), 50), M(150000.13));
  EXPECT_EQ(ShareOf(M(800), std::nullopt), M(800));
  // Money counts ten-thousandths: 100 is 1,000,000 units, and a twelfth of that, 83,333.33, is
  // kept as 83,333, that is 8.3333.
  EXPECT_EQ(Monthly(M(100)), 83333);
  EXPECT_EQ(Monthly(M(-100)), -83333);
  // 0.0006 is 6 units, and 6/12 = 0.5 gives 1, so a half unit rounds up instead of being cut.
  EXPECT_EQ(Monthly(M(0.0006)), 1);
}

// Sums are exact however large; a total that an amount cannot hold is refused, never cut.
TEST(TotalsPure, SumsAreExactAndATotalTooLargeIsRefused) {
  ListRow row;
  row.Amounts[0] = 999999999999999900;  // $99,999,999,999,999.99, the largest balance a page takes
  std::vector<ListRow> nine(9, row);
  // Nine balances sum to 8,999,999,999,999,999,100 units, still below INT64_MAX of about 9.22e18.
  EXPECT_EQ(ComputeListTotals(*FindListSpec("Cash"), nine).at(0).second, 8999999999999999100);
  // Ten would be 9,999,999,999,999,999,000, past INT64_MAX, so the error must name CashOnHand and
  // the exact sum it would have had.
  std::vector<ListRow> ten(10, row);
  try {
    ComputeListTotals(*FindListSpec("Cash"), ten);
    ADD_FAILURE() << "ten such balances are more than a total can hold";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), kTotalOutOfRange) << e.what();
    EXPECT_NE(std::string(e.what()).find("CashOnHand would be 999999999999999.9000"), std::string::npos) << e.what();
  }
  // Grand totals: the same, also for a net worth below the smallest amount.
  const SumvexLookup huge = [](std::string_view) -> std::optional<Money> { return INT64_MAX / 4; };
  EXPECT_THROW(TotalAssetsOf(huge), DatabaseError);
  // NetWorthOf takes assets, then liabilities, as 10 − 25.5 = −15.5 below shows; here the
  // difference falls below INT64_MIN and must throw.
  EXPECT_THROW(NetWorthOf(-(INT64_MAX / 2) - 1, INT64_MAX / 2 + 10), DatabaseError);
  EXPECT_EQ(NetWorthOf(M(10), M(25.5)).NetWorth, M(-15.5));
}

using TotalsService = StatementDb;

// With no Sumvex row, UpdateTotals inserts one for the current ClientId and the narrowed table
// shows it; the second call updates that row.
TEST_F(TotalsService, StatementWithoutSumvexRowGetsOne) {
  std::string id = AddClient("A");
  AddRow("Cash", id, {{"Balance", "12"}});
  dm_.tblClient.Locate("Id", id);
  SelectStatement(dm_);
  EXPECT_TRUE(dm_.tblSumvex.IsEmpty());
  UpdateTotals(dm_, "Cash");
  EXPECT_EQ(CountRows("Sumvex"), 1);
  EXPECT_EQ(dm_.tblSumvex.RecordCount(), 1) << "the narrowed Sumvex table shows the new row";
  EXPECT_EQ(dm_.tblSumvex.FieldByName("ClientId").AsString(), id);
  EXPECT_EQ(dm_.tblSumvex.FieldByName("CashOnHand").AsString(), "12");
  EXPECT_EQ(FormatTotal(dm_.tblSumvex.FieldByName("CashOnHand").AsCurrency()), "$12.00");
  UpdateTotals(dm_, "Cash");
  EXPECT_EQ(CountRows("Sumvex"), 1) << "never a second row";
}

// The preset Sumvex row carries Date and Description. Updating Cash writes CashOnHand and the
// grand totals, so NetWorth is 100 while BankLiability stays empty; Bank then adds 40 of
// liabilities, giving 60; Contingent's 40 is stored but leaves NetWorth at 60.
TEST_F(TotalsService, ListRoutineWritesOnlyItsFieldsAndItsCascade) {
  std::string id = AddClient("A");
  AddRow("Sumvex", id, {{"Date", "03/15/2010"}, {"Description", "A"}});
  AddRow("Cash", id, {{"Balance", "100"}});
  AddRow("Bank", id, {{"Amount", "40"}});
  AddRow("Contingent", id, {{"Amount", "40"}});
  dm_.tblClient.Locate("Id", id);
  SelectStatement(dm_);
  UpdateTotals(dm_, "Cash");
  EXPECT_EQ(Sumvex(id, "CashOnHand"), "100");
  EXPECT_EQ(Sumvex(id, "BankLiability"), "") << "the bank routine has not run";
  EXPECT_EQ(Sumvex(id, "NetWorth"), "100");
  UpdateTotals(dm_, "Bank");
  EXPECT_EQ(Sumvex(id, "TotalLiabilities"), "40");
  EXPECT_EQ(Sumvex(id, "NetWorth"), "60");
  UpdateTotals(dm_, "Contingent");
  EXPECT_EQ(Sumvex(id, "ContingentLiability"), "40");
  EXPECT_EQ(Sumvex(id, "NetWorth"), "60");
  dm_.tblSumvex.First();
  EXPECT_EQ(dm_.tblSumvex.FieldByName("Date").AsString(), "03/15/2010") << "text fields stay";
}

// Updating RealEstate also writes each row's shares back, 50% of 800 into TMarketValue and 25% of
// 600 into TCurrentLiability, and leaves the table browsing its first row.
TEST_F(TotalsService, RealEstateRowsGetTheirShares) {
  std::string id = AddClient("A");
  AddRow("RealEstate", id,
         {{"Description", "House"}, {"MarketValue", "800"}, {"PercentOwned", "50"}, {"CurrentBalance", "600"},
          {"PercentLiability", "25"}});
  dm_.tblClient.Locate("Id", id);
  SelectStatement(dm_);
  UpdateTotals(dm_, "RealEstate");
  Table& re = dm_.tblRealEstate;
  EXPECT_EQ(re.State(), DataSetState::Browse);
  EXPECT_EQ(re.RecNo(), 0);
  EXPECT_EQ(re.FieldByName("TMarketValue").AsString(), "400");
  EXPECT_EQ(re.FieldByName("TCurrentLiability").AsString(), "150");
  // 150 is held as 1,500,000 units and shown as currency with two decimals.
  EXPECT_EQ(re.CellDisplayText(0, "TCurrentLiability"), "$150.00");
}

// Rows go in by SQL with a TMarketValue that must be replaced; the expected totals and each row's
// stored shares are computed here with ShareOf, so the service must apply the same rule row by
// row.
TEST_F(TotalsService, RealEstateSharesFollowTheShareRuleExactly) {
  struct Property {
    Money owned;
    std::optional<double> percentOwned;
    Money liable;
    std::optional<double> percentLiable;
  };
  // Shares that round half away from zero, both signs, a missing percent, large amounts.
  const std::vector<Property> exact = {
      {M(800), 50.0, M(600), 25.0},        {M(100), 33.3333, M(-100), 33.3333},
      {1, 0.005, -1, 0.005},               {-15, 10.0, 15, 10.0},
      {7, 12.3456, 0, 100.0},              {M(5), std::nullopt, M(5), std::nullopt},
      {12345678901, 0.1234, 98765432109, 99.9999}};
  // Each case adds its extra rows to the same seven exact ones, under a new client named after the
  // case, and SCOPED_TRACE labels its failures.
  struct Case {
    const char* what;
    std::vector<Property> extra;
  } cases[] = {
      {"four decimals at most", {}},
      {"a percent of more decimals", {{M(100000), 33.33333333, M(1), 50.0}}},
      {"a product beyond 64 bits", {{4611686018427387, 99.9999, 4611686018427387, 12.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = AddClient(c.what);
    std::vector<Property> rows = exact;
    rows.insert(rows.end(), c.extra.begin(), c.extra.end());
    // Prepare returns a statement that is reused across rows, so it is Reset before each new set
    // of bindings.
    Statement& add = dm_.db1.Prepare(
        "INSERT INTO \"RealEstate\" (\"ClientId\", \"MarketValue\", \"PercentOwned\", \"CurrentBalance\", "
        "\"PercentLiability\", \"TMarketValue\") VALUES (?, ?, ?, ?, ?, ?)");
    Money owned = 0, liable = 0;
    for (const auto& r : rows) {
      add.Reset();
      add.Bind(1, id);
      add.Bind(2, r.owned);
      // A missing percent is bound as Value(), and like ShareOf with nullopt it must count the
      // whole amount.
      add.Bind(3, r.percentOwned ? Value(*r.percentOwned) : Value());
      add.Bind(4, r.liable);
      add.Bind(5, r.percentLiable ? Value(*r.percentLiable) : Value());
      add.Bind(6, std::int64_t{123});  // a stale share is rewritten
      add.Step();
      // Expected totals sum the per-row shares, each already kept to the cent.
      owned += ShareOf(r.owned, r.percentOwned);
      liable += ShareOf(r.liable, r.percentLiable);
    }
    add.Reset();
    dm_.tblClient.Locate("Id", id);
    SelectStatement(dm_);
    UpdateTotals(dm_, "RealEstate");
    EXPECT_EQ(Sumvex(id, "RealEstateTotals"), MoneyToText(owned));
    EXPECT_EQ(Sumvex(id, "MortgageLiabilitiesTotals"), MoneyToText(liable));
    // ORDER BY rowid returns the rows in insertion order, so they pair one by one with rows.
    Statement& st = dm_.db1.Prepare(
        "SELECT \"TMarketValue\", \"TCurrentLiability\" FROM \"RealEstate\" WHERE \"ClientId\" = ? ORDER BY rowid");
    st.Bind(1, id);
    for (const auto& r : rows) {
      ASSERT_TRUE(st.Step());
      EXPECT_EQ(st.Int(0), ShareOf(r.owned, r.percentOwned)) << r.owned;
      EXPECT_EQ(st.Int(1), ShareOf(r.liable, r.percentLiable)) << r.liable;
    }
    // Reset so the cached select is not left mid-read when the next case prepares it again.
    st.Reset();
  }
}

TEST(TotalsOfOtherFiles, AmountsWithoutTheIntegerCheckAreStillExact) {
  // A file whose list table lacks the schema's integer check may hold text and real amounts:
  // they count as their values, and text that is no amount is an error, never a silent sum.
  TempDir dir;
  const std::string path = dir.str() + "/other.ABS";
  Database::CreateFromSchema(path);
  Database db;
  db.Open(path);
  // Renaming frees the name Cash for a table without the check, while the rest of the schema stays
  // as made.
  db.Exec("ALTER TABLE \"Cash\" RENAME TO \"CashBefore\"");
  // Under SQLite's rules CURRENCY has NUMERIC affinity, so '2.5' and 0.25 are stored as reals,
  // 50000 as an integer, and '7x' stays text.
  db.Exec("CREATE TABLE \"Cash\" (\"ClientId\" TEXT, \"Balance\" CURRENCY)");
  db.Exec("INSERT INTO \"Client\" (\"LastName\") VALUES ('Other')");
  // The new Client's rowid is its Id, used as the text ClientId of the Cash rows.
  const std::string id = std::to_string(db.LastInsertRowId());
  auto sumvex = [&](const char* field) {
    Statement& st = db.Prepare("SELECT " + Database::Quote(field) + " FROM \"Sumvex\" WHERE \"ClientId\" = ?");
    st.Bind(1, id);
    const std::string out = st.Step() && st.IsInteger(0) ? MoneyToText(st.Int(0)) : "<none>";
    st.Reset();
    return out;
  };
  // SQL would read "7x" as 7 once it is multiplied or compared.
  db.Exec("INSERT INTO \"Cash\" VALUES ('" + id + "', 50000), ('" + id + "', '7x')");
  EXPECT_THROW(UpdateListTotals(db, id, *FindListSpec("Cash")), DatabaseError);
  db.Exec("UPDATE \"Cash\" SET \"Balance\" = '2.5' WHERE \"Balance\" = '7x'");
  db.Exec("INSERT INTO \"Cash\" VALUES ('" + id + "', 0.25)");
  UpdateListTotals(db, id, *FindListSpec("Cash"));
  // The integer 50000 counts as 5 and the reals 2.5 and 0.25 as their values, so 5 + 2.5 + 0.25 =
  // 7.75.
  EXPECT_EQ(sumvex("CashOnHand"), "7.75");
  EXPECT_EQ(sumvex("TotalAssets"), "7.75");
  db.Close();
}

TEST_F(TotalsService, NoStatementIsRefused) {
  dm_.CurrentClientId = "";
  // An empty CurrentClientId means no statement, so UpdateTotals throws and no Sumvex row is
  // created.
  EXPECT_THROW(UpdateTotals(dm_, "Cash"), DatabaseError);
  EXPECT_EQ(CountRows("Sumvex"), 0);
}

}  // namespace
}  // namespace vtmtest
