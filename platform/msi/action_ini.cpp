// The IniFile table: values written into INI files for the chosen components, and taken out
// again by the removal (a file left without values goes).
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/msi/action.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// An INI file as lines; sections and keys compare without letter case.
struct IniText {
  std::vector<std::string> lines;

  static IniText Parse(const std::string& text) {
    IniText ini;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) ini.lines.push_back(line);
    return ini;
  }
  std::string Text() const {
    std::string out;
    for (auto& l : lines) out += l + "\r\n";
    return out;
  }
  static bool IsSection(const std::string& l, const std::string& name) {
    return l.size() >= 2 && l.front() == '[' && l.back() == ']' && win::EqualsNoCase(l.substr(1, l.size() - 2), name);
  }
  static bool IsKey(const std::string& l, const std::string& key) {
    size_t eq = l.find('=');
    return eq != std::string::npos && win::EqualsNoCase(win::Trim(std::string_view(l).substr(0, eq)), key);
  }
  // The line index of the key in the section; -1 when absent. `end` gets the section's end.
  int Find(const std::string& section, const std::string& key, int& sectionAt, int& end) const {
    sectionAt = -1;
    end = static_cast<int>(lines.size());
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const auto& l = lines[static_cast<size_t>(i)];
      if (sectionAt < 0) {
        if (IsSection(l, section)) sectionAt = i;
        continue;
      }
      if (!l.empty() && l.front() == '[') {
        end = i;
        return -1;
      }
      if (IsKey(l, key)) return i;
    }
    return -1;
  }
  std::optional<std::string> Get(const std::string& section, const std::string& key) const {
    int s, e;
    int at = Find(section, key, s, e);
    if (at < 0) return std::nullopt;
    const auto& l = lines[static_cast<size_t>(at)];
    return l.substr(l.find('=') + 1);
  }
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    int s, e;
    int at = Find(section, key, s, e);
    if (at >= 0) {
      lines[static_cast<size_t>(at)] = key + "=" + value;
    } else if (s >= 0) {
      lines.insert(lines.begin() + e, key + "=" + value);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    }
  }
  void Remove(const std::string& section, const std::string& key) {
    int s, e;
    int at = Find(section, key, s, e);
    if (at >= 0) lines.erase(lines.begin() + at);
    // A section left without keys goes too.
    int s2, e2;
    Find(section, "\x01", s2, e2);
    if (s2 >= 0) {
      bool empty = true;
      for (int i = s2 + 1; i < e2; ++i)
        if (!win::Trim(lines[static_cast<size_t>(i)]).empty()) empty = false;
      if (empty) lines.erase(lines.begin() + s2, lines.begin() + e2);
    }
  }
  bool Empty() const {
    for (auto& l : lines)
      if (!win::Trim(l).empty()) return false;
    return true;
  }
};

// The two calls the IniFile action makes of an INI text, in one place so that the editing
// above can give way to another INI code without the action changing.
// The value of the key in the section; nullopt when the text has none.
std::optional<std::string> IniGet(const std::string& text, const std::string& section, const std::string& key) {
  return IniText::Parse(text).Get(section, key);
}
// The text with the key set to `value`, or with the key removed (nullopt; a section left without
// keys goes too, and a text left without any line gives "").
std::string IniEdit(const std::string& text, const std::string& section, const std::string& key,
                    const std::optional<std::string>& value) {
  IniText ini = IniText::Parse(text);
  if (value) {
    ini.Set(section, key, *value);
    return ini.Text();
  }
  ini.Remove(section, key);
  return ini.Empty() ? std::string() : ini.Text();
}

// The text of a file on the machine; "" for a file that is not there.
std::string ReadText(const win::Result<fs::path>& host) {
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return {};
  std::ifstream in(*host, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

void WriteIniValues(Session& s) {
  auto rows = s.Rows("SELECT `IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_` FROM `IniFile`");
  if (rows.empty()) return;
  s.messages.ActionStart("WriteIniValues", "Writing INI file values");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  for (auto& row : rows) {
    if (row.size() != 8 || !s.components.count(row[7])) continue;
    std::string name = LongName(row[1]);
    if (!IsPlainName(name)) s.Fail(1325, "'" + row[1] + "' is not a valid file name (IniFile '" + row[0] + "').");
    std::string folder = row[2].empty() ? s.Prop("WindowsFolder") : s.Prop(row[2]);
    if (folder.empty()) folder = s.FolderOf(row[2]);
    if (folder.empty()) s.Fail(1606, "The IniFile row '" + row[0] + "' names an unknown folder.");
    std::string file = win::WithBackslash(folder) + name;
    std::string section = FormatText(row[3], ctx), key = FormatText(row[4], ctx);
    std::string value = FormatText(row[5], ctx);
    int action = ToInt(row[6]);
    std::string text = ReadText(s.machine.files.ToHostPath(file));
    auto old = IniGet(text, section, key);
    if (action == 1 && old) continue;  // create the line only when it is missing
    if (action == 3 && old) {
      // Add a tag to a comma list, once.
      std::string list = *old;
      bool has = false;
      for (size_t at = 0; at <= list.size();) {
        size_t e = list.find(',', at);
        if (e == std::string::npos) e = list.size();
        if (win::EqualsNoCase(win::Trim(std::string_view(list).substr(at, e - at)), value)) has = true;
        at = e + 1;
      }
      if (has) continue;
      value = list.empty() ? value : list + "," + value;
    }
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + file + ",  Section: " + section + ",  Key: " + key + ",  Value: " + value);
    s.RewriteFile(file, IniEdit(text, section, key, value), true);
    if (!old) s.manifest.ini.push_back({file, section, key});
  }
}

void UndoIni(Session& s, const std::vector<Manifest::IniEntry>& entries) {
  if (entries.empty()) return;
  s.messages.ActionStart("RemoveIniValues", "Removing INI files entries");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto host = s.machine.files.ToHostPath(it->file);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) continue;
    std::string text = ReadText(host);
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + it->file + ",  Section: " + it->section + ",  Key: " + it->key);
    s.RewriteFile(it->file, IniEdit(text, it->section, it->key, std::nullopt), false);
  }
}

class IniFileAction : public Action {
 public:
  uint64_t Plan(Session& s) override { return kTicksPerItem * s.Rows("SELECT * FROM `IniFile`").size(); }
  // A repair leaves the INI values as the install wrote them.
  void Install(Session& s) override {
    if (s.mode != Mode::Repair) WriteIniValues(s);
  }
  void Remove(Session& s) override { UndoIni(s, s.previous.ini); }
};

}  // namespace

std::unique_ptr<Action> NewIniFileAction() { return std::make_unique<IniFileAction>(); }

}  // namespace wyx::msi::detail
