// Machine profile defaults and overrides, environment block and expansion, special folders,
// and the injectable clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win/clock.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace wyx::win;
using wyx::test::TempDir;
using wyx::test::WriteFile;

namespace {

// The version fields of the default profile are fixed values. Only the administrator and elevated
// flags come from the host, and each is true exactly when the effective user id is 0.
TEST(Profile, DefaultsAreWindows7Sp1Workstation) {
  Profile p = DefaultProfile();
  EXPECT_EQ(p.platform_id, 2);
  EXPECT_EQ(p.major, 6);
  EXPECT_EQ(p.minor, 1);
  EXPECT_EQ(p.build, 7601);
  EXPECT_EQ(p.service_pack, "Service Pack 1");
  EXPECT_EQ(p.product_type, 1);
  EXPECT_FALSE(p.is_64bit);
  EXPECT_EQ(p.administrator, geteuid() == 0);
  EXPECT_EQ(p.elevated, geteuid() == 0);
  EXPECT_FALSE(p.user_name.empty());
  // Whatever the host's name, the computer name is at most 15 characters, upper case and has no
  // dot.
  EXPECT_LE(p.computer_name.size(), 15u);
  EXPECT_EQ(p.computer_name, ToUpperAscii(p.computer_name));
  EXPECT_EQ(p.computer_name.find('.'), std::string::npos);
  EXPECT_GT(p.physical_memory, 0u);
}

TEST(Profile, LanguageFromLocale) {
  struct Case {
    const char* locale;
    uint16_t id;
  } cases[] = {{"C", 1033},          {"POSIX", 1033},       {"en_US.UTF-8", 1033}, {"de_DE.UTF-8", 1031},
               {"de_AT", 3079},      {"fr_FR@euro", 1036},  {"en_GB.UTF-8", 2057}, {"ja_JP.UTF-8", 1041},
               {"pt_BR", 1046},      {"nl", 1043},          {"xx_YY", 1033},       {"", 1033}};
  // A suffix after "." or "@" does not change the result, but the region does, as de_AT differs
  // from de_DE. C, POSIX, an empty string and unknown locales give 1033, and a bare "nl" still
  // maps.
  for (auto& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(Profile, KnowsWhetherTheFileNamesTheLanguage) {
  Profile p = DefaultProfile();
  EXPECT_FALSE(p.language_id_set);  // the host's locale
  ApplyProfileText(p, "[User]\nUserName=alice\n", "machine.ini");
  // Another [User] key leaves the flag unset; only a LanguageId line sets it.
  EXPECT_FALSE(p.language_id_set);
  ApplyProfileText(p, "[User]\nLanguageId=1031\n", "machine.ini");
  EXPECT_TRUE(p.language_id_set);
  EXPECT_EQ(p.language_id, 1031);
}

TEST(Profile, FileOverridesDefaults) {
  Profile p = DefaultProfile();
  // The text mixes blanks around "=", a CRLF line end, lower-case section and key names, a blank
  // line and a ";" comment, and the reader accepts them all.
  ApplyProfileText(p,
                   "; a comment\n[Windows]\nMajorVersion = 5\r\nminorversion=1\nServicePack=Service Pack 2\n"
                   "Is64Bit=true\nProductType=3\nIISVersion=6.0\n\n[user]\nUserName=alice\nComputerName=OFFICE-PC\n"
                   "Administrator=1\nElevated=0\nLanguageId=1031\nOrganization=Brenlow Ltd\n"
                   "[Screen]\nWidth=768\nHeight=1024\n[Drives]\ne=remote,/srv/share\nD=cdrom,/media/cd/\n",
                   "machine.ini");
  EXPECT_EQ(p.major, 5);
  EXPECT_EQ(p.minor, 1);
  EXPECT_EQ(p.service_pack, "Service Pack 2");
  EXPECT_TRUE(p.is_64bit);
  EXPECT_TRUE(p.IsServer());
  EXPECT_EQ(p.iis_version, "6.0");
  EXPECT_EQ(p.user_name, "alice");
  EXPECT_EQ(p.owner, "alice");        // follows the user name when not set itself
  EXPECT_EQ(p.domain, "OFFICE-PC");   // follows the computer name
  EXPECT_TRUE(p.administrator);
  EXPECT_FALSE(p.elevated);
  EXPECT_EQ(p.language_id, 1031);
  EXPECT_EQ(p.organization, "Brenlow Ltd");
  EXPECT_EQ(p.screen_width, 768);
  ASSERT_EQ(p.drives.size(), 2u);
  // Drives are upper-cased and ordered by letter: "e" came first in the file but is stored second,
  // as 'E'.
  EXPECT_EQ(p.drives[0].letter, 'D');
  EXPECT_EQ(p.drives[0].type, DriveType::CdRom);
  // The host folder is kept as written, trailing slash included.
  EXPECT_EQ(p.drives[0].host, fs::path("/media/cd/"));
  EXPECT_EQ(p.drives[1].letter, 'E');
  EXPECT_EQ(p.drives[1].type, DriveType::Remote);
}

TEST(Profile, ReadsAsTheProfileCallsRead) {
  Profile p = DefaultProfile();
  ApplyProfileText(p,
                   "[ windows ]\nMajorVersion=5\nmajorversion=4\n[User]\nOrganization=\"  Brenlow Ltd  \"\n"
                   "[Drives]\nD=cdrom,/mnt/first\nd=fixed,/mnt/second\n[Windows]\nMinorVersion=2\n",
                   "machine.ini");
  EXPECT_EQ(p.major, 5);  // the first key wins
  EXPECT_EQ(p.minor, 1);  // a later section of the same name is not read
  // The surrounding double quotes are removed and the blanks inside them kept.
  EXPECT_EQ(p.organization, "  Brenlow Ltd  ");
  ASSERT_EQ(p.drives.size(), 1u);
  // Drive D appears twice, as D and d, and the first line wins.
  EXPECT_EQ(p.drives[0].host, fs::path("/mnt/first"));
}

TEST(Profile, FormatReadsBackToTheSameProfile) {
  Profile p = DefaultProfile();
  ApplyProfileText(p, "[Windows]\nIs64Bit=1\nIISVersion=7.5\n[User]\nOwner=Someone\n[Drives]\nD=cdrom,/mnt/cd\n", "x");
  // Formatting, reading back and formatting again must give the same text, so every field
  // FormatProfile writes must be read again by ApplyProfileText.
  std::string text = FormatProfile(p);
  Profile q = DefaultProfile();
  ApplyProfileText(q, text, "formatted");
  EXPECT_EQ(FormatProfile(q), text);
  // Drives are written under [Drives] as letter=type,folder.
  EXPECT_NE(text.find("[Drives]\nD=cdrom,/mnt/cd\n"), std::string::npos);
}

// Values whose outer blanks or quotes the reader would drop are written so that they come back.
TEST(Profile, FormatKeepsBlanksAndQuotesOfValues) {
  // The cases include a lone double quote and single-quoted text. The writer must therefore
  // protect any outer quoting the reader would strip, not only blanks.
  for (const std::string value : {"  Brenlow Ltd  ", "\"Brenlow\"", "'B'", "\"", "Brenlow \"Ltd\""}) {
    Profile p = DefaultProfile();
    p.organization = value;
    Profile q = DefaultProfile();
    ApplyProfileText(q, FormatProfile(p), "formatted");
    EXPECT_EQ(q.organization, value) << value;
  }
}

TEST(Profile, MalformedLinesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[Windows]\nMajorVersion=6\nthis line is wrong\n", "machine.ini:3: expected key=value"},
      {"MajorVersion=6\n", "machine.ini:1: setting outside a section"},
      {"[Windows]\nMajorVersion=six\n", "machine.ini:2: bad value for MajorVersion"},
      {"[Windows]\nColour=red\n", "machine.ini:2: unknown key Colour in [Windows]"},
      {"\n[Nowhere]\n", "machine.ini:2: unknown section [Nowhere]"},
      {"[Windows\n", "machine.ini:1: malformed section line"},
      {"[User]\nComputerName=MUCH-TOO-LONG-NAME\n", "machine.ini:2: bad value for ComputerName"},
      {"[Drives]\nC=fixed,/x\n", "machine.ini:2: drive key"},
      {"[Drives]\nD=floppy,/x\n", "machine.ini:2: drive value"},
      {"[Drives]\nD=cdrom,relative/x\n", "machine.ini:2: drive folder"},
      {"[Windows]\nIs64Bit=maybe\n", "machine.ini:2: bad value for Is64Bit"},
  };
  for (auto& c : cases) {
    Profile p = DefaultProfile();
    try {
      ApplyProfileText(p, c.text, "machine.ini");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      // rfind at position 0 is a prefix test, so the message may continue after the expected
      // start.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// The user name names the profile folder C:\Users\NAME: a name that would lead elsewhere, or that
// a path cannot hold, is refused with the rule it breaks.
TEST(Profile, AUserNameThatIsNoFolderNameIsRefused) {
  // The names are made only of periods (one is quoted with a blank), or they contain a separator,
  // a NUL, a tab, ":" or "|". The four-character std::string keeps the embedded NUL that a plain
  // literal would cut off.
  const std::string refused[] = {"..", ".", "....", "\". .\"", "a/b", "a\\b", "..\\..\\Windows",
                                 std::string("jo\0x", 4), "jo\tx", "a:b", "a|b"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    Profile p = DefaultProfile();
    try {
      ApplyProfileText(p, "[User]\nUserName=" + name + "\n", "machine.ini");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("machine.ini:2: bad value for UserName", 0), 0u) << what;
      // Whichever character caused the refusal, the message carries the same rule text, checked
      // here by one phrase.
      EXPECT_NE(what.find("not only periods"), std::string::npos) << what;
      EXPECT_EQ(what.find('\0'), std::string::npos) << "the message shows a NUL as \\x00";
    }
  }
  // Accepted names include a single leading or trailing period, an inner blank and UTF-8 bytes,
  // and each is read back unchanged.
  for (const std::string name : {"jo", "Jo.Smith", ".jo", "jo.", "Jo Smith", "J\xC3\xB6rg"}) {
    Profile p = DefaultProfile();
    ApplyProfileText(p, "[User]\nUserName=" + name + "\n", "machine.ini");
    EXPECT_EQ(p.user_name, name);
  }
}

TEST(Profile, RootRefusesABadMachineIni) {
  TempDir tmp;
  WriteFile(tmp / "r/machine.ini", "[Windows]\nBuildNumber=x\n");
  try {
    // Root reads machine.ini while it is built, so a bad value makes the constructor throw with
    // the file's line.
    Root root(tmp / "r");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("machine.ini:2:"), std::string::npos) << e.what();
  }
}

TEST(Environment, ExpandsKnownNamesOnly) {
  Environment env;
  env.Set("Name", "value");
  env.Set("Empty", "");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%NAME%", "value"},
      {"a%name%b", "avalueb"},
      {"%Name%%NAME%", "valuevalue"},
      {"%UNKNOWN%", "%UNKNOWN%"},
      {"%UNKNOWN%%NAME%", "%UNKNOWN%value"},
      {"100%", "100%"},
      {"50% of %NAME%", "50% of %NAME%"},  // "% of %" is looked up as a name and left
      {"%%", "%%"},
      {"%EMPTY%x", "x"},
      {"no refs", "no refs"},
      {"", ""},
  };
  // Text between two "%" signs is looked up without letter case, and an unknown name is kept with
  // its signs. For example, in "50% of %NAME%" the first pair spans "% of %", which is unknown,
  // and the single "%" left after NAME cannot form a pair.
  for (auto& c : cases) EXPECT_EQ(env.Expand(c.in), c.out) << c.in;
}

TEST(Environment, NamesWithoutLetterCase) {
  char a[] = "PATH=/usr/bin", b[] = "Path=ignored", c[] = "HOME=/root";
  char* host[] = {a, b, c, nullptr};
  // FromHost reads NAME=value strings up to the null pointer. Because case is ignored, "Path"
  // names the same variable as "PATH", so the later entry is dropped and the first kept.
  Environment env = Environment::FromHost(host);
  EXPECT_EQ(env.Get("path"), "/usr/bin");
  env.Set("home", "/elsewhere");
  EXPECT_EQ(env.Get("HOME"), "/elsewhere");
  // Unset also ignores case. Block then lists only what remains: PATH, in its first spelling.
  env.Unset("Home");
  EXPECT_FALSE(env.Get("HOME"));
  EXPECT_EQ(env.Block(), std::vector<std::string>{"PATH=/usr/bin"});
}

TEST(Environment, ProfileVariables) {
  Profile p = DefaultProfile();
  p.user_name = "tester";
  p.computer_name = "PC1";
  p.domain = "PC1";
  p.is_64bit = true;
  char tmp[] = "TEMP=/tmp", keep[] = "WYX_KEEP=1";
  char* host[] = {tmp, keep, nullptr};
  // ForProfile sets the Windows variables from the profile, and host variables it does not define,
  // such as WYX_KEEP, pass through. The host's TEMP is replaced by the profile's temp folder.
  // Because the profile is 64-bit, ProgramFiles names the (x86) folder and ProgramW6432 the native
  // one.
  Environment env = Environment::ForProfile(p, host);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"SystemRoot", "C:\\Windows"},       {"WINDIR", "C:\\Windows"},
      {"SystemDrive", "C:"},               {"ProgramFiles", "C:\\Program Files (x86)"},
      {"ProgramW6432", "C:\\Program Files"}, {"CommonProgramFiles", "C:\\Program Files (x86)\\Common Files"},
      {"ProgramData", "C:\\ProgramData"},  {"ALLUSERSPROFILE", "C:\\ProgramData"},
      {"USERPROFILE", "C:\\Users\\tester"}, {"APPDATA", "C:\\Users\\tester\\AppData\\Roaming"},
      {"LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local"},
      {"TEMP", "C:\\Users\\tester\\AppData\\Local\\Temp"}, {"TMP", "C:\\Users\\tester\\AppData\\Local\\Temp"},
      {"PUBLIC", "C:\\Users\\Public"},     {"COMPUTERNAME", "PC1"},
      {"USERNAME", "tester"},              {"USERDOMAIN", "PC1"},
      {"OS", "Windows_NT"},                {"PROCESSOR_ARCHITECTURE", "x86"},
      {"PROCESSOR_ARCHITEW6432", "AMD64"}, {"ComSpec", "C:\\Windows\\System32\\cmd.exe"},
      {"WYX_KEEP", "1"},
  };
  // A missing variable shows as "<unset>" in the failure output.
  for (auto& c : cases) EXPECT_EQ(env.Get(c.name).value_or("<unset>"), c.value) << c.name;
  EXPECT_NE(env.Get("PATHEXT")->find(".EXE"), std::string::npos);
  EXPECT_EQ(env.Expand("%SystemRoot%\\System32"), "C:\\Windows\\System32");
}

