// Backup and restore of the database file: round trip, replacement, refusals that leave
// everything as it was, the stale journal, links, and stale temporary copies.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "statement/core/backup.h"
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "fixture.h"

namespace vtmtest {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the iterator range is empty.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a longer earlier file leaves no tail behind.
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every row of every table, in rowid order: what a database holds, whatever its page layout.
std::string Contents(const std::string& path) {
  // SQLite may hand back a handle even when opening fails, so it is closed on both paths.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "<cannot open>";
  }
  std::vector<std::string> tables;
  std::string out;
  sqlite3_stmt* st = nullptr;
  // Schema lines come first, sorted by name. Only entries whose SQL starts with CREATE TABLE get
  // their rows listed, so an index shows up in the schema part alone.
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master ORDER BY name", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ":" + (sql ? sql : "") + "\n";
    if (sql && std::string(sql).rfind("CREATE TABLE", 0) == 0)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  for (const auto& t : tables) {
    // Ordering by rowid makes two files with the same rows give the same text, whatever their page
    // layout.
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\" ORDER BY rowid").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      out += t + ":";
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        // A NULL is written as "<null>" so that it differs from an empty text value.
        out += std::string("|") + (v ? reinterpret_cast<const char*>(v) : "<null>");
      }
      out += "\n";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Only the files a test expects: no temporary copy is ever left behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
  // The names are sorted so a test can compare them with a fixed vector, whatever order the
  // directory returns them in.
  std::sort(n.begin(), n.end());
  return n;
}

class BackupTest : public StatementDb {
 protected:
  // The fixture adds one client and then disconnects, so the database file is closed before any
  // backup or restore touches it.
  void SetUp() override {
    StatementDb::SetUp();
    AddClient("Okafor");
    DisconnectDatabase(dm_);
    fs::create_directory(folder_);
  }
  // dir_ belongs to the base class and is built first, so this path can use it.
  std::string folder_ = (dir_ / "backups").string();
};

TEST_F(BackupTest, BackupThenRestoreGivesBackTheSameContents) {
  std::string original = Contents(path_);
  CopyOutcome b = BackupDatabaseFile(path_, folder_);
  ASSERT_TRUE(b.Ok) << b.Detail;
  // BackupFilePath names the copy inside the folder. The later Names check shows it is vtm.ABS.
  EXPECT_EQ(Contents(BackupFilePath(folder_)), original);
  EXPECT_EQ(CheckStatementDatabase(BackupFilePath(folder_)), "");

  ASSERT_TRUE(ConnectDatabaseAt(dm_, path_));
  AddClient("Later");
  DisconnectDatabase(dm_);
  // The change must show in the contents, or a restore that did nothing would also pass.
  ASSERT_NE(Contents(path_), original);

  CopyOutcome r = RestoreDatabaseFile(folder_, path_);
  ASSERT_TRUE(r.Ok) << r.Detail;
  EXPECT_EQ(Contents(path_), original);
  // Neither folder may keep a temporary copy after a round trip.
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"vtm.ABS"});
  EXPECT_EQ(Names(dir_.str()), (std::vector<std::string>{"backups", "vtm.ABS"}));
  ASSERT_TRUE(ConnectDatabaseAt(dm_, path_));
  EXPECT_EQ(CountRows("Client"), 1);
}

