// Script validation: the passes over the lines and the per-command check table.
#include "engine/exec/run/compile_script.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/script/condition.h"
#include "engine/script/variable_manager.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using script::SetupScript;

using win::ToUpperAscii;

// Set Variable's first parameter may hold a variable name, then this marker, then a flag; the text
// before the marker is the name, and a flag of exactly "TRUE" makes Run define that name before
// the line pass.
constexpr std::string_view kPersistMarker = "$ZELK$ZELK$";

// The reserved names validation defines before looking at the lines, in this order.
constexpr const char* kReservedNames[] = {
    "ZELK_COMPRESSCACHE", "ZELK_DISABLEROLLBACK", "ZELK_DISABLEVISTARESTARTMANAGER", "IISHOST",
    "OVERRIDECACHE", "ZELKLOGO", "TIME", "DATE", "NEWINSTANCE", "SELECTED", "WINDOWHANDLE",
    "EXEDIR", "EXEFILE", "UNINSTALLLINK", "ENGINECACHE", "COPYWEBLOCK", "ABORT", "SILENT", "LOGGED",
    "CMDLINE", "REBOOTNOW", "SFXPATH", "SFXFILE", "LASTERROR", "PROGRESSMODE", "PROGRESSTEXT",
    "PROGRESS", "LICENSE", "USERNAME", "USERCOMPANY", "REBOOTCOMPUTER", "RUNAPP", "WIZARD",
    "VERSION", "TARGETDIR", "STARTMENU", "ADVERTISE", "ALLUSERS", "COMPLETE", "MINIMUM",
    "PERSONALIZED", "MODIFY", "REPAIR", "REMOVE", "DATADIR", "PRODUCTCODE", "REVISIONCODE",
    "ROOTDIR", "MAINTENANCE", "NEWLINE", "NEEDSUPGRADE", "TITLE", "COMPANY", "TEMPDIR",
    "SUPPORTDIR", "MSIFILE", "LANGUAGE", "ABORTONERROR", "ABORTEDONERROR", "SAVEDATA",
};

// What the check table does with a command.
enum class Check {
  // A command that is missing from the table maps here, and CheckLine accepts it without any
  // check.
  None,
  WebMediaBlock,
  // The DefineN values define the variable named by parameter N, upper-cased and empty, so later
  // lines may read it.
  Define1,
  Define2,
  Define3,
  Define4,
  Define2And3,
  Define3And4,
  Require2Define2,       // Is MSI Setup Installed
  Require4Define4,       // Find All Files
  Require1Define1,       // Check Disk Space
  DeleteFiles,
  InstallFiles,
  VariableDefined1,      // Convert Path, Convert Case, Extract Path, Replace String
  EvaluateExpression,
  // The DefineIfSetN values define parameter N's variable only when that parameter is not empty.
  DefineIfSet1,
  DefineIfSet2,
  DefineIfSet3,
  DefineIfSet5,
  DefineIfSet8,
  SetVariable,
  GoToLabel,
  Condition,             // If, Else If
  DisplayDialog,
};

