// The statement wizard: the six person pages over the statement's one Client row (the first
// person's information, employment and contacts, then the spouse's), their checks and derived
// fields, the statement's totals row created with its first save, and the chain to the entry pages.
#pragma once

#include <QString>

#include <map>
#include <string>

#include "statement/ui/personal_host.h"

class QRadioButton;

namespace vtm::ui {

enum class Person { First, Spouse };  // the spouse's Client fields carry the prefix S

// The Client column of a person's field ("FirstName" -> "SFirstName" for the spouse).
std::string PersonColumn(Person p, const std::string& field);

class TInfoPage;

// Routines of the wizard. The messaged checks show the first missing field's message (error
// box) and focus its control on `page` (when given); they return that message or "Go".
std::string CheckPersonalInfoForErrors(core::Tdm1& dm, TInfoPage* page = nullptr);
std::string CheckSpouseInfoForErrors(core::Tdm1& dm, TInfoPage* page = nullptr);
// The same four tests without message or focus: "Error" or "Go".
std::string ValidatePersonalInfo(core::Tdm1& dm);
std::string ValidateSpouseInfo(core::Tdm1& dm);
// The verdict of a save the database refused (SaveOrTell has told why; the row stays pending).
extern const char* const kSaveRefused;
// Check, derived fields (JointStatement only with `infoPage`), then in one transaction the post,
// SelectStatement and the statement's Sumvex row when it has none. Returns the check's verdict,
// or kSaveRefused; a refusal's message goes to `from` (else `infoPage`).
std::string UpdatePersonalInfo(core::Tdm1& dm, const WizardHost& host, TInfoPage* infoPage = nullptr,
                               QWidget* from = nullptr);
std::string UpdateSpouseInfo(core::Tdm1& dm, TInfoPage* page = nullptr, QWidget* from = nullptr);
// Employment derived fields (city line, years employed) and post; no check. The posts return
// false when the database refused the row (told on `page`, the row kept pending).
bool UpdatePersonalEmployment(core::Tdm1& dm, QWidget* page = nullptr);
bool UpdateSpouseEmployment(core::Tdm1& dm, QWidget* page = nullptr);
bool PostPersonalContacts(core::Tdm1& dm, QWidget* page = nullptr);
bool PostSpouseContacts(core::Tdm1& dm, QWidget* page = nullptr);
// "Yes" when the Client row's JointStatement is exactly "Yes", else "No".
std::string IsJointStatement(core::Tdm1& dm);

// A wizard page: a TWizardWindow whose edits write into the current Client row (the opener has
// put it into editing) and whose buttons follow the wizard's rules.
class TPersonPage : public TWizardWindow {
  Q_OBJECT
 public:
  TPersonPage(core::Tdm1& dm, WizardHostPtr host, Person person, const QString& caption);
  Person person() const { return person_; }
  // The control of a Client field of this page (its name without the S prefix), or nullptr.
  QWidget* Control(const std::string& field) const;
  QLineEdit* Edit(const std::string& field) const;
  QComboBox* List(const std::string& field) const;

  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnPrevious = nullptr;  // not on the personal information page

  virtual void btnOKClick() = 0;
  virtual void btnNextClick() = 0;
  virtual void btnPreviousClick() {}
  void btnCancelClick();

 protected:
  QLineEdit* BindEdit(int row, int col, const QString& label, const std::string& field,
                      WizardFieldBinder::Case c = WizardFieldBinder::Case::AsTyped);
  QComboBox* BindList(int row, int col, const QString& label, const std::string& field,
                      const QStringList& items,
                      WizardFieldBinder::Case c = WizardFieldBinder::Case::AsTyped);
  void AddButtons(bool withPrevious);
  void showEvent(QShowEvent* e) override;
  // The silent check of this page's person, and its save (UpdatePersonalInfo / UpdateSpouseInfo).
  bool SilentCheck();
  bool SavePerson(TInfoPage* infoPage = nullptr);
  // Closes this page and opens the neighbour on the same Client row, put back into editing.
  template <class T> void MoveTo();
  // Cancel returns through ReturnToMainAfterCancel on the pages that say so.
  bool cancelReturnsAfterCancel_ = false;
  WizardFieldBinder binder_;

 private:
  Person person_;
  std::map<std::string, QWidget*> controls_;
};

// The information page of a person; the first person's also carries the joint choice.
class TInfoPage : public TPersonPage {
  Q_OBJECT
 public:
  TInfoPage(core::Tdm1& dm, WizardHostPtr host, Person person);
  QRadioButton* rbJointYes = nullptr;  // first person only
  QRadioButton* rbJointNo = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TfrmPersonalInfo : public TInfoPage {
  Q_OBJECT
 public:
  TfrmPersonalInfo(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
};

class TfrmSpouseInfo : public TInfoPage {
  Q_OBJECT
 public:
  TfrmSpouseInfo(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
  void btnPreviousClick() override;
};

class TEmploymentPage : public TPersonPage {
  Q_OBJECT
 public:
  TEmploymentPage(core::Tdm1& dm, WizardHostPtr host, Person person);
};

class TfrmPersonalEmployment : public TEmploymentPage {
  Q_OBJECT
 public:
  TfrmPersonalEmployment(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
  void btnPreviousClick() override;
};

class TfrmSpouseEmployment : public TEmploymentPage {
  Q_OBJECT
 public:
  TfrmSpouseEmployment(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
  void btnPreviousClick() override;
};

class TContactsPage : public TPersonPage {
  Q_OBJECT
 public:
  TContactsPage(core::Tdm1& dm, WizardHostPtr host, Person person);
};

class TfrmPersonalContacts : public TContactsPage {
  Q_OBJECT
 public:
  TfrmPersonalContacts(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
  void btnPreviousClick() override;
};

class TfrmSpouseContacts : public TContactsPage {
  Q_OBJECT
 public:
  TfrmSpouseContacts(core::Tdm1& dm, WizardHostPtr host);
  void btnOKClick() override;
  void btnNextClick() override;
  void btnPreviousClick() override;
};

// Show a page (not modal) on the Client row as it stands: the caller has selected the statement
// and put the row into editing (EditOrAppendClient), as the main window's openers do.
TfrmPersonalInfo* ShowPersonalInfo(core::Tdm1& dm, WizardHostPtr host);
TfrmPersonalEmployment* ShowPersonalEmployment(core::Tdm1& dm, WizardHostPtr host);
TfrmPersonalContacts* ShowPersonalContacts(core::Tdm1& dm, WizardHostPtr host);
TfrmSpouseInfo* ShowSpouseInfo(core::Tdm1& dm, WizardHostPtr host);
TfrmSpouseEmployment* ShowSpouseEmployment(core::Tdm1& dm, WizardHostPtr host);
TfrmSpouseContacts* ShowSpouseContacts(core::Tdm1& dm, WizardHostPtr host);

}  // namespace vtm::ui
