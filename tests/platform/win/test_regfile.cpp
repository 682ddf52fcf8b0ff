// REGEDIT4 export and import, in-process and through the wyxdev tool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/win/regfile.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::ReadFile;
using wyx::test::TempDir;
using wyx::test::WriteFile;

// Declared here so RunWyxdev can copy the test's own environment into the spawned tool's
// environment.
extern char** environ;

namespace {

// Covers CRLF line endings, a comment line, the default value written as @, doubled backslashes
// and escaped quotes, each hex form, an unknown type number, a hex line continued with a trailing
// backslash, and the short root name HKCU. The Long value holds 23 bytes on its first line and 4
// on the continuation, 27 in all.
const char* kSample =
    "REGEDIT4\r\n"
    "\r\n"
    "; values of every kind\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenlow\\Keyrook]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\Keyrook\\\\\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Bytes\"=hex:0a,ff\r\n"
    "\"Expand\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00\r\n"
    "\"Multi\"=hex(7):61,00,62,00,00\r\n"
    "\"Big\"=hex(b):88,77,66,55,44,33,22,11\r\n"
    "\"Odd\"=hex(4711):01,02\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18,19,1a\r\n"
    "\r\n"
    "[HKCU\\Software\\Brenlow]\r\n"
    "\"User\"=\"yes\"\r\n";

// Each test gets its own temporary folder and its own store file inside it.
class RegFileTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Members initialize in declaration order: tmp and profile must come before reg, which reads
  // both.
  Profile profile = [] {
    Profile p = DefaultProfile();
    p.user_name = "tester";
    return p;
  }();
  Registry reg{tmp / "registry.db", profile};
};

TEST_F(RegFileTest, ImportReadsEveryKind) {
  ImportRegText(reg, kSample, "sample.reg");
  const char* k = "SOFTWARE\\Brenlow\\Keyrook";
  // Every name read through get is one the sample defines.
  auto get = [&](const char* n) { return *reg.GetValue(RootKey::LocalMachine, k, n); };
  EXPECT_EQ(get("").AsString(), "default");
  EXPECT_EQ(get("Path").AsString(), "C:\\Program Files\\Keyrook\\");
  EXPECT_EQ(get("Quote").AsString(), "say \"hi\"");
  EXPECT_EQ(get("Count").AsDword(), 42u);
  // The test expects the hex bytes to come back unchanged as binary data.
  EXPECT_EQ(get("Bytes"), RegValue::Binary({0x0a, 0xff}));
  EXPECT_EQ(get("Expand"), RegValue::ExpandSz("%SystemRoot%"));
  EXPECT_EQ(get("Multi").AsMultiSz(), (std::vector<std::string>{"a", "b"}));
  // The eight hex(b) bytes are stored in reverse order of the expected number's digits, so they
  // read back as 0x1122334455667788.
  EXPECT_EQ(get("Big").AsQword(), 0x1122334455667788ull);
  // An unknown type number is kept as it is, together with its bytes, and not refused.
  EXPECT_EQ(get("Odd"), RegValue::Raw(0x4711, {1, 2}));
  // 23 bytes before the continuation plus 4 after it give 27.
  EXPECT_EQ(get("Long").data.size(), 27u);
  EXPECT_EQ(reg.GetValue(RootKey::CurrentUser, "Software\\Brenlow", "User")->AsString(), "yes");
}

// The first export is the reference: importing it into an empty store, or back over the store it
// came from, must give the same text again.
TEST_F(RegFileTest, ExportImportExportIsStable) {
  ImportRegText(reg, kSample, "sample.reg");
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Keyrook", "Lines", RegValue::Sz("a\r\nb"));
  // A string with no bytes at all is an edge case the export must write in a form that imports
  // back to the same value.
  reg.SetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Keyrook", "Empty", RegValue::Raw(REG_SZ, {}));
  std::string first = ExportRegText(reg);
  TempDir other;
  Registry fresh(other / "registry.db", profile);
  ImportRegText(fresh, first, "first.reg");
  EXPECT_EQ(ExportRegText(fresh), first);
  ImportRegText(reg, first, "first.reg");
  EXPECT_EQ(ExportRegText(reg), first);
  EXPECT_EQ(fresh.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Keyrook", "Lines")->AsString(), "a\r\nb");
  // One key alone.
  std::string one = ExportRegText(reg, "hkcu\\software\\BRENLOW");
  EXPECT_EQ(one, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brenlow]\n\"User\"=\"yes\"\n\n");
  // Both a missing key and an unknown root name throw rather than yield empty text.
  EXPECT_THROW(ExportRegText(reg, "HKLM\\SOFTWARE\\NoSuchKey"), Error);
  EXPECT_THROW(ExportRegText(reg, "HKXX\\SOFTWARE"), Error);
}

