// The product manifest's text form.
#include "platform/msi/executor.h"

#include <sstream>
#include <string_view>

namespace wyx::msi::detail {

namespace {

// Appends the field to the text with its tabs, line ends, backslashes and NULs escaped.
void AppendEscaped(std::string& out, std::string_view s) {
  // The length 5 is explicit: from the literal alone the view would end at the embedded NUL, and
  // NUL bytes would be copied as they are instead of as \0.
  static constexpr std::string_view kSpecial("\\\t\n\r\0", 5);
  for (size_t at = 0; at < s.size();) {
    size_t special = s.find_first_of(kSpecial, at);
    // Copies the ordinary run before the special character; with none left, npos copies the rest.
    // For "a\tb" this appends "a", then backslash and t, then "b".
    out.append(s.substr(at, special == std::string_view::npos ? std::string_view::npos : special - at));
    if (special == std::string_view::npos) break;
    switch (s[special]) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += "\\0"; break;
    }
    at = special + 1;
  }
}

// Clears `out`, then reverses AppendEscaped. False for a backslash at the field's end or before
// any letter but \\, t, n, r, 0; Parse then rejects the manifest.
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

// Every tab and newline inside a field is escaped, so Parse can split on raw tabs and newlines
// before unescaping.
void Line(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out += '\t';
    AppendEscaped(out, f);
    first = false;
  }
  out += '\n';
}

}  // namespace

std::string Manifest::Serialize() const {
  std::string o;
  // A product of many files has a long list: one text grown in place instead of a stream.
  size_t size = 16;
  // Only files and folders are estimated: "file", a tab and the newline add 6 characters to each
  // path, "folder" with its tab and newline 8; the 16 cover the 11-character header line.
  for (const auto& f : files) size += f.size() + 6;
  for (const auto& f : folders) size += f.size() + 8;
  o.reserve(size);
  o += "manifest\t1\n";
  for (const auto& [k, v] : directories) Line(o, {"dir", k, v});
  for (const auto& f : features) Line(o, {"feature", f});
  for (const auto& [k, v] : properties) Line(o, {"prop", k, v});
  for (const auto& f : folders) Line(o, {"folder", f});
  for (const auto& f : files) Line(o, {"file", f});
  for (const auto& r : registry)
    Line(o, {r.keyOnly ? "regkey" : "reg", std::to_string(r.root), r.view64 ? "64" : "32", r.key, r.name});
  for (const auto& i : ini) Line(o, {"ini", i.file, i.section, i.key});
  for (const auto& e : environment) Line(o, {"env", e.machine ? "1" : "0", e.name, e.value, std::to_string(e.action)});
  return o;
}

// Any refused escape, unknown kind or wrong field count makes the result nullopt, never a partial
// manifest; a repeated dir or prop key keeps its later value.
std::optional<Manifest> Manifest::Parse(const std::string& text) {
  Manifest m;
  std::istringstream in(text);
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t s = 0;
    while (true) {
      // A line without a tab gives one field; a trailing tab gives an empty last field, which the
      // count checks below see.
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
      r.root = std::atoi(f[1].c_str());
      r.view64 = f[2] == "64";
      r.key = f[3];
      r.name = f[4];
      r.keyOnly = kind == "regkey";
      m.registry.push_back(std::move(r));
    } else if (kind == "ini" && f.size() == 4) {
      m.ini.push_back({f[1], f[2], f[3]});
    } else if (kind == "env" && f.size() == 5) {
      m.environment.push_back({f[1] == "1", f[2], f[3], std::atoi(f[4].c_str())});
    } else {
      return std::nullopt;
    }
  }
  // Empty text, or only empty lines, never sets the header and yields nullopt.
  if (!header) return std::nullopt;
  return m;
}

}  // namespace wyx::msi::detail
