// The three retry forms as designed, their texts from the message table, the minute after
// which two of them answer by themselves (a timer of the main loop, so it follows the loop's
// clock) and the paused progress while one is up.
#include "wizard/retry_forms.h"

#include <stdexcept>

#include "engine/script/message_table.h"
#include "platform/ui/dfm.h"
#include "wizard/form_pictures.h"

namespace wyx::wizard {

namespace {

// Parsed by LoadDfm each time a form of this class is built. The images have no picture and the
// labels and buttons no caption: CreateRetryForm sets the pictures after loading, and FormShow
// sets the texts. Resume starts checked, so resuming is the default choice. The timer starts
// disabled, FormShow enables it, and its interval matches kRetrySelfAnswerMs.
constexpr const char* kProxyExDesign = R"(object wyxProxyEx: TwyxProxyEx
  BorderStyle = bsDialog
  Color = clWhite
  ClientHeight = 207
  ClientWidth = 435
  Font.Height = -11
  Font.Name = 'Tahoma'
  OnHide = FormHide
  OnShow = FormShow
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 32
    Height = 32
  end
  object Label1: TLabel
    Left = 64
    Top = 16
    Width = 355
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object Label2: TLabel
    Left = 64
    Top = 60
    Width = 355
    Height = 13
  end
  object Resume: TRadioButton
    Left = 80
    Top = 80
    Width = 339
    Height = 17
    Checked = True
    TabOrder = 2
    TabStop = True
  end
  object NewCopy: TRadioButton
    Left = 80
    Top = 100
    Width = 339
    Height = 17
    TabOrder = 3
  end
  object Image2: TImage
    Left = 16
    Top = 128
    Width = 16
    Height = 16
  end
  object Label4: TLabel
    Left = 40
    Top = 128
    Width = 379
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object BitBtn1: TBitBtn
    Left = 264
    Top = 172
    Width = 75
    Height = 25
    Default = True
    ModalResult = 1
    TabOrder = 0
  end
  object BitBtn2: TBitBtn
    Left = 344
    Top = 172
    Width = 75
    Height = 25
    Cancel = True
    ModalResult = 2
    TabOrder = 1
  end
  object Timer: TTimer
    Enabled = False
    Interval = 60000
    OnTimer = TimerTimer
  end
end
)";

// The proxy form has no Timer and no OnTimer, so it waits for the user; `timed` is false for it.
// Each label's FocusControl names the edit beside it. The password edit masks its text with '*'.
// RetryDownload reads BitBtn1's modal result as mrYes and BitBtn2's as mrNo.
constexpr const char* kProxyDesign = R"(object wyxProxy: TwyxProxy
  BorderStyle = bsDialog
  Color = clWhite
  ClientHeight = 290
  ClientWidth = 310
  Font.Height = -11
  Font.Name = 'Tahoma'
  OnHide = FormHide
  OnShow = FormShow
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 32
    Height = 32
  end
  object Label1: TLabel
    Left = 64
    Top = 16
    Width = 230
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object GroupBox1: TGroupBox
    Left = 16
    Top = 64
    Width = 278
    Height = 130
    TabOrder = 0
    object Label2: TLabel
      Left = 12
      Top = 24
      Width = 80
      Height = 13
      FocusControl = Server
    end
    object Label3: TLabel
      Left = 12
      Top = 50
      Width = 80
      Height = 13
      FocusControl = Port
    end
    object Label5: TLabel
      Left = 12
      Top = 76
      Width = 80
      Height = 13
      FocusControl = User
    end
    object Label6: TLabel
      Left = 12
      Top = 102
      Width = 80
      Height = 13
      FocusControl = Password
    end
    object Server: TEdit
      Left = 100
      Top = 20
      Width = 164
      Height = 21
      TabOrder = 0
    end
    object Port: TEdit
      Left = 100
      Top = 46
      Width = 164
      Height = 21
      TabOrder = 1
    end
    object User: TEdit
      Left = 100
      Top = 72
      Width = 164
      Height = 21
      TabOrder = 2
    end
    object Password: TEdit
      Left = 100
      Top = 98
      Width = 164
      Height = 21
      PasswordChar = '*'
      TabOrder = 3
    end
  end
  object Image2: TImage
    Left = 16
    Top = 204
    Width = 16
    Height = 16
  end
  object Label4: TLabel
    Left = 40
    Top = 204
    Width = 254
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object BitBtn1: TBitBtn
    Left = 144
    Top = 256
    Width = 75
    Height = 25
    Default = True
    ModalResult = 6
    TabOrder = 1
  end
  object BitBtn2: TBitBtn
    Left = 224
    Top = 256
    Width = 75
    Height = 25
    Cancel = True
    ModalResult = 7
    TabOrder = 2
  end
end
)";

