// Labels, If blocks and wizard loops: the condition comparisons, the scans, and the handlers of
// "If", "Else If", "Else", "End", "Wizard Loop" and "GoTo Label".
#include "engine/exec/commands/control_flow_commands.h"

#include <array>

#include "engine/exec/run/command_registry.h"
#include "engine/script/variable_manager.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using win::ContainsNoCase;
using win::EqualsNoCase;

// Byte order, a prefix before the longer text.
bool GreaterBytes(std::string_view a, std::string_view b) {
  // Compares as unsigned bytes. "B" (0x42) is not greater than "a" (0x61); "ab" vs "a" is true,
  // because with an equal prefix the longer text wins.
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

// One part of a version text: the number before the first "." (the text loses it and the dot),
// or, for the last part, its number or 0.
std::int32_t TakeVersionPart(std::string_view& text) {
  if (text.empty()) return 0;
  auto dot = text.find('.');
  // Only the last part tolerates non-numbers (giving 0). An earlier part goes through ParseNumber,
  // so "1.x" reads as 1.0, while "x.1" throws ConversionError.
  if (dot == std::string_view::npos) {
    auto n = win::TryParseInt32(text);
    text = {};
    return n ? *n : 0;
  }
  std::string_view part = text.substr(0, dot);
  text.remove_prefix(dot + 1);
  return ParseNumber(part);
}

}  // namespace

bool IsHigherVersion(std::string_view left, std::string_view right) {
  for (int i = 0; i < 4; ++i) {
    std::int32_t a = TakeVersionPart(left);
    std::int32_t b = TakeVersionPart(right);
    if (a != b) return a > b;
  }
  return false;
}

bool CompareCondition(std::string_view left, std::string_view code, std::string_view right) {
  // An empty code, a longer one, or any character outside '0'..'6' gives false.
  if (code.size() != 1 || code[0] < '0' || code[0] > '6') return false;
  const char c = code[0];
  if (c == '5') return false;
  if (c == '6') return IsHigherVersion(left, right);
  // When both sides parse as integers, the comparison is numeric, and codes 1, 3 and 4 all become
  // equality. So "10" with code 2 and "9" is true here, though byte order would say false.
  auto a = win::TryParseInt32(left), b = win::TryParseInt32(right);
  if (a && b) {
    switch (c) {
      case '0': case '1': case '3': case '4': return *a == *b;
      case '2': return *a > *b;
      default: return false;
    }
  }
  switch (c) {
    case '0': return left == right;
    // An empty right side counts as contained in any left side.
    case '1': return right.empty() || left.find(right) != std::string_view::npos;
    case '2': return GreaterBytes(left, right);
    case '3': return ContainsNoCase(left, right);
    case '4': return EqualsNoCase(left, right);
    default: return false;
  }
}

bool EvaluateIfCondition(CommandContext& c) {
  LanguagePort& lang = *c.Port().language;
  // Parameter 1 is translated for this line id before use, and the same is done for parameter 3
  // below.
  const std::string p1 = lang.LocalizeValue(c.LineId(), 1, c.Raw(1));
  const std::string& code = c.Raw(2);
  bool result;
  if (code == "5") {
    std::string name = script::StripDollars(p1);
    // Code 5 tests only whether the variable named by p1 exists, in dollar or bare form, and
    // expands nothing.
    result = c.Variables().Exists(name.empty() ? std::string_view(p1) : std::string_view(name));
  } else {
    const std::string p3 = lang.LocalizeValue(c.LineId(), 2, c.Raw(3));
    const std::string left = script::GetExpandedVariable(c.Variables(), p1);
    const std::string right = c.Variables().Expand(p3);
    result = CompareCondition(left, code, right);
  }
  // Parameter 4 negates every code, including 5.
  if (c.Truth(4)) result = !result;
  return result;
}

std::vector<LineKind> ClassifyLines(const script::SetupScript& s) {
  std::vector<LineKind> kinds(s.LineCount(), LineKind::Other);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string& n = s.CommandNames[i];
    // Disabled and Ignore lines are tested first, so a disabled If becomes Passed and opens no
    // level in any scan.
    if (s.IsDisabled(i) || n == "Ignore") kinds[i] = LineKind::Passed;
    else if (n == "If") kinds[i] = LineKind::If;
    else if (n == "Else If") kinds[i] = LineKind::ElseIf;
    else if (n == "Else") kinds[i] = LineKind::Else;
    else if (n == "End") kinds[i] = LineKind::End;
    else if (n == "Wizard Loop") kinds[i] = LineKind::WizardLoop;
    else if (n == "Display Dialog") kinds[i] = LineKind::DisplayDialog;
  }
  return kinds;
}

FlowScanner::FlowScanner(std::vector<LineKind> kinds)
    : kinds_(std::move(kinds)), falseStop_(kinds_.size(), -2), blockEnd_(kinds_.size(), -2) {}

