// Dialog rule files: parsing, value resolution, property access by name, applying.
#include "wizard/dialog_rules.h"

#include <fstream>
#include <map>
#include <sstream>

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
  if (property.empty() || property.find('.') != std::string_view::npos) return std::nullopt;
  if (const ui::PropertyInfo* info = c.FindProperty(property)) {
    if (info->kind == ui::PropKind::Event || info->kind == ui::PropKind::Binary) return std::nullopt;
    return info->name;
  }
  for (const auto& n : c.PropertyNames())
    if (ui::EqualsNoCase(n, property)) return n;
  return std::nullopt;
}

std::map<const ui::Form*, int>& Depths() {
  static std::map<const ui::Form*, int> depths;
  return depths;
}

}  // namespace

Rule ParseRule(std::string_view line) {
  Rule r;
  std::string_view rest = line;
  rest.remove_prefix(std::min<std::size_t>(4, rest.size()));
  std::string_view op = " = ";
  if (rest.find(" <> ") != std::string_view::npos) {
    op = " <> ";
    r.negated = true;
  }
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
  if (c->GetProperty(*name).value_or("") == text) return;
  c->SetProperty(*name, text);
}

std::string ResolveRuleValue(const ui::Form& dialog, std::string_view value) {
  std::size_t dot = value.find('.');
  if (dot == std::string_view::npos) return std::string(value);
  const ui::Component* c = FindOwned(dialog, value.substr(0, dot));
  if (!c) return std::string(value);
  auto name = TopLevel(*c, value.substr(dot + 1));
  if (!name) return std::string(value);
  auto text = c->GetProperty(*name);
  return text ? *text : std::string(value);
}

void ApplyDialogRules(ui::Form& dialog, std::string_view rules_text) {
  auto& depth = Depths()[&dialog];
  if (depth >= kMaxNestedRulePasses) return;
  ++depth;
  struct Leave {
    const ui::Form* f;
    ~Leave() {
      auto it = Depths().find(f);
      if (it != Depths().end() && --it->second <= 0) Depths().erase(it);
    }
  } leave{&dialog};
  for (const auto& line : FromCommaText(rules_text)) {
    Rule r = ParseRule(line);
    std::string value1 = ResolveRuleValue(dialog, r.value1);
    std::string current = GetComponentProperty(dialog, r.comp1, r.prop1);
    if ((current == value1) != r.negated)
      SetComponentProperty(dialog, r.comp2, r.prop2, ResolveRuleValue(dialog, r.value2));
  }
}

std::string LoadRuleFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ToCommaText(lines);
}

}  // namespace wyx::wizard