// The extraction form: Download starts checked, and the timer is disabled until FormShow enables
// it.
constexpr const char* kExtractDesign = R"(object wyxExtract: TwyxExtract
  BorderStyle = bsDialog
  Color = clWhite
  ClientHeight = 200
  ClientWidth = 354
  Font.Height = -11
  Font.Name = 'Tahoma'
  OnHide = FormHide
  OnShow = FormShow
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 32
    Height = 32
  end
  object Label1: TLabel
    Left = 64
    Top = 16
    Width = 274
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object Download: TRadioButton
    Left = 64
    Top = 64
    Width = 274
    Height = 17
    Checked = True
    TabOrder = 0
    TabStop = True
  end
  object Extract: TRadioButton
    Left = 64
    Top = 86
    Width = 274
    Height = 17
    TabOrder = 1
  end
  object Image2: TImage
    Left = 16
    Top = 116
    Width = 16
    Height = 16
  end
  object Label4: TLabel
    Left = 40
    Top = 116
    Width = 298
    Height = 39
    AutoSize = False
    WordWrap = True
  end
  object BitBtn1: TBitBtn
    Left = 184
    Top = 166
    Width = 75
    Height = 25
    Default = True
    ModalResult = 1
    TabOrder = 2
  end
  object BitBtn2: TBitBtn
    Left = 264
    Top = 166
    Width = 75
    Height = 25
    Cancel = True
    ModalResult = 2
    TabOrder = 3
  end
  object Timer: TTimer
    Enabled = False
    Interval = 60000
    OnTimer = TimerTimer
  end
end
)";

// Which texts of the message table a form shows, control by control ("" is the caption).
struct Text {
  // A component name of the design, looked up with FindComponent; an empty name stands for the
  // form itself.
  const char* control;
  // A pointer to a string member of TMessageTable, read from the table current when the form is
  // shown.
  std::string script::TMessageTable::*entry;
};
using M = script::TMessageTable;
// One entry for each control of kProxyExDesign that shows text; the images and the timer have
// none. Every name must exist in the design, because Part does not check what it finds.
const Text kProxyExTexts[] = {
    {"", &M::msgRetryDownloadCaption},      {"Label1", &M::msgResumeDownloadFailed},
    {"Label2", &M::msgWouldYouLike},        {"Resume", &M::msgResumeBrokenDownload},
    {"NewCopy", &M::msgDownloadNewCopy},    {"Label4", &M::msgResumeCancelNote},
    {"BitBtn1", &M::msgButtonOK},           {"BitBtn2", &M::msgButtonCancel},
};
// Labels and buttons only; the edits keep the texts RetryDownload puts in them.
const Text kProxyTexts[] = {
    {"", &M::msgRetryDownloadCaption}, {"Label1", &M::msgRetryDownloadQuestion}, {"GroupBox1", &M::msgProxyGroup},
    {"Label2", &M::msgProxyServer},    {"Label3", &M::msgProxyPort},             {"Label5", &M::msgProxyUser},
    {"Label6", &M::msgProxyPassword},  {"Label4", &M::msgRetryDownloadNoNote},   {"BitBtn1", &M::msgButtonYes},
    {"BitBtn2", &M::msgButtonNo},
};
const Text kExtractTexts[] = {
    {"", &M::msgRetryExtractCaption},     {"Label1", &M::msgRetryExtractQuestion},
    {"Download", &M::msgDownloadFreshCopy}, {"Extract", &M::msgExtractAgain},
    {"Label4", &M::msgRetryExtractCancelNote}, {"BitBtn1", &M::msgButtonOK},
    {"BitBtn2", &M::msgButtonCancel},
};

