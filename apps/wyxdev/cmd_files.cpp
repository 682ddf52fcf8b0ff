// wyxdev subcommands of the engine's file routines: the five searches, emptying a folder,
// deletion at reboot, the redirected path and the path parts of "Extract Path".
#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "engine/exec/commands/file_query_commands.h"
#include "engine/support/file_routines.h"
#include "platform/win/root.h"

namespace {

using Args = std::vector<std::string>;
namespace sup = wyx::support;

// The same text answers a malformed call and is the help line the command is registered with
// below.
const char* kUsage =
    "usage: wyxdev files find|findwide|list|folders|all [-r] [-d] PATH | empty [-r] FOLDER | "
    "reboot FILE | pending | redirect [-x64] PATH | part N PATH";

int Files(const Args& a) {
  if (a.empty()) throw wyxdev::UsageError(kUsage);
  const std::string& verb = a[0];
  bool recursive = false, folders = false, x64 = false;
  std::vector<std::string> rest;
  for (size_t i = 1; i < a.size(); ++i) {
    // Flags may stand anywhere after the verb and every other word goes to rest in order, so "find
    // -r C:\x" gives recursive and the one path "C:\x"; a flag the verb does not use, such as -d
    // with find, is taken and then ignored.
    if (a[i] == "-r") recursive = true;
    else if (a[i] == "-d") folders = true;
    else if (a[i] == "-x64") x64 = true;
    else rest.push_back(a[i]);
  }
  auto print = [](const std::vector<std::string>& list) {
    for (const std::string& s : list) std::printf("%s\n", s.c_str());
    return 0;
  };
  const std::unique_ptr<wyx::win::Root> root = wyx::win::Root::FromEnvironment();
  // -x64 picks the "x64" platform, else "Win32", and each routine below gets it through the one
  // Machine.
  const std::string platform = x64 ? "x64" : "Win32";
  const sup::Machine m{*root, platform};
  // pending takes no path and part takes two, so both are tried before the one-path rule below;
  // with any other count of words they fall through to the usage error.
  if (verb == "pending" && rest.empty()) {
    for (auto& [from, to] : sup::PendingFileRenameOperations(m)) std::printf("%s\t%s\n", from.c_str(), to.c_str());
    return 0;
  }
  if (verb == "part" && rest.size() == 2) {
    // The part number as a whole decimal int; anything else is the caller's mistake, in words.
    const std::string& number = rest[0];
    int part = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), part);
    // from_chars takes a leading "-", so "-2" is a valid part; "3x" fails the end check, and a
    // number beyond int gives an error code, so both become the message with the range.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size())
      throw wyxdev::UsageError("wyxdev files part: the part must be a whole number from " +
                               std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ", not \"" + number + "\"");
    std::printf("%s\n", wyx::exec::ExtractPathPart(rest[1], part).c_str());
    return 0;
  }
  if (rest.size() != 1) throw wyxdev::UsageError(kUsage);
  const std::string& path = rest[0];
  if (verb == "find") return print(sup::FindFiles(m, path, recursive));
  if (verb == "findwide") return print(sup::FindFilesWide(m, path, recursive));
  if (verb == "list") return print(sup::ListFiles(m, path, recursive));
  if (verb == "folders") return print(sup::ListFolders(m, path, recursive));
  if (verb == "all") return print(sup::FindAllFilesQuiet(m, path, recursive, folders));
  if (verb == "empty") {
    // A false result from either routine is reported as a usage error, which the command's caller
    // turns into its status.
    if (!sup::EmptyFolder(m, path, recursive)) throw wyxdev::UsageError("refused: " + path);
    return 0;
  }
  if (verb == "reboot") {
    if (!sup::DeleteFileAtReboot(m, path)) throw wyxdev::UsageError("cannot queue " + path);
    return 0;
  }
  if (verb == "redirect") {
    // The object is held until the return, so it spans the RedirectedPath call.
    sup::Wow64RedirectionOff off(m);
    std::printf("%s\n", sup::RedirectedPath(m, path).c_str());
    return 0;
  }
  throw wyxdev::UsageError(kUsage);
}

wyxdev::Register r("files", kUsage, Files);

}  // namespace
