// Script validation before a run: block balance, labels, required parameters and the variables
// a line reads, checked against what the lines before it define.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"
#include "engine/support/script_names.h"

namespace wyx::exec {

// The result of CompileScript for the two END-count errors, which name no line.
inline constexpr int kCompileNoLine = 2147483644;

// Messages of the validation.
inline constexpr const char* kCompileSuccess = "Script compiled successfully";
inline constexpr const char* kCompileLabelNested = "LABEL statements cannot be nested inside loops/conditionals";
inline constexpr const char* kCompileInsufficientEnd = "Insufficient END statements";
inline constexpr const char* kCompileTooManyEnd = "Too many END statements";
inline constexpr const char* kCompileLabelRedefined = "LABEL re-defined: ";
inline constexpr const char* kCompileWebMediaName = "Web Media Block name must be a legal file name";
inline constexpr const char* kCompileWebMediaUrl = "Web Media Block must have at least one download URL";
inline constexpr const char* kCompileVariableRequired = "Variable required";
inline constexpr const char* kCompileDeleteMode = "At least one delete mode must be selected";
inline constexpr const char* kCompileTargetFolder =
    "A target folder must be specified for files that are being installed.\r"
    "The value $TARGETDIR$ represents the destination folder chosen by the user.";
inline constexpr const char* kCompileVariableNotDefined = "Variable not defined: ";
inline constexpr const char* kCompileSyntaxError =
    "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the "
    "correct syntax.";
inline constexpr const char* kCompileLabelUndefined = "LABEL undefined: ";
inline constexpr const char* kCompileDialogName = "Dialog name not specified";

// Checks the whole script. Returns -1 when it is valid, else the zero-based index of the first
// failing line (kCompileNoLine for the END-count errors); `message` is set in both cases.
// Removes every variable of `vars` and leaves behind, defined empty, the reserved names and the
// variables the script's lines write (the executor clears them again). When `labels` is given it
// receives the upper-case label names, each with the index of its Label line.
int CompileScript(const script::SetupScript& script, script::TVariableManager& vars, std::string& message,
                  std::unordered_map<std::string, std::size_t>* labels = nullptr);

// The line a failure of CompileScript is about, for an author: the failing line itself, and for
// the END-count errors (kCompileNoLine) the first enabled If or Wizard Loop no End closes
// ("Insufficient END statements"), else the last line ("Too many END statements" names no
// opener). LineCount() for a script of no lines.
std::size_t CompileFailureLine(const script::SetupScript& script, int result);

// A line as an author reads it: the command name and each parameter in double quotes.
std::string ScriptLineText(const script::SetupScript& script, std::size_t line);

// The file-name part of a text (after its last "\" or ":") holds none of \ / : * ? " < > |.
using support::IsValidFileName;

}  // namespace wyx::exec
