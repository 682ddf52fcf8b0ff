// Host paths inside a text a user reads, turned into the Windows paths the user knows
// ("$WYX_ROOT/drive_c/Users/x/dlg.dfm" becomes "C:\Users\x\dlg.dfm").
#pragma once

#include <string>
#include <string_view>

#include "platform/win/paths.h"

namespace wyx::win {

// `text` with every path that lies under a mapped drive's folder (Z:, the host's own root,
// excepted: an address's "/" stays as it is) written as its Windows path. A path runs from the
// drive folder to the first quote, colon, semicolon, comma, bracket, control character, blank
// before a "/" or the text's end; blanks and dots that end it belong to the sentence.
std::string WindowsPathsInText(const FileSystem& files, std::string_view text);

}  // namespace wyx::win
