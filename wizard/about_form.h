// The about sequence of the wizard: the "Quorvane Wizard" information box, then the about form
// TVelmar, shown modally, with the taskbar's progress paused meanwhile. The dialogs' window menu
// and the taskbar's thumbnail button both run it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/model.h"

namespace wyx::wizard {

struct DialogSession;

// The window-menu item and its text.
inline constexpr int kAboutCommand = 1025;
inline constexpr const char* kAboutMenuText = "About Quorvane Wizard...";
// The information box: its caption, and its text, which begins with the caption.
inline constexpr const char* kAboutCaption = "Quorvane Wizard";
std::string AboutText();

// The about form, built from its own designer text (an OK button ends it).
std::unique_ptr<ui::Form> CreateAboutForm();
// The box owned by `owner`, then the form; the progress pause ends however they end.
void RunAboutSequence(DialogSession& session, ui::WindowHandle owner);

}  // namespace wyx::wizard
