// The main window's frame: its construction, the tabs and the Exit button above the pages,
// the page switches, the state it shows, other windows, start, return and close. The pages
// themselves are built in main_overview.cpp, main_statement_page.cpp and main_settings.cpp.
#include "statement/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

#include "statement/core/db_functions.h"
#include "statement/ui/data_grid.h"
#include "statement/ui/data_link.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/pictures.h"
#include "statement/ui/main_window_parts.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

using namespace mainwindow;

namespace {

// Shown by ShowStatementPage when no statement is selected, or when it can no longer be selected.
const char* const kSelectStatement = "Please select a financial statement to work with";

// Brings a window to the front; the offscreen platform of the tests has no stacking to change.
void RaiseWindow(QWidget* w) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  w->raise();
  w->activateWindow();
}

}  // namespace

// dm_ exists before the body runs. A failed connection only reports the error and building goes
// on; FormShow later closes the window when there is no connection.
TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dm_(std::make_unique<core::Tdm1>()) {
  setObjectName("frmMain");
  setWindowTitle("Brenlow, LP");
  setFixedSize(714, 513);
  setFont(Font(12));
  setMouseTracking(true);
  // Centred on the primary screen when there is one; otherwise the window keeps its default
  // position.
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // FormCreate: ConnectDatabase.
  std::string detail;
  bool damaged = false;
  // ConnectDatabase fills detail and damaged, and the report is built from them together with the
  // database's location.
  if (!core::ConnectDatabase(*dm_, &detail, &damaged))
    ShowError(this, QString::fromStdString(core::ConnectionErrorReport(core::LocateDatabase(), damaged, detail)));
  Build();
  // The links are made only after Build, so their callbacks find the pages and labels already
  // there. The two calls that follow fill the name and totals once at start.
  clientLink_ = std::make_unique<DataLink>(dm_->tblClient, [this] { dbIDChange(); });
  sumvexLink_ = std::make_unique<DataLink>(dm_->tblSumvex, [this] { RefreshTotals(); });
  dbIDChange();
  RefreshTotals();
}

TfrmMain::~TfrmMain() {
  // Every window shown from here goes first: they use the data module's tables.
  for (QPointer<QWidget>& w : shown_)
    if (w) delete w.data();
  // The links and the grid go before dm_, a member destroyed only after this body, because they
  // use its tables.
  clientLink_.reset();
  sumvexLink_.reset();
  delete grid_;  // its link goes before the data module
  grid_ = nullptr;
}

bool TfrmMain::Connected() const { return dm_->db1.Connected(); }