// Looks the command up by its exact, case-sensitive name. The static table is built once, on the
// first call; a name not in it, such as "if", yields Check::None.
Check CheckOf(std::string_view name) {
  static const std::unordered_map<std::string_view, Check> table = {
      {"Web Media Block", Check::WebMediaBlock},
      {"Get Folder Location", Check::Define1},
      {"Get INI File Settings", Check::Define1},
      {"Check File Version", Check::Define1},
      {"Get System Settings", Check::Define1},
      {"Get OS or SP Level", Check::Define1},
      {"Read Registry", Check::Define1},
      {"Check Registry", Check::Define1},
      {"Does File/Folder Exist", Check::Define1},
      {"Localization Variable", Check::Define1},
      {"Get Temporary File", Check::Define1},
      {"Get IIS Property", Check::Define1},
      {"Get IIS Site List", Check::Define1},
      {"Mathematics", Check::Define4},
      {"Is MSI Setup Installed", Check::Require2Define2},
      {"Extract 7Zip Archive", Check::Define3},
      {"Run Light Mode Setup", Check::Define2},
      {"Get File Version", Check::Define2},
      {"Get Environment", Check::Define2},
      {"Get IIS Site Index", Check::Define2},
      {"Read from Text File", Check::Define2And3},
      {"Parse String", Check::Define3And4},
      {"Delete Files", Check::DeleteFiles},
      {"Install Files", Check::InstallFiles},
      {"Convert Path", Check::VariableDefined1},
      {"Convert Case", Check::VariableDefined1},
      {"Extract Path", Check::VariableDefined1},
      {"Replace String", Check::VariableDefined1},
      {"Evaluate Expression", Check::EvaluateExpression},
      {"Run Program", Check::DefineIfSet5},
      {"Run Program As", Check::DefineIfSet8},
      {"Set Variable", Check::SetVariable},
      {"GoTo Label", Check::GoToLabel},
      {"Find All Files", Check::Require4Define4},
      {"Check Disk Space", Check::Require1Define1},
      {"If", Check::Condition},
      {"Else If", Check::Condition},
      {"MessageBox", Check::DefineIfSet5},
      {"Check Service", Check::DefineIfSet3},
      {"Register Library", Check::DefineIfSet3},
      {"Check Process", Check::DefineIfSet2},
      {"Apply Changes", Check::DefineIfSet2},
      {"Get Component State", Check::DefineIfSet2},
      {"Get Component Space", Check::DefineIfSet2},
      {"Apply Patch", Check::DefineIfSet1},
      {"IIS Anonymous User", Check::DefineIfSet1},
      {"Display Dialog", Check::DisplayDialog},
  };
  auto it = table.find(name);
  return it == table.end() ? Check::None : it->second;
}

// Holds references to the script, the variable store and the caller's message, and writes to the
// last two. Run does all of the validation in one call.
class Validator {
 public:
  Validator(const SetupScript& s, script::TVariableManager& vars, std::string& message)
      : s_(s), vars_(vars), message_(message) {}

  // Runs four passes in a fixed order. Reserved names come first so lines can read them. Then
  // block balance, then labels, then persisted variables. The line pass goes last and in script
  // order, so a line passes only if an earlier line, a reserved name or a persisted Set Variable
  // defined what it reads.
  int Run(std::unordered_map<std::string, std::size_t>& labels) {
    labels.clear();
    vars_.Clear();
    // Every reserved name gets the compilation context, except PROGRESSMODE, which gets
    // "Initialization".
    for (const char* name : kReservedNames)
      script::DefineVariable(vars_, name, "",
                             std::string_view(name) == "PROGRESSMODE" ? "Initialization"
                                                                      : script::kCompilationContext);
    message_ = kCompileSuccess;

    const std::size_t n = s_.LineCount();
    // Block structure over the enabled lines.
    long depth = 0, openers = 0, closers = 0;
    // depth counts enabled If and Wizard Loop lines minus End lines. A Label fails whenever depth
    // is not zero, including after a surplus End. For example, "If, Label, End" fails at index 1.
    for (std::size_t i = 0; i < n; ++i) {
      if (s_.IsDisabled(i)) continue;
      const std::string& name = s_.CommandNames[i];
      if (name == "If" || name == "Wizard Loop") {
        ++depth;
        ++openers;
      } else if (name == "End") {
        --depth;
        ++closers;
      } else if (name == "Label" && depth != 0) {
        return Fail(i, kCompileLabelNested);
      }
    }
    // Only the totals are compared. For example, two If lines and one End give Insufficient END
    // statements, reported with no line.
    if (openers > closers) return Fail(kCompileNoLine, kCompileInsufficientEnd);
    if (closers > openers) return Fail(kCompileNoLine, kCompileTooManyEnd);

    // Labels over all lines, enabled or not.
    for (std::size_t i = 0; i < n; ++i) {
      if (s_.CommandNames[i] != "Label") continue;
      const std::string& label = s_.Parameter(i, 1);
      // Keys are upper-cased, so "Start" followed by "START" fails at the second line. The message
      // quotes the label as that line wrote it. Disabled Label lines count too.
      if (!labels.emplace(ToUpperAscii(label), i).second)
        return Fail(i, std::string(kCompileLabelRedefined) + label);
    }

    // Variables the state file remembers exist from the start.
    for (std::size_t i = 0; i < n; ++i) {
      if (s_.CommandNames[i] != "Set Variable") continue;
      std::string_view p1 = s_.Parameter(i, 1);
      auto at = p1.find(kPersistMarker);
      // The flag must be exactly "TRUE" after the marker. Any other line is left to the line pass,
      // which still defines its name at its own position.
      if (at == std::string_view::npos || p1.substr(at + kPersistMarker.size()) != "TRUE") continue;
      std::string name = ToUpperAscii(p1.substr(0, at));
      if (!vars_.Exists(name)) Define(name);
    }

    for (std::size_t i = 0; i < n; ++i) {
      if (s_.IsDisabled(i)) continue;
      // CheckLine returns -1 to go on; the first failure ends validation with its line.
      if (int r = CheckLine(i, labels); r != -1) return r;
    }
    return -1;
  }

