// The component model: byte-size texts, queries and changes, the tree and check-list data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exec/services/components.h"

namespace wyx::exec {
namespace {

using Strings = std::vector<std::string>;

// Values below 1,048,576 stay in bytes. From 1,048,576 the value is divided by 1024 into KB, and
// from 1,073,741,824 by 1024 twice into MB, dropping the remainder: 1,073,741,823 / 1024 =
// 1,048,575.99, shown as 1,048,575 KB. Negative values, even INT64_MIN, stay in bytes with
// thousands separators.
TEST(FormatByteSize, BytesKilobytesMegabytes) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1,000 bytes"},
      {1536, "1,536 bytes"},
      {1048575, "1,048,575 bytes"},
      {1048576, "1,024 KB"},
      {5242880, "5,120 KB"},
      {1073741823, "1,048,575 KB"},
      {1073741824, "1,024 MB"},
      {2147483648LL, "2,048 MB"},
      {-1, "-1 bytes"},
      {-1234567, "-1,234,567 bytes"},
      {INT64_MIN, "-9,223,372,036,854,775,808 bytes"},
      {INT64_MAX, "8,796,093,022,207 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.value), c.text) << c.value;
}

// Only an optional single sign followed by decimal digits that fill the whole text and fit in
// int64 is accepted. Surrounding spaces, a "$" or "0x" prefix, a doubled or lone sign, empty text
// and INT64_MAX + 1 all fail.
TEST(ParseComponentSize, DecimalOnly) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},          {"-12", true, -12}, {"+7", true, 7}, {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0}, {"", false, 0}, {" 1", false, 0}, {"1 ", false, 0},
      {"$10", false, 0},       {"0x10", false, 0}, {"+-1", false, 0}, {"+", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(ParseComponentSize(c.text, v), c.ok) << c.text;
    // The value is compared only on success; its content after a failure is not part of what is
    // tested.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

class ComponentModelTest : public ::testing::Test {
 protected:
  ComponentModel m;
  // The argument order differs from DefineComponent: the selection comes before the description
  // here.
  void Define(const char* name, bool selected = true, const char* description = "") {
    m.DefineComponent(name, description, selected);
  }
};

// Each new name appends one entry to the parallel name, state and description lists. It adds a
// name/"0" pair to ComponentSizes unless the name already has a pair, as Main does. Lookups ignore
// case, and an unknown name gives an empty description.
TEST_F(ComponentModelTest, DefineAddsParallelEntriesAndASizePair) {
  m.ComponentSizes = {"Main", "100"};
  Define("Main", true, "The main part");
  Define("Extra", false);
  EXPECT_EQ(m.ComponentNames, (Strings{"Main", "Extra"}));
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "FALSE"}));
  EXPECT_EQ(m.ComponentDescriptions, (Strings{"The main part", ""}));
  EXPECT_EQ(m.ComponentSizes, (Strings{"Main", "100", "Extra", "0"}));
  EXPECT_EQ(m.IndexOfComponent("EXTRA"), 1);
  EXPECT_EQ(m.GetComponentDescription("main"), "The main part");
  EXPECT_EQ(m.GetComponentDescription("Nowhere"), "");
}

// Redefining a deleted name, in any case, clears the deletion and reuses the old entry rather than
// adding one. A non-empty state is kept. The description is overwritten even by empty text.
TEST_F(ComponentModelTest, RedefiningRevivesAndKeepsAKnownState) {
  Define("Main", false, "old");
  m.DeleteComponent("Main");
  EXPECT_FALSE(m.IsComponentSelected("Main"));
  Define("MAIN", true, "");
  EXPECT_FALSE(m.IsComponentDeleted("Main"));
  EXPECT_EQ(m.ComponentStates, (Strings{"FALSE"}));  // the earlier state stays
  EXPECT_EQ(m.GetComponentDescription("Main"), "");  // an empty description clears
  // An empty state (a state file cut short) takes the new selection.
  m.ComponentStates[0] = "";
  Define("Main", true);
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE"}));
  EXPECT_EQ(m.ComponentNames.size(), 1u);
}