void TfrmMain::Build() {
  // The background covers the whole window and tracks the mouse, so moves over empty areas can
  // reset the hover pictures.
  auto* bg = new QLabel(this);
  bg->setPixmap(MainBackground());
  bg->setGeometry(rect());
  bg->setMouseTracking(true);

  pc1_ = new QStackedWidget(this);
  pc1_->setObjectName("pc1");
  // The page control sits under the tab strip: from y 75 to 493 of the 513-pixel window.
  pc1_->setGeometry(0, 75, 714, 418);
  pc1_->setMouseTracking(true);

  // The login pages come from a hook. Without one, or when it returns null, an empty page stands
  // in; either way it is the first page of pc1_ and keeps its own object name if it has one.
  if (Hooks().CreateLoginPages) tsLogin_ = Hooks().CreateLoginPages(*this);
  if (!tsLogin_) tsLogin_ = new QWidget;
  tsLogin_->setObjectName(tsLogin_->objectName().isEmpty() ? "tsLogin" : tsLogin_->objectName());
  pc1_->addWidget(tsLogin_);
  BuildOverview();
  BuildStatementPage();
  BuildSettings();
  // The window always opens on the login page; FormShow decides what comes next.
  pc1_->setCurrentWidget(tsLogin_);

  // The tabs: idle, hover and active pictures on top of each other.
  struct Tab {
    const char* Base;
    const char* Text;
    void (TfrmMain::*Hover)();
    void (TfrmMain::*Click)();
  };
  // Each tab has three pictures at one spot: "_blue" idle, "_orange" hover and "_white" active.
  // The tabs land at x = 252, 388 and 524.
  const Tab tabs[] = {{"imover", "Overview", &TfrmMain::HoverOverviewTab, &TfrmMain::imover_orangeClick},
                      {"imfs", "Statement", &TfrmMain::HoverStatementTab, &TfrmMain::imfs_orangeClick},
                      {"imset", "Settings", &TfrmMain::HoverSettingsTab, &TfrmMain::imset_orangeClick}};
  int x = 252;
  for (const Tab& t : tabs) {
    QString base = t.Base;
    auto* idle = new TImage(base + "_blue", TabPicture(t.Text, Look::Idle), this);
    auto* hover = new TImage(base + "_orange", TabPicture(t.Text, Look::Hover), this);
    auto* active = new TImage(base + "_white", TabPicture(t.Text, Look::Active), this);
    for (TImage* im : {idle, hover, active}) {
      im->move(x, 41);
      images_[im->objectName()] = im;
    }
    hover->setCursor(Qt::PointingHandCursor);
    hover->hide();
    active->hide();
    auto hoverFn = t.Hover;
    auto clickFn = t.Click;
    connect(idle, &TImage::mouseMoved, this, [this, hoverFn] { (this->*hoverFn)(); });
    // Moving over an active tab resets the hover pictures, and only the hover picture takes a
    // click.
    connect(active, &TImage::mouseMoved, this, [this] { ResetMainImages(); });
    connect(hover, &TImage::clicked, this, [this, clickFn] { (this->*clickFn)(); });
    x += 136;
  }
  auto* exitIdle = new TImage("imExit", ExitPicture(Look::Idle), this);
  auto* exitUp = new TImage("imExit_Up", ExitPicture(Look::Hover), this);
  for (TImage* im : {exitIdle, exitUp}) {
    im->move(634, 7);
    images_[im->objectName()] = im;
  }
  exitUp->setCursor(Qt::PointingHandCursor);
  exitUp->hide();
  connect(exitIdle, &TImage::mouseMoved, this, [this] { HoverExit(); });
  connect(exitUp, &TImage::clicked, this, [this] { imExit_UpClick(); });

  // The two hot spots have no text: 24 by 24 clickable areas at x 576 and 606, left of Exit.
  auto* info = new ClickText(QString(), this);
  info->setObjectName("lblInfo");
  info->setGeometry(576, 8, 24, 24);
  info->setToolTip("Information");
  info->OnClick = [this] { lblInfoClick(); };
  info->OnMove = [this] { ResetMainImages(); };
  lblInfo_ = info;
  auto* help = new ClickText(QString(), this);
  help->setObjectName("lblHelp");
  help->setGeometry(606, 8, 24, 24);
  help->setToolTip("Help");
  help->OnClick = [this] { lblHelpClick(); };
  help->OnMove = [this] { ResetMainImages(); };
  lblHelp_ = help;
}

// ---- state shown --------------------------------------------------------------------------------

void TfrmMain::dbIDChange() {
  // While quietId_ is set, during a deletion or the orphan cleanup, nothing is updated, not even
  // the name.
  if (quietId_) return;
  std::string id = dm_->tblClient.FieldText("Id");
  // The name follows every call, but CurrentClientId and the Sumvex filter change only when the id
  // differs from lastId_.
  if (lblStatementName_) lblStatementName_->setText(QString::fromStdString(dm_->tblClient.FieldText("FullName2")));
  if (id == lastId_) return;
  lastId_ = id;
  dm_->CurrentClientId = id;
  // lastId_ is already updated, so a filter that fails here is not tried again for the same id
  // until lastId_ is forced.
  if (dm_->tblSumvex.Active()) Attempt([this] { core::FilterStatementDetails(*dm_); });
}

// Every overview and statement total is set from the Sumvex display text of its own field.
void TfrmMain::RefreshTotals() {
  auto text = [this](const std::string& field) {
    return QString::fromStdString(dm_->tblSumvex.FieldDisplayText(field));
  };
  for (auto& [field, t] : overviewTotals_) t->Value->setText(text(field));
  for (auto& [field, l] : statementTotals_) l->setText(text(field));
}

// Returns nullptr for a name that was never built.
TImage* TfrmMain::Image(const QString& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : it->second;
}


