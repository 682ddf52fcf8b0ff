// The dialog engine: the only road between the executor and the wizard's windows. It keeps the
// run's dialogs (one TPoolTemplate per designer file, loaded at start-up), binds a dialog to the
// script variables before it is shown, shows it modal or modeless, hides it, refreshes the
// dialog on screen from the worker variables, and publishes worker progress. It plugs into the
// engine as the dialogs port and the dialog preload.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/exec/run/ports.h"
#include "wizard/pool_template.h"

namespace wyx::wizard {

class TImageListPool;

// Also the tray port: the pool form's tray icon, InTray and the dialog remembered meanwhile.
class DialogEngine : public exec::DialogPort, public exec::DialogPreloader, public exec::TrayPort {
 public:
  // The UI services the dialogs use; none: the process's (ui::Services()) at InitDialogs.
  explicit DialogEngine(std::optional<ui::UiServices> services = std::nullopt);
  ~DialogEngine() override;

  // --- the start-up's preload ---
  // Starts the engine for a run: the session on the run's variables, files and feature model.
  void InitDialogs(exec::SetupRun& run, const std::string& supportDir) override;
  // Loads (or reloads) one dialog from its designer file (Windows path) and its rule file
  // (the same path with ".wyxf" appended). DialogError when the designer file is missing or
  // damaged, or the rule file is missing or unreadable.
  void LoadDialog(const std::string& name, const std::string& designerFile) override;

  // --- the dialogs port ---
  bool HasDialog(const std::string& name) override { return Find(name) != nullptr; }
  void BindDialog(const std::string& name) override;
  void UnbindDialog(const std::string& name) override;
  std::int64_t ShowDialog(const std::string& name, std::string& clicked, bool modal) override;
  void HideDialog(const std::string& name) override;
  void FreeDialogs() override;
  // The window of the dialog on screen: set when a dialog's window is shown (or a modeless
  // display answered it), 0 once it is hidden, replaced by a reload or dropped by the script.
  ui::WindowHandle CurrentDialogHandle() const override { return dialog_handle_; }
  void DropDialogHandle() override { dialog_handle_ = 0; }
  // The engine's boxes and the folder browser through the dialogs' UI services.
  int MessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override;
  std::optional<std::string> BrowseForFolder(ui::WindowHandle owner, const std::string& title,
                                             const std::string& root) override;
  void ProcessMessages() override;
  void SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                         std::int32_t minimum) override;
  void WaitThreadStep() override;
  void WaitWorkerStep() override;
  void SetProgressPaused(bool paused, bool error) override;
  // The pool form's watchdog timers by name (a name it has none of: the port's default).
  void EnableWatchdog(const std::string& name, int ms, std::function<bool()> tick) override;
  void DisableWatchdog(const std::string& name) override;

  // --- the tray port ---
  // A tray icon is visible that can bring the hidden wizard back.
  bool TrayAvailable() override;
  // The dialog whose window that is goes off screen / comes back (as it was shown).
  void HideWindow(ui::WindowHandle window) override;
  void RestoreWindow(ui::WindowHandle window) override;
  void StartBalloonTimer(int milliseconds) override;
  void ShowTrayIcon(const std::string& hint) override;
  void HideTrayIcon() override;
  void ShowTrayBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon,
                       int milliseconds) override;
  void SetOverlayIcon(ui::WindowHandle window, bool visible, const std::string& title) override;
  // Leaving the tray shows the dialog remembered meanwhile.
  void SetInTray(bool inTray) override;
  bool InTray() const override { return in_tray_; }
  // A click on the tray icon (and a refused close while it is visible): out of the tray with
  // the dialog shown meanwhile, and the dialog on screen brought to the front.
  void RestoreFromTray();
  // The dialog remembered while the wizard sat in the tray comes on screen.
  void ShowPendingDialog();
  TPoolTemplate* PendingDialog() const { return pending_; }
  TImageListPool* Pool() { return pool_.get(); }

  // Refreshes the dialog on screen from `text` and the numbers ("$ZELK$": the worker
  // variables); with `copyCancel` the cancel state is copied into ZELK_thCancelled. Returns
  // whether the user asked to cancel.
  bool RefreshProgress(const std::string& text, bool copyCancel, std::int64_t position, std::int64_t maximum,
                       std::int64_t minimum);

  TPoolTemplate* Find(const std::string& name) const;
  // Whether the dialog shows the glass frame: never before Windows Vista, else as its form says.
  bool IsGlassEnabled(TPoolTemplate& t) const;
  const std::string& CurrentDialogName() const { return current_; }
  // The window that owns message boxes: the dialog on screen, else none.
  ui::WindowHandle Owner() const { return dialog_handle_; }
  DialogSession* Session() { return session_.get(); }
  std::size_t DialogCount() const { return dialogs_.size(); }

 private:
  struct Entry {
    std::string key;  // the name upper-cased
    std::unique_ptr<TPoolTemplate> form;
  };
  bool Silent() const;
  ui::UiServices& Services();
  void ShowForm(TPoolTemplate& t, bool modal);
  void Transition(TPoolTemplate& t, bool modal);
  void Place(TPoolTemplate& t);
  void HideOne(TPoolTemplate& t);
  void ApplyBrand(TPoolTemplate& t);
  bool EqualsNoCaseKey(const TPoolTemplate& t) const;
  void RefreshForm(TPoolTemplate& t, const std::string& text, std::int64_t position, std::int64_t maximum,
                   std::int64_t minimum);

  std::optional<ui::UiServices> services_;
  exec::SetupRun* run_ = nullptr;
  std::unique_ptr<DialogSession> session_;
  std::vector<Entry> dialogs_;
  std::set<std::string> bound_;  // keys of the dialogs bound and not yet unbound
  std::string support_dir_;
  std::string current_;           // CurrentDialogName
  TPoolTemplate* previous_ = nullptr;
  TPoolTemplate* pending_ = nullptr;  // remembered while the wizard sits in the tray
  bool pending_modal_ = false;
  std::unique_ptr<TImageListPool> pool_;
  // Dialogs whose windows went off screen into the tray, with whether they were shown modal.
  std::vector<std::pair<TPoolTemplate*, bool>> hidden_;
  ui::WindowHandle dialog_handle_ = 0;  // the engine's DialogHandle
  ui::WindowHandle last_unbound_ = 0;
  int last_left_ = 0, last_top_ = 0, last_width_ = 0, last_height_ = 0;
  bool recentre_ = true;
  bool in_tray_ = false;
  int marquee_ticks_ = 0;
  bool mode_saved_ = false;  // PROGRESSMODE saved while a prompt is up
  std::string saved_mode_;
};

}  // namespace wyx::wizard
