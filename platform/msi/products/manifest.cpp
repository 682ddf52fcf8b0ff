// The product manifest: its text form, and its file beside the cached package.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "platform/msi/call/executor.h"
#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/win/files.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// Appends the field to the text with its tabs, line ends, backslashes and NULs escaped.
void AppendEscaped(std::string& out, std::string_view s) {
  // The length is given so that the view keeps the NUL as its fifth character; a view built from
  // the literal alone would end before it, and NULs in a field would go out unescaped.
  static constexpr std::string_view kSpecial("\\\t\n\r\0", 5);
  for (size_t at = 0; at < s.size();) {
    // Each run of ordinary characters up to the next special one is appended in one piece, and
    // only the special character is turned into a two-character escape.
    size_t special = s.find_first_of(kSpecial, at);
    out.append(s.substr(at, special == std::string_view::npos ? std::string_view::npos : special - at));
    if (special == std::string_view::npos) break;
    switch (s[special]) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Only the five characters of kSpecial can be found, so the only case left here is the NUL.
      default: out += "\\0"; break;
    }
    at = special + 1;
  }
}

// Reverses AppendEscaped. It answers false for a backslash at the end of the field or before any
// character other than the five escapes, and Parse then rejects the whole text.
bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      default: return false;
    }
  }
  return true;
}

// Tabs and line ends inside a field are escaped, so splitting a line on raw tabs gives back
// exactly these fields, and splitting the text on raw line ends gives back exactly these lines.
template <class Fields>
void LineOf(std::string& out, const Fields& fields) {
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out += '\t';
    AppendEscaped(out, f);
    first = false;
  }
  out += '\n';
}

// Fixed-length records pass their fields as a braced list. The "row" records have a varying count
// and call LineOf with a vector.
void Line(std::string& out, std::initializer_list<std::string_view> fields) { LineOf(out, fields); }

}  // namespace

// The "manifest 1" header comes first because Parse insists on it as the first non-empty line.
// Then come one line per entry, grouped by kind in a fixed order.
std::string Manifest::Serialize() const {
  std::string o;
  // A product of many files has a long list: one text grown in place instead of a stream.
  size_t size = 16;
  // Each file line adds "file", a tab and a line end, 6 characters beyond the path, and each
  // folder line adds 8. Escapes and the other kinds make the text longer than this estimate, and
  // the string then grows as usual.
  for (const auto& f : files) size += f.size() + 6;
  for (const auto& f : folders) size += f.size() + 8;
  o.reserve(size);
  o += "manifest\t1\n";
  for (const auto& [k, v] : directories) Line(o, {"dir", k, v});
  for (const auto& f : features) Line(o, {"feature", f});
  for (const auto& [k, v] : properties) Line(o, {"prop", k, v});
  for (const auto& f : folders) Line(o, {"folder", f});
  for (const auto& f : files) Line(o, {"file", f});
  // The name is always written, and is empty for a key-only entry, so both kinds have five fields
  // as Parse requires.
  for (const auto& r : registry)
    Line(o, {r.keyOnly ? "regkey" : "reg", std::to_string(r.root), r.view64 ? "64" : "32", r.key, r.name});
  for (const auto& i : ini) {
    // A Delete entry has four fields and the others have six. Parse tells the undo kind from the
    // field count and from the "tag" or "value" word.
    if (i.undo == IniEntry::Delete) Line(o, {"ini", i.file, i.section, i.key});
    else Line(o, {"ini", i.file, i.section, i.key, i.undo == IniEntry::RemoveTag ? "tag" : "value", i.text});
  }
  for (const auto& e : environment) Line(o, {"env", e.machine ? "1" : "0", e.name, e.value, std::to_string(e.action)});
  for (const auto& [action, rows] : records)
    for (const auto& row : rows) {
      // A row line holds "row", the record's name, and then the row's own fields, so its length
      // varies from row to row.
      std::vector<std::string_view> fields = {"row", action};
      fields.insert(fields.end(), row.begin(), row.end());
      LineOf(o, fields);
    }
  return o;
}