// Only core::DatabaseError is caught: it is shown and false comes back. Other exceptions pass on
// to the caller.
bool TfrmMain::Attempt(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const core::DatabaseError& e) {
    ShowDatabaseError(this, e);
    return false;
  }
}

// Lets pending events run, so a page switch is painted before the caller goes on.
void TfrmMain::Settle() { QCoreApplication::processEvents(); }

// A null page is ignored, and a page not yet in pc1_ is added before it is shown.
void TfrmMain::ShowPage(QWidget* page) {
  if (page && pc1_->indexOf(page) < 0) pc1_->addWidget(page);
  if (page) pc1_->setCurrentWidget(page);
}

// ---- page switches ------------------------------------------------------------------------------

void TfrmMain::SetTabLooks() {
  // The white picture shows only for the tab whose flag is 1, raised above its blue picture. Every
  // orange picture is hidden.
  const std::pair<const char*, int> tabs[] = {{"imover", OverviewTabActive}, {"imfs", StatementTabActive}, {"imset", SettingsTabActive}};
  for (const auto& [base, flag] : tabs) {
    QString b = base;
    images_[b + "_blue"]->setVisible(true);
    images_[b + "_orange"]->setVisible(false);
    images_[b + "_white"]->setVisible(flag == 1);
    images_[b + "_white"]->raise();
  }
}

// The whole switch runs in one Attempt, so a DatabaseError stops the remaining steps. For example,
// if the unfilter fails, the page does not change.
void TfrmMain::ShowOverview() {
  Attempt([this] {
    grid_->Reload();
    OverviewTabActive = 1;
    StatementTabActive = 0;
    SettingsTabActive = 0;
    SetTabLooks();
    core::UnfilterAllTables(*dm_);
    ShowPage(tsOverview_);
    ResetCommandImages();
    core::FilterStatementDetails(*dm_);
    grid_->Reload();
  });
  Settle();
}

void TfrmMain::ShowStatementPage() {
  // A statement that another program deleted meanwhile still shows in the rows read before; the
  // selection reads the Client table again and then finds no row, so it is asked once more.
  bool selected = core::IsStatementSelected(*dm_) == "Yes" && Attempt([this] { core::SelectStatement(*dm_); }) &&
                  core::IsStatementSelected(*dm_) == "Yes";
  // On failure the Statement tab goes back to idle, and ShowOverview makes Overview the active
  // tab.
  if (!selected) {
    ShowError(this, kSelectStatement);
    images_["imfs_orange"]->hide();
    images_["imfs_white"]->hide();
    images_["imfs_blue"]->show();
    ShowOverview();
    return;
  }
  OverviewTabActive = 0;
  StatementTabActive = 1;
  SettingsTabActive = 0;
  SetTabLooks();
  ShowPage(tsStatement_);
  // The name and totals are refreshed for whatever statement is current now.
  dbIDChange();
  RefreshTotals();
  Settle();
}

// No database work is done here, so switching to Settings cannot fail.
void TfrmMain::ShowSettings() {
  OverviewTabActive = 0;
  StatementTabActive = 0;
  SettingsTabActive = 1;
  SetTabLooks();
  ShowPage(tsSettings_);
  ResetSettingsImages();
  Settle();
}

// ---- hover rules --------------------------------------------------------------------------------

void TfrmMain::ResetMainImages() {
  // Puts the tabs back to their active or idle looks and the Exit button to idle.
  SetTabLooks();
  images_["imExit"]->show();
  images_["imExit_Up"]->hide();
}

namespace {
// The hovered tab shows its orange picture on top. The others show blue with orange hidden; their
// white pictures are left as they were.
void HoverTab(std::map<QString, TImage*>& im, const QString& mine) {
  for (const char* base : {"imover", "imfs", "imset"}) {
    QString b = base;
    if (b == mine) {
      im[b + "_orange"]->show();
      im[b + "_orange"]->raise();
      im[b + "_blue"]->hide();
      im[b + "_white"]->hide();
    } else {
      im[b + "_blue"]->show();
      im[b + "_orange"]->hide();
    }
  }
}
}  // namespace

void TfrmMain::HoverOverviewTab() { HoverTab(images_, "imover"); }
void TfrmMain::HoverStatementTab() { HoverTab(images_, "imfs"); }
void TfrmMain::HoverSettingsTab() { HoverTab(images_, "imset"); }

