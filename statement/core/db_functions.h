// Statement selection, filters and deletion on the data module's tables.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "statement/core/data_module.h"

namespace vtm::core {

// Message texts of DeleteStatement, exactly as shown.
extern const char* const kDeleteQuestion;   // Do you want to "Delete" this "Financial Statement"?
extern const char* const kDeleteDone;       // The "Financial Statement" was successfully deleted.
extern const char* const kDeleteNoneChosen; // A "Financial Statement" has not been selected to "Delete".

// The eighteen detail tables in the order the filtering routines treat them.
std::vector<Table*> DetailTables(Tdm1& dm);

void SelectStatement(Tdm1& dm);         // Client and the detail tables narrowed to the current Client row
void FilterStatementDetails(Tdm1& dm);  // the same, Client left unfiltered
void FilterOrphanDetails(Tdm1& dm);     // detail tables narrowed to rows with a NULL or empty ClientId
void UnfilterAllTables(Tdm1& dm);
std::string IsStatementSelected(Tdm1& dm);  // "Yes" or "No"

// Whether the Client row of a statement is stored (false for an empty id).
bool StatementExists(Database& db, const std::string& clientId);
// Throws DatabaseError with kStatementGone when the statement's Client row is not stored.
void RequireStatementRow(Database& db, const std::string& clientId);
// The save of a detail row: ClientId := dm.CurrentClientId, then the post, in one transaction
// that first makes sure the statement still exists, so no row is ever stored for a deleted
// one. Nothing happens in browse state. Throws DatabaseError and keeps the row pending.
void PostStatementRow(Tdm1& dm, Table& table);
void EditOrAppendClient(Tdm1& dm);          // by dm.EditMode

// Deletes Client and the detail rows of dm.CurrentClientId, table by table in one transaction,
// all or nothing; returns the rows deleted per table name. Throws DatabaseError on failure.
std::vector<std::pair<std::string, int>> DeleteStatementRows(Tdm1& dm);
// The same without Client, for the rows the current filters of the detail tables let through.
std::vector<std::pair<std::string, int>> DeleteDetailRows(Tdm1& dm);
// Deletes the rows of one table that its active filter lets through.
int DeleteAllRows(Table& table);

// The Delete command: ask (Yes = true), select, delete, tell; always unfilters at the end.
// Returns true when a statement was deleted.
struct StatementPrompts {
  std::function<bool(const std::string& question)> AskYesNo;  // warning icon, Yes and No
  std::function<void(const std::string& text)> Inform;         // confirmation icon, OK
};
bool DeleteStatement(Tdm1& dm, const StatementPrompts& prompts);

// At start-up: removes every detail row that belongs to no statement; returns the counts per table.
std::vector<std::pair<std::string, int>> DeleteOrphanRows(Tdm1& dm);

}  // namespace vtm::core
