// The LaunchCondition table: conditions the machine must meet before a call changes anything,
// an install's or a removal's (a package that allows its removal anywhere says "Installed OR
// ..."); the first one that does not hold ends the call with its description (1603).
#include "platform/msi/actions/action.h"
#include "platform/msi/call/steps.h"

namespace wyx::msi::detail {

void CheckLaunchConditions(Session& s) {
  auto rows = s.Rows("SELECT `Condition`, `Description` FROM `LaunchCondition`");
  if (rows.empty()) return;
  s.messages.ActionStart("LaunchConditions", "Evaluating launch conditions");
  auto ctx = s.Context();
  for (auto& row : rows) {
    if (row.size() != 2) continue;
    int r = EvaluateCondition(row[0], ctx);
    if (r == MSICONDITION_TRUE || r == MSICONDITION_NONE) continue;
    std::string text = FormatText(row[1], ctx);
    if (r == MSICONDITION_ERROR) text = "The launch condition '" + row[0] + "' does not parse. " + text;
    throw Failure{ERROR_INSTALL_FAILURE, text};
  }
}

namespace {

class LaunchConditionAction : public Action {
 public:
  // Costing comes before any change, so a false condition leaves the machine as it was. A
  // removal asks them itself before it begins (installer_call.cpp).
  uint64_t Plan(Session& s) override {
    CheckLaunchConditions(s);
    return 0;
  }
  void Install(Session&) override {}
};

}  // namespace

std::unique_ptr<Action> NewLaunchConditionAction() { return std::make_unique<LaunchConditionAction>(); }

}  // namespace wyx::msi::detail
