// wyxpack's translations: checked as the source is read, written as support-folder files.
#include "apps/wyxpack/translations.h"

#include <algorithm>

#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "platform/win/text.h"

namespace wyxpack {

namespace {

using wyx::win::EqualsNoCase;

// What the engine's commands translate, by translation index.
const std::map<std::string, std::vector<std::size_t>>& TranslatableTable() {
  // Maps each command to the 1-based indexes of its parameters that translate; e.g. "If"
  // translates parameters 1 and 3, and a translate line's texts fill these slots in this order.
  static const std::map<std::string, std::vector<std::size_t>> table = {
      {"Set Variable", {2}},          {"Localization Variable", {2}},   {"If", {1, 3}},
      {"Else If", {1, 3}},            {"MessageBox", {1, 2}},           {"MessageBalloon", {1, 2}},
      {"Define Component", {1, 3}},   {"Get Component Space", {1}},     {"Get Component State", {1}},
      {"Set Component State", {1}},   {"Set Component Space", {1}},     {"Set Component Choice", {1}},
      {"Set Component Visibility", {1}}, {"Delete Component", {1}},     {"Create Share", {2, 3}},
      {"Delete Share", {1}},          {"Set Access Control", {1, 6}},   {"Control Service", {1}},
      {"Create File Type", {1, 3}},   {"Advertised File Type", {1, 3}}, {"Create Shortcut", {2, 4}},
      {"Advertised Shortcut", {2, 4}}, {"Delete Scheduled Task", {1}},  {"Schedule Task", {1}},
  };
  return table;
}

// The NUL is counted by giving the string's length 3; "Map", "Original" and "shared" are refused
// in any case because SupportFiles writes translations.Map, translations.Original and
// shared.translations.<language> beside translations.<language>.
bool IsUsableLanguageName(const std::string& name) {
  // The name becomes part of file names that the engine finds by listing "translations.*".
  return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos && name.find("shared") == std::string::npos &&
         !EqualsNoCase(name, "Map") && !EqualsNoCase(name, "Original");
}

// Every item, the last included, ends in CRLF; no items give an empty text.
std::string Lines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += i + "\r\n";
  return out;
}

}  // namespace

// Returns a copy of the slots, empty for a command the table lacks.
std::vector<std::size_t> TranslatableParameters(const std::string& command) {
  auto it = TranslatableTable().find(command);
  return it == TranslatableTable().end() ? std::vector<std::size_t>{} : it->second;
}

// Returns the spelling given at declaration, so "german" and "German" key the same translations
// and name the same file; an undeclared name throws.
const std::string& Translations::Language(const std::string& name) const {
  for (const auto& l : languages_)
    if (EqualsNoCase(l, name)) return l;
  throw TranslationError("the language \"" + name + "\" is not declared (language \"" + name + "\")");
}

// Returns true for a language, dialog-text or message directive it took, false for any other first
// word or an empty list, leaving that line to the caller.
bool Translations::Directive(const std::vector<std::string>& w) {
  const std::string& k = w.empty() ? std::string() : w[0];
  if (k == "language") {
    if (w.size() != 2) throw TranslationError("language takes 1 value");
    if (!IsUsableLanguageName(w[1]))
      throw TranslationError("\"" + w[1] + "\" cannot name a language (no \"/\", \"\\\", \"..\" or \"shared\"; "
                             "not Map or Original)");
    // Declaring a language twice, in any case, throws.
    for (const auto& l : languages_)
      if (EqualsNoCase(l, w[1])) throw TranslationError("the language \"" + w[1] + "\" is declared twice");
    languages_.push_back(w[1]);
    return true;
  }
  if (k == "dialog-text") {
    if (w.size() != 5) throw TranslationError("dialog-text takes 4 values: language, dialog, component, text");
    const std::string& language = Language(w[1]);
    std::string dialog = w[2];
    if (dialog.empty() || w[3].empty()) throw TranslationError("dialog-text needs a dialog and a component");
    // The engine names a dialog by its designer file.
    if (dialog.find('.') == std::string::npos) dialog += ".dfm";
    // One entry per dialog and component, matched in any case; e.g. "Welcome" becomes
    // "Welcome.dfm". The entry's original stays empty, and a second text for the same language
    // throws.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return EqualsNoCase(e.owner, dialog) && EqualsNoCase(e.key, w[3]);
    });
    if (it == entries_.end()) it = entries_.insert(entries_.end(), Entry{w[3], dialog, "", {}});
    if (!it->translated.emplace(language, w[4]).second)
      throw TranslationError("the text of " + dialog + " " + w[3] + " in " + language + " is given twice");
    return true;
  }
  if (k == "message") {
    if (w.size() != 4) throw TranslationError("message takes 3 values: language, block line, text");
    const std::string& language = Language(w[1]);
    int line = 0;
    // Only one to three digits are accepted, then the line must lie in the block's range outside
    // 91 to 111; e.g. "092" reads as 92 and is refused, as is "0".
    if (w[2].empty() || w[2].size() > 3 || !std::all_of(w[2].begin(), w[2].end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (line = std::stoi(w[2])) < 1 || line > wyx::script::kLanguageBlockLines || (line >= 91 && line <= 111))
      throw TranslationError("message needs a block line from 1 to 115 (91 to 111 are not read)");
    if (!messages_[language].emplace(line, w[3]).second)
      throw TranslationError("message " + w[2] + " in " + language + " is given twice");
    return true;
  }
  return false;
}

