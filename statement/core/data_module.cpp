// Locating the database file, connecting and opening the twenty table components.
#include "statement/core/data_module.h"

#include <cstdlib>
#include <filesystem>

#include <sqlite3.h>

namespace vtm::core {

const char* const kConnectionErrorText =
    "There was an error connecting to the database.\n\rIf problem persists, please contact technical support.";

// When VTM_DATABASE is set and not empty it is the only candidate, so the fixed locations are
// never tried even if that file is missing. An empty value counts as unset. Without a usable HOME
// the list holds just the system path.
std::vector<std::string> DatabaseCandidates() {
  if (const char* env = std::getenv("VTM_DATABASE"); env && *env) return {env};
  std::vector<std::string> c{"/opt/Qelvane/Fiscanta 2010/data/vtm.ABS"};
  if (const char* home = std::getenv("HOME"); home && *home)
    c.push_back(std::string(home) + "/.local/share/Qelvane/Fiscanta 2010/data/vtm.ABS");
  return c;
}

// The error_code overload of is_regular_file does not throw. A directory, a missing path or one
// whose test fails is skipped. An empty list, or one with no match, yields "", which
// ConnectDatabaseAt reports as no file found.
std::string LocateDatabase(const std::vector<std::string>& candidates) {
  for (const auto& path : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && !ec) return path;
  }
  return "";
}

std::string LocateDatabase() { return LocateDatabase(DatabaseCandidates()); }

// db1 is declared before the tables, so it is already constructed when each table is given it.
// Member and table names differ in one case: tblAuto2 reads the table "Autos2".
Tdm1::Tdm1()
    : tblUser(db1, "User"),
      tblClient(db1, "Client", "LastName"),
      tblSumvex(db1, "Sumvex"),
      tblCash(db1, "Cash", "RegisteredName"),
      tblInvestments(db1, "Investments", "Description"),
      tblRealEstate(db1, "RealEstate", "Description"),
      tblAuto(db1, "Auto", "Description"),
      tblLifeInsurance(db1, "LifeInsurance", "Insured"),
      tblPersonalAssets(db1, "PersonalAssets", "Description"),
      tblBusinessAssets(db1, "BusinessAssets", "Description"),
      tblOtherAssets(db1, "OtherAssets", "Description"),
      tblAuto2(db1, "Autos2", "Description"),
      tblBank(db1, "Bank", "Description"),
      tblCreditCards(db1, "CreditCards", "Description"),
      tblTaxes(db1, "Taxes", "Description"),
      tblOther(db1, "Other", "Description"),
      tblContingent(db1, "Contingent", "Description"),
      tblIncomes(db1, "Incomes", "Description"),
      tblExpenditure(db1, "Expenditure", "Description"),
      tblLegal(db1, "Legal") {}

std::vector<Table*> Tdm1::AllTables() {
  // This order is the contract for ComponentByName, whose name rows are matched to these entries
  // by index.
  return {&tblUser,           &tblClient,         &tblSumvex,      &tblCash,        &tblInvestments,
          &tblRealEstate,     &tblAuto,           &tblLifeInsurance, &tblPersonalAssets, &tblBusinessAssets,
          &tblOtherAssets,    &tblAuto2,          &tblBank,        &tblCreditCards, &tblTaxes,
          &tblOther,          &tblContingent,     &tblIncomes,     &tblExpenditure, &tblLegal};
}

Table* Tdm1::TableByName(std::string_view tableName) {
  // Exact, case-sensitive comparison against each table's TableName, first match wins.
  for (Table* t : AllTables())
    if (t->TableName() == tableName) return t;
  return nullptr;
}

Table* Tdm1::ComponentByName(std::string_view name) {
  // Row i names tables[i], so the rows must stay in AllTables order and have one row per table;
  // adding a table means adding its row at the same position.
  static const char* const kNames[][2] = {
      {"tblUser", "dsUser"},           {"tblClient", "dsClient"},
      {"tblSumvex", "dsSumvex"},       {"tblCash", "dsCash"},
      {"tblInvestments", "dsInvestments"}, {"tblRealEstate", "dsRealEstate"},
      {"tblAuto", "dsAuto"},           {"tblLifeInsurance", "dsLifeInsurance"},
      {"tblPersonalAssets", "dsPersoanalAssets"}, {"tblBusinessAssets", "dsBusinessAssets"},
      {"tblOtherAssets", "dsOtherAssets"}, {"tblAuto2", "dsAuto2"},
      {"tblBank", "dsBank"},           {"tblCreditCards", "dsCreditCards"},
      {"tblTaxes", "dsTaxes"},         {"tblOther", "dsOther"},
      {"tblContingent", "dsContingent"}, {"tblIncomes", "dsIncomes"},
      {"tblExpenditure", "dsExpenditure"}, {"tblLegal", "dsLegal"}};
  auto tables = AllTables();
  for (size_t i = 0; i < tables.size(); ++i)
    if (name == kNames[i][0] || name == kNames[i][1]) return tables[i];
  return nullptr;
}

void OpenAllTables(Tdm1& dm) {
  for (Table* t : dm.AllTables()) t->Open();
}

void CloseAllTables(Tdm1& dm) {
  for (Table* t : dm.AllTables()) t->Close();
}

void DisconnectDatabase(Tdm1& dm) {
  CloseAllTables(dm);
  dm.db1.Close();
}

bool ConnectDatabaseAt(Tdm1& dm, const std::string& path, std::string* detail, bool* damaged) {
  // Disconnecting first means a failed attempt never leaves the previous connection or its tables
  // open.
  DisconnectDatabase(dm);
  if (damaged) *damaged = false;
  bool opened = false;
  try {
    // A missing file is thrown before anything opens, so opened stays false and the failure does
    // not count as damaged.
    if (path.empty()) throw DatabaseError("No database file was found");
    dm.db1.Open(path);
    opened = true;
    dm.db1.CheckSchema();
    OpenAllTables(dm);
    return true;
  } catch (const std::exception& e) {
    if (detail) *detail = e.what();
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    // Exceptions that are not DatabaseError count as kNoEngineCode. After a successful open they
    // are therefore reported as damaged too.
    const int code = db ? db->Code() : kNoEngineCode;
    // The program's own failures after the open are a missing table or field.
    if (damaged) *damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB || (opened && code == kNoEngineCode);
    // Closes whatever the try opened, such as the connection and any tables opened before the
    // failure.
    DisconnectDatabase(dm);
    return false;
  }
}

bool ConnectDatabase(Tdm1& dm, std::string* detail, bool* damaged) {
  return ConnectDatabaseAt(dm, LocateDatabase(), detail, damaged);
}

std::string ConnectionErrorReport(const std::string& path, bool damaged, const std::string& detail) {
  // Without damage the path and detail are not shown; the caller gets the fixed text alone.
  if (!damaged) return kConnectionErrorText;
  return "The statement file " + path +
         " is damaged: it cannot be read as a statement database. It was not changed. Replace it with a "
         "backup copy of your statements, or keep it for technical support.\n\n" +
         detail;
}

}  // namespace vtm::core
