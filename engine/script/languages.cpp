// The setup languages: the 35 languages a setup may carry with their LCIDs and code pages, and
// the user's language read from the POSIX locale.
#include "engine/script/languages.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/win/text.h"

namespace wyx::script {

namespace {

using win::LineReader;
using win::ToUpperAscii;

struct Language {
  const char* name;
  std::uint32_t lcid;
  // Looked up by FindByName, which ignores ASCII case, so "german" finds "German".
  const char* codepage;  // iconv name of the language's Windows ANSI code page
};

constexpr Language kLanguages[] = {
    {"Arabic", 1025, "CP1256"},           {"Catalan", 1027, "CP1252"},
    {"Chinese (Taiwan)", 1028, "CP950"},  {"Chinese (PRC)", 2052, "GBK"},
    {"Czech", 1029, "CP1250"},            {"Danish", 1030, "CP1252"},
    {"German", 1031, "CP1252"},           {"Greek", 1032, "CP1253"},
    {"English", 1033, "CP1252"},          {"Spanish", 3082, "CP1252"},
    {"Estonian", 1061, "CP1257"},         {"Basque", 1069, "CP1252"},
    {"Finnish", 1035, "CP1252"},          {"French", 1036, "CP1252"},
    {"Hebrew", 1037, "CP1255"},           {"Hungarian", 1038, "CP1250"},
    {"Italian", 1040, "CP1252"},          {"Japanese", 1041, "CP932"},
    {"Korean", 1042, "CP949"},            {"Lithuanian", 1063, "CP1257"},
    {"Latvian", 1062, "CP1257"},          {"Dutch", 1043, "CP1252"},
    {"Norwegian", 1044, "CP1252"},        {"Polish", 1045, "CP1250"},
    {"Portugese (Brazil)", 1046, "CP1252"}, {"Portugese (Portugal)", 2070, "CP1252"},
    {"Romanian", 1048, "CP1250"},         {"Russian", 1049, "CP1251"},
    {"Croatian", 1050, "CP1250"},         {"Slovak", 1051, "CP1250"},
    {"Swedish", 1053, "CP1252"},          {"Thai", 1054, "CP874"},
    {"Turkish", 1055, "CP1254"},          {"Slovenian", 1060, "CP1250"},
    {"Vietnamese", 1066, "CP1258"},
};
// Keeps the table at the 35 languages the library promises.
static_assert(std::size(kLanguages) == 35);

const Language* FindByName(std::string_view name) {
  const std::string u = ToUpperAscii(name);
  for (const auto& l : kLanguages)
    if (ToUpperAscii(l.name) == u) return &l;
  // Unknown names give null, which LanguageCodePage passes on.
  return nullptr;
}

// A language may have several rows. The row with an empty region is its fallback, and both
// "he"/"iw" and "nb"/"no" map to one LCID.
struct PosixLanguage {
  const char* lang;     // ISO 639 code
  const char* region;   // ISO 3166 code, "" for the language's default
  std::uint32_t lcid;
};

constexpr PosixLanguage kPosix[] = {
    {"ar", "", 1025},   {"ar", "SA", 1025}, {"ar", "EG", 3073}, {"bg", "", 1026},
    {"ca", "", 1027},   {"zh", "", 2052},   {"zh", "CN", 2052}, {"zh", "TW", 1028},
    {"zh", "HK", 3076}, {"zh", "SG", 4100}, {"cs", "", 1029},   {"da", "", 1030},
    {"de", "", 1031},   {"de", "CH", 2055}, {"de", "AT", 3079}, {"de", "LU", 4103},
    {"el", "", 1032},   {"en", "", 1033},   {"en", "GB", 2057}, {"en", "AU", 3081},
    {"en", "CA", 4105}, {"en", "NZ", 5129}, {"en", "IE", 6153}, {"es", "", 3082},
    {"es", "MX", 2058}, {"es", "AR", 11274}, {"fi", "", 1035},  {"fr", "", 1036},
    {"fr", "BE", 2060}, {"fr", "CA", 3084}, {"fr", "CH", 4108}, {"he", "", 1037},
    {"iw", "", 1037},   {"hu", "", 1038},   {"is", "", 1039},   {"it", "", 1040},
    {"it", "CH", 2064}, {"ja", "", 1041},   {"ko", "", 1042},   {"nl", "", 1043},
    {"nl", "BE", 2067}, {"nb", "", 1044},   {"no", "", 1044},   {"nn", "", 2068},
    {"pl", "", 1045},   {"pt", "", 2070},   {"pt", "BR", 1046}, {"pt", "PT", 2070},
    {"ro", "", 1048},   {"ru", "", 1049},   {"hr", "", 1050},   {"sr", "", 3098},
    {"sk", "", 1051},   {"sq", "", 1052},   {"sv", "", 1053},   {"sv", "FI", 2077},
    {"th", "", 1054},   {"tr", "", 1055},   {"uk", "", 1058},   {"sl", "", 1060},
    {"et", "", 1061},   {"lv", "", 1062},   {"lt", "", 1063},   {"vi", "", 1066},
    {"eu", "", 1069},
};

// Stops once at least 1 MiB has been read, so the text may run up to one more 4 KiB block past
// that. A file that cannot be opened, or is a link, gives "". A read error just ends the text.
std::string ReadSmallFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string s;
  char buf[4096];
  ssize_t n;
  while (s.size() < (1u << 20) && (n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

// LANG=... (optionally quoted) out of a locale configuration file.
std::string LangFromConfig(const std::string& text) {
  LineReader r(text);
  std::string_view line;
  std::string found;
  // Every LANG= line overwrites the last, so the last one wins. Quotes are stripped only as a
  // matching pair: LANG="de_DE.UTF-8" gives de_DE.UTF-8.
  while (r.Next(line)) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, 5) != "LANG=") continue;
    std::string_view v = line.substr(5);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    found = std::string(v);
  }
  return found;
}

}  // namespace

