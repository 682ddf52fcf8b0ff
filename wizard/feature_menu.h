// The feature tree's popup menu (the never-shown pool form's Popup): install a feature alone or
// with its sub-features, or make the whole feature unavailable, on the component model.
#pragma once

#include "wizard/pool_template.h"

namespace wyx::wizard {

// Menu commands, in the menu's order of visible items.
enum class FeatureCommand { InstallOnly, InstallWithSubFeatures, Unavailable };

// Sets the node's component (node data = component index + 1) and its pictures (1 installed,
// 0 not); with sub-features the same for every child whose component and ancestors are not
// locked, recursively.
void SetFeatureNodeState(ui::Component& tree, exec::ComponentModel& model, int node, bool withSubFeatures,
                         bool install);
// Carries out a command on a node: installing also installs each ancestor alone.
void RunFeatureCommand(ui::Component& tree, exec::ComponentModel& model, int node, FeatureCommand command);
// Pops the menu up for the tree's node through the session's popup-menu service and runs the
// chosen command (nothing when dismissed). x, y -1: at the node (keyboard).
void ShowFeatureMenu(TPoolTemplate& dialog, int node, int x, int y);

}  // namespace wyx::wizard
