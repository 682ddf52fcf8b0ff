// The totals of a statement: list sums, categories, real-estate shares and the net-worth cascade.
#include "statement/core/totals.h"

#include "statement/core/db_functions.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

namespace vtm::core {

namespace {

// Cascade bit sets shared by the list entries below: an asset list updates TotalAssets and
// NetWorth, a liability list TotalLiabilities and NetWorth.
constexpr unsigned kAssetsNet = kAssets | kNetWorth;
constexpr unsigned kLiabNet = kLiabilities | kNetWorth;

// Sums run exactly in a wider type; only what is stored must fit an amount.
using Wide = __int128;

// Prints a wide amount with four decimals: 12345 gives "1.2345", 5 gives "0.0005", -12345 gives
// "-1.2345".
std::string WideText(Wide v) {
  bool neg = v < 0;
  // Negating v + 1 and then adding 1 never overflows, even for the most negative 128-bit value.
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u);
  while (digits.size() < 5) digits.insert(digits.begin(), '0');
  std::string out = digits.substr(0, digits.size() - 4) + "." + digits.substr(digits.size() - 4);
  return neg ? "-" + out : out;
}

// A value about to be stored as `what`: refused (nothing of the save is kept) when the stored
// format, 64-bit ten-thousandths, cannot hold it.
Money Fit(Wide v, std::string_view what) {
  // Compares in 128 bits, so an out-of-range sum is reported with its exact value before it would
  // be cut down to 64 bits.
  if (v > INT64_MAX || v < INT64_MIN)
    throw DatabaseError(std::string(what) + " would be " + WideText(v) + ", more than an amount can hold",
                        kTotalOutOfRange);
  return static_cast<Money>(v);
}

// Rounds half away from zero. 250/100 has q 2 and |r| 50, and 100 >= 100, so the answer is 3.
// -250/100 gives -3, and 249/100 stays 2.
Wide RoundDivWide(Wide num, Wide den) {
  Wide q = num / den, r = num % den;
  if (r < 0) r = -r;
  if (r * 2 >= (den < 0 ? -den : den)) q += (num < 0) != (den < 0) ? -1 : 1;
  return q;
}

// Used by Monthly: 1000000/12 is 83333.33, which rounds to 83333.
Money RoundDiv(Wide num, Wide den) { return Fit(RoundDivWide(num, den), "A share"); }

// A figure as it is shown: to the cent, half away from zero. Totals add figures so, so that
// every total shown is the sum of the figures shown above it.
Wide Cent(Money v) { return RoundDivWide(v, 100) * 100; }

}  // namespace

