// Drive map, case-insensitive resolution, wildcards, listings, attributes and free space.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/path_text.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

// Every test gets a fresh WYX_ROOT. Its machine.ini names the user whose profile folders the tree
// gets and maps D: as a cdrom to a host folder.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cdrom folder is made before Root is built, so D: points at a folder that exists. Its
    // Setup subfolder serves the case-insensitive D: lookups.
    fs::create_directories(tmp / "cdrom" / "Setup");
    // The [Drives] line gives the letter, then the drive type, a comma, and the host folder. The
    // DriveTypes test relies on that type.
    WriteFile(tmp / "root" / "machine.ini",
              "[User]\nUserName=tester\n[Drives]\nD=cdrom," + (tmp / "cdrom").string() + "\n");
    // Fixture members are built before SetUp runs, so Root is held by pointer. It can then be
    // built only after machine.ini has been written.
    root = std::make_unique<Root>(tmp / "root");
    drive_c = tmp.path() / "root" / "drive_c";
  }
  TempDir tmp;
  std::unique_ptr<Root> root;
  fs::path drive_c;
};

// The test makes no folders itself. Every one it checks was made when the Root was built in SetUp.
TEST_F(PathsTest, FirstUseCreatesTheWindows7Tree) {
  for (const char* f : {"Windows/System32", "Program Files/Common Files", "ProgramData",
                        "Users/tester/Documents", "Users/tester/AppData/Roaming",
                        "Users/tester/AppData/Local/Temp", "Users/Public/Documents", "Windows/Fonts"})
    EXPECT_TRUE(fs::is_directory(drive_c / f)) << f;
  EXPECT_FALSE(fs::exists(drive_c / "Program Files (x86)"));  // a 32-bit profile
  struct stat st;
  ASSERT_EQ(stat((drive_c / "Users/tester/AppData/Local/Temp").c_str(), &st), 0);
  // Only the permission bits are compared, and TEMP must be private to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, ReopeningTheRootMendsTheTree) {
  // Each start checks only the innermost folders of the tree: a lost folder at any depth, and
  // a TEMP that lost its privacy, are set right again while the rest is kept.
  WriteFile(drive_c / "Windows/Fonts/kept.ttf", "x");
  // Folders are removed at three depths, and TEMP is loosened, before a second Root opens the same
  // WYX_ROOT.
  fs::remove_all(drive_c / "Users/tester/AppData/Roaming");
  fs::remove_all(drive_c / "ProgramData");
  fs::remove_all(drive_c / "Program Files/Common Files");
  fs::permissions(drive_c / "Users/tester/AppData/Local/Temp", fs::perms(0755));
  Root again(tmp / "root");
  // Removing Roaming also removed everything below it. SendTo being back shows the whole branch is
  // rebuilt down to its innermost folder.
  for (const char* f : {"Users/tester/AppData/Roaming", "Users/tester/AppData/Roaming/Microsoft/Windows/SendTo",
                        "ProgramData", "Program Files/Common Files"})
    EXPECT_TRUE(fs::is_directory(drive_c / f)) << f;
  // The font file shows that mending adds missing folders without clearing those that still exist.
  EXPECT_TRUE(fs::exists(drive_c / "Windows/Fonts/kept.ttf"));
  struct stat st;
  ASSERT_EQ(stat((drive_c / "Users/tester/AppData/Local/Temp").c_str(), &st), 0);
  // 07777 also catches setuid, setgid and sticky bits, not only the rwx bits.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A file where a folder of the tree belongs is an error, not a silent start.
  fs::remove_all(drive_c / "Windows/Fonts");
  WriteFile(drive_c / "Windows/Fonts", "not a folder");
  // With a regular file at Windows/Fonts, building a Root throws Error.
  EXPECT_THROW(Root(tmp / "root"), Error);
}

TEST_F(PathsTest, SixtyFourBitProfileHasProgramFilesX86) {
  // This profile has no [User] section; Is64Bit=1 is enough to add the 32-bit program folders and
  // SysWOW64.
  WriteFile(tmp / "r64" / "machine.ini", "[Windows]\nIs64Bit=1\n");
  Root r64(tmp / "r64");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "r64/drive_c/Program Files (x86)/Common Files"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "r64/drive_c/Windows/SysWOW64"));
}