// Delete, visibility and choice ignore unknown names. Locking the same name twice in different
// cases stores one lock, and unlocking removes it whatever the case of the argument.
TEST_F(ComponentModelTest, DeleteHideLockOnlyTouchExistingNames) {
  Define("Main");
  m.DeleteComponent("Unknown");
  m.SetComponentVisibility("Unknown", false);
  m.SetComponentChoice("Unknown", false);
  EXPECT_TRUE(m.DeletedComponents.empty());
  EXPECT_TRUE(m.HiddenComponents.empty());
  EXPECT_TRUE(m.LockedComponents.empty());
  m.SetComponentChoice("Main", true);  // never locked: nothing changes
  EXPECT_TRUE(m.LockedComponents.empty());
  m.SetComponentChoice("Main", false);
  m.SetComponentChoice("main", false);
  EXPECT_EQ(m.LockedComponents, (Strings{"Main"}));
  m.SetComponentChoice("MAIN", true);
  EXPECT_TRUE(m.LockedComponents.empty());
  m.SetComponentVisibility("Main", false);
  EXPECT_TRUE(m.IsComponentHidden("main"));
  EXPECT_TRUE(m.IsComponentSelected("Main"));  // hidden components stay selectable
  EXPECT_EQ(m.ComponentNames.size(), 1u);
}

// Ancestors are the prefixes before each backslash, compared without case. A\\B\\C sees A's lock
// and A\\B's hiding, but "AB" has no backslash and so is not under "A".
TEST_F(ComponentModelTest, AncestorsAreFoundByCuttingThePath) {
  Define("A");
  Define("A\\B");
  Define("A\\B\\C");
  m.SetComponentChoice("A", false);
  m.SetComponentVisibility("A\\B", false);
  EXPECT_TRUE(m.IsComponentOrParentLocked("A\\B\\C"));
  EXPECT_TRUE(m.IsComponentOrParentHidden("a\\b\\c"));
  EXPECT_FALSE(m.IsComponentOrParentHidden("A"));
  EXPECT_FALSE(m.IsComponentOrParentLocked("AB"));
}

// "TRUE" in any case and "-1" read as selected. "1", "FALSE" and empty text do not.
TEST_F(ComponentModelTest, SelectionReadsTruthValues) {
  Define("A");
  struct Case {
    const char* state;
    bool selected;
  } cases[] = {{"TRUE", true}, {"true", true}, {"-1", true}, {"1", false}, {"FALSE", false}, {"", false}};
  for (const auto& c : cases) {
    m.ComponentStates[0] = c.state;
    EXPECT_EQ(m.IsComponentSelected("A"), c.selected) << c.state;
  }
  EXPECT_FALSE(m.IsComponentSelected("Missing"));
  // Setting the state of an unknown name does nothing. A deleted entry is still written, but it
  // reads as unselected.
  m.SetComponentState("Missing", true);  // no effect
  m.DeleteComponent("A");
  m.SetComponentState("A", true);  // deleted components are set too
  EXPECT_EQ(m.ComponentStates[0], "TRUE");
  EXPECT_FALSE(m.IsComponentSelected("A"));
}

TEST_F(ComponentModelTest, SizeLookUpsMatchNamesOnly) {
  // A component named like a number must not take a size entry as its name.
  m.ComponentSizes = {"Tools", "100", "100", "7", "tools", "999"};
  // The name search looks only at even indexes (0, 2, 4). The "100" at index 1 is Tools' value, so
  // the pair at 2–3 answers with 7.
  EXPECT_EQ(m.ComponentSize("100"), 7);
  EXPECT_EQ(m.ComponentSize("TOOLS"), 100);  // the first pair counts
  EXPECT_EQ(m.ComponentSize("7"), 0);
  EXPECT_EQ(m.ComponentSize("Nothing"), 0);
  Define("999");
  EXPECT_EQ(m.ComponentSizes.back(), "0");  // "999" as a size is no name: a pair was added
  EXPECT_TRUE(m.SetComponentSpace("999", 12));
  EXPECT_EQ(m.ComponentSize("999"), 12);
  // After Define("999") the sizes run {..., "tools", "999", "999", "12"}. The tools value at index
  // 5 is untouched, and only the new pair's value changed.
  EXPECT_EQ(m.ComponentSizes[5], "999");
  EXPECT_FALSE(m.SetComponentSpace("Unknown", 5));
  m.ComponentSizes = {"Bad", "12k"};
  // A size text that does not parse throws instead of reading as 0.
  EXPECT_THROW(m.ComponentSize("Bad"), ComponentSizeError);
}

