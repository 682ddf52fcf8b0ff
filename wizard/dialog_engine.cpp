#include "wizard/dialog_engine.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"
#include "platform/ui/backend.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/journal.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "wizard/about_form.h"
#include "wizard/dialog_rules.h"
#include "wizard/feature_menu.h"
#include "wizard/pool_form.h"

namespace wyx::wizard {

namespace {

constexpr const char* kShowContext = "ShowDesign";

std::int64_t ToInt64(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size())
    throw exec::ConversionError(text);
  return v;
}

std::string Read(script::TVariableManager& vars, const char* name) {
  std::string v;
  if (!vars.TryGetValue(name, v)) v.clear();
  return v;
}


bool Is(const ui::Component& c, std::string_view cls) { return c.InheritsFrom(cls); }

}  // namespace

DialogEngine::DialogEngine(std::optional<ui::UiServices> services) : services_(std::move(services)) {}

DialogEngine::~DialogEngine() { FreeDialogs(); }

bool DialogEngine::Silent() const { return run_ && run_->engine.SilentMode; }

void DialogEngine::InitDialogs(exec::SetupRun& run, const std::string& supportDir) {
  FreeDialogs();
  run_ = &run;
  support_dir_ = win::AddBackslash(supportDir);
  recentre_ = true;
  current_.clear();
  session_ = std::make_unique<DialogSession>(run.variables, run.Root().files(), services_ ? *services_ : ui::Services());
  session_->components = &run.components;
  session_->support_folder = support_dir_;
  session_->wizard_caption = [this] {
    return run_ ? script::WizardCaption(script::GetVariable(run_->variables, "TITLE"), run_->engine.ShowTitleOnly)
                : std::string();
  };
  // Translations come from the language layer; without a language every text is the designed one.
  session_->lookup_translation = [this](std::string_view dialog, std::string_view component) {
    return run_ ? run_->ports.language->LookupDialogTranslation(dialog, component) : std::string();
  };
  // The timer is how a confirmed cancel reaches a worker: the installer reads ZELK_thCancelled.
  session_->progress_timer = [this](TPoolTemplate& t) {
    if (run_ && run_->engine.ThreadProgressActive && EqualsNoCaseKey(t)) RefreshProgress("$ZELK$", true, 0, 0, 0);
  };
  session_->set_progress_paused = [this](bool paused) { SetProgressPaused(paused, false); };
  // The pool form outlives every dialog: the feature menu, the tray icon and the timers.
  TImageListPool::Hooks hooks;
  hooks.restore_from_tray = [this] { RestoreFromTray(); };
  hooks.end_progress_pause = [this] { SetProgressPaused(false, false); };
  hooks.dialog_handle = [this] { return dialog_handle_; };
  hooks.about = [this] {
    if (session_) RunAboutSequence(*session_, dialog_handle_);
  };
  pool_ = std::make_unique<TImageListPool>(session_->services, std::move(hooks), script::GetVariable(run.variables, "TITLE"));
  // A refused close brings the wizard back: out of the tray while its icon shows, else the
  // dialog on screen to the front.
  session_->close_refused = [this](TPoolTemplate&) {
    if (TrayAvailable()) RestoreFromTray();
    else if (run_ && dialog_handle_ != 0) RestoreWindow(dialog_handle_);
  };
  // Minimised while the tray icon shows, the wizard goes into the tray; else it stays a button.
  session_->minimized = [this](TPoolTemplate&) {
    if (!TrayAvailable() || dialog_handle_ == 0) return;
    HideWindow(dialog_handle_);
    SetInTray(true);
  };
  session_->feature_menu = [this](TPoolTemplate& t, int node, int x, int y) {
    if (pool_) pool_->ShowFeatureMenu(t, node, x, y);
  };
  script::AssignVariable(run.variables, "ZELK_IsCancelled", "FALSE", kShowContext);
}

bool DialogEngine::EqualsNoCaseKey(const TPoolTemplate& t) const { return !current_.empty() && Find(current_) == &t; }

TPoolTemplate* DialogEngine::Find(const std::string& name) const {
  const std::string key = support::AnsiUpperCase(name);
  for (const Entry& e : dialogs_)
    if (e.key == key) return e.form.get();
  return nullptr;
}

