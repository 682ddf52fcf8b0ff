// The text family: labels, static texts, edits, memos and the HTML viewer, each class with
// its properties, its reactions and its wizard binding.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/class_table.h"

namespace wyx::ui {
namespace {

// The text between <tag ...> and </tag>, without letter case in the tag; "" when absent.
std::string ElementText(const std::string& html, const std::string& tag) {
  // The tag and its end are searched in a lowered copy, but the text is cut from the original at
  // the same offsets. The lowered copy must therefore have the same length as the page, and the
  // returned text keeps its own letter case.
  std::string lower = win::ToLowerAscii(html);
  std::size_t open = lower.find("<" + tag);
  if (open == std::string::npos) return {};
  // start is the '>' that closes the opening tag, so any attributes of the tag are skipped. The
  // closing tag is only searched for after that point.
  std::size_t start = lower.find('>', open);
  std::size_t end = lower.find("</" + tag, start);
  if (start == std::string::npos || end == std::string::npos) return {};
  // Example: for "<title> Setup </title>", open is 0, start is 6 and end is 14, so substr(7, 7)
  // gives " Setup ", which is trimmed to "Setup".
  return std::string(Trim(std::string_view(html).substr(start + 1, end - start - 1)));
}

// An attribute's value inside one tag ("" when absent).
std::string Attribute(const std::string& tag, const std::string& name) {
  // Only the name is matched without case, and it must be followed directly by '='. A written
  // "content = x" is not found. The value is taken from the original tag.
  std::string lower = win::ToLowerAscii(tag);
  std::size_t at = lower.find(name + "=");
  if (at == std::string::npos) return {};
  std::size_t v = at + name.size() + 1;
  // A quoted value runs to the next quote of the same kind, or to the end of the tag when that
  // quote is missing. Example: in <meta content="5; URL=a.htm">, v is 14 and close is 27, giving
  // "5; URL=a.htm".
  if (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) {
    std::size_t close = tag.find(tag[v], v + 1);
    return tag.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
  }
  // An unquoted value ends at the first space or '>'. For example, content=5> gives "5".
  std::size_t end = tag.find_first_of(" >", v);
  return tag.substr(v, end == std::string::npos ? std::string::npos : end - v);
}

// <meta http-equiv="refresh" content="5; URL=next.htm">: the delay and the address.
bool MetaRefresh(const std::string& html, int& delay, std::string& address) {
  std::string lower = win::ToLowerAscii(html);
  // Each <meta tag is checked in page order. The first whose http-equiv is refresh decides the
  // result, and later ones are never read.
  for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 5)) {
    std::size_t end = lower.find('>', at);
    // The slice keeps the closing '>' so that unquoted values stop there. A <meta without a '>'
    // takes the rest of the page.
    std::string tag = html.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (!EqualsNoCase(Attribute(tag, "http-equiv"), "refresh")) continue;
    std::string content = Attribute(tag, "content");
    // atoi reads the leading number and stops at ';'. For "5; URL=next.htm" the delay is 5 and the
    // address is "next.htm". A content without a number gives 0.
    delay = std::atoi(content.c_str());
    // The address is cleared so that a refresh without url= reports an empty address instead of
    // whatever the caller passed in.
    address.clear();
    std::size_t url = win::ToLowerAscii(content).find("url=");
    // "url=" is matched in a lowered copy, so "URL=" counts too. The offset plus 4 skips those
    // letters, and the address keeps its original case.
    if (url != std::string::npos) address = std::string(Trim(std::string_view(content).substr(url + 4)));
    return true;
  }
  return false;
}

