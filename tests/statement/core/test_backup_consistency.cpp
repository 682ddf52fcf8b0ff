// Backups beside another program that writes to the database, a writer killed in the middle of
// a transaction, restores onto a link and the sweep of temporary copies left by killed runs.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "statement/core/backup.h"
#include "tests/statement/core/fixture.h"

namespace vtmtest {
namespace {

constexpr std::int64_t kPairSum = 1000 * kMoneyScale;

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The two balances of the pair in a database file, read without writing to it.
struct PairState {
  bool Read = false;
  std::int64_t A = 0, B = 0;
  std::int64_t Sum() const { return A + B; }
};

PairState ReadPair(const std::string& path, std::int64_t rowA, std::int64_t rowB) {
  PairState s;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT (SELECT Balance FROM Cash WHERE rowid = ?), (SELECT Balance FROM Cash WHERE rowid = ?)",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, rowA);
    sqlite3_bind_int64(st, 2, rowB);
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      s.Read = true;
      s.A = sqlite3_column_int64(st, 0);
      s.B = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return s;
}

void ChildExec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
}

// A statement whose two cash rows always sum to kPairSum, with enough rows between them that
// they lie on pages far apart.
class PairDb : public StatementDb {
 protected:
  void SetUp() override {
    StatementDb::SetUp();
    id_ = AddClient("Pair");
    AddRow("Cash", id_, {{"Balance", "600"}});
    rowA_ = dm_.db1.LastInsertRowId();
    const std::string filler(700, 'f');
    {
      Database::Transaction tx(dm_.db1);
      for (int i = 0; i < 120; ++i) {
        Statement& st = dm_.db1.Prepare("INSERT INTO \"Cash\" (\"ClientId\", \"Bank\", \"Balance\") VALUES (?, ?, 0)");
        st.Bind(1, id_);
        st.Bind(2, filler + std::to_string(i));
        st.Step();
      }
      tx.Commit();
    }
    AddRow("Cash", id_, {{"Balance", "400"}});
    rowB_ = dm_.db1.LastInsertRowId();
    DisconnectDatabase(dm_);  // the writers are other processes
    fs::create_directory(folder_);
    ASSERT_EQ(ReadPair(path_, rowA_, rowB_).Sum(), kPairSum);
  }
  void TearDown() override {
    if (writer_ > 0) {
      ::kill(writer_, SIGKILL);
      ::waitpid(writer_, nullptr, 0);
    }
  }

  // Another program that moves money from A to B and back in transactions, until killed. Each
  // transaction also rewrites the rows between, so a transaction spans many pages.
  void StartWriter() {
    writer_ = ::fork();
    ASSERT_GE(writer_, 0);
    if (writer_ > 0) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(3);
    sqlite3_busy_timeout(db, 10000);
    for (std::int64_t k = 1;; ++k) {
      std::int64_t amount = (k % 7 - 3) * kMoneyScale;
      std::string sql = "BEGIN IMMEDIATE; UPDATE Cash SET Balance = Balance - " + std::to_string(amount) +
                        " WHERE rowid = " + std::to_string(rowA_) + "; UPDATE Cash SET Bank = Bank || '' WHERE rowid > " +
                        std::to_string(rowA_) + " AND rowid < " + std::to_string(rowB_) +
                        "; UPDATE Cash SET Balance = Balance + " + std::to_string(amount) + " WHERE rowid = " +
                        std::to_string(rowB_) + "; COMMIT;";
      ChildExec(db, sql.c_str());
      ::usleep(3000);  // as a program does between its saves, so readers get their turn
    }
  }

  std::string id_;
  std::int64_t rowA_ = 0, rowB_ = 0;
  pid_t writer_ = -1;
  std::string folder_ = (dir_ / "backups").string();
};

TEST_F(PairDb, EveryBackupBesideAWriterHoldsWholeTransactions) {
  StartWriter();
  // The writer is at work before the first backup.
  for (int i = 0; i < 500 && ReadPair(path_, rowA_, rowB_).A == 600 * kMoneyScale; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::set<std::int64_t> seen;
  for (int i = 0; i < 40; ++i) {
    CopyOutcome b = BackupDatabaseFile(path_, folder_);
    ASSERT_TRUE(b.Ok) << i << ": " << b.Detail;
    const std::string backup = BackupFilePath(folder_);
    PairState s = ReadPair(backup, rowA_, rowB_);
    ASSERT_TRUE(s.Read) << i;
    EXPECT_EQ(s.Sum(), kPairSum) << "backup " << i << " holds half a transaction";
    EXPECT_EQ(CheckStatementDatabase(backup), "") << i;
    EXPECT_FALSE(fs::exists(backup + "-journal")) << i;
    seen.insert(s.A);
  }
  EXPECT_GT(seen.size(), 1u) << "the writer changed the pair while the backups ran";
  // Killed wherever it was: the next backup is whole too.
  ::kill(writer_, SIGKILL);
  ::waitpid(writer_, nullptr, 0);
  writer_ = -1;
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  EXPECT_EQ(ReadPair(BackupFilePath(folder_), rowA_, rowB_).Sum(), kPairSum);
}

// A writer killed after part of its transaction reached the file leaves a hot journal: a copy of
// the bytes alone is torn, the backup rolls the journal back first.
TEST_F(PairDb, BackupRollsBackTheJournalOfAKilledWriter) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(3);
    ChildExec(db, "PRAGMA cache_size = 10");
    ChildExec(db, ("BEGIN IMMEDIATE; UPDATE Cash SET Balance = Balance - 1000000 WHERE rowid = " +
                   std::to_string(rowA_) + "; UPDATE Cash SET Bank = Bank || 'x' WHERE rowid > " +
                   std::to_string(rowA_) + " AND rowid < " + std::to_string(rowB_) + ";")
                      .c_str());
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(path_ + "-journal"));
  const std::string torn = (dir_ / "torn.ABS").string();
  fs::copy_file(path_, torn);
  ASSERT_NE(ReadPair(torn, rowA_, rowB_).Sum(), kPairSum) << "the fixture leaves half a transaction in the file";

  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  EXPECT_EQ(ReadPair(BackupFilePath(folder_), rowA_, rowB_).Sum(), kPairSum);
  EXPECT_FALSE(fs::exists(BackupFilePath(folder_) + "-journal"));
}

