// Machine profile: host defaults and the machine.ini reader and writer.
//
// machine.ini grammar (keys and section names without letter case):
//   file    = { line }
//   line    = blank | comment | section | entry
//   comment = ( ";" | "#" ) any text
//   section = "[" ( "Windows" | "User" | "Screen" | "Drives" ) "]"
//   entry   = key "=" value
//   Lines, names and values are read as the INI code reads them (ini.h): blanks around names and
//   values dropped, one pair of quotes around a value removed, the first section and key of a
//   name winning.
//   In [Drives]: key = a letter other than C and Z, value = drive-type "," absolute host folder.
#include "platform/win/profile.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/ini.h"
#include "platform/win/result.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

const char* const kDriveTypeNames[] = {"unknown", "norootdir", "removable", "fixed",
                                       "remote",  "cdrom",     "ramdisk"};

std::string HostUserName() {
  // Two runs in one process may load their profiles at once: getpwuid's static entry would be shared.
  passwd entry{};
  passwd* pw = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &pw) == 0 && pw && pw->pw_name && *pw->pw_name)
    return pw->pw_name;
  if (const char* u = std::getenv("USER"); u && *u) return u;
  return "User";
}

std::string HostComputerName() {
  char buf[256] = {};
  std::string name;
  if (gethostname(buf, sizeof buf - 1) == 0) name = buf;
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (name.empty()) name = "WYXPC";
  name = ToUpperAscii(name);
  // NetBIOS names hold at most 15 characters.
  if (name.size() > 15) name.resize(15);
  return name;
}

struct Field {
  const char* section;
  const char* key;
  std::function<bool(Profile&, std::string_view)> parse;
  std::function<std::string(const Profile&)> format;
  // The most characters Windows keeps for the value; longer values are refused.
  size_t max_length = 64;
  // What a value must be, said when one is refused; nullptr where the key's name says enough.
  const char* rule = nullptr;
};

