// The media threads' work and the tree and file routines under them: MoveFolderTree replacing
// files and building new trees whole, CacheCopyFile, the web block extraction with its offline
// file triples, and the copy of the offline and merge-module trees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/exec/services/media_threads.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/support/media_files.h"
#include "media_fixture.h"

namespace wyx::exec::testing {
namespace {

namespace fs = std::filesystem;

// TempLeftovers lists the names under C:\Temp; the error_code form yields an empty list when that
// folder does not exist.
class MediaThreadsTest : public MediaTest {
 protected:
  std::vector<std::string> TempLeftovers() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Host("C:\\Temp"), ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // Created on first use and then reused, so every run in one test reports into the same job.
  WorkerJob& Job() {
    if (!job_) job_ = std::make_unique<WorkerJob>(Vars());
    return *job_;
  }
  std::unique_ptr<WorkerJob> job_;
};

// --- MoveFolderTree ---

TEST_F(MediaThreadsTest, MoveFolderTreeIntoANewFolderMovesTheWholeTree) {
  WriteWin("C:\\src\\a.txt", "a");
  WriteWin("C:\\src\\sub\\b.txt", "b");
  // The final true moves the tree: the destination and its parent are created and the source is
  // removed.
  ASSERT_TRUE(support::MoveFolderTree(M(), "C:\\src", "C:\\dst\\tree", true));
  EXPECT_EQ(ReadWin("C:\\dst\\tree\\a.txt"), "a");
  EXPECT_EQ(ReadWin("C:\\dst\\tree\\sub\\b.txt"), "b");
  EXPECT_FALSE(Exists("C:\\src"));
}

// The target a.txt is made read-only (0444) and is still replaced, while other.txt, absent from
// the source, stays. Both paths end in a backslash here.
TEST_F(MediaThreadsTest, MoveFolderTreeReplacesReadOnlyTargetsAndKeepsOtherFiles) {
  WriteWin("C:\\src\\a.txt", "new");
  WriteWin("C:\\dst\\a.txt", "old");
  WriteWin("C:\\dst\\other.txt", "other");
  ::chmod(Host("C:\\dst\\a.txt").c_str(), 0444);
  ASSERT_TRUE(support::MoveFolderTree(M(), "C:\\src\\", "C:\\dst\\", true));
  EXPECT_EQ(ReadWin("C:\\dst\\a.txt"), "new");
  EXPECT_EQ(ReadWin("C:\\dst\\other.txt"), "other");
  EXPECT_FALSE(Exists("C:\\src"));
}

TEST_F(MediaThreadsTest, MoveFolderTreeCopyLeavesTheSource) {
  WriteWin("C:\\src\\sub\\b.txt", "b");
  // With false the tree is copied, and the source keeps its files.
  ASSERT_TRUE(support::MoveFolderTree(M(), "C:\\src", "C:\\copy", false));
  EXPECT_EQ(ReadWin("C:\\copy\\sub\\b.txt"), "b");
  EXPECT_EQ(ReadWin("C:\\src\\sub\\b.txt"), "b");
}

// A root user reads any file, so the unreadable case runs only for other users; a pipe fails for
// everyone. Both destinations are tried, and even the readable a.txt is neither moved nor copied.
TEST_F(MediaThreadsTest, MoveFolderTreeWithASourceFileItCannotReadTouchesNothing) {
  // A file without read permission (not for root, who reads everything) and a pipe.
  std::vector<std::string> kinds{"pipe"};
  if (::geteuid() != 0) kinds.push_back("unreadable");
  for (const std::string& kind : kinds) {
    fs::remove_all(Host("C:\\src"));
    fs::remove_all(Host("C:\\existing"));
    WriteWin("C:\\src\\a.txt", "a");
    if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(Host("C:\\src\\z.txt").c_str(), 0644), 0);
    } else {
      WriteWin("C:\\src\\z.txt", "z");
      ::chmod(Host("C:\\src\\z.txt").c_str(), 0);
    }
    WriteWin("C:\\existing\\keep.txt", "k");
    for (const char* destination : {"C:\\fresh", "C:\\existing"}) {
      EXPECT_FALSE(support::MoveFolderTree(M(), "C:\\src", destination, true)) << kind << destination;
      EXPECT_EQ(ReadWin("C:\\src\\a.txt"), "a") << kind;
      // symlink_status checks the entry itself, so a pipe counts as present without being opened.
      EXPECT_TRUE(fs::exists(fs::symlink_status(Host("C:\\src\\z.txt")))) << kind;
    }
    EXPECT_FALSE(Exists("C:\\fresh")) << kind;
    EXPECT_FALSE(Exists("C:\\existing\\a.txt")) << kind;
  }
}