TEST_F(PairDb, RestoreRefusesABackupWithAnUnfinishedTransactionBesideIt) {
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  const std::string backup = BackupFilePath(folder_);
  std::ifstream in(path_, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* suffix : {"-journal", "-wal"}) {
    WriteAll(backup + suffix, std::string(2048, '\x07'));
    CopyOutcome r = RestoreDatabaseFile(folder_, path_);
    EXPECT_FALSE(r.Ok) << suffix;
    EXPECT_NE(r.Detail.find("unfinished transaction"), std::string::npos) << r.Detail;
    std::ifstream again(path_, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    fs::remove(backup + suffix);
  }
  EXPECT_TRUE(RestoreDatabaseFile(folder_, path_).Ok);
}

// ---- restore onto a link -----------------------------------------------------------------------

using RestoreLink = PairDb;

TEST_F(RestoreLink, RestoreWritesWhereTheLinkPointsAndKeepsTheLink) {
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);  // the pair as it is: 600 and 400
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_exec(db, "UPDATE Cash SET Balance = 0", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ::chmod(path_.c_str(), 0640);
  fs::create_directory(dir_ / "elsewhere");
  const fs::path link = dir_ / "elsewhere" / "vtm.ABS";
  fs::create_symlink(path_, link);
  CopyOutcome r = RestoreDatabaseFile(folder_, link.string());
  ASSERT_TRUE(r.Ok) << r.Detail;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path(path_));
  EXPECT_EQ(ReadPair(path_, rowA_, rowB_).A, 600 * kMoneyScale);
  EXPECT_EQ(ReadPair(path_, rowA_, rowB_).Sum(), kPairSum);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary copy is left in either folder.
  for (const auto& e : fs::directory_iterator(dir_ / "elsewhere")) EXPECT_EQ(e.path().filename(), "vtm.ABS");
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().rfind(".vtm.ABS.", 0), std::string::npos) << e.path();
}

TEST_F(RestoreLink, ALinkToNothingIsRefusedAndStays) {
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  const fs::path link = dir_ / "dangling.ABS";
  fs::create_symlink(dir_ / "gone" / "vtm.ABS", link);
  CopyOutcome r = RestoreDatabaseFile(folder_, link.string());
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Detail.find("does not exist"), std::string::npos) << r.Detail;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// ---- temporary copies of killed runs -----------------------------------------------------------

using StaleTemporaries = PairDb;

TEST_F(StaleTemporaries, TheNextRunRemovesOnlyTheCopiesOfRunsThatAreGone) {
  const fs::path f = folder_;
  std::ifstream in(path_, std::ios::binary);
  const std::string database((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteAll(f / ".vtm.ABS.a1B2c3", "");                             // killed before the copy began
  WriteAll(f / ".vtm.ABS.Zq9x0P", database.substr(0, 8192));       // killed in the middle of it
  WriteAll(f / ".vtm.ABS.notes1", "my own notes, not a database");  // the pattern, but a user's file
  WriteAll(f / ".vtm.ABS.old", "");                                 // not the pattern
  WriteAll(f / ".vtm.ABS.a1B2c3d", "");
  WriteAll(f / "vtm.ABS.a1B2c3", "");
  fs::create_symlink(path_, f / ".vtm.ABS.link00");  // a link is never followed or removed

  // A run still at work holds its copy locked; it says so once the lock is taken, since a copy
  // that exists but is not locked yet looks like a killed run's.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t busy = ::fork();
  ASSERT_GE(busy, 0);
  if (busy == 0) {
    ::close(ready[0]);
    int fd = ::open((f / ".vtm.ABS.busy00").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(3);
    if (::write(ready[1], "L", 1) != 1) _exit(4);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  char locked = 0;
  const ssize_t got = ::read(ready[0], &locked, 1);
  ::close(ready[0]);
  ASSERT_EQ(got, 1) << "the busy run could not lock its copy";

  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(f)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"vtm.ABS", ".vtm.ABS.notes1", ".vtm.ABS.old", ".vtm.ABS.a1B2c3d",
                                          "vtm.ABS.a1B2c3", ".vtm.ABS.link00", ".vtm.ABS.busy00"}));
  EXPECT_TRUE(fs::exists(path_));

  // Once that run is killed, its copy goes at the next backup or restore.
  ::kill(busy, SIGKILL);
  ::waitpid(busy, nullptr, 0);
  ASSERT_TRUE(RestoreDatabaseFile(folder_, path_).Ok);  // sweeps the database's folder
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  EXPECT_FALSE(fs::exists(f / ".vtm.ABS.busy00"));
  EXPECT_TRUE(fs::exists(f / ".vtm.ABS.notes1"));
}

TEST_F(StaleTemporaries, RestoreSweepsTheDatabaseFolder) {
  ASSERT_TRUE(BackupDatabaseFile(path_, folder_).Ok);
  WriteAll(dir_ / ".vtm.ABS.k1ll3d", std::string("SQLite format 3\0rest", 20));
  ASSERT_TRUE(RestoreDatabaseFile(folder_, path_).Ok);
  EXPECT_FALSE(fs::exists(dir_ / ".vtm.ABS.k1ll3d"));
}

}  // namespace
}  // namespace vtmtest