// Characters of UTF-8 text (its bytes that do not continue a sequence).
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A value as an error message shows it: a long one is cut short, a control character (a NUL
// among them) written as \xNN.
std::string Shown(std::string_view text) {
  constexpr size_t kShown = 64;
  std::string out;
  for (unsigned char c : text.substr(0, kShown)) {
    if (c >= 0x20 && c != 0x7F) {
      out += char(c);
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  }
  return text.size() <= kShown ? out : out + "...";
}

bool ParseInt(std::string_view v, int& out) {
  if (v.empty()) return false;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

bool ParseU64(std::string_view v, uint64_t& out) {
  if (v.empty()) return false;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

bool ParseBool(std::string_view v, bool& out) {
  if (v == "1" || EqualsNoCase(v, "true") || EqualsNoCase(v, "yes")) return out = true, true;
  if (v == "0" || EqualsNoCase(v, "false") || EqualsNoCase(v, "no")) return out = false, true;
  return false;
}

Field IntField(const char* s, const char* k, int Profile::*m, int lo, int hi) {
  return {s, k,
          [m, lo, hi](Profile& p, std::string_view v) {
            int x;
            if (!ParseInt(v, x) || x < lo || x > hi) return false;
            p.*m = x;
            return true;
          },
          [m](const Profile& p) { return std::to_string(p.*m); }};
}

Field BoolField(const char* s, const char* k, bool Profile::*m) {
  return {s, k, [m](Profile& p, std::string_view v) { return ParseBool(v, p.*m); },
          [m](const Profile& p) { return std::string(p.*m ? "1" : "0"); }};
}

Field TextField(const char* s, const char* k, std::string Profile::*m, size_t max_length) {
  return {s, k,
          [m](Profile& p, std::string_view v) {
            p.*m = std::string(v);
            return true;
          },
          [m](const Profile& p) { return p.*m; }, max_length};
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      IntField("Windows", "PlatformId", &Profile::platform_id, 1, 2),
      IntField("Windows", "MajorVersion", &Profile::major, 0, 255),
      IntField("Windows", "MinorVersion", &Profile::minor, 0, 255),
      IntField("Windows", "BuildNumber", &Profile::build, 0, 0x7fffffff),
      TextField("Windows", "ServicePack", &Profile::service_pack, 127),  // szCSDVersion[128]
      IntField("Windows", "ProductType", &Profile::product_type, 1, 3),
      BoolField("Windows", "Is64Bit", &Profile::is_64bit),
      TextField("Windows", "IEVersion", &Profile::ie_version, 64),
      BoolField("Windows", "UrlDownload", &Profile::url_download),
      IntField("Windows", "DownloadLowSpeedSeconds", &Profile::download_low_speed_seconds, 1, 86400),
      {"Windows", "IISVersion",
       [](Profile& p, std::string_view v) {
         // Empty (no IIS) or "major.minor".
         if (!v.empty()) {
           auto dot = v.find('.');
           int a, b;
           if (dot == std::string_view::npos || !ParseInt(v.substr(0, dot), a) ||
               !ParseInt(v.substr(dot + 1), b))
             return false;
         }
         p.iis_version = std::string(v);
         return true;
       },
       [](const Profile& p) { return p.iis_version; }, 16},
      BoolField("User", "Administrator", &Profile::administrator),
      BoolField("User", "Elevated", &Profile::elevated),
      BoolField("User", "ShutdownPrivilege", &Profile::shutdown_privilege),
      {"User", "UserName",
       [](Profile& p, std::string_view v) {
         if (!IsValidAccountName(v)) return false;
         p.user_name = std::string(v);
         return true;
       },
       [](const Profile& p) { return p.user_name; }, 256,  // UNLEN
       "a user name is not only periods or blanks and holds no \" / \\ [ ] : ; | = , + * ? < > @ or control character"},
      TextField("User", "Domain", &Profile::domain, 255),  // a DNS domain name
      {"User", "ComputerName",
       [](Profile& p, std::string_view v) {
         if (v.empty() || v.size() > 15) return false;
         p.computer_name = std::string(v);
         return true;
       },
       [](const Profile& p) { return p.computer_name; }, 15},  // a NetBIOS name
      TextField("User", "Owner", &Profile::owner, 256),
      TextField("User", "Organization", &Profile::organization, 256),
      {"User", "LanguageId",
       [](Profile& p, std::string_view v) {
         int x;
         if (!ParseInt(v, x) || x <= 0 || x > 0xffff) return false;
         p.language_id = static_cast<uint16_t>(x);
         p.language_id_set = true;
         return true;
       },
       [](const Profile& p) { return std::to_string(p.language_id); }},
      {"User", "PhysicalMemory",
       [](Profile& p, std::string_view v) { return ParseU64(v, p.physical_memory); },
       [](const Profile& p) { return std::to_string(p.physical_memory); }},
      IntField("Screen", "Width", &Profile::screen_width, 1, 100000),
      IntField("Screen", "Height", &Profile::screen_height, 1, 100000),
      IntField("Screen", "ColorDepth", &Profile::color_depth, 1, 64),
      IntField("Screen", "Dpi", &Profile::dpi, 1, 10000),
  };
  return fields;
}

const char* const kSections[] = {"Windows", "User", "Screen", "Drives"};
// Sections that the layers of their own read (platform/win/dotnet.h), with their keys: only
// checked here.
const std::pair<const char*, std::vector<const char*>> kOwnReaderSections[] = {
    {"DotNet", {"Versions", "FailingTools"}},
};

}  // namespace

bool ParseDriveType(std::string_view word, DriveType& type) {
  for (int i = 0; i < 7; ++i)
    if (EqualsNoCase(word, kDriveTypeNames[i])) return type = DriveType(i), true;
  return false;
}

const char* DriveTypeName(DriveType type) {
  int i = static_cast<int>(type);
  return (i >= 0 && i < 7) ? kDriveTypeNames[i] : "unknown";
}

uint16_t LanguageIdFromLocale(std::string_view locale) {
  // Full locale names first, then the language alone with its primary sub-language.
  static const std::pair<const char*, uint16_t> kFull[] = {
      {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"de_DE", 1031},
      {"de_AT", 3079}, {"de_CH", 2055}, {"fr_FR", 1036}, {"fr_CA", 3084}, {"fr_BE", 2060},
      {"fr_CH", 4108}, {"es_ES", 3082}, {"es_MX", 2058}, {"it_IT", 1040}, {"nl_NL", 1043},
      {"nl_BE", 2067}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"zh_CN", 2052}, {"zh_TW", 1028},
      {"zh_HK", 3076}, {"sv_SE", 1053}, {"nb_NO", 1044}, {"nn_NO", 2068}};
  static const std::pair<const char*, uint16_t> kLanguage[] = {
      {"en", 1033}, {"de", 1031}, {"fr", 1036}, {"es", 3082}, {"it", 1040}, {"nl", 1043},
      {"pt", 1046}, {"ja", 1041}, {"zh", 2052}, {"ko", 1042}, {"ru", 1049}, {"pl", 1045},
      {"sv", 1053}, {"da", 1030}, {"fi", 1035}, {"nb", 1044}, {"no", 1044}, {"cs", 1029},
      {"hu", 1038}, {"tr", 1055}, {"el", 1032}, {"he", 1037}, {"ar", 1025}, {"uk", 1058},
      {"sk", 1051}, {"sl", 1060}, {"hr", 1050}, {"ro", 1048}, {"bg", 1026}, {"et", 1061},
      {"lv", 1062}, {"lt", 1063}, {"th", 1054}, {"vi", 1066}, {"id", 1057}, {"ca", 1027}};
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  for (auto& [n, id] : kFull)
    if (EqualsNoCase(name, n)) return id;
  std::string_view lang = name.substr(0, name.find('_'));
  for (auto& [n, id] : kLanguage)
    if (EqualsNoCase(lang, n)) return id;
  return 1033;
}

bool IsValidAccountName(std::string_view name) {
  if (name.empty() || CharacterCount(name) > 256) return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::string_view("\"/\\[]:;|=,+*?<>@").find(char(c)) != std::string_view::npos)
      return false;
  return true;
}

