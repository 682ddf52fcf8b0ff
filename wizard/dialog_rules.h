// Dialog rule files: lines "IF (Comp1.Prop1 OP Value1)  THEN  Comp2.Prop2 := Value2;" that
// read one published property of a dialog's control and, when the comparison holds, write
// another. Applied after every change of a control, after binding and at progress refreshes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/support/comma_text.h"
#include "platform/ui/model.h"

namespace wyx::wizard {

struct Rule {
  bool negated = false;  // " <> " anywhere in the line
  std::string comp1, prop1, value1, comp2, prop2, value2;
};

// Positional parse without validation; every cut is clamped to the line's length.
Rule ParseRule(std::string_view line);

// The text of a top-level published property of a component owned by the dialog (names
// without letter case); "" when no component or property matches.
std::string GetComponentProperty(const ui::Form& dialog, std::string_view component, std::string_view property);
// Writes it from its text when the text differs from the current one; nothing happens when
// nothing matches. A text the property cannot take raises ui::ConvertError.
void SetComponentProperty(ui::Form& dialog, std::string_view component, std::string_view property,
                          std::string_view text);
// A value "Comp.Prop" naming a component and property of the dialog becomes that property's
// current text; any other value stays as written.
std::string ResolveRuleValue(const ui::Form& dialog, std::string_view value);

// Applies every rule line once, in order, each seeing the effects of the ones before.
// `rules_text` is the dialog's RulesText (a comma text of the lines). A write whose events
// apply the rules again while a pass runs on the same dialog does not nest: it asks for one
// more pass after the current one. One application runs at most kMaxRulePasses passes, so
// contradicting rules end quickly, each write having run once per pass. Returns the number
// of passes run (0 for a call that only asked for one more). A write the property refuses
// ends the application with a ui::ConvertError naming the rule line, component and property.
int ApplyDialogRules(ui::Form& dialog, std::string_view rules_text);
inline constexpr int kMaxRulePasses = 16;

// The rule file beside a designer file (NAME.dfm.wyxf): 8-bit text in the setup's code page
// (as the designer file), lines ended by CR LF or a lone LF. Gives the RulesText; a file that
// cannot be read, a missing one too, raises std::runtime_error ("Cannot open file ...", naming
// it `shown`, its Windows path, when given).
std::string LoadRuleFile(const std::string& path, const std::string& shown = "");

}  // namespace wyx::wizard
