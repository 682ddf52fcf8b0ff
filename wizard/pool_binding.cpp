// The dialog form's binding: every control tied to its variable and given its role as its
// class descriptor's binding facts say, the text rule, viewers, the scroll watch, the feature
// tree and check list, and the controls refreshed when a variable changes.
#include <algorithm>
#include <cstdlib>

#include "engine/exec/services/components.h"
#include "engine/script/message_table.h"
#include "engine/support/trace_log.h"
#include "platform/ui/control_class.h"
#include "platform/ui/string_lists.h"
#include "platform/win/text.h"
#include "wizard/dialog_variables.h"
#include "wizard/flash_frame.h"
#include "wizard/pool_template.h"
#include "wizard/pool_template_parts.h"
#include "wizard/viewer_files.h"

namespace wyx::wizard {
namespace {

using pool::BindingScope;
using pool::FolderOf;
using pool::JoinLines;
using pool::ParentFolder;
using ui::BindWhen;
using ui::BoundValue;
using ui::Component;
using ui::EventArgs;
using ui::Role1;
using win::EqualsNoCase;

// Sentinel compared by equality. Once a watched text's MaxLength holds it, MarkRead, ScrollWatch
// and CheckWatchedTextsFit treat the text as read and do nothing more.
constexpr std::int64_t kReadMark = 2147483647;  // MaxLength of a text scrolled to its end
// Floor for the MaxLength of memos tagged 1 or 2 in BindMemo; a larger designed value is kept.
constexpr std::int64_t kViewerMaxLength = 1048576;
constexpr const char* kScrollWatchHandler = "ScrollWatch";

// The estimate of whether a memo's lines fit its box without scrolling.
bool EstimateTextFits(const Component& c) {
  // Works from the font's pixel height (sign dropped, at least 8) and fixed proportions. Worked:
  // Font.Height -11 gives line height 11+2+1 = 14, and a Height of 100 gives (100-4)/14 = 6
  // visible rows. A Width of 200 gives (200-25)/6.05 = 28 columns, so a 60-character line takes
  // (60+27)/28 = 3 rows.
  std::int64_t font = std::max<std::int64_t>(std::llabs(c.GetInt("Font.Height")), 8);
  std::int64_t line_height = font + font / 4 + 1;
  std::int64_t visible = std::max<std::int64_t>(1, (c.GetInt("Height") - 4) / line_height);
  double char_width = font * 0.55;
  std::int64_t columns = std::max<std::int64_t>(1, static_cast<std::int64_t>((c.GetInt("Width") - 8 - 17) / char_width));
  // A control without a WordWrap property counts as wrapping. Without wrapping, each line is one
  // row however long it is.
  bool wrap = !c.HasProperty("WordWrap") || c.GetBool("WordWrap");
  std::int64_t rows = 0;
  for (const auto& line : c.Strings("Lines")) {
    std::int64_t n = static_cast<std::int64_t>(line.size());
    rows += wrap ? std::max<std::int64_t>(1, (n + columns - 1) / columns) : 1;
  }
  return rows <= visible;
}

bool HasVerticalScrollBar(const Component& c) {
  std::string sb = c.GetString("ScrollBars");
  return sb == "ssVertical" || sb == "ssBoth";
}

// Decides whether a handler link from the class facts applies to this control. Role1 links are
// never attached here; only BindFeatureTree attaches them.
bool Links(const ui::HandlerLink& link, const Component& c) {
  switch (link.when) {
    case BindWhen::Always: return true;
    case BindWhen::WithHint: return !c.GetString("Hint").empty();
    case BindWhen::Role1: return false;
    // Tag 1 or a non-empty Hint is enough.
    case BindWhen::HintOrRole1: return c.GetInt("Tag") == 1 || !c.GetString("Hint").empty();
  }
  return false;
}

// The handler the facts link to `event` ("" when none).
const ui::HandlerLink* LinkFor(const ui::BindingFacts& b, std::string_view event) {
  // Event names compare without case, and the first matching link wins.
  for (const auto& h : b.handlers)
    if (EqualsNoCase(h.event, event)) return &h;
  return nullptr;
}

const ui::BindingFacts& BindingOf(const Component& c) { return ui::ControlClassOf(c).binding; }

}  // namespace

// --- the text rule ---

std::string TPoolTemplate::CachedText(const Component& c) const {
  // Reads the session cache without filling it, so an uncached control and a cached empty text
  // both give an empty string.
  auto it = session_.text_cache.find(name_ + "." + c.Name());
  return it == session_.text_cache.end() ? std::string() : it->second;
}

std::string TPoolTemplate::CacheText(Component& c, const std::string& designed) {
  std::string key = name_ + "." + c.Name();
  auto it = session_.text_cache.find(key);
  // The first call for a control fixes its text for the whole session. Later calls return the
  // cached text whatever `designed` is.
  if (it != session_.text_cache.end()) return it->second;
  std::string text = designed;
  // A translation is asked for only while a language is chosen and a lookup is set. An empty
  // translation falls back to the designed text.
  if (!session_.current_language.empty() && session_.lookup_translation) {
    std::string t = session_.lookup_translation(name_, c.Name());
    if (!t.empty()) text = t;
  }
  session_.text_cache.emplace(key, text);
  return text;
}

std::string TPoolTemplate::TextRule(Component& c) {
  // Expansion runs on the cached raw text every time. A changed variable shows on the next call,
  // while the raw text with its variable names is kept.
  std::string shown = session_.variables.Expand(CacheText(c, c.Text()));
  c.SetText(shown);
  return shown;
}

void TPoolTemplate::ListTextRule(Component& c) {
  std::string text = session_.variables.Expand(CacheText(c, JoinLines(c.Strings("Items"))));
  std::vector<std::string> items = ui::TextToStrings(text);
  // Dropping empty lines lets an item whose variables expand to nothing vanish from the list.
  std::erase_if(items, [](const std::string& s) { return s.empty(); });
  c.SetStrings("Items", items);
  // Every item starts unchecked, with one flag per item left after the filter.
  c.ItemChecks().assign(items.size(), false);
}

// --- binding ---

void TPoolTemplate::BindControls() {
  std::string target = session_.BindingTargetFolder();
  std::vector<Component*> second;
  {
    // The scope object covers the binding of all controls, the form, the component texts and the
    // dialog rules. The first-selection handlers below run after it ends.
    BindingScope binding(session_.binding_in_progress);
    for (Component* c : form_->Components()) {
      // The control named cmpFormDesigner, in any case, is left unbound.
      if (EqualsNoCase(c->Name(), "cmpFormDesigner")) continue;
      BindComponent(*c, target);
      if (BindingOf(*c).first_selection != ui::FirstSelection::None) second.push_back(c);
    }
    // The form's caption is bound after all of its components.
    BindComponent(*form_, target);
    UpdateComponentTexts();
    ApplyDialogRules();
  }
  // The first selection of trees and check lists reaches their variables at once.
  for (Component* c : second) {
    const ui::BindingFacts& b = BindingOf(*c);
    EventArgs a;
    if (b.first_selection == ui::FirstSelection::Node) {
      a.node = c->SelectedNode();
      // A tree sends OnChange only when a node is selected (index 0 or above).
      if (const auto* link = LinkFor(b, "OnChange"); link && a.node >= 0) form_->CallHandler(link->handler, *c, a);
    } else {
      // A check list sends OnClick whenever it is linked, and OnClickCheck only when that link's
      // condition holds for the control.
      if (const auto* link = LinkFor(b, "OnClick")) form_->CallHandler(link->handler, *c, a);
      if (const auto* link = LinkFor(b, "OnClickCheck"); link && Links(*link, *c)) form_->CallHandler(link->handler, *c, a);
    }
  }
}

void TPoolTemplate::BindComponent(Component& c, const std::string& target) {
  try {
    if (&c == form_.get()) BindCaption();
    else BindKind(c, target);
  } catch (const DialogError&) {
    // A DialogError passes through unchanged. Every other exception becomes a failure through
    // Fail, naming the control with an empty property.
    throw;
  } catch (const std::exception& e) {
    // Whatever a control cannot take names the file, the control and the reason.
    Fail(c, "", e.what());
  }
}

// The caption: cached under the dialog's own name, shown with variables expanded.
void TPoolTemplate::BindCaption() {
  // The key repeats the dialog's name where a component's key has the component's name.
  std::string key = name_ + "." + name_;
  if (!session_.text_cache.count(key)) {
    std::string text = form_->GetString("Caption");
    if (!session_.current_language.empty() && session_.lookup_translation) {
      std::string t = session_.lookup_translation(name_, name_);
      if (!t.empty()) text = t;
    }
    session_.text_cache.emplace(key, text);
  }
  std::string text = session_.text_cache[key];
  // The translation in use now, not the one the cache was filled under: a language chosen
  // in the middle of a run reaches a dialog shown before.
  if (!session_.current_language.empty() && session_.lookup_translation) {
    std::string t = session_.lookup_translation(name_, name_);
    if (!t.empty()) text = t;
  }
  form_->SetProperty("Caption", session_.variables.Expand(text));
}

void TPoolTemplate::Attach(Component& c, std::string_view event, std::string_view handler) {
  // Each attached event is recorded so UnbindControls can clear exactly these bindings.
  c.BindEvent(event, handler);
  attached_.push_back({&c, std::string(event)});
}

// In order: the shown text, the handlers, the variable's value, the Tag's role.
void TPoolTemplate::BindKind(Component& c, const std::string& target) {
  const ui::BindingFacts& b = BindingOf(c);
  auto& vars = session_.variables;
  const std::int64_t tag = c.GetInt("Tag");
  // The movie control file is joined to the support folder through AddBackslash.
  if (b.plays_movies) c.SetProperty("FlashControlFile", win::AddBackslash(session_.support_folder) + "flash.ocx");
  if (b.shows_selection) c.SetBool("HideSelection", false);
  // A memo takes its own path through BindMemo, and nothing below applies to it.
  if (b.text == ui::ShownText::Memo) {
    BindMemo(c, b);
    return;
  }
  if (b.text == ui::ShownText::Caption) TextRule(c);
  if (b.text == ui::ShownText::Items) ListTextRule(c);
  for (const auto& link : b.handlers)
    if (Links(link, c)) Attach(c, link.event, link.handler);
  // An edit shows its cached (or translated) text unexpanded: what the user typed stays.
  if (b.text == ui::ShownText::Edit) c.SetProperty("Text", CacheText(c, c.GetString("Text")));
  if (b.read_only) c.SetBool("ReadOnly", true);
  if (b.expands_nodes)
    for (auto& n : c.Nodes()) n.text = vars.Expand(n.text);
  const std::string hint = c.GetString("Hint");
  // Only a Hint naming a defined variable gives a value. A Tag 1 feature check list is skipped
  // here because BindRole fills it from the component model.
  if (!hint.empty() && VariableDefined(vars, hint) && !(tag == 1 && b.role == Role1::FeatureCheckList))
    BindValue(c, b, ExpandedVariable(vars, hint));
  if (tag == 1) BindRole(c, b, target);
  static const char* const placeholders[] = {"$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
  // Only an empty Text with Tag 1 to 4 gets a placeholder, chosen as placeholders[tag - 1]; for
  // example, Tag 2 shows $TARGETDIR$ expanded. Masked text keeps the expansion as it is, and other
  // kinds pass through CollapseBackslashes.
  if (b.role == Role1::Placeholder && c.GetString("Text").empty() && tag >= 1 && tag <= 4) {
    std::string shown = vars.Expand(placeholders[tag - 1]);
    c.SetProperty("Text", b.value == BoundValue::MaskedText ? shown : CollapseBackslashes(shown));
  }
  if (b.starts_active) c.SetBool("Active", true);
}

void TPoolTemplate::BindValue(Component& c, const ui::BindingFacts& b, const std::string& value) {
  const char* prop = b.property;
  switch (b.value) {
    case BoundValue::None: break;
    case BoundValue::Checked: c.SetBool("Checked", script::TextToBool(value)); break;
    case BoundValue::Text: c.SetProperty("Text", CollapseBackslashes(value)); break;
    case BoundValue::MaskedText: c.SetProperty("Text", value); break;
    case BoundValue::SelectedItems: {
      // The value holds one selected item a line (as ListBox1Click writes it).
      // Each line selects the item equal to it (a single-selection list its first one).
      auto items = c.Strings("Items");
      auto lines = ui::TextToStrings(value);
      const bool multi = c.GetBool("MultiSelect");
      // Items are scanned in their own order. A single-selection list stops at the first item
      // found in the value, while a multi-selection list selects each item found.
      for (std::size_t i = 0; i < items.size(); ++i)
        if (std::find(lines.begin(), lines.end(), items[i]) != lines.end()) {
          c.SetSelected(static_cast<int>(i), true);
          if (!multi) break;
        }
      break;
    }
    case BoundValue::CheckedItems: {
      auto items = c.Strings("Items");
      auto& checks = c.ItemChecks();
      // All checks are reset first. Then each item equal to a line of the value is checked,
      // duplicates in the list included.
      checks.assign(items.size(), false);
      for (const auto& line : ui::TextToStrings(value))
        for (std::size_t i = 0; i < items.size(); ++i)
          if (items[i] == line) checks[i] = true;
      break;
    }
    case BoundValue::ComboChoice:
      // Any style other than csDropDownList takes the value as free text.
      if (c.GetString("Style") != "csDropDownList") {
        c.SetProperty("Text", value);
        break;
      }
      {
        auto items = c.Strings("Items");
        // A drop-down list selects the first item equal to the value, ignoring case. With no
        // match, ItemIndex stays as it was.
        for (std::size_t i = 0; i < items.size(); ++i)
          if (EqualsNoCase(items[i], value)) {
            c.SetInt("ItemIndex", static_cast<std::int64_t>(i));
            break;
          }
      }
      break;
    case BoundValue::Position: {
      // The value must parse as an integer. Fail reports a text that does not, naming the variable
      // taken from the Hint.
      auto n = ui::ParseIntText(value);
      if (!n)
        Fail(c, prop, "'" + value + "' (variable " + HintVariableName(c.GetString("Hint")) + ") is not a valid integer value");
      c.SetInt(prop, *n);
      break;
    }
    // The folder cases set the property only when the folder exists. FileFolder gives the value's
    // folder with its trailing backslash removed, and ContainingFolder keeps it as FolderOf
    // returns it.
    case BoundValue::Folder:
      if (session_.files.DirectoryExists(value)) c.SetProperty(prop, value);
      break;
    case BoundValue::FileFolder:
      if (session_.files.DirectoryExists(FolderOf(value))) c.SetProperty(prop, win::RemoveBackslash(FolderOf(value)));
      break;
    case BoundValue::ContainingFolder:
      if (session_.files.DirectoryExists(FolderOf(value))) c.SetProperty(prop, FolderOf(value));
      break;
    case BoundValue::Drive:
      // The first character is taken as the drive letter and tested as "X:\". Worked: "D:\Games"
      // sets "D" when "D:\" exists.
      if (!value.empty() && session_.files.DirectoryExists(value.substr(0, 1) + ":\\")) c.SetProperty(prop, value.substr(0, 1));
      break;
  }
}

void TPoolTemplate::BindRole(Component& c, const ui::BindingFacts& b, const std::string& target) {
  auto& vars = session_.variables;
  const char* prop = b.property;
  switch (b.role) {
    case Role1::TargetFolder:
      if (session_.files.DirectoryExists(target)) c.SetProperty(prop, target);
      break;
    // Falls back to the target's parent folder when the target itself does not exist, and leaves
    // the property alone when neither exists.
    case Role1::TargetFolderOrParent:
      if (session_.files.DirectoryExists(target)) c.SetProperty(prop, target);
      else if (session_.files.DirectoryExists(ParentFolder(target))) c.SetProperty(prop, ParentFolder(target));
      break;
    case Role1::TargetDrive:
      // The target folder's first character is taken as the drive.
      if (session_.files.DirectoryExists(target) && !target.empty()) c.SetProperty(prop, target.substr(0, 1));
      break;
    case Role1::ProgressText: c.SetProperty("Caption", vars.Expand("$PROGRESSTEXT$")); break;
    case Role1::Progress:
    case Role1::DefinedProgress: {
      // DefinedProgress leaves the control as it is when PROGRESS is undefined. Both kinds leave
      // it alone when $PROGRESS$ expands to nothing.
      if (b.role == Role1::DefinedProgress && !VariableDefined(vars, "PROGRESS")) break;
      std::string p = vars.Expand("$PROGRESS$");
      if (p.empty()) break;
      auto n = ui::ParseIntText(p);
      // The value is clamped to 0..100, and text that is not an integer counts as 100. Worked:
      // "150" gives 100, "-5" gives 0, "abc" gives 100 and "42" gives 42.
      c.SetInt(b.progress_property, !n ? 100 : *n >= 101 ? 100 : *n < 0 ? 0 : *n);
      break;
    }
    case Role1::Viewer: BindViewer(c, b); break;
    case Role1::FeatureTree: BindFeatureTree(c, b); break;
    case Role1::FeatureCheckList: BindFeatureCheckList(c); break;
    case Role1::None:
    case Role1::Placeholder: break;
  }
}

void TPoolTemplate::BindMemo(Component& c, const ui::BindingFacts& b) {
  auto& vars = session_.variables;
  const bool rich = b.viewer == ui::Viewer::RichText;
  const std::string hint = c.GetString("Hint");
  const std::int64_t tag = c.GetInt("Tag");
  // The cached designed or translated text goes in first, unexpanded.
  c.SetText(CacheText(c, c.Text()));
  // A memo without a Hint has no variable to write to, so it is made read-only.
  c.SetBool("ReadOnly", hint.empty());
  for (const auto& link : b.handlers)
    if (Links(link, c)) Attach(c, link.event, link.handler);
  // Tags 1 and 2 mark viewers whose file text BindViewer loads further down.
  if ((tag == 1 || tag == 2) && c.GetInt("MaxLength") < kViewerMaxLength) c.SetInt("MaxLength", kViewerMaxLength);
  // A defined variable replaces the text, and a memo without a Hint shows its own text expanded;
  // both decode newline escapes. A Hint naming an undefined variable leaves the cached text
  // unexpanded.
  if (!hint.empty() && VariableDefined(vars, hint))
    c.SetText(script::DecodeNewlines(CollapseBackslashes(ExpandedVariable(vars, hint))));
  else if (hint.empty())
    c.SetText(script::DecodeNewlines(vars.Expand(c.Text())));
  // Rich text always gets both scroll bars, which also makes HasVerticalScrollBar true for it.
  if (rich) c.SetProperty("ScrollBars", "ssBoth");
  if (tag == 1 || tag == 2) BindViewer(c, b);
  // Only the first read-only memo and the first read-only rich edit bound are watched. Later ones
  // of the same kind are not, until UnbindControls clears the names.
  if (c.GetBool("ReadOnly") && (rich ? hooked_rich_edit_ : hooked_memo_).empty()) StartScrollWatch(c, rich);
}

void TPoolTemplate::BindViewer(Component& c, const ui::BindingFacts& b) {
  const bool readme = c.GetInt("Tag") == 1;
  // Tag 1 picks the readme and any other tag the licence, for plain and rich text alike. Index and
  // movie viewers ignore the tag.
  ViewerKind kind = b.viewer == ui::Viewer::Index      ? ViewerKind::Index
                    : b.viewer == ui::Viewer::Movie    ? ViewerKind::Movie
                    : b.viewer == ui::Viewer::RichText ? (readme ? ViewerKind::RichReadme : ViewerKind::RichLicense)
                                                       : (readme ? ViewerKind::Readme : ViewerKind::License);
  ViewerContent v = LoadViewerFile(session_.files, session_.support_folder, session_.current_language, kind, session_.help);
  switch (kind) {
    case ViewerKind::Index:
      // The page found is shown from its file (its links and pictures lie beside it).
      c.SetProperty("DocumentSource", v.found ? "" : v.text);
      // CurrentFile takes the loaded host path whether or not a page was found.
      c.SetProperty("CurrentFile", v.host_path);
      break;
    case ViewerKind::Movie:
      // A found movie is loaded and started, with the message table's text for a failed load.
      // Otherwise the caption shows the loaded text.
      if (v.found) {
        LoadMovie(c, v.path, script::Messages().msgFlashFailed);
        Play(c);
      } else {
        c.SetProperty("Caption", v.text);
      }
      break;
    default:
      c.SetText(v.text);
      break;
  }
}

// --- the scroll watch ---

void TPoolTemplate::StartScrollWatch(Component& c, bool rich) {
  (rich ? hooked_rich_edit_ : hooked_memo_) = c.Name();
  // Both vertical scrolling and the mouse wheel reach ScrollWatch.
  c.BindEvent("WM_VSCROLL", kScrollWatchHandler);
  c.BindEvent("WM_MOUSEWHEEL", kScrollWatchHandler);
  // A text with no vertical scroll bar counts as read at once. BindControls applies the dialog
  // rules after binding.
  if (!HasVerticalScrollBar(c)) c.SetInt("MaxLength", kReadMark);
}

void TPoolTemplate::MarkRead(Component& c) {
  // A text is marked only once, so the dialog rules run again only on its first marking.
  if (c.GetInt("MaxLength") == kReadMark) return;
  c.SetInt("MaxLength", kReadMark);
  ApplyDialogRules();
}

// A scroll that shows the last page (EventArgs.y = 1) marks the text read.
void TPoolTemplate::ScrollWatch(Component& c, EventArgs& args) {
  // Only a scroll reporting the last page marks the text; every other scroll changes nothing.
  if (c.GetInt("MaxLength") != kReadMark && args.y == 1) MarkRead(c);
}

const char* TPoolTemplate::ScrollWatchHandler() { return kScrollWatchHandler; }

void TPoolTemplate::CheckWatchedTextsFit() {
  for (const std::string* name : {&hooked_memo_, &hooked_rich_edit_}) {
    Component* c = name->empty() ? nullptr : form_->FindComponent(*name);
    if (!c || c->GetInt("MaxLength") == kReadMark) continue;
    // The session's own fit test, when set, takes the place of EstimateTextFits. A text that fits
    // needs no scrolling and is marked read at once.
    bool fits = session_.text_fits ? session_.text_fits(*c) : EstimateTextFits(*c);
    if (fits) MarkRead(*c);
  }
}

void TPoolTemplate::UnbindControls() {
  BindingScope binding(session_.binding_in_progress);
  // Binding an empty handler name removes each event that Attach recorded.
  for (auto& [c, event] : attached_) c->BindEvent(event, "");
  attached_.clear();
  for (Component* c : form_->Components())
    if (ui::ControlClassOf(*c).binding.plays_movies) StopMovie(*c);
  for (std::string* name : {&hooked_memo_, &hooked_rich_edit_}) {
    if (Component* c = name->empty() ? nullptr : form_->FindComponent(*name)) {
      c->BindEvent("WM_VSCROLL", "");
      c->BindEvent("WM_MOUSEWHEEL", "");
    }
    // Clearing the names lets the next binding hook a fresh memo and rich edit.
    name->clear();
  }
  // Texts and rules are refreshed once all the handlers are gone.
  UpdateComponentTexts();
  ApplyDialogRules();
}

// --- features ---

void TPoolTemplate::BindFeatureTree(Component& c, const ui::BindingFacts& b) {
  auto& nodes = c.Nodes();
  nodes.clear();
  // Without a component model the tree stays empty and no handlers are attached.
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
  // feature_images names a form and a component as "Form.Component". It is used only when a live
  // form other than this dialog carries that prefix and holds that component; for example,
  // "Pool.ImageList" needs a form named Pool holding an ImageList.
  bool lent = std::any_of(ui::LiveForms().begin(), ui::LiveForms().end(), [&](ui::Form* f) {
    return f != &form && session_.feature_images.rfind(f->Name() + ".", 0) == 0 &&
           f->FindComponent(session_.feature_images.substr(f->Name().size() + 1));
  });
  if (lent) {
    c.SetProperty("Images", session_.feature_images);
    c.SetProperty("StateImages", session_.feature_images);
  }
  for (const auto& link : b.handlers)
    if (link.when == BindWhen::Role1) Attach(c, link.event, link.handler);
  // The first node starts selected, which BindControls passes on when the class asks for a first
  // selection.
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
  // Items and checks are replaced as a pair of equal length. Without a component model both become
  // empty.
  c.ItemChecks() = checks;
}

void TPoolTemplate::UpdateComponentTexts() {
  auto& vars = session_.variables;
  const exec::ComponentModel* model = session_.components;
  for (Component* c : form_->Components()) {
    if (!BindingOf(*c).component_texts) continue;
    std::int64_t tag = c->GetInt("Tag");
    // Only Tags 2 to 6 carry component texts. Tag 2 is the current component's description, 3 its
    // size, 4 the space required, 5 the free disk space and 6 the space remaining.
    if (tag < 2 || tag > 6) continue;
    std::string text;
    try {
      // Without a component model, every such control gets an empty caption.
      if (model) {
        if (tag == 2) text = script::DecodeNewlines(model->GetComponentDescription(CurrentComponent));
        if (tag == 3) text = exec::ComponentSizeText(*model, CurrentComponent);
        if (tag == 4) text = exec::SpaceRequiredText(*model);
        if (tag == 5) text = exec::DiskFreeText(vars, session_.files);
        if (tag == 6) text = exec::SpaceRemainingText(*model, vars, session_.files);
      }
    } catch (const exec::ComponentSizeError& e) {
      // A size the script wrote wrong shows as no text.
      support::WriteTraceLog("Component text of " + c->Name() + ": " + e.what());
      text.clear();
    } catch (const script::ExpansionTooLongError& e) {
      support::WriteTraceLog("Component text of " + c->Name() + ": " + e.what());
      text.clear();
    }
    c->SetProperty("Caption", text);
  }
}

// --- folders ---

void TPoolTemplate::RefreshVariableControls() {
  BindingScope binding(session_.binding_in_progress);
  for (Component* c : form_->Components()) {
    const ui::BindingFacts& b = BindingOf(*c);
    // Only controls tagged 100 whose class names a refresh kind are refreshed.
    if (c->GetInt("Tag") != 100 || b.refresh == ui::Refresh::None) continue;
    std::string value;
    try {
      value = NormalizePath(session_.variables, RawVariable(session_.variables, c->GetString("Hint")));
    } catch (const script::ExpansionTooLongError& e) {
      // One control whose variable cannot be expanded leaves the others to be refreshed.
      support::WriteTraceLog("Refresh of " + c->Name() + ": " + e.what());
      continue;
    }
    switch (b.refresh) {
      case ui::Refresh::Text: c->SetProperty("Text", value); break;
      case ui::Refresh::FileOrFolder:
        // An existing file sets Directory to its folder, without a trailing backslash, and
        // FileName to the file. An existing folder sets Directory only, and otherwise nothing
        // changes.
        if (session_.files.FileExists(value)) {
          c->SetProperty("Directory", win::RemoveBackslash(FolderOf(value)));
          c->SetProperty("FileName", value);
        } else if (session_.files.DirectoryExists(value)) {
          c->SetProperty("Directory", value);
        }
        break;
      case ui::Refresh::Folder:
        if (session_.files.DirectoryExists(value)) c->SetProperty(b.property, value);
        break;
      case ui::Refresh::Drive:
        // Same drive rule as BindValue: the first character is used, and only when that drive's
        // root exists.
        if (!value.empty() && session_.files.DirectoryExists(value.substr(0, 1) + ":\\")) c->SetProperty(b.property, value.substr(0, 1));
        break;
      case ui::Refresh::None: break;
    }
  }
}

}  // namespace wyx::wizard