// One entry per list table: its amount columns, the Sumvex fields summed from them, an optional
// type column with its categories and their monthly fields, whether real-estate shares apply, and
// the cascade bits. In sum entries, a third number scales the sum, so AutoPayments is the payment
// column times 12.
const std::vector<ListSpec>& ListSpecs() {
  static const std::vector<ListSpec> specs = {
      {"Cash", "UpdateCashTotal", {"Balance"}, {{"CashOnHand", 0}}, {}, 0, {}, false, kAssetsNet},
      {"Investments", "UpdateInvestmentTotals", {"PurchasePrice", "MarketValue"},
       {{"InvestmentTotals", 1}, {"InvestmentPurchasePrice", 0}}, "InvestmentType", 1,
       {{"SEP/IRA", "IRA", ""}, {"Stock", "Stocks", ""}, {"Bond", "Bonds", ""}, {"Mutual Fund", "MutualFunds", ""},
        {"Retirement Account", "Retirement", ""}, {"401K", "401K", ""}, {"Other Retirement Account", "Other", ""}},
       false, kAssetsNet},
      {"RealEstate", "UpdateRealEstateTotals", {"MarketValue", "CurrentBalance"},
       {{"RealEstateTotalsAsset", 0}, {"TMortgageLiabilitiesTotals", 1}}, {}, 0, {}, true,
       kAssets | kLiabilities | kNetWorth},
      {"Auto", "UpdateAutoTotals", {"PurchasePrice", "CurrentValue", "MonthlyPayment"},
       {{"AutoTotal", 1}, {"AutoPurchasePrice", 0}, {"AutoPaymentTotal", 2}, {"AutoPayments", 2, 12}}, {}, 0, {},
       false, kAssetsNet},
      {"LifeInsurance", "UpdateLifeInsuranceTotals", {"FaceValue", "CashValue"},
       {{"LifeCash", 1}, {"LifeFace", 0}}, {}, 0, {}, false, kAssetsNet},
      {"PersonalAssets", "UpdatePersonalAssetsTotal", {"Value"}, {{"PersonalAssets", 0}}, {}, 0, {}, false,
       kAssetsNet},
      {"BusinessAssets", "UpdateBusinessAssetsTotal", {"Value"}, {{"BusinessAssets", 0}}, {}, 0, {}, false,
       kAssetsNet},
      {"OtherAssets", "UpdateOtherAssetsTotals", {"Value"}, {{"OtherAssetsTotal", 0}}, "Type", 0,
       {{"Restricted or Margin Account", "MarginAccounts", ""},
        {"Accounts and Notes Receivable", "NotesReceivable", ""},
        {"All Other Assets", "OtherAssets", ""}},
       false, kAssetsNet},
      {"Incomes", "UpdateIncomeTotals", {"Amount"}, {{"IncomeTotal", 0, 1, "MIncomeTotal"}}, "Type", 0,
       {{"Salaries and Wages (Individual)", "Salary", "MSalary"},
        {"Salaries and Wages (Spouse)", "Salary_Spouse", "MSalary_Spouse"},
        {"Bonuses and Commissions", "Bonus", "MBonus"},
        {"Dividends and Interest Income", "Dividends", "MDividends"},
        {"Net Real Estate Income", "RealEstateIncome", "MRealEstateIncome"},
        {"Oil and Gas Income / Royalties", "OilIncome", "MOilIncome"},
        {"All Other Income", "OtherIncome", "MOtherIncome"}},
       false, kAssets},
      {"Autos2", "UpdateAutoLiabilityTotal", {"LoanBalance"}, {{"AutoLiability", 0}}, {}, 0, {}, false, kLiabNet},
      {"Bank", "UpdateBankLiabilityTotal", {"Amount"}, {{"BankLiability", 0}}, {}, 0, {}, false, kLiabNet},
      {"CreditCards", "UpdateCreditCardTotals", {"CurrentBalance", "CreditLimit"},
       {{"CreditCardLiability", 0}, {"CreditCardLimit", 1}}, {}, 0, {}, false, kLiabNet},
      {"Taxes", "UpdateTaxLiabilityTotal", {"Amount"}, {{"TaxLiability", 0}}, {}, 0, {}, false, kLiabNet},
      {"Other", "UpdateOtherLiabilityTotals", {"MonthlyPayment", "Amount"},
       {{"OtherLiability", 1}, {"OtherLiabilityMonthlyPayment", 0}}, {}, 0, {}, false, kLiabNet},
      {"Contingent", "UpdateContingentTotals", {"Amount", "MonthlyPayment"},
       {{"ContingentLiability", 0}, {"ContingentLiabilityMonthlyPayment", 1}}, {}, 0, {}, false, kNoCascade},
      {"Expenditure", "UpdateExpenseTotals", {"Amount"}, {{"ExpenseTotal", 0, 1, "MExpenseTotal"}}, "Type", 0,
       {{"Alimony, Child Support, etc.", "Alimony_Exp", "MAlimony_Exp"},
        {"Auto, Life and Health Insurance Premium", "Insurance_Exp", "MInsurance_Exp"},
        {"Installment Payment (Auto, Credit Card, etc.)", "Installment_Exp", "MInstallment_Exp"},
        {"Lease Obligation", "Lease_Exp", "MLease_Exp"},
        {"Mortgage Payment", "Mortgage_Exp", "MMortgage_Exp"},
        {"Other Debt Service", "OtherDebt_Exp", "MOtherDebt_Exp"},
        {"Rental Payment", "Rental_Exp", "MRental_Exp"},
        {"All Other Obligations", "Other_Exp", "MOther_Exp"}},
       false, kNoCascade},
  };
  return specs;
}