Profile DefaultProfile() {
  Profile p;
  bool root = geteuid() == 0;
  p.administrator = root;
  p.elevated = root;
  p.user_name = HostUserName();
  p.computer_name = HostComputerName();
  p.domain = p.computer_name;
  p.owner = p.user_name;
  const char* lang = std::getenv("LANG");
  p.language_id = LanguageIdFromLocale(lang ? lang : "C");
  struct sysinfo si {};
  if (sysinfo(&si) == 0) p.physical_memory = uint64_t(si.totalram) * si.mem_unit;
  return p;
}

void ApplyProfileText(Profile& profile, std::string_view text, const std::string& file_name) {
  // Owner and domain follow a changed user or computer name unless the text sets them too.
  const Profile before = profile;
  const IniDocument ini = IniDocument::Parse(text);
  auto fail = [&](size_t line, const std::string& why) {
    throw Error(file_name + ":" + std::to_string(line + 1) + ": " + why);
  };
  // Every line must be of the grammar above and name a known section and key, duplicates too;
  // the values are then read as the profile calls read them (the first section and key win).
  std::string section;
  for (size_t i = 0; i < ini.LineCount(); ++i) {
    const std::string_view line = Trim(ini.LineText(i));
    const IniLine l = ClassifyIniLine(line);
    if (l.kind == IniLine::Kind::Blank || l.kind == IniLine::Kind::Comment || line[0] == '#') continue;
    if (l.kind == IniLine::Kind::Other) fail(i, line[0] == '[' ? "malformed section line" : "expected key=value");
    if (l.kind == IniLine::Kind::Section) {
      section.clear();
      for (const char* s : kSections)
        if (EqualsNoCase(l.name, s)) section = s;
      for (const auto& own : kOwnReaderSections)
        if (EqualsNoCase(l.name, own.first)) section = own.first;
      if (section.empty()) fail(i, "unknown section [" + Shown(l.name) + "]");
      continue;
    }
    if (section.empty()) fail(i, "setting outside a section");
    if (section == "Drives") continue;
    bool ownReader = false;
    for (const auto& own : kOwnReaderSections) {
      if (section != own.first) continue;
      ownReader = true;
      if (std::none_of(own.second.begin(), own.second.end(), [&](const char* k) { return EqualsNoCase(l.name, k); }))
        fail(i, "unknown key " + Shown(l.name) + " in [" + section + "]");
    }
    if (ownReader) continue;
    if (std::none_of(Fields().begin(), Fields().end(),
                     [&](const Field& f) { return section == f.section && EqualsNoCase(l.name, f.key); }))
      fail(i, "unknown key " + Shown(l.name) + " in [" + section + "]");
  }
  for (const Field& f : Fields()) {
    auto at = ini.FindKey(f.section, f.key);
    if (!at) continue;
    const std::string_view value = ClassifyIniLine(ini.LineText(*at)).value;
    if (CharacterCount(value) > f.max_length)
      fail(*at, "bad value for " + std::string(f.key) + ": longer than " + std::to_string(f.max_length) + " characters");
    if (!f.parse(profile, value))
      fail(*at, "bad value for " + std::string(f.key) + ": \"" + Shown(value) + "\"" + (f.rule ? std::string(" (") + f.rule + ")" : ""));
  }
  for (const std::string& key : ini.Keys("Drives")) {
    if (key[0] == '#') continue;  // a comment line holding "="
    const size_t at = *ini.FindKey("Drives", key);
    const std::string_view value = ClassifyIniLine(ini.LineText(at)).value;
    char letter = key.size() == 1 ? AsciiUpper(key[0]) : 0;
    if (letter < 'A' || letter > 'Z' || letter == 'C' || letter == 'Z')
      fail(at, "drive key must be a letter other than C and Z");
    auto comma = value.find(',');
    ExtraDrive d;
    d.letter = letter;
    if (comma == std::string_view::npos || !ParseDriveType(Trim(value.substr(0, comma)), d.type))
      fail(at, "drive value must be TYPE,HOSTFOLDER");
    const std::string_view host = Trim(value.substr(comma + 1));
    if (host.size() >= 4096) fail(at, "drive folder is longer than the host allows");  // PATH_MAX
    d.host = std::filesystem::path(std::string(host));
    if (!d.host.is_absolute()) fail(at, "drive folder must be an absolute host path");
    d.host = d.host.lexically_normal();
    std::erase_if(profile.drives, [&](const ExtraDrive& e) { return e.letter == letter; });
    profile.drives.push_back(d);
  }
  if (profile.owner == before.owner && before.owner == before.user_name)
    profile.owner = profile.user_name;
  if (profile.domain == before.domain && before.domain == before.computer_name)
    profile.domain = profile.computer_name;
  std::sort(profile.drives.begin(), profile.drives.end(),
            [](const ExtraDrive& a, const ExtraDrive& b) { return a.letter < b.letter; });
}

