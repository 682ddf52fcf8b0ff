// The account store's logons, the window list's Z order and owners, and the shell's
// associations of documents.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/win/accounts.h"
#include "platform/win/root.h"
#include "platform/win/shell_execute.h"
#include "platform/win/window_list.h"
#include "tests/support/temp_dir.h"

namespace wyx::win {
namespace {

// Each test gets a fresh temporary folder with a Root under it; temp is declared before root
// because members are built in declaration order and root's initializer reads temp.path().
class MachineTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  Root root{temp.path() / "root"};
};

using AccountStore = MachineTest;

// Before any Set there is no store, so every logon is UnknownAccount. The cases show that "", "."
// and the profile's computer name all mean the local machine, that domain and user names match
// without case, that passwords match with case, and that an empty password can be stored and
// accepted.
TEST_F(AccountStore, LogonsAreCheckedAgainstTheDigest) {
  const Accounts accounts(root);
  EXPECT_EQ(accounts.LogonUser("", "alice", "x"), LogonResult::UnknownAccount);  // no store yet
  ASSERT_TRUE(accounts.Set("", "alice", "s3cret pass").ok());
  ASSERT_TRUE(accounts.Set("CORP", "bob", "").ok());
  struct Case {
    std::string domain, user, password;
    LogonResult want;
  } cases[] = {
      {"", "alice", "s3cret pass", LogonResult::Accepted},
      {".", "ALICE", "s3cret pass", LogonResult::Accepted},                        // names without case
      {root.profile().computer_name, "alice", "s3cret pass", LogonResult::Accepted},  // the local machine
      {"", "alice", "S3cret pass", LogonResult::WrongPassword},                  // passwords with case
      {"", "alice", "", LogonResult::WrongPassword},
      {"CORP", "alice", "s3cret pass", LogonResult::UnknownAccount},
      {"corp", "bob", "", LogonResult::Accepted},
      {"", "bob", "", LogonResult::UnknownAccount},
  };
  for (const Case& c : cases) EXPECT_EQ(accounts.LogonUser(c.domain, c.user, c.password), c.want) << c.domain << "\\" << c.user;
  // A new password replaces the old one.
  ASSERT_TRUE(accounts.Set(".", "Alice", "next").ok());
  // Set under "." and "Alice" replaced alice's digest rather than adding an account, so List still
  // counts two: alice and bob.
  EXPECT_EQ(accounts.LogonUser("", "alice", "s3cret pass"), LogonResult::WrongPassword);
  EXPECT_EQ(accounts.LogonUser("", "alice", "next"), LogonResult::Accepted);
  EXPECT_EQ(accounts.List().size(), 2u);
  // The first Remove finds alice in any case; the second returns false because she is already
  // gone.
  EXPECT_TRUE(accounts.Remove("", "ALICE"));
  EXPECT_FALSE(accounts.Remove("", "alice"));
  EXPECT_EQ(accounts.LogonUser("", "alice", "next"), LogonResult::UnknownAccount);
}

// The plain password must not appear anywhere in the bytes of accounts.db under the root.
TEST_F(AccountStore, ThePasswordIsNeverStoredAndBadNamesAreRefused) {
  const Accounts accounts(root);
  ASSERT_TRUE(accounts.Set("", "carol", "PlainTextNeverStored").ok());
  std::ifstream in(root.dir() / "accounts.db", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().find("PlainTextNeverStored"), std::string::npos);
  // Empty names, path separators, "..", colons, tabs and "@" are each refused.
  for (const char* bad : {"", "a/b", "..\\x", "..", "a:b", "tab\there", "x@y"}) EXPECT_FALSE(accounts.Set("", bad, "p").ok()) << bad;
  EXPECT_FALSE(accounts.Set("BAD/DOMAIN", "dave", "p").ok());
  // Only carol is listed, so no refused Set added anything.
  EXPECT_EQ(accounts.List().size(), 1u);
}

// C:\Users\erin lives at drive_c/Users/erin under the root, and building the environment also
// creates its Temp folder.
TEST_F(AccountStore, ALogonEnvironmentIsTheAccountsOwn) {
  Environment env = LogonEnvironment(root, Account{"CORP", "erin"});
  EXPECT_EQ(env.Get("USERNAME"), "erin");
  EXPECT_EQ(env.Get("USERDOMAIN"), "CORP");
  EXPECT_EQ(env.Get("USERPROFILE"), "C:\\Users\\erin");
  EXPECT_EQ(env.Get("TEMP"), "C:\\Users\\erin\\AppData\\Local\\Temp");
  EXPECT_TRUE(std::filesystem::is_directory(root.dir() / "drive_c/Users/erin/AppData/Local/Temp"));
}

using WindowListTest = MachineTest;

// Titles in the order List gives, topmost first.
std::vector<std::string> Titles(const WindowList& list) {
  std::vector<std::string> out;
  for (const auto& w : list.List()) out.push_back(w.title);
  return out;
}

// Each Create puts its window on top, so the newest comes first; c is created hidden. BringToTop
// moves a to the front while SetTitle keeps b's place, and owner_pid is the creating process.
TEST_F(WindowListTest, WindowsComeInZOrderWithTheirOwner) {
  WindowList list(root.dir());
  const int64_t a = list.Create("TA", "first"), b = list.Create("TB", "second"), c = list.Create("TC", "third", false);
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"third", "second", "first"}));
  list.BringToTop(a);
  list.SetTitle(b, "renamed");
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"first", "third", "renamed"}));
  auto w = list.Find(c);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->visible);
  EXPECT_EQ(w->owner_pid, getpid());
  list.Destroy(a);
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"third", "renamed"}));
}