// Matches the table name exactly, case included; an unknown table gives nullptr.
const ListSpec* FindListSpec(std::string_view table) {
  for (const auto& s : ListSpecs())
    if (s.Table == table) return &s;
  return nullptr;
}

// The Sumvex fields TotalAssets adds up. RealEstateTotals comes from the real-estate shares, not
// from a plain column sum.
const std::vector<std::string_view>& AssetFields() {
  static const std::vector<std::string_view> f = {"CashOnHand",   "InvestmentTotals", "RealEstateTotals",
                                                  "AutoTotal",    "LifeCash",         "PersonalAssets",
                                                  "BusinessAssets", "OtherAssetsTotal"};
  return f;
}

// The Sumvex fields TotalLiabilities adds up; MortgageLiabilitiesTotals is the sum of the
// liability shares.
const std::vector<std::string_view>& LiabilityFields() {
  static const std::vector<std::string_view> f = {"AutoLiability", "BankLiability", "CreditCardLiability",
                                                  "MortgageLiabilitiesTotals", "TaxLiability", "OtherLiability"};
  return f;
}

// A twelfth of an annual amount, rounded half away from zero in ten-thousandths: 100.0000 gives
// 8.3333.
Money Monthly(Money annual) { return RoundDiv(annual, 12); }

Money ShareOf(Money amount, std::optional<double> percent) {
  if (!percent) return Fit(Cent(amount), "A share");
  double p = *percent;
  if (!std::isfinite(p)) throw DatabaseError("A percent is not a finite number");
  // Percents of up to four decimals are exact in ten-thousandths of a percent; the share is
  // kept to the cent, as it is shown.
  double scaled = p * 10000.0;
  if (std::fabs(scaled) < 9.0e15 && std::fabs(scaled - std::nearbyint(scaled)) < 1e-6)
    return Fit(RoundDivWide(static_cast<Wide>(amount) * static_cast<Wide>(std::llround(scaled)), 100000000) * 100,
               "A share");
  // Otherwise the share is computed in long double cents; the bound keeps llroundl inside int64.
  long double cents = static_cast<long double>(amount) * p / 10000.0L;
  if (!(std::fabs(cents) < 9.2e16L)) throw DatabaseError("A share would be more than an amount can hold", kTotalOutOfRange);
  return Fit(static_cast<Wide>(std::llroundl(cents)) * 100, "A share");
}

// Owned share from the first amount and first percent, liable share from the second pair; a NULL
// amount counts 0.
std::pair<Money, Money> RealEstateShares(const ListRow& row) {
  return {ShareOf(row.Amounts[0].value_or(0), row.Percents[0]), ShareOf(row.Amounts[1].value_or(0), row.Percents[1])};
}

