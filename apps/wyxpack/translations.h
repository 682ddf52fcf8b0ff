// wyxpack's translations: the languages, script-line, dialog and engine-message translations of
// a script source, and the support-folder files the engine reads them from.
//
// Grammar (additions to the source grammar of main.cpp; see examples/sample/SCRIPT-FORMAT.md):
//   header directives:
//     "language" blanks value EOL                                  a language of the setup
//     "dialog-text" blanks lang blanks dialog blanks component blanks quoted EOL
//     "message" blanks lang blanks number blanks quoted EOL         an engine message, by block line
//   below a script line (after its continuations):
//     blanks "translate" blanks lang { blanks quoted } EOL          its translatable parameters
//     blanks "original" { blanks quoted } EOL                       the texts those translate
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wyxpack {

struct TranslationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The "translate" and "original" lines below one script line.
struct LineTranslations {
  std::vector<std::pair<std::string, std::vector<std::string>>> texts;  // language, texts in order
  std::optional<std::vector<std::string>> original;
  bool Empty() const { return texts.empty() && !original; }
};

// The parameters of a command that the engine translates, in the order of their translation
// indexes (numbered from 1); empty for a command that translates none.
std::vector<std::size_t> TranslatableParameters(const std::string& command);

class Translations {
 public:
  // A header directive ("language", "dialog-text", "message"), its words as written; false when
  // the keyword is none of them. Raises TranslationError for a bad one.
  bool Directive(const std::vector<std::string>& words);
  // A "translate" (words: language, texts) or "original" (words: texts) line of a script line.
  static void AddLineText(LineTranslations& line, bool original, std::vector<std::string> words);
  // Once the line's GUID is known: its entries in the key file. Raises TranslationError for a
  // command without translatable parameters, too many texts or an undeclared language.
  void AddScriptLine(const std::string& command, const std::string& id, const std::vector<std::string>& params,
                     const LineTranslations& line);

  bool Empty() const { return languages_.empty(); }
  // The support-folder files (name, UTF-8 content with CR LF): "<title>.mtx",
  // "translations.Original", "translations.Map", "translations.<Language>" for each language and
  // "shared.translations.<Language>" for each language with engine messages.
  std::vector<std::pair<std::string, std::string>> SupportFiles(const std::string& title) const;

 private:
  struct Entry {
    std::string key, owner, original;
    std::map<std::string, std::string> translated;  // by language as declared
  };
  const std::string& Language(const std::string& name) const;  // the declared spelling

  std::vector<std::string> languages_;
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t> variableKeys_;  // "TALWYN$" keys already written
  std::map<std::string, std::map<int, std::string>> messages_;  // language -> block line -> text
};

}  // namespace wyxpack
