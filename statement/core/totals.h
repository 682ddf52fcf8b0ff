// Statement totals and net worth: pure sums over a statement's rows, and the routines that read
// one statement's list, write its Sumvex row in one transaction and run the cascade.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statement/core/data_module.h"

namespace vtm::core {

// ---- pure part ----------------------------------------------------------------------------------

// One row of a list as the totals see it: its type text (where the list has categories), its
// amounts in the list's column order (ListSpec::Amounts; NULL counts 0) and, for real estate,
// PercentOwned and PercentLiability (nullopt: not a number, the factor is 1.0).
struct ListRow {
  std::string Type;
  std::array<std::optional<Money>, 3> Amounts{};
  std::array<std::optional<double>, 2> Percents{};
};

// Sumvex fields with their values, in the order a routine writes them.
using SumvexValues = std::vector<std::pair<std::string, Money>>;

enum Cascade : unsigned { kNoCascade = 0, kAssets = 1, kLiabilities = 2, kNetWorth = 4 };

struct Category {
  std::string_view Type;     // the exact type text
  std::string_view Field;    // Sumvex field
  std::string_view Monthly;  // its monthly twin, or empty
};

// A Sumvex field holding the sum of one amount column (times Factor), with an optional monthly twin.
struct SumOf {
  std::string_view Field;
  int Amount = 0;  // index into ListSpec::Amounts
  Money Factor = 1;
  std::string_view Monthly = {};
};

struct ListSpec {
  std::string_view Table;                 // "Cash"
  std::string_view Routine;               // "UpdateCashTotal"
  std::vector<std::string_view> Amounts;  // list columns read as money, at most 3
  std::vector<SumOf> Sums;
  std::string_view TypeColumn = {};       // "InvestmentType", "Type" or empty
  int CategoryAmount = 0;                 // the amount the categories sum
  std::vector<Category> Categories = {};
  bool Shares = false;                    // real estate: owned and liable shares per row
  unsigned Cascades = kNoCascade;
};

// The sixteen lists in the order of the totals routines' table.
const std::vector<ListSpec>& ListSpecs();
const ListSpec* FindListSpec(std::string_view table);  // by TableName; nullptr when none

// The annual value divided by 12, to the nearest ten-thousandth (half away from zero).
Money Monthly(Money annual);
// Amount x percent / 100, to the nearest cent (half away from zero); a missing percent is 100.
Money ShareOf(Money amount, std::optional<double> percent);
// TMarketValue and TCurrentLiability of one property.
std::pair<Money, Money> RealEstateShares(const ListRow& row);

// The Sumvex fields one list routine writes, from all of the statement's rows of that list.
// Every amount enters its totals rounded to the cent (half away from zero), as it is shown, and
// a monthly total adds the rows' monthly figures so rounded; sums are exact. A total that an
// amount cannot hold throws DatabaseError with kTotalOutOfRange.
SumvexValues ComputeListTotals(const ListSpec& spec, std::span<const ListRow> rows);

// The grand totals from the stored Sumvex fields (a missing field counts 0).
struct GrandTotals {
  Money TotalAssets = 0, TotalLiabilities = 0, NetWorth = 0, TotalLiabilitiesandNetWorth = 0;
};
using SumvexLookup = std::function<std::optional<Money>(std::string_view field)>;
Money TotalAssetsOf(const SumvexLookup& get);
Money TotalLiabilitiesOf(const SumvexLookup& get);
GrandTotals NetWorthOf(Money totalAssets, Money totalLiabilities);

// The fields entering TotalAssets and TotalLiabilities.
const std::vector<std::string_view>& AssetFields();
const std::vector<std::string_view>& LiabilityFields();

// ---- service ------------------------------------------------------------------------------------

// Reads the statement's rows of one list, rewrites its Sumvex fields (and, for real estate, each
// row's TMarketValue and TCurrentLiability) and runs the list's cascade, in one transaction.
// A statement without a Sumvex row gets one with its ClientId. Throws DatabaseError.
void UpdateListTotals(Database& db, const std::string& clientId, const ListSpec& spec);
// Every list and the whole cascade, in one transaction.
void RecomputeStatementTotals(Database& db, const std::string& clientId);
// The cascade routines alone.
void UpdateTotalAssets(Database& db, const std::string& clientId);
void UpdateTotalLiabilities(Database& db, const std::string& clientId);
void UpdateNetWorth(Database& db, const std::string& clientId);

// The same on the data module's current statement (dm.CurrentClientId); the Sumvex and list
// tables are re-read afterwards so bound controls show the new values.
// The routine of a list by its TableName ("Cash" runs UpdateCashTotal, ListSpec::Routine).
void UpdateTotals(Tdm1& dm, std::string_view listTable);
// A list row's save (PostStatementRow) or the delete of the current row, with the list's
// routine and cascade, all in one transaction: when any of it is refused (a read-only file, a
// total larger than an amount can hold), nothing is stored and a saved row is pending again as
// typed. Throws DatabaseError.
void PostListRow(Tdm1& dm, Table& list);
void DeleteListRow(Tdm1& dm, Table& list);
void RecomputeStatementTotals(Tdm1& dm);
void UpdateTotalAssets(Tdm1& dm);
void UpdateTotalLiabilities(Tdm1& dm);
void UpdateNetWorth(Tdm1& dm);

}  // namespace vtm::core
