// Deletion at the next reboot: the pending rename list of NT, wininit.ini of Windows 9x.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "engine/support/file_routines_detail.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace wyx::support {

using detail::HasForbiddenCharacters;

namespace {

constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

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
  if (file.empty() || HasForbiddenCharacters(file)) return false;
  if (root.profile().IsNT()) {
    try {
      win::Registry& reg = root.registry();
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
        data.push_back(0);
        reg.SetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue,
                     win::RegValue::Raw(win::REG_MULTI_SZ, std::move(data)));
      });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Windows 9x: wininit.ini, key NUL of [Rename] (the short path is the long path here).
  win::KnownFolders known = win::GetKnownFolders(root.profile());
  auto host = root.ToHostPath(known.windows + "\\wininit.ini");
  if (!host) return false;
  std::string text;
  {
    std::ifstream in(*host, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> lines = win::SplitLines(text);
  const std::string entry = "NUL=" + std::string(file);
  bool inRename = false, done = false;
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string_view t = win::Trim(lines[i]);
    if (!t.empty() && t.front() == '[') {
      if (inRename) break;
      inRename = win::EqualsNoCase(t, "[Rename]");
      if (inRename) insertAt = i + 1;
      continue;
    }
    if (!inRename) continue;
    size_t eq = t.find('=');
    if (eq != std::string_view::npos && win::EqualsNoCase(win::Trim(t.substr(0, eq)), "NUL")) {
      lines[i] = entry;
      done = true;
    } else if (!t.empty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (insertAt == std::string::npos) {
      lines.push_back("[Rename]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + long(insertAt), entry);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  struct stat st;
  return win::ReplaceHostFile(*host, out, stat(host->c_str(), &st) == 0 ? (st.st_mode & 07777) | S_IWUSR : win::NewFileMode()) == 0;
}

std::vector<std::pair<std::string, std::string>> PendingFileRenameOperations(const Machine& m) {
  std::vector<std::pair<std::string, std::string>> out;
  try {
    auto v = m.root.registry().GetValue(win::RootKey::LocalMachine, kSessionManagerKey, kPendingValue);
    if (!v || v->type != win::REG_MULTI_SZ) return out;
    std::vector<std::string> items = SplitMultiSzRaw(v->data);
    for (size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i], items[i + 1]);
    if (items.size() % 2) out.emplace_back(items.back(), "");
  } catch (const std::exception&) {
  }
  return out;
}

}  // namespace wyx::support