// The page a viewer shows: its source text, else the file it was pointed at ("" when that
// cannot be read: the viewer shows nothing).
std::string DocumentText(const Component& viewer) {
  std::string html = viewer.GetString("DocumentSource");
  std::string file = viewer.GetString("CurrentFile");
  // The source text wins over the file. The file is read only when there is no source text and a
  // file is named.
  if (!html.empty() || file.empty()) return html;
  // A file that fails to open gives no characters, so the result is "". Binary mode keeps the
  // bytes exactly as stored.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The viewer's document: its title, and a meta refresh reported (not while loading).
void DocumentChanged(Component& viewer, bool fire) {
  std::string html = DocumentText(viewer);
  // The title is refreshed on every call, loads included, and a page without <title> sets it to
  // "". Only the event depends on fire.
  viewer.SetProperty("DocumentTitle", ElementText(html, "title"));
  int delay = 0;
  std::string address;
  if (fire && MetaRefresh(html, delay, address)) {
    EventArgs a;
    // Handlers read the delay from x and the address from text.
    a.x = delay;
    a.text = address;
    viewer.Fire("OnMetaRefresh", a);
  }
}

void ViewerChanged(Component& c, std::string_view property, const std::string&) {
  // Only the two properties that decide the page re-read it, and here OnMetaRefresh may fire.
  // Changes to fonts, colours or margins do nothing here.
  if (EqualsNoCase(property, "DocumentSource") || EqualsNoCase(property, "CurrentFile")) DocumentChanged(c, true);
}

void ViewerLoaded(Component& c) {
  // At load time the title is derived but OnMetaRefresh is held back. A viewer with neither a
  // source text nor a file keeps the DocumentTitle its file stored.
  if (!c.GetString("DocumentSource").empty() || !c.GetString("CurrentFile").empty()) DocumentChanged(c, false);
}

// The viewer follows a link nobody took: a page beside its document (or a file: address of
// this machine) becomes its document; a fragment, an address of another scheme or a file that
// is not there leaves it where it is.
void FollowHotSpot(Component& viewer, std::string link) {
  // Everything from '#' on is dropped. A link that is only a fragment becomes empty and leaves the
  // viewer where it is.
  link = link.substr(0, link.find('#'));
  if (link.empty()) return;
  std::string lower = win::ToLowerAscii(link);
  if (lower.rfind("file://", 0) == 0) link = link.substr(7);
  else if (std::size_t colon = link.find(':'); colon != std::string::npos) return;
  namespace fs = std::filesystem;
  fs::path target(link);
  // A relative link is resolved against the folder of CurrentFile. A page given only as source
  // text has no folder, so the link is dropped.
  if (target.is_relative()) {
    std::string current = viewer.GetString("CurrentFile");
    if (current.empty()) return;
    target = fs::path(current).parent_path() / target;
  }
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return;
  // The source text is cleared first because DocumentText prefers it. If it stayed, the new
  // CurrentFile would never be read.
  viewer.SetProperty("DocumentSource", "");
  // lexically_normal folds the path, so "docs/sub/../a.htm" is stored as "docs/a.htm".
  viewer.SetProperty("CurrentFile", target.lexically_normal().string());
}

}  // namespace

bool ClickHotSpot(Component& viewer, const std::string& address) {
  EventArgs a;
  a.text = address;
  // The handler runs before any navigation. Setting handled in OnHotSpotClick keeps the viewer on
  // its page, and the return value tells the caller whether a handler took the link.
  viewer.Fire("OnHotSpotClick", a);
  if (!a.handled) FollowHotSpot(viewer, address);
  return a.handled;
}