const char* LanguageCodePage(std::string_view name) {
  const Language* l = FindByName(name);
  return l ? l->codepage : nullptr;
}

std::string LanguageNameToLCID(std::string_view name) {
  const Language* l = FindByName(name);
  // An unknown name gives "1033", the same as English.
  return std::to_string(l ? l->lcid : 1033u);
}

// An LCID's low 10 bits hold the primary language and the next 6 the sublanguage. For example,
// 2074 = 0x81A gives primary 0x1A and sub 2, so "Serbian"; 1050 = 0x41A has sub 1, so "Croatian".
// Unknown primaries give "".
std::string EnglishLanguageName(std::uint32_t lcid) {
  const std::uint32_t primary = lcid & 0x3FF;
  const std::uint32_t sub = (lcid >> 10) & 0x3F;
  switch (primary) {
    case 0x01: return "Arabic";     case 0x02: return "Bulgarian";  case 0x03: return "Catalan";
    case 0x04: return "Chinese";    case 0x05: return "Czech";      case 0x06: return "Danish";
    case 0x07: return "German";     case 0x08: return "Greek";      case 0x09: return "English";
    case 0x0A: return "Spanish";    case 0x0B: return "Finnish";    case 0x0C: return "French";
    case 0x0D: return "Hebrew";     case 0x0E: return "Hungarian";  case 0x0F: return "Icelandic";
    case 0x10: return "Italian";    case 0x11: return "Japanese";   case 0x12: return "Korean";
    case 0x13: return "Dutch";      case 0x14: return "Norwegian";  case 0x15: return "Polish";
    case 0x16: return "Portuguese"; case 0x18: return "Romanian";   case 0x19: return "Russian";
    case 0x1A: return sub == 1 ? "Croatian" : sub == 5 || sub == 8 ? "Bosnian" : "Serbian";
    case 0x1B: return "Slovak";     case 0x1C: return "Albanian";   case 0x1D: return "Swedish";
    case 0x1E: return "Thai";       case 0x1F: return "Turkish";    case 0x22: return "Ukrainian";
    case 0x24: return "Slovenian";  case 0x25: return "Estonian";   case 0x26: return "Latvian";
    case 0x27: return "Lithuanian"; case 0x2A: return "Vietnamese"; case 0x2D: return "Basque";
    default: return "";
  }
}

// An exact table LCID wins. Otherwise the English name leads back to a table entry: 2055 = 0x807
// has primary 7, "German", then 1031, so "German". Anything else ends as "English".
std::string LCIDToLanguageName(std::uint32_t lcid) {
  for (const auto& l : kLanguages)
    if (l.lcid == lcid) return l.name;
  const std::string english = EnglishLanguageName(lcid);
  const std::string id = LanguageNameToLCID(english);
  // "1033" means the name was missing or English; both end as "English" below.
  if (id != "1033") {
    for (const auto& l : kLanguages)
      if (std::to_string(l.lcid) == id) return l.name;
  }
  return "English";
}

// "de_CH.UTF-8" gives language "de" and region "CH", so 2055. "de_XX" falls back to the "de"
// default row, 1031. Empty, "C", "POSIX" or an unlisted language give 0.
std::uint32_t PosixLocaleToLCID(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  size_t cut = locale.find_first_of(".@");
  std::string_view base = locale.substr(0, cut);
  std::string_view modifier;
  // The modifier is everything after the first '@', so "sr_RS@latin" gives 2074 whatever the
  // region.
  if (size_t at = locale.find('@'); at != std::string_view::npos) modifier = locale.substr(at + 1);
  size_t us = base.find_first_of("_-");
  const std::string lang = win::ToLowerAscii(base.substr(0, us));
  const std::string region = win::ToUpperAscii(us == std::string_view::npos ? std::string_view{} : base.substr(us + 1));
  if (lang.empty() || lang == "c" || lang == "posix") return 0;
  if (lang == "sr" && modifier == "latin") return 2074;
  std::uint32_t fallback = 0;
  for (const auto& p : kPosix) {
    if (lang != p.lang) continue;
    // An exact region match returns at once, even when it comes after the default row.
    if (region == p.region) return p.lcid;
    if (*p.region == '\0') fallback = p.lcid;
  }
  return fallback;
}

// For the user, the first non-empty of LC_ALL, LC_MESSAGES and LANG is used. Otherwise the two
// system locale files are tried in turn, then LANG. The second parameter is ignored.
std::uint32_t GetDefaultLanguageId(bool user, bool /*defaultLanguage*/) {
  std::string locale;
  if (user) {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        locale = v;
        break;
      }
    }
  } else {
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
      locale = LangFromConfig(ReadSmallFile(file));
      if (!locale.empty()) break;
    }
    if (locale.empty())
      if (const char* v = std::getenv("LANG")) locale = v;
  }
  return PosixLocaleToLCID(locale);
}

}  // namespace wyx::script
