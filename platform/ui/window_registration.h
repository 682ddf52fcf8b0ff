// The engine's own forms in the machine's window list (platform/win/window_list.h) while their
// windows exist: from the first show to the form's end, with the form's class, caption and
// visibility, on top of the Z order at each show. A close sent through the list closes the form
// as its window's close button does.
#pragma once

#include <filesystem>

namespace wyx::ui {

class Form;

// Turns the registration on for this process's forms, in the window list of the WYX_ROOT
// `root_dir`. Off until called, so that tests of forms touch no machine.
void RegisterFormWindows(const std::filesystem::path& root_dir);

// The model's hooks (model.cpp): a form shown, hidden, its caption changed, the form gone.
// They never fail the form: a window list that cannot be written is left as it is.
void FormWindowShown(Form& form);
void FormWindowHidden(Form& form);
void FormWindowRetitled(Form& form);
void FormWindowGone(Form& form);

}  // namespace wyx::ui
