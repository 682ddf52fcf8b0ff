// The script commands of the component model: define, delete, hide, lock, select and size
// components, and read their state and space.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/components.h"
#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// Parameter 1 as every component command reads it: the line's first translatable text, then
// expanded.
std::string ComponentName(CommandContext& c) {
  return c.Translated(1, 1);
}

void GetComponentSpace(CommandContext& c) {
  std::string name = ComponentName(c);
  const ComponentModel& m = c.Setup().components;
  int64_t bytes = name.empty() ? m.SpaceRequired() : m.ComponentSize(name);
  c.SetResult(2, std::to_string(bytes), false);
}

void GetComponentState(CommandContext& c) {
  c.SetResult(2, script::BoolToText(c.Setup().components.IsComponentSelected(ComponentName(c))), false);
}

void SetComponentState(CommandContext& c) { c.Setup().components.SetComponentState(ComponentName(c), c.Truth(2)); }

void SetComponentSpace(CommandContext& c) {
  std::string name = ComponentName(c);
  if (auto size = win::TryParseInt64(c.Expanded(2))) c.Setup().components.SetComponentSpace(name, *size);
}

void SetComponentChoice(CommandContext& c) { c.Setup().components.SetComponentChoice(ComponentName(c), c.Truth(2)); }

void SetComponentVisibility(CommandContext& c) {
  c.Setup().components.SetComponentVisibility(ComponentName(c), c.Truth(2));
}

void DeleteComponent(CommandContext& c) { c.Setup().components.DeleteComponent(ComponentName(c)); }

void DefineComponent(CommandContext& c) {
  ComponentModel& m = c.Setup().components;
  std::string name = ComponentName(c);
  std::string description =
      c.Translated(3, 2);
  // A translated name keeps the size the script's size section gave the untranslated one.
  if (!c.Engine().CurrentLanguage.empty()) {
    std::string untranslated = c.Expanded(1);
    if (int64_t size = m.ComponentSize(untranslated); size != 0) {
      m.ComponentSizes.push_back(name);
      m.ComponentSizes.push_back(std::to_string(size));
    }
  }
  m.DefineComponent(name, description, c.Truth(2));
}

}  // namespace

void RegisterComponentCommands(CommandRegistry& r) {
  r.Register("Get Component Space", GetComponentSpace);
  r.Register("Get Component State", GetComponentState);
  r.Register("Set Component State", SetComponentState);
  r.Register("Set Component Space", SetComponentSpace);
  r.Register("Set Component Choice", SetComponentChoice);
  r.Register("Set Component Visibility", SetComponentVisibility);
  r.Register("Delete Component", DeleteComponent);
  r.Register("Define Component", DefineComponent);
}

}  // namespace wyx::exec
