// The two legal question pages of a statement.
#include "statement/ui/legal_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "statement/core/db_functions.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

// The questions are in page order. Each entry pairs the shown question with its answer and
// explanation field names in the Legal table. Page p uses entries (p-1)*5 through (p-1)*5+4; page
// 2, for example, uses entries 5 to 9.
const std::array<LegalQuestion, 10> kLegalQuestions = {{
    {"Do you have a will?", "Will", "Executor:", "WillExplanation"},
    {"Are you presently involved in divorce proceedings?", "Divorce", "Explain:", "DivorceExplanation"},
    {"Have you taken bankruptcy in the past 15 years?", "Bankruptcy", "Explain:", "BankruptcyExplanation"},
    {"Are you a partner or officer in any other venture?", "Partner", "Explain:", "PartnerExplanation"},
    {"Are you a defendant in any suit or legal action?", "Defendant", "Explain:", "DefendantExplanation"},
    {"Do you have any judgements against you?", "Judgement", "Explain:", "JudgementExplanation"},
    {"Have you executed any prenuptial or financial agreements with your spouse?", "Prenuptial",
     "Explain:", "PrenuptialExplanation"},
    {"Are any of your listed assets separate property of your spouse?", "SpouseAssets", "Explain:",
     "SpouseAssetsExplanation"},
    {"Are any of your listed assets held in estate, trust or any other name?", "EstateAssets",
     "Explain:", "EstateAssetsExplanation"},
    {"Do any assets secure debts which have not been reported in the statement?", "DebtAssets",
     "Explain:", "DebtAssetsExplanation"},
}};

const char* const kLegalNote =
    "Note:  Explanations are only required on questions that were answered \"Yes\".";

TLegalPage::TLegalPage(core::Tdm1& dm, WizardHostPtr host, int page)
    : TWizardWindow(dm, std::move(host), QStringLiteral("Legal")),
      binder_(dm.tblLegal),
      name_(dm.tblClient),
      page_(page) {
  // name_ is bound to the client table only to show the FullName2 field in lblFullName2. binder_
  // carries every question field of the Legal row.
  name_.Display(lblFullName2, "FullName2");
  QGridLayout* grid = FormGrid();
  grid->setVerticalSpacing(4);
  for (int i = 0; i < 5; ++i) {
    // Example: page 2 with i = 3 gives entry (2-1)*5+3 = 8, the assets-held-in-estate question.
    const LegalQuestion& q = kLegalQuestions[(page - 1) * 5 + i];
    auto* question = new QLabel(QString::fromUtf8(q.Question), this);
    question->setStyleSheet("font-weight: bold; color: #1f3a5f;");
    // Each question takes three grid rows: the question in row i*3 across four columns, the
    // answer, caption and explanation in row i*3+1, and a spacer in row i*3+2. The last question
    // ends at row 13, and the note takes row 15.
    grid->addWidget(question, i * 3, 0, 1, 4);
    auto* answer = new QComboBox(this);
    answer->addItems({"No", "Yes"});
    answer->setFixedWidth(80);
    binder_.Bind(answer, q.Answer);
    auto* explanation = new QLineEdit(this);
    explanation->setMinimumWidth(380);
    binder_.Bind(explanation, q.Explanation);
    auto* label = new QLabel(QString::fromUtf8(q.ExplanationLabel), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(explanation);
    grid->addWidget(answer, i * 3 + 1, 0);
    grid->addWidget(label, i * 3 + 1, 1);
    grid->addWidget(explanation, i * 3 + 1, 2, 1, 2);
    // Spacer rows go only between questions, not after the fifth.
    if (i < 4) grid->setRowMinimumHeight(i * 3 + 2, 10);
    answers_[i] = answer;
    explanations_[i] = explanation;
  }
  auto* note = new QLabel(QString::fromUtf8(kLegalNote), this);
  note->setStyleSheet("font-style: italic; color: #555;");
  grid->addWidget(note, 15, 0, 1, 4);
  grid->setColumnStretch(3, 1);

  btnClose = AddButton(QStringLiteral("Close"));
  btnPrevious = AddButton(QStringLiteral("<< Previous"));
  // Only page 1 creates btnNext. On page 2 it stays null, which is why only TfrmLegal connects it.
  if (page == 1) btnNext = AddButton(QStringLiteral("Next >>"));
  btnOK = AddButton(QStringLiteral("OK"), true);
  // OK and Close both save through CloseToMain, so Close does not discard typed answers.
  connect(btnOK, &QPushButton::clicked, this, &TLegalPage::CloseToMain);
  connect(btnClose, &QPushButton::clicked, this, &TLegalPage::CloseToMain);
  // The lambda calls the virtual btnPreviousClick, so each page's own override decides where
  // Previous leads.
  connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
  FinishLayout();
}

void TLegalPage::showEvent(QShowEvent* e) {
  // Spontaneous show events come from the window system, for example restoring a minimised window.
  // Reloading only on shows the program makes keeps unsaved typing from being overwritten by the
  // stored row.
  if (!e->spontaneous()) {
    binder_.Load();
    name_.Load();
  }
  TWizardWindow::showEvent(e);
}

bool TLegalPage::UpdateLegal() {
  // No row is ever stored for a statement that was deleted meanwhile.
  return SaveOrTell(this, [this] { core::PostStatementRow(dm(), dm().tblLegal); });
}

void TLegalPage::CloseToMain() {
  // A refused save stops here, and the page stays open with the answers as typed.
  if (!UpdateLegal()) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

TfrmLegal::TfrmLegal(core::Tdm1& dm, WizardHostPtr host) : TLegalPage(dm, std::move(host), 1) {
  setObjectName("frmLegal");
  connect(btnNext, &QPushButton::clicked, this, &TfrmLegal::btnNextClick);
}

void TfrmLegal::btnNextClick() {
  // Next saves page 1 first. If the database refuses, the user stays on page 1.
  if (!UpdateLegal1()) return;
  // Page 2 is shown before this page leaves, so a legal page is on screen throughout.
  ShowLegal2(dm(), hostPtr());
  Leave();
}

void TfrmLegal::btnPreviousClick() {
  if (!UpdateLegal1()) return;
  WizardHostPtr h = hostPtr();
  // Previous on page 1 saves, then leads back to the Expenses page through the host's OpenExpenses
  // hook.
  OpenOrReturn(h->OpenExpenses);
  Leave();
}

TfrmLegal2::TfrmLegal2(core::Tdm1& dm, WizardHostPtr host) : TLegalPage(dm, std::move(host), 2) {
  setObjectName("frmLegal2");
}

void TfrmLegal2::btnPreviousClick() {
  if (!UpdateLegal2()) return;
  // Previous on page 2 saves, then reopens page 1.
  ShowLegal(dm(), hostPtr());
  Leave();
}

TfrmLegal* ShowLegal(core::Tdm1& dm, WizardHostPtr host) {
  // Both helpers create and show the concrete page type through ShowWizardWindow.
  return ShowWizardWindow<TfrmLegal>(dm, std::move(host));
}
TfrmLegal2* ShowLegal2(core::Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmLegal2>(dm, std::move(host));
}

}  // namespace vtm::ui
