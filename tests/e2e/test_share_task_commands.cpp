// Whole-program runs of the share, access-control and scheduled-task commands: silent wyxpack
// setups over a temporary machine, the stores read back through wyxdev (`reg query`, `acl`,
// `tasks`) and the trace log.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/root.h"
#include "platform/win/services.h"
#include "platform/win/shares.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

fs::path WyxdevPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxdev/wyxdev"; }

constexpr const char* kSharesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";

// The items of a REG_MULTI_SZ as `wyxdev reg query` prints it ("name"=hex(7):..).
std::vector<std::string> MultiSzItems(const std::string& line) {
  // Hex digit pairs after "hex(7):" are read as bytes, with separators such as commas skipped.
  // Each zero byte closes an item, and an empty item is never added, so the list's final double
  // zero adds nothing. For example, "hex(7):61,3d,31,00,62,00,00" gives {"a=1", "b"}. A line
  // without "hex(7):" gives an empty vector, which then fails any comparison with an expected
  // list.
  std::vector<std::string> items;
  const std::size_t at = line.find("hex(7):");
  if (at == std::string::npos) return items;
  std::string current;
  for (std::size_t i = at + 7; i + 1 < line.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) continue;
    // Digits i and i+1 form one byte. The ++i below steps over the second digit, so the loop's own
    // ++i lands on the separator. The loop condition keeps i+1 inside the line.
    const char c = static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    ++i;
    if (c) current += c;
    else if (!current.empty()) items.push_back(std::move(current)), current.clear();
  }
  return items;
}

// Each test gets its own SetupFolder and machine root. The constructor names the computer BUILDPC,
// so the tests can tell this machine from a remote one such as FILESERVER. It also writes the
// support file and package that every RunLines build refers to.
class ShareTaskCommands : public ::testing::Test {
 protected:
  ShareTaskCommands() {
    fs::create_directories(f.RootDir());
    // InstallService passes the same computer name to ServiceTable, and share and task targets are
    // compared against it.
    std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << "[User]\nComputerName=BUILDPC\nUserName=jo\n";
    f.WriteFile("support/readme.txt", "x");
    f.WriteFile("pkg.msi", "package");
  }
  // Runs the lines as a silent setup with a trace; the exit code must be 0.
  void RunLines(const std::string& lines) {
    // Every call builds a fresh setup around the given script lines, so each run carries only the
    // commands of that call.
    const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + lines);
    // The old trace is removed so that Trace() afterwards reads this run's lines only.
    fs::remove(f.TracePath());
    last = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
    // A failed ASSERT here returns only from RunLines, not from the calling test, as usual in
    // gtest. The test goes on and may report follow-on failures.
    ASSERT_EQ(last.exitCode, 0) << last.stderrText;
  }
  // wyxdev's output (stdout and stderr) and its exit status.
  std::pair<int, std::string> Wyxdev(const std::vector<std::string>& args) {
    RunResult r = f.Run(WyxdevPath(), args);
    // Callers compare the status against 0 when the object was found and 2 when it is absent or
    // was refused.
    return {r.status, r.stderrText};
  }
  std::string Acl(const std::string& kind, const std::string& name) {
    auto [status, out] = Wyxdev({"acl", kind, name});
    // This is an EXPECT rather than an ASSERT, so the text is still returned and the SDDL
    // comparison shows what wyxdev printed.
    EXPECT_EQ(status, 0) << out;
    // The single trailing newline is dropped so that the result compares directly with a bare SDDL
    // string.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Trace() {
    std::string all;
    for (const std::string& line : f.ReadTrace()) all += line + "\n";
    return all;
  }
  // The machine of the runs, for what a fixture installs (closed before the setup runs).
  template <class F>
  void OnMachine(F body) {
    // The Root lives only while the body runs, so what the fixture installs is closed before the
    // next setup run reads the machine.
    win::Root root(f.RootDir());
    body(root);
  }
  // The service as the test needs it, whether or not the machine comes with one of that name.
  void InstallService(const std::string& name, uint32_t start = 3) {
    OnMachine([&](win::Root& root) {
      // The service is removed first so that an existing one of this name is replaced with this
      // start type. The schedule test relies on this when it installs "Schedule" three times.
      win::ServiceTable(root.registry(), "BUILDPC").Remove(name);
      win::ServiceConfig config;
      config.name = name;
      config.display_name = name;
      config.image_path = "C:\\Windows\\system32\\svchost.exe";
      config.start_type = start;
      win::ServiceTable(root.registry(), "BUILDPC").Install(config);
    });
  }

  // f owns the temporary setup and machine folders, and last holds the result of the latest
  // RunLines.
  SetupFolder f;
  RunResult last;
};

