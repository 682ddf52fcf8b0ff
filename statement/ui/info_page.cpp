// The information page, the web link labels and the update check.
#include "statement/ui/info_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "statement/core/web_links.h"
#include "statement/ui/output_services.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

// ShowError shows these texts when OpenWebPage reports failure. The header exports them so other
// code can use the same wording.
const char* const kNoInternetToView = "You must be connected to the internet to view this page.";
const char* const kNoInternetToUpdate = "You must be connected to the internet to check for updates.";

TWebLinkLabel::TWebLinkLabel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("Label7"));
  setText(QString::fromUtf8(core::kMakerWebAddress));
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(0, 70, 160));
  setPalette(p);
}

void TWebLinkLabel::Label7Click() {
  // The error box is parented to the top-level window, so it sits over the information page rather
  // than over the label.
  if (!OpenWebPage(core::HomePageUrl())) ShowError(window(), QString::fromUtf8(kNoInternetToView));
}

void TWebLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
  // The base handler runs first. A click then counts only for a left-button release inside the
  // label, so dragging off it cancels.
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Label7Click();
}

TfrmInfo::TfrmInfo(InfoHost host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      host_(std::move(host)) {
  setObjectName(QStringLiteral("TfrmInfo"));
  setWindowTitle(QStringLiteral("Information"));
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // Puts a bold caption in column 0 and the value widget in column 1 of grid row r. It captures
  // the grid by reference, so it is only used while building here.
  auto row = [&](int r, const char* label, QLabel* value) {
    auto* l = new QLabel(QString::fromUtf8(label), this);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    g->addWidget(l, r, 0);
    g->addWidget(value, r, 1);
  };
  row(0, "Application Name:", new QLabel(QStringLiteral("Fiscanta 2010"), this));
  row(1, "Developed By:", new QLabel(QStringLiteral("Brenlow, LP"), this));
  // The version label is left empty here. FillLabels sets it each time the page is shown.
  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  row(2, "Version:", lblVersion);
  v->addLayout(g);
  Label7 = new TWebLinkLabel(this);
  v->addWidget(Label7, 0, Qt::AlignHCenter);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  v->addWidget(btnOK, 0, Qt::AlignHCenter);
  // OK goes through btnOKClick, so the host hears ReturnToMain before the page closes.
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  setFixedSize(340, 190);
}

void TfrmInfo::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Filling on show rather than on construction reads the version again every time the page
  // appears.
  FillLabels();
}

void TfrmInfo::FillLabels() { lblVersion->setText(QString::fromStdString(core::AppFileVersion())); }

void TfrmInfo::btnOKClick() {
  // The hook is optional. With an empty std::function the page just closes.
  if (host_.ReturnToMain) host_.ReturnToMain();
  close();
}

void CheckForUpdate(QWidget* parent) {
  // The update page address is built from the running file version, so the page receives the
  // version being checked.
  if (!OpenWebPage(core::UpdatePageUrl(core::AppFileVersion())))
    ShowError(parent, QString::fromUtf8(kNoInternetToUpdate));
}

}  // namespace vtm::ui
