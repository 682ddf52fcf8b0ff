// The language form TSetLanguage: a drop-down list of the setup's languages with OK and Cancel,
// on the form model (the headless journal shows it as a FORM line, Qt as a window). The
// executor's language layer fills the list and reads the choice through LanguageChooser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/exec/run/setup_languages.h"
#include "platform/ui/model.h"

namespace wyx::wizard {

// The form as created, before it is shown: Image1 (Windows XP and later) or Image2 visible by
// the Windows version `major`.`minor`; its texts are taken from the message table when shown.
std::unique_ptr<ui::Form> CreateLanguageForm(int major, int minor);

// Fills LangCombo with `names`, selects `selected`, shows the form modal and answers the
// choice: true with `selected` set for OK, false for Cancel, Escape or the close button.
bool RunLanguageForm(ui::Form& form, const std::vector<std::string>& names, std::size_t& selected);

class LanguageForm : public exec::LanguageChooser {
 public:
  bool ChooseLanguage(exec::SetupRun& run, const std::vector<std::string>& names, std::size_t& selected) override;
};

}  // namespace wyx::wizard
