// The dialog form's window behaviour beyond its controls: its window menu and system commands,
// the links of its HTML pages and their timed refreshes.
#pragma once

#include <optional>
#include <string>

namespace wyx::wizard {

// A file address of a page made a path: %XX escapes decoded (up to a pair that is no
// hexadecimal number); when the text holds "/", the first "file:///" (else "file://") goes,
// "|" becomes ":" and "/" becomes "\". Nothing when the result holds NUL or another control
// character (such a name opens nothing a page could mean).
std::optional<std::string> DecodeFileUrl(std::string text);

}  // namespace wyx::wizard