void DialogEngine::LoadDialog(const std::string& name, const std::string& designerFile) {
  if (!session_) throw exec::ScriptRuntimeError("the dialog engine was not started");
  const std::string key = support::AnsiUpperCase(name);
  auto host = run_->Root().ToHostPath(designerFile);
  if (!host) throw DialogError(designerFile, "", "", "the designer file's path is not on this machine");
  // Built before the old form goes: a damaged file leaves the loaded dialog as it was.
  std::unique_ptr<TPoolTemplate> form = TPoolTemplate::CreateFromFile(*session_, host->string(), designerFile);
  // Every dialog has its rule file, empty when it has no rules.
  const std::string rulesFile = designerFile + ".wyxf";
  auto rules = run_->Root().ToHostPath(rulesFile);
  if (!rules) throw DialogError(rulesFile, "", "", "the rule file's path is not on this machine");
  try {
    form->RulesText = LoadRuleFile(rules->string(), rulesFile);
  } catch (const std::runtime_error& e) {
    throw exec::ScriptRuntimeError(e.what());
  }
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == dialogs_.end()) {
    dialogs_.push_back({key, std::move(form)});
    return;
  }
  // Every reference to the old form goes before the form itself.
  TPoolTemplate* old = it->form.get();
  if (previous_ == old) previous_ = nullptr;
  if (pending_ == old) pending_ = nullptr;
  std::erase_if(hidden_, [&](const auto& h) { return h.first == old; });
  if (support::AnsiUpperCase(current_) == key) current_.clear();
  bound_.erase(key);
  if (dialog_handle_ != 0 && old->Form().HandleAllocated() && dialog_handle_ == old->Form().Handle())
    dialog_handle_ = 0;
  old->AllowClose = true;
  old->Form().Hide();
  it->form.reset();
  ui::EventLoop::Main().ProcessAll();
  it->form = std::move(form);
}

void DialogEngine::ApplyBrand(TPoolTemplate& t) {
  const std::string suffix = script::BrandSuffix();
  std::string caption = t.Form().GetString("Caption");
  const auto at = caption.find(suffix);
  if (run_->engine.ShowTitleOnly) {
    if (at != std::string::npos) caption.erase(at, suffix.size());
  } else if (at == std::string::npos) {
    caption += suffix;
  }
  if (caption != t.Form().GetString("Caption")) t.Form().SetProperty("Caption", caption);
}

void DialogEngine::BindDialog(const std::string& name) {
  if (Silent()) return;
  TPoolTemplate* t = Find(name);
  if (!t) throw exec::ScriptRuntimeError("The dialog " + name + " is not loaded");
  // The setup language in use: its dialog texts and the engine's messages of that language.
  session_->current_language = run_->engine.CurrentLanguage;
  session_->confirm_cancel_text = script::Messages().msgConfirmCancel;
  t->BindControls();
  ApplyBrand(*t);
  bound_.insert(support::AnsiUpperCase(name));
}

void DialogEngine::UnbindDialog(const std::string& name) {
  if (Silent()) return;
  TPoolTemplate* t = Find(name);
  if (!t || !bound_.erase(support::AnsiUpperCase(name))) return;
  last_unbound_ = t->Form().Handle();
  t->UnbindControls();
  session_->binding_in_progress = true;
  t->UpdateComponentTexts();
  t->ApplyDialogRules();
  session_->binding_in_progress = false;
}

void DialogEngine::Place(TPoolTemplate& t) {
  ui::Form& f = t.Form();
  const int width = int(f.GetInt("Width")), height = int(f.GetInt("Height"));
  if (!recentre_ && (width != last_width_ || height != last_height_)) recentre_ = true;
  if (recentre_) {
    ui::ScreenInfo screen = session_->services.screen ? session_->services.screen->Screen() : ui::ScreenInfo{};
    f.SetInt("Left", (screen.width - width) / 2);
    f.SetInt("Top", (screen.height - height) / 2);
    last_width_ = width;
    last_height_ = height;
  } else {
    f.SetInt("Left", last_left_);
    f.SetInt("Top", last_top_);
  }
  recentre_ = false;
  // The place is the engine's from now on: a designed centring would undo the user's move.
  f.SetProperty("Position", "poDesigned");
}

