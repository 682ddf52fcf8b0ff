// wyxdev subcommands of the Windows stand-in: path mapping, registry text, effective profile.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/win/regfile.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

using Args = std::vector<std::string>;

// Maps in both directions. `path --windows HOSTPATH` prints the Windows form; `path WINPATH`
// prints the host form, and a failed mapping's error text becomes the usage error.
int Path(const Args& a) {
  if (a.size() == 2 && a[0] == "--windows") {
    auto root = wyx::win::Root::FromEnvironment();
    std::printf("%s\n", root->ToWindowsPath(a[1]).c_str());
    return 0;
  }
  // A lone --windows has no HOSTPATH and is not taken as a WINPATH.
  if (a.size() != 1 || a[0] == "--windows") throw wyxdev::UsageError("usage: wyxdev path WINPATH | path --windows HOSTPATH");
  auto root = wyx::win::Root::FromEnvironment();
  auto host = root->ToHostPath(a[0]);
  if (!host) throw wyxdev::UsageError(host.error());
  std::printf("%s\n", host->c_str());
  return 0;
}

int Reg(const Args& a) {
  const char* usage = "usage: wyxdev reg import FILE | reg export [KEY] | reg delete KEY | reg query KEY [NAME]";
  if (a.empty()) throw wyxdev::UsageError(usage);
  auto root = wyx::win::Root::FromEnvironment();
  auto& reg = root->registry();
  if (a[0] == "import" && a.size() == 2) {
    wyx::win::ImportRegFile(reg, a[1]);
    return 0;
  }
  if (a[0] == "export" && a.size() <= 2) {
    std::string text = wyx::win::ExportRegText(reg, a.size() == 2 ? a[1] : "");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // query reads only the 64-bit view of the key.
  if (a[0] == "query" && (a.size() == 2 || a.size() == 3)) {
    auto key = wyx::win::SplitKeyName(a[1]);
    if (!key) throw wyxdev::UsageError("unknown root key in " + a[1]);
    // A missing key fails before any value is read.
    if (!reg.KeyExists(key->first, key->second, wyx::win::View::Reg64)) throw wyxdev::UsageError("key not found: " + a[1]);
    if (a.size() == 3) {
      // "@" names the default value, as in .reg files.
      std::string name = a[2] == "@" ? "" : a[2];
      for (const auto& e : reg.EnumValues(key->first, key->second, wyx::win::View::Reg64)) {
        // Names match without regard to case, and only the first match is printed.
        if (!wyx::win::EqualsNoCase(e.name, name)) continue;
        std::printf("%s\n", wyx::win::FormatRegValue(e).c_str());
        return 0;
      }
      // An existing key without that value is still a usage error, told apart from a missing key
      // only by its text.
      throw wyxdev::UsageError("value not found: " + a[2]);
    }
    // With no NAME, every value of the key is printed, one formatted line each.
    for (const auto& e : reg.EnumValues(key->first, key->second, wyx::win::View::Reg64))
      std::printf("%s\n", wyx::win::FormatRegValue(e).c_str());
    return 0;
  }
  if (a[0] == "delete" && a.size() == 2) {
    auto key = wyx::win::SplitKeyName(a[1]);
    if (!key) throw wyxdev::UsageError("unknown root key in " + a[1]);
    // Works in the 64-bit view. Every status other than Ok and InvalidArgument is reported as a
    // missing key.
    switch (reg.DeleteTree(key->first, key->second, wyx::win::View::Reg64)) {
      case wyx::win::RegStatus::Ok: return 0;
      case wyx::win::RegStatus::InvalidArgument: throw wyxdev::UsageError("a root key cannot be deleted");
      default: throw wyxdev::UsageError("key not found: " + a[1]);
    }
  }
  throw wyxdev::UsageError(usage);
}

int ProfileCmd(const Args& a) {
  if (!a.empty()) throw wyxdev::UsageError("usage: wyxdev profile");
  auto root = wyx::win::Root::FromEnvironment();
  // The profile text is written exactly as FormatProfile returns it, with no newline added.
  std::string text = wyx::win::FormatProfile(root->profile());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const wyxdev::Register r_path("path", "path WINPATH | path --windows HOSTPATH   map a path between Windows and host", Path);
const wyxdev::Register r_reg("reg", "reg import FILE | reg export [KEY] | reg delete KEY | reg query KEY [NAME]   registry store as REGEDIT4 text", Reg);
const wyxdev::Register r_profile("profile", "profile   print the effective machine profile as INI", ProfileCmd);

}  // namespace