// --- CacheCopyFile ---

TEST_F(MediaThreadsTest, CacheCopyFileCopiesOnlyWhenTheSizesDiffer) {
  // The second write keeps the size at 5 bytes, so the copy is skipped and "abcde" remains. A
  // destination without a drive part returns false.
  WriteWin("C:\\s\\block.7zip", "12345");
  ASSERT_TRUE(support::CacheCopyFile(M(), "C:\\s\\block.7zip", "C:\\keep\\web\\block.7zip", false));
  EXPECT_EQ(ReadWin("C:\\keep\\web\\block.7zip"), "12345");
  WriteWin("C:\\keep\\web\\block.7zip", "abcde");  // the same size: left alone
  support::CacheCopyFile(M(), "C:\\s\\block.7zip", "C:\\keep\\web\\block.7zip", false);
  EXPECT_EQ(ReadWin("C:\\keep\\web\\block.7zip"), "abcde");
  // No drive part: nothing at all.
  EXPECT_FALSE(support::CacheCopyFile(M(), "C:\\s\\block.7zip", "keep\\block.7zip", false));
}

// --- TExtractMedia ---

class ExtractMediaTest : public MediaThreadsTest {
 protected:
  void SetUp() override {
    MediaThreadsTest::SetUp();
    Make7z("C:\\Cache\\WEB1.7zip",
           {{"WEB1/bin/tool.exe", "tool"}, {"WEB1/doc/readme.txt", "readme"}, {"WEB1/lib/shared.dll", "shared"}});
    job.archive = "C:\\Cache\\WEB1.7zip";
    job.mediaFolder = "C:\\Cache\\";
    job.firstLine = "Extracting Web Media: WEB1";
    job.tempRoot = "C:\\Temp\\";
  }
  ExtractMediaJob job;
};

TEST_F(ExtractMediaTest, TheBlockLandsInTheMediaFolderAndTheDownloadIsDeleted) {
  // Without keepArchive the download is deleted after a successful extraction. The temp folder
  // ends empty and progress ends at 100.
  RunExtractMedia(TheRun(), job, Job(), {});
  ASSERT_TRUE(job.success) << job.error;
  EXPECT_EQ(ReadWin("C:\\Cache\\WEB1\\bin\\tool.exe"), "tool");
  EXPECT_EQ(ReadWin("C:\\Cache\\WEB1\\doc\\readme.txt"), "readme");
  EXPECT_FALSE(Exists("C:\\Cache\\WEB1.7zip"));
  EXPECT_TRUE(TempLeftovers().empty());
  EXPECT_EQ(Var("ZELK_thProgress"), "100");
  EXPECT_EQ(Var("ZELK_thProgressText").rfind("Extracting Web Media: WEB1\r", 0), 0u);
  // The closing line still names a file of the block.
  const std::string last = Var("ZELK_thProgressText").substr(std::string("Extracting Web Media: WEB1\r").size());
  EXPECT_TRUE(last == "tool.exe, 100% complete" || last == "readme.txt, 100% complete" ||
              last == "shared.dll, 100% complete")
      << last;
}

