// The files of a light-mode run: the joined file in the light-mode file's place, wyx.lib beside
// it, and the folder as it was after Restore, whatever took the joined file's place meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "actions/light_mode.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using test::EntryNames;
using test::ReadFile;
using test::WriteFile;

class LightModeFilesTest : public ::testing::Test {
 protected:
  test::TempDir dir{"wyxlight"};
  std::string image;

  void SetUp() override {
    // A small real image with data appended behind it, as a running setup's engine carries.
    image = ReadFile("/bin/true");
    ASSERT_FALSE(image.empty());
    WriteFile(Engine(), image + "APPENDED SCRIPT");
    WriteFile(dir / "engine/wyx.lib", "the engine's library");
    WriteFile(File(), "the light-mode setup's script");
  }
  fs::path Engine() { return dir / "engine/wyxstub"; }
  fs::path Library() { return dir / "engine/wyx.lib"; }
  fs::path File() { return dir / "light/setup.exe"; }

  std::optional<LightModeFiles> Prepare(const fs::path& file) {
    std::string why;
    auto files = LightModeFiles::Prepare(Engine(), Library(), file, why);
    if (!files) last_why = why;
    return files;
  }
  std::string last_why;
};

TEST_F(LightModeFilesTest, TheJoinedFileIsTheImageAloneBeforeTheFileAndRestoreUndoesEverything) {
  const auto before = EntryNames(dir / "light");
  auto files = Prepare(File());
  ASSERT_TRUE(files) << last_why;
  // Nothing appended to the running engine's file is copied.
  EXPECT_EQ(ReadFile(File()), image + "the light-mode setup's script");
  struct stat st{};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(ReadFile(File().string() + ".nox"), "the light-mode setup's script");
  EXPECT_EQ(ReadFile(dir / "light/wyx.lib"), "the engine's library");
  EXPECT_FALSE(fs::exists(File().string() + ".to"));

  files->Restore();
  EXPECT_EQ(EntryNames(dir / "light"), before);
  EXPECT_EQ(ReadFile(File()), "the light-mode setup's script");
  EXPECT_EQ(ReadFile(Library()), "the engine's library");
}

TEST_F(LightModeFilesTest, AFileThatTookTheJoinedFilesPlaceIsNeverDeleted) {
  auto files = Prepare(File());
  ASSERT_TRUE(files) << last_why;
  WriteFile(dir / "light/other", "someone else's file");
  fs::rename(dir / "light/other", File());
  files->Restore();
  EXPECT_EQ(ReadFile(File()), "someone else's file");
  // The user's file is kept under its saved name.
  EXPECT_EQ(ReadFile(File().string() + ".nox"), "the light-mode setup's script");
  EXPECT_FALSE(fs::exists(dir / "light/wyx.lib"));
}

TEST_F(LightModeFilesTest, BesideTheEngineItsOwnLibraryIsLeftInPlace) {
  const fs::path beside = dir / "engine/light.exe";
  WriteFile(beside, "script beside the engine");
  auto files = Prepare(beside);
  ASSERT_TRUE(files) << last_why;
  EXPECT_FALSE(fs::exists(Library().string() + ".nox"));
  files->Restore();
  EXPECT_EQ(ReadFile(Library()), "the engine's library");
  EXPECT_EQ(ReadFile(beside), "script beside the engine");
  EXPECT_EQ(EntryNames(dir / "engine"), (std::vector<std::string>{"light.exe", "wyx.lib", "wyxstub"}));
}

TEST_F(LightModeFilesTest, WhatIsNoReadableFileIsRefusedWithoutAChange) {
  fs::create_directories(dir / "light/folder.exe");
  ASSERT_EQ(::mkfifo((dir / "light/pipe.exe").c_str(), 0600), 0);
  const auto before = EntryNames(dir / "light");
  for (const char* name : {"folder.exe", "pipe.exe", "missing.exe"}) {
    EXPECT_FALSE(Prepare(dir / "light" / name)) << name;
    EXPECT_NE(last_why.find(name), std::string::npos) << last_why;
    EXPECT_EQ(EntryNames(dir / "light"), before) << name;
  }
  // An engine that is no image joins nothing either.
  WriteFile(Engine(), "not a program");
  EXPECT_FALSE(Prepare(File()));
  EXPECT_EQ(EntryNames(dir / "light"), before);
}

}  // namespace
}  // namespace wyx::actions