TEST_F(PathsTest, MapsWindowsPathsToHostPaths) {
  WriteFile(drive_c / "Program Files/Brenlow/App.EXE", "x");
  // App.EXE has mixed case, and Linked is a folder link to its folder. Lookups through the link
  // match without case, yet the link stays in the result instead of being resolved to its target.
  fs::create_directory_symlink(drive_c / "Program Files/Brenlow", drive_c / "Linked");
  struct Case {
    std::string win;
    fs::path host;
  } cases[] = {
      {"C:\\", drive_c},
      {"c:", drive_c},
      {"C:\\Windows\\System32", drive_c / "Windows/System32"},
      {"c:\\WINDOWS\\system32\\", drive_c / "Windows/System32"},      // case and trailing "\"
      {"C:\\program files\\BRENLOW\\app.exe", drive_c / "Program Files/Brenlow/App.EXE"},
      {"C:/Program Files/Brenlow/App.EXE", drive_c / "Program Files/Brenlow/App.EXE"},
      {"C:\\Windows\\..\\Users\\.\\tester", drive_c / "Users/tester"},
      {"C:\\..\\..\\Windows", drive_c / "Windows"},                      // never above the root
      {"C:\\Windows\\NoSuch\\Deeper", drive_c / "Windows/NoSuch/Deeper"}, // missing kept as written
      {"C:\\WINDOWS\\NoSuch\\system32", drive_c / "Windows/NoSuch/system32"},
      {"C:\\Program Files\\Brenlow\\new.txt", drive_c / "Program Files/Brenlow/new.txt"},
      {"C:\\Program Files\\brenlow\\New.txt", drive_c / "Program Files/Brenlow/New.txt"},
      {"C:\\Program Files\\Brenlow\\App.EXE\\inner", drive_c / "Program Files/Brenlow/App.EXE/inner"},
      {"C:\\Linked\\App.EXE", drive_c / "Linked/App.EXE"},               // through a folder link
      {"C:\\linked\\app.exe", drive_c / "Linked/App.EXE"},
      {"\\\\?\\C:\\Windows", drive_c / "Windows"},
      {"Z:\\", fs::path("/")},
      {"Z:\\tmp", fs::path("/tmp")},
      {"/tmp", fs::path("/tmp")},                                       // native path is a Z: path
      {"d:\\setup", tmp.path() / "cdrom/Setup"},
  };
  for (const auto& c : cases) {
    auto r = root->ToHostPath(c.win);
    // The result reports ok() or carries error(). The assertion prints that error, and it stops
    // the loop before *r would be read from a failed result.
    ASSERT_TRUE(r.ok()) << c.win << ": " << r.error();
    EXPECT_EQ(*r, c.host) << c.win;
  }
}

// Each path must fail with a message holding the given fragment. The attribute and free-space
// calls must return no value for the same path.
TEST_F(PathsTest, UnmappablePathsFailCleanly) {
  struct Case {
    std::string win;
    std::string message_part;
  } cases[] = {
      {"\\\\server\\share\\x", "UNC"},
      {"//server/share", "UNC"},
      {"\\\\?\\UNC\\server\\share", "UNC"},
      {"\\\\.\\PhysicalDrive0", "device"},
      {"Q:\\x", "drive Q: is not mapped"},
      {"", "empty"},
  };
  for (const auto& c : cases) {
    auto r = root->ToHostPath(c.win);
    EXPECT_FALSE(r.ok()) << c.win;
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << c.win << ": " << r.error();
    EXPECT_FALSE(root->files().GetAttributes(c.win).has_value());
    EXPECT_FALSE(root->files().FreeSpace(c.win).has_value());
  }
}

TEST_F(PathsTest, ExactNameWinsOverCaseVariants) {
  WriteFile(drive_c / "Data/readme.txt", "lower");
  WriteFile(drive_c / "Data/README.TXT", "upper");
  WriteFile(drive_c / "Data/ReadMe.Txt", "mixed");
  // Three files differ only in letter case, and an exact spelling gets its own file.
  EXPECT_EQ(*root->ToHostPath("C:\\Data\\ReadMe.Txt"), drive_c / "Data/ReadMe.Txt");
  // No exact match: the first variant in ordinal order.
  EXPECT_EQ(*root->ToHostPath("C:\\Data\\readme.TXT"), drive_c / "Data/README.TXT");
}

