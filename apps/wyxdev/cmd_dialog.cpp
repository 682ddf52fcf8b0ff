// wyxdev dialog: loads a designer file into a dialog form, writes properties (firing their
// events), applies the dialog's rule file, prints the properties asked for and can render
// the dialog through the Qt widget backend into a PNG.
#include <cstdlib>
#include <iostream>

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include "apps/wyxdev/command.h"
#include "platform/ui/dfm.h"
#include "platform/ui/journal.h"
#include "platform/ui/model.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/win/root.h"
#include "wizard/dialog_rules.h"

// Qt's font set-up keeps fontconfig caches for the life of the process; the leak checker
// of sanitizer builds is told so (screenshots draw text).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// The handlers a dialog's designer file may name. Here each only applies the rules, as the
// dialog form does after every control handler.
const char* const kDialogHandlers[] = {
    "FormCreate", "FormShow", "FormDestroy", "FormCloseQuery", "Timer1Timer", "MetaTimerTimer",
    "Label1Click", "Button1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click", "RzBmpButton1Click",
    "Shape1MouseUp", "Edit1Change", "MaskEdit1Change", "MaskEdit1KeyUp", "CheckBox1Click", "RadioButton1Click",
    "ListBox1Click", "ComboBox1Click", "ComboBox1Change", "TrackBar1Change", "CheckListBox1Click",
    "CheckListBox1ClickCheck", "TreeView1Change", "TreeView1MouseUp", "TreeView1KeyUp", "FileListBox1Change",
    "DirectoryListBox1Change", "DriveComboBox1Change", "PTShellTree1Change", "PTShellList1Change",
    "PTShellList1FolderChanged", "PTShellCombo1Change", "Memo1Change", "RichEdit1Change",
    "htmlLite1HotSpotClick", "htmlLite1MetaRefresh"};

struct Ref {
  std::string component, property;
};

Ref SplitRef(const std::string& text, const char* option) {
  std::size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
    throw wyxdev::UsageError(std::string(option) + " expects Comp.Prop, not '" + text + "'");
  return {text.substr(0, dot), text.substr(dot + 1)};
}

wyx::ui::Component* Find(wyx::ui::Form& form, const std::string& name) {
  if (wyx::ui::EqualsNoCase(name, form.Name())) return &form;
  return form.FindComponent(name);
}

int Run(const std::vector<std::string>& args) {
  std::string file, rules_file, screenshot;
  bool any_class = false;
  std::vector<std::pair<Ref, std::string>> sets;
  std::vector<Ref> gets;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw wyxdev::UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--rules") {
      rules_file = value();
    } else if (a == "--set") {
      const std::string& v = value();
      std::size_t eq = v.find('=');
      if (eq == std::string::npos) throw wyxdev::UsageError("--set expects Comp.Prop=Value, not '" + v + "'");
      sets.push_back({SplitRef(v.substr(0, eq), "--set"), v.substr(eq + 1)});
    } else if (a == "--get") {
      gets.push_back(SplitRef(value(), "--get"));
    } else if (a == "--screenshot") {
      screenshot = value();
    } else if (a == "--any-class") {
      any_class = true;
    } else if (!a.empty() && a[0] == '-') {
      throw wyxdev::UsageError("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw wyxdev::UsageError("one designer file only");
    }
  }
  if (file.empty()) throw wyxdev::UsageError("no designer file given");

  // The dialog form's own classes, or (for galleries of the model) every class it knows.
  auto* registry = &wyx::ui::ClassRegistry::DialogForm();
  if (any_class) {
    registry = &wyx::ui::ClassRegistry::BuiltIn();
    registry->Register("TPoolTemplate", "TForm");
  }
  std::shared_ptr<wyx::ui_qt::QtFormBackend> qt;
  if (!screenshot.empty()) {
    // Rendered offscreen unless a display was asked for; the file controls show WYX_ROOT.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    wyx::ui_qt::EnsureQtApplication();
    std::shared_ptr<wyx::win::Root> root = wyx::win::Root::FromEnvironment();
    qt = std::make_shared<wyx::ui_qt::QtFormBackend>(std::shared_ptr<const wyx::win::FileSystem>(root, &root->files()));
  }
  wyx::ui::Form form("TPoolTemplate", {}, *registry);
  if (qt) form.SetBackend(qt);
  std::string rules = rules_file.empty() ? std::string() : wyx::wizard::LoadRuleFile(rules_file);
  for (const char* h : kDialogHandlers)
    form.PublishHandler(h, [&](wyx::ui::Component&, wyx::ui::EventArgs&) { wyx::wizard::ApplyDialogRules(form, rules); });
  try {
    wyx::ui::LoadDfmFile(form, file);
    for (const auto& [ref, text] : sets) {
      wyx::ui::Component* c = Find(form, ref.component);
      if (!c) throw std::runtime_error("no component " + ref.component);
      if (!c->HasProperty(ref.property)) throw std::runtime_error(ref.component + " has no property " + ref.property);
      c->SetProperty(ref.property, text);
    }
    wyx::wizard::ApplyDialogRules(form, rules);
    for (const auto& ref : gets) {
      wyx::ui::Component* c = Find(form, ref.component);
      if (!c) throw std::runtime_error("no component " + ref.component);
      auto v = c->GetProperty(ref.property);
      if (!v) throw std::runtime_error(ref.component + " has no property " + ref.property);
      std::cout << ref.component << "." << ref.property << "=" << wyx::ui::EscapeJournalText(*v) << "\n";
    }
    if (qt) {
      form.Show();
      QWidget* window = qt->Window(form);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      if (!window || !window->grab().save(QString::fromStdString(screenshot), "PNG"))
        throw std::runtime_error("cannot write the screenshot " + screenshot);
      form.Hide();
    }
  } catch (const std::exception& e) {
    std::cerr << "wyxdev dialog: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

wyxdev::Register r("dialog", "dialog FILE.dfm [--rules FILE.wyxf] [--set Comp.Prop=Value]... [--get Comp.Prop]... [--screenshot OUT.png] [--any-class]", Run);

}  // namespace