// The most of a machine.ini that is read: a few hundred bytes is a whole profile.
constexpr std::size_t kProfileFileLimit = std::size_t{1} << 20;

Profile LoadProfile(const std::filesystem::path& ini_file) {
  Profile p = DefaultProfile();
  std::string text;
  if (const int err = ReadRegularFile(ini_file, kProfileFileLimit, text)) {
    if (err == ENOENT) return p;
    throw Error(ini_file.string() + ": cannot be read: " + ReadFailureText(err, kProfileFileLimit));
  }
  ApplyProfileText(p, text, ini_file.string());
  return p;
}

namespace {

// A value as an entry line holds it so that reading gives it back: quoted when the reader would
// otherwise drop its outer blanks or a pair of quotes around it.
std::string EntryValue(const std::string& v) {
  const bool quotedAlready = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
  return Trim(v).size() != v.size() || quotedAlready ? "\"" + v + "\"" : v;
}

}  // namespace

std::string FormatProfile(const Profile& profile) {
  std::string out;
  for (const char* s : kSections) {
    out += std::string(out.empty() ? "" : "\n") + "[" + s + "]\n";
    if (std::string_view(s) == "Drives") {
      for (const ExtraDrive& d : profile.drives)
        out += std::string(1, d.letter) + "=" + DriveTypeName(d.type) + "," + d.host.string() + "\n";
      continue;
    }
    for (const Field& f : Fields())
      if (std::string_view(f.section) == s) out += std::string(f.key) + "=" + EntryValue(f.format(profile)) + "\n";
  }
  return out;
}

}  // namespace wyx::win
