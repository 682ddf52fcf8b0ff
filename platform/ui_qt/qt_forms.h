// The Qt 6 Widgets form backend: each shown model form becomes a window with one widget per
// control, kept in step with the model both ways (the model stays the source of truth).
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/backend.h"

class QWidget;

namespace wyx::win {
class FileSystem;
}

namespace wyx::ui_qt {

// Where the file, folder, drive and shell controls look: the run's drive map, asked for
// each time such a control is filled (nullptr: nothing to list).
using FileSource = std::function<const win::FileSystem*()>;

class QtFormBackend : public ui::FormBackend {
 public:
  // Creates the QApplication when none exists (main thread only). Without a file source
  // the file and shell controls stay empty: the backend never opens a root of its own.
  explicit QtFormBackend(FileSource files = {});
  // A fixed drive map, kept alive by the backend.
  explicit QtFormBackend(std::shared_ptr<const win::FileSystem> files);
  ~QtFormBackend() override;

  void FormShown(ui::Form& form, bool modal) override;
  void FormHidden(ui::Form& form) override;
  void PropertyChanged(ui::Component& component, std::string_view property) override;
  void EventFired(ui::Component& component, std::string_view event, std::string_view handler) override;
  void ComponentDestroyed(ui::Component& component) override;
  // Paints the window at once, after waiting (briefly) for the display to map a window just
  // shown; the click script's next line may look at it.
  void Repaint(ui::Form& form) override;
  // Runs the next answer-script line on the top form when there is one (as the headless
  // backend does, so both give the same results); else waits for window events up to
  // `max_wait_ms` (a post from another thread wakes it). False when no form is shown and
  // no line is left.
  bool Idle(ui::Form* form, long max_wait_ms) override;

  // The window of a form that has been shown, and the widget of a control (nullptr: none).
  QWidget* Window(const ui::Form& form) const;
  QWidget* Widget(const ui::Component& component) const;

  // The backend's state, named by the per-class views (platform/ui_qt/form_views.h).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace wyx::ui_qt
