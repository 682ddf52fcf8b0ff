// Dialog rule files: parsing, value resolution, property access by name, applying.
#include "wizard/dialog_rules.h"

#include <map>

#include "platform/ui/dfm.h"
#include "platform/win/text.h"
#include "platform/win/files.h"

namespace wyx::wizard {

namespace {

// The text before the first `sep`, removed from `rest` together with `sep`. A missing
// separator gives an empty part and removes as many characters as the separator is long,
// never more than are left.
std::string Cut(std::string_view& rest, std::string_view sep) {
  std::size_t pos = rest.find(sep);
  if (pos == std::string_view::npos) {
    rest.remove_prefix(std::min(sep.size(), rest.size()));
    return {};
  }
  std::string part(rest.substr(0, pos));
  rest.remove_prefix(pos + sep.size());
  return part;
}

const ui::Component* FindOwned(const ui::Form& dialog, std::string_view name) {
  return dialog.FindComponent(name);  // owned components only; the form is not among them
}

// The property's real name when it is a top-level published one (events are not properties).
std::optional<std::string> TopLevel(const ui::Component& c, std::string_view property) {
  // An empty name or a dotted path to a nested property gives nothing, so only the component's own
  // top-level properties can be reached.
  if (property.empty() || property.find('.') != std::string_view::npos) return std::nullopt;
  if (const ui::PropertyInfo* info = c.FindProperty(property)) {
    if (info->kind == ui::PropKind::Event || info->kind == ui::PropKind::Binary) return std::nullopt;
    return info->name;
  }
  // When no property info is found, a case-insensitive search of the property names returns the
  // name as the component spells it.
  for (const auto& n : c.PropertyNames())
    if (ui::EqualsNoCase(n, property)) return n;
  return std::nullopt;
}

// An application under way on a dialog, and whether a write asked for one more pass.
struct Application {
  bool again = false;
  std::string rules_text;  // the latest asked for
};

// Holds one entry per dialog whose rules are being applied. Entries are shared by every call and
// erased when the outermost call returns.
std::map<const ui::Form*, Application>& Running() {
  static std::map<const ui::Form*, Application> running;
  return running;
}

void ApplyOnce(ui::Form& dialog, const std::string& rules_text) {
  int number = 0;
  // Each comma-text line is one rule. Lines are numbered from 1 for the error text.
  for (const auto& line : support::SplitCommaText(rules_text)) {
    ++number;
    Rule r = ParseRule(line);
    std::string value1 = ResolveRuleValue(dialog, r.value1);
    std::string current = GetComponentProperty(dialog, r.comp1, r.prop1);
    // A rule fires when the match result differs from `negated`. With " = ", current "1" and
    // value1 "1" give (true == false), which is false, so the line is not skipped and the rule is
    // applied.
    if ((current == value1) == r.negated) continue;
    std::string value2 = ResolveRuleValue(dialog, r.value2);
    // Only a conversion failure is rethrown, with the line number, target and value added. Other
    // exceptions pass through unchanged.
    try {
      SetComponentProperty(dialog, r.comp2, r.prop2, value2);
    } catch (const ui::ConvertError& e) {
      throw ui::ConvertError("rule line " + std::to_string(number) + " (" + r.comp2 + "." + r.prop2 + " := " +
                             value2 + "): " + e.what());
    }
  }
}

}  // namespace

Rule ParseRule(std::string_view line) {
  Rule r;
  std::string_view rest = line;
  // The first four characters are dropped without being checked.
  rest.remove_prefix(std::min<std::size_t>(4, rest.size()));
  std::string_view op = " = ";
  // " <> " found anywhere in the rest, even inside a value, makes the whole rule negated.
  if (rest.find(" <> ") != std::string_view::npos) {
    op = " <> ";
    r.negated = true;
  }
  // Example: rest "Edit1.Text = yes)  THEN  Btn.Enabled := True;" gives comp1 "Edit1", prop1
  // "Text", value1 "yes", comp2 "Btn", prop2 "Enabled" and value2 "True". Without a ';' value2 is
  // empty.
  r.comp1 = Cut(rest, ".");
  r.prop1 = Cut(rest, op);
  r.value1 = Cut(rest, ")  THEN  ");
  r.comp2 = Cut(rest, ".");
  r.prop2 = Cut(rest, " := ");
  std::size_t end = rest.find(';');
  r.value2 = end == std::string_view::npos ? std::string() : std::string(rest.substr(0, end));
  return r;
}

std::string GetComponentProperty(const ui::Form& dialog, std::string_view component, std::string_view property) {
  const ui::Component* c = FindOwned(dialog, component);
  // A missing component or unreachable property reads as "", so a rule compared with an empty
  // value matches it.
  if (!c) return {};
  auto name = TopLevel(*c, property);
  if (!name) return {};
  return c->GetProperty(*name).value_or("");
}

void SetComponentProperty(ui::Form& dialog, std::string_view component, std::string_view property,
                          std::string_view text) {
  ui::Component* c = dialog.FindComponent(component);
  if (!c) return;
  auto name = TopLevel(*c, property);
  if (!name) return;
  // An equal value is not written again.
  if (c->GetProperty(*name).value_or("") == text) return;
  c->SetProperty(*name, text);
}

std::string ResolveRuleValue(const ui::Form& dialog, std::string_view value) {
  std::size_t dot = value.find('.');
  // Anything that does not resolve stays literal. For example, "1.5" has a dot but stays "1.5"
  // unless a component named "1" exists with a readable property "5".
  if (dot == std::string_view::npos) return std::string(value);
  const ui::Component* c = FindOwned(dialog, value.substr(0, dot));
  if (!c) return std::string(value);
  auto name = TopLevel(*c, value.substr(dot + 1));
  if (!name) return std::string(value);
  auto text = c->GetProperty(*name);
  return text ? *text : std::string(value);
}

int ApplyDialogRules(ui::Form& dialog, std::string_view rules_text) {
  auto& running = Running();
  // A call for a dialog that is already being applied to only stores the newest rules and asks for
  // another pass. It returns 0, and the outer call runs those rules.
  if (auto it = running.find(&dialog); it != running.end()) {
    it->second.again = true;
    it->second.rules_text = std::string(rules_text);
    return 0;
  }
  running[&dialog].rules_text = std::string(rules_text);
  // Erases the entry on every exit, including a ConvertError from ApplyOnce, so that a later call
  // is not treated as nested.
  struct Leave {
    const ui::Form* f;
    ~Leave() { Running().erase(f); }
  } leave{&dialog};
  int passes = 0;
  do {
    Application& app = running[&dialog];
    app.again = false;
    // The text is copied before applying, because a nested call may replace rules_text during the
    // pass.
    std::string text = app.rules_text;
    ApplyOnce(dialog, text);
    ++passes;
  } while (running[&dialog].again && passes < kMaxRulePasses);
  return passes;
}

std::string LoadRuleFile(const std::string& path, const std::string& shown) {
  // The limit is 64 << 20 = 67,108,864 bytes.
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::string bytes;
  if (const int err = win::ReadRegularFile(path, kLimit, bytes))
    throw std::runtime_error("Cannot open file \"" + (shown.empty() ? path : shown) + "\". " +
                             win::ReadFailureText(err, kLimit));
  std::string text = ui::DesignerTextToUtf8(bytes);
  // The decoded lines are joined into comma text, the form that ApplyOnce splits again.
  return support::JoinCommaText(win::SplitLines(text));
}

}  // namespace wyx::wizard
