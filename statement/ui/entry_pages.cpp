// The data-entry page: grid, bound fields, the check, the save and the button handlers that
// move along the chain of pages; every member is the same class on its own row of the table.
#include "statement/ui/entry_pages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <map>

#include "statement/core/db_functions.h"
#include "statement/core/totals.h"
#include "statement/ui/data_grid.h"
#include "statement/ui/data_link.h"
#include "statement/ui/fit_label.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/main_window.h"
#include "statement/ui/pictures.h"
#include "statement/ui/prompts.h"
#include "statement/ui/typed_list.h"

namespace vtm::ui {

const char* const kDeleteRecordQuestion = "Do you want to delete this record?";

namespace {

std::map<std::string, QPointer<TfrmEntryPage>, std::less<>>& Latest() {
  static std::map<std::string, QPointer<TfrmEntryPage>, std::less<>> m;
  return m;
}

QFont PageFont(int px, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// The label without its asterisk and colon, to name a field in a message.
QString FieldTitle(const QString& label) {
  QString t = label;
  if (t.startsWith('*')) t.remove(0, 1);
  t = t.trimmed();
  while (t.endsWith(':') || t.endsWith('?')) t.chop(1);
  return t.simplified();
}

std::string JointStatement(core::Tdm1& dm) {
  if (!dm.tblClient.Active()) return "No";
  auto f = dm.tblClient.FindField("JointStatement");
  return f && f->AsString() == "Yes" ? "Yes" : "No";
}

}  // namespace

struct TfrmEntryPage::Bound {
  const EntryField* Spec = nullptr;
  QLabel* Label = nullptr;
  QLineEdit* Edit = nullptr;
  QComboBox* Combo = nullptr;
  bool Number = false;
  bool Invalid = false;  // the text typed is no number; the field holds nothing
  QWidget* Control() const { return Edit ? static_cast<QWidget*>(Edit) : Combo; }
  QString Text() const { return Edit ? Edit->text() : Combo->currentText(); }
  void SetText(const QString& t) {
    if (Edit) Edit->setText(t);
    else Combo->setEditText(t);
  }
};

TfrmEntryPage::TfrmEntryPage(TfrmMain& main, const EntryPageSpec& spec)
    // A dialog-style window with a title only: no system menu, no minimise, maximise or close box.
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      main_(main),
      spec_(spec),
      dm_(main.dm()),
      table_(main.dm().TableByName(spec.Table)) {
  setObjectName(QString::fromStdString(spec.ClassName));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(spec.Caption);
  setFixedSize(553, 447);
  setFont(PageFont(12));
  Build();
  link_ = std::make_unique<DataLink>(*table_, [this] {
    if (!writing_) LoadControls();
  });
  LoadControls();
  Latest()[spec.ClassName] = this;
}

TfrmEntryPage::~TfrmEntryPage() = default;

void TfrmEntryPage::Build() {
  auto* bg = new QLabel(this);
  bg->setPixmap(PageBackground(size()));
  bg->setGeometry(rect());
  bg->lower();

  auto* caption = new QLabel(spec_.Caption, this);
  caption->setFont(PageFont(17, true));
  caption->setStyleSheet("color: white;");
  caption->setGeometry(14, 0, 280, 44);

  lblName_ = new QLabel(this);
  lblName_->setObjectName("lblFullName2");
  lblName_->setFont(PageFont(13, true));
  lblName_->setStyleSheet("color: #ffd9a8;");
  lblName_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblName_->setGeometry(290, 0, 250, 44);

  std::vector<GridColumn> cols;
  for (const auto& c : spec_.Columns) cols.push_back({c.Field, c.Title, c.Width});
  grid_ = new TDBGrid(*table_, cols, this);
  grid_->setObjectName("DBGrid1");
  grid_->setGeometry(12, 56, 529, 132);
  grid_->OnRowPicked = [this](int) { return LeavePendingRow(); };

  auto button = [this](const QString& text, const char* name, int x, int y, int w) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setGeometry(x, y, w, 28);
    b->setAutoDefault(false);
    return b;
  };
  connect(button("Add", "btnAdd", 12, 200, 84), &QPushButton::clicked, this, &TfrmEntryPage::btnAddClick);
  connect(button("Delete", "btnDelete", 12, 234, 84), &QPushButton::clicked, this, &TfrmEntryPage::btnDeleteClick);
  connect(button("Cancel", "btnCancel", 12, 268, 84), &QPushButton::clicked, this, &TfrmEntryPage::btnCancelClick);

