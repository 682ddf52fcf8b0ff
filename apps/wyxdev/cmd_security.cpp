// wyxdev subcommands of the machine's access lists and scheduled tasks: `acl KIND NAME` prints
// an object's access list as SDDL, `tasks` lists the scheduled tasks and `tasks NAME` prints
// one task as its job file holds it. Shares are registry values (`wyxdev reg query`).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/tasks.h"

namespace {

using Args = std::vector<std::string>;

int Acl(const Args& a) {
  if (a.size() != 2) throw wyxdev::UsageError("usage: wyxdev acl file|share|registry|service|printer NAME");
  auto kind = wyx::win::ParseSecurityObjectKind(a[0]);
  if (!kind) throw wyxdev::UsageError("unknown object kind " + a[0]);
  auto root = wyx::win::Root::FromEnvironment();
  auto list = wyx::win::SecurityStore(*root).GetAccessList(*kind, a[1]);
  if (!list) throw wyxdev::UsageError(std::string("no such ") + wyx::win::SecurityObjectKindName(*kind) + ": " + a[1]);
  std::printf("%s\n", wyx::win::FormatSddl(*list).c_str());
  return 0;
}

int Tasks(const Args& a) {
  if (a.size() > 1) throw wyxdev::UsageError("usage: wyxdev tasks [NAME]");
  auto root = wyx::win::Root::FromEnvironment();
  wyx::win::TaskStore store(*root);
  if (a.empty()) {
    for (const std::string& name : store.List()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (!store.Exists(a[0])) throw wyxdev::UsageError("no such task: " + a[0]);
  std::string text = wyx::win::FormatTaskFile(store.Load(a[0]));
  std::erase(text, '\r');
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const wyxdev::Register kAcl("acl", "acl KIND NAME            the access list of an object as SDDL (KIND: file, share, registry, service, printer)", Acl);
const wyxdev::Register kTasks("tasks", "tasks [NAME]              the scheduled tasks, or one task's job file", Tasks);

}  // namespace
