// The setup languages (the 35 a setup may carry, with their LCIDs and Windows code pages) and
// the user's language, read from the POSIX locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::script {

// "GERMAN" -> "1031"; anything unknown (and "") -> "1033".
std::string LanguageNameToLCID(std::string_view name);
// 3082 -> "Spanish"; an LCID outside the table goes through its language's English name,
// else "English".
std::string LCIDToLanguageName(std::uint32_t lcid);
// The English name of an LCID's primary language ("Spanish" for 1034), "" when unknown.
std::string EnglishLanguageName(std::uint32_t lcid);
// The iconv name of a setup language's Windows code page ("Russian" -> "CP1251", any letter
// case); nullptr for a name outside the table.
const char* LanguageCodePage(std::string_view name);

// POSIX locale name ("de_DE.UTF-8", "pt_BR", "sr_RS@latin") -> LCID; 0 for C, POSIX and
// unknown languages.
std::uint32_t PosixLocaleToLCID(std::string_view locale);
// The user's (LC_ALL, LC_MESSAGES, LANG) or the system's (/etc/default/locale,
// /etc/locale.conf, then LANG) language as an LCID; 0 on any failure. On Linux the locale's
// language and its default language are the same, so `defaultLanguage` changes nothing.
std::uint32_t GetDefaultLanguageId(bool user, bool defaultLanguage);

}  // namespace wyx::script
