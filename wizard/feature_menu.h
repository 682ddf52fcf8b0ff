// The feature tree's popup menu (the never-shown pool form's Popup): install a feature alone or
// with its sub-features, or make the whole feature unavailable, on the component model.
#pragma once

#include "wizard/pool_template.h"

namespace wyx::wizard {

// Menu commands: the three visible items in their order, then the hidden "Do Not Install
// Component Only" item (the node alone, not installed).
enum class FeatureCommand { InstallOnly, InstallWithSubFeatures, Unavailable, DoNotInstallOnly };

// Sets the node's component (node data = component index + 1) and its pictures (1 installed,
// 0 not); with sub-features the same for every child whose component and ancestors are not
// locked, recursively.
void SetFeatureNodeState(ui::Component& tree, exec::ComponentModel& model, int node, bool withSubFeatures,
                         bool install);
// Carries out a command on a node: installing also installs each ancestor alone; not
// installing leaves the ancestors as they are.
void RunFeatureCommand(ui::Component& tree, exec::ComponentModel& model, int node, FeatureCommand command);
// The dialog's feature tree (the tree view with Tag 1), or nullptr.
ui::Component* FeatureTree(TPoolTemplate& dialog);

}  // namespace wyx::wizard