// A line takes one original word list; each translation's first word is its language and the rest
// its texts, a language repeated in any case throws, and the language is checked against the
// declared ones only in AddScriptLine.
void Translations::AddLineText(LineTranslations& line, bool original, std::vector<std::string> words) {
  if (original) {
    if (line.original) throw TranslationError("a script line has one original line");
    line.original = std::move(words);
    return;
  }
  if (words.empty() || words[0].empty()) throw TranslationError("translate needs a language and its texts");
  for (const auto& [language, texts] : line.texts)
    if (EqualsNoCase(language, words[0])) throw TranslationError("the line is translated into " + words[0] + " twice");
  std::string language = std::move(words[0]);
  words.erase(words.begin());
  line.texts.emplace_back(std::move(language), std::move(words));
}

void Translations::AddScriptLine(const std::string& command, const std::string& id,
                                 const std::vector<std::string>& params, const LineTranslations& line) {
  if (line.Empty()) return;
  const std::vector<std::size_t> slots = TranslatableParameters(command);
  if (slots.empty()) throw TranslationError("\"" + command + "\" has no translatable parameters");
  auto tooMany = [&](std::size_t n) {
    if (n > slots.size())
      throw TranslationError("\"" + command + "\" translates " + std::to_string(slots.size()) +
                             (slots.size() == 1 ? " parameter" : " parameters") + ", not " + std::to_string(n));
  };
  std::vector<std::string> originals;
  // Originals come from the script's parameters (1-based, missing ones empty) and are then
  // overridden by position by the original line: "If" with parameters a, b, c has originals a and
  // c, and an original line "x" makes them x and c.
  for (std::size_t k : slots) originals.push_back(k <= params.size() ? params[k - 1] : std::string());
  if (line.original) {
    tooMany(line.original->size());
    std::copy(line.original->begin(), line.original->end(), originals.begin());
  }
  std::string key = id;
  // The key is the variable's name without dollars, upper-cased and wrapped in TALWYN$...$TALWYN,
  // or the written text when stripping leaves nothing; variableKeys_ keeps the index of the
  // variable's first entry, so a second line for it throws.
  if (command == "Localization Variable") {
    // The engine looks the value up under the variable's name rather than the line.
    const std::string written = params.empty() ? std::string() : params[0];
    std::string name = wyx::script::StripDollars(written);
    key = "TALWYN$" + wyx::win::ToUpperAscii(name.empty() ? written : name) + "$TALWYN";
    if (!variableKeys_.emplace(key, entries_.size()).second)
      throw TranslationError("the variable " + (name.empty() ? written : name) + " is translated on an earlier line");
  }
  // One entry per slot; languages not given leave an entry untranslated, and appending keeps the
  // entries in the order of the files' lines.
  std::vector<Entry> added(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) added[i] = Entry{key, "", originals[i], {}};
  for (const auto& [language, texts] : line.texts) {
    const std::string& declared = Language(language);
    tooMany(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) added[i].translated[declared] = texts[i];
  }
  entries_.insert(entries_.end(), added.begin(), added.end());
}

// Each file holds one line per entry in the same order, so line n of the .mtx, Original, Map and
// every language file describe the same entry; the title names "<title>.mtx", hence no separators
// and not "." or "..". No translations give no files.
std::vector<std::pair<std::string, std::string>> Translations::SupportFiles(const std::string& title) const {
  std::vector<std::pair<std::string, std::string>> files;
  if (Empty()) return files;
  if (title.find_first_of("/\\") != std::string::npos || title == "." || title == "..")
    throw TranslationError("the title \"" + title + "\" names the key file of the translations and cannot hold \"/\" or \"\\\"");
  std::vector<std::string> keys, originals, owners;
  for (const Entry& e : entries_) {
    keys.push_back(e.key);
    originals.push_back(e.original);
    owners.push_back(e.owner);
  }
  files.emplace_back(title + ".mtx", Lines(keys));
  files.emplace_back("translations.Original", Lines(originals));
  files.emplace_back("translations.Map", Lines(owners));
  for (const std::string& language : languages_) {
    std::vector<std::string> texts;
    for (const Entry& e : entries_) {
      auto it = e.translated.find(language);
      // An untranslated script text keeps its own text; an untranslated dialog text is empty,
      // which leaves the designed text.
      texts.push_back(it != e.translated.end() ? it->second : e.original);
    }
    files.emplace_back("translations." + language, Lines(texts));
    // A shared block is written only for a language with messages, each text set at its block
    // line.
    if (auto m = messages_.find(language); m != messages_.end()) {
      wyx::script::TMessageTable table;
      for (const auto& [line, text] : m->second) *wyx::script::BlockEntry(table, line) = text;
      files.emplace_back("shared.translations." + language, wyx::script::WriteLanguageBlock(table));
    }
  }
  return files;
}

}  // namespace wyxpack
