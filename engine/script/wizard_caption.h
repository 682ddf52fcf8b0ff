// The engine's brand in the captions of its own message boxes and dialogs.
#pragma once

#include <string>
#include <string_view>

namespace wyx::script {

// " - Quorvane Wizard".
std::string BrandSuffix();
// The caption of the engine's own message boxes.
std::string WizardCaption(std::string_view title, bool showTitleOnly);

}  // namespace wyx::script