// Entries come in threes: block, file in the block, target folder under the media folder. "web1"
// matches WEB1, so the first target receives the moved file and the second a copy. The OTHER entry
// matches no block and creates nothing.
TEST_F(ExtractMediaTest, OfflineFileTriplesPlaceFilesAndASecondTargetGetsACopy) {
  job.keepArchive = true;
  job.offlineFiles = {"web1", "lib\\shared.dll", "app\\",  //
                      "WEB1", "lib\\shared.dll", "app\\plugins",  //
                      "OTHER", "bin\\tool.exe", "nowhere"};
  RunExtractMedia(TheRun(), job, Job(), {});
  ASSERT_TRUE(job.success) << job.error;
  EXPECT_EQ(ReadWin("C:\\Cache\\app\\shared.dll"), "shared");
  EXPECT_EQ(ReadWin("C:\\Cache\\app\\plugins\\shared.dll"), "shared");
  EXPECT_FALSE(Exists("C:\\Cache\\WEB1\\lib\\shared.dll"));  // moved, not left behind
  EXPECT_EQ(ReadWin("C:\\Cache\\WEB1\\bin\\tool.exe"), "tool");
  EXPECT_FALSE(Exists("C:\\Cache\\nowhere"));
  EXPECT_TRUE(Exists("C:\\Cache\\WEB1.7zip"));  // a kept (local) archive stays
}

// A wrong password sets wrongPassword and leaves the archive and no block folder behind. The same
// job run again with the right password succeeds, and the flag is cleared.
TEST_F(ExtractMediaTest, AWrongPasswordIsFlaggedAndTheArchiveStays) {
  Make7z("C:\\Cache\\WEB1.7zip", {{"WEB1/x.txt", "x"}}, "-pRight -mhe=on");
  job.password = "Wrong";
  RunExtractMedia(TheRun(), job, Job(), {});
  EXPECT_FALSE(job.success);
  EXPECT_TRUE(job.wrongPassword);
  EXPECT_TRUE(Exists("C:\\Cache\\WEB1.7zip"));
  EXPECT_FALSE(Exists("C:\\Cache\\WEB1"));
  EXPECT_TRUE(TempLeftovers().empty());

  job.password = "Right";
  RunExtractMedia(TheRun(), job, Job(), {});
  EXPECT_TRUE(job.success) << job.error;
  EXPECT_FALSE(job.wrongPassword);
  EXPECT_EQ(ReadWin("C:\\Cache\\WEB1\\x.txt"), "x");
}

TEST_F(ExtractMediaTest, ADamagedArchiveFailsWithoutTheWrongPasswordFlagAndLeavesNothing) {
  const std::string whole = ReadWin("C:\\Cache\\WEB1.7zip");
  // Cutting the archive to half its size makes it unreadable; no file is left in place and the
  // archive stays.
  WriteWin("C:\\Cache\\WEB1.7zip", whole.substr(0, whole.size() / 2));
  RunExtractMedia(TheRun(), job, Job(), {});
  EXPECT_FALSE(job.success);
  EXPECT_FALSE(Exists("C:\\Cache\\WEB1\\doc\\readme.txt"));
  EXPECT_TRUE(Exists("C:\\Cache\\WEB1.7zip"));
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ExtractMediaTest, AStopRequestEndsTheExtractionAsAFailure) {
  // A stop already requested makes the run fail before anything is extracted, keeping the archive.
  std::stop_source stop;
  stop.request_stop();
  RunExtractMedia(TheRun(), job, Job(), stop.get_token());
  EXPECT_FALSE(job.success);
  EXPECT_FALSE(Exists("C:\\Cache\\WEB1"));
  EXPECT_TRUE(Exists("C:\\Cache\\WEB1.7zip"));
}

// --- TCopyMedia ---

// Sources the engine extracted into its own support folder are its own to move.
TEST_F(MediaThreadsTest, CopyMediaMovesTheOfflineAndMergeModuleTreesOfItsOwnFolder) {
  WriteWin("C:\\Temp\\wyx1\\data\\offline\\app\\main.exe", "main");
  WriteWin("C:\\Temp\\wyx1\\data\\mergemod\\crt\\msvcr.dll", "crt");
  WriteWin("C:\\Cache\\r\\offline\\app\\main.exe", "already");
  CopyMediaJob job;
  job.source = "C:\\Temp\\wyx1\\data\\";
  job.target = "C:\\Cache\\r\\";
  // The own folder differs from the source only in case and still matches, so both trees count as
  // the engine's own and are moved.
  job.ownFolder = "C:\\TEMP\\WYX1\\";
  RunCopyMedia(TheRun(), job, Job(), {});
  ASSERT_TRUE(job.success);
  EXPECT_EQ(ReadWin("C:\\Cache\\r\\offline\\app\\main.exe"), "already");  // an existing target stays
  EXPECT_EQ(ReadWin("C:\\Cache\\r\\crt\\msvcr.dll"), "crt");             // no "mergemod" level
  EXPECT_FALSE(Exists("C:\\Temp\\wyx1\\data\\mergemod\\crt\\msvcr.dll"));  // moved
  EXPECT_EQ(Var("ZELK_thProgress"), "51");  // the second of two files
}

