// The toolkit's one meaning of each small helper: file and folder existence, the line rule, hex
// digits and the installer's packed GUIDs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/guid.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"
#include "tests/support/temp_dir.h"

namespace wyx::win {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// One of each kind of entry a drive can hold, under C:\.
class Existence : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path c = dir_.path() / "drive_c";
    fs::create_directories(c / "Folder");
    WriteFile(c / "file.txt", "x");
    ASSERT_EQ(::mkfifo((c / "fifo").c_str(), 0600), 0);
    fs::create_symlink(c / "file.txt", c / "link-to-file");
    fs::create_symlink(c / "Folder", c / "link-to-folder");
    fs::create_symlink(c / "missing", c / "dangling");
  }
  TempDir dir_;
  Profile profile_ = DefaultProfile();
  FileSystem files_{dir_.path(), profile_};
};

TEST_F(Existence, AFileIsAnyEntryThatIsNoFolder) {
  const struct {
    const char* path;
    bool file, folder;
  } cases[] = {
      {"C:\\file.txt", true, false},
      {"c:\\FILE.TXT", true, false},    // no letter case
      {"C:\\fifo", true, false},        // a FIFO is a file, as GetFileAttributes would see it
      {"C:\\link-to-file", true, false},  // links are followed
      {"C:\\link-to-folder", false, true},
      {"C:\\dangling", false, false},
      {"C:\\missing", false, false},
      {"C:\\Folder", false, true},
      {"C:\\Folder\\", false, true},    // the trailing backslash plays no part
      {"C:\\", false, true},            // the drive root keeps its backslash
      {"C:", false, true},
      {"Q:\\x", false, false},          // an unmapped drive
      {"\\\\srv\\share\\x", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_.FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(files_.DirectoryExists(c.path), c.folder) << c.path;
  }
}

TEST_F(Existence, HostPathsFollowTheSameMeaning) {
  const fs::path c = dir_.path() / "drive_c";
  EXPECT_TRUE(HostFileExists(c / "fifo"));
  EXPECT_FALSE(HostDirectoryExists(c / "fifo"));
  EXPECT_TRUE(HostDirectoryExists(c / "link-to-folder"));
  EXPECT_FALSE(HostFileExists(c / "dangling"));
  EXPECT_FALSE(HostFileExists(fs::path()));
  EXPECT_FALSE(HostDirectoryExists(fs::path()));
}

TEST(Lines, CrLfAndLfEndLinesAndAnUnfinishedLastLineIsKept) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},                        // unfinished last line kept
      {"a\n", {"a"}},                      // no empty line after the last break
      {"a\r\nb\nc", {"a", "b", "c"}},      // CR LF and LF alike
      {"a\n\nb\n", {"a", "", "b"}},        // an empty line inside is a line
      {"\n", {""}},
      {"a\r", {"a"}},                      // a break cut short after its CR
      {"a\rb\r\n", {"a\rb"}},              // a CR inside a line stays in it
      {"a\r\r\n", {"a\r"}},                // only the CR of the break goes
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << '"' << c.text << '"';
    LineReader reader(c.text);
    std::vector<std::string> read;
    for (std::string_view line; reader.Next(line);) read.emplace_back(line);
    EXPECT_EQ(read, c.lines) << '"' << c.text << '"';
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST(Lines, AReaderMovedOnResumesThere) {
  const std::string text = "head\n$skip\nme\nnext\n";
  LineReader reader(text);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "head");
  EXPECT_EQ(reader.Position(), 5u);
  reader.MoveTo(text.find("next"));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(reader.Next(line));
}

TEST(HexDigits, BothLettersCasesAndNothingElse) {
  const std::string digits = "0123456789abcdef";
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(HexDigitValue(digits[std::size_t(v)]), v);
    EXPECT_EQ(HexDigitValue(AsciiUpper(digits[std::size_t(v)])), v);
  }
  for (char c : {'g', 'G', 'x', ' ', '\0', '/', ':', '@', '`', '\xC3'}) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

TEST(PackedGuids, TheInstallersRegistryKeyForm) {
  const struct {
    const char* guid;
    const char* packed;
  } cases[] = {
      {"{B7A0CE06-068E-11D6-97FD-0050BACBF861}", "60EC0A7BE8606D1179DF0005ABBC8F16"},
      {"{00000000-0000-0000-0000-000000000000}", "00000000000000000000000000000000"},
      {"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", "87654321CBA90FED21436587A9CBED0F"},
      // Lower-case digits pack to the installer's upper-case key names.
      {"{12345678-9abc-def0-1234-56789abcdef0}", "87654321CBA90FED21436587A9CBED0F"},
      // Only the braced registry form is a GUID.
      {"12345678-9ABC-DEF0-1234-56789ABCDEF0", ""},
      {"", ""},
      {"{12345678-9ABC-DEF0-1234-56789ABCDEF}", ""},
      {"{12345678-9ABC-DEF0-1234_56789ABCDEF0}", ""},
      {"{1234567G-9ABC-DEF0-1234-56789ABCDEF0}", ""},
      {"{12345678-9ABC-DEF0-1234-56789ABCDEF0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackGuid(c.guid), c.packed) << c.guid;
    EXPECT_EQ(IsBracedGuid(c.guid), *c.packed != '\0') << c.guid;
    if (*c.packed) {
      EXPECT_EQ(UnpackGuid(c.packed), ToUpperAscii(c.guid)) << c.guid;
    }
  }
  EXPECT_EQ(UnpackGuid("87654321cba90fed21436587a9cbed0f"), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  EXPECT_EQ(UnpackGuid("87654321CBA90FED21436587A9CBED0"), "");
  EXPECT_EQ(UnpackGuid("87654321CBA90FED21436587A9CBED0X"), "");
}

}  // namespace
}  // namespace wyx::win