// ---- shares ----

TEST_F(ShareTaskCommands, ASharesIsMadeOnThisComputerAndDeleted) {
  // Paths on C: live under drive_c in the root. Data must exist, or its share would be refused
  // like "Missing".
  fs::create_directories(f.RootDir() / "drive_c" / "Data");
  std::string s;
  s += ScriptLine("Set Variable", {"DIR", "C:\\\\Data"});
  s += ScriptLine("Create Share", {"$DIR$", "Data", "Team files"});
  // Targets take the form path|computer. BUILDPC, with or without leading backslashes, names this
  // machine, while FILESERVER is remote and the line is ignored.
  s += ScriptLine("Create Share", {"C:\\Data|BUILDPC", "Named", ""});
  s += ScriptLine("Create Share", {"C:\\Data|\\\\BUILDPC", "Unc", ""});
  s += ScriptLine("Create Share", {"C:\\Data|\\\\FILESERVER", "Remote", ""});
  s += ScriptLine("Create Share", {"C:\\Missing", "Missing", ""});
  s += ScriptLine("Create Share", {"C:\\Data", "Bad/Name", ""});
  s += ScriptLine("Create Share", {"C:\\Data", "data", "a second share of the name"});
  s += ScriptLine("Create Share", {"No Such Printer", "Ink", ""});
  RunLines(s);

  auto [status, line] = Wyxdev({"reg", "query", kSharesKey, "Data"});
  ASSERT_EQ(status, 0) << line;
  // The items come back sorted by name, which is why Path is always items[2] in the next test.
  EXPECT_EQ(MultiSzItems(line), (std::vector<std::string>{"CSCFlags=0", "MaxUses=4294967295", "Path=C:\\Data",
                                                          "Permissions=0", "Remark=Team files", "Type=0"}));
  for (const char* made : {"Named", "Unc"}) EXPECT_EQ(Wyxdev({"reg", "query", kSharesKey, made}).first, 0) << made;
  for (const char* refused : {"Remote", "Missing", "Bad/Name", "Ink"})
    EXPECT_EQ(Wyxdev({"reg", "query", kSharesKey, refused}).first, 2) << refused;
  const std::string trace = Trace();
  EXPECT_NE(trace.find("<Warning> Create Share \"Data\": the share is open"), std::string::npos) << trace;
  EXPECT_NE(trace.find("<Ignored> Create Share \"Remote\""), std::string::npos) << trace;
  // The lookup uses "DATA", so share names are matched without regard to case.
  EXPECT_EQ(Acl("share", "DATA"), "D:(A;;0x1200a9;;;WD)") << "a new share reads the default list";

  std::string d;
  d += ScriptLine("Delete Share", {"data"});
  d += ScriptLine("Delete Share", {"Named|\\\\FILESERVER"});
  d += ScriptLine("Delete Share", {"Unc|."});
  d += ScriptLine("Delete Share", {"Never Made"});
  RunLines(d);
  EXPECT_EQ(Wyxdev({"reg", "query", kSharesKey, "Data"}).first, 2);
  EXPECT_EQ(Wyxdev({"reg", "query", kSharesKey, "Unc"}).first, 2);
  EXPECT_EQ(Wyxdev({"reg", "query", kSharesKey, "Named"}).first, 0) << "another computer's share is not ours to delete";
  // Deleting the share also removes its access list.
  EXPECT_EQ(Wyxdev({"acl", "share", "Data"}).first, 2);
}