  auto* fields = new QWidget(this);
  fields->setGeometry(106, 196, 435, 202);
  auto* form = new QGridLayout(fields);
  form->setContentsMargins(0, 0, 0, 0);
  form->setHorizontalSpacing(8);
  const int n = static_cast<int>(spec_.Fields.size());
  form->setVerticalSpacing(n > 7 ? 1 : 5);
  int row = 0;
  for (const auto& f : spec_.Fields) {
    auto b = std::make_unique<Bound>();
    b->Spec = &f;
    int idx = table_->FieldIndex(f.Field);
    b->Number = idx >= 0 && table_->Fields()[idx].Kind != core::FieldKind::Text;
    b->Label = new QLabel(f.Label, fields);
    b->Label->setObjectName(QString::fromStdString("lbl" + f.Field));
    b->Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!f.Required.isEmpty()) b->Label->setFont(PageFont(12, true));
    Bound* raw = b.get();
    if (f.Choices.isEmpty()) {
      b->Edit = new QLineEdit(fields);
      b->Edit->setObjectName(QString::fromStdString("ed" + f.Field));
      if (b->Number) {
        // No key filter: an amount pasted as "$1,234.56" is read, and one that cannot be read
        // ("1.234,56") reaches the check, which names it, rather than vanishing.
        b->Edit->setAlignment(Qt::AlignRight);
      }
      connect(b->Edit, &QLineEdit::textEdited, this, [this, raw](const QString& t) { UserTyped(*raw, t); });
    } else {
      b->Combo = new QComboBox(fields);
      b->Combo->setObjectName(QString::fromStdString("cb" + f.Field));
      MakeTypedList(b->Combo);
      b->Combo->addItems(f.Choices);
      b->Combo->setMaxVisibleItems(16);
      connect(b->Combo->lineEdit(), &QLineEdit::textEdited, this, [this, raw](const QString& t) { UserTyped(*raw, t); });
      connect(b->Combo, &QComboBox::activated, this, [this, raw](int i) { UserTyped(*raw, raw->Combo->itemText(i)); });
    }
    b->Control()->setFixedHeight(n > 7 ? 21 : 24);
    b->Label->setBuddy(b->Control());
    form->addWidget(b->Label, row, 0);
    form->addWidget(b->Control(), row, 1);
    if (!f.Suffix.isEmpty() || !f.Hint.isEmpty()) {
      auto* extra = new QLabel(f.Suffix.isEmpty() ? f.Hint : f.Suffix, fields);
      if (!f.Hint.isEmpty()) extra->setStyleSheet("color: #5a6473;");
      form->addWidget(extra, row, 2);
    }
    bound_.push_back(std::move(b));
    ++row;
  }
  form->setColumnStretch(1, 1);
  form->setColumnMinimumWidth(2, 10);
  form->setRowStretch(row, 1);

  // Up to the Close button; a long total shrinks rather than run under it.
  lblTotal_ = new TFitLabel(QStringLiteral("Total: $0.00"), this);
  lblTotal_->setObjectName("lblTotal");
  lblTotal_->setFont(PageFont(14, true));
  lblTotal_->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  lblTotal_->setGeometry(12, 408, 148, 28);

  connect(button("Close", "btnClose", 166, 408, 84), &QPushButton::clicked, this, &TfrmEntryPage::btnCloseClick);
  connect(button("<< Previous", "btnPrevious", 258, 408, 92), &QPushButton::clicked, this, &TfrmEntryPage::btnPreviousClick);
  connect(button("Next >>", "btnNext", 358, 408, 92), &QPushButton::clicked, this, &TfrmEntryPage::btnNextClick);
  btnOK_ = button("OK", "btnOK", 458, 408, 84);
  btnOK_->setDefault(true);
  connect(btnOK_, &QPushButton::clicked, this, &TfrmEntryPage::btnOKClick);

  // Tab order: the fields first, then the row commands, then the page buttons.
  QWidget* prev = nullptr;
  for (auto& b : bound_) {
    if (prev) setTabOrder(prev, b->Control());
    prev = b->Control();
  }
}

TfrmEntryPage::Bound* TfrmEntryPage::Find(std::string_view field) const {
  for (const auto& b : bound_)
    if (b->Spec->Field == field) return b.get();
  return nullptr;
}

QWidget* TfrmEntryPage::FieldControl(std::string_view field) const {
  Bound* b = Find(field);
  return b ? b->Control() : nullptr;
}

QLabel* TfrmEntryPage::FieldLabel(std::string_view field) const {
  Bound* b = Find(field);
  return b ? b->Label : nullptr;
}

QWidget* TfrmEntryPage::FirstField() const { return bound_.empty() ? nullptr : bound_.front()->Control(); }

void TfrmEntryPage::LoadControls() {
  for (auto& b : bound_) {
    b->SetText(QString::fromStdString(table_->FieldText(b->Spec->Field)));
    b->Invalid = false;
  }
}

