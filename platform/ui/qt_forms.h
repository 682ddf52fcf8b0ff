// The Qt 6 Widgets form backend: each shown model form becomes a window with one widget per
// control, kept in step with the model both ways (the model stays the source of truth).
#pragma once

#include <memory>

#include "platform/ui/backend.h"

class QWidget;

namespace wyx::win {
class FileSystem;
}

namespace wyx::ui {

class QtFormBackend : public FormBackend {
 public:
  // Creates the QApplication when none exists (main thread only). `files` maps the drives
  // that the file, folder, drive and shell controls show; without it the backend opens the
  // WYX_ROOT of the environment the first time such a control is shown.
  explicit QtFormBackend(std::shared_ptr<const win::FileSystem> files = nullptr);
  ~QtFormBackend() override;

  void FormShown(Form& form, bool modal) override;
  void FormHidden(Form& form) override;
  void PropertyChanged(Component& component, std::string_view property) override;
  void EventFired(Component& component, std::string_view event, std::string_view handler) override;
  void ComponentDestroyed(Component& component) override;
  // Runs the next answer-script line on the top form when there is one (as the headless
  // backend does, so both give the same results); else waits for window events up to
  // `max_wait_ms` (a post from another thread wakes it). False when no form is shown and
  // no line is left.
  bool Idle(Form* form, long max_wait_ms) override;

  // The window of a form that has been shown, and the widget of a control (nullptr: none).
  QWidget* Window(const Form& form) const;
  QWidget* Widget(const Component& component) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wyx::ui