// "Count"=- removes one value and leaves its siblings. A [-key] line removes the key itself.
TEST_F(RegFileTest, DeletionLines) {
  ImportRegText(reg, kSample, "sample.reg");
  ImportRegText(reg,
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenlow\\Keyrook]\n\"Count\"=-\n"
                "[-HKEY_CURRENT_USER\\Software\\Brenlow]\n",
                "del.reg");
  EXPECT_FALSE(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Keyrook", "Count"));
  EXPECT_TRUE(reg.GetValue(RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Keyrook", "Path"));
  EXPECT_FALSE(reg.KeyExists(RootKey::CurrentUser, "Software\\Brenlow"));
}

TEST_F(RegFileTest, MalformedLineNamesFileAndLineAndImportsNothing) {
  std::string before = ExportRegText(reg);
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"Windows Registry Editor Version 5.00\n", "bad.reg:1: not a REGEDIT4"},
      {"REGEDIT4\n\"v\"=\"x\"\n", "bad.reg:2: value line before any key line"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=\"1\"\n\"b\"=dword:123456789\n", "bad.reg:4: dword"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=hex:0g\n", "bad.reg:3: bad byte"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=\"C:\\Program Files\"\n", "bad.reg:3: bad escape"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=\"open\n", "bad.reg:3: quoted text has no closing quote"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=word:1\n", "bad.reg:3: unknown value data"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"\n", "bad.reg:3: expected ="},
      {"REGEDIT4\n[HKEY_NOWHERE\\X]\n", "bad.reg:2: unknown root key"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New\n", "bad.reg:2: key line must end"},
      {"REGEDIT4\n[-HKLM\\SOFTWARE\\New]\n\"a\"=\"1\"\n", "bad.reg:3: value line under a deleted key"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=hex(zz):00\n", "bad.reg:3: bad hex type"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\n\"a\"=hex:00,\\\n", "bad.reg:3: continued hex data"},
      {"REGEDIT4\n[-HKLM]\n", "bad.reg:2: a root key cannot be deleted"},
      {"REGEDIT4\n[HKLM\\SOFTWARE\\New]\nplain words\n", "bad.reg:3: expected a key line"},
  };
  for (auto& c : cases) {
    try {
      ImportRegText(reg, c.text, "bad.reg");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      // rfind with position 0 returns 0 only when the error text starts with the expected message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // A refused file must leave nothing of its earlier valid lines in the store.
  EXPECT_EQ(ExportRegText(reg), before);  // nothing half imported
}

// Runs the built wyxdev with WYX_ROOT set; returns the exit code, fills stdout.
int RunWyxdev(const fs::path& root, const std::vector<std::string>& args, std::string& out, const fs::path& scratch) {
  // The test's root goes first, and any inherited WYX_ROOT is dropped, so the child sees exactly
  // one value.
  std::vector<std::string> env_text = {"WYX_ROOT=" + root.string()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("WYX_ROOT=", 0) != 0) env_text.emplace_back(*e);
  // envp points into the strings of env_text, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  // WYX_BUILD_DIR is supplied at compile time. The tool is run from the build tree, not found on
  // PATH.
  std::string exe = std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev";
  std::vector<std::string> argv_text = {exe};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);
  fs::path out_file = scratch / "stdout.txt";
  // Standard output goes to a file that is truncated on every run, so out holds only this run's
  // output. Standard error is thrown away.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // A failed spawn and a child ended by a signal both report -1, which no test expects.
  if (rc != 0) return -1;
  int status = 0;
  // The wait has to finish before the file is read; otherwise the output could be incomplete.
  waitpid(pid, &status, 0);
  out = ReadFile(out_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit code 0 means success. Code 2 covers every refusal tested here: a missing value, a missing
// key, a second delete, a bad file, no subcommand, a UNC path and a malformed profile.
TEST(Wyxdev, RegRoundTripPathsAndProfile) {
  if (!fs::exists(std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev")) GTEST_SKIP() << "wyxdev not built";
  TempDir tmp;
  fs::path root = tmp / "root";
  WriteFile(tmp / "sample.reg", kSample);
  std::string out, first, second;
  // The test never creates root beforehand; the first import runs against an empty folder.
  ASSERT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "sample.reg").string()}, out, tmp.path()), 0);
  ASSERT_EQ(RunWyxdev(root, {"reg", "export"}, first, tmp.path()), 0);
  EXPECT_NE(first.find("\"Count\"=dword:0000002a"), std::string::npos);
  WriteFile(tmp / "first.reg", first);
  ASSERT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "first.reg").string()}, out, tmp.path()), 0);
  ASSERT_EQ(RunWyxdev(root, {"reg", "export"}, second, tmp.path()), 0);
  EXPECT_EQ(first, second);

  ASSERT_EQ(RunWyxdev(root, {"reg", "export", "HKCU\\Software\\Brenlow"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brenlow]\n\"User\"=\"yes\"\n\n");
  // The lowercase name "count" finds "Count", and the output line uses the stored spelling.
  ASSERT_EQ(RunWyxdev(root, {"reg", "query", "HKLM\\SOFTWARE\\Brenlow\\Keyrook", "count"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "\"Count\"=dword:0000002a\n");
  // "@" names the default value, as in REGEDIT4 text.
  ASSERT_EQ(RunWyxdev(root, {"reg", "query", "HKLM\\SOFTWARE\\Brenlow\\Keyrook", "@"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "@=\"default\"\n");
  EXPECT_EQ(RunWyxdev(root, {"reg", "query", "HKLM\\SOFTWARE\\Brenlow\\Keyrook", "nosuch"}, out, tmp.path()), 2);
  ASSERT_EQ(RunWyxdev(root, {"reg", "delete", "HKCU\\Software\\Brenlow"}, out, tmp.path()), 0);
  EXPECT_EQ(RunWyxdev(root, {"reg", "export", "HKCU\\Software\\Brenlow"}, out, tmp.path()), 2);
  EXPECT_EQ(RunWyxdev(root, {"reg", "delete", "HKCU\\Software\\Brenlow"}, out, tmp.path()), 2);
  WriteFile(tmp / "bad.reg", "REGEDIT4\n[HKLM\\SOFTWARE\\X]\nbroken\n");
  EXPECT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "bad.reg").string()}, out, tmp.path()), 2);
  EXPECT_EQ(RunWyxdev(root, {"reg"}, out, tmp.path()), 2);

  ASSERT_EQ(RunWyxdev(root, {"path", "c:\\WINDOWS\\system32"}, out, tmp.path()), 0);
  // Mixed-case input maps onto the host folders under drive_c, spelled as stored there.
  EXPECT_EQ(out, (root / "drive_c/Windows/System32").string() + "\n");
  ASSERT_EQ(RunWyxdev(root, {"path", "--windows", (root / "drive_c/Users").string()}, out, tmp.path()), 0);
  // --windows turns a host path under root back into a drive-letter path.
  EXPECT_EQ(out, "C:\\Users\n");
  EXPECT_EQ(RunWyxdev(root, {"path", "\\\\server\\share"}, out, tmp.path()), 2);

  // The profile is read from machine.ini in the root. The printout also lists defaults, such as
  // MajorVersion=6, that the file does not set.
  WriteFile(root / "machine.ini", "[Windows]\nIs64Bit=1\n");
  ASSERT_EQ(RunWyxdev(root, {"profile"}, out, tmp.path()), 0);
  EXPECT_NE(out.find("Is64Bit=1\n"), std::string::npos);
  EXPECT_NE(out.find("MajorVersion=6\n"), std::string::npos);
  // A line with no = is refused.
  WriteFile(root / "machine.ini", "[Windows]\nIs64Bit\n");
  EXPECT_EQ(RunWyxdev(root, {"profile"}, out, tmp.path()), 2);
}

