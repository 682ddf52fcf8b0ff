// The dialog form: construction from a designer file, binding of each control kind to its
// variable, and the published handlers that write the user's changes back.
#include "wizard/pool_template.h"

#include <algorithm>
#include <cmath>

#include "engine/exec/components.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "platform/win/text.h"
#include "wizard/dialog_rules.h"
#include "wizard/dialog_variables.h"
#include "wizard/viewer_files.h"

namespace wyx::wizard {
namespace {

using ui::Component;
using ui::EventArgs;
using win::EqualsNoCase;

constexpr std::int64_t kReadMark = 2147483647;  // MaxLength of a text scrolled to its end
constexpr std::int64_t kViewerMaxLength = 1048576;
constexpr const char* kScrollWatchHandler = "ScrollWatch";
constexpr const char* kCancelledVariable = "ZELK_IsCancelled";

std::string ComposeMessage(const std::string& file, const std::string& control, const std::string& property,
                           const std::string& what) {
  // The reader's own messages already begin with the file and line.
  if (control.empty() && what.rfind(file + "(", 0) == 0) return what;
  std::string s = file + ": ";
  if (!control.empty()) s += control + (property.empty() ? "" : "." + property) + ": ";
  return s + what;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
  return s;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i == text.size() && start == i && !lines.empty() && (text.back() == '\n' || text.back() == '\r')) break;
      lines.emplace_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

std::string ItemsWithBreaks(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + "\r\n";
  return s;
}

bool Is(const Component& c, std::string_view cls) { return c.InheritsFrom(cls); }

// Characters of a UTF-8 text (MaxLength counts characters, not bytes).
std::int64_t CharacterCount(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
}

std::string Parent(std::string folder) {
  std::string without = win::WithoutBackslash(folder);
  return win::WithBackslash(win::WindowsFolderPart(without));
}

std::string FolderOf(std::string_view path) { return win::WindowsFolderPart(path); }

// The estimate of whether a memo's lines fit its box without scrolling.
bool EstimateTextFits(const Component& c) {
  std::int64_t font = std::max<std::int64_t>(std::llabs(c.GetInt("Font.Height")), 8);
  std::int64_t line_height = font + font / 4 + 1;
  std::int64_t visible = std::max<std::int64_t>(1, (c.GetInt("Height") - 4) / line_height);
  double char_width = font * 0.55;
  std::int64_t columns = std::max<std::int64_t>(1, static_cast<std::int64_t>((c.GetInt("Width") - 8 - 17) / char_width));
  bool wrap = !c.HasProperty("WordWrap") || c.GetBool("WordWrap");
  std::int64_t rows = 0;
  for (const auto& line : c.Strings("Lines")) {
    std::int64_t n = static_cast<std::int64_t>(line.size());
    rows += wrap ? std::max<std::int64_t>(1, (n + columns - 1) / columns) : 1;
  }
  return rows <= visible;
}

// Sets the session's binding flag for its lifetime and gives back the former value.
class BindingScope {
 public:
  explicit BindingScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~BindingScope() { flag_ = was_; }
  BindingScope(const BindingScope&) = delete;
  BindingScope& operator=(const BindingScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

bool HasVerticalScrollBar(const Component& c) {
  std::string sb = c.GetString("ScrollBars");
  return sb == "ssVertical" || sb == "ssBoth";
}

}  // namespace

DialogError::DialogError(std::string f, std::string c, std::string p, const std::string& what)
    : exec::ScriptRuntimeError(ComposeMessage(f, c, p, what)), file(std::move(f)), control(std::move(c)), property(std::move(p)) {}

const std::vector<std::string>& PublishedHandlerNames() {
  static const std::vector<std::string> names = {
      "FormCreate", "FormShow", "FormDestroy", "FormCloseQuery", "Timer1Timer", "MetaTimerTimer",
      "Label1Click", "Button1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click", "RzBmpButton1Click",
      "Shape1MouseUp", "Edit1Change", "MaskEdit1Change", "MaskEdit1KeyUp", "CheckBox1Click", "RadioButton1Click",
      "ListBox1Click", "ComboBox1Click", "ComboBox1Change", "TrackBar1Change", "CheckListBox1Click",
      "CheckListBox1ClickCheck", "TreeView1Change", "TreeView1MouseUp", "TreeView1KeyUp", "FileListBox1Change",
      "DirectoryListBox1Change", "DriveComboBox1Change", "PTShellTree1Change", "PTShellList1Change",
      "PTShellList1FolderChanged", "PTShellCombo1Change", "Memo1Change", "RichEdit1Change",
      "htmlLite1HotSpotClick", "htmlLite1MetaRefresh"};
  return names;
}

// --- the session ---

DialogSession::DialogSession(script::TVariableManager& v, const win::FileSystem& f, ui::UiServices s)
    : variables(v), files(f), services(std::move(s)) {}

bool DialogSession::FolderExists(std::string_view path) const {
  if (path.empty()) return false;
  auto a = files.GetAttributes(win::WithoutBackslash(path).size() == 2 ? win::WithBackslash(path) : win::WithoutBackslash(path));
  return a && (*a & win::FILE_ATTRIBUTE_DIRECTORY);
}

bool DialogSession::FileExists(std::string_view path) const {
  if (path.empty()) return false;
  auto a = files.GetAttributes(path);
  return a && !(*a & win::FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Walks up from `folder` to the first existing folder, or to where the parent is the folder.
std::string ExistingAncestor(const DialogSession& s, std::string folder) {
  while (!folder.empty() && !s.FolderExists(folder)) {
    std::string parent = Parent(folder);
    if (EqualsNoCase(parent, folder) || parent.empty()) break;
    folder = parent;
  }
  return folder;
}

}  // namespace

std::string DialogSession::BindingTargetFolder() {
  return ExistingAncestor(*this, CollapseBackslashes(ExpandedVariable(variables, "TARGETDIR")));
}

void DialogSession::UpdateTargetFolderTexts() {
  target_folder_full = VariableDefined(variables, "TARGETDIR") ? NormalizePath(variables, RawVariable(variables, "TARGETDIR")) : "";
  std::string existing = ExistingAncestor(*this, target_folder_full);
  if (existing.empty()) {
    target_folder_tail.clear();
    return;
  }
  std::size_t n = win::WithBackslash(existing).size();
  target_folder_tail = target_folder_full.size() > n ? target_folder_full.substr(n) : "";
}

// --- construction ---

TPoolTemplate::TPoolTemplate(DialogSession& session, std::string file) : session_(session), file_(std::move(file)) {
  name_ = win::WindowsNamePart(file_);
  std::size_t slash = name_.find_last_of('/');
  if (slash != std::string::npos) name_ = name_.substr(slash + 1);
}

TPoolTemplate::~TPoolTemplate() {
  if (progress_timer_) ui::EventLoop::Main().RemoveTimer(progress_timer_);
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromFile(DialogSession& session, const std::string& path) {
  ui::DfmObject root;
  try {
    root = ui::ReadDfmFile(path);
  } catch (const ui::DfmError& e) {
    throw DialogError(path, "", "", e.what());
  }
  std::unique_ptr<TPoolTemplate> t(new TPoolTemplate(session, path));
  t->LoadTree(root);
  return t;
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromText(DialogSession& session, std::string_view text,
                                                            const std::string& file) {
  ui::DfmObject root;
  try {
    root = ui::ParseDfm(text, file);
  } catch (const ui::DfmError& e) {
    throw DialogError(file, "", "", e.what());
  }
  std::unique_ptr<TPoolTemplate> t(new TPoolTemplate(session, file));
  t->LoadTree(root);
  return t;
}

// What the designer loader would keep without complaint but the dialog form lacks: a class
// outside its registry, a property outside the class's table (sub-properties such as
// Font.Charset are kept), a handler the form does not publish, a Hint that names no variable.
void TPoolTemplate::Validate(const ui::DfmObject& o, bool root) const {
  const ui::ClassRegistry& reg = ui::ClassRegistry::DialogForm();
  const ui::ClassInfo* cls = reg.Find(root ? std::string_view("TPoolTemplate") : std::string_view(o.class_name));
  std::string where = " (line " + std::to_string(o.line) + ")";
  if (!cls) throw DialogError(file_, o.name, "", "class " + o.class_name + " is not a class of the dialog form" + where);
  if (root && !reg.Find(o.class_name) && !EqualsNoCase(o.class_name, "TForm"))
    throw DialogError(file_, o.name, "", "class " + o.class_name + " is not a dialog form class" + where);
  const auto& handlers = PublishedHandlerNames();
  for (const auto& p : o.properties) {
    std::string at = " (line " + std::to_string(p.line) + ")";
    const ui::PropertyInfo* info = cls->Find(p.name);
    if (!info && p.name.size() > 8 && EqualsNoCase(std::string_view(p.name).substr(p.name.size() - 8), ".Strings"))
      info = cls->Find(std::string_view(p.name).substr(0, p.name.size() - 8));
    bool event_like = info ? info->kind == ui::PropKind::Event
                           : p.name.size() > 2 && EqualsNoCase(p.name.substr(0, 2), "On") &&
                                 p.value.kind == ui::DfmValue::Kind::Ident;
    if (event_like) {
      if (!info) throw DialogError(file_, o.name, p.name, "no such event of " + cls->name + at);
      bool published = std::any_of(handlers.begin(), handlers.end(), [&](const std::string& h) { return EqualsNoCase(h, p.value.text); });
      if (!published) throw DialogError(file_, o.name, p.name, "the dialog form publishes no handler '" + p.value.text + "'" + at);
      continue;
    }
    if (!info && p.name.find('.') == std::string::npos)
      throw DialogError(file_, o.name, p.name, "no such property of " + cls->name + at);
    if (info && EqualsNoCase(info->name, "Hint") && !root && IsBadHint(p.value.text))
      throw DialogError(file_, o.name, "Hint", "'" + p.value.text + "' names no script variable" + at);
  }
  for (const auto& child : o.children) Validate(child, false);
}

void TPoolTemplate::LoadTree(const ui::DfmObject& root) {
  Validate(root, true);
  form_ = std::make_unique<ui::Form>("TPoolTemplate", root.name, ui::ClassRegistry::DialogForm());
  Publish();
  // The form resource's own settings; the designer file adds to them.
  form_->SetLoading(true);
  form_->SetProperty("BorderStyle", "bsDialog");
  form_->SetProperty("Caption", "PoolTemplate");
  form_->SetInt("ClientWidth", 462);
  form_->SetInt("ClientHeight", 181);
  form_->SetProperty("Position", "poScreenCenter");
  form_->BindEvent("OnCreate", "FormCreate");
  form_->BindEvent("OnShow", "FormShow");
  form_->BindEvent("OnCloseQuery", "FormCloseQuery");
  form_->BindEvent("OnDestroy", "FormDestroy");
  form_->SetLoading(false);
  try {
    ui::LoadDfm(*form_, root, file_);
  } catch (const ui::DfmError& e) {
    throw DialogError(file_, "", "", e.what());
  } catch (const std::exception& e) {
    throw DialogError(file_, "", "", e.what());
  }
  AllowClose = false;
  hooked_memo_.clear();
  hooked_rich_edit_.clear();
  form_->SetProperty("Hint", name_);
  progress_timer_ = ui::EventLoop::Main().AddTimer(1000, [this] {
    if (session_.progress_timer) session_.progress_timer(*this);
  });
}

// --- variables ---

void TPoolTemplate::WriteName(const std::string& name, const std::string& value, const std::string& context) {
  if (name.empty()) return;
  DefineVariable(session_.variables, name, value, context);
  if (session_.variable_written) session_.variable_written(name, value, context);
}

void TPoolTemplate::Write(const Component& c, const std::string& value, const std::string& context) {
  WriteName(HintVariableName(c.GetString("Hint")), value, context);
}

void TPoolTemplate::Fail(const Component& c, const std::string& property, const std::string& what) const {
  throw DialogError(file_, &c == form_.get() ? form_->Name() : c.Name(), property, what);
}

void TPoolTemplate::ApplyDialogRules() {
  try {
    wizard::ApplyDialogRules(*form_, RulesText);
  } catch (const ui::ConvertError& e) {
    throw DialogError(file_ + ".wyxf", "", "", e.what());
  }
}

// --- the text rule ---

std::string TPoolTemplate::CachedText(const Component& c) const {
  auto it = session_.text_cache.find(name_ + "." + c.Name());
  return it == session_.text_cache.end() ? std::string() : it->second;
}

std::string TPoolTemplate::CacheText(Component& c, const std::string& designed) {
  std::string key = name_ + "." + c.Name();
  auto it = session_.text_cache.find(key);
  if (it != session_.text_cache.end()) return it->second;
  std::string text = designed;
  if (!session_.current_language.empty() && session_.lookup_translation) {
    std::string t = session_.lookup_translation(name_, c.Name());
    if (!t.empty()) text = t;
  }
  session_.text_cache.emplace(key, text);
  return text;
}

std::string TPoolTemplate::TextRule(Component& c) {
  std::string shown = session_.variables.Expand(CacheText(c, c.Text()));
  c.SetText(shown);
  return shown;
}

void TPoolTemplate::ListTextRule(Component& c) {
  std::string text = session_.variables.Expand(CacheText(c, JoinLines(c.Strings("Items"))));
  std::vector<std::string> items = SplitLines(text);
  std::erase_if(items, [](const std::string& s) { return s.empty(); });
  c.SetStrings("Items", items);
  c.ItemChecks().assign(items.size(), false);
}

// --- binding ---

void TPoolTemplate::BindControls() {
  std::string target = session_.BindingTargetFolder();
  std::vector<Component*> second;
  {
    BindingScope binding(session_.binding_in_progress);
    for (Component* c : form_->Components()) {
      if (EqualsNoCase(c->Name(), "cmpFormDesigner")) continue;
      BindComponent(*c, target);
      if (Is(*c, "TTreeView") || Is(*c, "TCheckListBox")) second.push_back(c);
    }
    BindComponent(*form_, target);
    UpdateComponentTexts();
    ApplyDialogRules();
  }
  // The first selection of trees and check lists reaches their variables at once.
  for (Component* c : second) {
    EventArgs a;
    if (Is(*c, "TTreeView")) {
      a.node = c->SelectedNode();
      if (a.node >= 0) form_->CallHandler("TreeView1Change", *c, a);
    } else {
      form_->CallHandler("CheckListBox1Click", *c, a);
      if (c->GetInt("Tag") == 1 || !c->GetString("Hint").empty()) form_->CallHandler("CheckListBox1ClickCheck", *c, a);
    }
  }
}

void TPoolTemplate::BindComponent(Component& c, const std::string& target) {
  try {
    BindKind(c, target);
  } catch (const DialogError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(c, "", e.what());
  }
}

void TPoolTemplate::Attach(Component& c, std::string_view event, std::string_view handler) {
  c.BindEvent(event, handler);
  attached_.push_back({&c, std::string(event)});
}

void TPoolTemplate::BindKind(Component& c, const std::string& target) {
  auto& vars = session_.variables;
  const std::string hint = c.GetString("Hint");
  const bool var = &c != form_.get() && !hint.empty() && VariableDefined(vars, hint);
  const std::string value = var ? ExpandedVariable(vars, hint) : std::string();
  const std::int64_t tag = c.GetInt("Tag");

  if (&c == form_.get()) {
    // The caption: cached under the dialog's own name, shown with variables expanded.
    std::string key = name_ + "." + name_;
    if (!session_.text_cache.count(key)) {
      std::string text = c.GetString("Caption");
      if (!session_.current_language.empty() && session_.lookup_translation) {
        std::string t = session_.lookup_translation(name_, name_);
        if (!t.empty()) text = t;
      }
      session_.text_cache.emplace(key, text);
    }
    c.SetProperty("Caption", vars.Expand(session_.text_cache[key]));
    return;
  }
  if (Is(c, "TLabel")) {
    TextRule(c);
    Attach(c, "OnClick", "Label1Click");
  } else if (Is(c, "TFlashFrame")) {
    c.SetProperty("FlashControlFile", win::WithBackslash(session_.support_folder) + "flash.ocx");
    if (tag == 1) BindViewer(c, false);
  } else if (Is(c, "TPanel") || Is(c, "TGroupBox") || Is(c, "TTabSheet")) {
    TextRule(c);
  } else if (Is(c, "TStaticText")) {
    TextRule(c);
    if (tag == 1) c.SetProperty("Caption", vars.Expand("$PROGRESSTEXT$"));
  } else if (Is(c, "TBitBtn")) {
    Attach(c, "OnClick", "BitBtn1Click");
    TextRule(c);
  } else if (Is(c, "TButton") || Is(c, "TRzBmpButton")) {
    Attach(c, "OnClick", "Button1Click");
    TextRule(c);
  } else if (Is(c, "TSpeedButton")) {
    Attach(c, "OnClick", "SpeedButton1Click");
    TextRule(c);
  } else if (Is(c, "TImage")) {
    Attach(c, "OnClick", "Image1Click");
  } else if (Is(c, "TShape")) {
    Attach(c, "OnMouseUp", "Shape1MouseUp");
  } else if (Is(c, "TRzCheckBox") || Is(c, "TCheckBox")) {
    Attach(c, "OnClick", "CheckBox1Click");
    if (var) c.SetBool("Checked", script::TextToBool(value));
    TextRule(c);
  } else if (Is(c, "TRzRadioButton") || Is(c, "TRadioButton")) {
    Attach(c, "OnClick", "RadioButton1Click");
    if (var) c.SetBool("Checked", script::TextToBool(value));
    TextRule(c);
  } else if (Is(c, "TMaskEdit") || Is(c, "TEdit")) {
    const bool masked = Is(c, "TMaskEdit");
    Attach(c, "OnChange", masked ? "MaskEdit1Change" : "Edit1Change");
    if (masked) Attach(c, "OnKeyUp", "MaskEdit1KeyUp");
    // An edit shows its cached (or translated) text unexpanded: what the user typed stays.
    c.SetProperty("Text", CacheText(c, c.GetString("Text")));
    if (var) c.SetProperty("Text", masked ? value : CollapseBackslashes(value));
    static const char* const placeholders[] = {"$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
    if (c.GetString("Text").empty() && tag >= 1 && tag <= 4) {
      std::string shown = vars.Expand(placeholders[tag - 1]);
      c.SetProperty("Text", masked ? shown : CollapseBackslashes(shown));
    }
  } else if (Is(c, "TRichEdit")) {
    BindMemo(c, true);
  } else if (Is(c, "TMemo")) {
    BindMemo(c, false);
  } else if (Is(c, "TCheckListBox")) {
    ListTextRule(c);
    Attach(c, "OnClick", "CheckListBox1Click");
    if (tag == 1) {
      Attach(c, "OnClickCheck", "CheckListBox1ClickCheck");
      BindFeatureCheckList(c);
    } else {
      if (var) {
        auto items = c.Strings("Items");
        auto& checks = c.ItemChecks();
        checks.assign(items.size(), false);
        for (const auto& line : SplitLines(value))
          for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == line) checks[i] = true;
      }
      if (!hint.empty()) Attach(c, "OnClickCheck", "CheckListBox1ClickCheck");
    }
  } else if (Is(c, "TFileListBox")) {
    Attach(c, "OnChange", "FileListBox1Change");
    if (var && session_.FolderExists(FolderOf(value))) c.SetProperty("Directory", win::WithoutBackslash(FolderOf(value)));
    if (tag == 1 && session_.FolderExists(target)) c.SetProperty("Directory", target);
  } else if (Is(c, "TDirectoryListBox")) {
    Attach(c, "OnChange", "DirectoryListBox1Change");
    if (var && session_.FolderExists(value)) c.SetProperty("Directory", value);
    if (tag == 1) {
      if (session_.FolderExists(target)) c.SetProperty("Directory", target);
      else if (session_.FolderExists(Parent(target))) c.SetProperty("Directory", Parent(target));
    }
  } else if (Is(c, "TListBox")) {
    ListTextRule(c);
    Attach(c, "OnClick", "ListBox1Click");
    if (var) {
      // The value holds one selected item a line (as ListBox1Click writes it).
      // Each line selects the item equal to it (a single-selection list its first one).
      auto items = c.Strings("Items");
      auto lines = SplitLines(value);
      const bool multi = c.GetBool("MultiSelect");
      for (std::size_t i = 0; i < items.size(); ++i)
        if (std::find(lines.begin(), lines.end(), items[i]) != lines.end()) {
          c.SetSelected(static_cast<int>(i), true);
          if (!multi) break;
        }
    }
  } else if (Is(c, "TDriveComboBox")) {
    Attach(c, "OnChange", "DriveComboBox1Change");
    if (var && !value.empty() && session_.FolderExists(value.substr(0, 1) + ":\\")) c.SetProperty("Drive", value.substr(0, 1));
    if (tag == 1 && session_.FolderExists(target) && !target.empty()) c.SetProperty("Drive", target.substr(0, 1));
  } else if (Is(c, "TFilterComboBox")) {
    // nothing
  } else if (Is(c, "TComboBox")) {
    ListTextRule(c);
    Attach(c, "OnChange", "ComboBox1Change");
    if (!hint.empty()) {
      Attach(c, "OnClick", "ComboBox1Click");
      if (var) {
        if (c.GetString("Style") == "csDropDownList") {
          auto items = c.Strings("Items");
          for (std::size_t i = 0; i < items.size(); ++i)
            if (EqualsNoCase(items[i], value)) {
              c.SetInt("ItemIndex", static_cast<std::int64_t>(i));
              break;
            }
        } else {
          c.SetProperty("Text", value);
        }
      }
    }
  } else if (Is(c, "TTrackBar")) {
    Attach(c, "OnChange", "TrackBar1Change");
    if (var) {
      auto n = ui::ParseIntText(value);
      if (!n) Fail(c, "Position", "'" + value + "' (variable " + HintVariableName(hint) + ") is not a valid integer value");
      c.SetInt("Position", *n);
    }
  } else if (Is(c, "TProgressBar") || Is(c, "TGauge")) {
    const bool gauge = Is(c, "TGauge");
    if (tag == 1 && (!gauge || VariableDefined(vars, "PROGRESS"))) {
      std::string p = vars.Expand("$PROGRESS$");
      if (!p.empty()) {
        auto n = ui::ParseIntText(p);
        std::int64_t pos = !n ? 100 : *n >= 101 ? 100 : *n < 0 ? 0 : *n;
        c.SetInt(gauge ? "Progress" : "Position", pos);
      }
    }
  } else if (Is(c, "TTreeView")) {
    c.SetBool("HideSelection", false);
    Attach(c, "OnChange", "TreeView1Change");
    c.SetBool("ReadOnly", true);
    for (auto& n : c.Nodes()) n.text = vars.Expand(n.text);
    if (tag == 1) BindFeatureTree(c);
  } else if (Is(c, "TPTShellTree")) {
    c.SetBool("HideSelection", false);
    Attach(c, "OnChange", "PTShellTree1Change");
    if (var && session_.FolderExists(value)) c.SetProperty("Path", value);
    if (tag == 1) {
      if (session_.FolderExists(target)) c.SetProperty("Path", target);
      else if (session_.FolderExists(Parent(target))) c.SetProperty("Path", Parent(target));
    }
  } else if (Is(c, "TPTShellList")) {
    c.SetBool("HideSelection", false);
    Attach(c, "OnChange", "PTShellList1Change");
    Attach(c, "OnFolderChanged", "PTShellList1FolderChanged");
    if (var && session_.FolderExists(FolderOf(value))) c.SetProperty("Path", FolderOf(value));
    if (tag == 1 && session_.FolderExists(target)) c.SetProperty("Path", target);
  } else if (Is(c, "TPTShellCombo")) {
    Attach(c, "OnChange", "PTShellCombo1Change");
    if (var && session_.FolderExists(value)) c.SetProperty("Path", value);
    // The combo shows the target folder itself (its drive alone would lose the folder).
    if (tag == 1 && session_.FolderExists(target)) c.SetProperty("Path", target);
  } else if (Is(c, "THTMLViewer")) {
    Attach(c, "OnMetaRefresh", "htmlLite1MetaRefresh");
    Attach(c, "OnHotSpotClick", "htmlLite1HotSpotClick");
    if (tag == 1) BindViewer(c, false);
  } else if (Is(c, "TAnimate")) {
    try {
      c.SetBool("Active", true);
    } catch (const std::exception&) {
      // An animation that cannot start stays still.
    }
  }
}

void TPoolTemplate::BindMemo(Component& c, bool rich) {
  auto& vars = session_.variables;
  const std::string hint = c.GetString("Hint");
  const std::int64_t tag = c.GetInt("Tag");
  c.SetText(CacheText(c, c.Text()));
  c.SetBool("ReadOnly", hint.empty());
  if (!hint.empty()) Attach(c, "OnChange", rich ? "RichEdit1Change" : "Memo1Change");
  if ((tag == 1 || tag == 2) && c.GetInt("MaxLength") < kViewerMaxLength) c.SetInt("MaxLength", kViewerMaxLength);
  if (!hint.empty() && VariableDefined(vars, hint))
    c.SetText(script::DecodeNewlines(CollapseBackslashes(ExpandedVariable(vars, hint))));
  else if (hint.empty())
    c.SetText(script::DecodeNewlines(vars.Expand(c.Text())));
  if (rich) c.SetProperty("ScrollBars", "ssBoth");
  if (tag == 1 || tag == 2) BindViewer(c, rich);
  if (c.GetBool("ReadOnly") && (rich ? hooked_rich_edit_ : hooked_memo_).empty()) StartScrollWatch(c, rich);
}

void TPoolTemplate::BindViewer(Component& c, bool rich) {
  const std::int64_t tag = c.GetInt("Tag");
  ViewerKind kind = Is(c, "THTMLViewer")   ? ViewerKind::Index
                    : Is(c, "TFlashFrame") ? ViewerKind::Movie
                    : tag == 1             ? (rich ? ViewerKind::RichReadme : ViewerKind::Readme)
                                           : (rich ? ViewerKind::RichLicense : ViewerKind::License);
  ViewerContent v = LoadViewerFile(session_.files, session_.support_folder, session_.current_language, kind, session_.help);
  switch (kind) {
    case ViewerKind::Index:
      // The page found is shown from its file (its links and pictures lie beside it).
      c.SetProperty("DocumentSource", v.found ? "" : v.text);
      c.SetProperty("CurrentFile", v.host_path);
      break;
    case ViewerKind::Movie:
      if (v.found) c.SetProperty("Movie", v.path);
      else c.SetProperty("Caption", v.text);
      break;
    default:
      c.SetText(v.text);
      break;
  }
}

// --- the scroll watch ---

void TPoolTemplate::StartScrollWatch(Component& c, bool rich) {
  (rich ? hooked_rich_edit_ : hooked_memo_) = c.Name();
  c.BindEvent("WM_VSCROLL", kScrollWatchHandler);
  c.BindEvent("WM_MOUSEWHEEL", kScrollWatchHandler);
  if (!HasVerticalScrollBar(c)) c.SetInt("MaxLength", kReadMark);
}

void TPoolTemplate::MarkRead(Component& c) {
  if (c.GetInt("MaxLength") == kReadMark) return;
  c.SetInt("MaxLength", kReadMark);
  ApplyDialogRules();
}

// A scroll that shows the last page (EventArgs.y = 1) marks the text read.
void TPoolTemplate::ScrollWatch(Component& c, EventArgs& args) {
  if (c.GetInt("MaxLength") != kReadMark && args.y == 1) MarkRead(c);
}

void TPoolTemplate::CheckWatchedTextsFit() {
  for (const std::string* name : {&hooked_memo_, &hooked_rich_edit_}) {
    Component* c = name->empty() ? nullptr : form_->FindComponent(*name);
    if (!c || c->GetInt("MaxLength") == kReadMark) continue;
    bool fits = session_.text_fits ? session_.text_fits(*c) : EstimateTextFits(*c);
    if (fits) MarkRead(*c);
  }
}

void TPoolTemplate::UnbindControls() {
  BindingScope binding(session_.binding_in_progress);
  for (auto& [c, event] : attached_) c->BindEvent(event, "");
  attached_.clear();
  for (std::string* name : {&hooked_memo_, &hooked_rich_edit_}) {
    if (Component* c = name->empty() ? nullptr : form_->FindComponent(*name)) {
      c->BindEvent("WM_VSCROLL", "");
      c->BindEvent("WM_MOUSEWHEEL", "");
    }
    name->clear();
  }
  UpdateComponentTexts();
  ApplyDialogRules();
}

// --- features ---

void TPoolTemplate::BindFeatureTree(Component& c) {
  auto& nodes = c.Nodes();
  nodes.clear();
  if (!session_.components) return;
  exec::ComponentTree tree = exec::FillComponentTree(*session_.components);
  // Flat in tree order, parents before children.
  std::vector<int> order = tree.TreeOrder(), index(tree.Nodes.size(), -1);
  for (int n : order) {
    const auto& src = tree.Nodes[n];
    ui::TreeNode node;
    node.text = src.Text;
    node.parent = src.Parent >= 0 ? index[src.Parent] : -1;
    node.data = src.Data;
    node.image = src.ImageIndex;
    node.selected_image = src.SelectedIndex;
    node.expanded = true;
    index[n] = static_cast<int>(nodes.size());
    nodes.push_back(node);
  }
  // The pool form's pictures, when it is there to lend them.
  ui::Form& form = *form_;
  bool lent = std::any_of(ui::LiveForms().begin(), ui::LiveForms().end(), [&](ui::Form* f) {
    return f != &form && session_.feature_images.rfind(f->Name() + ".", 0) == 0 &&
           f->FindComponent(session_.feature_images.substr(f->Name().size() + 1));
  });
  if (lent) {
    c.SetProperty("Images", session_.feature_images);
    c.SetProperty("StateImages", session_.feature_images);
  }
  Attach(c, "OnMouseUp", "TreeView1MouseUp");
  Attach(c, "OnKeyUp", "TreeView1KeyUp");
  if (!nodes.empty()) c.SelectNode(0);
}

void TPoolTemplate::BindFeatureCheckList(Component& c) {
  std::vector<std::string> items;
  std::vector<bool> checks;
  if (session_.components)
    for (const auto& i : exec::FillComponentCheckList(*session_.components)) {
      items.push_back(i.Text);
      checks.push_back(i.Checked);
    }
  c.SetStrings("Items", items);
  c.ItemChecks() = checks;
}

void TPoolTemplate::FeatureMenu(Component& tree, bool by_key, int x, int y) {
  int n = tree.SelectedNode();
  if (n < 0 || !session_.components) return;
  const ui::TreeNode& node = tree.Nodes()[n];
  if (node.data <= 0) return;
  std::size_t index = static_cast<std::size_t>(node.data - 1);
  if (index >= session_.components->ComponentNames.size()) return;
  if (session_.components->IsComponentOrParentLocked(session_.components->ComponentNames[index])) return;
  if (session_.feature_menu) session_.feature_menu(*this, n, by_key ? -1 : x, by_key ? -1 : y);
  UpdateComponentTexts();
  ApplyDialogRules();
}

void TPoolTemplate::UpdateComponentTexts() {
  auto& vars = session_.variables;
  const exec::ComponentModel* model = session_.components;
  for (Component* c : form_->Components()) {
    if (!Is(*c, "TStaticText")) continue;
    std::int64_t tag = c->GetInt("Tag");
    if (tag < 2 || tag > 6) continue;
    std::string text;
    try {
      if (model) {
        auto free = [&]() -> std::int64_t {
          std::string t = vars.Expand(RawVariable(vars, "TARGETDIR"));
          auto f = t.empty() ? std::nullopt : session_.files.FreeSpace(t);
          return f ? static_cast<std::int64_t>(std::min<std::uint64_t>(*f, INT64_MAX)) : -1;
        };
        if (tag == 2) text = script::DecodeNewlines(model->GetComponentDescription(CurrentComponent));
        if (tag == 3) text = exec::FormatByteSize(model->ComponentSize(CurrentComponent));
        if (tag == 4) text = exec::FormatByteSize(model->SpaceRequired());
        if (tag == 5) text = exec::FormatByteSize(free());
        if (tag == 6) text = exec::FormatByteSize(free() - model->SpaceRequired());
      }
    } catch (const std::exception&) {
      text.clear();
    }
    c->SetProperty("Caption", text);
  }
}

// --- folders ---

void TPoolTemplate::RefreshVariableControls() {
  BindingScope binding(session_.binding_in_progress);
  for (Component* c : form_->Components()) {
    if (c->GetInt("Tag") != 100) continue;
    try {
      std::string value = NormalizePath(session_.variables, RawVariable(session_.variables, c->GetString("Hint")));
      if (Is(*c, "TEdit")) {
        c->SetProperty("Text", value);
      } else if (Is(*c, "TFileListBox")) {
        if (session_.FileExists(value)) {
          c->SetProperty("Directory", win::WithoutBackslash(FolderOf(value)));
          c->SetProperty("FileName", value);
        } else if (session_.FolderExists(value)) {
          c->SetProperty("Directory", value);
        }
      } else if (Is(*c, "TDirectoryListBox")) {
        if (session_.FolderExists(value)) c->SetProperty("Directory", value);
      } else if (Is(*c, "TPTShellTree") || Is(*c, "TPTShellList") || Is(*c, "TPTShellCombo")) {
        if (session_.FolderExists(value)) c->SetProperty("Path", value);
      } else if (Is(*c, "TDriveComboBox")) {
        if (!value.empty() && session_.FolderExists(value.substr(0, 1) + ":\\")) c->SetProperty("Drive", value.substr(0, 1));
      }
    } catch (const std::exception&) {
      // One control that cannot take its value leaves the others to be refreshed.
    }
  }
}

namespace {

// Whether `text` already lies in `folder`: the folder's path components begin the text's
// (C:\App is no prefix of C:\Apps\x), compared without letter case.
bool InFolder(std::string_view text, std::string_view folder) {
  std::string f = win::WithoutBackslash(folder);
  if (text.size() < f.size() || !EqualsNoCase(text.substr(0, f.size()), f)) return false;
  return text.size() == f.size() || text[f.size()] == '\\' || (!f.empty() && f.back() == ':');
}

}  // namespace

void TPoolTemplate::SetDirectoryEditText(const std::string& chosen) {
  std::string text = !session_.target_folder_full.empty() ? session_.target_folder_full : chosen;
  if (chosen.empty()) text.clear();
  else if (!InFolder(text, chosen)) text = win::WithBackslash(chosen) + session_.target_folder_tail;
  for (Component* c : form_->Components()) {
    if (!Is(*c, "TEdit") || Is(*c, "TMaskEdit") || c->GetInt("Tag") != 2) continue;
    // The change handler runs even when the text stays the same.
    if (!c->SetProperty("Text", text) || c->EventHandlerName("OnChange").empty()) {
      EventArgs a;
      form_->CallHandler("Edit1Change", *c, a);
    }
  }
  UpdateComponentTexts();
  ApplyDialogRules();
}

void TPoolTemplate::SetCustomDirectoryEditText(const std::string& chosen, const std::string& control_name) {
  WriteName(win::ToUpperAscii(control_name), win::WithBackslash(chosen), "SetCustomDirectoryEditText");
  UpdateComponentTexts();
  RefreshVariableControls();
  ApplyDialogRules();
}

void TPoolTemplate::FolderOut(const Component& c, const std::string& folder) {
  if (c.GetInt("Tag") == 1) SetDirectoryEditText(folder);
}

// --- the handlers ---

void TPoolTemplate::FocusNextAfter(Component& edit) {
  std::int64_t next = edit.GetInt("TabOrder") + 1;
  for (Component* c : form_->Components())
    if (c->Parent() == form_.get() && c->IsWinControl() && c->GetInt("TabOrder") == next) {
      try {
        c->SetFocus();
      } catch (const std::exception&) {
        // A control that cannot take the focus is passed over.
      }
    }
}

void TPoolTemplate::ClickFamily(Component& c) {
  DialogResult = kResultPending;
  if (Binding()) return;
  auto paused = [&](bool p) {
    if (session_.set_progress_paused) session_.set_progress_paused(p);
  };
  auto browse = [&]() -> std::optional<std::string> {
    paused(true);
    std::optional<std::string> folder;
    try {
      folder = session_.services.folder_browser->BrowseForFolder(form_->Handle(), "", "");
    } catch (...) {
      paused(false);
      throw;
    }
    paused(false);
    return folder;
  };
  auto finish = [&](int result) { DialogResult = result; };
  switch (c.GetInt("Tag")) {
    case 1:
      finish(kResultNext);
      break;
    case 2:
      finish(kResultBack);
      break;
    case 3: {
      paused(true);
      int answer = session_.services.message_box->MessageBox(form_->Handle(), session_.confirm_cancel_text,
                                                             session_.wizard_caption,
                                                             ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
      if (answer == ui::IDYES) {
        WriteName(kCancelledVariable, "TRUE", "ShowDesign");
        c.SetBool("Enabled", false);
        finish(kResultCancel);
      }
      paused(false);
      break;
    }
    case 4:
      if (auto folder = browse(); folder && !folder->empty()) SetDirectoryEditText(*folder);
      break;
    case 5:
      ClickedControlName = c.Name();
      finish(kResultCustom);
      break;
    case 6:
      if (auto folder = browse(); folder && !folder->empty()) SetCustomDirectoryEditText(*folder, c.Name());
      break;
    default:
      break;
  }
  ApplyDialogRules();
}

void TPoolTemplate::Publish() {
  ui::Form& f = *form_;
  auto on = [&](const char* name, std::function<void(Component&, EventArgs&)> h) { f.PublishHandler(name, std::move(h)); };
  for (const auto& name : PublishedHandlerNames()) f.PublishHandler(name);
  on(kScrollWatchHandler, [this](Component& c, EventArgs& a) { ScrollWatch(c, a); });
  on("FormShow", [this](Component&, EventArgs&) {
    session_.UpdateTargetFolderTexts();
    CheckWatchedTextsFit();
  });
  on("FormCloseQuery", [this](Component&, EventArgs& a) {
    a.can_close = AllowClose;
    if (!a.can_close && session_.close_refused) session_.close_refused(*this);
  });
  on("Timer1Timer", [this](Component&, EventArgs&) {
    if (session_.progress_timer) session_.progress_timer(*this);
  });
  for (const char* click : {"Label1Click", "Button1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click",
                            "RzBmpButton1Click", "Shape1MouseUp"})
    on(click, [this](Component& c, EventArgs&) { ClickFamily(c); });
  on("Edit1Change", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, c.GetString("Text"), "Edit1Change");
    UpdateComponentTexts();
    RefreshVariableControls();
    ApplyDialogRules();
    std::int64_t max = c.GetInt("MaxLength");
    if (max != 0 && CharacterCount(c.GetString("Text")) >= max) FocusNextAfter(c);
  });
  on("MaskEdit1Change", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, c.GetString("Text"), "MaskEdit1Change");
    UpdateComponentTexts();
    RefreshVariableControls();
    ApplyDialogRules();
  });
  on("MaskEdit1KeyUp", [this](Component& c, EventArgs&) {
    // The caret stands after the last mask position once no blank of the mask is left.
    std::string mask = c.GetString("EditMask");
    char blank = '_';
    if (std::size_t last = mask.rfind(';'); last != std::string::npos && last + 1 < mask.size() &&
                                             std::count(mask.begin(), mask.end(), ';') >= 2)
      blank = mask[last + 1];
    std::string text = c.GetString("Text");
    if (!text.empty() && text.find(blank) == std::string::npos) FocusNextAfter(c);
  });
  on("CheckBox1Click", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, script::BoolToText(c.GetBool("Checked")), "CheckBox1Click");
    ApplyDialogRules();
  });
  on("RadioButton1Click", [this](Component&, EventArgs&) {
    if (Binding()) return;
    for (Component* r : form_->Components())
      if ((Is(*r, "TRzRadioButton") || Is(*r, "TRadioButton")) && !r->GetString("Hint").empty())
        Write(*r, script::BoolToText(r->GetBool("Checked")), "RadioButton1Click");
    ApplyDialogRules();
  });
  on("ListBox1Click", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, ItemsWithBreaks(c.SelectedItems()), "ListBox1Click");
    ApplyDialogRules();
  });
  for (const char* combo : {"ComboBox1Click", "ComboBox1Change"})
    on(combo, [this, combo](Component& c, EventArgs&) {
      if (Binding()) return;
      Write(c, c.GetString("Text"), combo);
      ApplyDialogRules();
    });
  on("TrackBar1Change", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, std::to_string(c.GetInt("Position")), "TrackBar1Change");
    ApplyDialogRules();
  });
  on("CheckListBox1Click", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    auto items = c.Strings("Items");
    std::int64_t i = c.GetInt("ItemIndex");
    if (i < 0 || i >= static_cast<std::int64_t>(items.size())) return;
    if (c.GetInt("Tag") == 1) {
      CurrentComponent = items[i];
      UpdateComponentTexts();
    }
    ApplyDialogRules();
  });
  on("CheckListBox1ClickCheck", [this](Component& c, EventArgs&) {
    auto items = c.Strings("Items");
    auto& checks = c.ItemChecks();
    checks.resize(items.size(), false);
    if (c.GetInt("Tag") == 1) {
      if (session_.components) {
        std::vector<exec::ComponentCheckItem> list;
        for (std::size_t i = 0; i < items.size(); ++i) list.push_back({items[i], static_cast<bool>(checks[i])});
        exec::ApplyComponentCheckList(*session_.components, list);
        for (std::size_t i = 0; i < list.size(); ++i) checks[i] = list[i].Checked;
      }
      UpdateComponentTexts();
    } else {
      std::vector<std::string> checked;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (checks[i]) checked.push_back(items[i]);
      Write(c, ItemsWithBreaks(checked), "CheckListBox1ClickCheck");
    }
    ApplyDialogRules();
  });
  on("TreeView1Change", [this](Component& c, EventArgs& a) {
    if (Binding()) return;
    auto& nodes = c.Nodes();
    if (a.node < 0 || a.node >= static_cast<int>(nodes.size())) return;
    Write(c, nodes[a.node].text, "TreeView1Change");
    if (c.GetInt("Tag") == 1) {
      std::string path;
      for (int n = a.node; n >= 0; n = nodes[n].parent) path = nodes[n].text + (path.empty() ? "" : "\\" + path);
      CurrentComponent = path;
      UpdateComponentTexts();
    }
    ApplyDialogRules();
  });
  on("TreeView1MouseUp", [this](Component& c, EventArgs& a) {
    if (Binding()) return;
    FeatureMenu(c, false, a.x, a.y);
  });
  on("TreeView1KeyUp", [this](Component& c, EventArgs& a) {
    if (Binding() || a.key != 93) return;
    FeatureMenu(c, true, 0, 0);
  });
  // The folder family: the variable, the Tag-100 refresh, the folder handed out, the rules.
  auto folder_handler = [this](const char* name, std::function<std::optional<std::string>(Component&)> value,
                               std::function<std::string(const std::string&)> folder_of) {
    form_->PublishHandler(name, [this, name, value, folder_of](Component& c, EventArgs&) {
      if (Binding()) return;
      std::optional<std::string> v = value(c);
      if (!v) return;
      Write(c, *v, name);
      RefreshVariableControls();
      FolderOut(c, folder_of(*v));
      ApplyDialogRules();
    });
  };
  auto same = [](const std::string& s) { return s; };
  folder_handler("FileListBox1Change", [](Component& c) -> std::optional<std::string> {
    std::string file = c.GetString("FileName");
    if (file.empty()) {
      auto items = c.Strings("Items");
      std::int64_t i = c.GetInt("ItemIndex");
      if (i >= 0 && i < static_cast<std::int64_t>(items.size())) file = win::WithBackslash(c.GetString("Directory")) + items[i];
    } else if (file.find('\\') == std::string::npos) {
      file = win::WithBackslash(c.GetString("Directory")) + file;
    }
    return file;
  }, [](const std::string& f) { return FolderOf(f); });
  folder_handler("DirectoryListBox1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Directory"); }, same);
  folder_handler("DriveComboBox1Change", [](Component& c) -> std::optional<std::string> {
    std::string d = c.GetString("Drive");
    return d.substr(0, 1) + ":\\";
  }, same);
  folder_handler("PTShellTree1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Path"); }, same);
  folder_handler("PTShellList1Change", [this](Component& c) -> std::optional<std::string> {
    std::string p = c.GetString("Path");
    if (p.empty() || session_.FolderExists(p)) return std::nullopt;
    return p;
  }, same);
  folder_handler("PTShellList1FolderChanged", [](Component& c) -> std::optional<std::string> {
    std::string p = c.GetString("Path");
    if (p.empty()) return std::nullopt;
    return p;
  }, same);
  folder_handler("PTShellCombo1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Path"); }, same);
  for (const char* memo : {"Memo1Change", "RichEdit1Change"})
    on(memo, [this, memo](Component& c, EventArgs&) {
      if (Binding()) return;
      Write(c, script::EncodeNewlines(JoinLines(c.Strings("Lines"))), memo);
      UpdateComponentTexts();
      ApplyDialogRules();
    });
}

}  // namespace wyx::wizard
