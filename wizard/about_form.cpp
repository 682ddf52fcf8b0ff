// The about box and the about form TVelmar, and the sequence that shows them.
#include "wizard/about_form.h"

#include "platform/ui/dfm.h"
#include "wizard/pool_template.h"

namespace wyx::wizard {

namespace {

// CreateAboutForm loads this text. OKButton's ModalResult of 1 is what ends the modal show.
constexpr const char* kDesigner = R"(object Velmar: TVelmar
  BorderStyle = bsDialog
  Caption = 'About Quorvane Wizard'
  ClientWidth = 340
  ClientHeight = 150
  Position = poScreenCenter
  object Label1: TLabel
    Left = 16
    Top = 16
    Width = 300
    Height = 16
    Caption = 'Quorvane Wizard'
  end
  object Label2: TLabel
    Left = 16
    Top = 44
    Width = 300
    Height = 48
    AutoSize = False
    WordWrap = True
    Caption = 'The setup engine of the Quorvane authoring tool. Copyright Telvorin. All rights reserved.'
  end
  object OKButton: TButton
    Left = 248
    Top = 112
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 0
  end
end
)";

}  // namespace

std::string AboutText() {
  return std::string(kAboutCaption) +
         "\r\n\r\nThe setup engine of the Quorvane authoring tool.\r\nCopyright Telvorin. All rights reserved.";
}

std::unique_ptr<ui::Form> CreateAboutForm() {
  // TVelmar is registered as a TForm class before the text that names it is loaded.
  ui::ClassRegistry::BuiltIn().Register("TVelmar", "TForm");
  auto form = std::make_unique<ui::Form>("TVelmar", "Velmar");
  ui::LoadDfm(*form, ui::ParseDfmText(kDesigner, "Velmar.dfm"), "Velmar.dfm");
  return form;
}

void RunAboutSequence(DialogSession& session, ui::WindowHandle owner) {
  // Holds the progress pause for the scope: the destructor lifts it also when the box or the form
  // throws. Copying is deleted so the pause is lifted exactly once.
  struct Pause {
    DialogSession& s;
    explicit Pause(DialogSession& session) : s(session) {
      // Without a set_progress_paused callback, nothing is paused or resumed.
      if (s.set_progress_paused) s.set_progress_paused(true);
    }
    ~Pause() {
      if (s.set_progress_paused) s.set_progress_paused(false);
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  } pause(session);
  // The box comes first and blocks; the form is built only after the box is closed.
  session.services.message_box->MessageBox(owner, AboutText(), kAboutCaption, ui::MB_OK | ui::MB_ICONINFORMATION);
  std::unique_ptr<ui::Form> about = CreateAboutForm();
  about->ShowModal();
}

}  // namespace wyx::wizard
