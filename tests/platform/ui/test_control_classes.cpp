// The class table: each class's descriptor completes its hooks from its ancestors (a masked
// edit reacts as an edit does), keeps its binding facts its own, and reaches the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/control_class.h"
#include "platform/ui/dfm.h"

namespace wyx::ui {
namespace {

// Builds a dialog form holding one component named X of the given class. It parses a minimal text
// designer file, so LoadDfm resolves X through that class's descriptor, just as a real dialog
// would.
std::unique_ptr<Form> DialogWith(const std::string& cls) {
  auto f = std::make_unique<Form>("TPoolTemplate", "Dlg", ClassRegistry::DialogForm());
  LoadDfm(*f, ParseDfmText("object Dlg: TPoolTemplate\n  object X: " + cls + "\n  end\nend\n", "t.dfm"), "t.dfm");
  return f;
}

TEST(ControlClasses, AProgrammaticChangeFiresWhatItsClassOrAnAncestorFires) {
  struct Case {
    const char* cls;
    const char* property;
    const char* value;
    const char* event;  // nullptr: none fires
  };
  // Each row sets one property from code and names the single event it should fire. Rows for
  // TMaskEdit, TRichEdit and the drive combo check that a hook declared on an ancestor reaches the
  // descendant. Rows with nullptr, such as the combos and the label, expect nothing to fire.
  const Case cases[] = {
      {"TEdit", "Text", "a", "OnChange"},          {"TMaskEdit", "Text", "a", "OnChange"},
      {"TMemo", "Lines", "a", "OnChange"},         {"TRichEdit", "Lines", "a", "OnChange"},
      {"TTrackBar", "Position", "3", "OnChange"},  {"TFileListBox", "Directory", "C:\\", "OnChange"},
      {"TDirectoryListBox", "Directory", "C:\\", "OnChange"}, {"TDriveComboBox", "Drive", "d", "OnChange"},
      {"TPTShellList", "Path", "C:\\", "OnChange"}, {"TRzCheckBox", "State", "cbChecked", "OnClick"},
      {"TRzRadioButton", "Checked", "True", "OnClick"}, {"TComboBox", "Text", "a", nullptr},
      {"TFilterComboBox", "Text", "a", nullptr},   {"TLabel", "Caption", "a", nullptr},
  };
  for (const auto& c : cases) {
    auto f = DialogWith(c.cls);
    std::vector<std::string> fired;
    // Both handlers are published on every pass. Each is bound only when X has that event
    // property, so a class without OnClick or OnChange is not asked to bind it.
    for (const char* e : {"OnChange", "OnClick"}) {
      f->PublishHandler(std::string("H") + e, [&fired, e](Component&, EventArgs&) { fired.push_back(e); });
      if (f->FindComponent("X")->FindProperty(e)) f->FindComponent("X")->BindEvent(e, std::string("H") + e);
    }
    f->FindComponent("X")->SetProperty(c.property, c.value);
    std::vector<std::string> want;
    if (c.event) want.push_back(c.event);
    // The lists must match exactly: TRzCheckBox with State=cbChecked must yield just OnClick, with
    // no stray OnChange.
    EXPECT_EQ(fired, want) << c.cls << "." << c.property;
  }
}

TEST(ControlClasses, HooksComeFromAncestorsAndBindingFactsDoNot) {
  const ControlClass* combo = FindControlClass("TComboBox");
  const ControlClass* drive = FindControlClass("TDriveComboBox");
  const ControlClass* filter = FindControlClass("TFilterComboBox");
  ASSERT_TRUE(combo && drive && filter);
  // Hook fields such as keep_in_step are completed from the ancestor. The binding handlers, by
  // contrast, stay per class: the filter combo's list is empty while TComboBox's is not.
  EXPECT_EQ(drive->keep_in_step, combo->keep_in_step) << "a drive combo keeps its text as a combo does";
  EXPECT_TRUE(filter->choice_fires_select);
  EXPECT_FALSE(combo->binding.handlers.empty());
  EXPECT_TRUE(filter->binding.handlers.empty()) << "the dialog form binds nothing to a filter combo";
  EXPECT_EQ(FindControlClass("TPanel")->binding.text, ShownText::Caption);
  EXPECT_EQ(FindControlClass("TFlashFrame")->binding.text, ShownText::None) << "the movie panel shows no text rule";
  // An unknown class name gives nullptr rather than throwing.
  EXPECT_EQ(FindControlClass("TNoSuchClass"), nullptr);
}

}  // namespace
}  // namespace wyx::ui