void DialogEngine::ShowForm(TPoolTemplate& t, bool modal) {
  // While the wizard sits in the tray a dialog comes on screen only when the user restores it.
  if (in_tray_) {
    pending_ = &t;
    pending_modal_ = modal;
    return;
  }
  pending_ = nullptr;
  std::erase_if(hidden_, [&](const auto& h) { return h.first == &t; });
  // Showing the form activates it: the form itself is no control that could take the focus.
  if (modal) t.Form().ShowAsModal();
  else t.Form().Show();
  dialog_handle_ = t.Form().Handle();
  if (pool_) pool_->StartThumbnailTimer();
  ui::EventLoop::Main().ProcessAll();
}

void DialogEngine::ShowPendingDialog() {
  if (!pending_) return;
  TPoolTemplate* t = pending_;
  ShowForm(*t, pending_modal_);
}

void DialogEngine::RestoreFromTray() {
  if (!run_) return;
  if (in_tray_) {
    in_tray_ = false;
    ShowPendingDialog();
  }
  if (dialog_handle_ != 0) RestoreWindow(dialog_handle_);
}

// Leaving the tray by the script's restore also brings the dialog displayed meanwhile: it
// would never come on screen otherwise.
void DialogEngine::SetInTray(bool inTray) {
  const bool leaving = in_tray_ && !inTray;
  in_tray_ = inTray;
  if (leaving && run_) ShowPendingDialog();
}

bool DialogEngine::TrayAvailable() { return pool_ && pool_->Tray().Visible(); }

void DialogEngine::HideWindow(ui::WindowHandle window) {
  for (Entry& e : dialogs_) {
    ui::Form& f = e.form->Form();
    if (window == 0 || !f.HandleAllocated() || f.Handle() != window || !f.IsVisible()) continue;
    hidden_.emplace_back(e.form.get(), f.IsModal());
    f.Hide();
  }
}

void DialogEngine::RestoreWindow(ui::WindowHandle window) {
  for (auto it = hidden_.begin(); it != hidden_.end(); ++it) {
    ui::Form& f = it->first->Form();
    if (window == 0 || !f.HandleAllocated() || f.Handle() != window) continue;
    const bool modal = it->second;
    hidden_.erase(it);
    f.SetProperty("WindowState", "wsNormal");
    if (!f.IsVisible()) {
      if (modal) f.ShowAsModal();
      else f.Show();
    }
    return;
  }
}

void DialogEngine::StartBalloonTimer(int milliseconds) {
  if (pool_) pool_->StartBalloonTimer(milliseconds);
}

void DialogEngine::ShowTrayIcon(const std::string& hint) {
  if (!pool_) return TrayPort::ShowTrayIcon(hint);
  ui::Component& tray = pool_->TrayComponent();
  tray.SetProperty("Hint", hint);
  tray.SetBool("Visible", true);
}

void DialogEngine::HideTrayIcon() {
  if (!pool_) return TrayPort::HideTrayIcon();
  pool_->TrayComponent().SetBool("Visible", false);
}

void DialogEngine::ShowTrayBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon,
                                   int milliseconds) {
  if (!pool_) return TrayPort::ShowTrayBalloon(title, text, icon, milliseconds);
  static const char* const kFlags[] = {"bfNone", "bfInfo", "bfWarning", "bfError"};
  ui::Component& tray = pool_->TrayComponent();
  tray.SetProperty("BalloonHint", text);
  tray.SetProperty("BalloonTitle", title);
  tray.SetProperty("BalloonFlags", kFlags[static_cast<int>(icon) & 3]);
  tray.SetInt("BalloonTimeout", milliseconds);
  ui::ShowBalloonHint(tray);
}

void DialogEngine::EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick) {
  if (pool_ && pool_->EnableWatchdog(name, ms, tick)) return;
  DialogPort::EnableWatchdog(name, ms, std::move(tick));
}

void DialogEngine::DisableWatchdog(const std::string& name) {
  if (pool_ && pool_->DisableWatchdog(name)) return;
  DialogPort::DisableWatchdog(name);
}

bool DialogEngine::IsGlassEnabled(TPoolTemplate& t) const {
  if (!run_ || run_->Root().profile().major < 6) return false;
  return t.Form().GetBool("GlassFrame.Enabled");
}