std::size_t FlowScanner::NextRunnable(std::ptrdiff_t from) const {
  std::size_t i = std::size_t(from + 1);
  while (i < kinds_.size() && kinds_[i] == LineKind::Passed) ++i;
  return i;
}

std::ptrdiff_t FlowScanner::Scan(std::size_t from, bool stopAtElse) const {
  // Every If and Wizard Loop opens a level that its own End closes, so an If inside a wizard loop
  // never ends the loop: kept so on purpose, as the nesting a script author sees.
  long depth = 0;
  // The scan starts after the opening line itself, so that line never counts toward the depth.
  for (std::size_t i = from + 1; i < kinds_.size(); ++i) {
    switch (kinds_[i]) {
      case LineKind::If:
      case LineKind::WizardLoop:
        ++depth;
        break;
      case LineKind::End:
        if (depth == 0) return std::ptrdiff_t(i);
        --depth;
        break;
      case LineKind::Else:
      case LineKind::ElseIf:
        // Else and Else If stop only the false-branch scan, and only at depth 0; those of nested
        // blocks are passed over.
        if (stopAtElse && depth == 0) return std::ptrdiff_t(i);
        break;
      default:
        break;
    }
  }
  return kNoLine;
}

std::ptrdiff_t FlowScanner::FalseBranchStop(std::size_t from) {
  if (from >= kinds_.size()) return kNoLine;
  if (falseStop_[from] == -2) falseStop_[from] = std::int32_t(Scan(from, true));
  return falseStop_[from];
}

std::ptrdiff_t FlowScanner::BlockEnd(std::size_t from) {
  if (from >= kinds_.size()) return kNoLine;
  if (blockEnd_[from] == -2) blockEnd_[from] = std::int32_t(Scan(from, false));
  return blockEnd_[from];
}

std::ptrdiff_t FlowScanner::WizardStep(std::size_t from, int direction, std::size_t loopLine,
                                       std::size_t loopEnd) const {
  if (direction > 0) {
    for (std::size_t i = from + 1; i < kinds_.size(); ++i) {
      // Going forwards, reaching loopEnd ends the step before the line's kind is looked at.
      if (i == loopEnd) return std::ptrdiff_t(i);
      if (kinds_[i] == LineKind::DisplayDialog) return std::ptrdiff_t(i);
    }
    return kNoLine;
  }
  // This walks from from-1 down to 0; the i-- > 0 form avoids wrapping the unsigned index below
  // zero.
  for (std::size_t i = from; i-- > 0;) {
    if (i == loopLine) return std::ptrdiff_t(i);
    if (kinds_[i] == LineKind::DisplayDialog) return std::ptrdiff_t(i);
  }
  return kNoLine;
}

namespace {

void If(CommandContext& c) {
  ControlFlowState& f = c.Run().flow;
  bool taken = EvaluateIfCondition(c);
  // The line is pushed whether or not the condition holds, so each If's End has an entry to pop.
  f.openBlocks.push_back(c.Line());
  if (!taken) f.skip = ControlFlowState::Skip::FalseBranch;
}

void ElseIf(CommandContext& c) {
  ControlFlowState& f = c.Run().flow;
  // Arriving here by a false-branch skip means no earlier branch ran, so this condition is tested.
  // Arriving otherwise means a branch just finished, so everything up to End is skipped.
  if (!f.arrivedBySkip) {
    f.skip = ControlFlowState::Skip::ToEnd;  // the branch that ran is over
    return;
  }
  if (!EvaluateIfCondition(c)) f.skip = ControlFlowState::Skip::FalseBranch;
}

void Else(CommandContext& c) {
  ControlFlowState& f = c.Run().flow;
  // Else runs its branch only when reached by a skip; after a branch that ran, it skips to End.
  if (!f.arrivedBySkip) f.skip = ControlFlowState::Skip::ToEnd;
}

void End(CommandContext& c) {
  ControlFlowState& f = c.Run().flow;
  // While leftWizard is set, this End clears it and leaves the open If blocks untouched.
  if (f.leftWizard) {
    f.leftWizard = false;
    return;
  }
  if (!f.openBlocks.empty()) f.openBlocks.pop_back();
}

void WizardLoop(CommandContext& c) {
  ControlFlowState& f = c.Run().flow;
  f.wizardMode = true;
  f.wizardDirection = 1;
  f.wizardLoopLine = std::ptrdiff_t(c.Line());
  // -1 means the loop's End is not known yet; direction 1 starts the walk forwards.
  f.wizardLoopEnd = -1;
}

// The label is parameter 1 as written, with no variable expansion.
void GoToLabel(CommandContext& c) { c.GoTo(c.Raw(1)); }

}  // namespace

void RegisterControlFlowCommands(CommandRegistry& r) {
  r.Register("If", If);
  r.Register("Else If", ElseIf);
  r.Register("Else", Else);
  r.Register("End", End);
  r.Register("Wizard Loop", WizardLoop);
  r.Register("GoTo Label", GoToLabel);
}

}  // namespace wyx::exec