TEST_F(ComponentModelTest, SpaceRequiredCountsSelectedNotDeleted) {
  m.ComponentSizes = {std::string(kPredefinedComponent), "10", "A", "100", "B", "1000", "C", "10000"};
  Define(std::string(kPredefinedComponent).c_str());
  Define("A");
  Define("B");
  Define("C", false);
  m.SetComponentVisibility("A", false);  // hidden still counts
  m.DeleteComponent("B");                // deleted does not
  // 110 is the predefined 10 plus hidden A's 100; deleted B and unselected C are left out.
  EXPECT_EQ(m.SpaceRequired(), 110);
  // A maintenance start reports only the growth over the installed selection.
  m.InstalledComponentsSize = 1110;
  // With 1110 installed: 110 − 1110 = −1000.
  EXPECT_EQ(m.SpaceRequired(), -1000);
  EXPECT_EQ(SpaceRequiredText(m), "-1,000 bytes");
  EXPECT_EQ(ComponentSizeText(m, "C"), "10,000 bytes");
}

TEST_F(ComponentModelTest, ANameListedTwiceCountsOnce) {
  // The run's predefined component followed by an older state file's lists.
  m.ComponentSizes = {"A", "100", "B", "10"};
  m.ComponentNames = {"A", "A", "B", "b"};
  m.ComponentStates = {"TRUE", "TRUE", "FALSE", "TRUE"};
  // Each name counts once, case ignored, and its first entry decides. A's 100 counts once, and B's
  // first state FALSE wins over b's TRUE, so B's 10 is left out.
  EXPECT_EQ(m.SpaceRequired(), 100);
  EXPECT_FALSE(m.IsComponentSelected("B"));
}

TEST_F(ComponentModelTest, ResetKeepsTheSizes) {
  m.ComponentSizes = {"A", "5"};
  Define("A");
  m.DeleteComponent("A");
  // Names, states and the deleted list are emptied, while ComponentSizes keeps its pairs.
  m.ResetComponents();
  EXPECT_TRUE(m.ComponentNames.empty());
  EXPECT_TRUE(m.ComponentStates.empty());
  EXPECT_TRUE(m.DeletedComponents.empty());
  EXPECT_EQ(m.ComponentSizes, (Strings{"A", "5"}));
}

// The predefined component gets no node. Each backslash-separated part becomes a node. Data is the
// component's index in ComponentNames plus one, and 0 for a level that was never defined.
// ImageIndex is 1 for a selected component and 0 for an unselected one. With the names [pre, A,
// A\\B, C\\D], A gets 2 and C\\D gets 4.
TEST_F(ComponentModelTest, TreeKeepsIntermediateLevelsWithoutData) {
  Define(std::string(kPredefinedComponent).c_str());
  Define("A");
  Define("A\\B", false);
  Define("C\\D");
  ComponentTree t = FillComponentTree(m);
  ASSERT_EQ(t.Roots.size(), 2u);
  const auto& a = t.Nodes[t.Roots[0]];
  const auto& c = t.Nodes[t.Roots[1]];
  EXPECT_EQ(a.Text, "A");
  EXPECT_EQ(a.Data, 2);
  EXPECT_EQ(a.ImageIndex, 1);
  ASSERT_EQ(a.Children.size(), 1u);
  EXPECT_EQ(t.Nodes[a.Children[0]].Data, 3);
  EXPECT_EQ(t.Nodes[a.Children[0]].ImageIndex, 0);
  EXPECT_EQ(c.Text, "C");
  EXPECT_EQ(c.Data, 0);  // never defined: no data
  ASSERT_EQ(c.Children.size(), 1u);
  EXPECT_EQ(t.PathOf(c.Children[0]), "C\\D");
  EXPECT_EQ(t.Nodes[c.Children[0]].Data, 4);
}