// The data folder beside a setup is the distributed setup itself: it is copied from, never moved
// out of, so the same folder installs again elsewhere (and a read-only one installs at all).
TEST_F(MediaThreadsTest, CopyMediaLeavesASetupFolderAsItWas) {
  // The three cases are no own folder, another folder, and "C:\Set\", a string prefix of
  // "C:\Setup" that is not its folder. None of them may make the setup folder count as the
  // engine's own.
  struct Case {
    const char* what;
    std::string ownFolder;
  } cases[] = {
      {"no support folder known", ""},
      {"another support folder", "C:\\Temp\\wyx1\\"},
      {"a folder whose name only begins like the setup's", "C:\\Set\\"},
  };
  int n = 0;
  for (const Case& c : cases) {
    WriteWin("C:\\Setup\\data\\offline\\app\\main.exe", "main");
    WriteWin("C:\\Setup\\data\\mergemod\\crt\\msvcr.dll", "crt");
    WriteWin("C:\\Setup\\data\\mergemod\\{E2E0C0DE-1111-4222-8333-444455556666}", "");
    CopyMediaJob job;
    job.source = "C:\\Setup\\data\\";
    // A fresh target each pass, since an existing target file would be kept instead of copied.
    job.target = "C:\\Cache\\" + std::to_string(++n) + "\\";  // a fresh target each time
    job.ownFolder = c.ownFolder;
    RunCopyMedia(TheRun(), job, Job(), {});
    ASSERT_TRUE(job.success) << c.what;
    EXPECT_EQ(ReadWin(job.target + "offline\\app\\main.exe"), "main") << c.what;
    EXPECT_EQ(ReadWin(job.target + "crt\\msvcr.dll"), "crt") << c.what;
    EXPECT_TRUE(Exists(job.target + "{E2E0C0DE-1111-4222-8333-444455556666}")) << c.what;
    EXPECT_EQ(ReadWin("C:\\Setup\\data\\offline\\app\\main.exe"), "main") << c.what;
    EXPECT_EQ(ReadWin("C:\\Setup\\data\\mergemod\\crt\\msvcr.dll"), "crt") << c.what;
    EXPECT_TRUE(Exists("C:\\Setup\\data\\mergemod\\{E2E0C0DE-1111-4222-8333-444455556666}")) << c.what;
  }
}

TEST_F(MediaThreadsTest, CopyMediaKeepsTheSourcesWhenAskedAndFindsTheTreesOneLevelUp) {
  WriteWin("C:\\Setup\\data\\offline\\a.txt", "a");
  CopyMediaJob job;
  // The inner folder holds neither tree, so the trees are taken from its parent. keepSources
  // copies instead of moving.
  job.source = "C:\\Setup\\data\\inner\\";  // holds neither tree: its parent is used
  job.target = "C:\\Cache\\r\\";
  job.keepSources = true;
  RunCopyMedia(TheRun(), job, Job(), {});
  ASSERT_TRUE(job.success);
  EXPECT_EQ(ReadWin("C:\\Cache\\r\\offline\\a.txt"), "a");
  EXPECT_TRUE(Exists("C:\\Setup\\data\\offline\\a.txt"));
}

TEST_F(MediaThreadsTest, CopyMediaStopsBeforeTheNextFile) {
  WriteWin("C:\\Setup\\data\\offline\\a.txt", "a");
  CopyMediaJob job;
  job.source = "C:\\Setup\\data\\";
  job.target = "C:\\Cache\\r\\";
  std::stop_source stop;
  // Stopped before the first file, so nothing reaches the target and the job fails.
  stop.request_stop();
  RunCopyMedia(TheRun(), job, Job(), stop.get_token());
  EXPECT_FALSE(job.success);
  EXPECT_FALSE(Exists("C:\\Cache\\r\\offline\\a.txt"));
}

}  // namespace
}  // namespace wyx::exec::testing
