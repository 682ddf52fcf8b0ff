// The start-up forms as designed, their placement around the splash picture and the preload
// progress.
#include "wizard/startup_forms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/exec/run/startup.h"
#include "engine/script/message_table.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "wizard/form_pictures.h"

namespace wyx::wizard {

namespace {

// The splash form has no picture of its own: Show loads the bitmap and sizes the form's client
// area to it.
constexpr const char* kSplashDesign = R"(object SetupSplash: TSetupSplash
  BorderStyle = bsNone
  AutoSize = True
  Position = poDefault
  object Image: TImage
    Left = 0
    Top = 0
    AutoSize = True
  end
end
)";

// FormShow replaces the design's caption and Label1's text from the message table. Image1 and
// Image2 occupy the same place, and Show makes only one of them visible.
constexpr const char* kInitDesign = R"(object SetupInit: TSetupInit
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = 'QuorVANE Wizard'
  ClientHeight = 89
  ClientWidth = 369
  Font.Height = -11
  Font.Name = 'Tahoma'
  OnShow = FormShow
  object Label1: TLabel
    Left = 56
    Top = 16
    Width = 297
    Height = 33
    AutoSize = False
    WordWrap = True
  end
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 32
    Height = 32
  end
  object Image2: TImage
    Left = 16
    Top = 16
    Width = 32
    Height = 32
  end
  object ProgressBar: TProgressBar
    Left = 16
    Top = 56
    Width = 337
    Height = 17
  end
end
)";

// Both start-up forms get this FormShow handler, but only kInitDesign names OnShow, and that
// design alone has a Label1.
std::unique_ptr<ui::Form> Build(const char* formClass, const char* design) {
  auto form = std::make_unique<ui::Form>(formClass, std::string(), StartupFormRegistry());
  // The preparing form's texts follow the language file.
  form->PublishHandler("FormShow", [f = form.get()](ui::Component&, ui::EventArgs&) {
    f->SetProperty("Caption", script::Messages().msgWizardTitle);
    f->FindComponent("Label1")->SetProperty("Caption", script::Messages().msgPreparingWizard);
  });
  // Loaded after publishing, so that OnShow = FormShow resolves to the handler.
  ui::LoadDfm(*form, ui::ParseDfmText(design, formClass), formClass);
  return form;
}

// Little-endian fields of the bitmap headers.
std::uint32_t U32(const std::string& b, std::size_t at) {
  // Reads four bytes starting at `at`, highest first. For example, bytes 28 00 00 00 give 40.
  // Callers keep `at`+3 inside the string.
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Returns true only when reading stopped at end of file (n == 0). A read error or more than 256
// MiB sets n negative and gives false. `out` may then hold a partial read, which the caller
// discards.
bool ReadWhole(const std::string& path, std::string& out) {
  // O_NOFOLLOW refuses a symbolic link as the final path part, and O_CLOEXEC keeps the descriptor
  // out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    // A splash larger than any screen's bitmap is no splash.
    if (out.size() > (256u << 20)) n = -1;
    if (n < 0) break;
  }
  ::close(fd);
  return n == 0;
}

}  // namespace

// Built once on first use and never deleted, so it stays valid for every form built from it.
const ui::ClassRegistry& StartupFormRegistry() {
  static ui::ClassRegistry& r = [] () -> ui::ClassRegistry& {
    auto* reg = new ui::ClassRegistry;
    reg->Register("TSetupSplash", "TForm");
    reg->Register("TSetupInit", "TForm");
    // The three component classes that the two designs use.
    for (const char* c : {"TImage", "TLabel", "TProgressBar"}) reg->Adopt(c);
    return *reg;
  }();
  return r;
}

// Returns nullopt when the file is unreadable, is not a BMP, has an unknown header size, or has a
// width or height outside 1..32767.
std::optional<SplashPicture> ReadSplashPicture(const std::string& hostPath) {
  std::string bytes;
  if (!ReadWhole(hostPath, bytes)) return std::nullopt;
  // File header (14 bytes) and at least the core of an information header.
  if (bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0) return std::nullopt;
  // The information header's own size, read from offset 14. The size check above covers offsets 14
  // through 25.
  const std::uint32_t header = U32(bytes, 14);
  int width = 0, height = 0;
  // Offsets 18 and 20 hold the width and height as 16-bit little-endian values.
  if (header == 12) {  // the old core header: 16-bit sizes
    width = static_cast<unsigned char>(bytes[18]) | static_cast<unsigned char>(bytes[19]) << 8;
    height = static_cast<unsigned char>(bytes[20]) | static_cast<unsigned char>(bytes[21]) << 8;
  } else if (header >= 40 && bytes.size() >= 14 + static_cast<std::size_t>(header)) {
    // Only headers of at least 40 bytes that the file holds whole; the width and height are signed
    // 32-bit values at 18 and 22.
    width = static_cast<std::int32_t>(U32(bytes, 18));
    // A stored height of -480 gives 480.
    height = std::abs(static_cast<std::int32_t>(U32(bytes, 22)));  // negative: stored top-down
  } else {
    return std::nullopt;
  }
  // Zero, negative and oversized dimensions all reject the file.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return std::nullopt;
  SplashPicture p;
  p.width = width;
  p.height = height;
  // Picture.Data: the graphic's class name, then a bitmap's size before its file.
  p.pictureData = std::string("\x07TBitmap");
  // The file's size in four little-endian bytes; a 70-byte file gives 46 00 00 00. The 256 MiB cap
  // keeps it within 32 bits.
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) p.pictureData.push_back(static_cast<char>(size >> (8 * i) & 0xFF));
  p.pictureData += bytes;
  return p;
}

