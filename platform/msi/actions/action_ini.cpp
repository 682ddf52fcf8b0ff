// The IniFile and RemoveIniFile tables: values written into and removed from INI files for the
// chosen components, the written ones taken out again by the removal (a file left empty goes).
#include "platform/msi/actions/action.h"
#include "platform/win/ini.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// The INI document of a file on the machine; an empty one for a file that is not there.
win::IniDocument ReadDocument(Session& s, const std::string& file) {
  auto doc = win::ReadIniFile(s.Host(file, "INI file"));
  if (!doc) s.Fail(1310, "Error reading from file: " + file + " (" + doc.error() + ")");
  return std::move(*doc);
}

// Writes the document back (a document left empty removes the file), journalled.
void WriteDocument(Session& s, const std::string& file, const win::IniDocument& doc, bool track) {
  s.RewriteFile(file, doc.Empty() ? std::string() : doc.Serialize(), track);
}

// The INI file a row of the IniFile or RemoveIniFile table names.
std::string IniFileOf(Session& s, const std::string& fileName, const std::string& dirProperty, const std::string& table,
                      const std::string& row) {
  std::string name = LongName(fileName);
  if (!IsPlainName(name)) s.Fail(1325, "'" + fileName + "' is not a valid file name (" + table + " '" + row + "').");
  std::string folder = dirProperty.empty() ? s.Prop("WindowsFolder") : s.Prop(dirProperty);
  if (folder.empty()) folder = s.FolderOf(dirProperty);
  if (folder.empty()) s.Fail(1606, "The " + table + " row '" + row + "' names an unknown folder.");
  return win::AddBackslash(folder) + name;
}

// The IniFile actions: 0 adds or replaces the line, 1 creates it only when it is missing or
// empty, 3 adds a tag to the line's comma list.
void WriteIniValues(Session& s) {
  auto rows = s.Rows("SELECT `IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_` FROM `IniFile`");
  if (rows.empty()) return;
  s.messages.ActionStart("WriteIniValues", "Writing INI file values");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  // A maintenance call writes the values again (a repair restores them) and keeps the record of
  // those the earlier install added.
  if (s.Maintaining()) s.manifest.ini = s.previous.ini;
  auto recorded = [&s](const std::string& file, const std::string& section, const std::string& key) {
    for (auto& e : s.manifest.ini)
      if (win::EqualsNoCase(e.file, file) && win::EqualsNoCase(e.section, section) && win::EqualsNoCase(e.key, key)) return true;
    return false;
  };
  for (auto& row : rows) {
    if (row.size() != 8 || !s.components.count(row[7])) continue;
    std::string file = IniFileOf(s, row[1], row[2], "IniFile", row[0]);
    std::string section = FormatText(row[3], ctx), key = FormatText(row[4], ctx);
    std::string value = FormatText(row[5], ctx);
    int action = ToInt(row[6]);
    win::IniDocument doc = ReadDocument(s, file);
    auto old = doc.Get(section, key);
    if (action == 1 && old && !old->empty()) continue;
    const std::string tag = value;
    if (action == 3) value = win::AddIniTag(old.value_or(""), value);
    if (old && *old == value) continue;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + file + ",  Section: " + section + ",  Key: " + key + ",  Value: " + value);
    if (!doc.Set(section, key, value))
      s.Fail(1310, "Error writing to file: " + file + ". The INI file cannot hold the section '" + section + "' and key '" + key +
                       "' (IniFile '" + row[0] + "').");
    WriteDocument(s, file, doc, true);
    // The first change of a line is the one its undo goes back over.
    if (recorded(file, section, key)) continue;
    if (!old) s.manifest.ini.push_back({file, section, key, Manifest::IniEntry::Delete, {}});
    else if (action == 3) s.manifest.ini.push_back({file, section, key, Manifest::IniEntry::RemoveTag, tag});
    else s.manifest.ini.push_back({file, section, key, Manifest::IniEntry::PutBack, *old});
  }
}

// The RemoveIniFile actions on install: 2 removes the line, 4 removes a tag from its list.
void RemoveIniValues(Session& s) {
  auto rows = s.Rows("SELECT `RemoveIniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_` FROM `RemoveIniFile`");
  if (rows.empty()) return;
  s.messages.ActionStart("RemoveIniValues", "Removing INI files entries");
  auto ctx = s.Context();
  for (auto& row : rows) {
    if (row.size() != 8 || !s.components.count(row[7])) continue;
    std::string file = IniFileOf(s, row[1], row[2], "RemoveIniFile", row[0]);
    std::string section = FormatText(row[3], ctx), key = FormatText(row[4], ctx);
    int action = ToInt(row[6]);
    auto host = s.machine.files.ToHostPath(file);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) continue;
    win::IniDocument doc = ReadDocument(s, file);
    auto old = doc.Get(section, key);
    if (!old) continue;
    bool changed = false;
    if (action == 4) {
      std::string rest = win::RemoveIniTag(*old, FormatText(row[5], ctx));
      if (rest == *old) continue;
      changed = rest.empty() ? doc.Delete(section, key) : doc.Set(section, key, rest);
    } else if (action == 2) {
      changed = doc.Delete(section, key);
    }
    if (!changed) continue;
    if (doc.Keys(section).empty()) doc.DeleteSection(section);
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + file + ",  Section: " + section + ",  Key: " + key);
    WriteDocument(s, file, doc, false);
  }
}

// The undo of the lines an install changed: an added key goes (its section when no key is left,
// the file when nothing is left), an added tag leaves the list (the line with its last tag), a
// replaced value comes back (the line was there before, so it stays).
void UndoIni(Session& s, const std::vector<Manifest::IniEntry>& entries) {
  if (entries.empty()) return;
  s.messages.ActionStart("RemoveIniValues", "Removing INI files entries");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto host = s.machine.files.ToHostPath(it->file);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) continue;
    win::IniDocument doc = ReadDocument(s, it->file);
    auto now = doc.Get(it->section, it->key);
    if (!now) continue;
    bool deleted = false;
    if (it->undo == Manifest::IniEntry::PutBack) {
      if (*now == it->text || !doc.Set(it->section, it->key, it->text)) continue;
    } else if (it->undo == Manifest::IniEntry::RemoveTag) {
      std::string rest = win::RemoveIniTag(*now, it->text);
      if (rest == *now || !doc.Set(it->section, it->key, rest)) continue;
    } else {
      deleted = doc.Delete(it->section, it->key);
      if (!deleted) continue;
    }
    if (deleted && doc.Keys(it->section).empty()) doc.DeleteSection(it->section);
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + it->file + ",  Section: " + it->section + ",  Key: " + it->key);
    WriteDocument(s, it->file, doc, false);
  }
}

class IniFileAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    return kTicksPerItem * (s.Rows("SELECT * FROM `IniFile`").size() + s.Rows("SELECT * FROM `RemoveIniFile`").size());
  }
  void Install(Session& s) override {
    RemoveIniValues(s);
    WriteIniValues(s);
  }
  void Remove(Session& s) override { UndoIni(s, s.previous.ini); }
};

}  // namespace

std::unique_ptr<Action> NewIniFileAction() { return std::make_unique<IniFileAction>(); }

}  // namespace wyx::msi::detail