// ToWindowsPath folds .. and picks the drive whose host folder holds the path. Anything else falls
// back to Z:, with slashes turned into backslashes.
TEST_F(PathsTest, MapsHostPathsToWindowsPaths) {
  struct Case {
    fs::path host;
    std::string win;
  } cases[] = {
      {drive_c, "C:\\"},
      {drive_c / "Windows" / "System32", "C:\\Windows\\System32"},
      {drive_c / "Windows" / ".." / "Users", "C:\\Users"},
      {tmp.path() / "cdrom" / "Setup", "D:\\Setup"},
      {fs::path("/"), "Z:\\"},
      {fs::path("/opt/x/setup"), "Z:\\opt\\x\\setup"},
  };
  for (auto& c : cases) EXPECT_EQ(root->ToWindowsPath(c.host), c.win) << c.host;
  // WYX_ROOT itself lies outside every drive but Z:.
  std::string z = "Z:" + (tmp.path() / "root").string();
  // The root path is absolute, so its leading slash becomes the backslash right after "Z:".
  for (char& ch : z) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(root->ToWindowsPath(tmp.path() / "root"), z);
  // And back again.
  EXPECT_EQ(*root->ToHostPath(root->ToWindowsPath(drive_c / "Users/Public")), drive_c / "Users/Public");
}

// Host paths in text that lie under a drive's folder are rewritten in Windows form up to where the
// path ends, so a closing quote, a colon or a final period stays. A bare drive folder becomes
// "C:\".
TEST_F(PathsTest, MessagesSpeakWindowsPaths) {
  const std::string c = drive_c.string();
  const std::string d = (tmp.path() / "cdrom").string();
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Cannot open file \"" + c + "/Users/tester/dlgX.dfm.wyxf\". No such file",
       "Cannot open file \"C:\\Users\\tester\\dlgX.dfm.wyxf\". No such file"},
      {c + "/Program Files/Keyrook/a.txt: Permission denied", "C:\\Program Files\\Keyrook\\a.txt: Permission denied"},
      {"copying to " + c + "/Temp.", "copying to C:\\Temp."},
      {"from " + d + "/Setup/data and " + c, "from D:\\Setup\\data and C:\\"},
      // Not a drive's folder: kept as written, addresses included.
      {c + "x/a " + (tmp.path() / "root").string() + "/machine.ini http://a.example/x/y",
       c + "x/a " + (tmp.path() / "root").string() + "/machine.ini http://a.example/x/y"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(WindowsPathsInText(root->files(), k.text), k.shown) << k.text;
}

// C: and Z: are fixed, and D: is CdRom from its machine.ini line. A letter with no mapping has no
// root folder, a UNC path counts as remote, and Drives lists the mapped letters in order.
TEST_F(PathsTest, DriveTypes) {
  EXPECT_EQ(root->files().GetDriveType("C:\\"), DriveType::Fixed);
  EXPECT_EQ(root->files().GetDriveType("d:"), DriveType::CdRom);
  EXPECT_EQ(root->files().GetDriveType("Z:\\"), DriveType::Fixed);
  EXPECT_EQ(root->files().GetDriveType("Q:\\"), DriveType::NoRootDir);
  EXPECT_EQ(root->files().GetDriveType("\\\\srv\\share"), DriveType::Remote);
  EXPECT_EQ(root->files().Drives(), (std::vector<char>{'C', 'D', 'Z'}));
}

