// Selecting a statement, deleting one whole, removing orphan rows, and vtmdev on a made database.
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "fixture.h"

namespace vtmtest {
namespace {

class Selection : public StatementDb {
 protected:
  // Two statements with a row in every detail table, and their totals.
  void TwoStatements() {
    // Each statement gets a default row in every detail table plus a Cash row with Balance 10 or
    // 20, so it has two Cash rows; its totals are computed while it is selected, and
    // UnfilterAllTables then lets the next Locate find the other client.
    one_ = AddClient("One");
    two_ = AddClient("Two");
    for (const std::string& id : {one_, two_}) {
      for (Table* t : DetailTables(dm_)) AddRow(t->TableName(), id, {});
      AddRow("Cash", id, {{"Balance", id == one_ ? "10" : "20"}});
      dm_.tblClient.Locate("Id", id);
      SelectStatement(dm_);
      RecomputeStatementTotals(dm_);
      UnfilterAllTables(dm_);
    }
  }

  // Detail rows are matched on ClientId compared as quoted text, and the Client row on its Id
  // unquoted; tests compare the whole map before and after a change.
  std::map<std::string, int> CountsOf(const std::string& id) {
    std::map<std::string, int> m;
    for (Table* t : DetailTables(dm_)) m[t->TableName()] = CountRows(t->TableName(), "\"ClientId\" = '" + id + "'");
    m["Client"] = CountRows("Client", "\"Id\" = " + id);
    return m;
  }