TEST(SpecialFolders, Windows7Layout) {
  TempDir tmp;
  WriteFile(tmp / "r/machine.ini", "[User]\nUserName=tester\n");
  Root root(tmp / "r");
  struct Case {
    int csidl;
    const char* path;
  } cases[] = {
      {CSIDL_DESKTOP, "C:\\Users\\tester\\Desktop"},
      {CSIDL_PERSONAL, "C:\\Users\\tester\\Documents"},
      {CSIDL_APPDATA, "C:\\Users\\tester\\AppData\\Roaming"},
      {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
      {CSIDL_COMMON_DOCUMENTS, "C:\\Users\\Public\\Documents"},
      {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_STARTUP, "C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {CSIDL_WINDOWS, "C:\\Windows"},
      {CSIDL_SYSTEM, "C:\\Windows\\System32"},
      {CSIDL_FONTS, "C:\\Windows\\Fonts"},
      {CSIDL_PROFILE, "C:\\Users\\tester"},
      {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
      {CSIDL_PROGRAM_FILES_COMMON, "C:\\Program Files\\Common Files"},
      {CSIDL_COMMON_OEM_LINKS, ""},  // Windows 7 has no such folder
      {CSIDL_PRINTERS, ""},          // virtual
      {200, ""},
  };
  // Folders this layout lacks, virtual folders and an id outside the table all give an empty
  // string.
  for (auto& c : cases) EXPECT_EQ(root.GetSpecialFolder(c.csidl), c.path) << c.csidl;
  // Program files follow the registry value.
  root.registry().SetValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                           RegValue::Sz("D:\\Apps\\"));
  // The registry's ProgramFilesDir overrides the default, with its trailing backslash dropped.
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_PROGRAM_FILES), "D:\\Apps");
  // Every folder of the table exists on C:.
  for (int csidl = 0; csidl < 64; ++csidl) {
    std::string f = root.GetSpecialFolder(csidl);
    if (f.rfind("C:\\", 0) == 0) {
      EXPECT_TRUE(fs::is_directory(*root.ToHostPath(f))) << f;
    }
  }
}

