// The setup languages: the choice before the first line, the per-line reload and the look-ups.
#include "engine/exec/run/setup_languages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_run.h"
#include "engine/script/code_page.h"
#include "engine/script/languages.h"
#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// Passed with LANGUAGE to script::DefineVariable at both of its definitions in LoadSetupLanguages.
constexpr const char* kInitialization = "Initialization";
// Marks in loaded_ that no lists are loaded, so the next ReloadTranslations with a language set
// reads the files.
constexpr const char* kNoLanguage = "ZILCH";
// Each language's texts are in "translations.<language>": FindSetupLanguages strips this prefix to
// get the name ("translations.German" gives "German"), and Load prepends it again.
constexpr std::string_view kPrefix = "translations.";
// Larger files are no translation lists of a setup: refused rather than read into memory.
constexpr off_t kMaxListFile = 64 << 20;

void Trace(const std::string& text) { support::WriteTraceLog("      <Languages> " + text); }

// Judges each sequence by its lead byte: below 0x80 it stands alone, 0xC2–0xDF takes one
// continuation byte, 0xE0–0xEF two, and 0xF0–0xF4 three; every other lead byte fails. Each
// continuation must match 10xxxxxx.
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if ((c & 0xF0) == 0xE0) n = 2;
    else if (c >= 0xF0 && c <= 0xF4) n = 3;
    else return false;
    // A sequence uses bytes i to i+n, so they must all lie inside the text: a three-byte lead at
    // position 0 of a two-byte text gives 0+2 >= 2 and fails.
    if (n > 0 && i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// A support-folder file's bytes; nullopt when it is missing, not a regular file or too large.
std::optional<std::string> ReadSupportFile(SetupRun& run, const std::string& name) {
  // A support path that the root cannot map to the host gives nullopt, just like a missing file.
  auto host = run.Root().ToHostPath(run.engine.SupportDir + name);
  if (!host) return std::nullopt;
  // O_NOFOLLOW makes a link at the name fail the open instead of being read through.
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // fstat checks the descriptor that is then read, so the type and size tests apply to the very
  // file whose bytes are returned.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxListFile) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // A read error discards whatever was read before it.
  if (n < 0) return std::nullopt;
  return content;
}

// Text of a list file in UTF-8: as it is when it is UTF-8 (a byte-order mark dropped), else
// taken in the script's code page, which the trace notes.
std::string ToText(const std::string& bytes, const std::string& name, int codePage) {
  std::string_view v(bytes);
  // The byte-order mark is dropped before the UTF-8 test, so it never reaches the lines.
  if (v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
  if (IsUtf8(v)) return std::string(v);
  Trace("\"" + name + "\" is not UTF-8; read in code page " + std::to_string(codePage));
  std::string out;
  // Code page 0 is taken as 1252.
  script::Converter conv("UTF-8", script::IconvName(codePage == 0 ? 1252 : codePage));
  // When no converter exists for the code page, or it fails, CP1252 is used instead, and its
  // output is returned whatever it reports.
  if (!conv.ok() || !conv.Run(v, out, true)) {
    script::Converter latin("UTF-8", "CP1252");
    out.clear();
    latin.Run(v, out, true);
  }
  return out;
}

// A list file's lines; nullopt when it cannot be read.
std::optional<std::vector<std::string>> LoadList(SetupRun& run, const std::string& name) {
  auto bytes = ReadSupportFile(run, name);
  if (!bytes) return std::nullopt;
  // LoadList splits the converted text into lines, so each key, text, original or owner sits at
  // the same line position in its list.
  return win::SplitLines(ToText(*bytes, name, run.engine.Script.CodePage));
}

// Asks what ReadSupportFile will accept (a regular file, no link), not whether a file exists:
// the list is read next, and its open would wait forever on a FIFO.
bool SupportFileExists(SetupRun& run, const std::string& name) {
  // lstat does not follow links, so a link here counts as missing, just as it fails the O_NOFOLLOW
  // open in ReadSupportFile.
  auto host = run.Root().ToHostPath(run.engine.SupportDir + name);
  struct stat st{};
  return host && ::lstat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The user's Windows language: the profile's, else the host's locale.
std::string UserLanguageName(SetupRun& run) {
  // A profile language id that is set wins; otherwise the host's default language id is used.
  const win::Profile& profile = run.Root().profile();
  return script::LCIDToLanguageName(profile.language_id_set ? profile.language_id
                                                            : script::GetDefaultLanguageId(true, false));
}

// A ".msp" file with the package's base name: "C:\Setup\app.msi" gives "C:\Setup\app.msp". When
// the last dot or backslash is a backslash, as in "C:\v1.2\pkg", nothing is stripped and
// "C:\v1.2\pkg.msp" is checked.
bool HasPatchBesidePackage(SetupRun& run) {
  const std::string package = script::GetVariable(run.variables, "MSIFILE");
  if (package.empty()) return false;
  const auto dot = package.find_last_of(".\\");
  const std::string base = (dot != std::string::npos && package[dot] == '.') ? package.substr(0, dot) : package;
  auto host = run.Root().ToHostPath(base + ".msp");
  struct stat st{};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first line of the installation's ".lan" file; nullopt when there is none.
std::optional<std::string> InstalledLanguage(SetupRun& run) {
  // ALLUSERS selects which engine cache root is searched.
  const bool allUsers = script::TextToBool(script::GetVariable(run.variables, "ALLUSERS"));
  const std::string root = run.ports.cache->GetEngineCacheRoot(run, allUsers);
  if (root.empty()) return std::nullopt;
  const std::string path = root + RevisionFolder(run.engine) + "\\" + run.engine.ProgramBaseName + ".lan";
  auto host = run.Root().ToHostPath(path);
  if (!host) return std::nullopt;
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // A single read of at most 1024 bytes: only a first line within them is seen.
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n < 0) return std::nullopt;
  std::vector<std::string> lines = win::SplitLines(ToText(std::string(buf, static_cast<std::size_t>(n)), path,
                                                     run.engine.Script.CodePage));
  // An empty file gives an empty string, not nullopt, and LoadSetupLanguages then sets an empty
  // language.
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace

// --- the lists ---

void TranslationLists::Index() {
  // Rebuilds the hash index over positions in keys; nameOf gives the index the key text at a
  // stored position to compare against.
  byKey_.Reset(keys.size());
  auto nameOf = [this](std::uint32_t i) -> std::string_view { return keys[i]; };
  for (std::size_t i = 0; i < keys.size(); ++i)
    byKey_.Insert(keys[i], script::NameIndex::Hash(keys[i]), static_cast<std::uint32_t>(i), nameOf);
}

// The position of key in keys, or npos when it is absent.
std::size_t TranslationLists::Find(std::string_view key) const {
  auto nameOf = [this](std::uint32_t i) -> std::string_view { return keys[i]; };
  auto found = byKey_.Find(key, script::NameIndex::Hash(key), nameOf);
  return found ? *found : std::string::npos;
}

// A linear scan for the first position where both the owner and the key match, ignoring case,
// bounded by the shorter of the two lists.
std::size_t TranslationLists::FindDialogText(std::string_view dialog, std::string_view component) const {
  const std::size_t n = std::min(keys.size(), owners.size());
  for (std::size_t i = 0; i < n; ++i)
    if (win::EqualsNoCase(owners[i], dialog) && win::EqualsNoCase(keys[i], component)) return i;
  return std::string::npos;
}

std::string LocalizeFromLists(const TranslationLists& lists, const script::SetupScript& script,
                              std::string_view mode, std::string_view key, int index, const std::string& value) {
  // In VARSONLY mode only keys containing both "TALWYN$" and "$TALWYN" are translated; any other
  // value comes back unchanged.
  if (win::EqualsNoCase(mode, "VARSONLY") &&
      (key.find("TALWYN$") == std::string_view::npos || key.find("$TALWYN") == std::string_view::npos))
    return value;
  // index counts from 1 past the key's first line: with the key at position 10 and index 3, the
  // text at position 12 is used.
  if (index < 1) return value;
  const std::size_t first = lists.Find(key);
  if (first == std::string::npos) return value;
  const std::size_t p = first + static_cast<std::size_t>(index) - 1;
  // A short or mismatched list gives the untranslated value, never a read past its end.
  if (p >= lists.keys.size() || p >= lists.originals.size() || p >= lists.translated.size()) return value;
  // In NEWONLY mode a value is translated only while it still equals the original text at that
  // position.
  if (win::EqualsNoCase(mode, "NEWONLY") && value != lists.originals[p]) return value;
  return script::ExpandCompilerVariables(script, lists.translated[p]);
}

// An empty name passes. The three-character view includes the NUL, which a plain literal would end
// at.
bool IsSafeLanguageName(std::string_view language) {
  return language.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         language.find("..") == std::string_view::npos;
}

OfferedLanguages FindSetupLanguages(SetupRun& run) {
  OfferedLanguages offered;
  const EngineState& s = run.engine;
  // Languages are offered only when a support folder is set and "<ProductTitle>.mtx" is a regular
  // file there.
  if (s.SupportDir.empty() || !SupportFileExists(run, s.Script.ProductTitle + ".mtx")) return offered;
  auto found = run.Root().files().FindFiles(s.SupportDir + "translations.*");
  if (!found) return offered;
  for (const win::FindEntry& e : *found) {
    // Skips folders and the bare prefix "translations." that names no language.
    if (e.is_directory() || e.name.size() <= kPrefix.size()) continue;
    if (!win::EqualsNoCase(std::string_view(e.name).substr(0, kPrefix.size()), kPrefix)) continue;
    // These two files are the shared originals and owners lists that Load reads, not languages.
    if (win::EqualsNoCase(e.name, "translations.Map") || win::EqualsNoCase(e.name, "translations.Original")) continue;
    // The file's own name: a folder above it may well be called "shared".
    if (e.name.find("shared") != std::string::npos) continue;
    std::string language = e.name.substr(kPrefix.size());
    if (!IsSafeLanguageName(language)) continue;
    // Records whether the script's default language is one of the files found.
    if (!s.Script.DefaultLanguage.empty() && win::EqualsNoCase(language, s.Script.DefaultLanguage))
      offered.hasDefault = true;
    offered.names.push_back(std::move(language));
  }
  return offered;
}

// Tries the user's language first, then the default, ignoring case and skipping empty wishes; 0
// when neither is found. With names {English, German}, user "german" and default "English", it
// gives 1.
std::size_t PreselectLanguage(const std::vector<std::string>& names, std::string_view userLanguage,
                              std::string_view defaultLanguage) {
  for (std::string_view wanted : {userLanguage, defaultLanguage})
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!wanted.empty() && win::EqualsNoCase(names[i], wanted)) return i;
  return 0;
}

// --- the port ---

SetupLanguages::SetupLanguages(std::shared_ptr<LanguageChooser> chooser) : chooser_(std::move(chooser)) {}

bool SetupLanguages::LoadSetupLanguages(SetupRun& run) {
  // Kept so that LocalizeValue and LookupDialogTranslation can reach the run's language and script
  // later.
  run_ = &run;
  EngineState& s = run.engine;
  s.CurrentLanguage.clear();
  loaded_ = kNoLanguage;
  lists_ = TranslationLists();
  // LANGUAGE is defined empty first and stays empty if the chooser is cancelled.
  script::DefineVariable(run.variables, "LANGUAGE", "", kInitialization);

  const OfferedLanguages offered = FindSetupLanguages(run);
  // The default language applies only when its file exists and no dialog choice overrides it.
  if (offered.hasDefault) s.CurrentLanguage = s.Script.DefaultLanguage;
  if (!offered.names.empty()) {
    const bool maintenance = script::TextToBool(script::GetVariable(run.variables, "MAINTENANCE"));
    const bool patch = HasPatchBesidePackage(run);
    if (s.Script.ShowLanguageDialog && !maintenance && !patch) {
      std::size_t selected = PreselectLanguage(offered.names, UserLanguageName(run), s.Script.DefaultLanguage);
      // In silent mode, or with no chooser, the preselected language is taken without asking.
      if (!s.SilentMode && chooser_) {
        // A false result from the chooser ends the loading with false.
        if (!chooser_->ChooseLanguage(run, offered.names, selected)) return false;
        // A choice the chooser leaves out of range falls back to the first language.
        if (selected >= offered.names.size()) selected = 0;
      }
      s.CurrentLanguage = offered.names[selected];
    }
    // Maintenance and patch runs keep the language recorded in the installation's ".lan" file when
    // one can be read.
    if (maintenance || patch) {
      if (auto installed = InstalledLanguage(run)) s.CurrentLanguage = *installed;
    }
  }
  script::DefineVariable(run.variables, "LANGUAGE", s.CurrentLanguage, kInitialization);
  return true;
}

void SetupLanguages::ReloadTranslations(SetupRun& run) {
  run_ = &run;
  std::string& language = run.engine.CurrentLanguage;
  // Nothing is done without a language or when its lists are already loaded.
  if (language.empty() || language == loaded_) return;
  if (!IsSafeLanguageName(language)) {
    // The name becomes part of file names in the support folder: it must not leave it.
    Trace("the language \"" + language + "\" is refused: it may only name files of the support folder");
    // Clearing the language turns translation off: LocalizeValue then returns values unchanged.
    language.clear();
    return;
  }
  // A failed load also clears the language, so the same name is not tried again on every line.
  if (!Load(run, language)) language.clear();
}

bool SetupLanguages::Load(SetupRun& run, const std::string& language) {
  const script::SetupScript& script = run.engine.Script;
  // Lists are built in next and committed only at the end: a failed load keeps the earlier lists_
  // and loaded_.
  TranslationLists next;
  const std::string keysFile = script.ProductTitle + ".mtx";
  const std::string textsFile = std::string(kPrefix) + language;
  auto list = [&](const std::string& name, std::vector<std::string>& into) {
    auto lines = LoadList(run, name);
    if (!lines) {
      Trace("the language \"" + language + "\" is not loaded: \"" + name + "\" cannot be read");
      return false;
    }
    into = std::move(*lines);
    return true;
  };
  // Every one of the four lists must be readable; the first that is not stops the load.
  if (!list(textsFile, next.translated) || !list(keysFile, next.keys) ||
      !list("translations.Original", next.originals) || !list("translations.Map", next.owners))
    return false;
  next.Index();
  // A damaged list still loads: the look-ups check every position against every list.
  if (next.keys.empty()) Trace("\"" + keysFile + "\" holds no keys: nothing is translated");
  auto shortList = [&](const std::string& name, const std::vector<std::string>& list) {
    if (list.size() < next.keys.size())
      Trace("\"" + name + "\" has " + std::to_string(list.size()) + " lines for " +
            std::to_string(next.keys.size()) + " keys: the texts past its end stay untranslated");
  };
  shortList(textsFile, next.translated);
  shortList("translations.Original", next.originals);
  if (next.owners.size() != next.keys.size())
    Trace("\"translations.Map\" has " + std::to_string(next.owners.size()) + " lines for " +
          std::to_string(next.keys.size()) + " keys");

  // The engine's messages of that language, when the setup carries them.
  const std::string sharedFile = "shared." + textsFile;
  // A missing shared file is passed over silently; only a malformed one is traced.
  if (auto bytes = ReadSupportFile(run, sharedFile)) {
    const script::LanguageLoad result =
        script::LoadLanguageText(*bytes, UserLanguageName(run), script::Messages());
    if (result == script::LanguageLoad::NotLanguageFile)
      Trace("\"" + sharedFile + "\" is no language file (a block has " + std::to_string(script::kLanguageBlockLines) +
            " lines): the engine's messages stay as they were");
    else if (result == script::LanguageLoad::Truncated)
      Trace("\"" + sharedFile + "\" ends inside a block: the last whole block is used");
  }
  lists_ = std::move(next);
  loaded_ = language;
  return true;
}

std::string SetupLanguages::LocalizeValue(std::string_view lineId, int index, const std::string& value) {
  if (!run_ || run_->engine.CurrentLanguage.empty()) return value;
  const script::SetupScript& script = run_->engine.Script;
  return LocalizeFromLists(lists_, script, LocalizationMode(script), lineId, index, value);
}

const std::string& SetupLanguages::LocalizationMode(const script::SetupScript& script) {
  // "#LOCMODE#" is expanded again only when the compiler variables differ from those of the last
  // expansion.
  if (!modeKnown_ || script.CompilerVariables != modeFrom_) {
    mode_ = script::ExpandCompilerVariables(script, "#LOCMODE#");
    modeFrom_ = script.CompilerVariables;
    modeKnown_ = true;
  }
  return mode_;
}

std::string SetupLanguages::LookupDialogTranslation(std::string_view dialog, std::string_view component) {
  if (!run_ || run_->engine.CurrentLanguage.empty()) return {};
  const std::size_t i = lists_.FindDialogText(dialog, component);
  // An empty string when no entry matches or the translated list is too short.
  return i < lists_.translated.size() ? lists_.translated[i] : std::string();
}

}  // namespace wyx::exec
