// The names script commands build or check: file names, the dialog files of the support folder
// and the source references ("<authoring file path>*<line number>") of script lines.
#pragma once

#include <string>
#include <string_view>

namespace wyx::support {

// The name after the last "\" or ":" holds none of \ / : * ? " < > |.
bool IsValidFileName(std::string_view text);
// supportDir (SUPPORTDIR, with its trailing backslash) + name + ".dfm".
std::string DialogFileName(std::string_view supportDir, std::string_view name);

// The file name, without folder and extension, of the part before the first "*"; "" without "*".
std::string SourceReferenceFile(std::string_view reference);
// The whole number after the first "*"; 0 without "*" or when it is not a number.
int SourceReferenceLine(std::string_view reference);

}  // namespace wyx::support