// Each row's amount is rounded to the cent before it is added. Two rows of 1.0050 therefore give
// 2.02 where the raw sum would show 2.01. Output order: share totals first, then each sum with its
// monthly field, then each category with its monthly field.
SumvexValues ComputeListTotals(const ListSpec& spec, std::span<const ListRow> rows) {
  std::vector<Wide> sums(spec.Sums.size(), 0), monthly(spec.Sums.size(), 0), cats(spec.Categories.size(), 0);
  Wide owned = 0, liable = 0;
  for (const ListRow& row : rows) {
    for (size_t i = 0; i < spec.Sums.size(); ++i) {
      const Money amount = row.Amounts[spec.Sums[i].Amount].value_or(0);
      // The factor applies to the cent-rounded amount of each row.
      sums[i] += Cent(amount) * spec.Sums[i].Factor;
      // The monthly column shows each row's own monthly figure; its total adds those.
      if (!spec.Sums[i].Monthly.empty()) monthly[i] += Cent(Monthly(amount));
    }
    for (size_t c = 0; c < spec.Categories.size(); ++c)
      if (row.Type == spec.Categories[c].Type) cats[c] += Cent(row.Amounts[spec.CategoryAmount].value_or(0));
    if (spec.Shares) {
      auto [o, l] = RealEstateShares(row);
      owned += o;
      liable += l;
    }
  }
  SumvexValues out;
  if (spec.Shares) {
    out.emplace_back("RealEstateTotals", Fit(owned, "RealEstateTotals"));
    out.emplace_back("MortgageLiabilitiesTotals", Fit(liable, "MortgageLiabilitiesTotals"));
  }
  for (size_t i = 0; i < spec.Sums.size(); ++i) {
    out.emplace_back(std::string(spec.Sums[i].Field), Fit(sums[i], spec.Sums[i].Field));
    if (!spec.Sums[i].Monthly.empty())
      out.emplace_back(std::string(spec.Sums[i].Monthly), Fit(monthly[i], spec.Sums[i].Monthly));
  }
  for (size_t c = 0; c < spec.Categories.size(); ++c) {
    const Money v = Fit(cats[c], spec.Categories[c].Field);
    out.emplace_back(std::string(spec.Categories[c].Field), v);
    // A category's monthly figure is a twelfth of the category total, not a sum of per-row monthly
    // figures.
    if (!spec.Categories[c].Monthly.empty()) out.emplace_back(std::string(spec.Categories[c].Monthly), Monthly(v));
  }
  return out;
}

namespace {
// A missing or NULL field counts 0. Each field is rounded to the cent before it is added, as it is
// shown.
Money SumOfFields(const SumvexLookup& get, const std::vector<std::string_view>& fields, std::string_view total) {
  Wide sum = 0;
  for (auto f : fields) sum += Cent(get(f).value_or(0));
  return Fit(sum, total);
}
}  // namespace

Money TotalAssetsOf(const SumvexLookup& get) { return SumOfFields(get, AssetFields(), "TotalAssets"); }
Money TotalLiabilitiesOf(const SumvexLookup& get) { return SumOfFields(get, LiabilityFields(), "TotalLiabilities"); }

GrandTotals NetWorthOf(Money totalAssets, Money totalLiabilities) {
  GrandTotals g;
  g.TotalAssets = totalAssets;
  g.TotalLiabilities = totalLiabilities;
  // The difference is taken in 128 bits, so assets minus liabilities can't wrap before Fit checks
  // it.
  g.NetWorth = Fit(static_cast<Wide>(totalAssets) - totalLiabilities, "NetWorth");
  g.TotalLiabilitiesandNetWorth = g.TotalLiabilities + g.NetWorth;  // = TotalAssets, never overflows
  return g;
}

// ---- service ----------------------------------------------------------------------------------

namespace {

std::string Q(std::string_view s) { return Database::Quote(s); }

// A stored integer is taken as the amount itself; a real goes through MoneyFromDouble. Text must
// parse as money, otherwise the error names the table and column. NULL gives nullopt.
std::optional<Money> ReadMoney(const Statement& st, int col, std::string_view table, std::string_view field) {
  if (st.IsInteger(col)) return st.Int(col);
  Value v = st.Column(col);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return MoneyFromDouble(*d);
  const auto& s = std::get<std::string>(v);
  if (auto m = TextToMoney(s)) return m;
  throw DatabaseError(std::string(table) + "." + std::string(field) + ": '" + s + "' is not a valid floating point value");
}

// Text must parse whole as a finite number; "50%" or an empty text gives nullopt, like NULL.
std::optional<double> ReadPercent(const Statement& st, int col) {
  Value v = st.Column(col);
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    char* end = nullptr;
    double d = std::strtod(s->c_str(), &end);
    if (!s->empty() && end == s->c_str() + s->size() && std::isfinite(d)) return d;
  }
  return std::nullopt;  // not a number: the factor is 1.0
}

