/*
 * Finds the dialog's feature tree and carries out feature-menu commands on it. RunFeatureCommand
 * turns a command into install and sub-feature flags. SetFeatureNodeState writes the component
 * model and the node pictures, then recurses into children that are not locked. An install then
 * walks up the tree, installing each ancestor alone.
 */
#include "wizard/feature_menu.h"

namespace wyx::wizard {

ui::Component* FeatureTree(TPoolTemplate& dialog) {
  for (ui::Component* c : dialog.Form().Components())
    if (c->InheritsFrom("TTreeView") && c->GetInt("Tag") == 1) return c;
  return nullptr;
}

void SetFeatureNodeState(ui::Component& tree, exec::ComponentModel& model, int node, bool withSubFeatures,
                         bool install) {
  auto& nodes = tree.Nodes();
  if (node < 0 || node >= static_cast<int>(nodes.size())) return;
  // Node data 0 means the node has no component; data 3 addresses model component 2.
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
  // Unavailable and DoNotInstallOnly both uninstall, but only Unavailable reaches the
  // sub-features.
  const bool install = command == FeatureCommand::InstallOnly || command == FeatureCommand::InstallWithSubFeatures;
  const bool withSubFeatures =
      command == FeatureCommand::InstallWithSubFeatures || command == FeatureCommand::Unavailable;
  SetFeatureNodeState(tree, model, node, withSubFeatures, install);
  if (!install) return;
  // Ancestors are set without sub-features so their other children keep their state; a parent of
  // -1 ends the walk at a root.
  for (int p = tree.Nodes()[node].parent; p >= 0; p = tree.Nodes()[p].parent) SetFeatureNodeState(tree, model, p, false, true);
}

}  // namespace wyx::wizard
