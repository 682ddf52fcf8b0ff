// The print page: the choice of statement, the hover image buttons, preview and print runs.
#include "statement/ui/print_page.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "statement/core/db_functions.h"
#include "statement/ui/image_button.h"
#include "statement/ui/output_services.h"
#include "statement/ui/pictures.h"
#include "statement/ui/preview_window.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

TfrmPrint::TfrmPrint(core::Tdm1& dm, PrintHost host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      dm_(dm),
      host_(std::move(host)) {
  setObjectName(QStringLiteral("TfrmPrint"));
  setWindowTitle(QStringLiteral("Print Financial Statement"));
  setFixedSize(420, 300);
  // Mouse tracking delivers mouseMoveEvent without a pressed button; that is how a hovered image
  // button returns to idle.
  setMouseTracking(true);
  // The background label is created first, so later children stack above it. Because it is
  // transparent to the mouse, moves over it reach this page's mouseMoveEvent.
  auto* bg = new QLabel(this);
  bg->setPixmap(PageBackground(size()));
  bg->setGeometry(rect());
  bg->setAttribute(Qt::WA_TransparentForMouseEvents);

  FullName2 = new QLabel(this);
  FullName2->setObjectName(QStringLiteral("FullName2"));
  FullName2->setGeometry(20, 16, 380, 28);
  QFont big = FullName2->font();
  big.setPointSize(14);
  big.setBold(true);
  FullName2->setFont(big);
  // The name comes from row 0 of tblClient, as text.
  FullName2->setText(QString::fromStdString(dm_.tblClient.CellText(0, "FullName2")));

  rbFS = new QRadioButton(QStringLiteral("Print Financial Statement"), this);
  rbFS->setGeometry(40, 64, 340, 24);
  rbFS->setChecked(true);
  rbBlank = new QRadioButton(QStringLiteral("Print Blank Financial Statement"), this);
  rbBlank->setGeometry(40, 94, 340, 24);

  // Each command is a pair of TImages at the same spot, an idle one and a hover one named with
  // "_Up"; only one is visible at a time. Only the idle image reports mouse moves, and only the
  // hover image takes clicks, so a click acts after the pointer has entered the idle image.
  auto tile = [this](TImage*& idle, TImage*& up, const char* name, const char* text, int x) {
    idle = new TImage(QString::fromUtf8(name), CommandPicture(QString::fromUtf8(text), Glyph::Print, Look::Idle), this);
    up = new TImage(QString::fromUtf8(name) + "_Up", CommandPicture(QString::fromUtf8(text), Glyph::Print, Look::Hover),
                    this);
    idle->move(x, 150);
    up->move(x, 150);
  };
  tile(imPreview, imPreview_Up, "imPreview", "Preview", 80);
  tile(imPrint, imPrint_Up, "imPrint", "Print", 236);
  connect(imPreview, &TImage::mouseMoved, this, [this] { imPreviewMouseMove(); });
  connect(imPrint, &TImage::mouseMoved, this, [this] { imPrintMouseMove(); });
  connect(imPreview_Up, &TImage::clicked, this, [this] { PreviewStatement(); });
  connect(imPrint_Up, &TImage::clicked, this, [this] { PrintStatement(); });

  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setGeometry(310, 250, 90, 30);
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  SetButtons();
}

void TfrmPrint::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Each showing starts with both image buttons idle.
  SetButtons();
}

void TfrmPrint::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  // A move over the page itself, rather than over a command, puts both image buttons back to idle.
  SetButtons();
}

void TfrmPrint::SetButtons() {
  imPreview->show();
  imPrint->show();
  imPreview_Up->hide();
  imPrint_Up->hide();
}

void TfrmPrint::imPreviewMouseMove() {
  // Both are reset first so that at most one command shows its hover image. Raising it keeps it
  // above the idle image at the same spot.
  SetButtons();
  imPreview->hide();
  imPreview_Up->show();
  imPreview_Up->raise();
}

void TfrmPrint::imPrintMouseMove() {
  SetButtons();
  imPrint->hide();
  imPrint_Up->show();
  imPrint_Up->raise();
}

report::Composite TfrmPrint::Choice() {
  // Blank ignores the data entirely; otherwise CompositeFor chooses the composite from dm_.
  return rbBlank->isChecked() ? report::Composite::Blank : report::CompositeFor(dm_);
}

// The pages are built fresh for each run, so they follow the current radio choice and table
// contents.
report::Report TfrmPrint::BuildPages() { return report::BuildStatementReport(dm_, Choice()); }

TfrmPreview* TfrmPrint::PreviewStatement() {
  // Only one preview is open at a time. preview_ is a QPointer and becomes null once a previous
  // preview has been deleted on close.
  if (preview_) preview_->close();
  auto* p = new TfrmPreview(BuildPages(), this);
  p->setAttribute(Qt::WA_DeleteOnClose);
  p->show();
  p->raise();
  preview_ = p;
  return p;
}

bool TfrmPrint::PrintStatement() { return PrintWithDialog(this, BuildPages()); }

void TfrmPrint::btnCloseClick() {
  // A failure to unfilter the tables is shown to the user, but the page still returns to the
  // overview and closes.
  try {
    core::UnfilterAllTables(dm_);
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
  }
  if (host_.ShowOverview) host_.ShowOverview();
  close();
}

TfrmPrint* ShowPrint(core::Tdm1& dm, PrintHost host, const std::function<void(QWidget*)>& show) {
  auto* page = new TfrmPrint(dm, std::move(host));
  // The page has no parent and deletes itself when closed.
  page->setAttribute(Qt::WA_DeleteOnClose);
  if (show) show(page);
  else page->show();
  return page;
}

}  // namespace vtm::ui