void RequireStatement(const std::string& clientId) {
  if (clientId.empty()) throw DatabaseError("No statement is selected");
}

// The rowid of the statement's Sumvex row, appended with its ClientId when it has none.
std::int64_t SumvexRow(Database& db, const std::string& clientId) {
  // Only the earliest Sumvex row of a statement is used when there are several.
  Statement& find = db.Prepare("SELECT rowid FROM \"Sumvex\" WHERE \"ClientId\" = ? ORDER BY rowid LIMIT 1");
  find.Bind(1, clientId);
  if (find.Step()) {
    std::int64_t id = find.Int(0);
    find.Reset();
    return id;
  }
  find.Reset();
  // A totals row is made only for a statement that is still stored.
  RequireStatementRow(db, clientId);
  Statement& add = db.Prepare("INSERT INTO \"Sumvex\" (\"ClientId\") VALUES (?)");
  add.Bind(1, clientId);
  add.Step();
  return db.LastInsertRowId();
}

// All fields go into one UPDATE; the bound values follow the field order, and the rowid comes
// last.
void WriteSumvex(Database& db, std::int64_t row, const SumvexValues& values) {
  if (values.empty()) return;
  std::string sql = "UPDATE \"Sumvex\" SET ";
  for (size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + Q(values[i].first) + " = ?";
  sql += " WHERE rowid = ?";
  Statement& st = db.Prepare(sql);
  int n = 1;
  for (const auto& [field, v] : values) st.Bind(n++, v);
  st.Bind(n, row);
  st.Step();
}

// Adds the cascade's fields to `values` (the list fields about to be written): the other fields
// it sums come from the stored row, read once, so the row is written once.
void AddCascade(Database& db, std::int64_t row, unsigned which, SumvexValues& values) {
  // With no bits set, nothing is read and nothing is added.
  if (!which) return;
  std::vector<std::string_view> fields = AssetFields();
  for (auto f : LiabilityFields()) fields.push_back(f);
  fields.push_back("TotalAssets");
  fields.push_back("TotalLiabilities");
  std::string sql = "SELECT ";
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? ", " : "") + Q(fields[i]);
  sql += " FROM \"Sumvex\" WHERE rowid = ?";
  Statement& st = db.Prepare(sql);
  st.Bind(1, row);
  // A missing Sumvex row leaves every stored value empty, so it counts 0.
  std::vector<std::optional<Money>> stored(fields.size());
  if (st.Step())
    for (size_t i = 0; i < fields.size(); ++i)
      if (st.IsInteger(static_cast<int>(i))) stored[i] = st.Int(static_cast<int>(i));  // anything else counts 0
  st.Reset();
  // The value about to be written wins over the stored one.
  const SumvexLookup get = [&](std::string_view f) -> std::optional<Money> {
    // The search runs from the back, so the latest value added for a field wins.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      if (it->first == f) return it->second;
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i] == f) return stored[i];
    return std::nullopt;
  };
  // TotalAssets and TotalLiabilities are added before NetWorth reads them, so NetWorth uses the
  // new totals. With only kNetWorth, it uses the stored ones.
  if (which & kAssets) values.emplace_back("TotalAssets", TotalAssetsOf(get));
  if (which & kLiabilities) values.emplace_back("TotalLiabilities", TotalLiabilitiesOf(get));
  if (which & kNetWorth) {
    GrandTotals g = NetWorthOf(get("TotalAssets").value_or(0), get("TotalLiabilities").value_or(0));
    values.emplace_back("NetWorth", g.NetWorth);
    values.emplace_back("TotalLiabilitiesandNetWorth", g.TotalLiabilitiesandNetWorth);
  }
}

void CascadeAt(Database& db, std::int64_t row, unsigned which) {
  SumvexValues values;
  AddCascade(db, row, which, values);
  WriteSumvex(db, row, values);
}

