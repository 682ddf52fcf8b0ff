// The person and legal pages' shared window frame and their data-aware field binding.
#include "statement/ui/personal_host.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "statement/ui/typed_list.h"

namespace vtm::ui {
namespace {

QString Convert(const QString& text, WizardFieldBinder::Case c) {
  switch (c) {
    case WizardFieldBinder::Case::Upper: return text.toUpper();
    case WizardFieldBinder::Case::Lower: return text.toLower();
    case WizardFieldBinder::Case::AsTyped: break;
  }
  return text;
}

// Replaces typed text by its converted form, keeping the cursor where it was.
void ConvertTyping(QLineEdit* edit, WizardFieldBinder::Case c) {
  // With no conversion, no handler is connected at all.
  if (c == WizardFieldBinder::Case::AsTyped) return;
  // textEdited comes only from the user's typing, not from setText, so the setText below does not
  // run this handler again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, c](const QString& text) {
    QString converted = Convert(text, c);
    if (converted == text) return;
    // setText moves the cursor to the end, so the position is saved first and put back afterwards.
    int pos = edit->cursorPosition();
    edit->setText(converted);
    edit->setCursorPosition(pos);
  });
}

// The object names in these rules match the ones the constructor gives the caption, the name label
// and the rules.
const char* kWindowStyle = R"(
  QDialog { background: #f4f6fa; }
  QLabel#wizardCaption { color: #1f3a5f; font-size: 17px; font-weight: bold; }
  QLabel#wizardName { color: #1f3a5f; font-size: 13px; font-weight: bold; }
  QFrame#wizardRule { color: #9fb3cc; }
  QLineEdit, QComboBox { min-height: 22px; }
  QPushButton { min-width: 84px; min-height: 26px; }
)";

}  // namespace

void WizardFieldBinder::Bind(QLineEdit* edit, std::string field, Case c) {
  ConvertTyping(edit, c);  // connected first, so the binding below reads the converted text
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [this, edit, field] { Write(field, edit->text()); });
  // The recorded pair is what Load uses to fill the edit from the table.
  edits_.emplace_back(edit, std::move(field));
}

void WizardFieldBinder::Bind(QComboBox* box, std::string field, Case c) {
  MakeTypedList(box);
  ConvertTyping(box->lineEdit(), c);
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box,
                   [this, box, field] { Write(field, box->currentText()); });
  // Picking an item from the list does not emit textEdited, so the choice is written through
  // activated instead.
  QObject::connect(box, &QComboBox::activated, box,
                   [this, box, field] { Write(field, box->currentText()); });
  boxes_.emplace_back(box, std::move(field));
}

void WizardFieldBinder::Display(QLabel* label, std::string field) {
  // A display label is filled by Load but never written back to the table.
  displays_.emplace_back(label, std::move(field));
}

void WizardFieldBinder::Load() {
  auto text = [this](const std::string& field) { return QString::fromStdString(table_.FieldText(field)); };
  for (auto& [edit, field] : edits_) {
    if (!edit) continue;
    edit->setText(text(field));
    // Cursor 0 shows the start of a long value. setText emits no textEdited, so loading never
    // writes back to the table.
    edit->setCursorPosition(0);
  }
  for (auto& [box, field] : boxes_) {
    if (!box) continue;
    // The signals stay blocked while the index is cleared and the text set, and clearing the index
    // first stops an earlier selection from lingering when the stored text is not one of the
    // items.
    QSignalBlocker block(box);
    box->setCurrentIndex(-1);
    box->setEditText(text(field));
  }
  for (auto& [label, field] : displays_)
    if (label) label->setText(text(field));
}

void WizardFieldBinder::Write(const std::string& field, const QString& text) {
  // A closed table or a refused value: the control keeps its text, the row is unchanged, as a
  // data-aware control that cannot write does.
  if (!table_.Active()) return;
  // A row in Browse state is first put into edit; a row that is already being edited or inserted
  // is written as it stands.
  if (table_.State() == core::DataSetState::Browse) table_.Edit();
  table_.FieldByName(field).TrySetAsString(text.toStdString());
}

// A null host is replaced by an empty WizardHost, so host_ is never null. The flags leave only a
// title bar with no close button, and WA_DeleteOnClose deletes the window once it has closed.
TWizardWindow::TWizardWindow(core::Tdm1& dm, WizardHostPtr host, const QString& caption)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dm_(dm),
      host_(host ? std::move(host) : std::make_shared<WizardHost>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(caption);
  setStyleSheet(kWindowStyle);

  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(22, 16, 22, 16);
  outer_->setSpacing(10);
  // With a fixed size constraint the window always takes exactly its layout's size and cannot be
  // resized.
  outer_->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(caption, this);
  title->setObjectName("wizardCaption");
  lblFullName2 = new QLabel(this);
  lblFullName2->setObjectName("wizardName");
  lblFullName2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblFullName2->setMinimumWidth(240);  // room for a name set after the layout was made
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(lblFullName2);
  outer_->addLayout(header);

  auto* rule = new QFrame(this);
  rule->setObjectName("wizardRule");
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  outer_->addWidget(rule);

  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(10);
  grid_->setVerticalSpacing(8);
  outer_->addLayout(grid_);

  // The button row is not placed yet: AddButton fills it, and FinishLayout puts it below the grid,
  // so the fields and buttons must all be added before FinishLayout is called.
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(8);
}

QLabel* TWizardWindow::AddField(int row, int col, const QString& label, QWidget* field) {
  auto* l = new QLabel(label, this);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setBuddy(field);
  // Each logical column takes three grid columns: the label, the field and a gap. For col 1 the
  // label goes to column 3, the field to column 4, and gap column 2 gets at least 18 pixels.
  grid_->addWidget(l, row, col * 3);
  grid_->addWidget(field, row, col * 3 + 1);
  if (col > 0) grid_->setColumnMinimumWidth(col * 3 - 1, 18);
  return l;
}

QLineEdit* TWizardWindow::AddEdit(int row, int col, const QString& label) {
  auto* e = new QLineEdit(this);
  e->setMinimumWidth(190);
  AddField(row, col, label, e);
  return e;
}

QComboBox* TWizardWindow::AddList(int row, int col, const QString& label, const QStringList& items) {
  auto* b = new QComboBox(this);
  MakeTypedList(b);
  b->addItems(items);
  b->setMinimumWidth(190);
  AddField(row, col, label, b);
  return b;
}

QPushButton* TWizardWindow::AddButton(const QString& text, bool isDefault) {
  auto* b = new QPushButton(text, this);
  // With auto-default off, only the button marked as default reacts to Enter.
  b->setAutoDefault(false);
  b->setDefault(isDefault);
  buttons_->addWidget(b);
  return b;
}

void TWizardWindow::FinishLayout() {
  outer_->addStretch(1);
  auto* rule = new QFrame(this);
  rule->setObjectName("wizardRule");
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  outer_->addWidget(rule);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addLayout(buttons_);
  outer_->addLayout(row);
  adjustSize();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    // frameGeometry includes the title bar, so the whole window is centred in the primary screen's
    // free area.
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

void TWizardWindow::Leave() {
  leaving_ = true;
  close();
}

void TWizardWindow::closeEvent(QCloseEvent* e) {
  // Only a close started by Leave goes through; any other close request is ignored and the window
  // stays open.
  if (leaving_) e->accept();
  else e->ignore();
}

}  // namespace vtm::ui