TEST_F(BackupTest, BackupIsPrivateAndReplacesAnOlderOne) {
  // The older backup is readable by others. After the new backup it must be mode 0600, and the
  // trailing slash on the folder must make no difference.
  WriteAll(BackupFilePath(folder_), "an older backup");
  ::chmod(BackupFilePath(folder_).c_str(), 0644);
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_ + "/").Ok);
  EXPECT_EQ(Contents(BackupFilePath(folder_)), Contents(path_));
  struct stat st {};
  ASSERT_EQ(::stat(BackupFilePath(folder_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BackupTest, BackupFailuresLeaveNothingBehind) {
  WriteAll(dir_ / "afile", "x");
  struct Case {
    std::string database, folder;
  } cases[] = {
      {path_, (dir_ / "missing").string()},
      {path_, (dir_ / "afile").string()},
      {(dir_ / "nodb.ABS").string(), folder_},
      {"", folder_},
      {path_, ""},
      {path_, dir_.str()},  // the database's own folder: the backup would be the file itself
  };
  // Every case must fail with a reason given.
  for (const Case& c : cases) {
    CopyOutcome r = BackupDatabaseFile(c.database, c.folder);
    EXPECT_FALSE(r.Ok) << c.database << " -> " << c.folder;
    EXPECT_FALSE(r.Detail.empty());
  }
  // A failed backup creates nothing, neither in the backups folder nor beside the database.
  EXPECT_TRUE(Names(folder_).empty());
  EXPECT_EQ(Names(dir_.str()), (std::vector<std::string>{"afile", "backups", "vtm.ABS"}));
}

// Every source that is no sound statement database is refused and the database file stays.
TEST_F(BackupTest, RestoreRefusesWhatIsNoStatementDatabase) {
  // The database bytes are captured once. Each case rebuilds the backup, and after the refused
  // restore the database must still be byte for byte the same.
  std::string good = ReadAll(path_);
  std::string backup = BackupFilePath(folder_);
  auto otherSqlite = [&] {
    fs::remove(backup);
    sqlite3* db = nullptr;
    sqlite3_open(backup.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  auto missingTable = [&] {
    WriteAll(backup, good);
    sqlite3* db = nullptr;
    sqlite3_open(backup.c_str(), &db);
    // This leaves a readable SQLite file that lacks one table the statement schema has.
    sqlite3_exec(db, "DROP TABLE \"Legal\"", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  auto damaged = [&] {
    std::string bytes = good;
    // Bytes 4096 up to 12288 are overwritten and the start of the file is kept. The file still
    // opens but its contents are broken.
    for (size_t i = 4096; i < bytes.size() && i < 4096 * 3; ++i) bytes[i] = '\x5a';
    WriteAll(backup, bytes);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"text", [&] { WriteAll(backup, "not a database at all, just some words"); }},
      {"empty", [&] { WriteAll(backup, ""); }},
      {"truncated", [&] { WriteAll(backup, good.substr(0, good.size() / 2)); }},
      {"other sqlite", otherSqlite},
      {"missing table", missingTable},
      {"damaged", damaged},
      {"none", [&] { fs::remove(backup); }},
  };
  for (const Case& c : cases) {
    c.make();
    CopyOutcome r = RestoreDatabaseFile(folder_, path_);
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_FALSE(r.Detail.empty()) << c.name;
    EXPECT_EQ(ReadAll(path_), good) << c.name;
    EXPECT_EQ(Names(dir_.str()), (std::vector<std::string>{"backups", "vtm.ABS"})) << c.name;
  }
}

TEST_F(BackupTest, RestoreRefusesTheDatabaseItselfAsSource) {
  std::string good = ReadAll(path_);
  // The source folder here is the database's own folder, so the backup path and the database are
  // the same file.
  CopyOutcome r = RestoreDatabaseFile(dir_.str(), path_);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Detail.find("database file itself"), std::string::npos) << r.Detail;
  EXPECT_EQ(ReadAll(path_), good);
}

TEST_F(BackupTest, RestoreRemovesAStaleJournalAndKeepsTheFileMode) {
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  ::chmod(path_.c_str(), 0640);
  // A leftover journal must be gone after the restore. The 0640 mode set above must survive the
  // file being replaced.
  WriteAll(path_ + "-journal", std::string(1024, '\x01'));
  ASSERT_TRUE(RestoreDatabaseFile(folder_, path_).Ok);
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(CheckStatementDatabase(path_), "");
}

int Status(const std::string& cmd) {
  // Standard error is dropped. The result is the exit code, or -1 when the shell did not exit
  // normally.
  int rc = std::system((cmd + " 2>/dev/null").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(BackupTest, VtmdevBackupAndRestoreExitZeroOnlyOnSuccess) {
  const std::string vtmdev = std::string(WYX_BUILD_DIR) + "/apps/vtmdev/vtmdev";
  // The paths are single-quoted so the shell passes each one as a single argument.
  const std::string db = "'" + path_ + "'", folder = "'" + folder_ + "'";
  std::string original = Contents(path_);
  EXPECT_EQ(Status(vtmdev + " backup " + db + " " + folder), 0);
  EXPECT_EQ(Contents(BackupFilePath(folder_)), original);
  EXPECT_EQ(Status(vtmdev + " restore " + db + " " + folder), 0);
  EXPECT_EQ(Contents(path_), original);

  std::string bytes = ReadAll(path_);
  WriteAll(BackupFilePath(folder_), "not a database");
  // A refused restore exits with 2 and leaves the database bytes as they were.
  EXPECT_EQ(Status(vtmdev + " restore " + db + " " + folder), 2);
  EXPECT_EQ(ReadAll(path_), bytes);
  EXPECT_EQ(Status(vtmdev + " backup " + db + " '" + (dir_ / "missing").string() + "'"), 2);
  // A missing folder argument is also refused with 2.
  EXPECT_EQ(Status(vtmdev + " backup " + db), 2);
}

}  // namespace
}  // namespace vtmtest