// Answers nullopt for a missing header, an unknown kind, a wrong field count or a bad escape.
// Blank lines are skipped. Nothing partial is ever returned.
std::optional<Manifest> Manifest::Parse(const std::string& text) {
  Manifest m;
  std::istringstream in(text);
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t s = 0;
    // A line without tabs still yields one field, so f is never empty and f[0] is safe.
    while (true) {
      size_t t = line.find('\t', s);
      std::string field;
      if (!Unescape(line.substr(s, t == std::string::npos ? std::string::npos : t - s), field)) return std::nullopt;
      f.push_back(std::move(field));
      if (t == std::string::npos) break;
      s = t + 1;
    }
    const std::string& kind = f[0];
    if (!header) {
      if (kind != "manifest" || f.size() != 2 || f[1] != "1") return std::nullopt;
      header = true;
    } else if (kind == "dir" && f.size() == 3) {
      m.directories[f[1]] = f[2];
    } else if (kind == "feature" && f.size() == 2) {
      m.features.push_back(f[1]);
    } else if (kind == "prop" && f.size() == 3) {
      m.properties[f[1]] = f[2];
    } else if (kind == "folder" && f.size() == 2) {
      m.folders.push_back(f[1]);
    } else if (kind == "file" && f.size() == 2) {
      m.files.push_back(f[1]);
    } else if ((kind == "reg" || kind == "regkey") && f.size() == 5) {
      RegEntry r;
      // atoi gives 0 for text that is not a number, and the line is still accepted.
      r.root = std::atoi(f[1].c_str());
      // Any view text other than "64" reads back as the 32-bit view.
      r.view64 = f[2] == "64";
      r.key = f[3];
      r.name = f[4];
      r.keyOnly = kind == "regkey";
      m.registry.push_back(std::move(r));
    } else if (kind == "ini" && f.size() == 4) {
      m.ini.push_back({f[1], f[2], f[3], IniEntry::Delete, {}});
    } else if (kind == "ini" && f.size() == 6 && (f[4] == "tag" || f[4] == "value")) {
      m.ini.push_back({f[1], f[2], f[3], f[4] == "tag" ? IniEntry::RemoveTag : IniEntry::PutBack, f[5]});
    } else if (kind == "env" && f.size() == 5) {
      m.environment.push_back({f[1] == "1", f[2], f[3], std::atoi(f[4].c_str())});
    } else if (kind == "row" && f.size() >= 2) {
      // A row line with only two fields adds an empty row under that record name.
      m.records[f[1]].emplace_back(f.begin() + 2, f.end());
    } else {
      return std::nullopt;
    }
  }
  // Empty text has no header and fails here. LoadPreviousManifest relies on this to report a
  // missing manifest that is required.
  if (!header) return std::nullopt;
  return m;
}

namespace {

std::string ManifestFile(const std::string& productCode) { return CacheFolder(productCode) + "manifest.txt"; }

}  // namespace

// Answers false only when the file is absent and not required. A required but missing file parses
// as empty text and throws error 1610, the same as a damaged file. On success the manifest becomes
// s.previous and hadPrevious is set.
bool LoadPreviousManifest(Session& s, bool required) {
  auto host = s.machine.files.ToHostPath(ManifestFile(s.productCode));
  std::error_code ec;
  // The error_code overload keeps a path that cannot be checked from throwing, so it simply counts
  // as absent.
  bool present = host && fs::is_regular_file(*host, ec);
  if (!present && !required) return false;
  std::string text;
  if (present) {
    std::ifstream in(*host, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    text = o.str();
  }
  auto m = Manifest::Parse(text);
  if (!m) throw Failure{ERROR_BAD_CONFIGURATION, "Error 1610. The record of the installed product is damaged."};
  s.previous = std::move(*m);
  s.hadPrevious = true;
  return true;
}

void WriteManifest(Session& s) {
  Manifest& m = s.manifest;
  const Manifest& previous = s.previous;
  m.directories = s.dirTargets;
  m.features.assign(s.features.begin(), s.features.end());
  m.properties["ALLUSERS"] = s.perMachine ? "1" : "";
  m.properties["ProductCode"] = s.productCode;
  m.properties["Package64"] = s.package64 ? "1" : "";
  // Files and folders are merged entry by entry. The ini, environment and record lists of the
  // earlier install are taken whole, and only when this call produced none of that kind.
  if (s.hadPrevious) {
    // What the earlier install created and this call did not touch stays on the list.
    auto keep = [](std::vector<std::string>& now, const std::vector<std::string>& before) {
      // The views point into strings of now and before, and both stay unchanged until the insert
      // below. For example, now {a} and before {b, a, b} give {a, b}: kept entries come after this
      // call's own, in the earlier order, without duplicates.
      std::unordered_set<std::string_view> listed(now.begin(), now.end());
      std::vector<std::string> added;
      for (auto& x : before)
        if (listed.insert(x).second) added.push_back(x);
      now.insert(now.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    };
    keep(m.files, previous.files);
    keep(m.folders, previous.folders);
    if (m.ini.empty()) m.ini = previous.ini;
    if (m.environment.empty()) m.environment = previous.environment;
    // Indexing creates an empty entry for an action that is missing, so it is filled from the
    // earlier rows.
    for (auto& [action, rows] : previous.records)
      if (m.records[action].empty()) m.records[action] = rows;
    // An earlier entry stays unless an entry equal in all five fields is already listed.
    for (auto& r : previous.registry) {
      bool have = false;
      for (auto& n : m.registry)
        if (n.root == r.root && n.view64 == r.view64 && n.key == r.key && n.name == r.name && n.keyOnly == r.keyOnly) have = true;
      if (!have) m.registry.push_back(r);
    }
  }
  fs::path host = s.Host(ManifestFile(s.productCode), "manifest");
  fs::path backup;
  std::error_code ec;
  // With no earlier file the backup path stays empty, and the journal entry records it that way.
  if (fs::exists(host, ec)) {
    backup = s.work.Path() / "manifest.old";
    fs::copy_file(host, backup, ec);
  }
  s.journal.Add(UndoRecord{UndoRecord::Rewritten, host.string(), backup.string(), {}});
  // The record is its user's alone, as the cached package beside it. It is flushed no more than
  // the files it lists: the rollback journal restores the old one.
  if (win::ReplaceHostFile(host, m.Serialize(), 0600, win::Durability::Unflushed) != 0) s.Fail(1310, "Error writing to file: " + host.string());
}

}  // namespace wyx::msi::detail
