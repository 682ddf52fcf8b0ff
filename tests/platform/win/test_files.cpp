// The host-file helpers under every writer: whole-file replacement, copies and tree removal.
#include "platform/win/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/win/paths.h"
#include "tests/support/temp_dir.h"

namespace wyx::win {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Nothing but the named entries lies in the folder (no temporary file left behind).
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TrailingBackslash, OneAddedOneRemovedEmptyStaysEmpty) {
  const struct {
    std::string path, with, without;
  } cases[] = {
      {"", "", ""},
      {"C:", "C:\\", "C:"},
      {"C:\\", "C:\\", "C:"},
      {"C:\\Temp", "C:\\Temp\\", "C:\\Temp"},
      {"C:\\Temp\\\\", "C:\\Temp\\\\", "C:\\Temp\\"},  // only one is removed
      {"\\", "\\", ""},
      {"a/", "a/\\", "a/"},  // "/" is not the trailing separator of these texts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.with) << c.path;
    EXPECT_EQ(RemoveBackslash(c.path), c.without) << c.path;
  }
}

// Working folders of killed processes go; those of a live owner, and folders that name no
// owner, stay.
TEST(OwnedFolders, OnlyThoseWhoseOwnerIsGoneAreRemoved) {
  TempDir dir("wyx-owned");
  const std::string parent = dir.path().string();
  const std::string mine = MakeOwnedFolder(parent, "zelk");
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
  WriteFile(fs::path(mine) / "block" / "f.txt", "x");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string made = MakeOwnedFolder(parent, "zelk");
    (void)!::write(pipeFds[1], made.data(), made.size());
    ::_exit(0);  // killed before it could tidy up
  }
  ::close(pipeFds[1]);
  char buf[4096] = {};
  const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0);
  const std::string theirs(buf, static_cast<std::size_t>(n));
  WriteFile(fs::path(theirs) / "big.bin", std::string(1000, 'b'));
  fs::create_directories(parent + "/zelkNOMARK");
  fs::create_directories(parent + "/otherXXXXXX");

  RemoveAbandonedFolders(parent, "zelk");
  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_TRUE(fs::exists(fs::path(mine) / "block" / "f.txt"));
  EXPECT_TRUE(fs::exists(parent + "/zelkNOMARK"));
  EXPECT_TRUE(fs::exists(parent + "/otherXXXXXX"));
}

// Folders that older versions made without a mark go only when nothing suggests anyone's use:
// exactly the pattern, mode 0700, old enough, and no process working in them.
TEST(OwnedFolders, UnmarkedFoldersGoOnlyWhenCertainlyAbandoned) {
  TempDir dir("wyx-unmarked");
  const std::string parent = dir.path().string();
  auto make = [&](const std::string& name, mode_t mode) {
    const fs::path folder = fs::path(parent) / name;
    WriteFile(folder / "data" / "f.bin", "extracted");
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  };
  const struct {
    const char* name;
    mode_t mode;
    bool removed;
  } cases[] = {
      {"zelkAb12Cd", 0700, true},
      {"zelkAb12C3", 0755, false},  // not as mkdtemp makes it
      {"zelkAb12C", 0700, false},   // not the pattern's length
      {"zelkAb12C-", 0700, false},  // not mkdtemp's letters
      {"ZELKAb12Cd", 0700, false},  // another name
  };
  for (const auto& c : cases) make(c.name, c.mode);
  // In use: a file held open here, and another process working inside a folder.
  const fs::path held = make("zelkHELD01", 0700);
  const int heldFd = ::open((held / "data" / "f.bin").c_str(), O_RDONLY);
  ASSERT_GE(heldFd, 0);
  const fs::path worked = make("zelkCWD001", 0700);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[1]);
    char c;
    if (::chdir((worked / "data").c_str()) == 0) (void)!::read(pipeFds[0], &c, 1);
    ::_exit(0);
  }
  ::close(pipeFds[0]);
  const fs::path childCwd = "/proc/" + std::to_string(child) + "/cwd";
  std::error_code ec;
  for (int i = 0; i < 5000 && fs::read_symlink(childCwd, ec) != worked / "data"; ++i) ::usleep(1000);
  ASSERT_EQ(fs::read_symlink(childCwd, ec), worked / "data");
  // A link of the pattern to an abandoned-looking folder is not followed.
  const fs::path elsewhere = make("target", 0700);
  fs::create_directory_symlink(elsewhere, fs::path(parent) / "zelkLINK01");

  // Young folders stay under the real age rule.
  RemoveAbandonedFolders(parent, "zelk");
  EXPECT_TRUE(fs::exists(fs::path(parent) / "zelkAb12Cd"));

  RemoveAbandonedFolders(parent, "zelk", 0);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(fs::path(parent) / c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::exists(held / "data" / "f.bin"));
  EXPECT_TRUE(fs::exists(worked / "data" / "f.bin"));
  EXPECT_TRUE(fs::exists(elsewhere / "data" / "f.bin"));
  EXPECT_TRUE(fs::is_symlink(fs::path(parent) / "zelkLINK01"));

  ::close(heldFd);
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  RemoveAbandonedFolders(parent, "zelk", 0);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_FALSE(fs::exists(worked));
}