void TfrmEntryPage::AppendRow() {
  writing_ = true;
  table_->Append();
  // The new row belongs to the statement from its first moment, whichever way it gets posted.
  table_->FieldByName("ClientId").SetAsString(dm_.CurrentClientId);
  writing_ = false;
  LoadControls();
}

void TfrmEntryPage::BeginRow() {
  if (table_->State() != core::DataSetState::Browse) return;
  if (table_->RecordCount() == 0) {
    // Typing into an empty list starts a new row; keep what the other fields show.
    std::vector<QString> texts;
    for (auto& b : bound_) texts.push_back(b->Text());
    AppendRow();
    for (size_t i = 0; i < bound_.size(); ++i) bound_[i]->SetText(texts[i]);
    return;
  }
  writing_ = true;
  table_->Edit();
  writing_ = false;
}

void TfrmEntryPage::UserTyped(Bound& b, const QString& text) {
  try {
    BeginRow();
    writing_ = true;
    core::Field f = table_->FieldByName(b.Spec->Field);
    // Text that is no number leaves a number field empty, and the check names it; an amount
    // written with "$" and thousands commas is read as the number it plainly is.
    std::string typed = text.toStdString();
    if (b.Number) typed = core::PlainAmountText(typed).value_or(typed);
    b.Invalid = !f.TrySetAsString(typed);
    if (b.Invalid) f.Clear();
  } catch (const core::DatabaseError& e) {
    writing_ = false;
    ShowDatabaseError(this, e);
    return;
  }
  writing_ = false;
}

void TfrmEntryPage::TypeInto(std::string_view field, const QString& text) {
  Bound* b = Find(field);
  if (!b) return;
  b->SetText(text);
  UserTyped(*b, text);
}

std::string TfrmEntryPage::CheckForErrors() {
  // A number field holding text that is no number: named at once, whatever else is missing.
  for (auto& b : bound_) {
    if (b->Number && b->Invalid && table_->State() != core::DataSetState::Browse) {
      QString msg = QString("'%1' is not a valid number for %2.").arg(b->Text().trimmed(), FieldTitle(b->Spec->Label));
      b->Control()->setFocus();
      ShowError(this, msg);
      return msg.toStdString();
    }
  }
  QString message;
  int required = 0, empty = 0;
  for (auto& b : bound_) {
    if (b->Spec->Required.isEmpty()) continue;
    ++required;
    if (!table_->FieldText(b->Spec->Field).empty()) continue;
    ++empty;
    if (message.isEmpty()) {
      message = b->Spec->Required;
      b->Control()->setFocus();
    }
  }
  if (required > 0 && empty == required) return kCancel;
  if (empty == 0) return kGo;
  ShowError(this, message);
  return message.toStdString();
}

bool TfrmEntryPage::UpdateRow() {
  statementGone_ = false;
  if (table_->State() == core::DataSetState::Browse) return true;
  int code = core::kNoEngineCode;
  bool saved = SaveOrTell(this, [this] {
    writing_ = true;
    try {
      switch (spec_.Derived) {
        case DerivedFields::AutoDescription:
          table_->FieldByName("Description")
              .SetAsString(table_->FieldByName("Year").AsString() + " " + table_->FieldByName("Model").AsString());
          break;
        case DerivedFields::MonthlyAmount:
          table_->FieldByName("MAmount").SetAsCurrency(core::Monthly(table_->FieldByName("Amount").AsCurrency()));
          break;
        case DerivedFields::None: break;
      }
    } catch (...) {
      writing_ = false;
      throw;
    }
    writing_ = false;
    core::PostListRow(dm_, *table_);
  }, &code);
  if (saved) {
    ShowTotal();
    return true;
  }
  statementGone_ = code == core::kStatementGone;
  FocusFirst();
  return false;
}

TfrmEntryPage::RowFate TfrmEntryPage::SaveAndTotal(bool dropBlank) {
  std::string verdict = CheckForErrors();
  if (verdict == kGo) {
    // A pending row is saved together with its totals; without one, the totals are run anew.
    const bool pending = table_->State() != core::DataSetState::Browse;
    if (!UpdateRow()) {
      if (!statementGone_) return RowFate::Kept;
      // Nothing can be saved for a statement that is gone: back to the main window, which
      // falls back to the overview.
      table_->Cancel();
      main_.ReturnToMain();
      CloseSelf();
      return RowFate::Kept;
    }
    if (!pending) RunTotals();
    return RowFate::Saved;
  }
  if (verdict == kCancel && dropBlank) {
    table_->Cancel();
    return RowFate::Dropped;
  }
  return RowFate::Kept;
}

bool TfrmEntryPage::RunTotals() {
  try {
    core::UpdateTotals(dm_, spec_.Table);
  } catch (const std::exception& e) {
    ShowDatabaseError(this, e);
    ShowTotal();
    return false;
  }
  ShowTotal();
  return true;
}

