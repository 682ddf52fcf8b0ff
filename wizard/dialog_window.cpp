// The dialog form's window behaviour: the window menu with its About item, the system commands
// (about, minimise), the HTML viewer's links (sounds, programs, mail and web addresses) and the
// meta refresh of its pages on MetaTimer.
#include "wizard/dialog_window.h"

#include <algorithm>
#include <filesystem>

#include "engine/support/trace_log.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/window_commands.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "wizard/about_form.h"
#include "wizard/pool_template.h"

namespace wyx::wizard {

namespace {

using ui::Component;
using ui::EventArgs;

constexpr const char* kSysCommandHandler = "WMSysCommand";
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
constexpr std::size_t kMaxLink = 255;

bool IsAbsoluteWindowsPath(std::string_view p) {
  return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// A ".." step in a path: the name would leave the folder it is taken against.
bool LeavesFolder(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> DecodeFileUrl(std::string text) {
  // Escapes: from the first "%" on, as long as it is not the first character and two follow.
  for (std::size_t at = text.find('%'); at != std::string::npos && at > 0 && at + 3 <= text.size(); at = text.find('%')) {
    const int hi = win::HexDigitValue(text[at + 1]), lo = win::HexDigitValue(text[at + 2]);
    if (hi < 0 || lo < 0) break;
    text.replace(at, 3, 1, static_cast<char>(hi * 16 + lo));
  }
  if (text.find('/') != std::string::npos) {
    const std::string lower = win::ToLowerAscii(text);
    if (std::size_t at = lower.find("file:///"); at != std::string::npos) text.erase(at, 8);
    else if (std::size_t at2 = lower.find("file://"); at2 != std::string::npos) text.erase(at2, 7);
    std::replace(text.begin(), text.end(), '|', ':');
    std::replace(text.begin(), text.end(), '/', '\\');
  }
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  return text;
}

void TPoolTemplate::PublishWindowHandlers() {
  form_->PublishHandler(kSysCommandHandler, [this](Component&, EventArgs& a) { SysCommand(a); });
  form_->PublishHandler("htmlLite1HotSpotClick", [this](Component& c, EventArgs& a) { HotSpotClick(c, a); });
  form_->PublishHandler("htmlLite1MetaRefresh", [this](Component& c, EventArgs& a) { MetaRefresh(c, a); });
  form_->PublishHandler("MetaTimerTimer", [this](Component&, EventArgs&) { MetaTimerTimer(); });
  form_->BindEvent("WM_SYSCOMMAND", kSysCommandHandler);
}

// The window menu as every showing makes it: the default items with Close greyed, a separator
// and the About item with the pool form's picture.
void TPoolTemplate::SetUpWindowMenu() {
  ui::SystemMenuService* menu = session_.services.system_menu.get();
  if (!menu) return;
  const ui::WindowHandle w = form_->Handle();
  menu->ResetMenu(w);
  menu->GreyItem(w, ui::SC_CLOSE);
  menu->AddSeparator(w);
  menu->AddItem(w, kAboutCommand, kAboutMenuText);
  menu->SetItemBitmap(w, kAboutCommand, "ImageListPool.Image7On");
}

void TPoolTemplate::SysCommand(EventArgs& a) {
  if (a.command == kAboutCommand) {
    a.handled = true;
    RunAboutSequence(session_, form_->Handle());
  } else if (a.command == ui::SC_MINIMIZE) {
    a.handled = true;
    ui::DefaultSystemCommand(*form_, ui::SC_MINIMIZE);
    if (session_.minimized) session_.minimized(*this);
  }
}

// The file a local link names, as the viewer makes it: relative to the folder of the page it
// shows (a page shown from text: the support folder).
std::string TPoolTemplate::LinkFile(const Component& viewer, const std::string& link) const {
  std::string name = DecodeFileUrl(link).value_or("");
  if (name.empty() || IsAbsoluteWindowsPath(name)) return name;
  std::string base = session_.support_folder;
  if (std::string page = viewer.GetString("CurrentFile"); !page.empty())
    base = session_.files.ToWindowsPath(std::filesystem::path(page).parent_path());
  return win::AddBackslash(base) + name;
}

void TPoolTemplate::StartLinkProgram(const std::string& file, const std::string& parameters) {
  if (session_.start_program) {
    session_.start_program(file, parameters);
    return;
  }
  // The program and its parameters as one command line that is split into its arguments,
  // never handed to a shell.
  std::string command_line = win::QuoteArgument(file);
  if (!parameters.empty()) command_line += " " + parameters;
  win::StartOptions options;
  options.working_folder = win::WindowsFolderPart(file);
  auto started = win::Process::Start(session_.files, command_line, options);
  if (!started) support::TraceIgnoredFailure("starting the program of a page's link " + file, started.error());
}

void TPoolTemplate::HotSpotClick(Component& viewer, EventArgs& a) {
  a.handled = false;
  std::string link = a.text;
  const std::string upper = win::ToUpperAscii(link);
  const std::size_t colon = link.find(':');
  if (colon == std::string::npos || colon < 2 || upper.find("FILE:") != std::string::npos) {
    link = link.substr(0, kMaxLink);
    std::string parameters;
    std::size_t cut = link.find(' ');
    if (cut == std::string::npos) cut = link.find('?');
    if (cut != std::string::npos) {
      parameters = link.substr(cut + 1);
      link.erase(cut);
    }
    const std::string file = LinkFile(viewer, link);
    const std::size_t dot = file.find_last_of(".\\");
    const std::string ext = dot == std::string::npos || file[dot] != '.' ? "" : win::ToUpperAscii(file.substr(dot));
    if (ext == ".WAV") {
      session_.services.sound->PlaySound(file);
      a.handled = true;
    } else if (ext == ".EXE") {
      StartLinkProgram(file, parameters);
      a.handled = true;
    }
    return;
  }
  // Secure web addresses go to the browser as the plain ones do: the viewer cannot show them.
  if (upper.find("MAILTO:") != std::string::npos || upper.find("HTTP:") != std::string::npos ||
      upper.find("HTTPS:") != std::string::npos) {
    session_.services.shell->ShellOpen(form_->Handle(), "open", link, "", "", kShowNormal);
    a.handled = true;
  }
}

void TPoolTemplate::MetaRefresh(Component& viewer, EventArgs& a) {
  const int delay = a.x;
  std::optional<std::string> name = DecodeFileUrl(a.text);
  // No address, a negative delay, a name no file can have or one that leaves the support
  // folder: the page stays.
  if (delay < 0 || !name || name->empty() || LeavesFolder(*name)) return;
  const std::string target = win::AddBackslash(session_.support_folder) + *name;
  if (!session_.files.FileExists(target)) return;
  meta_refresh_ = PendingRefresh{viewer.Name(), viewer.GetString("CurrentFile"), viewer.GetString("DocumentSource"), target};
  if (meta_timer_) ui::EventLoop::Main().RemoveTimer(meta_timer_);
  // A refresh without delay comes at the next round of the loop.
  meta_timer_ = ui::EventLoop::Main().AddTimer(std::max<std::int64_t>(std::int64_t(delay) * 1000, 1),
                                               [this] {
                                                 EventArgs none;
                                                 form_->CallHandler("MetaTimerTimer", *form_, none);
                                               });
}

void TPoolTemplate::MetaTimerTimer() {
  if (meta_timer_) ui::EventLoop::Main().RemoveTimer(meta_timer_);
  meta_timer_ = 0;
  std::optional<PendingRefresh> p = std::move(meta_refresh_);
  meta_refresh_.reset();
  if (!p) return;
  Component* viewer = form_->FindComponent(p->viewer);
  // The user went on to another page meanwhile: the refresh is dropped.
  if (!viewer || viewer->GetString("CurrentFile") != p->file || viewer->GetString("DocumentSource") != p->source) return;
  auto host = session_.files.ToHostPath(p->target);
  if (!host) return;
  viewer->SetProperty("DocumentSource", "");
  viewer->SetProperty("CurrentFile", host->string());
  form_->SetProperty("Caption", viewer->GetString("DocumentTitle"));
}

}  // namespace wyx::wizard