// Hidden A also removes A\\B, and deleted X is skipped. Y's state "true" gives image 0, because
// the tree matches exactly "TRUE", unlike IsComponentSelected.
TEST_F(ComponentModelTest, TreeSkipsDeletedHiddenAndUnderHidden) {
  Define("A");
  Define("A\\B");
  Define("X");
  Define("Y");
  m.SetComponentVisibility("A", false);
  m.DeleteComponent("X");
  m.ComponentStates[3] = "true";  // only exactly "TRUE" shows as selected
  ComponentTree t = FillComponentTree(m);
  ASSERT_EQ(t.Nodes.size(), 1u);
  EXPECT_EQ(t.Nodes[0].Text, "Y");
  EXPECT_EQ(t.Nodes[0].ImageIndex, 0);
}

// b\\C is placed under A\\B because an existing level is matched by name at any depth and without
// case. So there is one root, and the path becomes A\\B\\C.
TEST_F(ComponentModelTest, TreeFindsTheFirstLevelAtAnyDepth) {
  Define("A\\B");
  Define("b\\C");
  ComponentTree t = FillComponentTree(m);
  ASSERT_EQ(t.Roots.size(), 1u);
  std::vector<std::string> paths;
  // TreeOrder lists a parent before its children.
  for (int n : t.TreeOrder()) paths.push_back(t.PathOf(n));
  EXPECT_EQ(paths, (Strings{"A", "A\\B", "A\\B\\C"}));
}

// Only top-level components that are visible and not deleted appear, in definition order. The
// predefined component and sub-components are left out, and Checked follows the selection.
TEST_F(ComponentModelTest, CheckListShowsTopLevelComponents) {
  Define(std::string(kPredefinedComponent).c_str());
  Define("Main");
  Define("Main\\Help");
  Define("Docs", false);
  Define("Hidden");
  Define("Gone");
  m.SetComponentVisibility("Hidden", false);
  m.DeleteComponent("Gone");
  auto items = FillComponentCheckList(m);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Text, "Main");
  EXPECT_TRUE(items[0].Checked);
  EXPECT_EQ(items[1].Text, "Docs");
  EXPECT_FALSE(items[1].Checked);
}

// Checking Main selects Main and Main\\Help, the names under "Main\\", but not Mainframe, which
// only shares the text. The items are then refreshed from the model.
TEST_F(ComponentModelTest, CheckingAnItemTouchesOnlyItsOwnSubtree) {
  Define("Main", false);
  Define("Main\\Help", false);
  Define("Mainframe", false);
  auto items = FillComponentCheckList(m);
  ASSERT_EQ(items.size(), 2u);
  items[0].Checked = true;  // Main
  ApplyComponentCheckList(m, items);
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "TRUE", "FALSE"}));
  EXPECT_TRUE(items[0].Checked);
  EXPECT_FALSE(items[1].Checked);
}

// Applying an item sets each unlocked member of its subtree. The item then takes the state of the
// last member matched, here the locked Main\\Core, so it reads unchecked although Main became
// selected.
TEST_F(ComponentModelTest, ALockedLastSubComponentDecidesTheCheck) {
  Define("Main", false);
  Define("Main\\Core", false);
  m.SetComponentChoice("Main\\Core", false);
  auto items = FillComponentCheckList(m);
  items[0].Checked = true;
  ApplyComponentCheckList(m, items);
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "FALSE"}));
  EXPECT_FALSE(items[0].Checked);  // the locked Main\Core is the last match
  // A locked ancestor keeps every sub-component as it is.
  m.SetComponentChoice("Main\\Core", true);
  m.SetComponentChoice("Main", false);
  items[0].Checked = false;
  // Main is now locked, so neither it nor Main\\Core changes, and the states stay TRUE, FALSE.
  ApplyComponentCheckList(m, items);
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "FALSE"}));
}

}  // namespace
}  // namespace wyx::exec

// --- the commands, run through the executor ---

#include "executor_fixture.h"