// The list's Sumvex fields summed by SQLite, when every amount is an integer or NULL and no sum
// leaves the integer range: then the sums are exact and the same as row by row. Nothing
// otherwise (text or real amounts, an overflow), and the rows are read one by one.
std::optional<SumvexValues> AggregatedTotals(Database& db, const std::string& clientId, const ListSpec& spec) {
  // sum() answers a real number as soon as one value is text or real, so a plain sum of a
  // column needs no type test of its own; the factor is applied to the sum, never to the
  // values, because multiplying would turn a text into a number first.
  // An amount with a part of a cent enters its total as shown, rounded, and a monthly column's
  // total adds each row's monthly figure: both are summed row by row.
  for (const auto& sum : spec.Sums)
    if (!sum.Monthly.empty()) return std::nullopt;
  // odd counts the values that would make SQLite's sums differ from the row-by-row sums: integers
  // that are not whole cents (v % 100 ≠ 0), since Cent would round them, and real or text values
  // in a column no sum checks by its result type. The first column sums these counts, and any
  // count other than 0 falls back to the row-by-row read.
  std::vector<bool> summed(spec.Amounts.size(), false);
  for (const auto& sum : spec.Sums) summed[static_cast<size_t>(sum.Amount)] = true;
  std::string odd;
  for (size_t a = 0; a < spec.Amounts.size(); ++a) {
    const std::string col = Q(spec.Amounts[a]);
    if (!summed[a]) odd += " + (typeof(" + col + ") NOT IN ('integer', 'null'))";
    odd += " + (typeof(" + col + ") = 'integer' AND " + col + " % 100 <> 0)";
  }
  // coalesce turns the NULL sum of a list with no rows into 0.
  std::string sql = "SELECT coalesce(sum(0" + odd + "), 0)";
  for (const auto& sum : spec.Sums) sql += ", coalesce(sum(" + Q(spec.Amounts[sum.Amount]) + "), 0)";
  for (size_t c = 0; c < spec.Categories.size(); ++c)
    sql += ", coalesce(sum(CASE WHEN " + Q(spec.TypeColumn) + " = ? COLLATE BINARY THEN " +
           Q(spec.Amounts[spec.CategoryAmount]) + " END), 0)";
  sql += " FROM " + Q(spec.Table) + " WHERE \"ClientId\" = ?";
  Statement& st = db.Prepare(sql);
  int n = 1;
  // The category values are bound first because their "?" come before the ClientId one in the SQL.
  for (const auto& c : spec.Categories) st.Bind(n++, std::string(c.Type));
  st.Bind(n, clientId);
  std::vector<Money> got;
  try {
    if (!st.Step()) {
      st.Reset();
      return std::nullopt;
    }
    for (int i = 0; i < st.ColumnCount(); ++i) {
      // A product that left the integer range comes back as a real number.
      if (!st.IsInteger(i)) {
        st.Reset();
        return std::nullopt;
      }
      got.push_back(st.Int(i));
    }
    st.Reset();
  } catch (const DatabaseError&) {  // "integer overflow" of a sum
    st.Reset();
    return std::nullopt;
  }
  if (got[0] != 0) return std::nullopt;
  SumvexValues out;
  size_t k = 1;
  for (const auto& sum : spec.Sums) {
    // The factor is applied in 128 bits and checked by Fit; the plain sums and category sums
    // already came back as int64.
    out.emplace_back(std::string(sum.Field), Fit(static_cast<Wide>(got[k++]) * sum.Factor, sum.Field));
  }
  for (const auto& c : spec.Categories) {
    const Money v = got[k++];
    out.emplace_back(std::string(c.Field), v);
    if (!c.Monthly.empty()) out.emplace_back(std::string(c.Monthly), Monthly(v));
  }
  return out;
}

