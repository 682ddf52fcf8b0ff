// The database layer: money texts, refusing text in number fields, quoting, the cursor, opening.
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace vtmtest {
namespace {

// Exercises the database layer: fixed-point Money text, typed fields that refuse text, quoting,
// cursor states and filters, nested transactions, and finding and opening a database file. Most
// tests use the StatementDb fixture, while the opening and location tests build their own files in
// temporary folders. Slurp reads a file as raw bytes so a failed connect can be shown to leave the
// file byte-for-byte unchanged. The location test sets environment variables and puts HOME back at
// its end.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Money counts ten-thousandths as an integer: "8.3333" is 83333 and "400" is 4000000. Blanks
// around the number and exponents are accepted, and "0.00005" rounds to 1. Trailing text, commas,
// empty input and nan give no value. Only parsed values are formatted back, without trailing
// zeros.
TEST(Money, TextRoundTripsExactly) {
  struct Case {
    const char* in;
    std::optional<Money> money;
    const char* back;
  } cases[] = {
      {"0", 0, "0"},           {"400", 4000000, "400"},     {"8.3333", 83333, "8.3333"},
      {" -12.5 ", -125000, "-12.5"}, {".05", 500, "0.05"},  {"1e3", 10000000, "1000"},
      {"0.00005", 1, "0.0001"}, {"abc", std::nullopt, ""},   {"12abc", std::nullopt, ""},
      {"", std::nullopt, ""},  {"1,000", std::nullopt, ""},  {"nan", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto m = TextToMoney(c.in);
    EXPECT_EQ(m, c.money) << c.in;
    if (m) {
      EXPECT_EQ(MoneyToText(*m), c.back) << c.in;
    }
  }
  // Adding cents a million times stays exact, where doubles would drift.
  Money sum = 0;
  // A cent is 100 units, so a million additions give exactly 100000000 units, printed as 10000.
  for (int i = 0; i < 1000000; ++i) sum += *TextToMoney("0.01");
  EXPECT_EQ(MoneyToText(sum), "10000");
}

// FormatTotal omits the zero before the point ($.25), while FormatCurrency keeps it ($0.25). Both
// round to cents (0.995 gives $1.00), put the minus before the dollar sign and group thousands
// with commas. At the int64 limits, the fourth decimal rounds the cents up to .58.
TEST(Money, TotalFormat) {
  struct Case {
    Money m;
    const char* total;
    const char* currency;
  } cases[] = {
      {0, "$.00", "$0.00"},
      {M(1234.5), "$1,234.50", "$1,234.50"},
      {M(0.995), "$1.00", "$1.00"},
      {M(-5), "-$5.00", "-$5.00"},
      {M(1234567.891), "$1,234,567.89", "$1,234,567.89"},
      {M(0.25), "$.25", "$0.25"},
      {M(-123456789), "-$123,456,789.00", "-$123,456,789.00"},
      {INT64_MAX, "$922,337,203,685,477.58", "$922,337,203,685,477.58"},
      {INT64_MIN, "-$922,337,203,685,477.58", "-$922,337,203,685,477.58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTotal(c.m), c.total);
    EXPECT_EQ(FormatCurrency(c.m), c.currency);
  }
}

using Layer = StatementDb;

// A refused SetAsString throws but leaves the appended row open, so a valid value can still be set
// and posted. AsCurrency then gives the units: 10.5 is 105000.
TEST_F(Layer, TextInAnAmountFieldIsRefused) {
  std::string id = AddClient("Smith");
  Table& cash = dm_.tblCash;
  cash.Append();
  EXPECT_THROW(cash.FieldByName("Balance").SetAsString("ten dollars"), DatabaseError);
  cash.FieldByName("Balance").SetAsString("10.5");
  cash.FieldByName("ClientId").SetAsString(id);
  cash.Post();
  EXPECT_EQ(cash.FieldByName("Balance").AsString(), "10.5");
  EXPECT_EQ(cash.FieldByName("Balance").AsCurrency(), 105000);
  // The file refuses it too, whoever writes.
  EXPECT_THROW(dm_.db1.Exec("INSERT INTO \"Cash\" (\"Balance\") VALUES ('abc')"), DatabaseError);
  // Even a plain numeric 1.5 written by SQL is refused in Balance. After the three refused
  // inserts, only the one posted row remains.
  EXPECT_THROW(dm_.db1.Exec("INSERT INTO \"Cash\" (\"Balance\") VALUES (1.5)"), DatabaseError);
  EXPECT_THROW(dm_.db1.Exec("INSERT INTO \"RealEstate\" (\"PercentOwned\") VALUES ('half')"), DatabaseError);
  EXPECT_EQ(CountRows("Cash"), 1);
}

// A number field that was never set stays NULL and reads as empty text, unlike an explicit 0,
// which reads "0" and displays as $0.00. Field names are found without regard to letter case.
TEST_F(Layer, NullNumberReadsEmptyAndZeroReadsZero) {
  Table& cash = dm_.tblCash;
  cash.Append();
  cash.FieldByName("RegisteredName").SetAsString("A");
  cash.Post();
  EXPECT_EQ(cash.FieldByName("Balance").AsString(), "");
  EXPECT_TRUE(cash.FieldByName("Balance").IsNull());
  cash.Edit();
  cash.FieldByName("Balance").SetAsString("0");
  cash.Post();
  EXPECT_EQ(cash.FieldByName("Balance").AsString(), "0");
  EXPECT_EQ(cash.FieldByName("balance").DisplayText(), "$0.00") << "names match without case";
}

// Quotes in a value, a field name that starts with a digit, and a value shaped like SQL all
// round-trip as plain data, also through a filter. The Cash table still exists afterwards. Quote
// wraps a name in double quotes and doubles any quote inside it.
TEST_F(Layer, OddIdentifiersAreQuoted) {
  Table& u = dm_.tblUser;
  u.Append();
  u.FieldByName("User").SetAsString("o'brien \"x\"");
  u.Post();
  EXPECT_EQ(u.FieldByName("User").AsString(), "o'brien \"x\"");
  Table& s = dm_.tblSumvex;
  s.Append();
  s.FieldByName("401K").SetAsString("12");
  s.FieldByName("ClientId").SetAsString("'; DROP TABLE \"Cash\"; --");
  s.Post();
  s.SetFilter({{"ClientId", "'; DROP TABLE \"Cash\"; --"}});
  s.SetFiltered(true);
  EXPECT_EQ(s.RecordCount(), 1);
  EXPECT_EQ(s.FieldByName("401K").AsString(), "12");
  EXPECT_EQ(CountRows("Cash"), 0) << "the table is still there";
  EXPECT_EQ(Database::Quote("a\"b"), "\"a\"\"b\"");
}

// Rows come back in last-name order whatever order they were added in. CellText(2, ...) gives the
// third row, so row indexes start at zero.
TEST_F(Layer, CursorEditingAndIndexOrder) {
  AddClient("Young");
  AddClient("Adams");
  AddClient("Miller");
  Table& c = dm_.tblClient;
  std::vector<std::string> order;
  for (c.First(); !c.Eof(); c.Next()) order.push_back(c.FieldByName("LastName").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"Adams", "Miller", "Young"}));
  EXPECT_EQ(c.CellText(2, "LastName"), "Young");

  // Cancel throws away the edit and restores Miller. Once posted, Zed sorts to the end, and RecNo
  // 2 shows the cursor moved with it.
  ASSERT_TRUE(c.Locate("LastName", "Miller"));
  c.Edit();
  EXPECT_EQ(c.State(), DataSetState::Edit);
  c.FieldByName("LastName").SetAsString("Baker");
  c.Cancel();
  EXPECT_EQ(c.FieldByName("LastName").AsString(), "Miller");
  c.Edit();
  c.FieldByName("LastName").SetAsString("Zed");
  c.Post();
  EXPECT_EQ(c.State(), DataSetState::Browse);
  EXPECT_EQ(c.FieldByName("LastName").AsString(), "Zed") << "the cursor follows the posted row";
  EXPECT_EQ(c.RecNo(), 2);
  c.Delete();
  EXPECT_EQ(c.RecordCount(), 2);
  // An unknown field name throws. Setting a field while the table is only browsing, with neither
  // Edit nor Append called, also throws.
  EXPECT_THROW(c.FieldByName("NoSuchField"), DatabaseError);
  EXPECT_THROW(dm_.tblCash.FieldByName("Balance").SetAsString("1"), DatabaseError) << "browse state";
}

// On an empty table, Delete throws, while Edit opens a pending new row in Insert state. Deleting
// that pending row just drops it, so nothing is written.
TEST_F(Layer, EmptyTableEditAppendsAndDeleteFails) {
  Table& cash = dm_.tblCash;
  EXPECT_TRUE(cash.IsEmpty());
  EXPECT_TRUE(cash.Eof());
  EXPECT_THROW(cash.Delete(), DatabaseError);
  cash.Edit();
  EXPECT_EQ(cash.State(), DataSetState::Insert);
  cash.Delete();  // a pending new row is simply dropped
  EXPECT_EQ(cash.State(), DataSetState::Browse);
  EXPECT_EQ(CountRows("Cash"), 0);
}

// An empty filter value matches both empty text and NULL, so two of the three rows pass. A new
// filter applies at once while filtering is on, and turning it off shows every row.
TEST_F(Layer, EmptyFilterValueAlsoMatchesNull) {
  AddRow("Cash", "", {{"RegisteredName", "empty"}});
  AddRow("Cash", "", {{"RegisteredName", "null"}}, false);
  AddRow("Cash", "7", {{"RegisteredName", "seven"}});
  Table& cash = dm_.tblCash;
  cash.SetFilter({{"ClientId", ""}});
  cash.SetFiltered(true);
  EXPECT_EQ(cash.RecordCount(), 2);
  cash.SetFilter({{"ClientId", "7"}});
  EXPECT_EQ(cash.RecordCount(), 1);
  EXPECT_EQ(cash.FieldByName("RegisteredName").AsString(), "seven");
  cash.SetFiltered(false);
  EXPECT_EQ(cash.RecordCount(), 3);
}

// Moving the cursor settles a pending appended row: a row with no field set is discarded, and a
// row with any field set is posted.
TEST_F(Layer, MovingPostsAModifiedPendingRowAndDropsABlankOne) {
  Table& cash = dm_.tblCash;
  cash.Append();
  cash.First();
  EXPECT_EQ(CountRows("Cash"), 0);
  cash.Append();
  cash.FieldByName("Bank").SetAsString("B");
  cash.First();
  EXPECT_EQ(CountRows("Cash"), 1);
}

// The inner Commit does not outlive the outer transaction, which ends without a commit, so both
// rows are rolled back.
TEST_F(Layer, TransactionIsAllOrNothing) {
  {
    Database::Transaction tx(dm_.db1);
    AddRow("Cash", "1", {{"Balance", "1"}});
    {
      Database::Transaction inner(dm_.db1);
      AddRow("Cash", "1", {{"Balance", "2"}});
      inner.Commit();
    }
  }  // no commit: everything rolls back
  EXPECT_EQ(CountRows("Cash"), 0);
}

// New ids keep rising even after the newest client is deleted, so a deleted id is not handed out
// again.
TEST_F(Layer, ClientIdsAreNeverReused) {
  std::string a = AddClient("A");
  std::string b = AddClient("B");
  ASSERT_TRUE(dm_.tblClient.Locate("Id", b));
  dm_.tblClient.Delete();
  std::string c = AddClient("C");
  EXPECT_NE(c, b);
  EXPECT_GT(std::stoll(c), std::stoll(b));
  EXPECT_NE(a, c);
}

// A connect to a path that does not exist fails without creating the file and leaves the
// connection closed.
TEST(Opening, MissingFileIsNeverCreated) {
  TempDir dir;
  std::string path = (dir / "vtm.ABS").string();
  Tdm1 dm;
  std::string detail;
  EXPECT_FALSE(ConnectDatabaseAt(dm, path, &detail));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(dm.db1.Connected());
}

// The four files are plain text, a schema without the Legal table, a schema without
// Sumvex.NetWorth, and an empty file. Each must fail with a detail message, leave nothing
// connected or active, and keep its bytes unchanged.
TEST(Opening, BadFilesGiveTheConnectionErrorAndStayUntouched) {
  TempDir dir;
  std::string junk = (dir / "junk.ABS").string();
  { std::ofstream(junk) << "this is not a database, just text\n"; }
  std::string partial = (dir / "partial.ABS").string();
  Database::CreateFromSchema(partial);
  {
    Database db;
    db.Open(partial);
    db.Exec("DROP TABLE \"Legal\"");
  }
  std::string noField = (dir / "nofield.ABS").string();
  Database::CreateFromSchema(noField);
  {
    Database db;
    db.Open(noField);
    db.Exec("ALTER TABLE \"Sumvex\" DROP COLUMN \"NetWorth\"");
  }
  std::string empty = (dir / "empty.ABS").string();
  { std::ofstream touch(empty); }
  for (const auto& path : {junk, partial, noField, empty}) {
    std::string before = Slurp(path);
    Tdm1 dm;
    std::string detail;
    EXPECT_FALSE(ConnectDatabaseAt(dm, path, &detail)) << path;
    EXPECT_FALSE(detail.empty());
    EXPECT_FALSE(dm.db1.Connected());
    EXPECT_FALSE(dm.tblClient.Active());
    EXPECT_EQ(Slurp(path), before) << path;
  }
  EXPECT_STREQ(kConnectionErrorText,
               "There was an error connecting to the database.\n\rIf problem persists, please contact technical support.");
}

// A file left in WAL journal mode is reset to delete mode on connect, so the single database file
// holds all the data once it is closed. CreateFromSchema throws for a path that already exists.
TEST(Opening, JournalIsDeleteSoTheClosedFileIsWhole) {
  TempDir dir;
  std::string path = (dir / "vtm.ABS").string();
  Database::CreateFromSchema(path);
  {
    Database wal;
    wal.Open(path);
    wal.Exec("PRAGMA journal_mode=WAL");
  }
  Tdm1 dm;
  ASSERT_TRUE(ConnectDatabaseAt(dm, path));
  Statement& st = dm.db1.Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "delete");
  st.Reset();
  EXPECT_THROW(Database::CreateFromSchema(path), DatabaseError) << "mkdb never replaces a file";
}

// Candidates are tried in order, and the first one that exists as a regular file wins. With none,
// the result is empty, and a folder with a matching name is skipped.
TEST(Location, FirstExistingCandidateWins) {
  TempDir dir;
  std::string first = (dir / "opt.ABS").string(), second = (dir / "home.ABS").string();
  std::vector<std::string> both{first, second};
  EXPECT_EQ(LocateDatabase(both), "");
  { std::ofstream(second) << "x"; }
  EXPECT_EQ(LocateDatabase(both), second);
  { std::ofstream(first) << "x"; }
  EXPECT_EQ(LocateDatabase(both), first);
  fs::create_directory(dir / "folder.ABS");
  EXPECT_EQ(LocateDatabase({(dir / "folder.ABS").string(), second}), second) << "a folder is no file";
}

// Without VTM_DATABASE, there are two fixed candidates, the second built from HOME. Once the
// variable is set, it is the only candidate, and ConnectDatabase opens that file.
TEST(Location, FixedPlacesAndTheOverride) {
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  unsetenv("VTM_DATABASE");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DatabaseCandidates(), (std::vector<std::string>{
                                      "/opt/Qelvane/Fiscanta 2010/data/vtm.ABS",
                                      "/home/someone/.local/share/Qelvane/Fiscanta 2010/data/vtm.ABS"}));
  setenv("VTM_DATABASE", "/tmp/elsewhere.ABS", 1);
  EXPECT_EQ(DatabaseCandidates(), (std::vector<std::string>{"/tmp/elsewhere.ABS"}));
  TempDir dir;
  std::string path = (dir / "vtm.ABS").string();
  Database::CreateFromSchema(path);
  setenv("VTM_DATABASE", path.c_str(), 1);
  EXPECT_EQ(LocateDatabase(), path);
  Tdm1 dm;
  EXPECT_TRUE(ConnectDatabase(dm));
  unsetenv("VTM_DATABASE");
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace vtmtest