void DialogEngine::Transition(TPoolTemplate& t, bool modal) {
  t.AllowClose = false;
  const bool wasVisible = t.Form().IsVisible();
  ShowForm(t, modal);
  if (!wasVisible && !IsGlassEnabled(t)) t.Form().SetBool("DoubleBuffered", true);
  if (previous_ && previous_ != &t) {
    // The new dialog is on screen before the old one goes; one that went into the tray is
    // replaced and never comes back from it.
    std::erase_if(hidden_, [&](const auto& h) { return h.first == previous_; });
    previous_->AllowClose = true;
    previous_->Form().Hide();
    ui::EventLoop::Main().ProcessAll();
  }
  previous_ = &t;
}

std::int64_t DialogEngine::ShowDialog(const std::string& name, std::string& clicked, bool modal) {
  clicked.clear();
  script::AssignVariable(run_->variables, "ZELK_IsCancelled", "FALSE", kShowContext);
  current_ = name;
  // A silent run shows nothing: a modal display goes on as Next, a modeless one has no window.
  if (Silent()) return modal ? kResultNext : 0;
  TPoolTemplate* t = Find(name);
  if (!t) throw exec::ScriptRuntimeError("The dialog " + name + " is not loaded");
  Place(*t);
  script::AssignVariable(run_->variables, "ZELK_IsCancelled", "FALSE", kShowContext);
  t->Form().RecreateWnd();
  if (!modal) {
    Transition(*t, false);
    // Double buffering stays on only for a glass dialog.
    if (!IsGlassEnabled(*t)) t->Form().SetBool("DoubleBuffered", false);
    last_left_ = int(t->Form().GetInt("Left"));
    last_top_ = int(t->Form().GetInt("Top"));
    // The window answered is the dialog window from now on, also one kept back in the tray.
    dialog_handle_ = t->Form().Handle();
    return std::int64_t(dialog_handle_);
  }
  t->DialogResult = kResultPending;
  Transition(*t, true);
  if (!IsGlassEnabled(*t)) t->Form().SetBool("DoubleBuffered", false);
  while (t->DialogResult == kResultPending) ui::PumpOne(true);
  const int result = t->DialogResult;
  if (result == kResultCustom) clicked = t->ClickedControlName;
  current_.clear();
  last_left_ = int(t->Form().GetInt("Left"));
  last_top_ = int(t->Form().GetInt("Top"));
  return result;
}

void DialogEngine::HideOne(TPoolTemplate& t) {
  t.AllowClose = true;
  t.Form().Hide();
  dialog_handle_ = 0;
  ui::EventLoop::Main().ProcessAll();
  if (previous_ == &t) previous_ = nullptr;
  current_.clear();
  last_left_ = int(t.Form().GetInt("Left"));
  last_top_ = int(t.Form().GetInt("Top"));
}

void DialogEngine::HideDialog(const std::string& name) {
  if (!run_) return;
  if (!current_.empty())
    if (TPoolTemplate* t = Find(current_)) HideOne(*t);
  if (TPoolTemplate* t = Find(name)) HideOne(*t);
}

void DialogEngine::FreeDialogs() {
  previous_ = pending_ = nullptr;
  dialog_handle_ = 0;
  hidden_.clear();
  in_tray_ = false;
  current_.clear();
  bound_.clear();
  for (Entry& e : dialogs_) {
    if (!e.form) continue;
    e.form->AllowClose = true;
    e.form->Form().Hide();
  }
  dialogs_.clear();
  pool_.reset();
  if (session_) session_->text_cache.clear();
}

int DialogEngine::MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                             unsigned style) {
  return Services().message_box->MessageBox(owner, text, caption, style);
}

std::optional<std::string> DialogEngine::BrowseForFolder(ui::WindowHandle owner, const std::string& title,
                                                         const std::string& root) {
  return Services().folder_browser->BrowseForFolder(owner, title, root);
}

void DialogEngine::SetOverlayIcon(ui::WindowHandle window, bool visible, const std::string& title) {
  Services().taskbar->SetOverlayIcon(window, visible, title);
}

// The session's services once a run started the engine, else those it was made with, else the
// process's: the start-up's boxes come before InitDialogs.
ui::UiServices& DialogEngine::Services() {
  if (session_) return session_->services;
  return services_ ? *services_ : ui::Services();
}

void DialogEngine::ProcessMessages() { ui::EventLoop::Main().ProcessAll(); }

// Without a worker nothing is waited for: what is pending runs and the line goes on.
void DialogEngine::WaitThreadStep() { ui::EventLoop::Main().ProcessAll(); }

