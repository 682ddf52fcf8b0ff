// The shell's folder browser as the engine calls it, through the dialogs port (whose default is
// the UI services' folder browser: the Qt folder dialog, or the headless journal and its answer).
#pragma once

#include <string>

#include "engine/exec/run/ports.h"

namespace wyx::exec {

// Shows the browser with `title`, owned by `owner`. With a non-empty `root` the browse tree is
// rooted there: it opens there, and a folder outside it is not a choice. `path` is emptied first
// and receives the chosen folder (without a trailing "\" unless it is a drive root). True when
// the user chose a folder.
bool BrowseForFolder(DialogPort& dialogs, const std::string& title, const std::string& root, std::string& path,
                     ui::WindowHandle owner);

}  // namespace wyx::exec