// The list's Sumvex fields; for real estate the per-row shares are written where they changed.
SumvexValues ListAt(Database& db, const std::string& clientId, const ListSpec& spec, std::vector<ListRow>& rows) {
  // Real-estate lists are always read row by row, since each row's stored shares may need
  // rewriting.
  if (!spec.Shares)
    if (auto aggregated = AggregatedTotals(db, clientId, spec)) return *aggregated;
  // Column layout: 0 rowid, 1 type (or NULL), then the amounts from 2. For real estate there
  // follow two percents and two stored shares: with two amounts, percents sit at 4 and 5, stored
  // shares at 6 and 7.
  std::string sql = "SELECT rowid";
  sql += spec.TypeColumn.empty() ? ", NULL" : ", " + Q(spec.TypeColumn);
  for (auto a : spec.Amounts) sql += ", " + Q(a);
  if (spec.Shares) sql += ", \"PercentOwned\", \"PercentLiability\", \"TMarketValue\", \"TCurrentLiability\"";
  sql += " FROM " + Q(spec.Table) + " WHERE \"ClientId\" = ?";
  Statement& st = db.Prepare(sql);
  st.Bind(1, clientId);
  rows.clear();
  std::vector<std::tuple<std::int64_t, Money, Money>> shareUpdates;
  const int na = static_cast<int>(spec.Amounts.size());
  while (st.Step()) {
    ListRow& r = rows.emplace_back();
    if (!spec.TypeColumn.empty()) r.Type = st.TextView(1);
    for (int i = 0; i < na; ++i) r.Amounts[i] = ReadMoney(st, 2 + i, spec.Table, spec.Amounts[i]);
    if (spec.Shares) {
      r.Percents[0] = ReadPercent(st, 2 + na);
      r.Percents[1] = ReadPercent(st, 3 + na);
      auto [o, l] = RealEstateShares(r);
      // A share is rewritten unless the stored value is an integer equal to the new one; NULL or
      // text always counts as changed.
      bool same = st.IsInteger(4 + na) && st.Int(4 + na) == o && st.IsInteger(5 + na) && st.Int(5 + na) == l;
      if (!same) shareUpdates.emplace_back(st.Int(0), o, l);
    }
  }
  st.Reset();
  // The updates run only after the SELECT has been reset, so none runs while it is still stepping.
  // Each update is reset before it is bound again.
  if (!shareUpdates.empty()) {
    Statement& up =
        db.Prepare("UPDATE \"RealEstate\" SET \"TMarketValue\" = ?, \"TCurrentLiability\" = ? WHERE rowid = ?");
    for (auto& [id, o, l] : shareUpdates) {
      up.Reset();
      up.Bind(1, o);
      up.Bind(2, l);
      up.Bind(3, id);
      up.Step();
    }
  }
  return ComputeListTotals(spec, rows);
}

}  // namespace

// The Sumvex row is found or made, the list's fields and the cascade fields are combined, and one
// UPDATE writes them in one transaction. An exception anywhere, such as Fit's overflow, skips
// Commit.
void UpdateListTotals(Database& db, const std::string& clientId, const ListSpec& spec) {
  RequireStatement(clientId);
  Database::Transaction tx(db);
  std::int64_t row = SumvexRow(db, clientId);
  std::vector<ListRow> rows;
  SumvexValues values = ListAt(db, clientId, spec, rows);
  AddCascade(db, row, spec.Cascades, values);
  WriteSumvex(db, row, values);
  tx.Commit();
}

