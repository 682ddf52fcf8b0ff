// The pool form: its designed components, its handlers, and the tray icon component's road to
// the wizard's tray icon.
#include "wizard/pool_form.h"

#include "engine/script/message_table.h"
#include "wizard/form_pictures.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"

namespace wyx::wizard {

namespace {

// The eight watchdogs of the worker waits, each with its handler name + "Timer".
constexpr const char* kWatchdogs[] = {"plugTimer", "tfafTimer", "tdemTimer", "thxTimer",
                                      "thyTimer",  "thzTimer",  "traTimer",  "traxTimer"};

}  // namespace

// Besides the menu and images, the designer text holds all timers disabled. Each watchdog has a
// designed Interval of 5000 and an OnTimer name made of its kWatchdogs name plus "Timer".
const char* PoolFormResource() {
  // Never shown, so never scaled to the screen (which would ask for a display).
  return R"(object ImageListPool: TImageListPool
  Scaled = False
  object ImageList: TImageList
    Width = 32
  end
  object Popup: TPopupMenu
    Images = ImageList
    object InstallComponentOnly1: TMenuItem
      Caption = 'Will be &installed on local hard drive'
      ImageIndex = 4
      OnClick = InstallComponentOnly1Click
    end
    object InstallComponentwithSubComponents1: TMenuItem
      Caption = '&Entire feature will be installed on local hard drive'
      ImageIndex = 5
      OnClick = InstallComponentwithSubComponents1Click
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object Entirefeaturewillbeunavailable1: TMenuItem
      Caption = 'Entire feature will be &unavailable'
      ImageIndex = 2
      OnClick = DoNotInstallComponentorSubComponents1Click
    end
    object DoNotInstallComponentOnly1: TMenuItem
      Caption = 'Do Not Install Component &Only'
      ImageIndex = 2
      Visible = False
      OnClick = DoNotInstallComponentOnly1Click
    end
    object DoNotInstallComponentorSubComponents1: TMenuItem
      Caption = 'Do &Not Install Component or Sub Components'
      ImageIndex = 3
      Visible = False
      OnClick = DoNotInstallComponentorSubComponents1Click
    end
  end
  object Image7On: TImage
    Width = 16
    Height = 16
  end
  object Image7Off: TImage
    Width = 16
    Height = 16
  end
  object ImageList7: TImageList
    Width = 32
    Height = 32
  end
  object ImageListWin7: TImageList
    Width = 24
    Height = 24
  end
  object Tray: TTrayIcon
    OnClick = TrayClick
    OnDblClick = TrayDblClick
  end
  object TaskScheduler: TTaskScheduler
    Active = False
    AutoRefresh = False
    Duplicates = dupError
  end
  object ApplicationEvents: TApplicationEvents
    OnMessage = ApplicationEventsMessage
  end
  object plugTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = plugTimerTimer
  end
  object tfafTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = tfafTimerTimer
  end
  object tdemTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = tdemTimerTimer
  end
  object thxTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = thxTimerTimer
  end
  object thyTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = thyTimerTimer
  end
  object thzTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = thzTimerTimer
  end
  object traTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = traTimerTimer
  end
  object traxTimer: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = traxTimerTimer
  end
  object Win7Timer: TTimer
    Enabled = False
    OnTimer = Win7TimerTimer
  end
  object TimerWin7: TTimer
    Enabled = False
    Interval = 314
    OnTimer = TimerWin7Timer
  end
end
)";
}

TImageListPool::TImageListPool(ui::UiServices services, Hooks hooks, std::string application_title)
    : services_(std::move(services)), hooks_(std::move(hooks)) {
  form_ = std::make_unique<ui::Form>("TImageListPool", std::string(), ui::ClassRegistry::PoolForm());
  // Handlers are published before the designer text that names them is loaded.
  Publish();
  ui::LoadDfm(*form_, ui::ParseDfmText(PoolFormResource(), "ImageListPool.dfm"), "ImageListPool.dfm");
  // The feature tree's pictures are the form's own, drawn as it is made.
  form_->FindComponent("ImageList")->SetBinary("Bitmap", FeaturePictureStrip());
  tray_component_ = form_->FindComponent("Tray");
  tray_ = std::make_unique<TTrayIcon>(*services_.tray, ui::EventLoop::Main(), std::move(application_title));
  // Clicks on the real icon are fired as the component's events, which the designer text routes to
  // TrayClick and TrayDblClick.
  tray_->OnClick = [this] { tray_component_->Fire("OnClick"); };
  tray_->OnDblClick = [this] { tray_component_->Fire("OnDblClick"); };
  // Makes this pool the component's tray driver; the destructor sets it back to nullptr.
  ui::SetTrayIconDriver(*tray_component_, this);
  services_.tray->SetListener([this](ui::TrayMessage m, int x, int y) { tray_->HandleMessage(m, x, y); });
  if (services_.taskbar)
    services_.taskbar->SetThumbnailListener([this](ui::WindowHandle, int) {
      ui::EventArgs none;
      form_->CallHandler("ApplicationEventsMessage", *form_, none);
    });
  // FormCreate runs last, once the menu items exist.
  FormCreate();
}

