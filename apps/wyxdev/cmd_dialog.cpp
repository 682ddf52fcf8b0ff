// wyxdev dialog: loads a designer file into a dialog form, writes properties (firing their
// events), applies the dialog's rule file, prints the properties asked for and can render
// the dialog through the Qt widget backend into a PNG. With --bind the file becomes a wizard
// dialog: its controls are bound to the variables given, it is shown (headless: the answer
// script answers) and its result and the variables its handlers wrote are printed.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "apps/wyxdev/command.h"
#include "apps/wyxdev/qt_screenshots.h"
#include "platform/ui/backend.h"
#include "platform/ui/dfm.h"
#include "platform/ui/journal.h"
#include "platform/ui/model.h"
#include "platform/win/root.h"
#include "wizard/dialog_rules.h"
#include "wizard/pool_template.h"

// Qt's font set-up keeps fontconfig caches for the life of the process; the leak checker
// of sanitizer builds is told so (screenshots draw text).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using wyxdev::MakeScreenshotBackend;
using wyxdev::SaveScreenshot;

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

// A wizard dialog: bound to the variables given, shown, its result and writes printed.
struct BindOptions {
  std::vector<std::pair<std::string, std::string>> variables, features;
  std::string support, language;
  bool show = false;
};

int RunBound(const std::string& file, std::string rules_file, const BindOptions& o, const std::string& screenshot,
             const std::vector<std::pair<Ref, std::string>>& sets, const std::vector<Ref>& gets) {
  auto root = wyx::win::Root::FromEnvironment();
  wyx::script::TVariableManager vars(false, true);
  for (const auto& [name, value] : o.variables) vars.SetVariable(name, value);
  wyx::exec::ComponentModel features;
  for (const auto& [path, description] : o.features) features.DefineComponent(path, description, true);
  wyx::wizard::DialogSession session(vars, root->files(), wyx::ui::Services());
  session.components = &features;
  session.current_language = o.language;
  session.wizard_caption = [&vars] { return vars.Expand("$PRODUCTNAME$ Setup"); };
  // The support folder: as given, else the designer file's own folder.
  std::string support = o.support.empty() ? std::filesystem::absolute(file).parent_path().string() : o.support;
  session.support_folder = support.find(':') == std::string::npos ? root->ToWindowsPath(support) : support;
  std::vector<std::string> written;
  session.variable_written = [&](const std::string& n, const std::string& v, const std::string& c) {
    written.push_back(n + "=" + wyx::ui::EscapeJournalText(v) + "\t" + c);
  };
  std::shared_ptr<wyx::ui::FormBackend> qt;
  if (!screenshot.empty()) qt = MakeScreenshotBackend();
  try {
    auto dialog = wyx::wizard::TPoolTemplate::CreateFromFile(session, file);
    if (qt) dialog->Form().SetBackend(qt);
    if (rules_file.empty() && std::filesystem::exists(file + ".wyxf")) rules_file = file + ".wyxf";
    if (!rules_file.empty()) dialog->RulesText = wyx::wizard::LoadRuleFile(rules_file);
    dialog->BindControls();
    for (const auto& [ref, text] : sets) {
      wyx::ui::Component* c = Find(dialog->Form(), ref.component);
      if (!c) throw std::runtime_error("no component " + ref.component);
      c->SetProperty(ref.property, text);
    }
    if (qt) {
      SaveScreenshot(*qt, dialog->Form(), screenshot);
    } else if (o.show) {
      // As the dialog engine waits: one message at a time until the dialog has a result.
      dialog->DialogResult = wyx::wizard::kResultPending;
      dialog->Form().Show();
      while (dialog->DialogResult == wyx::wizard::kResultPending) wyx::ui::PumpOne(true);
      std::cout << "RESULT=" << dialog->DialogResult;
      if (dialog->DialogResult == wyx::wizard::kResultCustom) std::cout << " " << dialog->ClickedControlName;
      std::cout << "\n";
      dialog->AllowClose = true;
      dialog->Form().Hide();
    } else {
      dialog->Form().Show();
      dialog->CheckWatchedTextsFit();
    }
    for (const auto& ref : gets) {
      wyx::ui::Component* c = Find(dialog->Form(), ref.component);
      auto v = c ? c->GetProperty(ref.property) : std::nullopt;
      if (!v) throw std::runtime_error(ref.component + "." + ref.property + " not found");
      std::cout << ref.component << "." << ref.property << "=" << wyx::ui::EscapeJournalText(*v) << "\n";
    }
    for (const auto& w : written) std::cout << "WRITE " << w << "\n";
  } catch (const std::exception& e) {  // the subcommand's boundary: any failure is its message and status 1
    std::cerr << "wyxdev dialog: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  std::string file, rules_file, screenshot;
  bool any_class = false, bind = false;
  BindOptions bound;
  auto pair = [](const std::string& v, const char* option) {
    std::size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) throw wyxdev::UsageError(std::string(option) + " expects NAME=VALUE, not '" + v + "'");
    return std::pair{v.substr(0, eq), v.substr(eq + 1)};
  };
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
    } else if (a == "--bind") {
      bind = true;
    } else if (a == "--show") {
      bind = bound.show = true;
    } else if (a == "--var") {
      bind = true;
      bound.variables.push_back(pair(value(), "--var"));
    } else if (a == "--feature") {
      bind = true;
      const std::string& v = value();
      std::size_t eq = v.find('=');
      bound.features.push_back({v.substr(0, eq), eq == std::string::npos ? v : v.substr(eq + 1)});
    } else if (a == "--support") {
      bound.support = value();
    } else if (a == "--language") {
      bound.language = value();
    } else if (!a.empty() && a[0] == '-') {
      throw wyxdev::UsageError("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw wyxdev::UsageError("one designer file only");
    }
  }
  if (file.empty()) throw wyxdev::UsageError("no designer file given");
  if (bind) return RunBound(file, rules_file, bound, screenshot, sets, gets);

  // The dialog form's own classes, or (for galleries of the model) every class it knows.
  auto* registry = &wyx::ui::ClassRegistry::DialogForm();
  if (any_class) {
    registry = &wyx::ui::ClassRegistry::BuiltIn();
    registry->Register("TPoolTemplate", "TForm");
  }
  std::shared_ptr<wyx::ui::FormBackend> qt;
  if (!screenshot.empty()) qt = MakeScreenshotBackend();
  wyx::ui::Form form("TPoolTemplate", {}, *registry);
  if (qt) form.SetBackend(qt);
  std::string rules = rules_file.empty() ? std::string() : wyx::wizard::LoadRuleFile(rules_file);
  // Each handler a dialog's designer file may name only applies the rules here, as the
  // dialog form does after every control handler.
  for (const std::string& h : wyx::wizard::PublishedHandlerNames())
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
    if (qt) SaveScreenshot(*qt, form, screenshot);
  } catch (const std::exception& e) {  // the subcommand's boundary: any failure is its message and status 1
    std::cerr << "wyxdev dialog: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

wyxdev::Register r("dialog",
                   "dialog FILE.dfm [--rules FILE.wyxf] [--set Comp.Prop=Value]... [--get Comp.Prop]... [--screenshot OUT.png] "
                   "[--any-class] [--bind|--show [--var NAME=VALUE]... [--feature PATH[=DESCRIPTION]]... [--support DIR] "
                   "[--language L]]",
                   Run);

}  // namespace