// Matching ignores letter case, and ? takes one UTF-8 character however many bytes it has. A
// pattern ending in ".*" also matches a name with no dot, and an empty pattern matches nothing.
TEST(Wildcard, MatchesTheWindowsWay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*.*", "README", true},          // "*.*" also matches names without a dot
      {"*.*", "a.b.c", true},
      {"*.txt", "NOTES.TXT", true},     // no letter case
      {"*.txt", "notes.txt.bak", false},
      {"*.txt", "txt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},             // "?" is exactly one character
      {"a?c", "abbc", false},
      {"a?c", "a\xC3\xA9" "c", true},   // one character, two bytes
      {"setup.*", "setup", true},
      {"setup.*", "setup.exe", true},
      {"setup.*", "setupx", false},
      {"*.", "README", true},           // no extension
      {"*.", "readme.txt", false},
      {"*a*b*", "xxaYYbzz", true},
      {"*a*b*", "xxbYYazz", false},
      {"data??.cab", "DATA12.CAB", true},
      {"", "x", false},
  };
  for (auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// "C:\list" finds the folder made as "List", and the sub-folder Sub.txt is listed along with the
// files.
TEST_F(PathsTest, ListingsAreSortedWithoutLetterCase) {
  for (const char* n : {"beta.txt", "Alpha.txt", "_under.txt", "gamma.log", "Zed.TXT", "alpha2.txt"})
    WriteFile(drive_c / "List" / n, "x");
  fs::create_directories(drive_c / "List" / "Sub.txt");
  auto all = root->files().ListFolder("C:\\list");
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> names;
  for (auto& e : *all) names.push_back(e.name);
  // Ordinal on the upper-cased names, as NTFS orders them: "_" comes after the letters.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.txt", "alpha2.txt", "beta.txt", "gamma.log",
                                             "Sub.txt", "Zed.TXT", "_under.txt"}));
  // The wildcard applies only to the last component. So the folder Sub.txt matches *.txt,
  // gamma.log drops out, and the order is that of ListFolder.
  auto txt = root->files().FindFiles("C:\\LIST\\*.txt");
  ASSERT_TRUE(txt.ok());
  names.clear();
  for (auto& e : *txt) names.push_back(e.name + (e.is_directory() ? "\\" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.txt", "alpha2.txt", "beta.txt", "Sub.txt\\",
                                             "Zed.TXT", "_under.txt"}));
  // A missing folder gives an ok, empty result, while a UNC folder makes FindFiles fail.
  EXPECT_TRUE(root->files().FindFiles("C:\\NoSuchFolder\\*").value().empty());
  EXPECT_FALSE(root->files().FindFiles("\\\\srv\\share\\*").ok());
}