 private:
  // Stores the message and returns the line index. An index at or beyond kCompileNoLine is
  // returned as kCompileNoLine, which keeps the int conversion in range.
  int Fail(std::size_t line, std::string message) {
    message_ = std::move(message);
    return line >= std::size_t(kCompileNoLine) ? kCompileNoLine : int(line);
  }
  // Parameters are addressed from 1, as every call in this file does.
  const std::string& P(std::size_t line, std::size_t k) const { return s_.Parameter(line, k); }
  // Every variable validation defines is upper-cased, empty, and in the compilation context.
  void Define(std::string_view name) {
    script::DefineVariable(vars_, ToUpperAscii(name), "", script::kCompilationContext);
  }
  void DefineParam(std::size_t line, std::size_t k) { Define(P(line, k)); }
  void DefineIfSet(std::size_t line, std::size_t k) {
    if (!P(line, k).empty()) DefineParam(line, k);
  }

  // Applies the table's check to one enabled line. It returns -1 when the line passes, else Fail's
  // result; several checks also define the variables the line writes.
  int CheckLine(std::size_t i, const std::unordered_map<std::string, std::size_t>& labels) {
    switch (CheckOf(s_.CommandNames[i])) {
      case Check::None:
        return -1;
      case Check::WebMediaBlock:
        // The name must be a legal file name. A download URL in parameter 2 is required only when
        // the name is not empty.
        if (!IsValidFileName(P(i, 1))) return Fail(i, kCompileWebMediaName);
        if (!P(i, 1).empty() && P(i, 2).empty()) return Fail(i, kCompileWebMediaUrl);
        return -1;
      case Check::Define1: DefineParam(i, 1); return -1;
      case Check::Define2: DefineParam(i, 2); return -1;
      case Check::Define3: DefineParam(i, 3); return -1;
      case Check::Define4: DefineParam(i, 4); return -1;
      case Check::Define2And3: DefineParam(i, 2); DefineParam(i, 3); return -1;
      case Check::Define3And4: DefineParam(i, 3); DefineParam(i, 4); return -1;
      case Check::Require2Define2:
        if (P(i, 2).empty()) return Fail(i, kCompileVariableRequired);
        DefineParam(i, 2);
        return -1;
      case Check::Require4Define4:
        if (P(i, 4).empty()) return Fail(i, kCompileVariableRequired);
        DefineParam(i, 4);
        return -1;
      case Check::Require1Define1:
        if (P(i, 1).empty()) return Fail(i, kCompileVariableRequired);
        DefineParam(i, 1);
        return -1;
      case Check::DeleteFiles:
        // Fails unless parameter 3 or parameter 4 reads as true under TextToBool.
        if (!script::TextToBool(P(i, 3)) && !script::TextToBool(P(i, 4)))
          return Fail(i, kCompileDeleteMode);
        return -1;
      case Check::InstallFiles:
        if (P(i, 3).empty()) return Fail(i, kCompileTargetFolder);
        return -1;
      case Check::VariableDefined1:
        // Parameter 1 must name a variable already known at this point in the script.
        if (!script::ReferencedVariableExists(vars_, P(i, 1), false))
          return Fail(i, std::string(kCompileVariableNotDefined) + P(i, 1));
        return -1;
      case Check::EvaluateExpression:
        // The result variable in parameter 2 is defined only after the expression is accepted.
        if (!script::IsValidExpression(P(i, 1))) return Fail(i, kCompileSyntaxError);
        DefineParam(i, 2);
        return -1;
      case Check::DefineIfSet1: DefineIfSet(i, 1); return -1;
      case Check::DefineIfSet2: DefineIfSet(i, 2); return -1;
      case Check::DefineIfSet3: DefineIfSet(i, 3); return -1;
      case Check::DefineIfSet5: DefineIfSet(i, 5); return -1;
      case Check::DefineIfSet8: DefineIfSet(i, 8); return -1;
      case Check::SetVariable: {
        std::string_view p1 = P(i, 1);
        auto at = p1.find(kPersistMarker);
        // Defines the name before the marker, or the whole parameter when there is no marker. For
        // example, "count" defines COUNT.
        Define(at == std::string_view::npos ? p1 : p1.substr(0, at));
        return -1;
      }
      case Check::GoToLabel:
        // Upper-casing makes the lookup case-insensitive, and labels holds Label lines whether
        // enabled or not.
        if (!labels.count(ToUpperAscii(P(i, 1)))) return Fail(i, std::string(kCompileLabelUndefined) + P(i, 1));
        return -1;
      case Check::Condition: {
        // Parameter 1 is required, and it is checked with the false flag while parameter 3 uses
        // true. When both fail, the message names parameter 3, because it is assigned last.
        if (P(i, 1).empty()) return Fail(i, kCompileVariableRequired);
        const std::string* missing = nullptr;
        if (!script::ReferencedVariableExists(vars_, P(i, 1), false)) missing = &P(i, 1);
        if (!script::ReferencedVariableExists(vars_, P(i, 3), true)) missing = &P(i, 3);
        if (missing) return Fail(i, std::string(kCompileVariableNotDefined) + *missing);
        return -1;
      }
      case Check::DisplayDialog:
        // Parameter 4 is checked only when it is set. Parameter 2 is defined only after both
        // checks pass.
        if (P(i, 1).empty()) return Fail(i, kCompileDialogName);
        if (!P(i, 4).empty() && !script::ReferencedVariableExists(vars_, P(i, 4), false))
          return Fail(i, std::string(kCompileVariableNotDefined) + P(i, 4));
        DefineIfSet(i, 2);
        return -1;
    }
    // Reached only by an enumerator value the switch does not list.
    return -1;
  }