TImageListPool::~TImageListPool() {
  // The listeners captured `this`, so they are cleared first. The driver is detached before the
  // icon is destroyed.
  if (services_.taskbar) services_.taskbar->SetThumbnailListener({});
  services_.tray->SetListener({});
  ui::SetTrayIconDriver(*tray_component_, nullptr);
  tray_.reset();
}

void TImageListPool::Publish() {
  ui::Form& f = *form_;
  // Wraps a no-argument action as a form handler that ignores the component and the arguments.
  auto on = [&](std::string name, std::function<void()> h) {
    f.PublishHandler(std::move(name), [h = std::move(h)](ui::Component&, ui::EventArgs&) { h(); });
  };
  // Both kinds of click restore from the tray when the hook is set.
  on("TrayClick", [this] {
    if (hooks_.restore_from_tray) hooks_.restore_from_tray();
  });
  on("TrayDblClick", [this] {
    if (hooks_.restore_from_tray) hooks_.restore_from_tray();
  });
  on("InstallComponentOnly1Click", [this] { RunMenuCommand(FeatureCommand::InstallOnly); });
  on("InstallComponentwithSubComponents1Click", [this] { RunMenuCommand(FeatureCommand::InstallWithSubFeatures); });
  // The designer text also routes Entirefeaturewillbeunavailable1 here, so it and the hidden item
  // share the Unavailable command.
  on("DoNotInstallComponentorSubComponents1Click", [this] { RunMenuCommand(FeatureCommand::Unavailable); });
  on("DoNotInstallComponentOnly1Click", [this] { RunMenuCommand(FeatureCommand::DoNotInstallOnly); });
  // The thumbnail button's clicks arrive as the application's messages: the about sequence.
  on("ApplicationEventsMessage", [this] {
    if (hooks_.about) hooks_.about();
  });
  // Each watchdog's handler is its name with "Timer" appended, matching the designer text.
  for (const char* name : kWatchdogs) on(std::string(name) + "Timer", [this, name] { WatchdogTimer(name); });
  on("Win7TimerTimer", [this] {
    // Win7Timer fires once: it disables itself before ending the progress pause.
    form_->FindComponent("Win7Timer")->SetBool("Enabled", false);
    if (hooks_.end_progress_pause) hooks_.end_progress_pause();
  });
  on("TimerWin7Timer", [this] { ThumbnailTimer(); });
}

// The visible menu items speak the message table's texts (their designed ones when it has none).
void TImageListPool::FormCreate() {
  const script::TMessageTable& m = script::Messages();
  // An empty message keeps the designed caption. The separator and the two hidden items keep
  // theirs.
  auto caption = [&](const char* item, const std::string& text) {
    if (!text.empty()) form_->FindComponent(item)->SetProperty("Caption", text);
  };
  caption("InstallComponentOnly1", m.msgFeatureInstallLocal);
  caption("InstallComponentwithSubComponents1", m.msgFeatureInstallEntire);
  caption("Entirefeaturewillbeunavailable1", m.msgFeatureUnavailable);
}

void TImageListPool::ShowFeatureMenu(TPoolTemplate& dialog, int node, int x, int y) {
  // The dialog and node are held only while PopupMenu runs. Once they are reset, RunMenuCommand
  // does nothing.
  menu_dialog_ = &dialog;
  menu_node_ = node;
  ui::PopupMenu(*form_->FindComponent("Popup"), x, y);
  menu_dialog_ = nullptr;
  menu_node_ = -1;
}

void TImageListPool::RunMenuCommand(FeatureCommand command) {
  if (!menu_dialog_) return;
  ui::Component* tree = FeatureTree(*menu_dialog_);
  exec::ComponentModel* model = menu_dialog_->Session().components;
  // The dialog must have a feature tree and a component model, and the node must lie inside the
  // tree's node list.
  if (!tree || !model || menu_node_ < 0 || menu_node_ >= static_cast<int>(tree->Nodes().size())) return;
  RunFeatureCommand(*tree, *model, menu_node_, command);
}

ui::Component* TImageListPool::Timer(const std::string& name) const {
  // Names are matched without case, and only among the eight watchdogs. Any other name gives
  // nullptr, which the methods below answer with false.
  for (const char* w : kWatchdogs)
    if (ui::EqualsNoCase(name, w)) return form_->FindComponent(w);
  return nullptr;
}

