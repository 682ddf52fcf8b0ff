// The file commands that run in the engine: a cancelled file search, the protected bases of the
// recursive deletion, and the result variable of each.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace wyx::exec::testing {
namespace {

class FileCommandsTest : public CommandTest {};

// The same tree is searched twice: first with no cancel, to get the full ordered list, then with
// the cancel flag already set, so the second search stops early and its partial list can be
// checked against the first.
TEST_F(FileCommandsTest, ACancelledSearchGivesTheMatchesFoundUntilThenAndSetsTheAbortFlag) {
  // 200 files spread 20 to a folder: i / 20 picks the folder, so i = 45 gives Tree/d2/f45.txt and
  // the folders run d0 to d9.
  for (int i = 0; i < 200; ++i) Write(C("Tree/d" + std::to_string(i / 20) + "/f" + std::to_string(i) + ".txt"), "x");
  Run("Find All Files", {"C:\\Tree\\*.txt", "TRUE", "FALSE", "ALL"});
  const std::string all = Var("ALL");
  // 200 matches joined by '|' give exactly 199 separators.
  ASSERT_EQ(std::count(all.begin(), all.end(), '|'), 199);
  EXPECT_FALSE(Engine().ThreadProgressActive);

  // The flag is set before the command runs, so the search sees the cancel during its walk.
  Vars().SetVariable("ZELK_IsCancelled", "TRUE");
  Vars().SetVariable("ABORTONERROR", "FALSE");
  // The result variable is named as "$PART$", and the value is read back from PART.
  Run("Find All Files", {"C:\\Tree\\*.txt", "TRUE", "FALSE", "$PART$"});
  const std::string part = Var("PART");
  // PART must equal the first part.size() characters of ALL, so the partial list is a leading
  // slice of the full list in the same order; an empty PART also satisfies this.
  EXPECT_EQ(all.compare(0, part.size(), part), 0) << "the matches found before the cancel, in order";
  EXPECT_EQ(Var("ABORTEDONERROR"), "TRUE");
  // The cancel shows exactly one message box.
  ASSERT_EQ(fakes_.message_box->calls.size(), 1u);
  EXPECT_EQ(fakes_.message_box->calls[0].text, "Setup cancelled");
}

TEST_F(FileCommandsTest, DeleteFilesRecursiveWritesTheAttributeStoreOncePerCommand) {
  for (int i = 0; i < 40; ++i) {
    // i % 4 spreads the 40 files over d0 to d3, ten to a folder.
    const auto file = C("Tree/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".tmp");
    Write(file, "x");
    // Each odd-numbered file loses its owner write bit, so 20 of the 40 files are deleted without
    // write permission.
    if (i % 2) std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  }
  Write(C("Tree/keep.txt"), "x");
  // The store exists, as on any machine that ran a setup.
  ASSERT_TRUE(root_->files().SetAttributes("C:\\Tree\\keep.txt", win::FILE_ATTRIBUTE_HIDDEN));
  const std::uint32_t before = AttributeStoreCommits(dir_ / "root");
  Run("Delete Files Recursive", {"C:\\Tree\\*.tmp"});
  // d0 held only .tmp files, so it is gone only if emptied folders are removed as well.
  EXPECT_FALSE(std::filesystem::exists(C("Tree/d0")));
  EXPECT_TRUE(std::filesystem::exists(C("Tree/keep.txt")));
  // EXPECT_LE also accepts zero commits.
  EXPECT_LE(AttributeStoreCommits(dir_ / "root") - before, 1u) << "one commit for the whole command, not one per file";

  // Setting what the store says already writes nothing.
  const std::uint32_t after = AttributeStoreCommits(dir_ / "root");
  // Each round sets the values the store already holds for the file and its folder.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(root_->files().SetAttributes("C:\\Tree\\keep.txt", win::FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(root_->files().SetAttributes("C:\\Tree", win::FILE_ATTRIBUTE_NORMAL));
  }
  EXPECT_EQ(AttributeStoreCommits(dir_ / "root"), after);
  EXPECT_EQ(root_->files().GetAttributes("C:\\Tree\\keep.txt"), win::FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FileCommandsTest, DeleteFilesRecursiveLeavesAProtectedBaseWhole) {
  const std::string user = win::GetKnownFolders(root_->profile()).profile;
  const std::vector<std::string> bases = {"C:\\", "C:\\Windows\\", "C:\\Windows\\System32\\", "C:\\Program Files\\",
                                          "C:\\ProgramData\\", "C:\\Users\\", user + "\\", "C:\\Users\\Public\\",
                                          "C:\\Windows\\System32\\..\\", "C:\\Windows\\..\\"};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    // The dereference expects every base to map to a host path.
    const auto host = *root_->files().ToHostPath(base + "canary.tmp");
    Write(host, "x");
    Run("Delete Files Recursive", {base + "*.tmp"});
    EXPECT_TRUE(std::filesystem::exists(host));
  }
  // Below a protected folder a product's own folder may be cleared.
  Write(C("Program Files/Brenlow/old.tmp"), "x");
  Run("Delete Files Recursive", {"C:\\Program Files\\Brenlow\\*.tmp"});
  EXPECT_FALSE(std::filesystem::exists(C("Program Files/Brenlow/old.tmp")));
  EXPECT_TRUE(std::filesystem::is_directory(C("Program Files/Brenlow")));
}

}  // namespace
}  // namespace wyx::exec::testing