TEST(ReplaceHostFile, NewAndExistingFilesGetContentsAndMode) {
  TempDir dir;
  const struct {
    const char* name;
    const char* before;  // nullptr: no file yet
    std::string content;
    mode_t mode;
  } cases[] = {
      {"new.txt", nullptr, "fresh", 0640},
      {"old.txt", "old contents, longer", "short", 0600},
      {"empty.txt", "x", "", 0644},
      {"binary.bin", nullptr, std::string("a\0b\r\n", 5), 0755},
  };
  for (const auto& c : cases) {
    if (c.before) WriteFile(dir / c.name, c.before);
    EXPECT_EQ(ReplaceHostFile(dir / c.name, c.content, c.mode), 0) << c.name;
    EXPECT_EQ(ReadFile(dir / c.name), c.content) << c.name;
    EXPECT_EQ(ModeOf(dir / c.name), c.mode) << c.name;
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"binary.bin", "empty.txt", "new.txt", "old.txt"}));
}

TEST(ReplaceHostFile, FailureLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  // No folder to write in: the errno comes back.
  EXPECT_EQ(ReplaceHostFile(dir / "missing" / "f.txt", "x", 0600), ENOENT);
  // The rename cannot replace a folder: the folder and its contents stay, nothing is left over.
  WriteFile(dir / "taken" / "inside.txt", "keep");
  EXPECT_NE(ReplaceHostFile(dir / "taken", "x", 0600), 0);
  EXPECT_EQ(ReadFile(dir / "taken" / "inside.txt"), "keep");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"taken"}));
}

TEST(ReplaceHostFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  WriteFile(dir / "precious.txt", "keep");
  fs::create_symlink(dir / "precious.txt", dir / "link.txt");
  EXPECT_EQ(ReplaceHostFile(dir / "link.txt", "new", 0600), 0);
  EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFile(dir / "link.txt"), "new");
  EXPECT_EQ(ReadFile(dir / "precious.txt"), "keep");
}

TEST(ReplacingFile, WithoutCommitNothingChanges) {
  TempDir dir;
  WriteFile(dir / "f.txt", "old");
  {
    ReplacingFile out(dir / "f.txt");
    ASSERT_EQ(out.error(), 0);
    EXPECT_TRUE(out.Write("half"));
  }
  EXPECT_EQ(ReadFile(dir / "f.txt"), "old");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"f.txt"}));
  ReplacingFile bad(dir / "nowhere" / "f.txt");
  EXPECT_EQ(bad.error(), ENOENT);
  EXPECT_FALSE(bad.Write("x"));
  EXPECT_FALSE(bad.Commit(0600));
}

TEST(CopyHostFile, CopiesBytesWithTheGivenMode) {
  // A copy left unflushed for a run-only folder is as whole and atomic as a synced one.
  for (const Durability durability : {Durability::Synced, Durability::Unflushed}) {
    SCOPED_TRACE(durability == Durability::Synced ? "synced" : "run only");
    TempDir dir;
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
    WriteFile(dir / "src.bin", big);
    WriteFile(dir / "dst.bin", "older and different");
    EXPECT_EQ(CopyHostFile(dir / "src.bin", dir / "dst.bin", 0644, durability), 0);
    EXPECT_EQ(ReadFile(dir / "dst.bin"), big);
    EXPECT_EQ(ModeOf(dir / "dst.bin"), 0644u);
    EXPECT_EQ(CopyHostFile(dir / "none.bin", dir / "other.bin", 0644, durability), ENOENT);
    EXPECT_EQ(CopyHostFile(dir.path(), dir / "other.bin", 0644, durability), EISDIR);
    EXPECT_FALSE(fs::exists(dir / "other.bin"));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"dst.bin", "src.bin"}));
  }
}

