// The Qt view table: every control class the dialog form creates has a view (its own or an
// ancestor's), so none of them falls back to the placeholder that says it is missing.
#include <gtest/gtest.h>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {
namespace {

TEST(ViewClasses, EveryDialogControlClassHasAView) {
  ui::Form form("TPoolTemplate", "Dlg", ui::ClassRegistry::DialogForm());
  for (const auto& name : ui::DialogFormClassNames()) {
    Component& c = form.CreateComponent(name, "X" + name, nullptr);
    if (!c.IsControl()) continue;
    const ViewClass& v = ViewClassOf(c);
    EXPECT_NE(std::string(v.name), "") << name << " would show as a placeholder";
    EXPECT_NE(v.create, nullptr) << name;
  }
  // A class without an entry of its own shows as its nearest ancestor with one.
  ui::ClassRegistry registry;
  registry.Register("TMyForm", "TForm");
  registry.Register("TMyEdit", "TMaskEdit");
  ui::Form mine("TMyForm", "F", registry);
  EXPECT_EQ(&ViewClassOf(mine.CreateComponent("TMyEdit", "E", nullptr)), FindViewClass("TMaskEdit"));
  EXPECT_EQ(FindViewClass("TNoSuchClass"), nullptr);
}

}  // namespace
}  // namespace wyx::ui_qt
