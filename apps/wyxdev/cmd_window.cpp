// wyxdev subcommands of the machine's window list and account store: a window owned until it is
// closed through the list, the list itself, and the accounts that logons are checked against.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/ui/journal.h"
#include "platform/win/accounts.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/window_list.h"

namespace {

using Args = std::vector<std::string>;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// "--name value" pairs after the subcommand's verb; a UsageError for anything else.
std::string Option(const Args& a, size_t from, const std::string& name, const char* usage) {
  std::string value;
  for (size_t i = from; i < a.size(); i += 2) {
    if (i + 1 >= a.size() || a[i].rfind("--", 0) != 0) throw wyxdev::UsageError(usage);
    if (a[i] == name) value = a[i + 1];
  }
  return value;
}

int Window(const Args& a) {
  const char* usage = "usage: wyxdev window open [--class CLASS] [--title TITLE] | window list";
  if (a.empty()) throw wyxdev::UsageError(usage);
  auto root = wyx::win::Root::FromEnvironment();
  wyx::win::WindowList windows(root->dir());
  if (a[0] == "list" && a.size() == 1) {
    // Top of the Z order first: handle, owner's process id and program, class, title, state.
    for (const auto& w : windows.List())
      std::printf("%lld\t%d\t%s\t%s\t%s\t%s\n", static_cast<long long>(w.handle), int(w.owner_pid),
                  wyx::ui::EscapeJournalText(w.owner).c_str(), wyx::ui::EscapeJournalText(w.class_name).c_str(),
                  wyx::ui::EscapeJournalText(w.title).c_str(), w.visible ? "visible" : "hidden");
    return 0;
  }
  if (a[0] != "open") throw wyxdev::UsageError(usage);
  for (size_t i = 1; i < a.size(); i += 2)
    if (a[i] != "--class" && a[i] != "--title") throw wyxdev::UsageError(usage);
  const std::string cls = Option(a, 1, "--class", usage), title = Option(a, 1, "--title", usage);
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  const int64_t handle = windows.Create(cls, title);
  // The handle tells a waiting caller that the window is there.
  std::printf("%lld\n", static_cast<long long>(handle));
  std::fflush(stdout);
  while (!g_stop) {
    if (windows.CloseRequested(handle) || !windows.Find(handle)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  windows.Destroy(handle);
  return 0;
}

int Account(const Args& a) {
  const char* usage =
      "usage: wyxdev account set [--domain DOMAIN] --user USER (password on stdin) | account remove [--domain "
      "DOMAIN] --user USER | account list";
  if (a.empty()) throw wyxdev::UsageError(usage);
  auto root = wyx::win::Root::FromEnvironment();
  const wyx::win::Accounts accounts(*root);
  if (a[0] == "list" && a.size() == 1) {
    for (const auto& acc : accounts.List()) std::printf("%s\\%s\n", acc.domain.c_str(), acc.user.c_str());
    return 0;
  }
  for (size_t i = 1; i < a.size(); i += 2)
    if (a[i] != "--domain" && a[i] != "--user") throw wyxdev::UsageError(usage);
  const std::string domain = Option(a, 1, "--domain", usage), user = Option(a, 1, "--user", usage);
  if (user.empty()) throw wyxdev::UsageError(usage);
  if (a[0] == "set") {
    // The password comes on stdin, never on the command line that every user can read.
    std::string password;
    std::getline(std::cin, password);
    wyx::win::DropTrailingCr(password);
    auto done = accounts.Set(domain, user, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!done) throw wyxdev::UsageError(done.error());
    return 0;
  }
  if (a[0] == "remove") {
    if (!accounts.Remove(domain, user)) throw wyxdev::UsageError("no such account: " + user);
    return 0;
  }
  throw wyxdev::UsageError(usage);
}

wyxdev::Register window("window", "window open [--class C] [--title T] | window list", Window);
wyxdev::Register account("account", "account set|remove [--domain D] --user U | account list", Account);

}  // namespace
