// Tests of the engine's file, path and folder routines: name helpers, folders, the search
// orders on a fixture tree with links, deletion at reboot and WOW64 redirection per thread.
#include "engine/support/file_routines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/win/folders.h"
#include "platform/win/profile.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::support;

namespace {

using wyx::test::TempDir;

// Creates any missing parent folders first, so a fixture can write a deep path in one call. The
// file is opened in binary mode, so CRLF texts such as wininit.ini compare byte for byte.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file as raw bytes. A missing file gives an empty string, because the stream
// fails at once.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private WYX_ROOT with a chosen profile: the machine the routines are handed.
class Machine : public ::testing::Test {
 protected:
  // Releases the old Root before its folder is deleted, then writes machine.ini from the profile
  // and builds a new Root over it. platform_ goes back to "Win32", so each profile starts in the
  // same mode.
  void UseProfile(const wyx::win::Profile& p) {
    root_.reset();
    fs::remove_all(dir_.path() / "root");
    Write(dir_.path() / "root" / "machine.ini", wyx::win::FormatProfile(p));
    root_ = std::make_unique<wyx::win::Root>(dir_.path() / "root");
    platform_ = "Win32";
  }
  // Each test starts on the default profile, which these tests treat as a 32-bit Windows.
  void SetUp() override { UseProfile(wyx::win::DefaultProfile()); }
  // Built afresh on every call from the current root_ and platform_. A later change to either, as
  // the WOW64 test makes, therefore applies to every call after it.
  wyx::support::Machine M() const { return {*root_, platform_}; }
  // Gives the host path of a file on drive C. The tests expect drive C to be the drive_c folder
  // under the root, so C("New/f.txt") is what "C:\New\f.txt" reaches.
  fs::path C(const std::string& rel) const { return dir_.path() / "root" / "drive_c" / rel; }
  // The temp folder itself lies outside the root, so files placed directly in it are beyond drive
  // C.
  const fs::path& tmp() const { return dir_.path(); }

