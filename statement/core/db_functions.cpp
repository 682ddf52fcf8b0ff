// Which statement the tables show, and the removal of a statement or of rows of none.
#include "statement/core/db_functions.h"

namespace vtm::core {

const char* const kDeleteQuestion = "Do you want to \"Delete\" this \"Financial Statement\"?";
const char* const kDeleteDone = "The \"Financial Statement\" was successfully deleted.";
const char* const kDeleteNoneChosen = "A \"Financial Statement\" has not been selected to \"Delete\".";

std::vector<Table*> DetailTables(Tdm1& dm) {
  return {&dm.tblSumvex,         &dm.tblCash,          &dm.tblInvestments, &dm.tblAuto,
          &dm.tblRealEstate,     &dm.tblLifeInsurance, &dm.tblPersonalAssets, &dm.tblBusinessAssets,
          &dm.tblOtherAssets,    &dm.tblAuto2,         &dm.tblBank,        &dm.tblCreditCards,
          &dm.tblTaxes,          &dm.tblOther,         &dm.tblContingent,  &dm.tblIncomes,
          &dm.tblExpenditure,    &dm.tblLegal};
}

namespace {

// The deletion order of DeleteStatementRows, after Client.
std::vector<Table*> DeletionOrder(Tdm1& dm) {
  return {&dm.tblSumvex,        &dm.tblCash,           &dm.tblInvestments,   &dm.tblLegal,
          &dm.tblRealEstate,    &dm.tblAuto,           &dm.tblLifeInsurance, &dm.tblPersonalAssets,
          &dm.tblBusinessAssets, &dm.tblOtherAssets,   &dm.tblBank,          &dm.tblCreditCards,
          &dm.tblTaxes,         &dm.tblOther,          &dm.tblContingent,    &dm.tblIncomes,
          &dm.tblExpenditure,   &dm.tblAuto2};
}

// A closed table keeps the filter for when it opens; it has no row to move to.
void Narrow(Table& t, Filter f) {
  t.SetFilter(std::move(f));  // re-reads at once when the table is already filtered
  if (!t.Filtered()) t.SetFiltered(true);
  if (t.Active()) t.First();
}

std::string CurrentId(Tdm1& dm) { return dm.tblClient.FieldText("Id"); }

void NarrowDetails(Tdm1& dm, const std::string& id) {
  for (Table* t : DetailTables(dm)) Narrow(*t, {{"ClientId", id}});
}

// Runs the deletions in one transaction; on failure the tables are re-read so they show the
// rolled-back rows, and the error goes on to the caller.
std::vector<std::pair<std::string, int>> DeleteInOne(Tdm1& dm, const std::vector<Table*>& tables) {
  std::vector<std::pair<std::string, int>> counts;
  try {
    Database::Transaction tx(dm.db1);
    for (Table* t : tables) counts.emplace_back(t->TableName(), DeleteAllRows(*t));
    tx.Commit();
  } catch (...) {
    for (Table* t : tables)
      if (t->Active()) t->Refresh();
    throw;
  }
  return counts;
}

// One table's rows of a statement: `field` = key, or, for an empty key, the rows of no
// statement ("ClientId" NULL or '').
struct KeyedRows {
  Table* table;
  const char* field;
};

// Deletes by the key itself, in SQL, and re-reads the tables only when every row is gone: a
// data-change listener that re-narrows tables as one of them is re-read (the main window
// follows the current statement that way) can then never shift what the next table deletes.
std::vector<std::pair<std::string, int>> DeleteByKey(Tdm1& dm, const std::vector<KeyedRows>& rows,
                                                     const std::string& key) {
  for (const KeyedRows& r : rows)
    if (r.table->Active()) r.table->CheckBrowseMode();
  std::vector<std::pair<std::string, int>> counts;
  try {
    Database::Transaction tx(dm.db1);
    for (const KeyedRows& r : rows) {
      const std::string field = Database::Quote(r.field);
      std::string sql = "DELETE FROM " + Database::Quote(r.table->TableName()) + " WHERE ";
      sql += key.empty() ? "(" + field + " IS NULL OR " + field + " = '')" : field + " = ?";
      Statement& st = dm.db1.Prepare(sql);
      if (!key.empty()) st.Bind(1, Value(key));
      st.Step();
      counts.emplace_back(r.table->TableName(), static_cast<int>(dm.db1.Changes()));
    }
    tx.Commit();
  } catch (...) {
    for (const KeyedRows& r : rows)
      if (r.table->Active()) r.table->Refresh();
    throw;
  }
  for (const KeyedRows& r : rows)
    if (r.table->Active()) r.table->Refresh();
  return counts;
}

}  // namespace

void SelectStatement(Tdm1& dm) {
  dm.CurrentClientId = CurrentId(dm);
  Narrow(dm.tblClient, {{"Id", dm.CurrentClientId}});
  NarrowDetails(dm, dm.CurrentClientId);
}

void FilterStatementDetails(Tdm1& dm) {
  dm.CurrentClientId = CurrentId(dm);
  NarrowDetails(dm, dm.CurrentClientId);
}

void FilterOrphanDetails(Tdm1& dm) {
  dm.CurrentClientId = "";
  NarrowDetails(dm, "");
}

void UnfilterAllTables(Tdm1& dm) {
  std::vector<Table*> tables{&dm.tblClient};
  for (Table* t : DetailTables(dm)) tables.push_back(t);
  for (Table* t : tables) {
    t->SetFiltered(false);
    if (t->Active()) t->First();
  }
}

bool StatementExists(Database& db, const std::string& clientId) {
  if (clientId.empty() || !db.Connected()) return false;
  Statement& st = db.Prepare("SELECT 1 FROM \"Client\" WHERE \"Id\" = ?");
  st.Bind(1, Value(clientId));
  bool found = st.Step();
  st.Reset();
  return found;
}

void RequireStatementRow(Database& db, const std::string& clientId) {
  if (!StatementExists(db, clientId))
    throw DatabaseError("The statement " + (clientId.empty() ? std::string("(none)") : clientId) +
                            " is not in the Client table",
                        kStatementGone);
}

void PostStatementRow(Tdm1& dm, Table& table) {
  if (table.State() != DataSetState::Edit && table.State() != DataSetState::Insert) return;
  bool posted = false;
  Table::PendingRow typed;
  try {
    Database::Transaction tx(dm.db1);
    RequireStatementRow(dm.db1, dm.CurrentClientId);
    table.FieldByName("ClientId").SetAsString(dm.CurrentClientId);
    typed = table.Pending();
    table.Post();
    posted = true;
    tx.Commit();
  } catch (...) {
    // Rolled back by now: the table shows the stored rows again, and the row it posted is
    // pending once more with what was typed.
    if (posted) table.RestorePending(typed);
    throw;
  }
}

std::string IsStatementSelected(Tdm1& dm) { return CurrentId(dm).empty() ? "No" : "Yes"; }

void EditOrAppendClient(Tdm1& dm) {
  if (dm.EditMode == "Append") dm.tblClient.Append();
  else dm.tblClient.Edit();
}

int DeleteAllRows(Table& table) { return table.DeleteAll(); }

std::vector<std::pair<std::string, int>> DeleteStatementRows(Tdm1& dm) {
  const std::string id = dm.CurrentClientId;
  if (id.empty()) throw DatabaseError("No statement is selected");
  // The tables show this statement afterwards, as the selection left them.
  Narrow(dm.tblClient, {{"Id", id}});
  NarrowDetails(dm, id);
  std::vector<KeyedRows> rows{{&dm.tblClient, "Id"}};
  for (Table* t : DeletionOrder(dm)) rows.push_back({t, "ClientId"});
  return DeleteByKey(dm, rows, id);
}

std::vector<std::pair<std::string, int>> DeleteDetailRows(Tdm1& dm) {
  for (Table* t : DetailTables(dm))
    if (!t->Filtered() || t->GetFilter().empty()) throw DatabaseError(t->TableName() + " is not narrowed");
  return DeleteInOne(dm, DeletionOrder(dm));
}

bool DeleteStatement(Tdm1& dm, const StatementPrompts& prompts) {
  bool deleted = false;
  if (prompts.AskYesNo && prompts.AskYesNo(kDeleteQuestion)) {
    SelectStatement(dm);
    if (!CurrentId(dm).empty()) {
      try {
        DeleteStatementRows(dm);
      } catch (...) {
        UnfilterAllTables(dm);
        dm.tblClient.First();
        throw;
      }
      deleted = true;
      if (prompts.Inform) prompts.Inform(kDeleteDone);
    } else if (prompts.Inform) {
      prompts.Inform(kDeleteNoneChosen);
    }
  }
  UnfilterAllTables(dm);
  dm.tblClient.First();
  return deleted;
}

std::vector<std::pair<std::string, int>> DeleteOrphanRows(Tdm1& dm) {
  FilterOrphanDetails(dm);
  std::vector<std::pair<std::string, int>> counts;
  try {
    std::vector<KeyedRows> rows;
    for (Table* t : DeletionOrder(dm)) rows.push_back({t, "ClientId"});
    counts = DeleteByKey(dm, rows, "");
  } catch (...) {
    UnfilterAllTables(dm);
    dm.tblClient.First();
    throw;
  }
  UnfilterAllTables(dm);
  dm.tblClient.First();
  return counts;
}

}  // namespace vtm::core
