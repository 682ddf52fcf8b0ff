// The dialog form: construction from a designer file, the session's folder texts, and the
// published handlers that write the user's changes back (binding is pool_binding.cpp).
#include "wizard/pool_template.h"

#include <algorithm>

#include "engine/exec/services/components.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "wizard/dialog_rules.h"
#include "wizard/dialog_variables.h"
#include "wizard/pool_template_parts.h"

namespace wyx::wizard {

// Lines are joined with CRLF between them and none after the last, so {"a","b"} gives "a\r\nb" and
// an empty list gives an empty string.
std::string pool::JoinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
  return s;
}

// The trailing backslash is dropped first so that the folder part taken is that of the folder
// itself rather than the folder again; a backslash is then put back on the result.
std::string pool::ParentFolder(std::string folder) {
  std::string without = win::RemoveBackslash(folder);
  return win::AddBackslash(win::WindowsFolderPart(without));
}

std::string pool::FolderOf(std::string_view path) { return win::WindowsFolderPart(path); }

namespace {

using pool::FolderOf;
using pool::JoinLines;
using ui::Component;
using ui::EventArgs;
using win::EqualsNoCase;

// Set to TRUE when the user confirms the cancel question of a Tag-3 click.
constexpr const char* kCancelledVariable = "ZELK_IsCancelled";

// Messages take the form "file: control.property: what", with ".property" left out when there is
// no property and the control part left out when there is no control; for example "a.dfm",
// "Edit1", "Text", "bad" gives "a.dfm: Edit1.Text: bad".
std::string ComposeMessage(const std::string& file, const std::string& control, const std::string& property,
                           const std::string& what) {
  // The reader's own messages already begin with the file and line.
  if (control.empty() && what.rfind(file + "(", 0) == 0) return what;
  // Reached unless the control is empty and the text already starts with "file(", as the "(0):"
  // message of CreateFromFile does.
  std::string s = file + ": ";
  if (!control.empty()) s += control + (property.empty() ? "" : "." + property) + ": ";
  return s + what;
}

// Unlike JoinLines, each item is followed by CRLF, the last one too, so {"x","y"} gives
// "x\r\ny\r\n" and no items give an empty string.
std::string ItemsWithBreaks(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + "\r\n";
  return s;
}

// Characters of a UTF-8 text (MaxLength counts characters, not bytes).
std::int64_t CharacterCount(std::string_view text) {
  // Each byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx) starts a character; "é"
  // is the bytes C3 A9, of which only C3 counts, so the count is 1.
  return std::count_if(text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
}

}  // namespace

// The file, control and property are kept apart as well as composed into the message text.
DialogError::DialogError(std::string f, std::string c, std::string p, const std::string& what)
    : exec::ScriptRuntimeError(ComposeMessage(f, c, p, what)), file(std::move(f)), control(std::move(c)), property(std::move(p)) {}

// Built once on first use; Validate matches event values against these names without letter case,
// and Publish registers each of them before binding the bodies.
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

namespace {

// Walks up from `folder` to the first existing folder, or to where the parent is the folder.
std::string ExistingAncestor(const DialogSession& s, std::string folder) {
  // The walk stops at an empty text, at an existing folder, or where ParentFolder yields the same
  // folder or an empty text; in the last two cases the folder returned need not exist.
  while (!folder.empty() && !s.files.DirectoryExists(folder)) {
    std::string parent = pool::ParentFolder(folder);
    // The empty parent is never taken, so a non-empty input never yields an empty result.
    if (EqualsNoCase(parent, folder) || parent.empty()) break;
    folder = parent;
  }
  return folder;
}

}  // namespace

std::string DialogSession::BindingTargetFolder() {
  // TARGETDIR is expanded and doubled backslashes are collapsed before the walk up.
  return ExistingAncestor(*this, CollapseBackslashes(ExpandedVariable(variables, "TARGETDIR")));
}

void DialogSession::UpdateTargetFolderTexts() {
  // The full text is empty when TARGETDIR is undefined, and the tail is then cleared below.
  target_folder_full = VariableDefined(variables, "TARGETDIR") ? NormalizePath(variables, RawVariable(variables, "TARGETDIR")) : "";
  std::string existing = ExistingAncestor(*this, target_folder_full);
  if (existing.empty()) {
    target_folder_tail.clear();
    return;
  }
  // The tail is what the target text adds beyond its existing ancestor: full "C:\App\New\Sub" with
  // existing "C:\App" gives n = 7 ("C:\App\") and the tail "New\Sub".
  std::size_t n = win::AddBackslash(existing).size();
  target_folder_tail = target_folder_full.size() > n ? target_folder_full.substr(n) : "";
}

// --- construction ---

TPoolTemplate::TPoolTemplate(DialogSession& session, std::string file) : session_(session), file_(std::move(file)) {
  // Anything up to a last forward slash is cut off as well, so a file given with '/' separators
  // also yields only its file name.
  name_ = win::WindowsNamePart(file_);
  std::size_t slash = name_.find_last_of('/');
  if (slash != std::string::npos) name_ = name_.substr(slash + 1);
}

// Both timer callbacks capture this, so they are taken off the main loop before the form goes
// away.
TPoolTemplate::~TPoolTemplate() {
  if (progress_timer_) ui::EventLoop::Main().RemoveTimer(progress_timer_);
  if (meta_timer_) ui::EventLoop::Main().RemoveTimer(meta_timer_);
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromFile(DialogSession& session, const std::string& path,
                                                            const std::string& shown) {
  // The shown name, when one is given, is the one used in messages and as the dialog's file.
  const std::string& name = shown.empty() ? path : shown;
  // Read as every input is read: a FIFO or a device is refused, and the size is bounded.
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::string bytes;
  // A nonzero error code throws; the message begins "name(0):", so ComposeMessage leaves it as it
  // is.
  if (const int err = win::ReadRegularFile(path, kLimit, bytes))
    throw DialogError(name, "", "", name + "(0): expected a readable designer file (" + win::ReadFailureText(err, kLimit) + ")");
  return CreateFromText(session, bytes, name);
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromText(DialogSession& session, std::string_view text,
                                                            const std::string& file) {
  ui::DfmObject root;
  try {
    root = ui::ParseDfm(text, file);
  } catch (const ui::DfmError& e) {
    // Parse errors are rethrown as DialogError naming the file.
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
  // The root is looked up as TPoolTemplate whatever class it declares; its declared class must
  // still be a registered class or TForm.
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
    // A list property such as "Lines.Strings" is checked under "Lines" (8 is the length of
    // ".Strings").
    if (!info && p.name.size() > 8 && EqualsNoCase(std::string_view(p.name).substr(p.name.size() - 8), ".Strings"))
      info = cls->Find(std::string_view(p.name).substr(0, p.name.size() - 8));
    // An unknown name counts as an event when it is longer than two characters, starts with "On"
    // and has an identifier value, so a misspelt event is reported as an event rather than as a
    // property.
    bool event_like = info ? info->kind == ui::PropKind::Event
                           : p.name.size() > 2 && EqualsNoCase(p.name.substr(0, 2), "On") &&
                                 p.value.kind == ui::DfmValue::Kind::Ident;
    if (event_like) {
      if (!info) throw DialogError(file_, o.name, p.name, "no such event of " + cls->name + at);
      // The handler must be one of the published names, compared without letter case.
      bool published = std::any_of(handlers.begin(), handlers.end(), [&](const std::string& h) { return EqualsNoCase(h, p.value.text); });
      if (!published) throw DialogError(file_, o.name, p.name, "the dialog form publishes no handler '" + p.value.text + "'" + at);
      continue;
    }
    // Unknown names with a dot, such as Font.Charset, are let through.
    if (!info && p.name.find('.') == std::string::npos)
      throw DialogError(file_, o.name, p.name, "no such property of " + cls->name + at);
    // Only child controls have their Hint checked, because LoadTree replaces the root's Hint with
    // the dialog name.
    if (info && EqualsNoCase(info->name, "Hint") && !root && IsBadHint(p.value.text))
      throw DialogError(file_, o.name, "Hint", "'" + p.value.text + "' names no script variable" + at);
  }
  // Each child is checked as a non-root object, so the whole tree is validated before any form is
  // built.
  for (const auto& child : o.children) Validate(child, false);
}

void TPoolTemplate::LoadTree(const ui::DfmObject& root) {
  Validate(root, true);
  form_ = std::make_unique<ui::Form>("TPoolTemplate", root.name, ui::ClassRegistry::DialogForm());
  // Publish runs before the resource settings and the designer file bind events, so the handler
  // names they bind are already published.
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
    // Any std::exception from loading, including a value that a property refuses, is rethrown
    // naming the dialog's file.
    ui::LoadDfm(*form_, root, file_);
  } catch (const std::exception& e) {
    // The loader's errors (and a value a property refuses) name the dialog's file.
    throw DialogError(file_, "", "", e.what());
  }
  AllowClose = false;
  hooked_memo_.clear();
  hooked_rich_edit_.clear();
  // Set after loading, so the form's Hint is always the dialog's name, whatever the designer file
  // gave it.
  form_->SetProperty("Hint", name_);
  // The one-second progress tick does nothing while the session has no progress_timer hook; the
  // timer is removed in the destructor.
  progress_timer_ = ui::EventLoop::Main().AddTimer(1000, [this] {
    if (session_.progress_timer) session_.progress_timer(*this);
  });
}

// --- variables ---

void TPoolTemplate::WriteName(const std::string& name, const std::string& value, const std::string& context) {
  // A control whose Hint names no variable gives an empty name, and nothing is written or
  // reported.
  if (name.empty()) return;
  DefineVariable(session_.variables, name, value, context);
  if (session_.variable_written) session_.variable_written(name, value, context);
}

void TPoolTemplate::Write(const Component& c, const std::string& value, const std::string& context) {
  // The variable written is the one named by the control's Hint.
  WriteName(HintVariableName(c.GetString("Hint")), value, context);
}

void TPoolTemplate::Fail(const Component& c, const std::string& property, const std::string& what) const {
  // The form itself is reported by the form's own name.
  throw DialogError(file_, &c == form_.get() ? form_->Name() : c.Name(), property, what);
}

void TPoolTemplate::ApplyDialogRules() {
  try {
    wizard::ApplyDialogRules(*form_, RulesText);
  } catch (const ui::ConvertError& e) {
    // Rule conversion errors are reported under the dialog's file with ".wyxf" added.
    throw DialogError(file_ + ".wyxf", "", "", e.what());
  }
}

// --- features ---

void TPoolTemplate::FeatureMenu(Component& tree, bool by_key, int x, int y) {
  // The menu is shown only for a selected node whose data is a 1-based index into ComponentNames
  // (data 3 is ComponentNames[2]), and only when neither that component nor a parent of it is
  // locked; otherwise the call returns without updating anything.
  int n = tree.SelectedNode();
  if (n < 0 || !session_.components) return;
  const ui::TreeNode& node = tree.Nodes()[n];
  if (node.data <= 0) return;
  std::size_t index = static_cast<std::size_t>(node.data - 1);
  if (index >= session_.components->ComponentNames.size()) return;
  if (session_.components->IsComponentOrParentLocked(session_.components->ComponentNames[index])) return;
  // A key press passes -1, -1 so that the menu opens at the node rather than at the mouse.
  if (session_.feature_menu) session_.feature_menu(*this, n, by_key ? -1 : x, by_key ? -1 : y);
  // After the menu closes, the component texts and rules are refreshed, since a command may have
  // changed the component model.
  UpdateComponentTexts();
  ApplyDialogRules();
}

namespace {

// Whether `text` already lies in `folder`: the folder's path components begin the text's
// (C:\App is no prefix of C:\Apps\x), compared without letter case.
bool InFolder(std::string_view text, std::string_view folder) {
  // With folder "C:\App", the text "C:\Apps\x" fails because the character after the prefix is
  // 's', while "C:\App\x" and "C:\App" pass; a folder ending in ':' accepts anything after it.
  std::string f = win::RemoveBackslash(folder);
  if (text.size() < f.size() || !EqualsNoCase(text.substr(0, f.size()), f)) return false;
  return text.size() == f.size() || text[f.size()] == '\\' || (!f.empty() && f.back() == ':');
}

}  // namespace

void TPoolTemplate::SetDirectoryEditText(const std::string& chosen) {
  // The current full target folder is kept when it already lies in the chosen folder; otherwise
  // its tail moves under the chosen folder, so chosen "E:\Tools" with the tail "MyApp" gives
  // "E:\Tools\MyApp".
  std::string text = !session_.target_folder_full.empty() ? session_.target_folder_full : chosen;
  if (chosen.empty()) text.clear();
  else if (!InFolder(text, chosen)) text = win::AddBackslash(chosen) + session_.target_folder_tail;
  for (Component* c : form_->Components()) {
    const ui::BindingFacts& b = ui::ControlClassOf(*c).binding;
    // Only controls whose class shows the chosen folder and whose Tag is 2 take the text.
    if (!b.shows_chosen_folder || c->GetInt("Tag") != 2) continue;
    // The change handler runs even when the text stays the same.
    if (!c->SetProperty("Text", text) || c->EventHandlerName("OnChange").empty()) {
      EventArgs a;
      for (const auto& link : b.handlers)
        if (EqualsNoCase(link.event, "OnChange")) form_->CallHandler(link.handler, *c, a);
    }
  }
  UpdateComponentTexts();
  ApplyDialogRules();
}

void TPoolTemplate::SetCustomDirectoryEditText(const std::string& chosen, const std::string& control_name) {
  // The variable is the control's name in ASCII upper case, and the value always ends in a
  // backslash, so "DirBtn" given "E:\Tools" writes DIRBTN = "E:\Tools\".
  WriteName(win::ToUpperAscii(control_name), win::AddBackslash(chosen), "SetCustomDirectoryEditText");
  UpdateComponentTexts();
  RefreshVariableControls();
  ApplyDialogRules();
}

void TPoolTemplate::FolderOut(const Component& c, const std::string& folder) {
  // Only Tag-1 controls hand their folder on to the directory edits.
  if (c.GetInt("Tag") == 1) SetDirectoryEditText(folder);
}

// --- the handlers ---

void TPoolTemplate::FocusNextAfter(Component& edit) {
  // Only direct children of the form are considered, and each one with the next TabOrder that can
  // take the focus is given it.
  std::int64_t next = edit.GetInt("TabOrder") + 1;
  for (Component* c : form_->Components())
    // A control that cannot take the focus is passed over.
    if (c->Parent() == form_.get() && c->GetInt("TabOrder") == next && c->CanFocus()) c->SetFocus();
}

void TPoolTemplate::ClickFamily(Component& c) {
  // The result is reset before the binding check, so even a click during binding leaves the dialog
  // pending.
  DialogResult = kResultPending;
  if (Binding()) return;
  auto paused = [&](bool p) {
    if (session_.set_progress_paused) session_.set_progress_paused(p);
  };
  // The progress stays paused while the folder browser is open, however it closes.
  struct Pause {
    decltype(paused)& set;
    explicit Pause(decltype(paused)& s) : set(s) { set(true); }
    ~Pause() { set(false); }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  };
  auto browse = [&]() -> std::optional<std::string> {
    Pause pause(paused);
    return session_.services.folder_browser->BrowseForFolder(form_->Handle(), "", "");
  };
  auto finish = [&](int result) { DialogResult = result; };
  // The Tag chooses the action: 1 next, 2 back, 3 confirmed cancel, 4 browse for the target
  // folder, 5 custom result with the control's name, 6 browse for a custom folder; other tags only
  // apply the rules.
  switch (c.GetInt("Tag")) {
    case 1:
      finish(kResultNext);
      break;
    case 2:
      finish(kResultBack);
      break;
    case 3: {
      // The progress is paused by hand around the question, which defaults to the second button;
      // any answer but yes leaves the result pending.
      paused(true);
      int answer = session_.services.message_box->MessageBox(form_->Handle(), session_.confirm_cancel_text,
                                                             session_.wizard_caption ? session_.wizard_caption() : "",
                                                             ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
      if (answer == ui::IDYES) {
        WriteName(kCancelledVariable, "TRUE", "ShowDesign");
        // The cancel control is disabled once the cancel is confirmed.
        c.SetBool("Enabled", false);
        finish(kResultCancel);
      }
      paused(false);
      break;
    }
    case 4:
      // A closed browser or an empty choice changes nothing.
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
  // Reached after every tag, including those with no action.
  ApplyDialogRules();
}

// The handlers a designer file may name: the form's and the click family here, the others by
// family below.
void TPoolTemplate::Publish() {
  ui::Form& f = *form_;
  auto on = [&](const char* name, std::function<void(Component&, EventArgs&)> h) { form_->PublishHandler(name, std::move(h)); };
  // Every published name is registered first, so names given no body below can still be bound by a
  // designer file.
  for (const auto& name : PublishedHandlerNames()) f.PublishHandler(name);
  on(ScrollWatchHandler(), [this](Component& c, EventArgs& a) { ScrollWatch(c, a); });
  PublishWindowHandlers();
  // On each show the target folder texts are recomputed before the watched texts are checked to
  // see whether they fit.
  on("FormShow", [this](Component&, EventArgs&) {
    SetUpWindowMenu();
    session_.UpdateTargetFolderTexts();
    CheckWatchedTextsFit();
  });
  on("FormCloseQuery", [this](Component&, EventArgs& a) {
    // The form closes only while AllowClose is set; a refused close is reported to the session.
    a.can_close = AllowClose;
    if (!a.can_close && session_.close_refused) session_.close_refused(*this);
  });
  on("Timer1Timer", [this](Component&, EventArgs&) {
    if (session_.progress_timer) session_.progress_timer(*this);
  });
  // These seven click-like events all share the Tag-driven ClickFamily.
  for (const char* click : {"Label1Click", "Button1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click",
                            "RzBmpButton1Click", "Shape1MouseUp"})
    on(click, [this](Component& c, EventArgs&) { ClickFamily(c); });
  PublishTextHandlers();
  PublishChoiceHandlers();
  PublishFolderHandlers();
}

// Edits, masked edits, memos and rich edits: the text to the variable, then what follows from it.
void TPoolTemplate::PublishTextHandlers() {
  auto on = [&](const char* name, std::function<void(Component&, EventArgs&)> h) { form_->PublishHandler(name, std::move(h)); };
  on("Edit1Change", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, c.GetString("Text"), "Edit1Change");
    UpdateComponentTexts();
    RefreshVariableControls();
    ApplyDialogRules();
    std::int64_t max = c.GetInt("MaxLength");
    // A MaxLength of 0 means no limit; otherwise the focus moves on at the limit, so with
    // MaxLength 4 the text "ab€d" (6 bytes, 4 characters) moves it.
    if (max != 0 && CharacterCount(c.GetString("Text")) >= max) FocusNextAfter(c);
  });
  on("MaskEdit1Change", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    Write(c, c.GetString("Text"), "MaskEdit1Change");
    UpdateComponentTexts();
    RefreshVariableControls();
    ApplyDialogRules();
  });
  // Unlike the change handlers, this one runs during binding too.
  on("MaskEdit1KeyUp", [this](Component& c, EventArgs&) {
    // The caret stands after the last mask position once no blank of the mask is left.
    std::string mask = c.GetString("EditMask");
    // The blank is the character after the last ';' when the mask holds at least two, so
    // "!99/99;1;*" gives '*' while "99;1" keeps '_'.
    char blank = '_';
    if (std::size_t last = mask.rfind(';'); last != std::string::npos && last + 1 < mask.size() &&
                                             std::count(mask.begin(), mask.end(), ';') >= 2)
      blank = mask[last + 1];
    std::string text = c.GetString("Text");
    // The focus moves only once the text holds no blank at all.
    if (!text.empty() && text.find(blank) == std::string::npos) FocusNextAfter(c);
  });
  for (const char* memo : {"Memo1Change", "RichEdit1Change"})
    on(memo, [this, memo](Component& c, EventArgs&) {
      if (Binding()) return;
      // The memo's lines are joined with CRLF and their newlines encoded before the write.
      Write(c, script::EncodeNewlines(JoinLines(c.Strings("Lines"))), memo);
      UpdateComponentTexts();
      ApplyDialogRules();
    });
}

// Check boxes, radio buttons, lists, combos, track bars, check-list boxes and tree views.
void TPoolTemplate::PublishChoiceHandlers() {
  auto on = [&](const char* name, std::function<void(Component&, EventArgs&)> h) { form_->PublishHandler(name, std::move(h)); };
  on("CheckBox1Click", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    // The written value is the Checked state as script truth text.
    Write(c, script::BoolToText(c.GetBool("Checked")), "CheckBox1Click");
    ApplyDialogRules();
  });
  on("RadioButton1Click", [this](Component&, EventArgs&) {
    if (Binding()) return;
    // Every exclusive-check control with a Hint is written, not only the clicked one, so the
    // buttons that were unchecked update their variables as well.
    for (Component* r : form_->Components())
      if (ui::ControlClassOf(*r).exclusive_check && !r->GetString("Hint").empty())
        Write(*r, script::BoolToText(r->GetBool("Checked")), "RadioButton1Click");
    ApplyDialogRules();
  });
  on("ListBox1Click", [this](Component& c, EventArgs&) {
    if (Binding()) return;
    // Each selected item is followed by CRLF.
    Write(c, ItemsWithBreaks(c.SelectedItems()), "ListBox1Click");
    ApplyDialogRules();
  });
  // Click and change both write the combo's current text.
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
    // An ItemIndex out of range returns before the rules are applied.
    if (i < 0 || i >= static_cast<std::int64_t>(items.size())) return;
    // Tag 1 marks the feature list: its selected item becomes the current component.
    if (c.GetInt("Tag") == 1) {
      CurrentComponent = items[i];
      UpdateComponentTexts();
    }
    ApplyDialogRules();
  });
  // Runs during binding too.
  on("CheckListBox1ClickCheck", [this](Component& c, EventArgs&) {
    auto items = c.Strings("Items");
    auto& checks = c.ItemChecks();
    // The check flags are padded with false, or cut, to the item count so the index loops below
    // stay in range.
    checks.resize(items.size(), false);
    if (c.GetInt("Tag") == 1) {
      if (session_.components) {
        std::vector<exec::ComponentCheckItem> list;
        for (std::size_t i = 0; i < items.size(); ++i) list.push_back({items[i], static_cast<bool>(checks[i])});
        // The component model may change the requested checks, so the flags are read back from the
        // list it returns.
        exec::ApplyComponentCheckList(*session_.components, list);
        for (std::size_t i = 0; i < list.size(); ++i) checks[i] = list[i].Checked;
      }
      UpdateComponentTexts();
    } else {
      // Other tags write the checked items, each followed by CRLF.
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
    // An event node outside the tree's nodes is ignored.
    if (a.node < 0 || a.node >= static_cast<int>(nodes.size())) return;
    Write(c, nodes[a.node].text, "TreeView1Change");
    if (c.GetInt("Tag") == 1) {
      std::string path;
      // The path runs from the root down to the node, joined by backslashes, so root "Main" with
      // child "Docs" gives "Main\Docs"; the walk ends at a negative parent.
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
    // Only key code 93 opens the menu, placed at the node.
    if (Binding() || a.key != 93) return;
    FeatureMenu(c, true, 0, 0);
  });
}

// The folder family: the variable, the Tag-100 refresh, the folder handed out, the rules.
void TPoolTemplate::PublishFolderHandlers() {
  // A value of nullopt stops the handler; otherwise the order is write, refresh the variable
  // controls, hand the folder out, apply the rules.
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
    // An empty FileName falls back to the selected item inside Directory, and a name without a
    // backslash is put inside Directory.
    std::string file = c.GetString("FileName");
    if (file.empty()) {
      auto items = c.Strings("Items");
      std::int64_t i = c.GetInt("ItemIndex");
      if (i >= 0 && i < static_cast<std::int64_t>(items.size())) file = win::AddBackslash(c.GetString("Directory")) + items[i];
    } else if (file.find('\\') == std::string::npos) {
      file = win::AddBackslash(c.GetString("Directory")) + file;
    }
    return file;
  }, [](const std::string& f) { return FolderOf(f); });
  folder_handler("DirectoryListBox1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Directory"); }, same);
  folder_handler("DriveComboBox1Change", [](Component& c) -> std::optional<std::string> {
    std::string d = c.GetString("Drive");
    // Only the first character of Drive is kept, followed by ":\".
    return d.substr(0, 1) + ":\\";
  }, same);
  folder_handler("PTShellTree1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Path"); }, same);
  folder_handler("PTShellList1Change", [this](Component& c) -> std::optional<std::string> {
    std::string p = c.GetString("Path");
    // A change is handed on only for a non-empty path that is not an existing directory.
    if (p.empty() || session_.files.DirectoryExists(p)) return std::nullopt;
    return p;
  }, same);
  folder_handler("PTShellList1FolderChanged", [](Component& c) -> std::optional<std::string> {
    std::string p = c.GetString("Path");
    // An empty path is not handed on.
    if (p.empty()) return std::nullopt;
    return p;
  }, same);
  folder_handler("PTShellCombo1Change", [](Component& c) -> std::optional<std::string> { return c.GetString("Path"); }, same);
}

}  // namespace wyx::wizard