TEST_F(ShareTaskCommands, ADriveRootKeepsItsBackslashAndAFolderLosesIt) {
  fs::create_directories(f.RootDir() / "drive_c" / "Data");
  // Each pair is the input path and the Path value expected. For example, "c:" becomes "C:\\", and
  // "C:\\data" takes the folder's case from disk, giving "C:\\Data".
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\", "C:\\"}, {"c:", "C:\\"}, {"C:\\Data\\", "C:\\Data"}, {"C:\\data", "C:\\Data"}};
  std::string s;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    s += ScriptLine("Create Share", {cases[i].first, "S" + std::to_string(i), ""});
  RunLines(s);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto [status, line] = Wyxdev({"reg", "query", kSharesKey, "S" + std::to_string(i)});
    ASSERT_EQ(status, 0) << line;
    const std::vector<std::string> items = MultiSzItems(line);
    ASSERT_EQ(items.size(), 6u) << line;
    EXPECT_EQ(items[2], std::string("Path=") + cases[i].second) << cases[i].first;
  }
}

TEST_F(ShareTaskCommands, APrinterQueueIsSharedByItsName) {
  OnMachine([](win::Root& root) {
    // A key under kPrintersKey in the 64-bit view makes the printer "Office Laser" exist. The
    // script's "office laser" is then stored with the registered case and Type=1, where folder
    // shares have Type=0.
    root.registry().CreateKey(win::RootKey::LocalMachine, std::string(win::kPrintersKey) + "\\Office Laser",
                              win::View::Reg64);
  });
  RunLines(ScriptLine("Create Share", {"office laser", "Laser", "Second floor"}));
  auto [status, line] = Wyxdev({"reg", "query", kSharesKey, "Laser"});
  ASSERT_EQ(status, 0) << line;
  EXPECT_EQ(MultiSzItems(line), (std::vector<std::string>{"CSCFlags=0", "MaxUses=4294967295", "Path=Office Laser",
                                                          "Permissions=0", "Remark=Second floor", "Type=1"}));
}

// ---- access lists ----

// One "Set Access Control" line: the object, the accounts (Everyone, user, Authenticated Users,
// named), the account name, read, full, grant, deny, allow, and the kind's parameter number.
std::string AccessLine(const std::string& object, const std::string& accounts, const std::string& account,
                       const std::string& rights, const std::string& mode, int kindParameter) {
  // The parameters are numbered from 1. The object is 1, the account flags 2–5, the account name
  // 6, the rights 7–8, the mode 9–11 and the kind flags 12–16. For example, AccessLine("C:\\App",
  // "1000", "", "10", "100", 12) gives 16 parameters, where only parameter 12 is "true". A
  // kindParameter outside 12–16, such as 0, selects no kind.
  std::vector<std::string> p{object};
  auto flag = [](bool on) { return std::string(on ? "TRUE" : "FALSE"); };
  for (char c : accounts) p.push_back(flag(c == '1'));
  p.push_back(account);
  for (char c : rights) p.push_back(flag(c == '1'));
  for (char c : mode) p.push_back(flag(c == '1'));
  for (int k = 12; k <= 16; ++k) p.push_back(k == kindParameter ? "true" : "FALSE");
  return ScriptLine("Set Access Control", p);
}

