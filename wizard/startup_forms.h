// The start-up forms: the splash TSetupSplash with the picture "setup.bmp" beside the engine,
// and the preparing form TSetupInit whose bar steps once per preloaded dialog. Both are built
// on the form model, so a headless run journals them like any other form.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/exec/run/ports.h"
#include "platform/ui/model.h"
#include "platform/ui/services.h"

namespace wyx::wizard {

// The classes the start-up forms are made of: TSetupSplash, TSetupInit, TImage, TLabel and
// TProgressBar.
const ui::ClassRegistry& StartupFormRegistry();

// The splash picture read from a bitmap file: the designer data of an image's Picture and the
// bitmap's size. Nothing when the file is unreadable or no bitmap (a missing or damaged
// picture is shown as no picture).
struct SplashPicture {
  std::string pictureData;
  int width = 0, height = 0;
};
std::optional<SplashPicture> ReadSplashPicture(const std::string& hostPath);

class StartupFormSet : public exec::StartupForms {
 public:
  // `windowsMajor` and `windowsMinor` choose the preparing form's icon (the newer one from
  // Windows XP on). The UI services give the screen; none: the process's at Show.
  StartupFormSet(int windowsMajor, int windowsMinor, std::optional<ui::UiServices> services = std::nullopt);
  ~StartupFormSet() override;

  void Show(const std::string& splashPicture) override;
  ui::WindowHandle PreparingForm() const override;
  void SetProgress(int minimum, int maximum, int position) override;
  void StepProgress() override;
  void Close() override;

  // The forms while they exist (null before Show and after Close).
  ui::Form* Splash() const { return splash_.get(); }
  ui::Form* Preparing() const { return init_.get(); }

 private:
  void Repaint();
  int major_, minor_;
  std::optional<ui::UiServices> services_;
  std::unique_ptr<ui::Form> splash_;
  std::unique_ptr<ui::Form> init_;
};

}  // namespace wyx::wizard
