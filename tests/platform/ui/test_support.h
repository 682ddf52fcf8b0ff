// Shared helpers of the UI tests: a form with the dialog handlers published, temp files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/model.h"

namespace wyx::ui::testing {

inline const ClassInfo& PoolTemplateClass() {
  static const ClassInfo& c = [] () -> const ClassInfo& {
    auto& r = ClassRegistry::BuiltIn();
    if (const ClassInfo* existing = r.Find("TPoolTemplate")) return *existing;
    return r.Register("TPoolTemplate", "TForm");
  }();
  return c;
}

// A dialog form publishing the handler names the fixtures use; each call is recorded.
struct DialogForm {
  std::unique_ptr<Form> form;
  std::vector<std::string> calls;  // "Sender.Handler"
  DialogForm() {
    PoolTemplateClass();
    form = std::make_unique<Form>("TPoolTemplate");
    for (const char* h : {"FormShow", "Label1Click", "Edit1Change", "Button1Click", "CheckBox1Click",
                          "RadioButton1Click", "CheckListBox1ClickCheck", "Timer1Timer", "TrackBar1Change",
                          "ListBox1Click", "ComboBox1Change", "ComboBox1Click", "Memo1Change", "TreeView1Change"})
      form->PublishHandler(h, [this, name = std::string(h)](Component& sender, EventArgs&) {
        calls.push_back(sender.Name() + "." + name);
      });
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DataFile(const std::string& name) { return std::string(WYX_TEST_DATA) + "/" + name; }

}  // namespace wyx::ui::testing
