// The feature menu's commands on the component model: sub-features, ancestors, locked features.
#include <gtest/gtest.h>

#include "platform/ui/model.h"
#include "wizard/feature_menu.h"

namespace wyx::wizard {
namespace {

// Program > (Help, Samples > Extra); nodes carry component index + 1.
struct FeatureTree : ::testing::Test {
  exec::ComponentModel model;
  ui::Form form;
  ui::Component* tree = nullptr;
  void SetUp() override {
    for (const char* n : {"Program", "Program\\Help", "Program\\Samples", "Program\\Samples\\Extra"})
      model.DefineComponent(n, "", true);
    tree = &form.CreateComponent("TTreeView", "Tree", &form);
    // Each node is {text, parent node, image}; the parent indexes mirror the component paths, so
    // Help and Samples hang under node 0 and Extra under node 2 (Samples), with -1 marking the
    // root.
    tree->Nodes() = {{"Program", -1, 1}, {"Help", 0, 2}, {"Samples", 0, 3}, {"Extra", 2, 4}};
  }
  bool On(const char* n) { return model.IsComponentSelected(n); }
};

TEST_F(FeatureTree, UnavailableTakesTheSubTreeButNotALockedFeature) {
  // Turning the choice off is what this test relies on to lock Extra, so the command run on the
  // root must pass over it and leave it selected.
  model.SetComponentChoice("Program\\Samples\\Extra", false);  // locked
  RunFeatureCommand(*tree, model, 0, FeatureCommand::Unavailable);
  EXPECT_FALSE(On("Program"));
  EXPECT_FALSE(On("Program\\Help"));
  EXPECT_FALSE(On("Program\\Samples"));
  EXPECT_TRUE(On("Program\\Samples\\Extra"));
  // Node 1 is Help; after the command its image reads 0, so the tree's pictures are refreshed from
  // the new states and not only the model.
  EXPECT_EQ(tree->Nodes()[1].image, 0);
}

TEST_F(FeatureTree, InstallingAFeatureInstallsItsAncestorsAlone) {
  RunFeatureCommand(*tree, model, 0, FeatureCommand::Unavailable);
  // Node 3 is Extra; InstallOnly climbs the parent chain (Samples, then Program) but does not
  // reach sideways to Help.
  RunFeatureCommand(*tree, model, 3, FeatureCommand::InstallOnly);
  EXPECT_TRUE(On("Program\\Samples\\Extra"));
  EXPECT_TRUE(On("Program\\Samples"));
  EXPECT_TRUE(On("Program"));
  EXPECT_FALSE(On("Program\\Help"));  // a sibling is left alone
  // Run on the root with sub-features, the whole tree is selected again, and Help's node image
  // returns to 1.
  RunFeatureCommand(*tree, model, 0, FeatureCommand::InstallWithSubFeatures);
  EXPECT_TRUE(On("Program\\Help"));
  EXPECT_EQ(tree->Nodes()[1].image, 1);
}

}  // namespace
}  // namespace wyx::wizard