// Callers pass only names that the loaded design declares; the result of FindComponent is
// dereferenced without a check.
ui::Component& Part(ui::Form& form, const char* name) { return *form.FindComponent(name); }

template <std::size_t N>
void ApplyTexts(ui::Form& form, const Text (&texts)[N]) {
  // Fetched on every call, so each showing uses the message table loaded at that time.
  const M& table = script::Messages();
  for (const Text& t : texts) {
    // An empty control name selects the form itself, so that entry's text becomes the window
    // caption.
    ui::Component& c = *t.control ? Part(form, t.control) : form;
    c.SetProperty("Caption", table.*t.entry);
  }
}

}  // namespace

// The handlers are published before LoadDfm, which connects the design's OnShow, OnHide and
// OnTimer names to them. The pictures are set after loading.
std::unique_ptr<ui::Form> CreateRetryForm(std::string_view formClass, PauseProgress pause) {
  const char* design = formClass == "TwyxProxyEx" ? kProxyExDesign
                       : formClass == "TwyxProxy" ? kProxyDesign
                       : formClass == "TwyxExtract" ? kExtractDesign
                                                    : nullptr;
  // Any other class name reaches this line with a null design.
  if (!design) throw std::invalid_argument("no retry form " + std::string(formClass));
  auto form = std::make_unique<ui::Form>(formClass, std::string(), ui::ClassRegistry::RetryForms());
  ui::Form& f = *form;
  // Only the two designs that declare a Timer are timed; for the proxy form, Part(f, "Timer")
  // would find nothing.
  const bool timed = formClass != "TwyxProxy";  // the proxy form waits for the user
  // `f` refers to the heap form that owns these handlers, so the reference stays valid after the
  // unique_ptr is returned. formClass is copied into a string because the string_view need not
  // outlive this call.
  f.PublishHandler("FormShow", [&f, formClass = std::string(formClass), timed, pause](ui::Component&, ui::EventArgs&) {
    if (formClass == "TwyxProxyEx") ApplyTexts(f, kProxyExTexts);
    else if (formClass == "TwyxProxy") ApplyTexts(f, kProxyTexts);
    else ApplyTexts(f, kExtractTexts);
    // The minute counts from the moment the form appears.
    if (timed) Part(f, "Timer").SetBool("Enabled", true);
    // An empty PauseProgress is skipped. FormHide undoes both steps in reverse order, so the timer
    // cannot fire while the form is hidden.
    if (pause) pause(true);
  });
  f.PublishHandler("FormHide", [&f, timed, pause](ui::Component&, ui::EventArgs&) {
    if (pause) pause(false);
    if (timed) Part(f, "Timer").SetBool("Enabled", false);
  });
  // Nobody answered: the resume form goes on with the choice it shows, the extraction form
  // with a fresh download.
  f.PublishHandler("TimerTimer", [&f, formClass = std::string(formClass)](ui::Component&, ui::EventArgs&) {
    // On time-out, the extraction form first selects a fresh download, so RetryExtract then reads
    // download as true. The resume form keeps whichever button is checked.
    if (formClass == "TwyxExtract") Part(f, "Download").SetBool("Checked", true);
    // The time-out closes the form as OK does, so callers see the same result as a click.
    f.SetModalResult(ui::mrOk);
  });
  ui::LoadDfm(f, ui::ParseDfmText(design, std::string(formClass)), std::string(formClass));
  // The information sign at the top and the small one beside the note, on the white face.
  Part(f, "Image1").SetBinary("Picture.Data", InformationPicture(32, PictureStyle::Modern, 0xFFFFFF));
  // 0xFFFFFF is white, the same colour as the form's clWhite face.
  Part(f, "Image2").SetBinary("Picture.Data", InformationPicture(16, PictureStyle::Modern, 0xFFFFFF));
  return form;
}