TEST(SpecialFolders, SixtyFourBitViews) {
  TempDir tmp;
  WriteFile(tmp / "r/machine.ini", "[Windows]\nIs64Bit=1\n");
  Root root(tmp / "r");
  // On a 64-bit profile the default view gives the x86 Program Files folder and View::Reg64 the
  // native one.
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_PROGRAM_FILES), "C:\\Program Files (x86)");
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_PROGRAM_FILES, View::Reg64), "C:\\Program Files");
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON, View::Reg64), "C:\\Program Files\\Common Files");
  EXPECT_EQ(root.GetSpecialFolder(CSIDL_SYSTEMX86), "C:\\Windows\\SysWOW64");
}

TEST(Clock, InjectableAndWrapping) {
  FakeClock fake;
  fake.SetTicks(0xFFFFFFF0u);
  // The tick count wraps at 32 bits: 0xFFFFFFF0 + 0x20 = 0x100000010, of which 0x10 is kept.
  fake.Advance(0x20);
  EXPECT_EQ(fake.TickCount(), 0x10u);
  LocalTime t;
  t.year = 2010;
  t.month = 5;
  t.day = 17;
  fake.SetNow(t);
  TempDir tmp;
  Root root(tmp / "r");
  // SetClock makes only this Root read time through the fake, as the second Root shows.
  root.SetClock(&fake);
  EXPECT_EQ(root.clock().TickCount(), 0x10u);
  EXPECT_EQ(root.clock().Now(), t);
  Root other(tmp / "other");  // another machine in the same process keeps the host's clock
  EXPECT_NE(&other.clock(), &root.clock());
  // Passing nullptr returns the Root to the host clock, so Now reports the real date again.
  root.SetClock(nullptr);
  LocalTime now = root.clock().Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

}  // namespace
