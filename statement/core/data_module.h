// The data module of the statement program: where the database file is, the one connection,
// one table component per table, and the program-wide selection state.
#pragma once

#include <string>
#include <vector>

#include "statement/core/table.h"

namespace vtm::core {

// "There was an error connecting to the database." + LF CR + "If problem persists, ...".
extern const char* const kConnectionErrorText;

// The candidate files in the order they are tried: VTM_DATABASE alone when it is set, else
// "/opt/Qelvane/Fiscanta 2010/data/vtm.ABS" and "$HOME/.local/share/Qelvane/Fiscanta 2010/data/vtm.ABS".
std::vector<std::string> DatabaseCandidates();
// The first candidate that is an existing file, else "". A failing test counts as missing.
std::string LocateDatabase(const std::vector<std::string>& candidates);
std::string LocateDatabase();

class Tdm1 {
 public:
  Tdm1();
  Tdm1(const Tdm1&) = delete;
  Tdm1& operator=(const Tdm1&) = delete;

  Database db1;
  Table tblUser, tblClient, tblSumvex, tblCash, tblInvestments, tblRealEstate, tblAuto,
      tblLifeInsurance, tblPersonalAssets, tblBusinessAssets, tblOtherAssets, tblAuto2, tblBank,
      tblCreditCards, tblTaxes, tblOther, tblContingent, tblIncomes, tblExpenditure, tblLegal;

  // Program-wide state of the selection routines: the current statement's Client.Id as text,
  // and "Append" or "Edit" for the person pages.
  std::string CurrentClientId;
  std::string EditMode;

  // The twenty tables in the order OpenAllTables and CloseAllTables treat them.
  std::vector<Table*> AllTables();
  // A table component by its TableName ("Cash", "Autos2"); nullptr when there is none.
  Table* TableByName(std::string_view tableName);
  // A table component by its component or data-source name ("tblAuto2", "dsAuto2",
  // "dsPersoanalAssets"); nullptr when there is none.
  Table* ComponentByName(std::string_view name);
};

// Connects to the located file (or to path) and opens all tables. On any failure (no file, not
// a database, a table or field missing) nothing stays connected, the file is left as it was,
// the result is false and *detail (when given) says why; the caller shows ConnectionErrorReport.
// *damaged (when given) tells a file that is there but does not read as a statement database:
// damaged, no database at all, or without the program's tables.
bool ConnectDatabase(Tdm1& dm, std::string* detail = nullptr, bool* damaged = nullptr);
bool ConnectDatabaseAt(Tdm1& dm, const std::string& path, std::string* detail = nullptr, bool* damaged = nullptr);
// What the user is told when the connection failed: kConnectionErrorText; for a damaged file,
// that this file is damaged and was not changed, with the technical text after an empty line.
std::string ConnectionErrorReport(const std::string& path, bool damaged, const std::string& detail);
void OpenAllTables(Tdm1& dm);
void CloseAllTables(Tdm1& dm);
void DisconnectDatabase(Tdm1& dm);  // closes the tables too: the file can then be copied

}  // namespace vtm::core
