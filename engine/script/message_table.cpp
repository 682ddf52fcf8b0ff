// Message table, language files and setup languages of the engine.
//
// Language file grammar (8-bit text, lines ended by CR LF or a lone LF):
//   file   = block { name-line block }
//   block  = 115 lines, line k holding the text of entry k (lines 91-111 unused)
//   name-line = the English name of the block's language, any letter case
#include "engine/script/message_table.h"

#include "platform/archive/default_language.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/script/code_page.h"
#include "platform/win/text.h"

namespace wyx::script {

TMessageTable& Messages() {
  static TMessageTable table;
  return table;
}

namespace {

using Member = std::string TMessageTable::*;

// Entries of block lines 1-53, in line order.
constexpr Member kHead[] = {
    &TMessageTable::msgCommonControlsUpdate,  &TMessageTable::msgSetupResourceNotFound,
    &TMessageTable::msgSetupResourceDecompression, &TMessageTable::msgSetupDatabaseNotFound,
    &TMessageTable::msgRuntimeErrorInstall,   &TMessageTable::msgUnitBytes,
    &TMessageTable::msgUnitKB,                &TMessageTable::msgUnitMB,
    &TMessageTable::msgGetUndefinedVariable,  &TMessageTable::msgSetUndefinedVariable,
    &TMessageTable::msgCopying,               &TMessageTable::msgCopyMediaFailed,
    &TMessageTable::msgDownloadingWebMedia,   &TMessageTable::msgDownloadMediaFailed,
    &TMessageTable::msgExtractingWebMedia,    &TMessageTable::msgExtractMediaFailed,
    &TMessageTable::msgLocateSources,         &TMessageTable::msgSourcesNotFound,
    &TMessageTable::msgGeneralFailure,        &TMessageTable::msgRuntimeErrorScript,
    &TMessageTable::msgPercentComplete,       &TMessageTable::msgBytesReceived,
    &TMessageTable::msgWizardTitle,           &TMessageTable::msgPreparingWizard,
    &TMessageTable::msgRetryDownloadCaption,  &TMessageTable::msgRetryDownloadQuestion,
    &TMessageTable::msgProxyGroup,            &TMessageTable::msgProxyServer,
    &TMessageTable::msgProxyPort,             &TMessageTable::msgRetryDownloadNoNote,
    &TMessageTable::msgButtonYes,             &TMessageTable::msgButtonNo,
    &TMessageTable::msgRetryExtractCaption,   &TMessageTable::msgRetryExtractQuestion,
    &TMessageTable::msgDownloadFreshCopy,     &TMessageTable::msgExtractAgain,
    &TMessageTable::msgRetryExtractCancelNote, &TMessageTable::msgButtonOK,
    &TMessageTable::msgButtonCancel,          &TMessageTable::msgConfirmCancel,
    &TMessageTable::msgProxyUser,             &TMessageTable::msgProxyPassword,
    &TMessageTable::msgCaptionFatalError,     &TMessageTable::msgCaptionError,
    &TMessageTable::msgCaptionWarning,        &TMessageTable::msgCaptionMessage,
    &TMessageTable::msgCaptionFilesInUse,     &TMessageTable::msgCaptionOutOfDiskSpace,
    &TMessageTable::msgResumeDownloadFailed,  &TMessageTable::msgWouldYouLike,
    &TMessageTable::msgResumeBrokenDownload,  &TMessageTable::msgDownloadNewCopy,
    &TMessageTable::msgResumeCancelNote,
};
static_assert(std::size(kHead) == 53);
constexpr Member kMiddle[] = {&TMessageTable::msgPendingOperations,
                              &TMessageTable::msgSelectLanguageCaption,
                              &TMessageTable::msgSelectLanguagePrompt};  // lines 88-90
constexpr Member kTail[] = {&TMessageTable::msgFlashFailed, &TMessageTable::msgFeatureInstallLocal,
                            &TMessageTable::msgFeatureInstallEntire,
                            &TMessageTable::msgFeatureUnavailable};  // lines 112-115

struct Language {
  const char* name;
  std::uint32_t lcid;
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
static_assert(std::size(kLanguages) == 35);

using win::ToUpperAscii;

const Language* FindByName(std::string_view name) {
  const std::string u = ToUpperAscii(name);
  for (const auto& l : kLanguages)
    if (ToUpperAscii(l.name) == u) return &l;
  return nullptr;
}

bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4)) return false;
    if (i + static_cast<size_t>(n) >= s.size() && n > 0) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

// Texts inside the engine are UTF-8; a line that is not is taken in the block's code page.
std::string ToUtf8(std::string_view line, const char* codepage) {
  if (IsUtf8(line)) return std::string(line);
  iconv_t cd = iconv_open("UTF-8", codepage);
  bool cp1252 = std::string_view(codepage) == "CP1252";
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = iconv_open("UTF-8", "CP1252");
    cp1252 = true;
  }
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(line);
  std::string out;
  std::vector<char> buf(line.size() * 4 + 16);
  char* in = const_cast<char*>(line.data());
  size_t inLeft = line.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A byte the code page does not define: keep a replacement, go on with the rest. Code page
      // 1252's unassigned bytes are the exception: they convert as on Windows.
      if (cp1252 && IsCp1252Unassigned(static_cast<unsigned char>(*in))) {
        out += '\xC2';
        out += *in;
      } else {
        out += "\xEF\xBF\xBD";
      }
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

using win::LineReader;

// Reads one block into `table`; false (table untouched) when the text ends inside it.
bool ReadLanguageBlock(LineReader& reader, const char* codepage, TMessageTable& table) {
  std::array<std::string_view, kLanguageBlockLines> lines;
  for (auto& l : lines)
    if (!reader.Next(l)) return false;
  TMessageTable next = table;
  for (int i = 0; i < kLanguageBlockLines; ++i)
    if (std::string* e = BlockEntry(next, i + 1)) *e = ToUtf8(lines[static_cast<size_t>(i)], codepage);
  table = std::move(next);
  return true;
}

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

static_assert(archive::kDefaultLanguageLines == kLanguageBlockLines);

TMessageTable::TMessageTable() {
  for (int line = 1; line <= kLanguageBlockLines; ++line)
    if (std::string* e = BlockEntry(*this, line))
      *e = archive::kDefaultLanguageBlock[static_cast<size_t>(line - 1)];
}

std::string* BlockEntry(TMessageTable& table, int line) {
  if (line >= 1 && line <= 53) return &(table.*kHead[line - 1]);
  if (line >= 54 && line <= 87) return &table.msgDownloadStatus[static_cast<size_t>(line - 54)];
  if (line >= 88 && line <= 90) return &(table.*kMiddle[line - 88]);
  if (line >= 112 && line <= 115) return &(table.*kTail[line - 112]);
  return nullptr;
}

std::string WriteLanguageBlock(const TMessageTable& table) {
  TMessageTable copy = table;
  std::string out;
  for (int line = 1; line <= kLanguageBlockLines; ++line) {
    if (const std::string* e = BlockEntry(copy, line)) out += *e;
    out += "\r\n";
  }
  return out;
}

LanguageLoad LoadLanguageText(std::string_view content, std::string_view userLanguage,
                              TMessageTable& table) {
  // A NUL byte never occurs in a text file; such a file is not a language file.
  if (content.find('\0') != std::string_view::npos) return LanguageLoad::NotLanguageFile;
  LineReader reader(content);
  if (!ReadLanguageBlock(reader, "CP1252", table)) return LanguageLoad::NotLanguageFile;
  const std::string wanted = ToUpperAscii(userLanguage);
  std::string_view name;
  while (reader.Next(name)) {
    const Language* lang = FindByName(name);
    if (!ReadLanguageBlock(reader, lang ? lang->codepage : "CP1252", table))
      return LanguageLoad::Truncated;
    if (!wanted.empty() && ToUpperAscii(name) == wanted) break;
  }
  return LanguageLoad::Loaded;
}

LanguageLoad LoadLanguageFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return LanguageLoad::NotLanguageFile;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LanguageLoad::NotLanguageFile;
  }
  std::string content;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return LanguageLoad::NotLanguageFile;
  return LoadLanguageText(content, LCIDToLanguageName(GetDefaultLanguageId(true, false)),
                          Messages());
}

