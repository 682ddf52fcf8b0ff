// The never-shown pool form (TImageListPool): what outlives every dialog of a run. It holds the
// shared image lists, the feature tree's popup menu and its commands on the component model,
// the wizard's tray icon, the balloon timer that ends the paused taskbar state, the timer that
// adds the taskbar thumbnail button, and the eight named watchdog timers of the worker waits.
// The dialog engine creates it at InitDialogs and frees it at FreeDialogs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/model.h"
#include "wizard/feature_menu.h"
#include "wizard/tray_icon.h"

namespace wyx::wizard {

// The tooltip of the taskbar thumbnail button (the about command).
inline constexpr const char* kThumbnailTip = "About Quorvane";
inline constexpr int kThumbnailTimerMs = 314;

class TImageListPool : private ui::TrayIconDriver {
 public:
  // What the pool form asks of the dialog engine.
  struct Hooks {
    std::function<void()> restore_from_tray;          // TrayClick, TrayDblClick
    std::function<void()> end_progress_pause;         // Win7TimerTimer: SetProgressPaused(false)
    std::function<ui::WindowHandle()> dialog_handle;  // DialogHandle
    std::function<void()> about;                      // a click on the thumbnail button
  };
  // `application_title` is the tray icon's default tooltip.
  TImageListPool(ui::UiServices services, Hooks hooks, std::string application_title);
  ~TImageListPool() override;
  TImageListPool(const TImageListPool&) = delete;
  TImageListPool& operator=(const TImageListPool&) = delete;

  ui::Form& Form() { return *form_; }
  // The tray icon component of the form and the icon behind it.
  ui::Component& TrayComponent() { return *tray_component_; }
  TTrayIcon& Tray() { return *tray_; }

  // The feature menu for a node of the dialog's feature tree (x, y -1: at the node). The
  // chosen command runs on the node (SelectedFeatureNode) and its ancestors.
  void ShowFeatureMenu(TPoolTemplate& dialog, int node, int x, int y);

  // The watchdog timer `name`: enabled with the period `ms`; when it fires it disables itself
  // and enables itself again when `tick` answers true. False for a name the form has no timer of.
  bool EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick);
  bool DisableWatchdog(const std::string& name);
  bool WatchdogEnabled(const std::string& name) const;

  // The balloon timer: ends the paused taskbar state after `ms` (the balloon's display time).
  void StartBalloonTimer(int ms);
  // TimerWin7: 314 ms after a dialog is shown, the thumbnail button is added to its window.
  void StartThumbnailTimer();

 private:
  void Publish();
  void FormCreate();
  void RunMenuCommand(FeatureCommand command);
  void WatchdogTimer(const std::string& name);
  void ThumbnailTimer();
  ui::Component* Timer(const std::string& name) const;
  // The tray icon component's changes drive the icon.
  void TrayPropertyChanged(ui::Component& tray, std::string_view property) override;
  void TrayBalloon(ui::Component& tray) override;

  ui::UiServices services_;
  Hooks hooks_;
  std::unique_ptr<ui::Form> form_;
  ui::Component* tray_component_ = nullptr;
  std::unique_ptr<TTrayIcon> tray_;
  bool syncing_tray_ = false;
  std::map<std::string, std::function<bool()>, ui::NoCaseLess> watchdog_ticks_;
  // SelectedFeatureNode: the dialog and node whose menu is open.
  TPoolTemplate* menu_dialog_ = nullptr;
  int menu_node_ = -1;
};

// The pool form's designed components (its form resource).
const char* PoolFormResource();

}  // namespace wyx::wizard