void TfrmMain::HoverExit() {
  images_["imExit"]->hide();
  images_["imExit_Up"]->show();
}

// Only the idle pictures are disabled. A disabled widget gets no mouse events, so no hover picture
// appears and the tabs cannot be clicked until EnableTabImages runs.
void TfrmMain::DisableTabImages() {
  for (const char* n : {"imover_blue", "imfs_blue", "imset_blue"}) images_[n]->setEnabled(false);
}

void TfrmMain::EnableTabImages() {
  for (const char* n : {"imover_blue", "imfs_blue", "imset_blue"}) images_[n]->setEnabled(true);
}

// Moves over the window itself, outside the pages and pictures, reset every hover picture.
void TfrmMain::mouseMoveEvent(QMouseEvent* e) {
  ResetMainImages();
  e->accept();
}

// ---- other windows, start and close -------------------------------------------------------------

void TfrmMain::ShowSubWindow(QWidget* window) {
  // A null window is ignored. The window is deleted on close and made top-level; shown_ drops
  // windows already destroyed before adding this one, and the main window hides once it is shown.
  if (!window) return;
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (!window->isWindow()) window->setWindowFlag(Qt::Window);
  sub_ = window;
  std::erase_if(shown_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  shown_.emplace_back(window);
  if (QScreen* s = screen()) {
    QRect area = s->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  RaiseWindow(window);
  hide();
  Settle();
}

// Without a connection the window is only shown. Otherwise the active tab's page is rebuilt; with
// no flag set, the window is just shown and raised.
void TfrmMain::ReturnToMain() {
  show();
  if (!Connected()) return;
  if (OverviewTabActive == 1) {
    Attempt([this] { core::UnfilterAllTables(*dm_); });
    ShowPage(tsOverview_);
    ShowOverview();
  } else if (StatementTabActive == 1) {
    ShowPage(tsStatement_);
    ShowStatementPage();
  } else if (SettingsTabActive == 1) {
    ShowPage(tsSettings_);
    ShowSettings();
  }
  RaiseWindow(this);
}

void TfrmMain::ShowMainOverview() {
  show();
  ShowPage(tsOverview_);
  ShowOverview();
}

// From the overview, the filters are lifted and the overview is rebuilt without checking the
// connection. Every other tab goes through ReturnToMain.
void TfrmMain::ReturnToMainAfterCancel() {
  if (OverviewTabActive == 1) {
    Attempt([this] { core::UnfilterAllTables(*dm_); });
    ShowMainOverview();
  } else {
    ReturnToMain();
  }
}

// With no login hook, the program lets the user in at once.
void TfrmMain::StartLogin() {
  if (Hooks().RunLoginStep) Hooks().RunLoginStep(*this);
  else LetInWithoutLogin();
}

// Opens Settings when that tab was active, and the Overview otherwise.
void TfrmMain::LetInWithoutLogin() {
  LoginState = "In";
  EnableTabImages();
  if (SettingsTabActive == 1) ShowSettings();
  else ShowOverview();
}

void TfrmMain::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Show events from the window system, such as restoring from minimized, are skipped. Only a
  // show() by the program runs FormShow.
  if (!e->spontaneous()) FormShow();
}

void TfrmMain::FormShow() {
  // No database (gone, or never connected): the window closes and the program ends.
  if (core::LocateDatabase().empty() || !Connected()) {
    // Queued, so the close happens after the show event has finished.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  ResetMainImages();
  // Once LoginState is set, later shows, as from ReturnToMain, only reset the hover pictures.
  if (!LoginState.empty()) return;
  DisableTabImages();
  // Orphan rows go with quietId_ set, so dbIDChange ignores the row changes. lastId_ is then
  // forced so the name and filter follow whatever row is current.
  quietId_ = true;
  Attempt([this] { core::DeleteOrphanRows(*dm_); });  // a read-only file is told here already
  quietId_ = false;
  lastId_ = "\x01";
  dbIDChange();
  StartLogin();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // Open windows are hidden and deleted later, not at once. The database is then disconnected and
  // the application quits.
  for (QPointer<QWidget>& w : shown_) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
  core::DisconnectDatabase(*dm_);
  e->accept();
  QCoreApplication::quit();
}

}  // namespace vtm::ui