// A worker wait: one posted call, timer or user action. The headless backend's user is the
// answer script: once it is used up the wait sleeps until the worker or a timer wakes it,
// rather than taking the default answers meant for a page that waits for its result.
void DialogEngine::WaitWorkerStep() {
  auto backend = ui::ProcessFormBackend();
  ui::EventLoop::Main().ProcessOne(true, [&](long ms) {
    if (ui::ChosenBackend() != ui::BackendKind::Qt && ui::AnswerScript::Process().Empty()) return false;
    return backend->Idle(nullptr, std::min(ms, 100L));
  });
}

// While a prompt is up PROGRESSMODE says so (the mode before is kept and given back after), and
// the taskbar button of the dialog on screen mirrors it.
void DialogEngine::SetProgressPaused(bool paused, bool error) {
  if (!run_) return;
  script::TVariableManager& vars = run_->variables;
  if (paused) {
    if (!mode_saved_) {
      saved_mode_ = Read(vars, "PROGRESSMODE");
      mode_saved_ = true;
    }
    vars.SetValue("PROGRESSMODE", error ? "ERROR" : "PAUSE");
  } else {
    vars.SetValue("PROGRESSMODE", mode_saved_ ? saved_mode_ : std::string());
    mode_saved_ = false;
    saved_mode_.clear();
  }
  if (Silent() || dialog_handle_ == 0) return;
  ui::TaskbarService* taskbar = session_->services.taskbar.get();
  if (!taskbar) return;
  const std::string mode = Read(vars, "PROGRESSMODE");
  const ui::TaskbarState state = mode == "MARQUEE" ? ui::TaskbarState::Indeterminate
                                 : mode == "ERROR" ? ui::TaskbarState::Error
                                 : mode == "PAUSE" ? ui::TaskbarState::Paused
                                                   : ui::TaskbarState::Normal;
  try {
    taskbar->SetProgressState(dialog_handle_, state);
  } catch (const std::exception& e) {  // the taskbar is decoration: its errors never fail the caller
    support::TraceIgnoredFailure("setting the taskbar's progress state", e.what());
  }
}

void DialogEngine::SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                                     std::int32_t minimum) {
  if (!run_) return;
  exec::PublishThreadProgress(run_->variables, text, position, maximum, minimum);
  RefreshProgress("$ZELK$", false, 0, 0, 0);
}

bool DialogEngine::RefreshProgress(const std::string& textIn, bool copyCancel, std::int64_t position,
                                   std::int64_t maximum, std::int64_t minimum) {
  if (!run_) return false;
  script::TVariableManager& vars = run_->variables;
  const bool cancelled = script::TextToBool(Read(vars, "ZELK_IsCancelled"));
  if (copyCancel) script::AssignVariable(vars, "ZELK_thCancelled", script::BoolToText(cancelled), "RefreshProgress");
  if (Silent()) return cancelled;
  std::string text = textIn;
  if (text == "$ZELK$") {
    text = Read(vars, "ZELK_thProgressText");
    position = ToInt64(Read(vars, "ZELK_thProgress"));
    maximum = ToInt64(Read(vars, "ZELK_thMax"));
    minimum = ToInt64(Read(vars, "ZELK_thMin"));
  }
  if (current_.empty()) return cancelled;
  if (TPoolTemplate* t = Find(current_)) RefreshForm(*t, text, position, maximum, minimum);
  return cancelled;
}

