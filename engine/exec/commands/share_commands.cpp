// The share and access-control commands: "Create Share", "Delete Share", "Set Access Control".
// They act at once on the machine's share table and security store and tell the script nothing:
// what fails is left in the trace log only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/shares.h"

namespace wyx::exec {

namespace {

using win::AccessEntry;
using win::AccessList;
using win::SecurityObjectKind;

constexpr uint32_t kReadRights = 0x1200A9;       // read and execute
constexpr uint32_t kFullRights = 0x1F01FF;
constexpr uint32_t kPrintRights = 0x20008;       // read and print
constexpr uint32_t kPrinterAllRights = 0xF000C;
constexpr uint32_t kPrinterJobRights = 0xF0010;
constexpr uint8_t kInherited = win::OBJECT_INHERIT_ACE | win::CONTAINER_INHERIT_ACE;
constexpr uint8_t kJobsOnly = win::OBJECT_INHERIT_ACE | win::INHERIT_ONLY_ACE;

// "text|computer": the two parts at the first "|" (no computer when there is none).
std::pair<std::string, std::string> SplitComputer(const std::string& text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, {}};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

void CreateShare(CommandContext& c) {
  support::Wow64RedirectionOff redirection(c.Machine());
  auto [folder, computer] = SplitComputer(c.Path(1));
  win::ShareInfo share;
  share.name = c.TranslatedPath(2, 1);
  share.remark = c.TranslatedPath(3, 2);
  share.path = folder;
  // A text without "\" or ":" names a printer queue.
  share.type = folder.find_first_of("\\:") == std::string::npos ? win::STYPE_PRINTQ : win::STYPE_DISKTREE;
  win::Root& root = c.Setup().Root();
  const std::string what = "Create Share \"" + share.name + "\"";
  if (!win::IsThisComputer(root.profile(), computer)) {
    support::TraceIgnoredFailure(what, "the computer " + computer + " cannot be reached");
    return;
  }
  if (share.type == win::STYPE_DISKTREE) {
    auto host = support::HostPath(c.Machine(), folder);
    // A folder is kept without its final "\", but a drive root keeps it: "C:" alone would be
    // the drive's current folder.
    if (host) {
      share.path = root.ToWindowsPath(*host);
      if (!support::IsDriveRootOrEmpty(share.path)) share.path = win::RemoveBackslash(share.path);
    }
  }
  switch (win::ShareTable(root).Add(share)) {
    case win::ShareStatus::Ok:
      support::WriteTraceLog("<Warning> " + what + ": the share is open to any number of users, without a password");
      return;
    case win::ShareStatus::InvalidName: support::TraceIgnoredFailure(what, "the share name is not valid"); return;
    case win::ShareStatus::Duplicate: support::TraceIgnoredFailure(what, "a share of that name exists"); return;
    case win::ShareStatus::NoSuchPath:
      support::TraceIgnoredFailure(what, (share.type == win::STYPE_PRINTQ ? "no printer " : "no folder ") + folder);
      return;
  }
}

void DeleteShare(CommandContext& c) {
  support::Wow64RedirectionOff redirection(c.Machine());
  auto [name, computer] = SplitComputer(c.TranslatedPath(1, 1));
  win::Root& root = c.Setup().Root();
  const std::string what = "Delete Share \"" + name + "\"";
  if (!win::IsThisComputer(root.profile(), computer)) {
    support::TraceIgnoredFailure(what, "the computer " + computer + " cannot be reached");
    return;
  }
  win::ShareTable shares(root);
  auto share = shares.Query(name);
  if (!share || !shares.Delete(share->name)) {
    support::TraceIgnoredFailure(what, "there is no such share");
    return;
  }
  // The share's access list goes with it.
  win::SecurityStore(root).Forget(SecurityObjectKind::Share, share->name);
}

// The object kind of parameters 12 to 16: a later true kind replaces an earlier one.
std::optional<SecurityObjectKind> ChosenKind(CommandContext& c) {
  constexpr std::pair<std::size_t, SecurityObjectKind> kKinds[] = {
      {12, SecurityObjectKind::File},    {13, SecurityObjectKind::Share},   {14, SecurityObjectKind::RegistryKey},
      {15, SecurityObjectKind::Service}, {16, SecurityObjectKind::Printer},
  };
  std::optional<SecurityObjectKind> kind;
  for (const auto& [k, value] : kKinds)
    if (c.Truth(k)) kind = value;
  return kind;
}

// The account's entries replaced by one allowing `rights` (two for a printer's full rights).
void Grant(AccessList& list, const std::string& sid, bool full, SecurityObjectKind kind) {
  list.null_list = false;
  std::erase_if(list.entries, [&](const AccessEntry& e) { return e.sid == sid; });
  if (kind != SecurityObjectKind::Printer) {
    list.entries.push_back({true, full ? kFullRights : kReadRights, kInherited, sid});
  } else if (!full) {
    list.entries.push_back({true, kPrintRights, kInherited, sid});
  } else {
    list.entries.push_back({true, kPrinterAllRights, kInherited, sid});
    list.entries.push_back({true, kPrinterJobRights, kJobsOnly, sid});
  }
}

void SetAccessControl(CommandContext& c) {
  const std::string object = c.TranslatedPath(1, 1);
  const std::string what = "Set Access Control \"" + object + "\"";
  const std::optional<SecurityObjectKind> kind = ChosenKind(c);
  if (!kind) {
    support::TraceIgnoredFailure(what, "no object kind was chosen");
    return;
  }
  win::Root& root = c.Setup().Root();
  const support::Machine machine = c.Machine();
  const std::string name = *kind == SecurityObjectKind::File ? support::RedirectedPath(machine, object) : object;
  win::SecurityStore store(root, machine.registryView);
  std::optional<AccessList> list = store.GetAccessList(*kind, name);
  if (!list) {
    support::TraceIgnoredFailure(what, std::string("there is no such ") + win::SecurityObjectKindName(*kind));
    return;
  }

  if (c.Truth(9)) {
    const win::Profile& p = root.profile();
    std::vector<std::string> sids;
    if (c.Truth(2)) sids.push_back(win::LookupAccountName(p, "Everyone")->sid);
    if (c.Truth(3)) sids.push_back(win::CurrentUserAccount(p).sid);
    if (c.Truth(4)) sids.push_back(win::LookupAccountName(p, "Authenticated Users")->sid);
    if (c.Truth(5)) {
      const std::string account = c.TranslatedPath(6, 2);
      if (auto a = win::LookupAccountName(root, account)) sids.push_back(a->sid);
      else support::TraceIgnoredFailure(what, "the account \"" + account + "\" does not exist");
    }
    // Each account's change is written on its own, as the list is edited step by step.
    for (const std::string& sid : sids) {
      for (bool full : {false, true}) {
        if (!c.Truth(full ? 8 : 7)) continue;
        Grant(*list, sid, full, *kind);
        store.SetAccessList(*kind, name, *list);
      }
    }
    return;
  }
  if (c.Truth(10)) {
    store.SetAccessList(*kind, name, AccessList{});
    return;
  }
  if (c.Truth(11)) {
    store.SetAccessList(*kind, name, AccessList{true, {}});
    const bool changeable = *kind == SecurityObjectKind::Service || *kind == SecurityObjectKind::RegistryKey;
    support::WriteTraceLog("<Warning> " + what + ": the object has no access list now, " +
                           (changeable ? "so any user can change it" : "so it is open to everybody"));
  }
}

}  // namespace

void RegisterShareCommands(CommandRegistry& r) {
  r.Register("Create Share", CreateShare);
  r.Register("Delete Share", DeleteShare);
  r.Register("Set Access Control", SetAccessControl);
}

}  // namespace wyx::exec