  std::string one_, two_;
};

TEST_F(Selection, SelectNarrowsEveryTableToTheStatement) {
  TwoStatements();
  ASSERT_TRUE(dm_.tblClient.Locate("Id", two_));
  SelectStatement(dm_);
  EXPECT_EQ(dm_.CurrentClientId, two_);
  // Selecting Two narrows Client to its single row and Cash to its two rows, and Sumvex shows
  // Two's 20.
  EXPECT_EQ(dm_.tblClient.RecordCount(), 1);
  EXPECT_EQ(dm_.tblCash.RecordCount(), 2);
  EXPECT_EQ(dm_.tblSumvex.FieldByName("CashOnHand").AsString(), "20");
  EXPECT_EQ(IsStatementSelected(dm_), "Yes");

  UnfilterAllTables(dm_);
  EXPECT_EQ(dm_.tblClient.RecordCount(), 2);
  EXPECT_EQ(dm_.tblCash.RecordCount(), 4);
  EXPECT_EQ(dm_.CurrentClientId, two_) << "kept until something sets it";

  dm_.tblClient.First();  // "One" sorts first
  // FilterStatementDetails narrows the detail tables to the current Client row, here One with
  // CashOnHand 10, but leaves Client itself unfiltered.
  FilterStatementDetails(dm_);
  EXPECT_EQ(dm_.tblClient.RecordCount(), 2) << "the overview grid keeps every statement";
  EXPECT_EQ(dm_.tblSumvex.FieldByName("CashOnHand").AsString(), "10");

  // Every Cash row here has a ClientId, so the orphan filter shows none and clears
  // CurrentClientId.
  FilterOrphanDetails(dm_);
  EXPECT_EQ(dm_.CurrentClientId, "");
  EXPECT_TRUE(dm_.tblCash.IsEmpty());
}

TEST_F(Selection, IsStatementSelectedAndEditOrAppend) {
  EXPECT_EQ(IsStatementSelected(dm_), "No") << "no row";
  // EditMode "Edit" edits the current Client row or appends when there is none, and "Append"
  // always inserts; IsStatementSelected gives "Yes" only once a Client row is posted.
  dm_.EditMode = "Edit";
  EditOrAppendClient(dm_);
  EXPECT_EQ(dm_.tblClient.State(), DataSetState::Insert) << "editing an empty table appends";
  EXPECT_EQ(IsStatementSelected(dm_), "No") << "a new row not yet posted";
  dm_.tblClient.Cancel();
  AddClient("A");
  EditOrAppendClient(dm_);
  EXPECT_EQ(dm_.tblClient.State(), DataSetState::Edit);
  dm_.tblClient.Cancel();
  dm_.EditMode = "Append";
  EditOrAppendClient(dm_);
  EXPECT_EQ(dm_.tblClient.State(), DataSetState::Insert);
  dm_.tblClient.Cancel();
  EXPECT_EQ(IsStatementSelected(dm_), "Yes");
}

TEST_F(Selection, DeletingStatementTwoLeavesStatementOneWhole) {
  TwoStatements();
  auto before = CountsOf(one_);
  ASSERT_TRUE(dm_.tblClient.Locate("Id", two_));
  std::vector<std::string> said;
  // The first callback answers the question, true meaning delete; the second only receives the
  // messages, so said records both texts in order.
  StatementPrompts prompts{[&](const std::string& q) {
                             said.push_back(q);
                             return true;
                           },
                           [&](const std::string& t) { said.push_back(t); }};
  EXPECT_TRUE(DeleteStatement(dm_, prompts));
  EXPECT_EQ(said, (std::vector<std::string>{"Do you want to \"Delete\" this \"Financial Statement\"?",
                                            "The \"Financial Statement\" was successfully deleted."}));
  // Every table of Two is empty afterwards, One keeps its counts and its CashOnHand of 10, and
  // Client is left unfiltered showing the one remaining row.
  for (const auto& [table, n] : CountsOf(two_)) EXPECT_EQ(n, 0) << table;
  EXPECT_EQ(CountsOf(one_), before);
  EXPECT_EQ(Sumvex(one_, "CashOnHand"), "10");
  EXPECT_FALSE(dm_.tblClient.Filtered());
  EXPECT_EQ(dm_.tblClient.RecordCount(), 1);
}

TEST_F(Selection, DeletionIgnoresAListenerThatFollowsTheCurrentStatement) {
  // The main window re-narrows the detail tables whenever the Client table moves; that must
  // not steer which rows the next table of the deletion removes.
  TwoStatements();
  auto before = CountsOf(one_);
  bool inside = false;
  // The listener re-narrows the details on every Client change; inside keeps it from running again
  // while it filters, and the Active check skips it while Client is closed.
  TableSubscription follow = dm_.tblClient.Subscribe([&] {
    if (inside || !dm_.tblClient.Active()) return;
    inside = true;
    FilterStatementDetails(dm_);
    inside = false;
  });
  ASSERT_TRUE(dm_.tblClient.Locate("Id", two_));
  StatementPrompts yes{[](const std::string&) { return true; }, [](const std::string&) {}};
  EXPECT_TRUE(DeleteStatement(dm_, yes));
  follow.Reset();
  for (const auto& [table, n] : CountsOf(two_)) EXPECT_EQ(n, 0) << table;
  EXPECT_EQ(CountsOf(one_), before);
}

TEST_F(Selection, DeleteAnsweredNoOrWithNothingSelected) {
  TwoStatements();
  ASSERT_TRUE(dm_.tblClient.Locate("Id", two_));
  SelectStatement(dm_);
  std::vector<std::string> said;
  StatementPrompts no{[](const std::string&) { return false; }, [&](const std::string& t) { said.push_back(t); }};
  // A "no" deletes nothing and sends no message, but still removes all filters and makes the first
  // statement, One, current.
  EXPECT_FALSE(DeleteStatement(dm_, no));
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(CountRows("Client"), 2);
  EXPECT_FALSE(dm_.tblClient.Filtered()) << "all filters removed";
  EXPECT_FALSE(dm_.tblCash.Filtered());
  EXPECT_EQ(dm_.tblClient.FieldByName("LastName").AsString(), "One") << "the first statement is current";

  // A new database made from the schema has no Client row, so even a "yes" deletes nothing, and
  // the only message says nothing was selected; said was empty before this.
  TempDir emptyDir;
  std::string path = (emptyDir / "vtm.ABS").string();
  Database::CreateFromSchema(path);
  Tdm1 dm;
  ASSERT_TRUE(ConnectDatabaseAt(dm, path));
  StatementPrompts yes{[](const std::string&) { return true; }, [&](const std::string& t) { said.push_back(t); }};
  EXPECT_FALSE(DeleteStatement(dm, yes));
  EXPECT_EQ(said, (std::vector<std::string>{"A \"Financial Statement\" has not been selected to \"Delete\"."}));
}

TEST_F(Selection, DeletionIsAllOrNothing) {
  TwoStatements();
  auto before = CountsOf(two_);
  // A table that refuses deletion halfway through the order.
  dm_.db1.Exec("CREATE TRIGGER \"keep\" BEFORE DELETE ON \"Expenditure\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_TRUE(dm_.tblClient.Locate("Id", two_));
  StatementPrompts yes{[](const std::string&) { return true; }, [](const std::string&) {}};
  EXPECT_THROW(DeleteStatement(dm_, yes), DatabaseError);
  EXPECT_EQ(CountsOf(two_), before);
  EXPECT_EQ(dm_.tblClient.RecordCount(), 2) << "the tables show the rolled-back rows";
}

TEST_F(Selection, OrphansWithNullOrEmptyClientIdGoAndNothingElse) {
  TwoStatements();
  // Rows with an empty ClientId are orphans, with or without AddRow's last false argument; the
  // Bank row with 999 stays because its id is not empty, and the User row is never touched.
  AddRow("Cash", "", {{"Balance", "1"}});
  AddRow("Cash", "", {{"Balance", "2"}}, false);
  AddRow("Incomes", "", {{"Amount", "3"}});
  AddRow("Legal", "", {}, false);
  AddRow("Bank", "999", {{"Amount", "4"}});  // a ClientId of no statement is not an orphan here
  AddRow("User", "", {{"User", "me"}}, false);
  int total = CountRows("Cash") + CountRows("Incomes") + CountRows("Legal") + CountRows("Bank");
  auto counts = DeleteOrphanRows(dm_);
  std::map<std::string, int> m(counts.begin(), counts.end());
  // DeleteOrphanRows returns one count per table, 18 in all, zeros such as Bank's included.
  EXPECT_EQ(m.size(), 18u);
  EXPECT_EQ(m["Cash"], 2);
  EXPECT_EQ(m["Incomes"], 1);
  EXPECT_EQ(m["Legal"], 1);
  EXPECT_EQ(m["Bank"], 0);
  // Four rows go: two Cash, one Incomes, one Legal.
  EXPECT_EQ(CountRows("Cash") + CountRows("Incomes") + CountRows("Legal") + CountRows("Bank"), total - 4);
  EXPECT_EQ(CountRows("User"), 1) << "the login row is never touched";
  EXPECT_EQ(CountRows("Client"), 2);
  EXPECT_FALSE(dm_.tblCash.Filtered());
  int left = CountRows("Cash");
  // Cash is unfiltered after the orphan deletion, so DeleteDetailRows must throw and remove
  // nothing.
  EXPECT_THROW(DeleteDetailRows(dm_), DatabaseError) << "never on tables that are not narrowed";
  EXPECT_EQ(CountRows("Cash"), left);
}

// Runs a command, returns its exit status and collects standard output and error.
int RunCommand(const std::string& cmd, std::string& out) {
  out.clear();
  // 2>&1 folds standard error into the same pipe, so out holds both; a command ended by a signal
  // gives -1.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Selection, VtmdevTotalsDeleteAndOrphans) {
  const std::string vtmdev = std::string(WYX_BUILD_DIR) + "/apps/vtmdev/vtmdev";
  std::string id = AddClient("A");
  // 50% of 800 gives RealEstateTotals 400 and 25% of 600 gives a mortgage of 150, so NetWorth is
  // 250 and liabilities plus net worth 400; a Salary of 600 a year gives MSalary 50.
  AddRow("RealEstate", id,
         {{"MarketValue", "800"}, {"PercentOwned", "50"}, {"CurrentBalance", "600"}, {"PercentLiability", "25"}});
  AddRow("Incomes", id, {{"Type", "Salaries and Wages (Individual)"}, {"Amount", "600"}});
  AddRow("Cash", "", {{"Balance", "5"}});
  // The fixture's connection is closed first, so only vtmdev has the file open.
  DisconnectDatabase(dm_);
  // Single quotes keep a path with spaces as one shell word.
  std::string q = "'" + path_ + "'";
  std::string out;
  ASSERT_EQ(RunCommand(vtmdev + " totals " + q + " " + id, out), 0) << out;
  // rfind from position 0 matches only at the start, so the output must begin with these four
  // lines: ClientId, empty Date and Description, and CashOnHand 0.
  EXPECT_EQ(out.rfind("ClientId=" + id + "\nDate=\nDescription=\nCashOnHand=0\n", 0), 0u) << out;
  for (const char* line : {"\nRealEstateTotals=400\n", "\nMortgageLiabilitiesTotals=150\n", "\n401K=0\n",
                           "\nIncomeTotal=600\n", "\nMSalary=50\n", "\nNetWorth=250\n",
                           "\nTotalLiabilitiesandNetWorth=400\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 76) << "every Sumvex field, in schema order";

  ASSERT_EQ(RunCommand(vtmdev + " orphans " + q, out), 0) << out;
  EXPECT_NE(out.find("Cash=1\n"), std::string::npos) << out;
  ASSERT_EQ(RunCommand(vtmdev + " delete " + q + " " + id, out), 0) << out;
  EXPECT_NE(out.find("Client=1\n"), std::string::npos) << out;

  // Each bad call must exit with 2 and print one line: totals for the statement just deleted, a
  // file that does not exist, mkdb on a file that already exists, an unknown command, and no
  // command at all.
  for (const std::string& bad : {vtmdev + " totals " + q + " " + id, vtmdev + " totals /nonexistent/x.ABS 1",
                                 vtmdev + " mkdb " + q, vtmdev + " frobnicate", vtmdev})
  {
    EXPECT_EQ(RunCommand(bad, out), 2) << bad;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << bad << ": " << out;
  }
}

}  // namespace
}  // namespace vtmtest

namespace vtmtest {
namespace {

TEST_F(Selection, AddingAStatementWhileAnotherIsSelectedSelectsTheNewOne) {
  TwoStatements();
  ASSERT_TRUE(dm_.tblClient.Locate("Id", one_));
  // With One selected, a new Client row is appended and posted, and selecting again must make the
  // new row current with empty details; ComponentByName resolves the component names,
  // "dsPersoanalAssets" as written, to the same Table objects.
  SelectStatement(dm_);
  dm_.EditMode = "Append";
  EditOrAppendClient(dm_);
  dm_.tblClient.FieldByName("LastName").SetAsString("Three");
  dm_.tblClient.Post();
  SelectStatement(dm_);
  EXPECT_NE(dm_.CurrentClientId, one_);
  EXPECT_EQ(dm_.tblClient.FieldByName("LastName").AsString(), "Three");
  EXPECT_TRUE(dm_.tblCash.IsEmpty());
  EXPECT_EQ(dm_.ComponentByName("dsPersoanalAssets"), &dm_.tblPersonalAssets);
  EXPECT_EQ(dm_.ComponentByName("tblAuto2"), dm_.TableByName("Autos2"));
}

}  // namespace
}  // namespace vtmtest