// The child writes a window into the same folder and exits without Destroy; once it is reaped, the
// parent's list no longer shows that window.
TEST_F(WindowListTest, AWindowOfAnEndedProcessGoes) {
  WindowList list(root.dir());
  list.Create("TMine", "mine");
  const pid_t child = fork();
  if (child == 0) {
    WindowList(root.dir()).Create("TChild", "left behind");
    _exit(0);  // ends without destroying its window
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Titles(list), std::vector<std::string>{"mine"});
}

// SendClose to a window of this process calls the local handler at once and returns true; a handle
// that names no window returns false.
TEST_F(WindowListTest, AClosesOwnWindowThroughTheHandlerAndAnswersForOthers) {
  WindowList list(root.dir());
  const int64_t mine = list.Create("TMine", "mine");
  std::vector<int64_t> closed;
  SetLocalCloseHandler([&](int64_t h) { closed.push_back(h); });
  EXPECT_TRUE(list.SendClose(mine));
  EXPECT_EQ(closed, std::vector<int64_t>{mine});
  SetLocalCloseHandler(nullptr);
  EXPECT_FALSE(list.SendClose(mine + 1000));
  // Another process's window: the call returns once its owner declined.
  int ready[2];
  // The pipe carries the child's window handle to the parent.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    WindowList own(root.dir());
    const int64_t h = own.Create("TOther", "other");
    (void)!write(ready[1], &h, sizeof h);
    while (!own.CloseRequested(h)) usleep(1000);
    own.DeclineClose(h);
    // The child stays alive after declining, so its window is not dropped as an ended process's.
    pause();
    _exit(0);
  }
  int64_t other = 0;
  ASSERT_EQ(read(ready[0], &other, sizeof other), ssize_t(sizeof other));
  // SendClose returns true once the owner has answered; the answer clears the request and the
  // window stays listed.
  EXPECT_TRUE(list.SendClose(other));
  EXPECT_FALSE(list.CloseRequested(other));
  EXPECT_TRUE(list.Find(other).has_value());  // declined: the window stays
  // The child would pause forever, so it is killed and reaped before the pipe closes.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

using Associations = MachineTest;

// Extensions lead to a ProgId whose shell\verb\command is used; ExpandSz values expand
// %SystemRoot% to C:\Windows. %1 and %L become the file, %* the parameters and %% a single %. A
// command with no file placeholder gets the file appended in quotes, so "p" is dropped for x.txt.
// An empty verb takes the shell key's default, else open, else the first verb under the extension
// itself.
TEST_F(Associations, TheCommandComesFromTheProgIdOrTheExtension) {
  Registry& reg = root.registry();
  reg.SetValue(RootKey::ClassesRoot, ".txt", "", RegValue::Sz("txtfile"));
  reg.SetValue(RootKey::ClassesRoot, "txtfile\\shell\\open\\command", "", RegValue::ExpandSz("%SystemRoot%\\notepad.exe \"%1\""));
  reg.SetValue(RootKey::ClassesRoot, "txtfile\\shell\\print\\command", "", RegValue::Sz("print.exe /p %L"));
  reg.SetValue(RootKey::ClassesRoot, ".log", "", RegValue::Sz("logfile"));
  reg.SetValue(RootKey::ClassesRoot, "logfile\\shell", "", RegValue::Sz("view"));
  reg.SetValue(RootKey::ClassesRoot, "logfile\\shell\\view\\command", "", RegValue::Sz("viewer.exe %* -- %%x"));
  reg.SetValue(RootKey::ClassesRoot, ".cfg\\shell\\edit\\command", "", RegValue::Sz("editor.exe"));
  struct Case {
    std::string file, verb, parameters;
    std::string want;  // "" when there is no association
  } cases[] = {
      {"C:\\a b\\x.txt", "open", "p", "C:\\Windows\\notepad.exe \"C:\\a b\\x.txt\""},
      {"C:\\x.TXT", "print", "", "print.exe /p C:\\x.TXT"},
      {"C:\\x.txt", "", "", "C:\\Windows\\notepad.exe \"C:\\x.txt\""},  // default: open
      {"C:\\x.log", "", "-a -b", "viewer.exe -a -b -- %x \"C:\\x.log\""},  // the shell key names it
      {"C:\\x.log", "open", "", ""},
      {"C:\\x.cfg", "", "", "editor.exe \"C:\\x.cfg\""},  // verbs under the extension, the first one
      {"C:\\x.none", "open", "", ""},
      {"C:\\noext", "open", "", ""},
      {"C:\\Windows", "open", "", ""},  // a folder without a Directory or Folder class
  };
  for (const Case& c : cases) {
    auto got = AssociatedCommand(root, c.file, c.verb, c.parameters);
    // A failed lookup compares as "", the table's mark for no association.
    EXPECT_EQ(got.ok() ? *got : std::string(), c.want) << c.file << " " << c.verb;
  }
}

// Only the last extension counts and its case does not, and a name with no extension also counts
// as a program.
TEST_F(Associations, ProgramsAreTheRunnableExtensionsAndBareNames) {
  for (const char* yes : {"setup.exe", "A.COM", "x.bat", "x.cmd", "s.scr", "x.pif", "C:\\bin\\tool"}) EXPECT_TRUE(IsProgramName(yes)) << yes;
  for (const char* no : {"readme.txt", "x.exe.txt", "C:\\x.msi"}) EXPECT_FALSE(IsProgramName(no)) << no;
}

}  // namespace
}  // namespace wyx::win