void TfrmEntryPage::ShowTotal() {
  const core::Money m = dm_.tblSumvex.FieldMoney(spec_.TotalField);
  lblTotal_->setText(QString::fromStdString("Total: " + core::FormatMoney(m, core::MoneyStyle::Total)));
}

void TfrmEntryPage::FocusFirst() {
  if (QWidget* w = FirstField()) w->setFocus();
}

// A pending row is dealt with before the user's pick in the grid or Add takes effect: a
// complete row is saved, a blank one dropped, an incomplete one keeps the page where it is.
bool TfrmEntryPage::LeavePendingRow() {
  if (table_->State() == core::DataSetState::Browse) return true;
  return SaveAndTotal(true) != RowFate::Kept;
}

void TfrmEntryPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmEntryPage::FormShow() {
  lblName_->setText(QString::fromStdString(dm_.tblClient.FieldText("FullName2")));
  ShowTotal();
  update();
  grid_->Reload();
  if (spec_.FocusOnShow) FocusFirst();
}

void TfrmEntryPage::btnAddClick() {
  if (!LeavePendingRow()) return;
  AppendRow();
  FocusFirst();
}

void TfrmEntryPage::btnCancelClick() {
  table_->Cancel();
  RunTotals();
  FocusFirst();
}

void TfrmEntryPage::btnDeleteClick() {
  // Also on an empty list: the question, then the data layer's error for an empty table.
  if (CurrentPrompter().AskYesNo(this, kDeleteRecordQuestion, false, PromptKind::Warning) != Answer::Yes) return;
  if (table_->State() == core::DataSetState::Insert) {  // a pending new row is simply cancelled
    table_->Cancel();
    RunTotals();
  } else if (!SaveOrTell(this, [this] { core::DeleteListRow(dm_, *table_); })) {
    return;
  }
  ShowTotal();
  FocusFirst();
}

void TfrmEntryPage::btnOKClick() {
  // A blank new row stays pending: OK neither checks nor drops it.
  if (SaveAndTotal(false) == RowFate::Saved) FocusFirst();
}

void TfrmEntryPage::btnNextClick() { Leave(true); }
void TfrmEntryPage::btnPreviousClick() { Leave(false); }

void TfrmEntryPage::Leave(bool next) {
  if (SaveAndTotal(true) == RowFate::Kept) return;
  if (!OpenNeighbour(next)) main_.ReturnToMain();
  CloseSelf();
}

bool TfrmEntryPage::OpenNeighbour(bool next) {
  QWidget* before = main_.CurrentSubWindow();
  const std::string& target = next ? spec_.Next : spec_.Previous;
  if (FindEntryPage(target)) {
    OpenEntryPage(main_, target);
  } else if (target == "TfrmLegal") {
    if (Hooks().OpenLegal) Hooks().OpenLegal(main_);
  } else if (target == "TfrmPersonalContacts") {
    // The cash page's Previous: the last contacts page of the statement's person pages.
    bool joint = JointStatement(dm_) == "Yes";
    auto& hook = joint ? Hooks().OpenSpouseContacts : Hooks().OpenPersonalContacts;
    if (hook) {
      if (dm_.tblClient.Active()) dm_.tblClient.Edit();
      hook(main_);
    }
  }
  QWidget* now = main_.CurrentSubWindow();
  return now && now != before && now != this;
}

void TfrmEntryPage::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    e->accept();
    if (QPushButton* b = qobject_cast<QPushButton*>(focusWidget())) b->click();
    else btnOKClick();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TfrmEntryPage::btnCloseClick() { CloseToMain(); }

void TfrmEntryPage::CloseToMain() {
  if (SaveAndTotal(true) == RowFate::Kept) return;
  main_.ReturnToMain();
  CloseSelf();
}

void TfrmEntryPage::CloseSelf() {
  // A page never leaves a pending row behind for the table to post on its own. (Not in the
  // destructor: the neighbour of a real-estate page edits the same table by then.)
  if (table_->Active() && table_->State() != core::DataSetState::Browse) table_->Cancel();
  closing_ = true;
  close();
}

void TfrmEntryPage::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // Closed by the window system (there is no close box): the same as the Close button.
  e->ignore();
  CloseToMain();
}

TfrmEntryPage* OpenEntryPage(TfrmMain& main, std::string_view className) {
  const EntryPageSpec* spec = FindEntryPage(className);
  if (!spec || !main.dm().TableByName(spec->Table)) return nullptr;
  auto* page = new TfrmEntryPage(main, *spec);
  main.ShowSubWindow(page);
  return page;
}

TfrmEntryPage* LatestEntryPage(std::string_view className) {
  auto it = Latest().find(className);
  return it == Latest().end() ? nullptr : it->second.data();
}

}  // namespace vtm::ui
