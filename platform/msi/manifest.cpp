// The product manifest's text form.
#include "platform/msi/executor.h"

#include <sstream>

namespace wyx::msi::detail {

namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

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

void Line(std::ostringstream& o, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const auto& f : fields) {
    if (!first) o << '\t';
    o << Escape(f);
    first = false;
  }
  o << '\n';
}

}  // namespace

std::string Manifest::Serialize() const {
  std::ostringstream o;
  o << "manifest\t1\n";
  for (const auto& [k, v] : directories) Line(o, {"dir", k, v});
  for (const auto& f : features) Line(o, {"feature", f});
  for (const auto& [k, v] : properties) Line(o, {"prop", k, v});
  for (const auto& f : folders) Line(o, {"folder", f});
  for (const auto& f : files) Line(o, {"file", f});
  for (const auto& r : registry)
    Line(o, {r.keyOnly ? "regkey" : "reg", std::to_string(r.root), r.view64 ? "64" : "32", r.key, r.name});
  for (const auto& i : ini) Line(o, {"ini", i.file, i.section, i.key});
  for (const auto& e : environment) Line(o, {"env", e.machine ? "1" : "0", e.name, e.value, std::to_string(e.action)});
  return o.str();
}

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
  if (!header) return std::nullopt;
  return m;
}

}  // namespace wyx::msi::detail
