// The system query commands through the command table: folder locations on 32- and 64-bit
// profiles, Windows version names across profiles, and the numbered settings.
#include "engine/exec/commands/system_query_commands.h"

#include <thread>
#include <vector>

#include "command_fixture.h"
#include "tests/engine/support/pe_builder.h"

namespace wyx::exec {
namespace {

using SystemQuery = testing::CommandTest;

// Builds a profile from the default one with the version fields a case names. A build of 0 means
// "not given" and becomes 1000, so a profile made here never has build 0. For example, Windows(2,
// 6, 1, "") yields platform 2, version 6.1, product type 1 and build 1000.
win::Profile Windows(int platform, int major, int minor, const char* sp, int productType = 1, int build = 0) {
  win::Profile p = win::DefaultProfile();
  p.platform_id = platform;
  p.major = major;
  p.minor = minor;
  p.service_pack = sp;
  p.product_type = productType;
  p.build = build ? build : 1000;
  return p;
}

TEST_F(SystemQuery, FolderLocationsOn32And64BitProfiles) {
  const std::string user = root_->profile().user_name;
  const std::string home = "C:\\Users\\" + user + "\\";
  // Each row holds one expected answer per mode. An empty string means the command leaves WHERE
  // empty for that folder in that mode.
  struct Case {
    int number;
    bool allUsers;
    const char* win32;     // 32-bit Windows, any mode
    const char* wow32;     // 64-bit Windows, 32-bit mode
    const char* wow64;     // 64-bit Windows, 64-bit mode
  };
  // Only folders 20 and 23 answer differently by mode. The trailing rows expect an empty answer,
  // including 28, which lies past the table's end, and -1.
  const Case cases[] = {
      {2, true, "C:\\Users\\Public\\Documents\\", "C:\\Users\\Public\\Documents\\", "C:\\Users\\Public\\Documents\\"},
      {15, true, "C:\\ProgramData\\", "C:\\ProgramData\\", "C:\\ProgramData\\"},
      {18, false, "C:\\Windows\\Fonts\\", "C:\\Windows\\Fonts\\", "C:\\Windows\\Fonts\\"},
      {20, false, "C:\\Program Files\\", "C:\\Program Files (x86)\\", "C:\\Program Files\\"},
      {20, true, "C:\\Program Files\\Common Files\\", "C:\\Program Files (x86)\\Common Files\\",
       "C:\\Program Files\\Common Files\\"},
      {23, false, "C:\\Windows\\System32\\", "C:\\Windows\\SysWOW64\\", "C:\\Windows\\System32\\"},
      {25, true, "C:\\Windows\\", "C:\\Windows\\", "C:\\Windows\\"},
      {9, true, "C:\\", "C:\\", "C:\\"},
      {10, true, "", "", ""},   // no CD-ROM drive
      {19, true, "", "", ""},   // Windows 7 has no OEM links folder
      {27, true, "", "", ""},   // no IIS
      {28, true, "", "", ""},   // outside the table
      {-1, false, "", "", ""},
  };
  // Mode 0 is a 32-bit profile running Win32, mode 1 a 64-bit profile running Win32, and mode 2 a
  // 64-bit profile running x64. The profile is installed again on each pass.
  for (int mode = 0; mode < 3; ++mode) {
    win::Profile p = win::DefaultProfile();
    p.is_64bit = mode > 0;
    UseProfile(p);
    // InstallPlatform, not the profile alone, chooses between the wow32 and wow64 columns. With
    // "Win32" on a 64-bit profile, folder 20 gives "Program Files (x86)" and folder 23 gives
    // "SysWOW64".
    Engine().InstallPlatform = mode == 2 ? "x64" : "Win32";
    for (const Case& c : cases) {
      Run("Get Folder Location", {"Where", std::to_string(c.number), c.allUsers ? "TRUE" : "FALSE"});
      // Picks the column for the current mode. For example, mode 1 with folder 23 expects
      // "C:\Windows\SysWOW64\".
      const char* expect = mode == 0 ? c.win32 : mode == 1 ? c.wow32 : c.wow64;
      EXPECT_EQ(Var("WHERE"), expect) << "mode " << mode << " folder " << c.number;
    }
    // The user's folders, and a trailing backslash on every answer.
    Run("Get Folder Location", {"W", "2", "FALSE"});
    // With FALSE, folder 2 answers the user's own Documents under home, while the table's TRUE row
    // answers the public one. The flag therefore chooses between the user's folder and the
    // all-users folder.
    EXPECT_EQ(Var("W"), home + "Documents\\");
    Run("Get Folder Location", {"W", "26", "FALSE"});
    EXPECT_EQ(Var("W"), home + "AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\");
    // Sweeps every number from 0 to 27, including numbers missing from the table. Each answer must
    // be empty or end in a backslash.
    for (int n = 0; n <= 27; ++n) {
      Run("Get Folder Location", {"W", std::to_string(n), "FALSE"});
      std::string w = Var("W");
      EXPECT_TRUE(w.empty() || w.back() == '\\') << n << " " << w;
    }
    // After the commands run, the machine's registry view is back at Default, so a mode's view
    // never outlives the command.
    EXPECT_EQ(M().registryView, win::View::Default);  // the mode's view is the commands' alone
    // File system redirection is active exactly when the profile is 64-bit, whatever
    // InstallPlatform says.
    EXPECT_TRUE(support::Wow64RedirectionActive(M()) == p.is_64bit);
  }
  // A folder number that is not an integer throws ConversionError rather than giving an empty
  // answer.
  EXPECT_THROW(Run("Get Folder Location", {"W", "twenty", "FALSE"}), ConversionError);
}

// The view belongs to each run's machine: two runs on one 64-bit machine, one in 64-bit mode
// and one in 32-bit mode, asking at the same time on their own threads, each see their own.
TEST_F(SystemQuery, TwoRunsInOtherModesDoNotShareTheirRegistryView) {
  win::Profile p = win::DefaultProfile();
  p.is_64bit = true;
  UseProfile(p);
  struct Side {
    const char* platform;
    const char* programFiles;
    std::string seen;
  } sides[] = {{"x64", "C:\\Program Files\\", ""}, {"Win32", "C:\\Program Files (x86)\\", ""}};
  testing::ScriptBuilder b;
  b.Line("Get Folder Location", {"Where", "20", "FALSE"});
  // The handler is looked up once and shared by both threads, so only the runs differ between
  // them.
  const CommandHandler* handler = Commands().Find("Get Folder Location");
  ASSERT_NE(handler, nullptr);
  {
    // A jthread joins in its destructor, so leaving this block waits for both threads before the
    // results are checked.
    std::vector<std::jthread> threads;
    for (Side& side : sides)
      threads.emplace_back([&, this] {
        // A machine of its own over the same folder, as a second process would have.
        SetupRun run(testing::TestPorts(), std::make_shared<win::Root>(dir_ / "root"));
        // Each run's InstallPlatform picks its mode. Both runs use the folder dir_ / "root" but
        // each has its own Root object.
        run.engine.InstallPlatform = side.platform;
        run.engine.Script = b.Build();
        RunState lines;
        // Fifty rounds per thread give the two modes many chances to overlap. A shared view would
        // show up as the other side's Program Files path.
        for (int i = 0; i < 50; ++i) {
          CommandContext c(run, lines, 0);
          (*handler)(c);
          std::string where = script::GetVariable(run.variables, "WHERE");
          // Records only a wrong answer, so seen stays empty when every round agrees.
          if (where != side.programFiles) side.seen = where;
        }
      });
  }
  // An empty seen means that run never got the other mode's folder.
  for (const Side& side : sides) EXPECT_EQ(side.seen, "") << side.platform;
}

TEST_F(SystemQuery, CdRomWebRootAndItsFallbacks) {
  win::Profile p = win::DefaultProfile();
  // Adds drive E of type CdRom, backed by a host folder that must exist first. Folder 10 then
  // answers that drive's root, "E:\".
  win::ExtraDrive d;
  d.letter = 'E';
  d.type = win::DriveType::CdRom;
  d.host = dir_ / "cdrom";
  std::filesystem::create_directories(d.host);
  p.drives.push_back(d);
  UseProfile(p);
  Run("Get Folder Location", {"W", "10", "FALSE"});
  EXPECT_EQ(Var("W"), "E:\\");

  win::Registry& reg = root_->registry();
  const char* vroots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
  // With only the "/," value present, folder 27 takes the text before the first comma, "d:\www2",
  // and adds the backslash.
  reg.SetValue(win::RootKey::LocalMachine, vroots, "/,", win::RegValue::Sz("d:\\www2,,1"));
  Run("Get Folder Location", {"W", "27", "FALSE"});
  EXPECT_EQ(Var("W"), "d:\\www2\\");
  // Once a "/" value exists it is preferred over "/,", so the answer becomes "c:\www\".
  reg.SetValue(win::RootKey::LocalMachine, vroots, "/", win::RegValue::Sz("c:\\www,,201"));
  Run("Get Folder Location", {"W", "27", "FALSE"});
  EXPECT_EQ(Var("W"), "c:\\www\\");
  // The value is an expandable string. After it is set, folder 27 with TRUE answers it with
  // %SystemDrive% expanded to C: and a backslash added.
  reg.SetValue(win::RootKey::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot",
               win::RegValue::ExpandSz("%SystemDrive%\\inetpub\\wwwroot"));
  Run("Get Folder Location", {"W", "27", "TRUE"});
  EXPECT_EQ(Var("W"), "C:\\inetpub\\wwwroot\\");
}

TEST_F(SystemQuery, OSLevelAcrossProfiles) {
  struct Case {
    win::Profile profile;
    const char* name;
    const char* sp;
  };
  // 98 and 98SE differ only in build. At 6.0 with product type 3, a service pack gives 2008, but
  // an empty one gives VISTA. Version 6.2 is UNKNOWN. The SP answer is the number after "Service
  // Pack", or "0" when the text has none, such as " A ".
  const Case cases[] = {
      {Windows(1, 4, 0, ""), "95", "0"},
      {Windows(1, 4, 10, " A ", 1, 67766222), "98", "0"},
      {Windows(1, 4, 10, " A ", 1, 67766446), "98SE", "0"},
      {Windows(1, 4, 90, ""), "ME", "0"},
      {Windows(2, 4, 0, "Service Pack 6"), "NT4", "6"},
      {Windows(2, 5, 0, "Service Pack 4"), "2000", "4"},
      {Windows(2, 5, 1, "Service Pack 2"), "XP", "2"},
      {Windows(2, 5, 2, "Service Pack 1", 3), "2003", "1"},
      {Windows(2, 6, 0, "Service Pack 2"), "VISTA", "2"},
      {Windows(2, 6, 0, "", 3), "VISTA", "0"},
      {Windows(2, 6, 0, "Service Pack 1", 3), "2008", "1"},
      {Windows(2, 6, 1, ""), "SEVEN", "0"},
      {Windows(2, 6, 1, "Service Pack 1"), "SEVEN", "1"},
      {Windows(2, 6, 2, ""), "UNKNOWN", "0"},
  };
  for (const Case& c : cases) {
    UseProfile(c.profile);
    // TRUE asks for the OS name and FALSE for the service pack number. The variables are read back
    // in capitals as OS and SP.
    Run("Get OS or SP Level", {"os", "TRUE"});
    Run("Get OS or SP Level", {"sp", "FALSE"});
    EXPECT_EQ(Var("OS"), c.name) << c.name;
    EXPECT_EQ(Var("SP"), c.sp) << c.name;
  }
}

TEST_F(SystemQuery, SettingsAcrossProfiles) {
  // Runs the settings command into S and returns its text, so each check is a single call.
  auto setting = [&](int n) {
    Run("Get System Settings", {"S", std::to_string(n)});
    return Var("S");
  };
  // An administrator's unelevated process on Vista: a member, not elevated.
  win::Profile vista = Windows(2, 6, 0, "Service Pack 2");
  vista.administrator = true;
  vista.elevated = false;
  vista.screen_width = 768;
  vista.screen_height = 1024;
  vista.color_depth = 16;
  // 510 shifted left by 20 is 534,773,760 bytes.
  vista.physical_memory = 510ull << 20;
  vista.owner = "Ann";
  vista.organization = "Brenlow";
  vista.ie_version = "7.0.5730.11";
  UseProfile(vista);
  // Setting 63 answers ADMIN for this unelevated administrator. Settings 81 and -1 answer an empty
  // string. Setting 59 stays empty until the IIS port is replaced below.
  const std::pair<int, const char*> vistaCases[] = {
      {0, "TRUE"},   {77, "FALSE"}, {63, "ADMIN"}, {8, "TRUE"},   {9, "TRUE"},    {10, "FALSE"},
      {13, "TRUE"},  {14, "TRUE"},  {15, "FALSE"}, {5, "TRUE"},   {6, "FALSE"},   {17, "FALSE"},
      {18, "TRUE"},  {19, "TRUE"},  {26, "TRUE"},  {69, "TRUE"},  {79, "FALSE"},  {28, "TRUE"},
      {29, "FALSE"}, {35, "Ann"},   {36, "Brenlow"}, {72, "TRUE"}, {78, "FALSE"}, {37, "TRUE"},
      {53, "FALSE"}, {73, "FALSE"}, {65, "FALSE"}, {75, "x86"},   {76, "FALSE"},  {68, "FALSE"},
      {64, "96"},    {81, ""},      {-1, ""},      {59, ""},      {66, "FALSE"},  {67, "FALSE"},
  };
  for (auto& [n, expect] : vistaCases) EXPECT_EQ(setting(n), expect) << "setting " << n;

  // Windows 2000 is at least 4.10; a plain user; IIS 5.0.
  win::Profile w2k = Windows(2, 5, 0, "Service Pack 4");
  w2k.administrator = false;
  w2k.iis_version = "5.0";
  w2k.ie_version = "6.0.2600.0";
  UseProfile(w2k);
  const std::pair<int, const char*> w2kCases[] = {
      {20, "TRUE"}, {24, "TRUE"}, {25, "FALSE"}, {63, "USER"}, {0, "FALSE"}, {37, "FALSE"}, {38, "TRUE"},
      {55, "TRUE"}, {54, "FALSE"}, {58, "TRUE"}, {73, "FALSE"}, {31, "FALSE"}, {30, "TRUE"},
  };
  for (auto& [n, expect] : w2kCases) EXPECT_EQ(setting(n), expect) << "setting " << n;

  // Windows 98: every account counts as an administrator.
  UseProfile(Windows(1, 4, 10, ""));
  EXPECT_EQ(setting(63), "ADMIN");
  EXPECT_EQ(setting(0), "TRUE");
  EXPECT_EQ(setting(17), "TRUE");
  EXPECT_EQ(setting(19), "TRUE");
  EXPECT_EQ(setting(20), "TRUE");
  EXPECT_EQ(setting(21), "FALSE");

  // Windows Server 2008 R2 on 64-bit Windows with IIS 7.5.
  win::Profile server = Windows(2, 6, 1, "Service Pack 1", 3);
  server.is_64bit = true;
  server.iis_version = "7.5";
  UseProfile(server);
  const std::pair<int, const char*> serverCases[] = {
      {65, "TRUE"}, {75, "x64"}, {68, "TRUE"}, {76, "TRUE"}, {79, "TRUE"}, {73, "TRUE"}, {80, "TRUE"}, {53, "TRUE"},
  };
  for (auto& [n, expect] : serverCases) EXPECT_EQ(setting(n), expect) << "setting " << n;
  Engine().InstallPlatform = "x64";
  // Switching InstallPlatform to x64 leaves setting 80 unchanged.
  EXPECT_EQ(setting(80), "TRUE");  // the 64-bit view holds the same IIS facts
  // Setting 74 must be TRUE exactly when settings 70 and 71 both answer FALSE. The check runs the
  // command three times.
  EXPECT_EQ(setting(74), setting(70) == "FALSE" && setting(71) == "FALSE" ? "TRUE" : "FALSE");

  // A port that overrides only AnonymousUser. Setting 59 answers whatever it returns.
  struct BoxIis : IisPort {
    std::string AnonymousUser(SetupRun&) override { return "IUSR_BOX"; }
  };
  TheRun().ports.iis = std::make_shared<BoxIis>();
  EXPECT_EQ(setting(59), "IUSR_BOX");
  // Puts back a plain IisPort so that no later call sees the fake user.
  TheRun().ports.iis = std::make_shared<IisPort>();
  // A setting number with a fraction throws ConversionError.
  EXPECT_THROW(Run("Get System Settings", {"S", "1.5"}), ConversionError);
}

TEST_F(SystemQuery, InternetExplorerFromShdocvw) {
  // A shdocvw.dll with a version resource answers over the registered version.
  wyx::test::PeSpec image;
  // The major version sits in the high 16 bits and the minor in the low 16. Here 5 << 16 | 0 is
  // 5.0, and 3502 << 16 | 5400 gives the 3502.5400 part.
  image.versionMS = (5u << 16) | 0;
  image.versionLS = (3502u << 16) | 5400;
  std::vector<uint8_t> pe = wyx::test::BuildPe(image);
  // Writes the built image as shdocvw.dll into System32 on the machine's C: folder.
  Write(C("Windows/System32/shdocvw.dll"), std::string(pe.begin(), pe.end()));
  EXPECT_EQ(SystemSetting(TheRun(), 42), "TRUE");  // at least 5.0.3502.5400: equal counts
  // Setting 41 answers FALSE for the same file.
  EXPECT_EQ(SystemSetting(TheRun(), 41), "FALSE");
  EXPECT_EQ(SystemSetting(TheRun(), 72), "TRUE");  // 72 reads the registry: 8.0 by default
}

}  // namespace
}  // namespace wyx::exec
