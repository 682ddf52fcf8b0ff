// The preview window: renders the current sheet through the report renderer.
#include "statement/ui/preview_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "statement/report/renderer.h"
#include "statement/ui/output_services.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {
namespace {
// Zooms that make whole dots per inch.
const double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
}  // namespace

TfrmPreview::TfrmPreview(report::Report report, QWidget* parent) : QWidget(parent), report_(std::move(report)) {
  setWindowFlag(Qt::Window);
  setObjectName(QStringLiteral("TfrmPreview"));
  setWindowTitle(QStringLiteral("Print Preview"));
  auto* v = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // The button pointer is taken by reference so that the lambda assigns the member field directly.
  auto button = [&](QPushButton*& b, const char* text) {
    b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    bar->addWidget(b);
  };
  button(btnFirst, "|<");
  button(btnPrior, "<");
  lblPage_ = new QLabel(this);
  lblPage_->setMinimumWidth(90);
  lblPage_->setAlignment(Qt::AlignCenter);
  bar->addWidget(lblPage_);
  button(btnNext, ">");
  button(btnLast, ">|");
  cbZoom = new QComboBox(this);
  // Each item's text is the zoom as a whole percent, so 0.75 shows as "75%". The item's data is
  // the factor itself, which SetZoom receives.
  for (double z : kZooms) cbZoom->addItem(QString::number(static_cast<int>(z * 100)) + "%", z);
  bar->addWidget(cbZoom);
  bar->addStretch();
  button(btnPrint, "Print...");
  button(btnSave, "Save as PDF...");
  button(btnClose, "Close");
  v->addLayout(bar);
  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  canvas_ = new QLabel(scroll_);
  scroll_->setWidget(canvas_);
  v->addWidget(scroll_, 1);

  connect(btnFirst, &QPushButton::clicked, this, [this] { FirstSheet(); });
  connect(btnPrior, &QPushButton::clicked, this, [this] { PriorSheet(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { NextSheet(); });
  connect(btnLast, &QPushButton::clicked, this, [this] { LastSheet(); });
  connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { SaveAsPdfClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(cbZoom, &QComboBox::currentIndexChanged, this, [this](int i) { SetZoom(cbZoom->itemData(i).toDouble()); });
  // After the items are added the combo sits at index 0. Moving it to 3, which is 1.25, emits
  // currentIndexChanged through the connection above, so SetZoom and Render run once before
  // ShowSheet(0).
  cbZoom->setCurrentIndex(3);
  resize(static_cast<int>(report::kSheetWidth * zoom_) + 60, 900);
  ShowSheet(0);
}

QString TfrmPreview::PageText() const {
  // sheet_ is 0-based and is shown 1-based. An empty report reads "Page 1 of 0".
  return QStringLiteral("Page %1 of %2").arg(sheet_ + 1).arg(report_.SheetCount());
}

void TfrmPreview::ShowSheet(int index) {
  int n = report_.SheetCount();
  // The n == 0 branch is needed because std::clamp with a high bound below the low bound is
  // undefined. For example, PriorSheet on sheet 0 asks for −1 and stays at 0.
  sheet_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  Render();
}

void TfrmPreview::SetZoom(double zoom) {
  zoom_ = zoom;
  // This keeps the combo in step when SetZoom is called directly. When called from the combo's own
  // signal the index already matches, so no second signal fires. A zoom missing from the list
  // leaves the combo unchanged, but zoom_ still uses it.
  int i = cbZoom->findData(zoom);
  if (i >= 0 && i != cbZoom->currentIndex()) cbZoom->setCurrentIndex(i);
  Render();
}

void TfrmPreview::Render() {
  const int n = report_.SheetCount();
  lblPage_->setText(PageText());
  btnFirst->setEnabled(sheet_ > 0);
  btnPrior->setEnabled(sheet_ > 0);
  btnNext->setEnabled(sheet_ + 1 < n);
  btnLast->setEnabled(sheet_ + 1 < n);
  // With no sheets, all four paging buttons are disabled, and the canvas keeps whatever image it
  // already had.
  if (n == 0) return;
  image_ = report::RenderSheet(report_.SheetAt(sheet_), zoom_);
  canvas_->setPixmap(QPixmap::fromImage(image_));
  // Sizing the label to the rendered image lets the scroll area scroll across the whole sheet at
  // higher zooms.
  canvas_->resize(image_.size());
}

void TfrmPreview::PrintClick() { PrintWithDialog(this, report_); }

void TfrmPreview::SaveAsPdfClick() {
  QString name = CurrentFilePicker().SaveFileName(this, QStringLiteral("Save Financial Statement"),
                                                  QStringLiteral("Financial Statement.pdf"),
                                                  QStringLiteral("PDF files (*.pdf)"));
  // An empty name means the file dialog was cancelled.
  if (name.isEmpty()) return;
  std::string error;
  if (!report::WritePdf(report_, name.toStdString(), &error)) ShowError(this, QString::fromStdString(error));
}

}  // namespace vtm::ui