bool TImageListPool::EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick) {
  ui::Component* timer = Timer(name);
  if (!timer) return false;
  // A new tick replaces any earlier one stored under the same name.
  watchdog_ticks_[name] = std::move(tick);
  // Disabling, setting the interval and enabling again restarts the period from now.
  timer->SetBool("Enabled", false);
  timer->SetInt("Interval", ms);
  timer->SetBool("Enabled", true);
  return true;
}

bool TImageListPool::DisableWatchdog(const std::string& name) {
  ui::Component* timer = Timer(name);
  if (!timer) return false;
  timer->SetBool("Enabled", false);
  watchdog_ticks_.erase(name);
  return true;
}

bool TImageListPool::WatchdogEnabled(const std::string& name) const {
  ui::Component* timer = Timer(name);
  return timer && timer->GetBool("Enabled");
}

// A watchdog fires once per period: it disables itself, and its tick (the wait's rule) decides
// whether another period follows.
void TImageListPool::WatchdogTimer(const std::string& name) {
  // The timer is always found, because this handler is published only for the eight watchdog
  // names.
  ui::Component* timer = Timer(name);
  timer->SetBool("Enabled", false);
  auto it = watchdog_ticks_.find(name);
  if (it == watchdog_ticks_.end()) return;
  std::function<bool()> tick = it->second;  // the tick may disable the timer and drop itself
  // A tick that returns false leaves the watchdog off, and true starts another period.
  if (tick()) timer->SetBool("Enabled", true);
}

void TImageListPool::StartBalloonTimer(int ms) {
  ui::Component& timer = *form_->FindComponent("Win7Timer");
  // The same disable, set and enable order restarts the balloon period from now.
  timer.SetBool("Enabled", false);
  timer.SetInt("Interval", ms);
  timer.SetBool("Enabled", true);
}

void TImageListPool::StartThumbnailTimer() {
  ui::Component& timer = *form_->FindComponent("TimerWin7");
  // Toggling restarts TimerWin7 with its designed Interval.
  timer.SetBool("Enabled", false);
  timer.SetBool("Enabled", true);
}

void TImageListPool::ThumbnailTimer() {
  // Disabled first, so the thumbnail button is added once per start.
  form_->FindComponent("TimerWin7")->SetBool("Enabled", false);
  const ui::WindowHandle window = hooks_.dialog_handle ? hooks_.dialog_handle() : 0;
  // Nothing is added without a taskbar service, or when no dialog window handle is known (0).
  if (!services_.taskbar || window == 0) return;
  services_.taskbar->AddThumbnailButton(window, 0, kThumbnailTip);
}

void TImageListPool::TrayPropertyChanged(ui::Component& c, std::string_view property) {
  // Set while this method writes Visible back, so that write does not re-enter here.
  if (syncing_tray_) return;
  auto is = [&](const char* name) { return ui::EqualsNoCase(property, name); };
  if (is("Visible")) {
    // Where no notification area exists the icon stays invisible, and so does the component.
    if (!tray_->SetVisible(c.GetBool("Visible"))) {
      syncing_tray_ = true;
      c.SetBool("Visible", false);
      syncing_tray_ = false;
    }
  } else if (is("Hint")) {
    tray_->SetHint(c.GetString("Hint"));
  } else if (is("BalloonHint")) {
    tray_->SetBalloonHint(c.GetString("BalloonHint"));
  } else if (is("BalloonTitle")) {
    tray_->SetBalloonTitle(c.GetString("BalloonTitle"));
  } else if (is("BalloonTimeout")) {
    tray_->SetBalloonTimeout(static_cast<int>(c.GetInt("BalloonTimeout")));
  } else if (is("BalloonFlags")) {
    const std::string f = c.GetString("BalloonFlags");
    // Any other flag text maps to bfNone.
    tray_->SetBalloonFlags(f == "bfInfo"      ? TBalloonFlags::bfInfo
                           : f == "bfWarning" ? TBalloonFlags::bfWarning
                           : f == "bfError"   ? TBalloonFlags::bfError
                                              : TBalloonFlags::bfNone);
  } else if (is("Animate")) {
    tray_->SetAnimate(c.GetBool("Animate"));
  } else if (is("AnimateInterval")) {
    tray_->SetAnimateInterval(static_cast<int>(c.GetInt("AnimateInterval")));
  } else if (is("IconIndex")) {
    tray_->SetIconIndex(static_cast<int>(c.GetInt("IconIndex")));
  }
}

// The balloon shows what the component holds now, its defaults included.
void TImageListPool::TrayBalloon(ui::Component& c) {
  // Pushing each property through TrayPropertyChanged keeps the BalloonFlags text mapping in one
  // place.
  for (const char* property : {"BalloonTitle", "BalloonHint", "BalloonFlags", "BalloonTimeout"})
    TrayPropertyChanged(c, property);
  tray_->ShowBalloonHint();
}

}  // namespace wyx::wizard