RetryFormSet::RetryFormSet(PauseProgress pause, std::optional<ui::UiServices> services)
    : pause_(std::move(pause)), services_(std::move(services)) {}

// Example: an owner at 100,50 sized 500x400 and a form of 435x236 give left 100+(500-435)/2 = 132
// and top 50+(400-236)/2 = 132. Without a matching owner, a 1024x768 screen gives 294 and 266. A
// form larger than the owner extends past both sides equally.
void PlaceRetryForm(ui::Form& form, ui::WindowHandle owner, const ui::ScreenInfo& screen) {
  std::int64_t left = 0, top = 0, width = screen.width, height = screen.height;
  // An owner of 0 means no owner. Only other live forms that already have a window handle are
  // compared.
  if (owner != 0)
    for (ui::Form* f : ui::LiveForms())
      if (f != &form && f->HandleAllocated() && f->Handle() == owner) {
        left = f->GetInt("Left");
        top = f->GetInt("Top");
        width = f->GetInt("Width");
        height = f->GetInt("Height");
        break;
      }
  form.SetInt("Left", left + (width - form.GetInt("Width")) / 2);
  form.SetInt("Top", top + (height - form.GetInt("Height")) / 2);
}

int RetryFormSet::ShowOwned(ui::Form& form, ui::WindowHandle owner) {
  // The screen comes from the services given at construction, otherwise from the process's
  // services.
  PlaceRetryForm(form, owner, (services_ ? *services_ : ui::Services()).screen->Screen());
  return form.ShowModal();
}

// `resume` is both in and out: false on entry selects NewCopy, and on return it holds the choice
// that was shown last.
int RetryFormSet::RetryDownloadEx(ui::WindowHandle owner, bool& resume) {
  auto form = CreateRetryForm("TwyxProxyEx", pause_);
  // The choice of the last time stays, as on a form that is shown again.
  if (!resume) Part(*form, "NewCopy").SetBool("Checked", true);
  // The window's close button cancels as the Cancel button does.
  const int result = ShowOwned(*form, owner) == ui::mrOk ? ui::mrOk : ui::mrCancel;
  // The form is still alive here, so the radio state can be read after ShowModal returns,
  // including after a time-out.
  resume = Part(*form, "Resume").GetBool("Checked");
  return result;
}

// The four strings prefill the edits and receive what they hold on return, whichever button closed
// the form.
int RetryFormSet::RetryDownload(ui::WindowHandle owner, std::string& server, std::string& port, std::string& user,
                                std::string& password) {
  auto form = CreateRetryForm("TwyxProxy", pause_);
  Part(*form, "Server").SetProperty("Text", server);
  Part(*form, "Port").SetProperty("Text", port);
  Part(*form, "User").SetProperty("Text", user);
  Part(*form, "Password").SetProperty("Text", password);
  // The window's close button gives up as the No button does.
  const int result = ShowOwned(*form, owner) == ui::mrYes ? ui::mrYes : ui::mrNo;
  // Written back even when the answer is No.
  server = Part(*form, "Server").GetString("Text");
  port = Part(*form, "Port").GetString("Text");
  user = Part(*form, "User").GetString("Text");
  password = Part(*form, "Password").GetString("Text");
  return result;
}

// `download` is only an output: the form always starts with Download checked.
int RetryFormSet::RetryExtract(ui::WindowHandle owner, bool& download) {
  auto form = CreateRetryForm("TwyxExtract", pause_);
  const int result = ShowOwned(*form, owner) == ui::mrOk ? ui::mrOk : ui::mrCancel;
  // True after a time-out, because TimerTimer checks Download before closing the form.
  download = Part(*form, "Download").GetBool("Checked");
  return result;
}

}  // namespace wyx::wizard
