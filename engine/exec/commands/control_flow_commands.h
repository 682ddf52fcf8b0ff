// The comparisons of "If" / "Else If" and the scans the executor uses to skip branches and walk
// wizard loops over the flat list of script lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/command_context.h"
#include "engine/script/setup_script.h"

namespace wyx::exec {

// Comparison of an If line: code "0".."6" between left and right (both already expanded).
// "5" (defined) is decided by the caller; here it, like any other unknown code, gives false.
// Raises ConversionError for a non-numeric version part before a "." with code "6".
bool CompareCondition(std::string_view left, std::string_view code, std::string_view right);
// Code "6": left is a higher version than right (up to four parts).
bool IsHigherVersion(std::string_view left, std::string_view right);
// The whole condition of the context's If / Else If line: translation, code "5", comparison,
// negation.
bool EvaluateIfCondition(CommandContext& context);

// What the scans need to know of a line, computed once per run.
enum class LineKind : std::uint8_t {
  Other,
  Passed,  // disabled or named "Ignore": invisible to every scan and never dispatched
  If,
  ElseIf,
  Else,
  End,
  WizardLoop,
  DisplayDialog,
};
std::vector<LineKind> ClassifyLines(const script::SetupScript& script);

// Scans over the classified lines. Results are line indexes; kNoLine when the scan ran past the
// last line. The two skip scans are remembered per start line, so a loop that skips the same
// branch again does not scan it again.
class FlowScanner {
 public:
  static constexpr std::ptrdiff_t kNoLine = -1;
  explicit FlowScanner(std::vector<LineKind> kinds);

  const std::vector<LineKind>& Kinds() const { return kinds_; }
  // The next line after `from` that is not Passed; kinds().size() when none.
  std::size_t NextRunnable(std::ptrdiff_t from) const;
  // False-branch skip from `from`: the first Else, Else If (depth 0) or the End that closes the
  // block.
  std::ptrdiff_t FalseBranchStop(std::size_t from);
  // To-End skip from `from`: the End that closes the block.
  std::ptrdiff_t BlockEnd(std::size_t from);
  // One wizard step from `from` in `direction` (+1 / -1) inside the loop that opens at loopLine
  // and closes at loopEnd: the next Display Dialog, else loopEnd (forwards) or loopLine
  // (backwards). Nested If / End lines are passed over, so they never end the loop.
  std::ptrdiff_t WizardStep(std::size_t from, int direction, std::size_t loopLine,
                            std::size_t loopEnd) const;

 private:
  std::ptrdiff_t Scan(std::size_t from, bool stopAtElse) const;
  std::vector<LineKind> kinds_;
  std::vector<std::int32_t> falseStop_, blockEnd_;  // -2: not scanned yet
};

}  // namespace wyx::exec
