// The setup languages of a translated setup: the language choice before the first script line,
// the translation lists kept in step with LANGUAGE, the translation of script parameters and of
// dialog texts. The language form itself lies behind LanguageChooser, so the executor's layer
// never sees a window.
//
// Files in the support folder (text, one item a line, CR LF or LF; UTF-8, a file that is not
// UTF-8 is read in the script's code page):
//   <ProductTitle>.mtx          the keys: a script line's GUID (once per translatable parameter,
//                               on consecutive lines), "TALWYN$" NAME "$TALWYN" for a
//                               "Localization Variable" of NAME, or a control's name
//   translations.Original       the texts as they were when translated, parallel to the keys
//   translations.<Language>     the translated texts, parallel to the keys
//   translations.Map            the translation map: parallel to the keys, the name of the dialog
//                               (its designer file without folder, "Welcome.dfm") that a key
//                               belongs to, empty for a script text. A dialog's caption has the
//                               dialog's name as its key.
//   shared.translations.<Language>  the engine's messages in that language (a language file)
// A list shorter than the keys leaves the texts past its end untranslated.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/ports.h"
#include "engine/script/setup_script.h"

namespace wyx::exec {

// The language form: shows `names` with `selected` preselected and waits for the user. True
// with `selected` the chosen item for OK; false for Cancel (or the window closed).
class LanguageChooser {
 public:
  virtual ~LanguageChooser() = default;
  virtual bool ChooseLanguage(SetupRun& run, const std::vector<std::string>& names, std::size_t& selected) = 0;
};

// The lists of one loaded language.
struct TranslationLists {
  std::vector<std::string> keys;        // TranslationKeys
  std::vector<std::string> originals;   // OriginalTexts
  std::vector<std::string> translated;  // TranslatedTexts
  std::vector<std::string> owners;      // the translation map: dialog of each key, "" for script texts
  // Position of the first entry of a key (ignoring case); npos when none.
  std::size_t Find(std::string_view key) const;
  // The index of the first dialog entry of (dialog, component), both ignoring case; npos when none.
  std::size_t FindDialogText(std::string_view dialog, std::string_view component) const;
  void Index();

 private:
  script::NameIndex byKey_;
};

// The translation of parameter `index` (1 or 2) of the line keyed `key`, or `value` itself, by
// the LOCMODE rules (`mode`: "VARSONLY" translates only "TALWYN$...$TALWYN" keys, "NEWONLY" keeps
// a value that differs from its original). Every position is checked against the three lists.
std::string LocalizeFromLists(const TranslationLists& lists, const script::SetupScript& script,
                              std::string_view mode, std::string_view key, int index, const std::string& value);

// Whether a LANGUAGE value may name files of the support folder: no "/", "\", ".." or NUL.
bool IsSafeLanguageName(std::string_view language);

// The language names a support folder offers (the extensions of its "translations.*" files other
// than "Map" and "Original", none from a file whose name holds "shared"), in listing order; and
// whether `defaultLanguage` is among them (ignoring case). Empty without the ".mtx" file.
struct OfferedLanguages {
  std::vector<std::string> names;
  bool hasDefault = false;
};
OfferedLanguages FindSetupLanguages(SetupRun& run);

// The preselection of the language form: the item equal (ignoring case) to the user's Windows
// language, else to `defaultLanguage`, else the first.
std::size_t PreselectLanguage(const std::vector<std::string>& names, std::string_view userLanguage,
                              std::string_view defaultLanguage);

// The language port of wyxstub.
class SetupLanguages : public LanguagePort {
 public:
  // Without a chooser the preselected language is taken, as in a silent run.
  explicit SetupLanguages(std::shared_ptr<LanguageChooser> chooser = nullptr);

  bool LoadSetupLanguages(SetupRun& run) override;
  void ReloadTranslations(SetupRun& run) override;
  std::string LocalizeValue(std::string_view lineId, int index, const std::string& value) override;
  std::string LookupDialogTranslation(std::string_view dialog, std::string_view component) override;

  const TranslationLists& Lists() const { return lists_; }
  const std::string& LoadedLanguage() const { return loaded_; }

 private:
  // False, with its trace line and the lists as they were, when a list file cannot be read.
  bool Load(SetupRun& run, const std::string& language);
  // The script's #LOCMODE#, expanded again only when its compiler variables are not the ones the
  // last expansion read: every translatable parameter of every line asks for it.
  const std::string& LocalizationMode(const script::SetupScript& script);

  std::shared_ptr<LanguageChooser> chooser_;
  SetupRun* run_ = nullptr;
  std::string loaded_;  // the language whose lists are loaded; "ZILCH" before the first
  TranslationLists lists_;
  bool modeKnown_ = false;
  std::vector<std::string> modeFrom_;  // the compiler variables mode_ was expanded from
  std::string mode_;
};

}  // namespace wyx::exec