TEST_F(ShareTaskCommands, AccessListsOfEveryCombination) {
  fs::create_directories(f.RootDir() / "drive_c" / "App" / "Logs");
  std::string userSid;
  OnMachine([&](win::Root& root) {
    root.registry().CreateKey(win::RootKey::LocalMachine, "SOFTWARE\\Tollmark", win::View::Default);
    root.registry().CreateKey(win::RootKey::LocalMachine, std::string(win::kPrintersKey) + "\\Office Laser",
                              win::View::Reg64);
  });
  InstallService("Tollsvc");
  fs::create_directories(f.RootDir() / "drive_c" / "Shared");
  // The share "Pub" is installed directly, so the access-list line finds an existing share to
  // change.
  OnMachine([](win::Root& root) { win::ShareTable(root).Add({"Pub", "C:\\Shared", "", win::STYPE_DISKTREE}); });

  struct Case {
    std::string line;
    std::string kind, name;  // what wyxdev acl reads back
    std::string sddl;
  } cases[] = {
      // Everyone reads, files and subfolders inherit; the default entries of others stay.
      {AccessLine("C:\\App", "1000", "", "10", "100", 12), "file", "c:\\app\\",
       "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;WD)"},
      // Read and full: full rights and no separate read entry.
      {AccessLine("C:\\App\\Logs", "1000", "", "11", "100", 12), "file", "C:\\App\\Logs",
       "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;FA;;;WD)"},
      // Deny everybody: an empty list.
      {AccessLine("Pub", "0000", "", "00", "010", 13), "share", "pub", "D:"},
      // Allow everybody: no list at all, also on a registry key written with its short root.
      {AccessLine("MACHINE\\SOFTWARE\\Tollmark", "0000", "", "00", "001", 14), "registry",
       "HKEY_LOCAL_MACHINE\\software\\tollmark", "D:NO_ACCESS_CONTROL"},
      // Grant wins over deny; Authenticated Users and a named BUILTIN group on a service.
      {AccessLine("Tollsvc", "0011", "BUILTIN\\Users", "10", "111", 15), "service", "TOLLSVC",
       "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLOCRRC;;;IU)"
       "(A;OICI;0x1200a9;;;AU)(A;OICI;0x1200a9;;;BU)"},
      // A printer: read is print, full is all printer rights and all job rights.
      {AccessLine("Office Laser", "1000", "", "01", "100", 16), "printer", "office laser",
       "D:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)(A;OICI;LCSWSDRCWDWO;;;WD)(A;OIIO;RPSDRCWDWO;;;WD)"},
  };
  // All six lines run in one setup, in the order given, and each object is then read back by its
  // own kind. The names are given in a different case or form than in the script.
  std::string lines;
  for (const Case& c : cases) lines += c.line;
  RunLines(lines);
  for (const Case& c : cases) EXPECT_EQ(Acl(c.kind, c.name), c.sddl) << c.line;
  const std::string trace = Trace();
  // Only the allow-everybody line, which removes the list entirely, must write this warning.
  EXPECT_NE(trace.find("<Warning> Set Access Control \"MACHINE\\SOFTWARE\\Tollmark\": the object has no access list "
                       "now, so any user can change it"),
            std::string::npos)
      << trace;
}

