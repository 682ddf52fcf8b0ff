// The retry forms of a failed media download or extraction: TwyxProxyEx (resume the broken
// download or start a new copy), TwyxProxy (try again, optionally through a proxy) and
// TwyxExtract (a fresh copy or extract again). The first and the last answer by themselves a
// minute after they appear; while any of them is up the taskbar progress shows the paused
// state. Built on the form model: headless runs journal them and answer them from the answer
// script like any other form.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/exec/run/ports.h"
#include "platform/ui/model.h"
#include "platform/ui/services.h"

namespace wyx::wizard {

// Marks the progress display paused (true) or gives it back its state (false).
using PauseProgress = std::function<void(bool paused)>;

// The time a form waits for the user before it answers by itself.
inline constexpr int kRetrySelfAnswerMs = 60000;

// One of the three forms as designed, by its class name ("TwyxProxyEx", "TwyxProxy",
// "TwyxExtract"), with its show, hide and time-out handlers. Throws std::invalid_argument for
// another name.
std::unique_ptr<ui::Form> CreateRetryForm(std::string_view formClass, PauseProgress pause = {});

// Places a form centred on its owner's window when that is one of the live forms, else on the
// screen.
void PlaceRetryForm(ui::Form& form, ui::WindowHandle owner, const ui::ScreenInfo& screen);

class RetryFormSet : public exec::RetryForms {
 public:
  // The UI services give the screen a form without owner is centred on; none: the process's.
  explicit RetryFormSet(PauseProgress pause = {}, std::optional<ui::UiServices> services = std::nullopt);

  int RetryDownloadEx(ui::WindowHandle owner, bool& resume) override;
  int RetryDownload(ui::WindowHandle owner, std::string& server, std::string& port, std::string& user,
                    std::string& password) override;
  int RetryExtract(ui::WindowHandle owner, bool& download) override;

 private:
  int ShowOwned(ui::Form& form, ui::WindowHandle owner);
  PauseProgress pause_;
  std::optional<ui::UiServices> services_;
};

}  // namespace wyx::wizard
