// A filled statement for the report tests and the benchmark: a couple (or a single person)
// with `rows` rows in every list, values that name their field and row, and computed totals.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "statement/core/database.h"
#include "statement/core/totals.h"

namespace vtmtest {

// Options read by AddFilledStatement. The defaults give a couple with three rows in each list and
// short descriptions.
struct FilledOptions {
  int Rows = 3;
  bool Spouse = true;
  // Legal answers: "Yes" for Will, Judgement and DebtAssets, "No" or empty for the rest.
  bool LongTexts = false;  // descriptions long enough to need wrapping
};

// The text a list cell holds: "Bank 2" for field Bank of row 2.
inline std::string CellValue(const std::string& field, int row) { return field + " " + std::to_string(row); }

// Inserts the statement and returns its Client Id as text.
inline std::string AddFilledStatement(vtm::core::Database& db, const FilledOptions& o = {}) {
  using namespace vtm::core;
  // Every insert and update below runs inside this one transaction, which is committed only after
  // the Sumvex date is set.
  Database::Transaction tx(db);
  std::string cols, qs;
  std::vector<std::string> vals;
  // Each Client column except Id gets "C-<column>", for example "C-Address". Without a spouse,
  // every column starting with "S" except "SSN" is cleared. That also clears "State", which the
  // person loop below sets again. Cleared values bind as a null Value, not "".
  for (const FieldDef& f : db.Columns("Client")) {
    if (f.Name == "Id") continue;
    std::string v = "C-" + f.Name;
    if (f.Name.rfind("S", 0) == 0 && !o.Spouse && f.Name != "SSN") v.clear();
    vals.push_back(v);
    cols += (cols.empty() ? "" : ", ") + Database::Quote(f.Name);
    qs += qs.empty() ? "?" : ", ?";
  }
  // The columns, the placeholders and vals are built in the same order, so placeholder i + 1 takes
  // vals[i].
  Statement& ins = db.Prepare("INSERT INTO \"Client\" (" + cols + ") VALUES (" + qs + ")");
  for (size_t i = 0; i < vals.size(); ++i) ins.Bind(static_cast<int>(i + 1), vals[i].empty() ? Value{} : Value{vals[i]});
  ins.Step();
  // The new client's row id, as text, keys every list row, the Legal row and the totals below.
  std::string id = std::to_string(db.LastInsertRowId());
  auto setClient = [&](const char* field, const std::string& v) {
    Statement& u = db.Prepare("UPDATE \"Client\" SET " + Database::Quote(field) + " = ? WHERE \"Id\" = ?");
    u.Bind(1, v);
    u.Bind(2, id);
    u.Step();
  };
  // The person fields are written once plain for the client, then with the prefix "S" for the
  // spouse, for example "Zip" then "SZip". Without a spouse, the loop stops before the second
  // pass.
  for (const char* prefix : {"", "S"}) {
    if (*prefix && !o.Spouse) break;
    auto P = [&](const char* f) { return std::string(prefix) + f; };
    const std::pair<const char*, const char*> person[] = {
        {"Dependants", "2"},           {"Birthday", "04/12/1968"},      {"DriversLicenseandState", "TX 1234567"},
        {"SSN", "123-45-6789"},        {"State", "TX"},                 {"Zip", "78701"},
        {"EState", "TX"},              {"EZip", "78702"},               {"YearsEmployed", "12"},
        {"BusinessPhone", "512-555-0100"}, {"PersonalPhone", "512-555-0199"},
        {"AccountantPhone", "512-555-0101"}, {"AttorneyPhone", "512-555-0102"},
        {"BankerPhone", "512-555-0103"}, {"AdvisorPhone", "512-555-0104"}};
    for (const auto& [f, v] : person) setClient(P(f).c_str(), v);
  }
  setClient("FullName2", "Amara Okafor-Lindqvist");
  setClient("FirstName", "Amara");
  setClient("LastName", "Okafor-Lindqvist");
  if (o.Spouse) {
    setClient("SFullName2", "Jörg Lindqvist");
    setClient("SFirstName", "Jörg");
    setClient("SLastName", "Lindqvist");
  }

  // Each list table gets Rows rows through one prepared insert per table.
  const char* lists[] = {"Cash",   "Investments", "RealEstate",  "Auto",       "LifeInsurance", "PersonalAssets",
                         "BusinessAssets", "OtherAssets", "Autos2", "Bank", "CreditCards", "Taxes",
                         "Other",  "Contingent",  "Incomes",     "Expenditure"};
  for (const char* table : lists) {
    const auto& defs = db.Columns(table);
    std::string c, q;
    for (const FieldDef& f : defs) {
      c += (c.empty() ? "" : ", ") + Database::Quote(f.Name);
      q += q.empty() ? "?" : ", ?";
    }
    Statement& row = db.Prepare("INSERT INTO " + Database::Quote(table) + " (" + c + ") VALUES (" + q + ")");
    for (int r = 1; r <= o.Rows; ++r) {
      for (size_t i = 0; i < defs.size(); ++i) {
        const FieldDef& f = defs[i];
        // The value depends on the column. A Currency column gets (r * 1000 + i) * kMoneyScale, so
        // row 2 at column index 3 gives 2003 * kMoneyScale. A Float column gets 50.0. Year columns
        // get 1990 + r % 30, so row 2 gives "1992". Maturity gets "12/31/20" followed by 10 + r %
        // 20, so row 2 gives "12/31/2012". Any other column gets CellValue, such as "Bank 2".
        Value v;
        if (f.Name == "ClientId") v = id;
        else if (f.Kind == FieldKind::Currency) v = std::int64_t(r * 1000 + static_cast<int>(i)) * kMoneyScale;
        else if (f.Kind == FieldKind::Float) v = 50.0;
        else if (o.LongTexts && f.Name == "Description")
          v = std::string("A very long description of item ") + std::to_string(r) +
              " that goes on and on about what the item is, where it is kept and why it matters so much";
        else if (f.Name == "YearAcquired" || f.Name == "Year" || f.Name == "MemberSince") v = std::to_string(1990 + r % 30);
        else if (f.Name == "Shares") v = std::to_string(100 * r);
        else if (f.Name == "Maturity") v = "12/31/20" + std::to_string(10 + r % 20);
        else v = CellValue(f.Name, r);
        row.Bind(static_cast<int>(i + 1), v);
      }
      row.Step();
      // Reset lets the same prepared insert run again; the next row's binds replace these values.
      row.Reset();
    }
  }
  // The answers mix "Yes", "No", "" and a lowercase "yes". Explanations are also stored for
  // answers that are not "Yes", so tests can see which explanations print.
  Statement& legal = db.Prepare(
      "INSERT INTO \"Legal\" (\"ClientId\", \"Will\", \"WillExplanation\", \"Divorce\", \"DivorceExplanation\", "
      "\"Defendant\", \"DefendantExplanation\", \"Judgement\", \"JudgementExplanation\", \"DebtAssets\", "
      "\"DebtAssetsExplanation\", \"Prenuptial\") VALUES (?, 'Yes', 'Executor Ngozi Okafor', 'No', "
      "'Divorce hidden', '', 'Defendant hidden', 'Yes', 'Judgement of 2009', 'Yes', '', 'yes')");
  legal.Bind(1, id);
  legal.Step();
  // Totals are computed from the rows inserted above. The Sumvex Date is then fixed to the value
  // the page tests look for.
  RecomputeStatementTotals(db, id);
  Statement& date = db.Prepare("UPDATE \"Sumvex\" SET \"Date\" = '03/15/2010' WHERE \"ClientId\" = ?");
  date.Bind(1, id);
  date.Step();
  tx.Commit();
  return id;
}

}  // namespace vtmtest
