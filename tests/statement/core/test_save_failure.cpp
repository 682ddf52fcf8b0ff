// Saves that fail: the program's words before the database's text, and no row (detail or
// totals) stored for a statement that another program deleted meanwhile.
#include <sqlite3.h>

#include "tests/statement/core/fixture.h"

namespace vtmtest {
namespace {

// Each SQLite code, and the program's kStatementGone, must put its fixed sentence at the very
// start of the report and end the report with a blank line and the engine's text.
TEST(SaveFailureWords, ProgramWordsFirstThenTheTechnicalText) {
  struct Case {
    int code;
    const char* begins;
  } cases[] = {
      {SQLITE_READONLY, "The statement file is read-only"},
      {SQLITE_BUSY, "The statement file is in use by another program"},
      {SQLITE_FULL, "The disk of the statement file is full"},
      {SQLITE_CORRUPT, "The statement file is damaged"},
      {SQLITE_IOERR, "The statement file could not be written"},
      {SQLITE_CONSTRAINT, "The database refused the values entered"},
      {kStatementGone, "This statement no longer exists"},
  };
  for (const auto& c : cases) {
    std::string report = DatabaseErrorReport(DatabaseError("engine text", c.code));
    EXPECT_EQ(report.find(c.begins), 0u) << report;
    // 13 is the length of "\n\nengine text": two newlines and eleven characters.
    EXPECT_EQ(report.substr(report.size() - 13), "\n\nengine text") << report;
  }
  // An error built without a code reports its message unchanged, with no sentence put before it.
  EXPECT_EQ(DatabaseErrorReport(DatabaseError("Cash: Cannot perform this operation on an empty dataset")),
            "Cash: Cannot perform this operation on an empty dataset")
      << "the program's own texts stand alone";
  EXPECT_EQ(DatabaseErrorReport(std::runtime_error("other")), "other");
}

using SaveFailure = StatementDb;

TEST_F(SaveFailure, AReadOnlyFileIsNamedInTheProgramsWords) {
  std::string id = AddClient("Cole");
  // query_only stops writes on this connection while the reads that follow still run, so the
  // failure comes only at the post.
  dm_.db1.Exec("PRAGMA query_only = ON");  // as a file the user may not write
  ASSERT_TRUE(dm_.tblClient.Locate("Id", id));
  SelectStatement(dm_);
  Table& cash = dm_.tblCash;
  cash.Append();
  cash.FieldByName("Balance").SetAsString("5");
  try {
    PostStatementRow(dm_, cash);
    FAIL() << "posted";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), SQLITE_READONLY);
    std::string report = DatabaseErrorReport(e);
    EXPECT_EQ(report.find("The statement file is read-only"), 0u) << report;
    EXPECT_NE(report.find("\n\nattempt to write a readonly database"), std::string::npos) << report;
  }
  // After the failed post the table stays in Insert, so the row the user typed is neither lost nor
  // stored.
  EXPECT_EQ(cash.State(), DataSetState::Insert) << "the typed row stays pending";
}

// A second program (another window of Fiscanta, vtmdev) on the same file.
class DeletedMeanwhile : public StatementDb {
 protected:
  // Opens a second Tdm1 on the same file and deletes the statement there, so dm_ still shows it
  // selected while its rows are gone; an ASSERT failing here leaves only this helper, and the
  // calling test goes on.
  void DeleteElsewhere(const std::string& id) {
    Tdm1 other;
    std::string detail;
    ASSERT_TRUE(ConnectDatabaseAt(other, path_, &detail)) << detail;
    ASSERT_TRUE(other.tblClient.Locate("Id", id));
    SelectStatement(other);
    DeleteStatementRows(other);
  }
};

TEST_F(DeletedMeanwhile, NoDetailRowIsSavedForIt) {
  std::string id = AddClient("Cole");
  ASSERT_TRUE(dm_.tblClient.Locate("Id", id));
  SelectStatement(dm_);
  DeleteElsewhere(id);
  // Both a Cash row and a Legal row must be refused with kStatementGone and left pending in
  // Insert, and after Cancel no row of that table may be in the file.
  for (const char* table : {"Cash", "Legal"}) {
    Table& t = *dm_.TableByName(table);
    t.Append();
    try {
      PostStatementRow(dm_, t);
      FAIL() << table << " row posted";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.Code(), kStatementGone) << table;
    }
    EXPECT_EQ(t.State(), DataSetState::Insert);
    t.Cancel();
    EXPECT_EQ(CountRows(table), 0) << table;
  }
}

TEST_F(DeletedMeanwhile, NoTotalsRowIsMadeForIt) {
  std::string id = AddClient("Cole");
  ASSERT_TRUE(dm_.tblClient.Locate("Id", id));
  SelectStatement(dm_);
  DeleteElsewhere(id);
  // UpdateTotals must throw rather than create a Sumvex row for the statement that is gone.
  try {
    UpdateTotals(dm_, "Cash");
    FAIL() << "totals written";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), kStatementGone);
  }
  EXPECT_EQ(CountRows("Sumvex"), 0);
}

TEST_F(DeletedMeanwhile, AStatementThatIsThereSavesAsBefore) {
  std::string id = AddClient("Cole");
  ASSERT_TRUE(dm_.tblClient.Locate("Id", id));
  SelectStatement(dm_);
  Table& cash = dm_.tblCash;
  cash.Append();
  cash.FieldByName("Balance").SetAsString("5");
  PostStatementRow(dm_, cash);
  // The typed "5" is stored as 50000, an integer that counts ten-thousandths.
  EXPECT_EQ(CountRows("Cash", "ClientId = '" + id + "' AND Balance = 50000"), 1);
  EXPECT_EQ(cash.State(), DataSetState::Browse);
}

}  // namespace
}  // namespace vtmtest
