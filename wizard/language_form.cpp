// The language form: its designer text, FormCreate, FormShow and the modal choice.
#include "wizard/language_form.h"

#include "engine/exec/run/setup_run.h"
#include "engine/script/message_table.h"
#include "wizard/form_pictures.h"
#include "platform/ui/dfm.h"
#include "platform/win/root.h"

namespace wyx::wizard {

namespace {

// Designer text that CreateLanguageForm parses. It gives Label1 and both buttons no Caption, so
// FormShow supplies them. BitBtn1 is the default button and BitBtn2 the cancel button, and their
// ModalResult values end ShowModal in RunLanguageForm.
constexpr const char* kDesigner = R"(object SetLanguage: TSetLanguage
  BorderStyle = bsDialog
  Caption = 'Select Setup Language'
  ClientHeight = 127
  ClientWidth = 241
  Position = poScreenCenter
  Font.Height = -11
  Font.Name = 'Tahoma'
  OnShow = FormShow
  object Label1: TLabel
    Left = 56
    Top = 16
    Width = 169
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
  object LangCombo: TComboBox
    Left = 56
    Top = 56
    Width = 169
    Height = 21
    Style = csDropDownList
    TabOrder = 0
  end
  object BitBtn1: TBitBtn
    Left = 72
    Top = 88
    Width = 75
    Height = 25
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
  object BitBtn2: TBitBtn
    Left = 152
    Top = 88
    Width = 75
    Height = 25
    Cancel = True
    ModalResult = 2
    TabOrder = 2
  end
end
)";

// Texts are set each time the form is shown, so they follow the message table as it stands then,
// not as it stood when the form was created.
void FormShow(ui::Form& form) {
  const script::TMessageTable& m = script::Messages();
  form.SetProperty("Caption", m.msgSelectLanguageCaption);
  form.FindComponent("Label1")->SetProperty("Caption", m.msgSelectLanguagePrompt);
  form.FindComponent("BitBtn1")->SetProperty("Caption", m.msgButtonOK);
  form.FindComponent("BitBtn2")->SetProperty("Caption", m.msgButtonCancel);
}

}  // namespace

std::unique_ptr<ui::Form> CreateLanguageForm(int major, int minor) {
  auto form = std::make_unique<ui::Form>("TSetLanguage", "SetLanguage", ui::ClassRegistry::LanguageForm());
  ui::Form* f = form.get();
  // The lambda keeps a raw pointer to the form. It stays valid after the unique_ptr is returned,
  // because moving the pointer does not move the Form. Publishing comes before LoadDfm, whose
  // designer text names FormShow for OnShow.
  form->PublishHandler("FormShow", [f](ui::Component&, ui::EventArgs&) { FormShow(*f); });
  ui::LoadDfm(*form, ui::ParseDfmText(kDesigner, "uLanguage.dfm"), "uLanguage.dfm");
  // The form's two icons, on the dialog face colour; FormCreate shows the system's generation.
  form->FindComponent("Image1")->SetBinary("Picture.Data", InformationPicture(32, PictureStyle::Modern, kFaceColor));
  form->FindComponent("Image2")->SetBinary("Picture.Data", InformationPicture(32, PictureStyle::Classic, kFaceColor));
  // Worked: 5.0 gives false and shows Image2, while 5.1 or 6.0 gives true and shows Image1.
  // Exactly one of the two pictures is visible.
  const bool xpOrLater = major > 5 || (major == 5 && minor > 0);
  form->FindComponent("Image1")->SetBool("Visible", xpOrLater);
  form->FindComponent("Image2")->SetBool("Visible", !xpOrLater);
  return form;
}

bool RunLanguageForm(ui::Form& form, const std::vector<std::string>& names, std::size_t& selected) {
  ui::Component& combo = *form.FindComponent("LangCombo");
  combo.SetStrings("Items", names);
  // An out-of-range `selected`, for instance 3 with two names, gives ItemIndex -1, so no item
  // starts chosen.
  combo.SetInt("ItemIndex", selected < names.size() ? static_cast<std::int64_t>(selected) : -1);
  if (form.ShowModal() != ui::mrOk) return false;
  const std::int64_t chosen = combo.GetInt("ItemIndex");
  // OK with no valid item still returns true and leaves `selected` as it came in.
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < names.size()) selected = static_cast<std::size_t>(chosen);
  return true;
}

bool LanguageForm::ChooseLanguage(exec::SetupRun& run, const std::vector<std::string>& names, std::size_t& selected) {
  // The Windows version comes from the run's root profile, and the form lives only for this call.
  const win::Profile& profile = run.Root().profile();
  std::unique_ptr<ui::Form> form = CreateLanguageForm(profile.major, profile.minor);
  return RunLanguageForm(*form, names, selected);
}

}  // namespace wyx::wizard
