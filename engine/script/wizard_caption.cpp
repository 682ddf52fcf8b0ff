// The engine's brand in the captions of its own boxes.
#include "engine/script/wizard_caption.h"

namespace wyx::script {

std::string BrandSuffix() { return std::string(" - ") + "Quorvane" + " Wizard"; }

std::string WizardCaption(std::string_view title, bool showTitleOnly) {
  if (showTitleOnly) return std::string(title);
  if (!title.empty()) return std::string(title) + BrandSuffix();
  return std::string("Quorvane") + " Wizard";
}

}  // namespace wyx::script