void DialogEngine::RefreshForm(TPoolTemplate& t, const std::string& text, std::int64_t position,
                               std::int64_t maximum, std::int64_t minimum) {
  script::TVariableManager& vars = run_->variables;
  const std::string mode = vars.Expand("$PROGRESSMODE$");
  const bool marquee = mode == "MARQUEE";
  const win::Profile& profile = run_->Root().profile();
  const bool xpOrLater = profile.major > 5 || (profile.major == 5 && profile.minor > 0);
  if (ui::TaskbarService* taskbar = session_->services.taskbar.get(); taskbar && dialog_handle_ != 0) {
    const ui::WindowHandle w = dialog_handle_;
    // A question or retry form that set its state while it waits keeps it over the refresh: the
    // button is never put back to normal in between, which would make it blink every second.
    const ui::TaskbarState state = mode == "ERROR"   ? ui::TaskbarState::Error
                                   : mode == "PAUSE" ? ui::TaskbarState::Paused
                                   : marquee         ? ui::TaskbarState::Indeterminate
                                                     : ui::TaskbarState::Normal;
    taskbar->SetProgressState(w, state);
    if (!marquee)
      taskbar->SetProgressValue(w, std::uint64_t(std::max<std::int64_t>(position, 0)),
                                std::uint64_t(std::max<std::int64_t>(maximum, 0)));
  }
  auto refreshCaption = [&](ui::Component& c) {
    const std::string cached = t.CachedText(c);
    if (cached.empty()) return;
    std::string shown = vars.Expand(cached);
    if (shown != c.GetString("Caption")) c.SetProperty("Caption", shown);
  };
  auto setBar = [&](ui::Component& c) {
    const std::int64_t tag = c.GetInt("Tag");
    try {
      if (tag == 1 && Is(c, "TGauge")) {
        // A gauge takes the low 32 bits as they are.
        auto low = [](std::int64_t v) { return std::int64_t(std::int32_t(std::uint32_t(std::uint64_t(v)))); };
        c.SetInt("MaxValue", low(maximum));
        c.SetInt("MinValue", low(minimum));
        c.SetInt("Progress", low(position));
      } else if (tag == 1) {
        if (!marquee) {
          if (xpOrLater && c.GetString("Style") == "pbstMarquee") c.SetProperty("Style", "pbstNormal");
          const bool scale = maximum >= (std::int64_t(1) << 31);
          auto s = [&](std::int64_t v) { return scale ? v / 1024 : v; };
          c.SetInt("Max", s(maximum));
          c.SetInt("Min", s(minimum));
          c.SetInt("Position", s(position));
        } else if (xpOrLater) {
          // The bar runs by itself, one step every 100 ms.
          if (c.GetString("Style") != "pbstMarquee") c.SetProperty("Style", "pbstMarquee");
          if (c.GetInt("MarqueeInterval") != 100) c.SetInt("MarqueeInterval", 100);
        } else if (++marquee_ticks_ % 10 == 0) {
          // Older systems have no marquee style: every tenth refresh moves the bar a step.
          std::int64_t next = c.GetInt("Position") + 1;
          c.SetInt("Position", next > c.GetInt("Max") ? c.GetInt("Min") : next);
        }
      } else if (tag == 100) {
        const char* maxName = Is(c, "TGauge") ? "MaxValue" : "Max";
        const char* minName = Is(c, "TGauge") ? "MinValue" : "Min";
        if (c.GetInt(maxName) != 100) c.SetInt(maxName, 100);
        if (c.GetInt(minName) != 0) c.SetInt(minName, 0);
        auto v = win::TryParseInt32(vars.Expand("$" + c.GetString("Hint") + "$"));
        const char* prop = Is(c, "TGauge") ? "Progress" : "Position";
        if (v && c.GetInt(prop) != *v) c.SetInt(prop, *v);
      }
    } catch (const std::exception& e) {
      // A value the bar (or a handler of its change) cannot take ends its update full.
      support::TraceIgnoredFailure("updating the progress bar " + c.Name(), e.what());
      try {
        c.SetInt(Is(c, "TGauge") ? "Progress" : "Position", c.GetInt(Is(c, "TGauge") ? "MaxValue" : "Max"));
      } catch (const std::exception& again) {
        support::TraceIgnoredFailure("filling the progress bar " + c.Name(), again.what());
      }
    }
  };
  for (ui::Component* c : t.Form().Components()) {
    if (support::AnsiUpperCase(c->Name()) == "CMPFORMDESIGNER") continue;
    if (Is(*c, "TProgressBar") || Is(*c, "TGauge")) setBar(*c);
    else if (Is(*c, "TStaticText") && c->GetInt("Tag") == 1) {
      if (c->GetString("Caption") != text) c->SetProperty("Caption", text);
    } else if (Is(*c, "TLabel") || Is(*c, "TPanel") || Is(*c, "TTabSheet") || Is(*c, "TButton") ||
               Is(*c, "TStaticText") || Is(*c, "TRzBmpButton")) {
      refreshCaption(*c);
    }
  }
  // Not as binding: what a rule writes into a bound control reaches its variable.
  t.ApplyDialogRules();
}

}  // namespace wyx::wizard
