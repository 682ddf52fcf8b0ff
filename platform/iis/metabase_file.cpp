// The metabase text of IIS 5 and 6: one key per "[path]" line and its "Name=Value" lines.
#include <string>

#include "platform/iis/iis_store.h"

namespace wyx::iis {
namespace {

// kPools itself begins with kService + "/", so ReadMetabase must test for pool keys first;
// otherwise "AppPools" would be read as a bad site number.
constexpr std::string_view kService = "/LM/W3SVC";
constexpr std::string_view kPools = "/LM/W3SVC/AppPools/";

// Only backslash, line feed and carriage return are escaped, which keeps each path and value on
// one line: a value a\b is written as a\\b.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The inverse of Escape; a lone trailing backslash or any other escaped character makes it fail,
// so a damaged file is rejected rather than guessed at.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] == '\\') out += '\\';
    else if (s[i] == 'n') out += '\n';
    else if (s[i] == 'r') out += '\r';
    else return false;
  }
  return true;
}

// KeyType comes first, then the properties in the map's case-insensitive order; ReadMetabase drops
// KeyType again on reading.
void WriteKey(std::string& out, std::string_view path, std::string_view type, const Properties& props) {
  out += "[" + Escape(path) + "]\n";
  out += "KeyType=" + std::string(type) + "\n";
  for (const auto& [k, v] : props) out += k + "=" + Escape(v) + "\n";
}

}  // namespace

std::string WriteMetabase(const Config& config) {
  std::string out = "; IIS metabase of this machine: [key path], then Name=Value lines\n";
  // Pools come before sites, and each site before its folders, which ReadMetabase needs, since a
  // folder key before its site fails.
  for (const auto& p : config.pools) WriteKey(out, std::string(kPools) + p.name, "IIsApplicationPool", p.properties);
  for (const auto& s : config.sites) {
    const std::string site = std::string(kService) + "/" + std::to_string(s.id);
    WriteKey(out, site, "IIsWebServer", s.properties);
    for (const auto& f : s.folders)
      WriteKey(out, site + (f.name.empty() ? "/Root" : "/Root/" + f.name), "IIsWebVirtualDir", f.properties);
  }
  return out;
}

bool ReadMetabase(std::string_view text, Config& config, std::string& error) {
  config = Config{};
  Properties* current = nullptr;
  std::size_t line_no = 0;
  auto fail = [&](const char* why) {
    error = std::string(why) + " on line " + std::to_string(line_no);
    return false;
  };
  for (const std::string& raw : win::SplitLines(text)) {
    ++line_no;
    std::string_view line = raw;
    // Blank lines and lines starting with ";", such as the header WriteMetabase writes, are
    // skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("unterminated key path");
      std::string path;
      // The key path is unescaped before it is split, matching Escape in WriteKey.
      if (!Unescape(line.substr(1, line.size() - 2), path)) return fail("bad escape");
      std::string_view p = path;
      if (p.substr(0, kPools.size()) == kPools) {
        std::string name(p.substr(kPools.size()));
        if (name.empty() || config.FindPool(name)) return fail("bad or repeated pool key");
        config.pools.push_back(Pool{name, {}});
        current = &config.pools.back().properties;
        continue;
      }
      if (p.substr(0, kService.size() + 1) != std::string(kService) + "/") return fail("key outside the web service");
      // E.g. "/LM/W3SVC/1/Root/a/b" leaves "1/Root/a/b": site 1, folder "a/b".
      p.remove_prefix(kService.size() + 1);
      auto slash = p.find('/');
      // The id is the text up to the first "/", or all of it when there is none; zero, negative
      // and non-numeric ids are refused.
      auto id = win::TryParseInt32(p.substr(0, slash));
      if (!id || *id <= 0) return fail("bad site number");
      if (slash == std::string_view::npos) {
        if (config.FindSite(*id)) return fail("repeated site key");
        current = &config.AddSite(*id).properties;
        continue;
      }
      Site* site = config.FindSite(*id);
      if (!site) return fail("folder key before its site");
      std::string_view rest = p.substr(slash + 1);
      std::string name;
      // "Root" alone is the site's Root folder (name ""); the text after "Root/" is kept as
      // written.
      if (rest == "Root") name.clear();
      else if (rest.substr(0, 5) == "Root/") name = rest.substr(5);
      else return fail("key that is not a virtual folder");
      if (site->FindFolder(name)) return fail("repeated folder key");
      site->folders.push_back(Folder{name, {}});
      current = &site->folders.back().properties;
      continue;
    }
    auto eq = line.find('=');
    // A Name=Value line needs an open key; only the first "=" splits, so a value may itself
    // contain "=".
    if (eq == std::string_view::npos || !current) return fail("line outside a key");
    std::string key(line.substr(0, eq));
    if (!IsPropertyName(key)) return fail("bad property name");
    std::string value;
    if (!Unescape(line.substr(eq + 1), value)) return fail("bad escape");
    // KeyType follows from the key path and is not kept; a name repeated within one key keeps its
    // last value.
    if (key != "KeyType") (*current)[key] = value;
  }
  return true;
}

}  // namespace wyx::iis