TEST_F(PathsTest, AttributesAreKept) {
  WriteFile(drive_c / "f.txt", "x");
  FileSystem& files = root->files();
  // A plain file with no stored attributes reports ARCHIVE, and a folder reports DIRECTORY.
  EXPECT_EQ(*files.GetAttributes("C:\\F.TXT"), uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(*files.GetAttributes("C:\\Windows"), uint32_t(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(files.GetAttributes("C:\\missing.txt").has_value());

  // READONLY shows up on the host as well, as the stat below checks. HIDDEN exists only in the
  // attributes FileSystem keeps.
  ASSERT_TRUE(files.SetAttributes("C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(*files.GetAttributes("C:\\f.txt"), uint32_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  struct stat st;
  ASSERT_EQ(stat((drive_c / "f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only is the missing write bits

  // SetCompressed adds COMPRESSED and keeps the bits already set.
  ASSERT_TRUE(files.SetCompressed("C:\\f.txt", true));
  EXPECT_EQ(*files.GetAttributes("C:\\f.txt"),
            uint32_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED));
  // SetAttributes leaves compression alone, as on NTFS.
  ASSERT_TRUE(files.SetAttributes("C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
  // NORMAL clears READONLY and HIDDEN, and the write bit comes back on the host.
  EXPECT_EQ(*files.GetAttributes("C:\\f.txt"), uint32_t(FILE_ATTRIBUTE_COMPRESSED));
  ASSERT_EQ(stat((drive_c / "f.txt").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ASSERT_TRUE(files.SetCompressed("C:\\f.txt", false));
  // With every bit cleared, the file reports NORMAL, not the ARCHIVE that a file with no stored
  // attributes reports.
  EXPECT_EQ(*files.GetAttributes("C:\\f.txt"), uint32_t(FILE_ATTRIBUTE_NORMAL));

  // A new file under the same name does not inherit the old one's bits.
  ASSERT_TRUE(files.SetAttributes("C:\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  fs::path other = drive_c / "other.txt";
  WriteFile(other, "y");
  // The rename happens on the host, outside FileSystem, and puts a different file at the same
  // path.
  fs::rename(other, drive_c / "f.txt");
  EXPECT_EQ(*files.GetAttributes("C:\\f.txt"), uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  // SetAttributes on a path that does not exist returns false.
  EXPECT_FALSE(files.SetAttributes("C:\\missing.txt", FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(PathsTest, AttributesSurviveANewRoot) {
  WriteFile(drive_c / "h.txt", "x");
  ASSERT_TRUE(root->files().SetAttributes("C:\\h.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // The second Root shares only WYX_ROOT with the first. Reading HIDDEN and SYSTEM back through it
  // shows the attributes are kept on disk.
  Root again(tmp / "root");
  EXPECT_EQ(*again.files().GetAttributes("C:\\h.txt"), uint32_t(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// A store opened ahead holds no transaction: a change through another connection (another
// machine object, as another process has) goes through at once, and a batch still writes its
// changes at its end only.
TEST_F(PathsTest, AnAttributeStoreOpenedAheadLocksNothing) {
  WriteFile(drive_c / "f.txt", "x");
  WriteFile(drive_c / "g.txt", "y");
  // Opening the store ahead creates attributes.db, as the next line checks.
  ASSERT_TRUE(root->files().OpenAttributeStore());
  ASSERT_TRUE(fs::exists(tmp / "root" / "attributes.db"));
  // A second Root on the same WYX_ROOT has a connection of its own to the store.
  Root other(tmp / "root");
  ASSERT_TRUE(other.files().SetAttributes("C:\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(*root->files().GetAttributes("C:\\f.txt"), uint32_t(FILE_ATTRIBUTE_HIDDEN));
  {
    FileSystem::AttributeBatch batch(root->files());
    ASSERT_TRUE(root->files().SetAttributes("C:\\g.txt", FILE_ATTRIBUTE_SYSTEM));
    // other still reads ARCHIVE, the value for a file with no stored bits, because the batch has
    // not ended yet.
    EXPECT_EQ(*other.files().GetAttributes("C:\\g.txt"), uint32_t(FILE_ATTRIBUTE_ARCHIVE));
  }
  EXPECT_EQ(*other.files().GetAttributes("C:\\g.txt"), uint32_t(FILE_ATTRIBUTE_SYSTEM));
}

TEST_F(PathsTest, AnAttributeStoreThatIsNoneIsNotOpenedAhead) {
  // With attributes.db holding only 4096 'x' bytes, OpenAttributeStore must return false.
  WriteFile(tmp / "root" / "attributes.db", std::string(4096, 'x'));
  EXPECT_FALSE(root->files().OpenAttributeStore());
}

TEST_F(PathsTest, FreeSpaceUsesTheNearestExistingFolder) {
  auto existing = root->files().FreeSpace("C:\\Windows");
  // None of the folders under C:\No exist, so the nearest existing folder is drive_c, on the same
  // host file system as C:\Windows.
  auto missing = root->files().FreeSpace("C:\\No\\Such\\Folder\\file.bin");
  ASSERT_TRUE(existing && missing);
  EXPECT_GT(*existing, 0u);
  // Same file system, so nearly the same figure.
  uint64_t diff = *existing > *missing ? *existing - *missing : *missing - *existing;
  // 1 << 30 bytes is 1 GiB, the margin allowed between the two readings.
  EXPECT_LT(diff, uint64_t(1) << 30);  // other processes may write meanwhile
}

// The folder part runs up to and including the last backslash, or is only the drive prefix when
// there is none. The name part is the rest, and a bare name has an empty folder part.
TEST_F(PathsTest, PathParts) {
  EXPECT_EQ(WindowsFolderPart("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(WindowsNamePart("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(WindowsFolderPart("C:b.txt"), "C:");
  EXPECT_EQ(WindowsNamePart("C:b.txt"), "b.txt");
  EXPECT_EQ(WindowsFolderPart("b.txt"), "");
}

}  // namespace