  const SetupScript& s_;
  script::TVariableManager& vars_;
  std::string& message_;
};

}  // namespace

// Without a labels pointer, the label map goes to a local that is discarded on return.
int CompileScript(const script::SetupScript& script, script::TVariableManager& vars, std::string& message,
                  std::unordered_map<std::string, std::size_t>* labels) {
  std::unordered_map<std::string, std::size_t> local;
  Validator v(script, vars, message);
  return v.Run(labels ? *labels : local);
}

std::size_t CompileFailureLine(const script::SetupScript& script, int result) {
  const std::size_t n = script.LineCount();
  // -1 (success) and every other negative give n. A line result is clamped to n; for example, 7 in
  // a five-line script gives 5.
  if (result != kCompileNoLine) return result < 0 ? n : std::min(std::size_t(result), n);
  // The same count as the validation's block pass: openers waiting for their End, in order.
  std::vector<std::size_t> open;
  // Keeps a stack of enabled openers; each End closes the most recent one, and an End with nothing
  // open is ignored.
  for (std::size_t i = 0; i < n; ++i) {
    if (script.IsDisabled(i)) continue;
    const std::string& name = script.CommandNames[i];
    if (name == "If" || name == "Wizard Loop") open.push_back(i);
    else if (name == "End" && !open.empty()) open.pop_back();
  }
  // The earliest opener left unclosed. For example, If(0), If(1), End(2) leaves [0], so the result
  // is 0.
  if (!open.empty()) return open.front();
  // No opener is left open: the last line, or 0 when the script has no lines.
  return n == 0 ? 0 : n - 1;
}

std::string ScriptLineText(const script::SetupScript& script, std::size_t line) {
  // An index past the script gives an empty text.
  if (line >= script.LineCount()) return {};
  std::string text = script.CommandNames[line];
  // Adds each parameter from 1 to ParameterCount as a space and then the value in double quotes,
  // with no escaping. For example, Set Variable "X" "1".
  for (std::size_t k = 1; k <= script.ParameterCount(line); ++k) text += " \"" + script.Parameter(line, k) + "\"";
  return text;
}

}  // namespace wyx::exec