namespace classes {

std::vector<ControlClass> TextClasses() {
  // This is the flag set shared by the windowed classes below. TLabel, a graphic control, carries
  // kControl alone.
  const int win = kControl | kWinControl;
  const L char_case = {"ecNormal", "ecUpperCase", "ecLowerCase"};
  std::vector<ControlClass> d;
  // The forms bits decide which kinds' registries adopt the class through ClassesOf. TLabel is
  // placed in the dialog, language and retry forms.
  d.push_back({.name = "TLabel", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm | kLanguageForm | kRetryForms,
               .properties = {T("Caption"), B("AutoSize", true), B("WordWrap"), E("Alignment", "taLeftJustify", Alignments()),
                              E("Layout", "tlTop", {"tlTop", "tlCenter", "tlBottom"}), B("Transparent"), R("FocusControl"),
                              B("ShowAccelChar", true)},
               .binding = {.handlers = {{"OnClick", "Label1Click"}}, .text = ShownText::Caption}});
  d.push_back({.name = "TStaticText", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {T("Caption"), E("Alignment", "taLeftJustify", Alignments()), B("AutoSize", true),
                              E("BorderStyle", "sbsNone", {"sbsNone", "sbsSingle", "sbsSunken"}), B("ShowAccelChar", true),
                              B("Transparent", true), R("FocusControl")},
               .binding = {.text = ShownText::Caption, .role = Role1::ProgressText, .component_texts = true}});
  // Because Text is listed in change_events, a programmatic change of Text fires OnChange.
  d.push_back({.name = "TEdit", .parent = "TWinControl", .flags = win, .forms = kDialogForm | kRetryForms,
               .properties = {T("Text"), I("MaxLength"), B("ReadOnly"), Ch("PasswordChar"), E("CharCase", "ecNormal", char_case),
                              B("AutoSelect", true), B("AutoSize", true), E("BorderStyle", "bsSingle", Borders()), Ev("OnChange")},
               .change_events = {"Text"},
               .binding = {.handlers = {{"OnChange", "Edit1Change"}}, .text = ShownText::Edit, .value = BoundValue::Text,
                           .role = Role1::Placeholder, .refresh = Refresh::Text, .shows_chosen_folder = true}});
  // TMaskEdit adds only EditMask and takes the rest of its properties through TEdit. Its binding
  // is written out in full because Resolved never inherits binding facts, while its empty
  // change_events become TEdit's {"Text"}.
  d.push_back({.name = "TMaskEdit", .parent = "TEdit", .flags = win, .forms = kDialogForm | kRetryForms,
               .properties = {T("EditMask")},
               .binding = {.handlers = {{"OnChange", "MaskEdit1Change"}, {"OnKeyUp", "MaskEdit1KeyUp"}},
                           .text = ShownText::Edit, .value = BoundValue::MaskedText, .role = Role1::Placeholder,
                           .refresh = Refresh::Text}});
  // With BindWhen::WithHint, Memo1Change is bound only when the memo's Hint names a variable.
  d.push_back({.name = "TMemo", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {Ls("Lines"), I("MaxLength"), B("ReadOnly"), E("ScrollBars", "ssNone", ScrollBarValues()),
                              B("WordWrap", true), B("WantReturns", true), B("WantTabs"),
                              E("Alignment", "taLeftJustify", Alignments()), E("BorderStyle", "bsSingle", Borders()), Ev("OnChange")},
               .change_events = {"Lines"},
               .binding = {.handlers = {{"OnChange", "Memo1Change", BindWhen::WithHint}}, .text = ShownText::Memo,
                           .role = Role1::Viewer, .viewer = Viewer::Text}});
  // TRichEdit inherits Lines as its change event from TMemo but gives its own binding.
  d.push_back({.name = "TRichEdit", .parent = "TMemo", .flags = win, .forms = kDialogForm,
               .properties = {B("PlainText"), B("HideScrollBars", true)},
               .binding = {.handlers = {{"OnChange", "RichEdit1Change", BindWhen::WithHint}}, .text = ShownText::Memo,
                           .role = Role1::Viewer, .viewer = Viewer::RichText}});
  // THTMLViewer is the only class in this family with changed and loaded hooks. Its published
  // DocumentTitle is overwritten from the page whenever the source text or the file changes.
  d.push_back({.name = "THTMLViewer", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {C("DefBackground", "clWindow"), T("DefFontName", "Times New Roman"), I("DefFontSize", "12"),
                              C("DefFontColor", "clBtnText"), C("DefHotSpotColor", "clBlue"),
                              E("BorderStyle", "htFocused", {"htFocused", "htNone", "htSingle"}),
                              E("ScrollBars", "ssBoth", ScrollBarValues()), B("ViewImages", true), I("MarginWidth", "10"),
                              I("MarginHeight", "5"), T("DocumentSource"), T("CurrentFile"), T("DocumentTitle"), Ev("OnHotSpotClick"),
                              Ev("OnHotSpotCovered"), Ev("OnMetaRefresh")},
               .changed = ViewerChanged, .loaded = ViewerLoaded,
               .binding = {.handlers = {{"OnMetaRefresh", "htmlLite1MetaRefresh"}, {"OnHotSpotClick", "htmlLite1HotSpotClick"}},
                           .role = Role1::Viewer, .viewer = Viewer::Index}});
  return d;
}

}  // namespace classes
}  // namespace wyx::ui