TEST_F(ShareTaskCommands, AFolderMadeAgainAfterItsDeletionHasTheDefaultList) {
  const fs::path app = f.RootDir() / "drive_c" / "App";
  fs::create_directories(app);
  RunLines(AccessLine("C:\\App", "0000", "", "00", "010", 12));  // nobody may use it
  EXPECT_EQ(Acl("file", "C:\\App"), "D:");
  fs::remove(app);
  // A folder made again at the same path gets the default list, so a changed list is not kept for
  // the path after the folder is deleted.
  fs::create_directories(app);
  EXPECT_EQ(Acl("file", "C:\\App"), "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

TEST_F(ShareTaskCommands, TheCurrentUserReplacesItsEarlierEntries) {
  fs::create_directories(f.RootDir() / "drive_c" / "App");
  std::string s;
  // The account flags "0100" select the current user, first with full rights and then, on the next
  // line, with read rights.
  s += AccessLine("C:\\App", "0100", "", "01", "100", 12);
  s += AccessLine("C:\\App", "0100", "", "10", "100", 12);
  s += AccessLine("C:\\App", "0001", "jo", "10", "100", 12);  // the same account by its name
  s += AccessLine("C:\\App", "0001", "nobody", "11", "100", 12);  // no such account: nothing
  RunLines(s);
  const std::string acl = Acl("file", "C:\\App");
  // This finds the first read entry for a user SID.
  const std::size_t user = acl.find("(A;OICI;0x1200a9;;;S-1-5-21-");
  ASSERT_NE(user, std::string::npos) << acl;
  // The prefix "(A;OICI;0x1200a9;;;S-1-5-21-" is 28 characters long, so searching from user + 30
  // starts inside the found SID's digits. Only a second user SID would match.
  EXPECT_EQ(acl.find("S-1-5-21-", user + 30), std::string::npos) << "one entry for the user: " << acl;
  // No full-rights entry remains, so the later read lines replaced the first line's full entry for
  // the same account.
  EXPECT_EQ(acl.find(";FA;;;S-1-5-21-"), std::string::npos) << acl;
  EXPECT_NE(Trace().find("the account \"nobody\" does not exist"), std::string::npos);
}

TEST_F(ShareTaskCommands, MissingObjectsAndLinesWithoutAKindGetNothing) {
  std::string s;
  s += AccessLine("C:\\Nowhere", "1000", "", "10", "100", 12);
  s += AccessLine("HKLM\\SOFTWARE\\Nowhere", "1000", "", "10", "100", 14);
  s += AccessLine("NoSvc", "1000", "", "10", "100", 15);
  s += AccessLine("No Printer", "1000", "", "10", "100", 16);
  s += AccessLine("C:\\Windows", "1000", "", "10", "100", 0);  // no kind chosen
  RunLines(s);
  EXPECT_EQ(Wyxdev({"acl", "file", "C:\\Nowhere"}).first, 2);
  EXPECT_EQ(Wyxdev({"acl", "registry", "HKLM\\SOFTWARE\\Nowhere"}).first, 2);
  EXPECT_EQ(Acl("file", "C:\\Windows"), "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
  EXPECT_NE(Trace().find("no object kind was chosen"), std::string::npos);
}

// ---- scheduled tasks ----

// One "Schedule Task" line from its fourteen parameters.
std::string TaskLine(const std::vector<std::string>& p) { return ScriptLine("Schedule Task", p); }

std::string Job(const std::string& lines) { return "[Task]\n" + lines; }

TEST_F(ShareTaskCommands, EveryTriggerKindAndFlag) {
  // The command needs a Schedule service on the machine. The last schedule test shows that without
  // one, nothing is made.
  InstallService("Schedule");
  std::string s;
  // The parameters are name, computer, three trigger flags (3–5), days, time, parameter 8, the
  // head|tail pair 9, program, working folder, arguments, account and password.
  s += TaskLine({"Weekly", "", "FALSE", "FALSE", "TRUE", "Friday and Monday", "9:30 PM", "TRUE", "TRUE|FALSE",
                 "C:\\Tools\\run.exe", "C:\\Tools", "/quiet", "jo", "S3cret!pw\\\\x"});
  s += TaskLine({"Daily", "\\\\BUILDPC", "FALSE", "FALSE", "TRUE", "every day", "06:15", "FALSE", "TRUE",
                 "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"BadTime", ".", "FALSE", "FALSE", "TRUE", "sunday", "25:00", "FALSE", "FALSE|FALSE",
                 "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"Logon", "", "FALSE", "TRUE", "TRUE", "Tuesday", "8:00 AM", "FALSE", "FALSE|TRUE",
                 "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"Boot", "", "TRUE", "TRUE", "FALSE", "", "", "FALSE", "|false", "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"NoTrigger", "", "true", "FALSE", "True", "Monday", "9:00 PM", "true", "true",
                 "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"Remote", "\\\\FILESERVER", "TRUE", "FALSE", "FALSE", "", "", "", "", "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"Stranger", "", "TRUE", "FALSE", "FALSE", "", "", "", "", "C:\\a.exe", "", "", "nobody", "pw"});
  RunLines(s);

  auto [status, list] = Wyxdev({"tasks"});
  ASSERT_EQ(status, 0) << list;
  // The list is sorted by name. Remote and Stranger are missing because their lines were ignored.
  EXPECT_EQ(list, "BadTime\nBoot\nDaily\nLogon\nNoTrigger\nWeekly\n");

  // The expected BeginDate is the date on the host clock when the test reads it, formatted as
  // YYYY-MM-DD.
  const std::string today = [] {
    const win::LocalTime t = win::HostClock().Now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return std::string(buf);
  }();
  // This builds the expected [Trigger] section. The cases use an Interval of 1 for Daily and
  // Weekly and 0 for the other types.
  auto trigger = [&](const char* type, const char* time, int interval, const char* days) {
    return std::string("[Trigger]\nType=") + type + "\nBeginDate=" + today + "\nStartTime=" + time +
           "\nInterval=" + std::to_string(interval) + "\nDaysOfWeek=" + days + "\n";
  };
  struct Case {
    const char* name;
    std::string job;
  } cases[] = {
      // Monday wins over Friday; interactive, not only when logged on; only when connected.
      {"Weekly", Job("ApplicationName=C:\\Tools\\run.exe\nParameters=/quiet\nWorkingDirectory=C:\\Tools\n"
                     "Flags=0x00000401\nAccountName=BUILDPC\\jo\nPasswordSet=1\n") +
                     trigger("Weekly", "21:30", 1, "Monday")},
      // No day named: daily, at the given time; a "TRUE" without a tail is also logged-on only.
      {"Daily", Job("ApplicationName=C:\\a.exe\nParameters=\nWorkingDirectory=\nFlags=0x00002001\n"
                    "AccountName=NT AUTHORITY\\SYSTEM\nPasswordSet=0\n") +
                    trigger("Daily", "06:15", 1, "")},
      // A time that cannot be read is 12:00 AM.
      {"BadTime", Job("ApplicationName=C:\\a.exe\nParameters=\nWorkingDirectory=\nFlags=0x00000000\n"
                      "AccountName=NT AUTHORITY\\SYSTEM\nPasswordSet=0\n") +
                      trigger("Weekly", "00:00", 1, "Sunday")},
      // At logon wins over weekly; the start time of parameter 7 stays.
      {"Logon", Job("ApplicationName=C:\\a.exe\nParameters=\nWorkingDirectory=\nFlags=0x00002000\n"
                    "AccountName=NT AUTHORITY\\SYSTEM\nPasswordSet=0\n") +
                    trigger("AtLogon", "08:00", 0, "")},
      // System start wins over logon.
      {"Boot", Job("ApplicationName=C:\\a.exe\nParameters=\nWorkingDirectory=\nFlags=0x00000000\n"
                   "AccountName=NT AUTHORITY\\SYSTEM\nPasswordSet=0\n") +
                   trigger("AtSystemStart", "00:00", 0, "")},
      // Only exactly "TRUE" counts for parameters 3, 5, 8 and the head of 9: a one-time trigger.
      {"NoTrigger", Job("ApplicationName=C:\\a.exe\nParameters=\nWorkingDirectory=\nFlags=0x00002000\n"
                        "AccountName=NT AUTHORITY\\SYSTEM\nPasswordSet=0\n") +
                        trigger("Once", "00:00", 0, "")},
  };
  for (const Case& c : cases) {
    auto [st, job] = Wyxdev({"tasks", c.name});
    EXPECT_EQ(st, 0) << job;
    EXPECT_EQ(job, c.job) << c.name;
  }
  // The password is kept nowhere in the clear: not in the job file, the trace or the journal.
  const std::string jobBytes = ReadBytes(f.RootDir() / "drive_c" / "Windows" / "Tasks" / "Weekly.job");
  EXPECT_EQ(jobBytes.find("S3cret"), std::string::npos);
  EXPECT_EQ(Trace().find("S3cret"), std::string::npos);
  EXPECT_NE(Trace().find("<Ignored> Schedule Task \"Remote\""), std::string::npos);
  EXPECT_NE(Trace().find("<Ignored> Schedule Task \"Stranger\""), std::string::npos);
}

TEST_F(ShareTaskCommands, ATaskScheduledTwiceKeepsOnlyTheSecondAndIsDeleted) {
  InstallService("Schedule");
  std::string s;
  s += TaskLine({"Keyrook Update", "", "FALSE", "FALSE", "TRUE", "monday", "9:30 PM", "TRUE", "TRUE",
                 "C:\\old.exe", "C:\\", "-a", "", ""});
  // The second line uses the same name and replaces the first, so its program, arguments and
  // system-start trigger remain, with nothing left of the weekly trigger.
  s += TaskLine({"Keyrook Update", "", "TRUE", "FALSE", "FALSE", "", "", "FALSE", "FALSE|FALSE",
                 "C:\\new.exe", "", "-b", "", ""});
  RunLines(s);
  auto [status, job] = Wyxdev({"tasks", "keyrook update"});
  ASSERT_EQ(status, 0) << job;
  EXPECT_NE(job.find("ApplicationName=C:\\new.exe\nParameters=-b\nWorkingDirectory=\nFlags=0x00000000\n"),
            std::string::npos)
      << job;
  // The first and last positions are equal only when "[Trigger]" occurs once; the next line then
  // checks its type.
  EXPECT_EQ(job.find("[Trigger]"), job.rfind("[Trigger]")) << "one trigger: " << job;
  EXPECT_NE(job.find("Type=AtSystemStart"), std::string::npos) << job;

  std::string d;
  d += ScriptLine("Delete Scheduled Task", {"Keyrook Update", "\\\\FILESERVER"});
  RunLines(d);
  // The task list still holds this task after the remote delete.
  EXPECT_EQ(Wyxdev({"tasks"}).second, "Keyrook Update\n") << "another computer's task list is not this one";
  // A delete of a task that was never made must not fail the run.
  RunLines(ScriptLine("Delete Scheduled Task", {"Keyrook Update", ""}) +
           ScriptLine("Delete Scheduled Task", {"Never Made", ""}));
  EXPECT_EQ(Wyxdev({"tasks"}).second, "");
}

TEST_F(ShareTaskCommands, TheScheduleServiceIsStartedOrTheCommandDoesNothing) {
  // Each call opens a fresh Root, so it reads the state the last run stored.
  auto state = [&] {
    int s = -1;
    OnMachine([&](win::Root& root) { s = win::ServiceTable(root.registry(), "BUILDPC").GetServiceState("", "Schedule"); });
    return s;
  };
  const std::string line = TaskLine({"T", "", "TRUE", "", "", "", "", "", "", "C:\\a.exe", "", "", "", ""});
  // Missing: nothing happens.
  OnMachine([](win::Root& root) { win::ServiceTable(root.registry(), "BUILDPC").Remove("Schedule"); });
  RunLines(line);
  EXPECT_EQ(Wyxdev({"tasks"}).second, "");
  // Disabled: it cannot start, nothing happens.
  InstallService("Schedule", 4);
  RunLines(line);
  EXPECT_EQ(state(), int(win::ServiceState::Stopped));
  EXPECT_EQ(Wyxdev({"tasks"}).second, "");
  EXPECT_NE(Trace().find("the service Schedule cannot be started"), std::string::npos);
  // Stopped: started, then the task is made.
  InstallService("Schedule", 2);
  ASSERT_EQ(state(), int(win::ServiceState::Stopped));
  RunLines(line);
  EXPECT_EQ(state(), int(win::ServiceState::Running));
  EXPECT_EQ(Wyxdev({"tasks"}).second, "T\n");
}

TEST_F(ShareTaskCommands, TaskNamesThatWouldLeaveTheStoreAreRefused) {
  InstallService("Schedule");
  fs::create_directories(f.RootDir() / "drive_c" / "Windows" / "Tasks");
  // The Flags value is not a number, so the file cannot be read as a task, yet it must be listed.
  std::ofstream(f.RootDir() / "drive_c" / "Windows" / "Tasks" / "Damaged.job") << "[Task]\nFlags=oops\n";
  std::string s;
  // The names contain parent steps, separators, a colon, a reserved device name or a pipe, and
  // each must be refused.
  for (const char* name : {"..\\..\\escape", "a/b", "x:y", "CON", "..", "bad|name"})
    s += TaskLine({name, "", "TRUE", "", "", "", "", "", "", "C:\\a.exe", "", "", "", ""});
  s += TaskLine({"Damaged", "", "TRUE", "", "", "", "", "", "", "C:\\a.exe", "", "", "", ""});
  s += ScriptLine("Delete Scheduled Task", {"..\\..\\registry.db", ""});
  RunLines(s);
  EXPECT_TRUE(fs::exists(f.RootDir() / "registry.db"));
  // The path Windows\\Tasks\\..\\..\\escape.job would resolve to drive_c\\escape.job, so its
  // absence shows the first name was refused.
  EXPECT_FALSE(fs::exists(f.RootDir() / "drive_c" / "escape.job"));
  EXPECT_EQ(Wyxdev({"tasks"}).second, "Damaged\n");
  EXPECT_EQ(ReadBytes(f.RootDir() / "drive_c" / "Windows" / "Tasks" / "Damaged.job"), "[Task]\nFlags=oops\n")
      << "a damaged task is left as it was";
  auto [status, out] = Wyxdev({"tasks", "Damaged"});
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("damaged"), std::string::npos) << out;
  RunLines(ScriptLine("Delete Scheduled Task", {"Damaged", ""}));
  EXPECT_EQ(Wyxdev({"tasks"}).second, "");
}

}  // namespace
}  // namespace wyx::e2e