  // Declared before root_, so it is destroyed after root_ and the folder outlives the Root built
  // over it.
  TempDir dir_;
  std::unique_ptr<wyx::win::Root> root_;
  std::string platform_ = "Win32";
};

TEST(PathTexts, Helpers) {
  struct Case {
    const char* in;
    const char* add;
    const char* remove;
    const char* base;
    const char* ext;
    const char* path;
    const char* drive;
  };
  // Columns: AddBackslash, RemoveBackslash, base name, extension without the dot, path with its
  // trailing separator, and drive. "C:\a.b\c.tar.gz" splits only at the last dot of the name,
  // giving "c.tar" and "gz", while the dot in "a.b" is ignored. "C:\x\\" loses only one backslash.
  // A UNC drive is the whole "\\srv\share" pair.
  const Case cases[] = {
      {"", "", "", "", "", "", ""},
      {"C:\\Apps\\", "C:\\Apps\\", "C:\\Apps", "", "", "C:\\Apps\\", "C:"},
      {"C:\\a.b\\c.tar.gz", "C:\\a.b\\c.tar.gz\\", "C:\\a.b\\c.tar.gz", "c.tar", "gz", "C:\\a.b\\", "C:"},
      {"C:\\x\\\\", "C:\\x\\\\", "C:\\x\\", "", "", "C:\\x\\\\", "C:"},
      {"run", "run\\", "run", "run", "", "", ""},
      {"C:run.exe", "C:run.exe\\", "C:run.exe", "run", "exe", "C:", "C:"},
      {"\\\\srv\\share\\d\\f.txt", "\\\\srv\\share\\d\\f.txt\\", "\\\\srv\\share\\d\\f.txt", "f", "txt",
       "\\\\srv\\share\\d\\", "\\\\srv\\share"},
      {"C:\\dir.v2\\README", "C:\\dir.v2\\README\\", "C:\\dir.v2\\README", "README", "", "C:\\dir.v2\\", "C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(wyx::win::AddBackslash(c.in), c.add);
    EXPECT_EQ(wyx::win::RemoveBackslash(c.in), c.remove);
    EXPECT_EQ(ExtractFileBaseName(c.in), c.base);
    EXPECT_EQ(ExtractFileExtNoDot(c.in), c.ext);
    EXPECT_EQ(ExtractFilePath(c.in), c.path);
    EXPECT_EQ(ExtractFileDrive(c.in), c.drive);
  }
}

TEST(PathTexts, DriveRoots) {
  // These all count as roots: empty text, bare separators, a drive letter with or without
  // backslashes, a UNC share, and a "\\?\"-prefixed drive. Any further component, as in "C:\a" or
  // "\\srv\share\x", is not a root.
  for (const char* yes : {"", "\\", "C:", "C:\\", "c:\\\\", "Z:\\", "/", "\\\\srv\\share", "\\\\srv\\share\\",
                          "\\\\?\\C:\\"})
    EXPECT_TRUE(IsDriveRootOrEmpty(yes)) << yes;
  for (const char* no : {"C:\\a", "C:\\a\\", "\\\\srv\\share\\x", "/tmp", "a"})
    EXPECT_FALSE(IsDriveRootOrEmpty(no)) << no;
}

TEST_F(Machine, FoldersAndExistence) {
  // The trailing backslash is accepted, and all three missing levels are made in one call.
  EXPECT_TRUE(ForceFolders(M(), "C:\\New\\Deep\\Er\\"));
  EXPECT_TRUE(fs::is_directory(C("New/Deep/Er")));
  // Lookups ignore case, so "c:\new\deep" finds the folder made as "C:\New\Deep".
  EXPECT_TRUE(DirExists(M(), "c:\\new\\deep"));
  // WideFileExists answers true only for files and DirExists only for folders, so each is false
  // for the other kind.
  EXPECT_FALSE(WideFileExists(M(), "C:\\New\\Deep"));
  Write(C("New/f.txt"), "x");
  EXPECT_TRUE(WideFileExists(M(), "C:\\NEW\\F.TXT"));
  EXPECT_TRUE(WideFileExists(M(), "C:\\New\\f.txt"));
  EXPECT_FALSE(DirExists(M(), "C:\\New\\f.txt"));
  // Bad input: forbidden characters, unmapped drives and UNC paths fail without touching anything.
  for (const char* bad : {"C:\\a<b", "C:\\a|b\\c", "C:\\q?", "Q:\\x", "\\\\srv\\share\\x", ""}) {
    EXPECT_FALSE(ForceFolders(M(), bad)) << bad;
    EXPECT_FALSE(DirExists(M(), bad)) << bad;
  }
  // Confirms that the refused "C:\a<b" left no host folder behind.
  EXPECT_FALSE(fs::exists(C("a<b")));
}

TEST_F(Machine, DriveSpaceAndDpi) {
  // Free space can be read through any path inside the drive, not only through its root. The total
  // size must be at least the free space.
  EXPECT_GT(DriveFreeSpace(M(), "C:\\Windows"), 0u);
  EXPECT_GE(DriveTotalSize(M(), "C:\\"), DriveFreeSpace(M(), "C:\\"));
  // An unmapped drive letter and a UNC path both report zero rather than throwing.
  EXPECT_EQ(DriveFreeSpace(M(), "Q:\\"), 0u);
  EXPECT_EQ(DriveFreeSpace(M(), "\\\\srv\\share\\x"), 0u);
  EXPECT_EQ(DriveTotalSize(M(), "\\\\srv\\share\\x"), 0u);
  // The default profile is expected to report 96 DPI.
  EXPECT_EQ(GetScreenDpi(M()), 96);
}

TEST_F(Machine, CompressionIsAnAttribute) {
  Write(C("z.bin"), "x");
  // Compression is kept as the FILE_ATTRIBUTE_COMPRESSED bit in the root's file store. Turning it
  // on or off sets or clears that bit, and the call returns 0.
  EXPECT_EQ(SetNtfsCompression(M(), "C:\\z.bin", true), 0);
  EXPECT_TRUE(*root_->files().GetAttributes("C:\\z.bin") & wyx::win::FILE_ATTRIBUTE_COMPRESSED);
  EXPECT_EQ(SetNtfsCompression(M(), "C:\\z.bin", false), 0);
  EXPECT_FALSE(*root_->files().GetAttributes("C:\\z.bin") & wyx::win::FILE_ATTRIBUTE_COMPRESSED);
  EXPECT_EQ(SetNtfsCompression(M(), "C:\\missing.bin", true), 0);
}

// The fixture tree: files, a folder named like the mask, two levels, a link to a folder outside
// the tree and a link to a file outside it.
class Tree : public Machine {
 protected:
  // The Machine setup runs first, so drive C exists before the tree is written under it.
  void SetUp() override {
    Machine::SetUp();
    Write(C("t/a.txt"), "a");
    Write(C("t/b.TXT"), "b");
    Write(C("t/folder.txt/inner.txt"), "i");
    Write(C("t/sub1/s1.txt"), "1");
    Write(C("t/sub1/deep/d.txt"), "d");
    Write(C("t/sub2/s2.log"), "2");
    outside_ = tmp() / "outside";
    Write(outside_ / "victim.txt", "keep");
    Write(outside_ / "nested" / "v2.txt", "keep");
    // The target outside the tree is made read-only, so ExpectOutsideUntouched can see whether any
    // routine changed its mode through a link.
    chmod((outside_ / "victim.txt").c_str(), 0444);
    // Both links point outside drive C's tree. The searches and deletions below must not reach
    // their targets.
    fs::create_directory_symlink(outside_, C("t/link"));
    fs::create_symlink(outside_ / "victim.txt", C("t/flink.txt"));
  }
  // Checks both the contents and the 0444 mode of the outside files after each routine that walks
  // the tree.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(Read(outside_ / "victim.txt"), "keep");
    EXPECT_EQ(Read(outside_ / "nested" / "v2.txt"), "keep");
    struct stat st;
    ASSERT_EQ(stat((outside_ / "victim.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
  fs::path outside_;
};

using List = std::vector<std::string>;

TEST_F(Tree, SearchOrders) {
  // At each level the subfolders come first, in name order, each with its own matches, and then
  // the level's own files. "folder.txt" is searched but not listed although its name matches the
  // mask. "b.TXT" matches case-insensitively, and the file link is listed. Nothing under the
  // folder link appears.
  const List files = {"C:\\t\\folder.txt\\inner.txt", "C:\\t\\sub1\\deep\\d.txt", "C:\\t\\sub1\\s1.txt",
                      "C:\\t\\a.txt", "C:\\t\\b.TXT", "C:\\t\\flink.txt"};
  // FindFiles, FindFilesWide and ListFiles must agree on both the entries and their order.
  EXPECT_EQ(FindFiles(M(), "C:\\t\\*.txt", true), files);
  EXPECT_EQ(FindFilesWide(M(), "C:\\t\\*.txt", true), files);
  EXPECT_EQ(ListFiles(M(), "C:\\t\\*.txt", true), files);
  // Without recursion, only the three matching files of the top level remain.
  EXPECT_EQ(FindFiles(M(), "C:\\t\\*.txt", false), (List{"C:\\t\\a.txt", "C:\\t\\b.TXT", "C:\\t\\flink.txt"}));
  EXPECT_EQ(FindFiles(M(), "C:\\t\\*.log", true), (List{"C:\\t\\sub2\\s2.log"}));
  // A folder comes after its own subfolders, so "sub1\deep" precedes "sub1". The folder link is
  // listed but not entered.
  EXPECT_EQ(ListFolders(M(), "C:\\t", true),
            (List{"C:\\t\\folder.txt", "C:\\t\\link", "C:\\t\\sub1\\deep", "C:\\t\\sub1", "C:\\t\\sub2"}));
  // A trailing backslash on the folder gives the same top level.
  EXPECT_EQ(ListFolders(M(), "C:\\t\\", false),
            (List{"C:\\t\\folder.txt", "C:\\t\\link", "C:\\t\\sub1", "C:\\t\\sub2"}));
  // With folders included, every folder is listed right after its contents, whatever the mask, and
  // the top level's files come last. "sub2" appears even though it holds no match.
  const List all = {"C:\\t\\folder.txt\\inner.txt", "C:\\t\\folder.txt", "C:\\t\\link",
                    "C:\\t\\sub1\\deep\\d.txt",     "C:\\t\\sub1\\deep", "C:\\t\\sub1\\s1.txt",
                    "C:\\t\\sub1",                  "C:\\t\\sub2",       "C:\\t\\a.txt",
                    "C:\\t\\b.TXT",                 "C:\\t\\flink.txt"};
  EXPECT_EQ(FindAllFilesQuiet(M(), "C:\\t\\*.txt", true, true), all);
  // Without recursion, the top level's four folders come before its three files.
  EXPECT_EQ(FindAllFilesQuiet(M(), "C:\\t\\*.txt", false, true),
            (List{"C:\\t\\folder.txt", "C:\\t\\link", "C:\\t\\sub1", "C:\\t\\sub2", "C:\\t\\a.txt", "C:\\t\\b.TXT",
                  "C:\\t\\flink.txt"}));
  // Missing folders and unmappable paths give empty lists.
  EXPECT_TRUE(FindFiles(M(), "C:\\nothing\\*.*", true).empty());
  // A UNC mask cannot be mapped onto the root, so nothing is listed.
  EXPECT_TRUE(FindAllFilesQuiet(M(), "\\\\srv\\share\\*.*", true, true).empty());
  ExpectOutsideUntouched();
}

TEST_F(Tree, FindAllFilesProgressAndStop) {
  List texts;
  std::vector<int> positions;
  SearchProgress p;
  // Records each report. Reports whose text is "$IGNORE$" move the bar; the others change only the
  // text.
  p.report = [&](const std::string& t, int pos) {
    texts.push_back(t);
    positions.push_back(pos);
  };
  // With recursion and without folders, the six matching files come back, the same set as in
  // SearchOrders.
  List got = FindAllFiles(M(), "C:\\t\\*.txt", true, false, p);
  EXPECT_EQ(got.size(), 6u);
  // Every level moves the bar (counter mod 101), every file changes the text only.
  ASSERT_FALSE(texts.empty());
  // The first report is a bar move, made before any file is seen.
  EXPECT_EQ(texts[0], "$IGNORE$");
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == "$IGNORE$") {
      EXPECT_GE(positions[i], 0);
      EXPECT_LE(positions[i], 100);
    } else {
      EXPECT_EQ(positions[i], -1);
    }
  }
  // A stop during the first subfolder leaves out everything after it, the top level's files too.
  int files = 0;
  SearchProgress s;
  // Counts only file reports. stop turns true once the first file text has been shown, which
  // happens while "folder.txt" is being searched.
  s.report = [&](const std::string& t, int) { files += t != "$IGNORE$"; };
  s.stop = [&] { return files >= 1; };
  // Only inner.txt is kept. The folder itself, which would follow its contents, is left out, and
  // so are all later folders and top-level files.
  EXPECT_EQ(FindAllFiles(M(), "C:\\t\\*.txt", true, true, s), (List{"C:\\t\\folder.txt\\inner.txt"}));
}

TEST_F(Tree, EmptyFolderKeepsLinkTargets) {
  // Makes a tree file read-only to show that EmptyFolder deletes it anyway.
  chmod(C("t/a.txt").c_str(), 0444);  // read-only files are deleted too
  // With false, only the top level's files go. The file link itself is removed, which is checked
  // through symlink_status, while its target stays. Subfolders and the folder link remain.
  EXPECT_TRUE(EmptyFolder(M(), "C:\\t\\", false));
  EXPECT_FALSE(fs::exists(C("t/a.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(C("t/flink.txt"))));
  EXPECT_TRUE(fs::exists(C("t/sub1/s1.txt")));
  EXPECT_TRUE(fs::is_symlink(C("t/link")));
  ExpectOutsideUntouched();

  // With true, everything inside goes, the folder link included, but "t" itself stays. A path
  // without a trailing backslash is accepted.
  EXPECT_TRUE(EmptyFolder(M(), "C:\\t", true));
  EXPECT_TRUE(fs::is_directory(C("t")));
  EXPECT_TRUE(fs::is_empty(C("t")));
  ExpectOutsideUntouched();
}

TEST_F(Tree, EmptyFolderRefusals) {
  // Each of these is refused: empty text, drive and UNC roots, a folder link, a file, a missing
  // folder, and dot forms such as "C:\t\.." or "c:\t\sub1\..\..\" that reduce to a drive root.
  for (const char* bad : {"", "C:", "C:\\", "Z:\\", "/", "\\\\srv\\share\\", "C:\\t\\link", "C:\\t\\a.txt",
                          "C:\\missing", "C:\\.", "C:\\t\\..", "c:\\t\\sub1\\..\\..\\", "Z:\\tmp\\.."})
    EXPECT_FALSE(EmptyFolder(M(), bad, true)) << bad;
  // After all the refusals, the tree and the outside targets still hold their files.
  EXPECT_TRUE(fs::exists(C("t/a.txt")));
  ExpectOutsideUntouched();
}

TEST_F(Machine, DeleteFileAtRebootNT) {
  EXPECT_TRUE(DeleteFileAtReboot(M(), "C:\\a.txt"));
  EXPECT_TRUE(DeleteFileAtReboot(M(), "C:\\b c\\d.dll"));
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(PendingFileRenameOperations(M()), (P{{"\\??\\C:\\a.txt", ""}, {"\\??\\C:\\b c\\d.dll", ""}}));
  auto v = root_->registry().GetValue(wyx::win::RootKey::LocalMachine,
                                      "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                      "PendingFileRenameOperations");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, wyx::win::REG_MULTI_SZ);
  std::string raw(v->data.begin(), v->data.end());
  EXPECT_EQ(raw, std::string("\\??\\C:\\a.txt\0\0\\??\\C:\\b c\\d.dll\0\0\0", 33));
  // A name with a forbidden character is refused.
  EXPECT_FALSE(DeleteFileAtReboot(M(), "C:\\bad|name"));
}

TEST_F(Machine, DeleteFileAtReboot9x) {
  // A profile with platform_id 1 and version 4.10 makes the routine write wininit.ini instead of
  // the registry.
  wyx::win::Profile p = wyx::win::DefaultProfile();
  p.platform_id = 1;
  p.major = 4;
  p.minor = 10;
  UseProfile(p);
  // The existing section must survive. The [Rename] section is appended after it, with CRLF line
  // ends.
  Write(C("Windows/wininit.ini"), "[Other]\r\nx=1\r\n");
  EXPECT_TRUE(DeleteFileAtReboot(M(), "C:\\Progra~1\\old.dll"));
  EXPECT_EQ(Read(C("Windows/wininit.ini")), "[Other]\r\nx=1\r\n[Rename]\r\nNUL=C:\\Progra~1\\old.dll\r\n");
  EXPECT_TRUE(DeleteFileAtReboot(M(), "C:\\new.dll"));  // the key is written, not added again
  EXPECT_EQ(Read(C("Windows/wininit.ini")), "[Other]\r\nx=1\r\n[Rename]\r\nNUL=C:\\new.dll\r\n");
}

TEST_F(Machine, Wow64RedirectionPerThread) {
  const std::string sys = "C:\\Windows\\System32\\drv.dll";
  // A 32-bit Windows: nothing is ever redirected or switched.
  EXPECT_FALSE(Wow64RedirectionActive(M()));
  EXPECT_EQ(RedirectedPath(M(), sys), sys);

  wyx::win::Profile p = wyx::win::DefaultProfile();
  p.is_64bit = true;
  // A 64-bit profile turns redirection on for this thread.
  UseProfile(p);
  EXPECT_TRUE(Wow64RedirectionActive(M()));
  EXPECT_EQ(RedirectedPath(M(), sys), "C:\\Windows\\SysWOW64\\drv.dll");
  // Input case is ignored, and the result uses the stored spelling. The folder itself, with
  // nothing after it, is redirected too.
  EXPECT_EQ(RedirectedPath(M(), "c:\\windows\\system32"), "C:\\Windows\\SysWOW64");
  // drivers\etc is not redirected. Sysnative reaches the real System32. "System32x" shows that
  // only a whole path component matches.
  EXPECT_EQ(RedirectedPath(M(), "C:\\Windows\\System32\\drivers\\etc\\hosts"), "C:\\Windows\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(RedirectedPath(M(), "C:\\Windows\\Sysnative\\x"), "C:\\Windows\\System32\\x");
  EXPECT_EQ(RedirectedPath(M(), "C:\\Windows\\System32x\\y"), "C:\\Windows\\System32x\\y");
  Write(C("Windows/SysWOW64/only32.dll"), "32");
  // While redirection is on, a file that exists only in SysWOW64 is found through its System32
  // path.
  EXPECT_TRUE(WideFileExists(M(), "C:\\Windows\\System32\\only32.dll"));

  // "Win32": the switch does nothing.
  DisableWow64Redirection(M(), false);
  EXPECT_TRUE(Wow64RedirectionActive(M()));

  // platform_ is read by every later M() call, so from here on the routines see an x64 setup,
  // where the switch takes effect.
  platform_ = "x64";
  DisableWow64Redirection(M(), false);
  EXPECT_FALSE(Wow64RedirectionActive(M()));
  EXPECT_EQ(RedirectedPath(M(), sys), sys);
  // With redirection off, the System32 path means the real System32, where only32.dll does not
  // exist.
  EXPECT_FALSE(WideFileExists(M(), "C:\\Windows\\System32\\only32.dll"));
  // Another thread keeps its own state and switches it for itself only.
  bool otherActive = false, otherAfterOwnSwitch = true;
  // The lambda captures by reference and is joined at once, so both flags are written before the
  // checks below read them.
  std::thread([&] {
    // The worker's first read is true even though the main thread has already switched redirection
    // off.
    otherActive = Wow64RedirectionActive(M());
    Wow64RedirectionOff off(M(), true);
    otherAfterOwnSwitch = Wow64RedirectionActive(M());
  }).join();
  EXPECT_TRUE(otherActive);
  EXPECT_FALSE(otherAfterOwnSwitch);
  EXPECT_FALSE(Wow64RedirectionActive(M()));
  // Revert switches the main thread's redirection back on.
  RevertWow64Redirection(M(), false);
  EXPECT_TRUE(Wow64RedirectionActive(M()));
  {
    // The guard switches redirection off for its scope and back on when the scope ends, as the
    // check after the block shows.
    Wow64RedirectionOff off(M());
    EXPECT_FALSE(Wow64RedirectionActive(M()));
    {
      Wow64RedirectionOff nested(M());  // already off: leaves it to the outer guard
    }
    EXPECT_FALSE(Wow64RedirectionActive(M()));
  }
  EXPECT_TRUE(Wow64RedirectionActive(M()));
}

TEST_F(Machine, ProgramAndShellPaths) {
  const std::vector<std::string> args = {"setup.exe", "/s", "NAME=v"};
  // ParamStrEx indexes the argument list, and an index past the end gives an empty string.
  EXPECT_EQ(ParamStrEx(M(), args, 1), "/s");
  EXPECT_EQ(ParamStrEx(M(), args, 2), "NAME=v");
  EXPECT_EQ(ParamStrEx(M(), args, 3), "");
  // Index 0 is not args[0] but the running test program, seen as a Windows path on drive Z.
  std::string self = ParamStrEx(M(), args, 0);
  EXPECT_EQ(self.substr(0, 3), "Z:\\");
  EXPECT_EQ(ExtractFileName(self), "test_wyx_support");

  std::string path;
  EXPECT_TRUE(GetSpecialFolderPath(M(), wyx::win::CSIDL_WINDOWS, path));
  EXPECT_EQ(path, "C:\\Windows");
  EXPECT_TRUE(GetSpecialFolderPath(M(), wyx::win::CSIDL_PROGRAM_FILES, path));
  EXPECT_EQ(path, "C:\\Program Files");
  // The recycle bin has no folder path, so the call fails.
  EXPECT_FALSE(GetSpecialFolderPath(M(), wyx::win::CSIDL_BITBUCKET, path));

  Write(C("Mixed Case/File.TXT"), "x");
  // Returns each component spelled as stored on disk. With true, only the last component is
  // returned. A missing file gives "".
  EXPECT_EQ(GetLongPathWide(M(), "c:\\mixed case\\file.txt", false), "C:\\Mixed Case\\File.TXT");
  EXPECT_EQ(GetLongPathWide(M(), "c:\\mixed case\\file.txt", true), "File.TXT");
  EXPECT_EQ(GetLongPathWide(M(), "c:\\mixed case\\none.txt", false), "");

  // Code page 1252 maps the single byte 0xE9 to é, and code page 65001 (UTF-8) decodes the two
  // bytes C3 A9 to the same letter.
  EXPECT_EQ(AnsiToWideCP("caf\xe9", 1252), u"caf\u00e9");
  EXPECT_EQ(AnsiToWideCP("caf\xc3\xa9", 65001), u"caf\u00e9");
}

}  // namespace
