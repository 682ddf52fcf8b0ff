// The file and path query commands through the command table: existence, temporary files, path
// parts, disk space, environment, and text files read and written line by line.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/environment.h"
#include "command_fixture.h"
#include "tests/engine/support/pe_builder.h"

namespace wyx::exec {
namespace {

using testing::CommandTest;
using FileQuery = CommandTest;

// Parts 0 to 5 are the name, the name without its last extension, the extension, the folder with
// its trailing backslash, its parent and the root; any other number, such as 7 or -1, gives the
// whole value.
TEST(ExtractPathPart, Parts) {
  struct Case {
    const char* value;
    int part;
    const char* result;
  };
  // A name with no extension has an empty part 2, a bare name has empty folder parts, and the
  // parent of "C:\" stays "C:\". A share root "\\srv\share\" counts as the root for parts 4 and 5.
  // "c.tar.gz" loses only ".gz", and the dot in folder "a.b" is ignored. The last case shows
  // doubled backslashes collapsing: "\\srv" becomes "\srv", and three backslashes become two.
  const Case cases[] = {
      {"C:\\Apps\\Tool\\run.exe", 0, "run.exe"},
      {"C:\\Apps\\Tool\\run.exe", 1, "run"},
      {"C:\\Apps\\Tool\\run.exe", 2, "exe"},
      {"C:\\Apps\\Tool\\run.exe", 3, "C:\\Apps\\Tool\\"},
      {"C:\\Apps\\Tool\\run.exe", 4, "C:\\Apps\\"},
      {"C:\\Apps\\Tool\\run.exe", 5, "C:\\"},
      {"C:\\Apps\\Tool\\run.exe", 7, "C:\\Apps\\Tool\\run.exe"},
      {"C:\\Apps\\Tool\\run.exe", -1, "C:\\Apps\\Tool\\run.exe"},
      {"C:\\Apps\\README", 2, ""},
      {"run.exe", 3, ""},
      {"run.exe", 4, ""},
      {"run.exe", 5, ""},
      {"C:\\run.exe", 4, "C:\\"},
      {"C:run.exe", 0, "run.exe"},
      {"\\\\srv\\share\\d\\f.txt", 5, "\\\\srv\\share\\"},
      {"\\\\srv\\share\\d\\f.txt", 4, "\\\\srv\\share\\"},
      {"C:\\a.b\\c.tar.gz", 1, "c.tar"},
      {"\\\\srv\\\\a\\\\\\b", 6, "\\srv\\a\\\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractPathPart(c.value, c.part), c.result) << c.value << " " << c.part;
}

TEST_F(FileQuery, ExtractPathThroughTheTable) {
  // The value is expanded before the part is taken: $SUB$ becomes Tool, and the doubled backslash
  // collapses into one.
  script::SetVariable(Vars(), "P", "C:\\Apps\\$SUB$\\\\run.exe");
  script::SetVariable(Vars(), "SUB", "Tool");
  Run("Extract Path", {"P", "3"});
  EXPECT_EQ(Var("P"), "C:\\Apps\\Tool\\");
  Run("Extract Path", {"NEWVAR", "0"});  // an undefined variable is defined and stays empty
  EXPECT_TRUE(Has("NEWVAR"));
  EXPECT_EQ(Var("NEWVAR"), "");
  script::SetVariable(Vars(), "P", "C:\\x.txt");
  // A part that is not a number throws ConversionError and leaves P as it was.
  EXPECT_THROW(Run("Extract Path", {"P", "two"}), ConversionError);
  EXPECT_EQ(Var("P"), "C:\\x.txt");
}

TEST_F(FileQuery, ExtractPathTakesTheValueAsAPathForEveryPart) {
  // Expanded, and each pair of backslashes collapsed, before the part is taken.
  const char* path = "C:\\\\Apps\\$SUB$\\\\run.exe";
  struct Case {
    const char* value;
    const char* part;
    const char* result;
  };
  const Case cases[] = {
      {path, "0", "run.exe"},
      {path, "3", "C:\\Apps\\Tool\\"},
      {path, "6", "C:\\Apps\\Tool\\run.exe"},
      {path, "7", "C:\\Apps\\Tool\\run.exe"},
      {path, "-1", "C:\\Apps\\Tool\\run.exe"},
      // Part 6 collapses the pairs of the path once more.
      {"C:\\\\\\\\$SUB$", "6", "C:\\Tool"},
  };
  // SUB is set once; each case rewrites P, because the command writes its result back into the
  // same variable.
  script::SetVariable(Vars(), "SUB", "Tool");
  for (const Case& c : cases) {
    script::SetVariable(Vars(), "P", c.value);
    Run("Extract Path", {"P", c.part});
    EXPECT_EQ(Var("P"), c.result) << c.value << " " << c.part;
  }
}

// A third argument of TRUE asks whether a file exists, FALSE whether a folder does. A folder asked
// for as a file, or a file asked for as a folder, gives FALSE, as do a forbidden character, an
// unknown drive and a share. Letter case is ignored in both the path and the flag.
TEST_F(FileQuery, DoesFileFolderExist) {
  Write(C("Apps/tool.exe"), "x");
  struct Case {
    const char* path;
    const char* file;
    const char* answer;
  };
  const Case cases[] = {
      {"C:\\Apps\\tool.exe", "TRUE", "TRUE"}, {"c:\\apps\\TOOL.EXE", "true", "TRUE"},
      {"C:\\Apps", "TRUE", "FALSE"},          {"C:\\Apps\\", "FALSE", "TRUE"},
      {"C:\\Apps\\tool.exe", "FALSE", "FALSE"}, {"C:\\Nope", "FALSE", "FALSE"},
      {"C:\\a|b", "TRUE", "FALSE"},           {"Q:\\x", "FALSE", "FALSE"},
      {"\\\\srv\\share\\x", "FALSE", "FALSE"},
  };
  for (const Case& c : cases) {
    // The variable is named "found" in lower case and read back as FOUND.
    Run("Does File/Folder Exist", {"found", c.path, c.file});
    EXPECT_EQ(Var("FOUND"), c.answer) << c.path << " " << c.file;
  }
}

TEST_F(FileQuery, GetTemporaryFile) {
  Run("Get Temporary File", {"$TMPF$"});
  std::string a = Var("TMPF");
  Run("Get Temporary File", {"TMPG"});
  std::string b = Var("TMPG");
  std::string temp = Var("TEMPDIR");
  // The name is the value of TEMPDIR followed by "wyx".
  ASSERT_EQ(a.rfind(temp + "wyx", 0), 0u) << a;
  // Two calls give two different names.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), temp.size() + 11);  // wyx + 4 hex digits + .tmp
  auto host = root_->ToHostPath(a);
  ASSERT_TRUE(host);
  struct stat st;
  ASSERT_EQ(stat(host->c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // The file is created empty and readable and writable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No usable temporary folder: an empty result, nothing created.
  script::SetVariable(Vars(), "TEMPDIR", "C:\\NoSuchTemp\\");
  Run("Get Temporary File", {"TMPF"});
  EXPECT_EQ(Var("TMPF"), "");
  EXPECT_FALSE(std::filesystem::exists(C("NoSuchTemp")));
}

TEST_F(FileQuery, CheckDiskSpace) {
  // TRUE asks for the free space and FALSE for the total; the result is plain decimal digits.
  Run("Check Disk Space", {"$FREE$", "C:\\Program Files", "TRUE"});
  Run("Check Disk Space", {"TOTAL", "C:\\", "FALSE"});
  EXPECT_GT(std::stoull(Var("FREE")), 0u);
  EXPECT_GE(std::stoull(Var("TOTAL")), std::stoull(Var("FREE")));
  EXPECT_EQ(Var("TOTAL").find_first_not_of("0123456789"), std::string::npos);
  // A share and an unknown drive both give "0" rather than an error.
  Run("Check Disk Space", {"UNC", "\\\\srv\\share\\", "TRUE"});
  EXPECT_EQ(Var("UNC"), "0");
  Run("Check Disk Space", {"MISSING", "Q:\\", "FALSE"});
  EXPECT_EQ(Var("MISSING"), "0");
}

TEST_F(FileQuery, GetEnvironment) {
  // A block of our own: what the user's shell exports must not decide the outcome.
  TheRun().Environment() = win::Environment();
  TheRun().Environment().Set("WYX_TEST_VALUE", "v1");
  script::SetVariable(Vars(), "N", "WYX_TEST_VALUE");
  // The name is expanded from $N$ before the lookup.
  Run("Get Environment", {"$N$", "$OUT$"});
  EXPECT_EQ(Var("OUT"), "v1");
  // An undefined name gives the name itself wrapped in percent signs.
  Run("Get Environment", {"WYX_SURELY_UNDEFINED_9", "OUT"});
  EXPECT_EQ(Var("OUT"), "%WYX_SURELY_UNDEFINED_9%");
  // An empty name lists every entry of the block as NAME=value.
  Run("Get Environment", {"", "ALL"});
  EXPECT_EQ(Var("ALL"), "WYX_TEST_VALUE=v1");
  // A value with line breaks of every kind (as a shell exports a function): each one is
  // "$NEWLINE$", as between the entries.
  TheRun().Environment().Set("BASH_FUNC_wyx%%", "() {  echo a\n echo b\r\n echo c\r}");
  TheRun().Environment().Set("A", "1");
  // Entries come back in name order rather than the order they were set: WYX_TEST_VALUE, set
  // first, comes last.
  Run("Get Environment", {"", "ALL"});
  EXPECT_EQ(Var("ALL"), "A=1$NEWLINE$BASH_FUNC_wyx%%=() {  echo a$NEWLINE$ echo b$NEWLINE$ echo c$NEWLINE$}"
                        "$NEWLINE$WYX_TEST_VALUE=v1");
}

TEST_F(FileQuery, ReadTwoLinesThreeTimes) {
  // CR LF, LF alone and a missing final break must all read as the same two lines.
  for (const char* text : {"first\r\nsecond\r\n", "first\nsecond", "first\r\nsecond"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    Write(C("two.txt"), text);
    // EOF turns TRUE together with the last line; the read after that starts again from the first
    // line with EOF FALSE.
    const char* expect[][2] = {{"first", "FALSE"}, {"second", "TRUE"}, {"first", "FALSE"}};
    for (auto& e : expect) {
      Run("Read from Text File", {"C:\\two.txt", "LINE", "EOF"});
      EXPECT_EQ(Var("LINE"), e[0]);
      EXPECT_EQ(Var("EOF"), e[1]);
    }
    // The reader stays open on C:\two.txt between commands; closing it here makes the next text
    // start from its first line.
    CloseTextFileReader(TheRun());
  }
}

TEST_F(FileQuery, ReadAllEmptyMissingAndSwitching) {
  Write(C("three.txt"), "a\r\nb\r\nc\r\n");
  // The "#READALL\" prefix reads the whole file at once: lines are joined by $NEWLINE$, the final
  // break is dropped, and EOF is set to TRUE.
  Run("Read from Text File", {"#READALL\\C:\\three.txt", "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "a$NEWLINE$b$NEWLINE$c");
  EXPECT_EQ(Var("EOF"), "TRUE");

  Write(C("empty.txt"), "");
  script::SetVariable(Vars(), "LINE", "kept");
  // An empty file leaves LINE untouched and sets only EOF.
  Run("Read from Text File", {"C:\\empty.txt", "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "kept");
  EXPECT_EQ(Var("EOF"), "TRUE");

  // A missing file, a folder, a forbidden character, an unknown drive and an empty name all behave
  // like an empty file.
  for (const char* bad : {"C:\\missing.txt", "C:\\Windows", "C:\\a|b.txt", "Q:\\x.txt", ""}) {
    script::SetVariable(Vars(), "EOF", "FALSE");
    Run("Read from Text File", {bad, "LINE", "EOF"});
    EXPECT_EQ(Var("LINE"), "kept") << bad;
    EXPECT_EQ(Var("EOF"), "TRUE") << bad;
  }

  // Another file closes the open one; coming back starts again from its first line.
  Run("Read from Text File", {"C:\\three.txt", "LINE", ""});
  EXPECT_EQ(Var("LINE"), "a");
  EXPECT_EQ(OpenTextFileName(TheRun()), "C:\\three.txt");
  Write(C("two.txt"), "x\r\ny\r\n");
  Run("Read from Text File", {"C:\\two.txt", "LINE", "EOF2"});
  EXPECT_EQ(Var("LINE"), "x");
  // The name differs in case from the one open before C:\two.txt, and the read still starts again
  // from line one.
  Run("Read from Text File", {"c:\\THREE.txt", "LINE", "EOF2"});
  EXPECT_EQ(Var("LINE"), "a");
  Run("Read from Text File", {"C:\\three.txt", "LINE", "EOF2"});  // the same name in lower case
  EXPECT_EQ(Var("LINE"), "b");
  EXPECT_TRUE(Has("EOF2"));
}

TEST_F(FileQuery, WriteCreateAppendInsert) {
  // Each write appends the text followed by CR LF; TRUE as the third argument inserts the line at
  // the start instead.
  Run("Write to Text File", {"C:\\out\\log.txt", "one", "FALSE"});
  EXPECT_EQ(Read(C("out/log.txt")), "");  // the folder is missing: nothing written, no error
  std::filesystem::create_directories(C("out"));
  Run("Write to Text File", {"C:\\out\\log.txt", "one", "FALSE"});
  EXPECT_EQ(Read(C("out/log.txt")), "one\r\n");
  script::SetVariable(Vars(), "V", "two");
  Run("Write to Text File", {"C:\\out\\log.txt", "$V$", "FALSE"});
  Run("Write to Text File", {"C:\\out\\log.txt", "zero", "TRUE"});
  // $NEWLINE$ is written literally rather than as a line break, and the flag is read without
  // regard to case.
  Run("Write to Text File", {"C:\\out\\log.txt", "a$NEWLINE$b", "false"});
  EXPECT_EQ(Read(C("out/log.txt")), "zero\r\none\r\ntwo\r\na$NEWLINE$b\r\n");

  // LF lines are read and written back with CR LF.
  Write(C("out/lf.txt"), "x\ny");
  Run("Write to Text File", {"C:\\out\\lf.txt", "z", "FALSE"});
  EXPECT_EQ(Read(C("out/lf.txt")), "x\r\ny\r\nz\r\n");
}

TEST_F(FileQuery, WriteClearsReadOnlyAndLeavesUnreadableAlone) {
  Write(C("ro.txt"), "old\r\n");
  ASSERT_TRUE(root_->files().SetAttributes("C:\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
  Run("Write to Text File", {"C:\\ro.txt", "new", "FALSE"});
  // The read-only file still gets the new line appended.
  EXPECT_EQ(Read(C("ro.txt")), "old\r\nnew\r\n");
  EXPECT_FALSE(*root_->files().GetAttributes("C:\\ro.txt") & win::FILE_ATTRIBUTE_READONLY);

  // A folder of that name cannot be read as a file: left alone.
  std::filesystem::create_directories(C("dir.txt/inner"));
  Run("Write to Text File", {"C:\\dir.txt", "x", "FALSE"});
  EXPECT_TRUE(std::filesystem::is_directory(C("dir.txt/inner")));

  // Forbidden characters: nothing is written anywhere.
  Run("Write to Text File", {"C:\\bad|name.txt", "x", "FALSE"});
  EXPECT_FALSE(std::filesystem::exists(C("bad|name.txt")));

  // A process running as root ignores permission bits, so the unreadable-file case runs only for
  // other users.
  if (geteuid() != 0) {
    Write(C("secret.txt"), "keep\r\n");
    // Mode 0 makes the file unreadable; it is restored to 0600 before the check so the test itself
    // can read it.
    chmod(C("secret.txt").c_str(), 0);
    Run("Write to Text File", {"C:\\secret.txt", "x", "FALSE"});
    chmod(C("secret.txt").c_str(), 0600);
    EXPECT_EQ(Read(C("secret.txt")), "keep\r\n");
  }
}

TEST_F(FileQuery, WriteClosesTheOpenReader) {
  Write(C("rw.txt"), "a\r\nb\r\n");
  Run("Read from Text File", {"C:\\rw.txt", "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "a");
  // The path differs in case from the open reader's, yet the write still closes that reader.
  Run("Write to Text File", {"C:\\RW.TXT", "c", "FALSE"});
  // The next read of it reports the end; the one after starts again from the first line.
  Run("Read from Text File", {"C:\\rw.txt", "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "a");
  EXPECT_EQ(Var("EOF"), "TRUE");
  Run("Read from Text File", {"C:\\rw.txt", "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "a");
  EXPECT_EQ(Var("EOF"), "FALSE");
}

TEST_F(FileQuery, ConvertPath) {
  Write(C("Program Files/Long Name/File.txt"), "x");
  // The path is quoted, written in lower case, and names a file that exists on disk.
  script::SetVariable(Vars(), "P", "\"c:\\program files\\long name\\file.txt\"");
  Run("Convert Path", {"P", "FALSE"});  // quotes go, each component as on disk, the drive as written
  EXPECT_EQ(Var("P"), "c:\\Program Files\\Long Name\\File.txt");
  Run("Convert Path", {"P", "TRUE"});  // short names are the long names here
  EXPECT_EQ(Var("P"), "c:\\Program Files\\Long Name\\File.txt");
  script::SetVariable(Vars(), "P", "C:\\Program Files\\missing\\x.txt");
  Run("Convert Path", {"P", "TRUE"});
  // A missing folder within the path, with short names asked for, gives an empty result.
  EXPECT_EQ(Var("P"), "");
  script::SetVariable(Vars(), "P", "c:\\program files\\missing\\x.txt\\");
  Run("Convert Path", {"P", "FALSE"});  // a missing last component leaves the path as written
  EXPECT_EQ(Var("P"), "c:\\program files\\missing\\x.txt");
}

TEST_F(FileQuery, FileVersions) {
  wyx::test::PeSpec image;
  image.versionMS = (1u << 16) | 2;
  image.versionLS = (3u << 16) | 4;
  std::vector<uint8_t> pe = wyx::test::BuildPe(image);
  Write(C("Apps/tool.exe"), std::string(pe.begin(), pe.end()));
  image.versionLS = (3u << 16) | 3;
  pe = wyx::test::BuildPe(image);
  Write(C("Apps/older.exe"), std::string(pe.begin(), pe.end()));
  Write(C("Apps/plain.txt"), "no version here");

  Run("Get File Version", {"C:\\Apps\\tool.exe", "$V$"});
  EXPECT_EQ(Var("V"), "1.2.3.4");
  for (const char* none : {"C:\\Apps\\plain.txt", "C:\\Apps\\missing.exe", "C:\\bad|name.exe"}) {
    Run("Get File Version", {none, "V"});
    EXPECT_EQ(Var("V"), "0.0.0.0") << none;
  }

  struct Case {
    const char* file;
    const char* byFile;
    const char* other;
    const char* text;
    const char* answer;
  };
  const Case cases[] = {
      {"C:\\Apps\\tool.exe", "FALSE", "", "1.2.3.4", "FALSE"},
      {"C:\\Apps\\tool.exe", "FALSE", "", "1.2.3.3", "TRUE"},
      {"C:\\Apps\\tool.exe", "FALSE", "", "1.10", "FALSE"},
      {"C:\\Apps\\tool.exe", "FALSE", "", "1", "TRUE"},
      {"C:\\Apps\\tool.exe", "FALSE", "", "", "TRUE"},
      {"C:\\Apps\\plain.txt", "FALSE", "", "0.0.0.1", "FALSE"},
      {"C:\\Apps\\tool.exe", "TRUE", "C:\\Apps\\older.exe", "9.9", "TRUE"},
      {"C:\\Apps\\older.exe", "TRUE", "C:\\Apps\\tool.exe", "", "FALSE"},
      {"C:\\Apps\\tool.exe", "TRUE", "C:\\Apps\\tool.exe", "", "FALSE"},
      {"C:\\Apps\\tool.exe", "TRUE", "C:\\Apps\\missing.exe", "", "TRUE"},
  };
  for (const Case& c : cases) {
    Run("Check File Version", {"NEWER", c.file, c.byFile, c.other, c.text});
    EXPECT_EQ(Var("NEWER"), c.answer) << c.file << " " << c.other << " " << c.text;
  }
  // A part that is not a number throws.
  EXPECT_ANY_THROW(Run("Check File Version", {"NEWER", "C:\\Apps\\tool.exe", "FALSE", "", "one.2"}));
}

TEST_F(FileQuery, SixtyFourBitModeSeesTheNativeSystemFolder) {
  win::Profile p = win::DefaultProfile();
  // On a 64-bit profile, a 32-bit setup's System32 path is redirected to SysWOW64; setting
  // InstallPlatform to "x64" turns the redirection off for the command.
  p.is_64bit = true;
  UseProfile(p);
  Write(C("Windows/SysWOW64/x86only.dll"), "32");
  Run("Does File/Folder Exist", {"F", "C:\\Windows\\System32\\x86only.dll", "TRUE"});
  EXPECT_EQ(Var("F"), "TRUE");  // a 32-bit setup is redirected to SysWOW64
  Engine().InstallPlatform = "x64";
  Run("Does File/Folder Exist", {"F", "C:\\Windows\\System32\\x86only.dll", "TRUE"});
  EXPECT_EQ(Var("F"), "FALSE");
  EXPECT_TRUE(support::Wow64RedirectionActive(M()));  // restored after the command
}

}  // namespace
}  // namespace wyx::exec