StartupFormSet::StartupFormSet(int windowsMajor, int windowsMinor, std::optional<ui::UiServices> services)
    : major_(windowsMajor), minor_(windowsMinor), services_(std::move(services)) {}

// Hides and frees any forms that are still open.
StartupFormSet::~StartupFormSet() { Close(); }

void StartupFormSet::Show(const std::string& splashPicture) {
  // Any former pair is closed first, so a second call leaves only one splash and one preparing
  // form.
  Close();
  splash_ = Build("TSetupSplash", kSplashDesign);
  init_ = Build("TSetupInit", kInitDesign);
  // The icon of the Windows in use: the newer one from Windows XP on.
  init_->FindComponent("Image1")->SetBinary("Picture.Data", InformationPicture(32, PictureStyle::Modern, kFaceColor));
  init_->FindComponent("Image2")->SetBinary("Picture.Data", InformationPicture(32, PictureStyle::Classic, kFaceColor));
  // From 5.1 on, the modern icon is shown: 6.1 selects Image1, 5.0 selects Image2.
  const bool newer = major_ > 5 || (major_ == 5 && minor_ > 0);
  init_->FindComponent("Image1")->SetBool("Visible", newer);
  init_->FindComponent("Image2")->SetBool("Visible", !newer);

  const ui::ScreenInfo screen = (services_ ? *services_ : ui::Services()).screen->Screen();
  // Centres using the outer Width and Height, not the client size.
  const auto centre = [&](ui::Form& f) {
    f.SetInt("Left", (screen.width - f.GetInt("Width")) / 2);
    f.SetInt("Top", (screen.height - f.GetInt("Height")) / 2);
  };
  std::optional<SplashPicture> picture;
  // With an empty path nothing is read, and the preparing form is centred alone.
  if (!splashPicture.empty()) picture = ReadSplashPicture(splashPicture);
  if (picture) {
    ui::Component& image = *splash_->FindComponent("Image");
    image.SetBinary("Picture.Data", picture->pictureData);
    image.SetInt("Width", picture->width);
    image.SetInt("Height", picture->height);
    // The borderless splash gets exactly the picture's size.
    splash_->SetInt("ClientWidth", picture->width);
    splash_->SetInt("ClientHeight", picture->height);
    // The splash is centred, shown and painted before the preparing form is placed, so its actual
    // position feeds PreparingFormPosition.
    centre(*splash_);
    splash_->Show();
    Repaint();
    const exec::FormPosition at = exec::PreparingFormPosition(
        static_cast<int>(splash_->GetInt("Left")), static_cast<int>(splash_->GetInt("Top")),
        static_cast<int>(splash_->GetInt("Width")), static_cast<int>(splash_->GetInt("Height")),
        static_cast<int>(init_->GetInt("Width")), static_cast<int>(init_->GetInt("Height")), screen.width,
        screen.height);
    init_->SetInt("Left", at.left);
    init_->SetInt("Top", at.top);
  } else {
    centre(*init_);
  }
  init_->Show();
  Repaint();
}

// Returns 0 while no preparing form exists.
ui::WindowHandle StartupFormSet::PreparingForm() const { return init_ ? init_->Handle() : 0; }

// Does nothing without a preparing form. Min, Max and Position are set in this order, then
// painted.
void StartupFormSet::SetProgress(int minimum, int maximum, int position) {
  if (!init_) return;
  ui::Component& bar = *init_->FindComponent("ProgressBar");
  bar.SetInt("Min", minimum);
  bar.SetInt("Max", maximum);
  bar.SetInt("Position", position);
  Repaint();
}

// Position 9 with Max 10 becomes 10; at 10 it stays 10.
void StartupFormSet::StepProgress() {
  if (!init_) return;
  ui::Component& bar = *init_->FindComponent("ProgressBar");
  // As the control does, the position stays within the bar's range.
  bar.SetInt("Position", std::min(bar.GetInt("Position") + 1, bar.GetInt("Max")));
  Repaint();
}

// Can be called repeatedly. The splash is hidden only when it was shown, which happens only when a
// picture was read.
void StartupFormSet::Close() {
  if (init_) init_->Hide();
  init_.reset();
  if (splash_ && splash_->IsVisible()) splash_->Hide();
  splash_.reset();
}

// The main thread is busy loading and handles no window events: what is pending is done and
// both windows are painted now.
void StartupFormSet::Repaint() {
  // Pending events are processed first, then both windows are painted directly.
  ui::EventLoop::Main().ProcessAll();
  if (splash_) splash_->Repaint();
  if (init_) init_->Repaint();
}

}  // namespace wyx::wizard
