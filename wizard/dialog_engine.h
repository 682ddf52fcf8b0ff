// The dialog engine: the only road between the executor and the wizard's windows. It keeps the
// run's dialogs (one TPoolTemplate per designer file, loaded at start-up), binds a dialog to the
// script variables before it is shown, shows it modal or modeless, hides it, refreshes the
// dialog on screen from the worker variables, and publishes worker progress. It plugs into the
// engine as the dialogs port and the dialog preload.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/exec/ports.h"
#include "wizard/pool_template.h"

namespace wyx::wizard {

class DialogEngine : public exec::DialogPort, public exec::DialogPreloader {
 public:
  // The UI services the dialogs use; none: the process's (ui::Services()) at InitDialogs.
  explicit DialogEngine(std::optional<ui::UiServices> services = std::nullopt);
  ~DialogEngine() override;

  // --- the start-up's preload ---
  // Starts the engine for a run: the session on the run's variables, files and feature model.
  void InitDialogs(exec::SetupRun& run, const std::string& supportDir) override;
  // Loads (or reloads) one dialog from its designer file (Windows path) and its rule file
  // (the same path with ".wyxf" appended, when present). DialogError when the designer file is
  // missing or damaged.
  void LoadDialog(const std::string& name, const std::string& designerFile) override;

  // --- the dialogs port ---
  bool HasDialog(const std::string& name) override { return Find(name) != nullptr; }
  void BindDialog(const std::string& name) override;
  void UnbindDialog(const std::string& name) override;
  std::int64_t ShowDialog(const std::string& name, std::string& clicked, bool modal) override;
  void HideDialog(const std::string& name) override;
  void FreeDialogs() override;
  void ProcessMessages() override;
  void SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                         std::int32_t minimum) override;
  void WaitThreadStep() override;
  void WaitWorkerStep() override;
  void SetProgressPaused(bool paused, bool error) override;

  // Refreshes the dialog on screen from `text` and the numbers ("$ZELK$": the worker
  // variables); with `copyCancel` the cancel state is copied into ZELK_thCancelled. Returns
  // whether the user asked to cancel.
  bool RefreshProgress(const std::string& text, bool copyCancel, std::int64_t position, std::int64_t maximum,
                       std::int64_t minimum);

  TPoolTemplate* Find(const std::string& name) const;
  const std::string& CurrentDialogName() const { return current_; }
  // The window that owns message boxes: the dialog on screen, else none.
  ui::WindowHandle Owner() const;
  DialogSession* Session() { return session_.get(); }
  std::size_t DialogCount() const { return dialogs_.size(); }

 private:
  struct Entry {
    std::string key;  // the name upper-cased
    std::unique_ptr<TPoolTemplate> form;
  };
  bool Silent() const;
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
  std::string supportDir_;
  std::string current_;           // CurrentDialogName
  TPoolTemplate* previous_ = nullptr;
  TPoolTemplate* pending_ = nullptr;  // remembered while the wizard sits in the tray
  ui::WindowHandle lastUnbound_ = 0;
  int lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
  bool recentre_ = true;
  bool inTray_ = false;
  int marqueeTicks_ = 0;
  bool modeSaved_ = false;  // PROGRESSMODE saved while a prompt is up
  std::string savedMode_;
};

}  // namespace wyx::wizard
