// The statement's two legal pages: ten yes-or-no questions with an explanation each, kept in
// the statement's one Legal row, which the first typed change creates.
#pragma once

#include <array>

#include "statement/ui/personal_host.h"

namespace vtm::ui {

// One question as shown, with its Legal fields.
struct LegalQuestion {
  const char* Question;
  const char* Answer;             // the answer field
  const char* ExplanationLabel;   // "Executor:" or "Explain:"
  const char* Explanation;        // the explanation field
};
extern const std::array<LegalQuestion, 10> kLegalQuestions;  // page 1 holds the first five
// Note:  Explanations are only required on questions that were answered "Yes".
extern const char* const kLegalNote;

// A legal page. Both pages are caption "Legal"; page 1 adds "Next >>".
class TLegalPage : public TWizardWindow {
  Q_OBJECT
 public:
  TLegalPage(core::Tdm1& dm, WizardHostPtr host, int page);
  int page() const { return page_; }
  QComboBox* Answer(int i) const { return answers_[i]; }          // 0..4 on this page
  QLineEdit* Explanation(int i) const { return explanations_[i]; }

  QPushButton* btnOK = nullptr;
  QPushButton* btnPrevious = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnNext = nullptr;  // page 1 only

  // Stamps the current Legal row with CurrentClientId and posts it (nothing when nothing was
  // typed). False when the database refused it: told, the page stays with the row as typed.
  bool UpdateLegal();
  void CloseToMain();  // OK and Close
  virtual void btnPreviousClick() = 0;

 protected:
  void showEvent(QShowEvent* e) override;
  WizardFieldBinder binder_;
  WizardFieldBinder name_;

 private:
  int page_;
  std::array<QComboBox*, 5> answers_{};
  std::array<QLineEdit*, 5> explanations_{};
};

class TfrmLegal : public TLegalPage {
  Q_OBJECT
 public:
  TfrmLegal(core::Tdm1& dm, WizardHostPtr host);
  bool UpdateLegal1() { return UpdateLegal(); }
  void btnNextClick();              // Legal page 2
  void btnPreviousClick() override; // the Expenses page
};

class TfrmLegal2 : public TLegalPage {
  Q_OBJECT
 public:
  TfrmLegal2(core::Tdm1& dm, WizardHostPtr host);
  bool UpdateLegal2() { return UpdateLegal(); }
  void btnPreviousClick() override;  // Legal page 1
};

// Show a legal page on the Legal table as the statement's selection has filtered it.
TfrmLegal* ShowLegal(core::Tdm1& dm, WizardHostPtr host);
TfrmLegal2* ShowLegal2(core::Tdm1& dm, WizardHostPtr host);

}  // namespace vtm::ui
