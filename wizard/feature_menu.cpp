#include "wizard/feature_menu.h"

#include "engine/script/message_table.h"

namespace wyx::wizard {

namespace {

ui::Component* FindTree(TPoolTemplate& dialog) {
  for (ui::Component* c : dialog.Form().Components())
    if (c->InheritsFrom("TTreeView") && c->GetInt("Tag") == 1) return c;
  return nullptr;
}

}  // namespace

void SetFeatureNodeState(ui::Component& tree, exec::ComponentModel& model, int node, bool withSubFeatures,
                         bool install) {
  auto& nodes = tree.Nodes();
  if (node < 0 || node >= static_cast<int>(nodes.size())) return;
  if (nodes[node].data > 0) {
    model.SetComponentStateAt(static_cast<int>(nodes[node].data - 1), install);
    nodes[node].image = nodes[node].selected_image = install ? 1 : 0;
  }
  if (!withSubFeatures) return;
  for (int child = 0; child < static_cast<int>(nodes.size()); ++child) {
    if (nodes[child].parent != node) continue;
    const auto index = static_cast<std::size_t>(nodes[child].data - 1);
    if (nodes[child].data > 0 && index < model.ComponentNames.size() &&
        model.IsComponentOrParentLocked(model.ComponentNames[index]))
      continue;  // a locked feature keeps its state, and so does its sub-tree
    SetFeatureNodeState(tree, model, child, true, install);
  }
}

void RunFeatureCommand(ui::Component& tree, exec::ComponentModel& model, int node, FeatureCommand command) {
  const bool install = command != FeatureCommand::Unavailable;
  SetFeatureNodeState(tree, model, node, command != FeatureCommand::InstallOnly, install);
  if (!install) return;
  for (int p = tree.Nodes()[node].parent; p >= 0; p = tree.Nodes()[p].parent) SetFeatureNodeState(tree, model, p, false, true);
}

void ShowFeatureMenu(TPoolTemplate& dialog, int node, int x, int y) {
  DialogSession& s = dialog.Session();
  ui::Component* tree = FindTree(dialog);
  if (!tree || !s.components || !s.services.popup_menu) return;
  const script::TMessageTable& m = script::Messages();
  auto text = [](const std::string& t, const char* fallback) { return t.empty() ? std::string(fallback) : t; };
  const std::vector<ui::MenuEntry> items = {
      {text(m.msgFeatureInstallLocal, "Will be &installed on local hard drive")},
      {text(m.msgFeatureInstallEntire, "&Entire feature will be installed on local hard drive")},
      {"-"},
      {text(m.msgFeatureUnavailable, "Entire feature will be &unavailable")},
  };
  const int chosen = s.services.popup_menu->Popup(dialog.Form().Handle(), items, x, y);
  if (chosen == 0) RunFeatureCommand(*tree, *s.components, node, FeatureCommand::InstallOnly);
  else if (chosen == 1) RunFeatureCommand(*tree, *s.components, node, FeatureCommand::InstallWithSubFeatures);
  else if (chosen == 3) RunFeatureCommand(*tree, *s.components, node, FeatureCommand::Unavailable);
}

}  // namespace wyx::wizard