// A group of files replaced together: nothing of it shows before the Commit, and after it every
// target holds its new bytes with its mode, in whichever folder it is.
TEST(ReplacingFileSet, TargetsChangeOnlyAtTheCommitAndAllTogether) {
  TempDir dir;
  std::string big(300000, 'y');
  for (std::size_t i = 0; i < big.size(); i += 5) big[i] = char(i);
  WriteFile(dir / "src.bin", big);
  WriteFile(dir / "a" / "old.txt", "old contents");
  fs::create_directories(dir / "b");
  ReplacingFileSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(ReplaceHostFile(dir / "a" / "old.txt", "new", 0600, set), 0);
  EXPECT_EQ(ReplaceHostFile(dir / "b" / "fresh.txt", "fresh", 0640, set), 0);
  EXPECT_EQ(CopyHostFile(dir / "src.bin", dir / "b" / "copy.bin", 0755, set), 0);
  EXPECT_FALSE(set.empty());
  EXPECT_EQ(ReadFile(dir / "a" / "old.txt"), "old contents");
  EXPECT_FALSE(fs::exists(dir / "b" / "fresh.txt"));
  EXPECT_FALSE(fs::exists(dir / "b" / "copy.bin"));
  EXPECT_EQ(set.Commit(), 0);
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(ReadFile(dir / "a" / "old.txt"), "new");
  EXPECT_EQ(ModeOf(dir / "a" / "old.txt"), 0600u);
  EXPECT_EQ(ReadFile(dir / "b" / "fresh.txt"), "fresh");
  EXPECT_EQ(ModeOf(dir / "b" / "fresh.txt"), 0640u);
  EXPECT_EQ(ReadFile(dir / "b" / "copy.bin"), big);
  EXPECT_EQ(ModeOf(dir / "b" / "copy.bin"), 0755u);
  EXPECT_EQ(Names(dir / "a"), (std::vector<std::string>{"old.txt"}));
  EXPECT_EQ(Names(dir / "b"), (std::vector<std::string>{"copy.bin", "fresh.txt"}));
}

// What cannot be written never joins the set and the rest goes on; a set dropped without its
// Commit, and a Commit whose rename fails, leave no temporary file and no half of a target.
TEST(ReplacingFileSet, FailuresLeaveTargetsWholeAndNoTemporaryFiles) {
  TempDir dir;
  WriteFile(dir / "keep.txt", "keep");
  {
    ReplacingFileSet set;
    EXPECT_EQ(ReplaceHostFile(dir / "keep.txt", "lost", 0600, set), 0);
    EXPECT_EQ(ReplaceHostFile(dir / "missing" / "f.txt", "x", 0600, set), ENOENT);
    EXPECT_EQ(CopyHostFile(dir / "none.bin", dir / "copy.bin", 0644, set), ENOENT);
    EXPECT_EQ(CopyHostFile(dir.path(), dir / "copy.bin", 0644, set), EISDIR);
  }
  EXPECT_EQ(ReadFile(dir / "keep.txt"), "keep");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"keep.txt"}));
  // A folder where a target should go: that rename fails, the target before it is replaced.
  WriteFile(dir / "taken" / "inside.txt", "inside");
  ReplacingFileSet set;
  EXPECT_EQ(ReplaceHostFile(dir / "keep.txt", "replaced", 0600, set), 0);
  EXPECT_EQ(ReplaceHostFile(dir / "taken", "x", 0600, set), 0);
  EXPECT_NE(set.Commit(), 0);
  EXPECT_EQ(ReadFile(dir / "keep.txt"), "replaced");
  EXPECT_EQ(ReadFile(dir / "taken" / "inside.txt"), "inside");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"keep.txt", "taken"}));
}

TEST(RemoveHostTree, RemovesEverythingBelowButNeverFollowsLinks) {
  TempDir dir;
  const fs::path tree = dir / "tree", outside = dir / "outside";
  WriteFile(outside / "precious.txt", "keep");
  WriteFile(tree / "a" / "b" / "deep.txt", "x");
  WriteFile(tree / "top.txt", "x");
  fs::create_directory_symlink(outside, tree / "link-to-folder");
  fs::create_symlink(outside / "precious.txt", tree / "a" / "link-to-file");
  fs::permissions(tree / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec);  // read-only
  EXPECT_TRUE(RemoveHostTree(tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
  // A link named as the tree is left alone, and so is what it points to.
  fs::create_directory_symlink(outside, tree);
  EXPECT_FALSE(RemoveHostTree(tree));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  // A tree that is already gone counts as removed.
  EXPECT_TRUE(RemoveHostTree(dir / "never-made"));
}

}  // namespace
}  // namespace wyx::win
