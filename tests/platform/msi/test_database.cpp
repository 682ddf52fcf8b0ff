// The package database calls over real packages: views with bound parameters, commit, row edits,
// records and summary information.
#include <gtest/gtest.h>

#include "msi_fixture.h"

namespace wyx::msi {
namespace {

using testing::Column;
using testing::Exec;

// Adds nothing to the machine fixture, so each test starts from a fresh root with C:\setup in
// place, and any handle left open is closed at tear-down.
class DatabaseTest : public testing::MachineTest {};

TEST_F(DatabaseTest, ReadOnlyViewsTakeBoundParameters) {
  std::string pkg = Package("machine");
  PMSIHANDLE db;
  ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  // The property name is bound to the one `?` marker, and Column returns the first field of each
  // fetched row, so one matching row gives one string.
  EXPECT_EQ(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = ?", {"ProductName"}),
            std::vector<std::string>{"Tally App"});
  // A bound value is data, never SQL.
  EXPECT_TRUE(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = ?", {"x' OR '1'='1"}).empty());
  // Component Main owns two files, and the ORDER BY on Sequence makes their order in the expected
  // vector fixed.
  EXPECT_EQ(Column(db, "SELECT `File` FROM `File` WHERE `Component_` = ? ORDER BY `Sequence`", {"Main"}),
            (std::vector<std::string>{"app.txt", "readme.txt"}));
  // A read-only database takes no changes.
  EXPECT_NE(Exec(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'GREETING'", {"x"}), ERROR_SUCCESS);
  // A table stored in the package reports TRUE, while a name the database does not hold reports
  // FALSE rather than an error.
  EXPECT_EQ(MsiDatabaseIsTablePersistent(db, "File"), MSICONDITION_TRUE);
  EXPECT_EQ(MsiDatabaseIsTablePersistent(db, "NoSuchTable"), MSICONDITION_FALSE);

  PMSIHANDLE view;
  // A misspelled keyword already fails when the view is opened, before any execute.
  EXPECT_EQ(MsiDatabaseOpenView(db, "SELEKT nothing", &view), ERROR_BAD_QUERY_SYNTAX);
  ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT `Feature` FROM `Feature` WHERE `Feature` = 'Core'", &view), ERROR_SUCCESS);
  // rec is a raw handle, not a PMSIHANDLE, so it is closed by hand before the next fetch reuses
  // the variable.
  MSIHANDLE rec = 0;
  EXPECT_EQ(MsiViewFetch(view, &rec), ERROR_FUNCTION_FAILED) << "a view fetches only once executed";
  ASSERT_EQ(MsiViewExecute(view, 0), ERROR_SUCCESS);
  ASSERT_EQ(MsiViewFetch(view, &rec), ERROR_SUCCESS);
  MsiCloseHandle(rec);
  // The filter on Feature 'Core' matches one row, so the second fetch runs out.
  EXPECT_EQ(MsiViewFetch(view, &rec), ERROR_NO_MORE_ITEMS);
}

TEST_F(DatabaseTest, OpenRefusesWhatIsNoPackage) {
  // These are three broken inputs: plain text, zero bytes, and the first third of a real package
  // (a 3000-byte package gives 1000 bytes), so a cut-off file must be refused as well as a wrong
  // one.
  testing::WriteFile(Host("C:\\setup\\text.msi"), "this is not a package");
  testing::WriteFile(Host("C:\\setup\\empty.msi"), "");
  std::string whole = testing::ReadFile(testing::PackageSource("machine"));
  testing::WriteFile(Host("C:\\setup\\cut.msi"), whole.substr(0, whole.size() / 3));
  // A path that does not exist and the C:\setup folder itself must fail in the same way.
  for (const char* path : {"C:\\setup\\missing.msi", "C:\\setup\\text.msi", "C:\\setup\\empty.msi", "C:\\setup\\cut.msi", "C:\\setup"}) {
    // db starts at 123 so the check below proves that a failed open sets the out-handle to 0
    // instead of leaving it alone.
    MSIHANDLE db = 123;
    EXPECT_EQ(MsiOpenDatabase(root->files(), path, MSIDBOPEN_READONLY, &db), ERROR_OPEN_FAILED) << path;
    EXPECT_EQ(db, 0u) << path;
  }
  MSIHANDLE db = 0;
  // The mode value 9 is refused with ERROR_INVALID_PARAMETER even though the package is a valid
  // one.
  EXPECT_EQ(MsiOpenDatabase(root->files(), Package("machine"), 9, &db), ERROR_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, ChangesLandOnCommitOnly) {
  std::string pkg = Package("machine");
  {
    PMSIHANDLE db;
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_TRANSACT, &db), ERROR_SUCCESS);
    // The value holds an apostrophe and double quotes, and as a bound text it needs no escaping;
    // the final read-back checks it byte for byte.
    ASSERT_EQ(Exec(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", {"it's \"quoted\"", "GREETING"}), ERROR_SUCCESS);
    // A CRLF inside the value checks that line breaks survive storage.
    ASSERT_EQ(Exec(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"NEWPROP", "line1\r\nline2"}), ERROR_SUCCESS);
    // The insert of an existing key fails and changes nothing.
    EXPECT_NE(Exec(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"GREETING", "dup"}), ERROR_SUCCESS);
  }  // closed without commit
  {
    PMSIHANDLE db;
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
    // The transacted handle closed without a commit, so GREETING still holds its packaged value.
    EXPECT_EQ(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'GREETING'"), std::vector<std::string>{"hello"});
  }
  {
    PMSIHANDLE db;
    // The same two edits are repeated through a DIRECT handle, and this time they are committed.
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_DIRECT, &db), ERROR_SUCCESS);
    ASSERT_EQ(Exec(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", {"it's \"quoted\"", "GREETING"}), ERROR_SUCCESS);
    ASSERT_EQ(Exec(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"NEWPROP", "line1\r\nline2"}), ERROR_SUCCESS);
    ASSERT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
    // A second commit of the same handle writes the later change too.
    ASSERT_EQ(Exec(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", {"again", "ProductLanguage"}), ERROR_SUCCESS);
    ASSERT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
  }
  PMSIHANDLE db;
  ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  EXPECT_EQ(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'GREETING'"), std::vector<std::string>{"it's \"quoted\""});
  EXPECT_EQ(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'NEWPROP'"), std::vector<std::string>{"line1\r\nline2"});
  EXPECT_EQ(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductLanguage'"), std::vector<std::string>{"again"});
  // The cabinet stream survives the rewrite.
  EXPECT_EQ(Column(db, "SELECT `Name` FROM `_Streams` WHERE `Name` = 'app.cab'"), std::vector<std::string>{"app.cab"});
  // Committing leaves no file beside the package whose name is the package path with .commit
  // added.
  EXPECT_FALSE(std::filesystem::exists(Host(pkg).string() + ".commit"));
}

TEST_F(DatabaseTest, ViewModifyChangesTheFetchedRow) {
  std::string pkg = Package("machine");
  {
    PMSIHANDLE db;
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_DIRECT, &db), ERROR_SUCCESS);
    PMSIHANDLE view;
    ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT `Attributes` FROM `Component`", &view), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(view, 0), ERROR_SUCCESS);
    int rows = 0;
    while (true) {
      PMSIHANDLE rec;
      if (MsiViewFetch(view, &rec) != ERROR_SUCCESS) break;
      // Each row's Attributes gets bit 0x100; the final check expects 256 for all four rows, so
      // each row starts at 0 (0 | 0x100 = 256).
      ASSERT_EQ(MsiRecordSetInteger(rec, 1, MsiRecordGetInteger(rec, 1) | 0x100), ERROR_SUCCESS);
      // The update writes the changed record back to the row it was fetched from.
      ASSERT_EQ(MsiViewModify(view, MSIMODIFY_UPDATE, rec), ERROR_SUCCESS);
      ++rows;
    }
    EXPECT_EQ(rows, 4);
    // A record that was not fetched from the view names no row.
    PMSIHANDLE loose = MsiCreateRecord(1);
    EXPECT_EQ(MsiViewModify(view, MSIMODIFY_UPDATE, loose), ERROR_FUNCTION_FAILED);
    ASSERT_EQ(MsiViewClose(view), ERROR_SUCCESS);

    PMSIHANDLE del;
    ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'GREETING'", &del), ERROR_SUCCESS);
    ASSERT_EQ(MsiViewExecute(del, 0), ERROR_SUCCESS);
    PMSIHANDLE rec;
    ASSERT_EQ(MsiViewFetch(del, &rec), ERROR_SUCCESS);
    // This deletes the fetched GREETING row, so after the commit a query for it returns no rows.
    ASSERT_EQ(MsiViewModify(del, MSIMODIFY_DELETE, rec), ERROR_SUCCESS);
    ASSERT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
  }
  PMSIHANDLE db;
  ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  // Column reads field 1 as a string, so each integer 256 comes back as the text "256".
  EXPECT_EQ(Column(db, "SELECT `Attributes` FROM `Component`"), (std::vector<std::string>{"256", "256", "256", "256"}));
  EXPECT_TRUE(Column(db, "SELECT `Value` FROM `Property` WHERE `Property` = 'GREETING'").empty());
}

TEST_F(DatabaseTest, RecordsHoldTextsIntegersAndNulls) {
  // A new record of three fields has valid indexes 1 to 3, and they all start null; index 4 is
  // refused below.
  PMSIHANDLE rec = MsiCreateRecord(3);
  EXPECT_EQ(MsiRecordGetFieldCount(rec), 3u);
  EXPECT_TRUE(MsiRecordIsNull(rec, 1));
  EXPECT_EQ(MsiRecordGetInteger(rec, 1), MSI_NULL_INTEGER);
  EXPECT_EQ(MsiRecordSetInteger(rec, 1, -42), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordSetString(rec, 2, "text"), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordGetInteger(rec, 1), -42);
  // An integer field also reads as its decimal text, so -42 becomes "-42".
  EXPECT_EQ(MsiRecordGetString(rec, 1), "-42");
  EXPECT_EQ(MsiRecordGetString(rec, 2), "text");
  // A field that was never set reads as an empty string.
  EXPECT_EQ(MsiRecordGetString(rec, 3), "");
  EXPECT_EQ(MsiRecordSetString(rec, 4, "x"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MsiRecordClearData(rec), ERROR_SUCCESS);
  EXPECT_TRUE(MsiRecordIsNull(rec, 2));
  // h is raw so the test can close it itself, then show that a second close and any later use both
  // report ERROR_INVALID_HANDLE.
  MSIHANDLE h = MsiCreateRecord(1);
  EXPECT_EQ(MsiCloseHandle(h), ERROR_SUCCESS);
  EXPECT_EQ(MsiCloseHandle(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MsiRecordSetString(h, 1, "x"), ERROR_INVALID_HANDLE);
}

TEST_F(DatabaseTest, SummaryInformationReadsAndPersists) {
  std::string pkg = Package("machine");
  {
    PMSIHANDLE db;
    ASSERT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_DIRECT, &db), ERROR_SUCCESS);
    PMSIHANDLE si;
    // Opened through a DIRECT database handle with 1 as the third argument, the summary
    // information takes changes; the path-opened one below uses 0 and refuses to persist.
    ASSERT_EQ(MsiGetSummaryInformation(db, {}, 1, &si), ERROR_SUCCESS);
    uint32_t type = 0;
    int iv = 0;
    uint64_t tv = 0;
    std::string text;
    ASSERT_EQ(MsiSummaryInfoGetProperty(si, PID_TEMPLATE, &type, &iv, &tv, text), ERROR_SUCCESS);
    EXPECT_EQ(type, VT_LPSTR);
    EXPECT_EQ(text, "Intel;1033");
    ASSERT_EQ(MsiSummaryInfoGetProperty(si, PID_REVNUMBER, &type, &iv, &tv, text), ERROR_SUCCESS);
    // 38 characters is the length of a braced GUID such as kMachineCode.
    EXPECT_EQ(text.size(), 38u);
    ASSERT_EQ(MsiSummaryInfoGetProperty(si, PID_WORDCOUNT, &type, &iv, &tv, text), ERROR_SUCCESS);
    EXPECT_EQ(type, VT_I4);
    // An integer property comes back in iv, not in text or tv.
    EXPECT_EQ(iv, 2);
    EXPECT_EQ(MsiSummaryInfoSetProperty(si, PID_TEMPLATE, VT_LPSTR, 0, 0, "x64;1033"), ERROR_SUCCESS);
    // Integer properties pass their value in the fourth argument and leave the text empty.
    EXPECT_EQ(MsiSummaryInfoSetProperty(si, PID_WORDCOUNT, VT_I4, 8, 0, {}), ERROR_SUCCESS);
    // Persist writes the summary information into the database, and the commit then writes the
    // database file.
    ASSERT_EQ(MsiSummaryInfoPersist(si), ERROR_SUCCESS);
    ASSERT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
  }
  // Opened from the path, read-only.
  PMSIHANDLE si;
  ASSERT_EQ(MsiGetSummaryInformation(root->files(), pkg, 0, &si), ERROR_SUCCESS);
  uint32_t type = 0;
  int iv = 0;
  uint64_t tv = 0;
  std::string text;
  ASSERT_EQ(MsiSummaryInfoGetProperty(si, PID_TEMPLATE, &type, &iv, &tv, text), ERROR_SUCCESS);
  // Both edits made it into the file, so they read back through an open from the path.
  EXPECT_EQ(text, "x64;1033");
  ASSERT_EQ(MsiSummaryInfoGetProperty(si, PID_WORDCOUNT, &type, &iv, &tv, text), ERROR_SUCCESS);
  EXPECT_EQ(iv, 8);
  EXPECT_EQ(MsiSummaryInfoPersist(si), ERROR_FUNCTION_FAILED);
  PMSIHANDLE none;
  // A missing file gives ERROR_INSTALL_PACKAGE_OPEN_FAILED here, not the ERROR_OPEN_FAILED that
  // MsiOpenDatabase returns.
  EXPECT_EQ(MsiGetSummaryInformation(root->files(), "C:\\setup\\missing.msi", 0, &none), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
}

TEST_F(DatabaseTest, StreamsReadWhole) {
  std::string pkg = Package("machine");
  // ReadStream returns the whole stream, or "" when the package cannot be opened or has no stream
  // of that name.
  std::string data = ReadStream(pkg, "app.cab");
  ASSERT_GT(data.size(), 4u);
  // Every cabinet file starts with the signature "MSCF".
  EXPECT_EQ(data.substr(0, 4), "MSCF");
  PMSIHANDLE rec = MsiCreateRecord(1);
  MsiRecordSetString(rec, 1, "text");
  // A field that holds text rather than a stream is refused with ERROR_DATATYPE_MISMATCH.
  EXPECT_EQ(MsiRecordReadStream(rec, 1, data), ERROR_DATATYPE_MISMATCH);
}

}  // namespace
}  // namespace wyx::msi