void RecomputeStatementTotals(Database& db, const std::string& clientId) {
  RequireStatement(clientId);
  Database::Transaction tx(db);
  std::int64_t row = SumvexRow(db, clientId);
  // ListAt clears the rows buffer for each list, so one buffer serves them all.
  std::vector<ListRow> rows;  // one buffer for all lists
  SumvexValues values;
  for (const auto& spec : ListSpecs()) {
    SumvexValues list = ListAt(db, clientId, spec, rows);
    values.insert(values.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
  // All three cascades run after every list's fields are collected, so the grand totals read the
  // new list totals through the lookup.
  AddCascade(db, row, kAssets | kLiabilities | kNetWorth, values);
  WriteSumvex(db, row, values);
  tx.Commit();
}

namespace {
void CascadeOnly(Database& db, const std::string& clientId, unsigned which) {
  RequireStatement(clientId);
  Database::Transaction tx(db);
  CascadeAt(db, SumvexRow(db, clientId), which);
  tx.Commit();
}

// The Sumvex table and the list are re-read so the views show what was written. The list goes back
// to its first row.
void RefreshAfter(Tdm1& dm, Table* list) {
  if (dm.tblSumvex.Active()) dm.tblSumvex.Refresh();
  if (list && list->Active()) {
    list->Refresh();
    list->First();
  }
}
}  // namespace

void UpdateTotalAssets(Database& db, const std::string& clientId) { CascadeOnly(db, clientId, kAssets); }
void UpdateTotalLiabilities(Database& db, const std::string& clientId) { CascadeOnly(db, clientId, kLiabilities); }
void UpdateNetWorth(Database& db, const std::string& clientId) { CascadeOnly(db, clientId, kNetWorth); }

// Throws for a table with no ListSpec entry. A table the data module doesn't know gives a null
// list, and only the totals are written then.
void UpdateTotals(Tdm1& dm, std::string_view listTable) {
  const ListSpec* spec = FindListSpec(listTable);
  if (!spec) throw DatabaseError("No totals are kept for the table '" + std::string(listTable) + "'");
  Table* list = dm.TableByName(listTable);
  // A pending row of the list is written first, as moving the list to its first row would.
  if (list && list->Active()) list->CheckBrowseMode();
  UpdateListTotals(dm.db1, dm.CurrentClientId, *spec);
  RefreshAfter(dm, list);
}

namespace {
const ListSpec& SpecOf(Table& list) {
  const ListSpec* spec = FindListSpec(list.TableName());
  if (!spec) throw DatabaseError("No totals are kept for the table '" + list.TableName() + "'");
  return *spec;
}
}  // namespace

// ClientId is set before the snapshot, so restored values carry it. RestorePending runs only when
// PostStatementRow returned before the failure.
void PostListRow(Tdm1& dm, Table& list) {
  const ListSpec& spec = SpecOf(list);
  if (list.State() != DataSetState::Edit && list.State() != DataSetState::Insert) return;
  list.FieldByName("ClientId").SetAsString(dm.CurrentClientId);
  const Table::PendingRow typed = list.Pending();
  bool posted = false;
  try {
    Database::Transaction tx(dm.db1);
    PostStatementRow(dm, list);
    posted = true;
    UpdateListTotals(dm.db1, dm.CurrentClientId, spec);
    tx.Commit();
  } catch (...) {
    if (posted) list.RestorePending(typed);
    throw;
  }
  RefreshAfter(dm, &list);
}

// On failure, the list is re-read so its rows and cursor match the stored data again.
void DeleteListRow(Tdm1& dm, Table& list) {
  const ListSpec& spec = SpecOf(list);
  try {
    Database::Transaction tx(dm.db1);
    list.Delete();
    UpdateListTotals(dm.db1, dm.CurrentClientId, spec);
    tx.Commit();
  } catch (...) {
    if (list.Active()) list.Refresh();
    throw;
  }
  RefreshAfter(dm, &list);
}

// The real-estate list is refreshed because the recompute may have rewritten its share columns.
void RecomputeStatementTotals(Tdm1& dm) {
  RecomputeStatementTotals(dm.db1, dm.CurrentClientId);
  RefreshAfter(dm, &dm.tblRealEstate);
}


// The no-list form: only the Sumvex table is re-read.
void UpdateTotalAssets(Tdm1& dm) {
  UpdateTotalAssets(dm.db1, dm.CurrentClientId);
  RefreshAfter(dm, nullptr);
}
void UpdateTotalLiabilities(Tdm1& dm) {
  UpdateTotalLiabilities(dm.db1, dm.CurrentClientId);
  RefreshAfter(dm, nullptr);
}
void UpdateNetWorth(Tdm1& dm) {
  UpdateNetWorth(dm.db1, dm.CurrentClientId);
  RefreshAfter(dm, nullptr);
}

}  // namespace vtm::core