// HKEY_CLASSES_ROOT through wyxdev reg is the merged view: a per-user file type is found, an
// export shows the user's key and the machine's, and an import writes where the view writes.
TEST(Wyxdev, RegSeesTheMergedClassesRoot) {
  if (!fs::exists(std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev")) GTEST_SKIP() << "wyxdev not built";
  TempDir tmp;
  fs::path root = tmp / "root";
  WriteFile(tmp / "classes.reg",
            "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Classes\\.cuo]\n@=\"User.Doc\"\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.cuo]\n@=\"Machine.Doc\"\n\"Machine\"=\"m\"\n");
  std::string out;
  ASSERT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "classes.reg").string()}, out, tmp.path()), 0);
  // With no value name, every value of the merged key is listed. The user's default comes first
  // and hides the machine's, and the machine's other value follows.
  ASSERT_EQ(RunWyxdev(root, {"reg", "query", "HKCR\\.cuo"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "@=\"User.Doc\"\n\"Machine\"=\"m\"\n");
  ASSERT_EQ(RunWyxdev(root, {"reg", "export", "HKEY_CLASSES_ROOT\\.cuo"}, out, tmp.path()), 0);
  // An export of HKCR writes the real keys under their own roots, the user's first.
  EXPECT_EQ(out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Classes\\.cuo]\n@=\"User.Doc\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.cuo]\n@=\"Machine.Doc\"\n\"Machine\"=\"m\"\n\n");
  // A value imported under HKCR lands in the user's key, which has the key.
  WriteFile(tmp / "set.reg", "REGEDIT4\n[HKCR\\.cuo]\n\"Added\"=\"a\"\n");
  ASSERT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "set.reg").string()}, out, tmp.path()), 0);
  ASSERT_EQ(RunWyxdev(root, {"reg", "query", "HKCU\\Software\\Classes\\.cuo", "Added"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "\"Added\"=\"a\"\n");
  // Deleting the HKCR key takes the user's, and the machine's shows through.
  ASSERT_EQ(RunWyxdev(root, {"reg", "delete", "HKCR\\.cuo"}, out, tmp.path()), 0);
  ASSERT_EQ(RunWyxdev(root, {"reg", "query", "HKCR\\.cuo", "@"}, out, tmp.path()), 0);
  EXPECT_EQ(out, "@=\"Machine.Doc\"\n");
  WriteFile(tmp / "root.reg", "REGEDIT4\n[-HKEY_CLASSES_ROOT]\n");
  // Deleting the whole HKCR root is refused with exit code 2.
  EXPECT_EQ(RunWyxdev(root, {"reg", "import", (tmp / "root.reg").string()}, out, tmp.path()), 2);
}

}  // namespace
