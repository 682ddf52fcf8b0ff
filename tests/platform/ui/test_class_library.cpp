// The class library's behaviours the wizard forms rely on, over the model: the class
// registry of each form kind and what the dialogs' controls do by themselves.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/dfm.h"
#include "platform/ui/model.h"

namespace wyx::ui {
namespace {

// A form of `form_class` from `registry`, loaded from designer text.
std::unique_ptr<Form> Load(const ClassRegistry& registry, std::string_view form_class, const std::string& text) {
  auto f = std::make_unique<Form>(form_class, std::string(), registry);
  LoadDfm(*f, ParseDfmText(text, "test.dfm"), "test.dfm");
  return f;
}

std::string One(const char* cls) { return "object F: TForm\n  object X: " + std::string(cls) + "\n  end\nend\n"; }

TEST(FormKindRegistries, EachKindCreatesOnlyItsOwnClasses) {
  // The dialog form: its form class and exactly its 39 classes.
  auto names = ClassRegistry::DialogForm().Names();
  EXPECT_EQ(names.size(), 40u);
  for (const auto& n : DialogFormClassNames())
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_EQ(DialogFormClassNames().size(), 39u);
  struct Case {
    const ClassRegistry* registry;
    const char* form_class;
    const char* cls;
    bool loads;
  };
  const Case cases[] = {
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TRzCheckBox", true},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TVistaGlass", true},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TCheckBox", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TRadioButton", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TTimer", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TWinControl", false},
      {&ClassRegistry::DialogForm(), "TPoolTemplate", "TForm", false},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TImageList", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TPopupMenu", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TTrayIcon", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TApplicationEvents", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TTimer", true},
      {&ClassRegistry::PoolForm(), "TImageListPool", "TEdit", false},
      {&ClassRegistry::LanguageForm(), "TSetLanguage", "TComboBox", true},
      {&ClassRegistry::LanguageForm(), "TSetLanguage", "TRzCheckBox", false},
      {&ClassRegistry::RetryForms(), "TwyxProxy", "TRadioButton", true},
      {&ClassRegistry::RetryForms(), "TwyxExtract", "TTimer", true},
      {&ClassRegistry::RetryForms(), "TwyxProxyEx", "TTreeView", false},
  };
  for (const auto& c : cases) {
    if (c.loads) {
      EXPECT_NO_THROW(Load(*c.registry, c.form_class, One(c.cls))) << c.form_class << " " << c.cls;
    } else {
      try {
        Load(*c.registry, c.form_class, One(c.cls));
        ADD_FAILURE() << c.form_class << " loaded " << c.cls;
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("Class ") + c.cls + " not found"), std::string::npos)
            << e.what();
      }
    }
  }
  // The kinds share one class table: a dialog's label is the built-in label.
  EXPECT_EQ(ClassRegistry::DialogForm().Find("TLabel"), ClassRegistry::BuiltIn().Find("TLabel"));
}

}  // namespace
}  // namespace wyx::ui