std::string LanguageNameToLCID(std::string_view name) {
  const Language* l = FindByName(name);
  return std::to_string(l ? l->lcid : 1033u);
}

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

std::string LCIDToLanguageName(std::uint32_t lcid) {
  for (const auto& l : kLanguages)
    if (l.lcid == lcid) return l.name;
  const std::string english = EnglishLanguageName(lcid);
  const std::string id = LanguageNameToLCID(english);
  if (id != "1033") {
    for (const auto& l : kLanguages)
      if (std::to_string(l.lcid) == id) return l.name;
  }
  return "English";
}

std::uint32_t PosixLocaleToLCID(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  size_t cut = locale.find_first_of(".@");
  std::string_view base = locale.substr(0, cut);
  std::string_view modifier;
  if (size_t at = locale.find('@'); at != std::string_view::npos) modifier = locale.substr(at + 1);
  size_t us = base.find_first_of("_-");
  const std::string lang = win::ToLowerAscii(base.substr(0, us));
  const std::string region = win::ToUpperAscii(us == std::string_view::npos ? std::string_view{} : base.substr(us + 1));
  if (lang.empty() || lang == "c" || lang == "posix") return 0;
  if (lang == "sr" && modifier == "latin") return 2074;
  std::uint32_t fallback = 0;
  for (const auto& p : kPosix) {
    if (lang != p.lang) continue;
    if (region == p.region) return p.lcid;
    if (*p.region == '\0') fallback = p.lcid;
  }
  return fallback;
}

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

std::string BrandSuffix() { return std::string(" - ") + "Quorvane" + " Wizard"; }

std::string WizardCaption(std::string_view title, bool showTitleOnly) {
  if (showTitleOnly) return std::string(title);
  if (!title.empty()) return std::string(title) + BrandSuffix();
  return std::string("Quorvane") + " Wizard";
}

bool SetProcessAffinity(pid_t process, std::uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
    if (mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  if (CPU_COUNT(&set) == 0) return false;
  return ::sched_setaffinity(process, sizeof set, &set) == 0;
}

bool BindToFirstProcessor() {
  // The first allowed CPU need not be CPU 0 inside a cpuset, so ask before binding.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

}  // namespace wyx::script
