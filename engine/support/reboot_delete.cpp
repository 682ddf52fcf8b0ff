// Deletion at the next reboot: the pending rename list of NT, wininit.ini of Windows 9x.
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "engine/support/trace_log.h"
#include "platform/win/folders.h"
#include "platform/win/ini.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"

namespace wyx::support {

using detail::HasForbiddenCharacters;

namespace {

constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

// Only one final NUL is dropped, so empty items between NULs survive and pairs stay aligned:
// "a\0\0b\0\0" gives "a", "" and "b".
std::vector<std::string> SplitMultiSzRaw(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  if (!s.empty() && s.back() == '\0') s.pop_back();  // the list's closing NUL
  std::vector<std::string> items;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\0', start);
    if (end == std::string::npos) end = s.size();
    items.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

bool DeleteFileAtReboot(const Machine& m, std::string_view file) {
  win::Root& root = m.root;
  // Empty names and names with forbidden characters are refused before any store is touched.
  if (file.empty() || HasForbiddenCharacters(file)) return false;
  if (root.profile().IsNT()) {
    try {
      win::Registry& reg = root.registry();
      // The read, append and write run in one transaction, so the list is replaced as one step.
      reg.Transaction([&] {
        auto old = reg.GetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue);
        std::vector<std::string> items;
        if (old && old->type == win::REG_MULTI_SZ) items = SplitMultiSzRaw(old->data);
        items.push_back("\\??\\" + std::string(file));
        items.emplace_back();
        std::vector<uint8_t> data;
        for (const std::string& it : items) {
          data.insert(data.end(), it.begin(), it.end());
          data.push_back(0);
        }
        // The extra NUL closes the whole list after each item's own NUL.
        data.push_back(0);
        reg.SetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue,
                     win::RegValue::Raw(win::REG_MULTI_SZ, std::move(data)));
      });
      return true;
    } catch (const win::Error& e) {  // the registry store is unusable: the deletion is not planned
      TraceIgnoredFailure("planning " + std::string(file) + " for deletion at reboot", e.what());
      return false;
    }
  }
  // Windows 9x: wininit.ini, key NUL of [Rename] (the short path is the long path here).
  win::KnownFolders known = win::GetKnownFolders(root.profile());
  auto host = root.ToHostPath(win::IniFilePath("wininit.ini", known.windows));
  if (!host) return false;
  auto ini = win::ReadIniFile(*host);
  if (!ini) return false;
  win::IniDocument doc = *ini;
  // WriteIniFile reports success as 0, so the deletion counts only when both the entry is set and
  // the file is written.
  return doc.Set("Rename", "NUL", file) && win::WriteIniFile(*host, doc) == 0;
}

std::vector<std::pair<std::string, std::string>> PendingFileRenameOperations(const Machine& m) {
  std::vector<std::pair<std::string, std::string>> out;
  // A lookup error leaves a trace line; a missing value or one of another type gives an empty list
  // silently.
  auto v = m.root.LookupValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue);
  if (!v) {
    TraceIgnoredFailure("reading the pending renames", v.error());
    return out;
  }
  if (!*v || v.value()->type != win::REG_MULTI_SZ) return out;
  std::vector<std::string> items = SplitMultiSzRaw(v.value()->data);
  // Items are taken two by two as (source, target); an odd count gives a last pair with an empty
  // target.
  for (size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i], items[i + 1]);
  if (items.size() % 2) out.emplace_back(items.back(), "");
  return out;
}

}  // namespace wyx::support