namespace wyx::exec {
namespace {

class ComponentCommandsTest : public testing::ExecutorTest {
 protected:
  // Only forwards to the base fixture.
  void SetUp() override {
    ExecutorTest::SetUp();
  }
  void TearDown() override {
    ExecutorTest::TearDown();
  }
};

// Set Component Space expands "$SZ$" to 0x400 and stores it as 1024, although ParseComponentSize
// rejects 0x. "12k" and an unknown name change nothing. The state "$F$" is taken as written and
// reads false. An empty name in Get Component Space gives the selected total: 1024 first, then 0
// once Main is deleted.
TEST_F(ComponentCommandsTest, DefineChangeAndQuery) {
  testing::ScriptBuilder b;
  b.Line("Set Variable", {"X", "program"});
  b.Line("Set Variable", {"SZ", "0x400"});
  b.Line("Set Variable", {"F", "TRUE"});
  b.Line("Define Component", {"Main", "TRUE", "The $X$"});
  b.Line("Define Component", {"Main\\Help", "FALSE", ""});
  b.Line("Define Component", {"Docs", "-1", ""});
  b.Line("Set Component Space", {"Main", "$SZ$"});
  b.Line("Set Component Space", {"Docs", "12k"});          // not a number: no change
  b.Line("Set Component Space", {"Nowhere", "5"});         // no such component: no change
  b.Line("Set Component State", {"Docs", "$F$"});          // taken as written: false
  b.Line("Get Component State", {"Docs", "dstate"});
  b.Line("Get Component Space", {"main", "MSIZE"});
  b.Line("Get Component Space", {"", "TOTAL"});
  b.Line("Set Component Choice", {"Docs", "FALSE"});
  b.Line("Set Component Visibility", {"Main\\Help", "false"});
  b.Line("Delete Component", {"Main"});
  b.Line("Get Component State", {"Main", "MSTATE"});
  b.Line("Get Component Space", {"", "TOTAL2"});
  b.Line("Define Component", {"MAIN", "FALSE", "again"});  // revived, its state kept
  b.Line("Get Component State", {"Main", "MSTATE2"});
  Run(b);
  const ComponentModel& m = run.components;
  // The run opens with the predefined component, always selected.
  const std::string pre(kPredefinedComponent);
  // The predefined component comes first, ahead of the script's definitions.
  EXPECT_EQ(m.ComponentNames, (Strings{pre, "Main", "Main\\Help", "Docs"}));
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "TRUE", "FALSE", "FALSE"}));
  EXPECT_EQ(m.GetComponentDescription("Main"), "again");
  EXPECT_EQ(m.ComponentSizes, (Strings{pre, "0", "Main", "1024", "Main\\Help", "0", "Docs", "0"}));
  EXPECT_EQ(m.LockedComponents, (Strings{"Docs"}));
  EXPECT_EQ(m.HiddenComponents, (Strings{"Main\\Help"}));
  EXPECT_TRUE(m.DeletedComponents.empty());
  EXPECT_EQ(script::GetVariable(run.variables, "DSTATE"), "FALSE");
  EXPECT_EQ(script::GetVariable(run.variables, "MSIZE"), "1024");
  EXPECT_EQ(script::GetVariable(run.variables, "TOTAL"), "1024");
  EXPECT_EQ(script::GetVariable(run.variables, "MSTATE"), "FALSE");
  EXPECT_EQ(script::GetVariable(run.variables, "TOTAL2"), "0");
  EXPECT_EQ(script::GetVariable(run.variables, "MSTATE2"), "TRUE");
}

// A size entry that does not parse stops the run at Get Component Space. The following Mathematics
// line logs nothing, and MSIZE stays empty.
TEST_F(ComponentCommandsTest, ABadSizeEntryIsARuntimeError) {
  testing::ScriptBuilder b;
  b.Line("Define Component", {"Main", "TRUE", ""});
  b.Line("Get Component Space", {"Main", "MSIZE"});
  b.Line("Mathematics", {"after"});
  state.SilentMode = true;
  state.Script = b.Build();
  // Both the script and the run's model carry the bad entry, so the failure does not depend on
  // which one the run reads.
  state.Script.ComponentSizes = {"Main", "lots"};
  run.components.ComponentSizes = {"Main", "lots"};
  ExecuteScript(run, package, {});
  EXPECT_TRUE(log.empty());  // the run ended at the failing line
  EXPECT_EQ(script::GetVariable(run.variables, "MSIZE"), "");
}

}  // namespace
}  // namespace wyx::exec
