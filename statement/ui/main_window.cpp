// The main window: building its pages and pictures, the page switches, the hover rules, the
// Open routines with their guards, start, return and close.
#include "statement/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "statement/core/db_functions.h"
#include "statement/ui/data_grid.h"
#include "statement/ui/data_link.h"
#include "statement/ui/entry_pages.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/image_button.h"
#include "statement/ui/pictures.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

namespace {

const char* const kSelectStatement = "Please select a financial statement to work with";
const char* const kPersonalInfoRequired = "Personal Information must be entered before continuing.";
const char* const kSelectToPrint = "Please select a \"Financial Statement to Print\".";
const char* const kHelpComingSoon = "Video Tutorial Coming Soon!";
const char* const kPersonalOnly =
    "This is a \"PERSONAL\" Financial Statement: \n\r\"SPOUSE\" information is disabled.\n\r\n\rTo change the "
    "status to a \"JOINT\" Financial Statement, Open \"PERSONAL INFORMATION\" and click on \"Yes\" for \"Joint "
    "Financial Statement\".";

QFont Font(int px, bool bold = false, bool condensed = false) {
  QFont f(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A widget area that reports mouse moves over its own background.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  std::function<void()> OnMove;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    if (OnMove) OnMove();
    e->accept();
  }
};

// A text that reacts to the mouse: hand cursor, a click routine and a move routine.
class ClickText : public QLabel {
 public:
  ClickText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
  }
  std::function<void()> OnClick, OnMove;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    if (OnMove) OnMove();
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
    e->accept();
  }
};

struct TotalRow {
  const char* Caption;
  const char* Field;
  void (TfrmMain::*Open)();  // nullptr: not clickable
  bool Sum;                  // a grand total, set apart
};

const std::vector<TotalRow>& OverviewRows() {
  static const std::vector<TotalRow> rows = {
      {"Cash (A):", "CashOnHand", &TfrmMain::OpenCash, false},
      {"Real Estate (B):", "RealEstateTotals", &TfrmMain::OpenRealEstate, false},
      {"Investments (C):", "InvestmentTotals", &TfrmMain::OpenInvestments, false},
      {"Automobiles (D):", "AutoTotal", &TfrmMain::OpenAutos, false},
      {"Life Insurance (E):", "LifeCash", &TfrmMain::OpenLifeInsurance, false},
      {"Personal Assets (F):", "PersonalAssets", &TfrmMain::OpenPersonal, false},
      {"Business Assets (G):", "BusinessAssets", &TfrmMain::OpenBusiness, false},
      {"Notes Receivable (H):", "NotesReceivable", &TfrmMain::OpenOther, false},
      {"Margin Accounts (H):", "MarginAccounts", &TfrmMain::OpenOther, false},
      {"All Other Assets (H):", "OtherAssetsTotal", &TfrmMain::OpenOther, false},
      {"Total Assets:", "TotalAssets", nullptr, true},
      {"Notes Payable (I):", "BankLiability", &TfrmMain::OpenBankLiabilities, false},
      {"Mortgages Payable (J):", "MortgageLiabilitiesTotals", &TfrmMain::OpenRealEstateLiabilities, false},
      {"Credit Card Liability (K):", "CreditCardLiability", &TfrmMain::OpenCreditCardLiabilities, false},
      {"Auto Liability (L):", "AutoLiability", &TfrmMain::OpenAutosLiabilities, false},
      {"Tax Liability (L):", "TaxLiability", &TfrmMain::OpenTaxLiabilities, false},
      {"All Other Liabilities (N):", "OtherLiability", &TfrmMain::OpenOtherLiabilities, false},
      {"Contingent Liabilities (O):", "ContingentLiability", &TfrmMain::OpenContingentLiabilities, false},
      {"Total Liabilities:", "TotalLiabilities", nullptr, true},
      {"Liabilities/Net Worth:", "TotalLiabilitiesandNetWorth", nullptr, true},
      {"Net Worth:", "NetWorth", nullptr, true},
  };
  return rows;
}

struct StatementLink {
  const char* Group;
  const char* Caption;
  std::function<void(TfrmMain&)> Open;
};

const std::vector<StatementLink>& StatementLinks() {
  auto person = [](void (TfrmMain::*open)()) {
    return [open](TfrmMain& m) {
      m.EditMode() = "Edit";
      (m.*open)();
    };
  };
  auto plain = [](void (TfrmMain::*open)()) { return [open](TfrmMain& m) { (m.*open)(); }; };
  static const std::vector<StatementLink> links = {
      {"Person", "Information", person(&TfrmMain::OpenPersonalInfo)},
      {"Person", "Employment", person(&TfrmMain::OpenPersonalEmployment)},
      {"Person", "Contacts", person(&TfrmMain::OpenPersonalContacts)},
      {"Spouse", "Information", person(&TfrmMain::OpenSpouseInfo)},
      {"Spouse", "Employment", person(&TfrmMain::OpenSpouseEmployment)},
      {"Spouse", "Contacts", person(&TfrmMain::OpenSpouseContacts)},
      {"Assets", "Cash", plain(&TfrmMain::OpenCash)},
      {"Assets", "Investments", plain(&TfrmMain::OpenInvestments)},
      {"Assets", "Real Estate", plain(&TfrmMain::OpenRealEstate)},
      {"Assets", "Autos", plain(&TfrmMain::OpenAutos)},
      {"Assets", "Life Insurance", plain(&TfrmMain::OpenLifeInsurance)},
      {"Assets", "Personal", plain(&TfrmMain::OpenPersonal)},
      {"Assets", "Business", plain(&TfrmMain::OpenBusiness)},
      {"Assets", "Other", plain(&TfrmMain::OpenOther)},
      {"Liabilities", "Bank", plain(&TfrmMain::OpenBankLiabilities)},
      {"Liabilities", "Mortgages", plain(&TfrmMain::OpenRealEstateLiabilities)},
      {"Liabilities", "Credit Cards", plain(&TfrmMain::OpenCreditCardLiabilities)},
      {"Liabilities", "Autos", plain(&TfrmMain::OpenAutosLiabilities)},
      {"Liabilities", "Taxes", plain(&TfrmMain::OpenTaxLiabilities)},
      {"Liabilities", "Other", plain(&TfrmMain::OpenOtherLiabilities)},
      {"Liabilities", "Contingent", plain(&TfrmMain::OpenContingentLiabilities)},
      {"Other", "Income", plain(&TfrmMain::OpenIncome)},
      {"Other", "Expenses", plain(&TfrmMain::OpenExpenses)},
      {"Other", "Legal 1", plain(&TfrmMain::OpenLegal)},
      {"Other", "Legal 2", plain(&TfrmMain::OpenLegal2)},
  };
  return links;
}

// Brings a window to the front; the offscreen platform of the tests has no stacking to change.
void RaiseWindow(QWidget* w) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  w->raise();
  w->activateWindow();
}

QString LinkKey(const QString& group, const QString& caption) { return group + "/" + caption; }

}  // namespace

// The text of one overview total: caption and value react together.
class TotalText {
 public:
  ClickText* Caption = nullptr;
  ClickText* Value = nullptr;
  bool Clickable = false;
  bool Blue = false;
  void SetBlue(bool blue) {
    Blue = blue && Clickable;
    const char* c = Blue ? "color: #1a5fd0;" : "color: black;";
    Caption->setStyleSheet(c);
    Value->setStyleSheet(c);
  }
};

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dm_(std::make_unique<core::Tdm1>()) {
  setObjectName("frmMain");
  setWindowTitle("Brenlow, LP");
  setFixedSize(714, 513);
  setFont(Font(12));
  setMouseTracking(true);
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // FormCreate: ConnectDatabase.
  std::string detail;
  if (!core::ConnectDatabase(*dm_, &detail)) ShowError(this, QString::fromUtf8(core::kConnectionErrorText));
  Build();
  clientLink_ = std::make_unique<DataLink>(dm_->tblClient, [this] { dbIDChange(); });
  sumvexLink_ = std::make_unique<DataLink>(dm_->tblSumvex, [this] { RefreshTotals(); });
  dbIDChange();
  RefreshTotals();
}

TfrmMain::~TfrmMain() {
  if (sub_) delete sub_.data();
  clientLink_.reset();
  sumvexLink_.reset();
  delete grid_;  // its link goes before the data module
  grid_ = nullptr;
}

bool TfrmMain::Connected() const { return dm_->db1.Connected(); }

void TfrmMain::Build() {
  auto* bg = new QLabel(this);
  bg->setPixmap(MainBackground());
  bg->setGeometry(rect());
  bg->setMouseTracking(true);

  pc1_ = new QStackedWidget(this);
  pc1_->setObjectName("pc1");
  pc1_->setGeometry(0, 75, 714, 418);
  pc1_->setMouseTracking(true);

  if (Hooks().CreateLoginPages) tsLogin_ = Hooks().CreateLoginPages(*this);
  if (!tsLogin_) tsLogin_ = new QWidget;
  tsLogin_->setObjectName(tsLogin_->objectName().isEmpty() ? "tsLogin" : tsLogin_->objectName());
  pc1_->addWidget(tsLogin_);
  BuildOverview();
  BuildStatementPage();
  BuildSettings();
  pc1_->setCurrentWidget(tsLogin_);

  // The tabs: idle, hover and active pictures on top of each other.
  struct Tab {
    const char* Base;
    const char* Text;
    void (TfrmMain::*Hover)();
    void (TfrmMain::*Click)();
  };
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

void TfrmMain::BuildOverview() {
  auto* page = new Backdrop(nullptr);
  page->setObjectName("tsOverview");
  page->setAutoFillBackground(false);
  page->OnMove = [this] {
    ResetMainImages();
    ResetCommandImages();
  };
  tsOverview_ = page;
  pc1_->addWidget(page);

  auto* title = new QLabel("Financial Statements", page);
  title->setFont(Font(15, true));
  title->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  title->setGeometry(12, 6, 300, 24);

  grid_ = new TDBGrid(dm_->tblClient, {{"LastName", "Last Name", 200}, {"FirstName", "First Name", 190}, {"MiddleInitial", "MI", 27}},
                      page);
  grid_->setObjectName("DBGrid1");
  grid_->setGeometry(12, 34, 436, 318);

  struct Cmd {
    const char* Name;
    const char* Text;
    Glyph G;
    void (TfrmMain::*Hover)();
    void (TfrmMain::*Click)();
  };
  const Cmd cmds[] = {{"imAdd", "Add", Glyph::Add, &TfrmMain::HoverAdd, &TfrmMain::imAdd_UpClick},
                      {"imEdit", "Edit", Glyph::Edit, &TfrmMain::HoverEdit, &TfrmMain::imEdit_UpClick},
                      {"imDelete", "Delete", Glyph::Delete, &TfrmMain::HoverDelete, &TfrmMain::imDelete_UpClick},
                      {"imPrint", "Print", Glyph::Print, &TfrmMain::HoverPrint, &TfrmMain::imPrint_UpClick}};
  int x = 12;
  for (const Cmd& c : cmds) {
    auto* idle = new TImage(c.Name, CommandPicture(c.Text, c.G, Look::Idle), page);
    auto* up = new TImage(QString(c.Name) + "_Up", CommandPicture(c.Text, c.G, Look::Hover), page);
    for (TImage* im : {idle, up}) {
      im->move(x, 364);
      images_[im->objectName()] = im;
    }
    up->setCursor(Qt::PointingHandCursor);
    up->hide();
    auto h = c.Hover;
    auto k = c.Click;
    connect(idle, &TImage::mouseMoved, this, [this, h] { (this->*h)(); });
    connect(up, &TImage::clicked, this, [this, k] { (this->*k)(); });
    x += 111;  // four pictures across the grid's width
  }

  auto* panel = new QFrame(page);
  panel->setObjectName("pnlTotals");
  panel->setGeometry(458, 6, 246, 404);
  panel->setStyleSheet("#pnlTotals { background: #f4f7fc; border: 1px solid #cdd8ea; border-radius: 6px; }");
  panel->setMouseTracking(true);
  auto* lay = new QGridLayout(panel);
  lay->setContentsMargins(8, 4, 8, 4);
  lay->setHorizontalSpacing(6);
  lay->setVerticalSpacing(0);
  int row = 0;
  for (const TotalRow& r : OverviewRows()) {
    auto* t = new TotalText;
    t->Clickable = r.Open != nullptr;
    t->Caption = new ClickText(r.Caption, panel);
    t->Value = new ClickText(QString(), panel);
    t->Value->setObjectName(QString("lbl") + r.Field);
    t->Caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->Caption->setFont(Font(12, r.Sum, true));
    t->Value->setFont(Font(12, r.Sum, true));
    t->Value->setMinimumWidth(84);
    if (!t->Clickable) {
      t->Caption->setCursor(Qt::ArrowCursor);
      t->Value->setCursor(Qt::ArrowCursor);
    }
    std::string field = r.Field;
    auto open = r.Open;
    for (ClickText* c : {t->Caption, t->Value}) {
      c->setFixedHeight(r.Sum ? 20 : 18);
      if (t->Clickable) {
        c->OnClick = [this, field] { OverviewTotalClick(field); };
        c->OnMove = [this, field] { HoverTotal(field); };
      } else {
        c->OnMove = [this] { ResetCommandImages(); };
      }
    }
    (void)open;
    if (r.Sum) {
      auto* line = new QFrame(panel);
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet("color: #b9c6dc;");
      lay->addWidget(line, row++, 0, 1, 2);
    }
    lay->addWidget(t->Caption, row, 0);
    lay->addWidget(t->Value, row, 1);
    t->SetBlue(false);
    overviewTotals_[r.Field].reset(t);
    ++row;
  }
  lay->setRowStretch(row, 1);
}

void TfrmMain::BuildStatementPage() {
  auto* page = new Backdrop(nullptr);
  page->setObjectName("tsFinancialStatement");
  page->OnMove = [this] { ResetMainImages(); };
  tsStatement_ = page;
  pc1_->addWidget(page);

  auto* over = new QLabel("Financial Statement of", page);
  over->setFont(Font(11));
  over->setStyleSheet("color: #5a6473;");
  over->setGeometry(14, 6, 400, 16);
  lblStatementName_ = new QLabel(page);
  lblStatementName_->setObjectName("lblFullName2");
  lblStatementName_->setFont(Font(19, true));
  lblStatementName_->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  lblStatementName_->setGeometry(14, 22, 680, 28);

  const std::pair<const char*, const char*> groups[] = {
      {"Person", "Personal"}, {"Spouse", "Spouse"}, {"Assets", "Assets"}, {"Liabilities", "Liabilities"}, {"Other", "Income, Expenses, Legal"}};
  int x = 12;
  for (const auto& [key, title] : groups) {
    auto* box = new QFrame(page);
    box->setObjectName(QString("grp") + key);
    box->setGeometry(x, 60, 130, 222);
    box->setStyleSheet(QString("#grp%1 { background: #f4f7fc; border: 1px solid #cdd8ea; border-radius: 6px; }").arg(key));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 6, 6, 6);
    v->setSpacing(2);
    auto* head = new QLabel(title, box);
    head->setFont(Font(12, true));
    head->setWordWrap(true);
    head->setStyleSheet(QString("color: %1; border: none; background: transparent;").arg(Navy().name()));
    v->addWidget(head);
    auto* rule = new QFrame(box);
    rule->setFixedHeight(2);
    rule->setStyleSheet(QString("background: %1; border: none;").arg(Accent().name()));
    v->addWidget(rule);
    v->addSpacing(3);
    for (const StatementLink& l : StatementLinks()) {
      if (QString(l.Group) != key) continue;
      auto* t = new ClickText(l.Caption, box);
      t->setObjectName(QString("lbl") + key + QString(l.Caption).remove(' '));
      t->setFont(Font(12));
      t->setStyleSheet("QLabel { color: #1a4a9a; border: none; background: transparent; } QLabel:hover { color: #e07a10; text-decoration: underline; }");
      t->setAttribute(Qt::WA_Hover);
      QString g = key, c = l.Caption;
      t->OnClick = [this, g, c] { StatementLabelClick(g, c); };
      v->addWidget(t);
      statementLabels_[LinkKey(g, c)] = t;
    }
    v->addStretch(1);
    x += 138;
  }

  auto* totals = new QFrame(page);
  totals->setObjectName("pnlStatementTotals");
  totals->setGeometry(12, 294, 682, 112);
  totals->setStyleSheet("#pnlStatementTotals { background: #f4f7fc; border: 1px solid #cdd8ea; border-radius: 6px; }");
  auto* g = new QGridLayout(totals);
  g->setContentsMargins(20, 10, 20, 10);
  g->setHorizontalSpacing(12);
  const std::pair<const char*, const char*> rows[] = {{"Total Assets:", "TotalAssets"},
                                                      {"Total Liabilities:", "TotalLiabilities"},
                                                      {"Liabilities and Net Worth:", "TotalLiabilitiesandNetWorth"},
                                                      {"Net Worth:", "NetWorth"}};
  int i = 0;
  for (const auto& [caption, field] : rows) {
    auto* c = new QLabel(caption, totals);
    c->setFont(Font(13, true));
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c->setStyleSheet("border: none; background: transparent;");
    auto* v = new QLabel(totals);
    v->setObjectName(QString("lblStmt") + field);
    v->setFont(Font(13, true));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setMinimumWidth(130);
    v->setStyleSheet(QString("color: %1; border: none; background: transparent;").arg(Navy().name()));
    g->addWidget(c, i / 2, (i % 2) * 2);
    g->addWidget(v, i / 2, (i % 2) * 2 + 1);
    statementTotals_[field] = v;
    ++i;
  }
  g->setColumnStretch(0, 1);
  g->setColumnStretch(2, 1);
}

void TfrmMain::BuildSettings() {
  auto* page = new Backdrop(nullptr);
  page->setObjectName("tsSettings");
  page->OnMove = [this] {
    ResetMainImages();
    ResetSettingsImages();
  };
  tsSettings_ = page;
  pc1_->addWidget(page);

  auto* title = new QLabel("Settings", page);
  title->setFont(Font(15, true));
  title->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  title->setGeometry(28, 40, 300, 24);
  auto* note = new QLabel("Protect the program with a login, keep a copy of your statements, or look for a newer version.", page);
  note->setFont(Font(12));
  note->setStyleSheet("color: #5a6473;");
  note->setGeometry(28, 66, 660, 20);

  struct Tile {
    const char* Name;
    const char* Text;
    const char* Note;
    Glyph G;
    void (TfrmMain::*Hover)();
    void (TfrmMain::*Click)();
  };
  const Tile tiles[] = {
      {"imUpdateLogin", "Update Login", "Change or remove the password", Glyph::Login, &TfrmMain::HoverUpdateLogin,
       &TfrmMain::imUpdateLogin_upClick},
      {"imBackup", "Backup", "Copy the database to a folder", Glyph::Backup, &TfrmMain::HoverBackup, &TfrmMain::imBackup_upClick},
      {"imRestore", "Restore", "Bring back a saved copy", Glyph::Restore, &TfrmMain::HoverRestore, &TfrmMain::imRestore_upClick},
      {"imCheckUpdate", "Check Update", "Look for a newer version", Glyph::Update, &TfrmMain::HoverCheckUpdate,
       &TfrmMain::imCheckUpdate_upClick}};
  int x = 28;
  for (const Tile& t : tiles) {
    auto* idle = new TImage(t.Name, TilePicture(t.Text, t.Note, t.G, Look::Idle), page);
    auto* up = new TImage(QString(t.Name) + "_up", TilePicture(t.Text, t.Note, t.G, Look::Hover), page);
    for (TImage* im : {idle, up}) {
      im->move(x, 120);
      images_[im->objectName()] = im;
    }
    up->setCursor(Qt::PointingHandCursor);
    up->hide();
    auto h = t.Hover;
    auto k = t.Click;
    connect(idle, &TImage::mouseMoved, this, [this, h] { (this->*h)(); });
    connect(up, &TImage::clicked, this, [this, k] { (this->*k)(); });
    x += 168;
  }
}

// ---- state shown --------------------------------------------------------------------------------

void TfrmMain::dbIDChange() {
  if (quietId_) return;
  std::string id;
  try {
    if (dm_->tblClient.Active()) id = dm_->tblClient.FieldByName("Id").AsString();
  } catch (const core::DatabaseError&) {
  }
  if (lblStatementName_) {
    QString name;
    try {
      if (dm_->tblClient.Active()) name = QString::fromStdString(dm_->tblClient.FieldByName("FullName2").AsString());
    } catch (const core::DatabaseError&) {
    }
    lblStatementName_->setText(name);
  }
  if (id == lastId_) return;
  lastId_ = id;
  dm_->CurrentClientId = id;
  if (dm_->tblSumvex.Active()) {
    try {
      core::FilterStatementDetails(*dm_);
    } catch (const core::DatabaseError& e) {
      ShowError(this, QString::fromStdString(e.what()));
    }
  }
}

void TfrmMain::RefreshTotals() {
  auto text = [this](const std::string& field) {
    try {
      if (dm_->tblSumvex.Active() && dm_->tblSumvex.RecordCount() > 0)
        return QString::fromStdString(dm_->tblSumvex.FieldByName(field).DisplayText());
    } catch (const core::DatabaseError&) {
    }
    return QString();
  };
  for (auto& [field, t] : overviewTotals_) t->Value->setText(text(field));
  for (auto& [field, l] : statementTotals_) l->setText(text(field));
}

TImage* TfrmMain::Image(const QString& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : it->second;
}

QLabel* TfrmMain::OverviewTotal(const std::string& field) const {
  auto it = overviewTotals_.find(field);
  return it == overviewTotals_.end() ? nullptr : it->second->Value;
}

bool TfrmMain::OverviewTotalIsBlue(const std::string& field) const {
  auto it = overviewTotals_.find(field);
  return it != overviewTotals_.end() && it->second->Blue;
}

QLabel* TfrmMain::StatementTotal(const std::string& field) const {
  auto it = statementTotals_.find(field);
  return it == statementTotals_.end() ? nullptr : it->second;
}

QLabel* TfrmMain::StatementLabel(const QString& group, const QString& caption) const {
  auto it = statementLabels_.find(LinkKey(group, caption));
  return it == statementLabels_.end() ? nullptr : it->second;
}

void TfrmMain::Settle() { QCoreApplication::processEvents(); }

void TfrmMain::ShowPage(QWidget* page) {
  if (page && pc1_->indexOf(page) < 0) pc1_->addWidget(page);
  if (page) pc1_->setCurrentWidget(page);
}

// ---- page switches ------------------------------------------------------------------------------

void TfrmMain::SetTabLooks() {
  const std::pair<const char*, int> tabs[] = {{"imover", OverviewTabActive}, {"imfs", StatementTabActive}, {"imset", SettingsTabActive}};
  for (const auto& [base, flag] : tabs) {
    QString b = base;
    images_[b + "_blue"]->setVisible(true);
    images_[b + "_orange"]->setVisible(false);
    images_[b + "_white"]->setVisible(flag == 1);
    images_[b + "_white"]->raise();
  }
}

void TfrmMain::ShowOverview() {
  try {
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
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
  }
  Settle();
}

void TfrmMain::ShowStatementPage() {
  if (core::IsStatementSelected(*dm_) != "Yes") {
    ShowError(this, kSelectStatement);
    images_["imfs_orange"]->hide();
    images_["imfs_white"]->hide();
    images_["imfs_blue"]->show();
    ShowOverview();
    return;
  }
  try {
    core::SelectStatement(*dm_);
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
  }
  OverviewTabActive = 0;
  StatementTabActive = 1;
  SettingsTabActive = 0;
  SetTabLooks();
  ShowPage(tsStatement_);
  dbIDChange();
  RefreshTotals();
  Settle();
}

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
  SetTabLooks();
  images_["imExit"]->show();
  images_["imExit_Up"]->hide();
}

namespace {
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

void TfrmMain::ResetCommandImages() {
  for (auto& [f, t] : overviewTotals_) t->SetBlue(false);
  for (const char* n : {"imAdd", "imEdit", "imDelete", "imPrint"}) {
    images_[n]->show();
    images_[QString(n) + "_Up"]->hide();
  }
}

namespace {
void HoverOne(std::map<QString, TImage*>& im, const QString& idle, const QString& up) {
  im[idle]->hide();
  im[up]->show();
  im[up]->raise();
}
}  // namespace

void TfrmMain::HoverAdd() { ResetCommandImages(); HoverOne(images_, "imAdd", "imAdd_Up"); }
void TfrmMain::HoverEdit() { ResetCommandImages(); HoverOne(images_, "imEdit", "imEdit_Up"); }
void TfrmMain::HoverDelete() { ResetCommandImages(); HoverOne(images_, "imDelete", "imDelete_Up"); }
void TfrmMain::HoverPrint() { ResetCommandImages(); HoverOne(images_, "imPrint", "imPrint_Up"); }

void TfrmMain::HoverTotal(const std::string& field) {
  ResetCommandImages();
  auto it = overviewTotals_.find(field);
  if (it != overviewTotals_.end()) it->second->SetBlue(true);
}

void TfrmMain::ResetSettingsImages() {
  for (const char* n : {"imUpdateLogin", "imBackup", "imRestore", "imCheckUpdate"}) {
    images_[n]->show();
    images_[QString(n) + "_up"]->hide();
  }
}

void TfrmMain::HoverUpdateLogin() { ResetSettingsImages(); HoverOne(images_, "imUpdateLogin", "imUpdateLogin_up"); }
void TfrmMain::HoverBackup() { ResetSettingsImages(); HoverOne(images_, "imBackup", "imBackup_up"); }
void TfrmMain::HoverRestore() { ResetSettingsImages(); HoverOne(images_, "imRestore", "imRestore_up"); }
void TfrmMain::HoverCheckUpdate() { ResetSettingsImages(); HoverOne(images_, "imCheckUpdate", "imCheckUpdate_up"); }

void TfrmMain::DisableTabImages() {
  for (const char* n : {"imover_blue", "imfs_blue", "imset_blue"}) images_[n]->setEnabled(false);
}

void TfrmMain::EnableTabImages() {
  for (const char* n : {"imover_blue", "imfs_blue", "imset_blue"}) images_[n]->setEnabled(true);
}

void TfrmMain::mouseMoveEvent(QMouseEvent* e) {
  ResetMainImages();
  e->accept();
}

// ---- Open routines ------------------------------------------------------------------------------

bool TfrmMain::NeedsStatement() {
  if (core::IsStatementSelected(*dm_) == "Yes") return true;
  ShowPersonalInfoRequired();
  return false;
}

bool TfrmMain::NeedsJoint() {
  std::string joint;
  try {
    joint = dm_->tblClient.FieldByName("JointStatement").AsString();
  } catch (const core::DatabaseError&) {
  }
  if (joint == "Yes") return true;
  CurrentPrompter().Show(this, PromptKind::Warning, kPersonalOnly);
  return false;
}

void TfrmMain::ShowPersonalInfoRequired() { ShowError(this, kPersonalInfoRequired); }

void TfrmMain::OpenPersonalInfo() {
  try {
    core::SelectStatement(*dm_);
    if (!Hooks().OpenPersonalInfo) return;
    core::EditOrAppendClient(*dm_);
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
    return;
  }
  Hooks().OpenPersonalInfo(*this, dm_->EditMode == "Append");
}

void TfrmMain::OpenPersonPage(const std::function<void(TfrmMain&)>& hook, bool spouse) {
  if (!NeedsStatement()) return;
  if (spouse && !NeedsJoint()) return;
  if (!hook) return;
  try {
    core::EditOrAppendClient(*dm_);
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
    return;
  }
  hook(*this);
}

void TfrmMain::OpenPersonalEmployment() { OpenPersonPage(Hooks().OpenPersonalEmployment, false); }
void TfrmMain::OpenPersonalContacts() { OpenPersonPage(Hooks().OpenPersonalContacts, false); }
void TfrmMain::OpenSpouseInfo() { OpenPersonPage(Hooks().OpenSpouseInfo, true); }
void TfrmMain::OpenSpouseEmployment() { OpenPersonPage(Hooks().OpenSpouseEmployment, true); }
void TfrmMain::OpenSpouseContacts() { OpenPersonPage(Hooks().OpenSpouseContacts, true); }

void TfrmMain::OpenEntry(const char* className) {
  if (!NeedsStatement()) return;
  OpenEntryPage(*this, className);
}

void TfrmMain::OpenCash() { OpenEntry("TfrmCash"); }
void TfrmMain::OpenInvestments() { OpenEntry("TfrmInvestments"); }
void TfrmMain::OpenRealEstate() { OpenEntry("TfrmRealEstate"); }
void TfrmMain::OpenAutos() { OpenEntry("TfrmAutos"); }
void TfrmMain::OpenLifeInsurance() { OpenEntry("TfrmLifeInsurance"); }
void TfrmMain::OpenPersonal() { OpenEntry("TfrmPersonal"); }
void TfrmMain::OpenBusiness() { OpenEntry("TfrmBusiness"); }
void TfrmMain::OpenOther() { OpenEntry("TfrmOther"); }
void TfrmMain::OpenBankLiabilities() { OpenEntry("TfrmBank_Liabilities"); }
void TfrmMain::OpenRealEstateLiabilities() { OpenEntry("TfrmRealEstate_Liabilities"); }
void TfrmMain::OpenCreditCardLiabilities() { OpenEntry("TfrmCreditCard_Liabilities"); }
void TfrmMain::OpenAutosLiabilities() { OpenEntry("TfrmAutos_Liabilities"); }
void TfrmMain::OpenTaxLiabilities() { OpenEntry("TfrmTax_Liabilities"); }
void TfrmMain::OpenOtherLiabilities() { OpenEntry("TfrmOther_Liabilities"); }
void TfrmMain::OpenContingentLiabilities() { OpenEntry("TfrmContingent_Liabilities"); }
void TfrmMain::OpenIncome() { OpenEntry("TfrmIncome"); }
void TfrmMain::OpenExpenses() { OpenEntry("TfrmExpenses"); }

void TfrmMain::OpenLegal() {
  if (!NeedsStatement()) return;
  if (Hooks().OpenLegal) Hooks().OpenLegal(*this);
}

void TfrmMain::OpenLegal2() {
  if (!NeedsStatement()) return;
  if (Hooks().OpenLegal2) Hooks().OpenLegal2(*this);
}

void TfrmMain::OpenPrint() {
  try {
    core::SelectStatement(*dm_);
    if (core::IsStatementSelected(*dm_) != "Yes") {
      CurrentPrompter().Show(this, PromptKind::Warning, kSelectToPrint);
      core::UnfilterAllTables(*dm_);
      return;
    }
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
    return;
  }
  if (Hooks().OpenPrint) Hooks().OpenPrint(*this);
}

void TfrmMain::OpenBackup() {
  if (Hooks().OpenBackup) Hooks().OpenBackup(*this);
}

void TfrmMain::OpenRestore() {
  if (Hooks().OpenRestore) Hooks().OpenRestore(*this);
}

void TfrmMain::OpenInfo() {
  if (Hooks().OpenInfo) Hooks().OpenInfo(*this);
}

void TfrmMain::imAdd_UpClick() {
  dm_->EditMode = "Append";
  OpenPersonalInfo();
}

void TfrmMain::imEdit_UpClick() {
  dm_->EditMode = "Edit";
  OpenPersonalInfo();
}

void TfrmMain::imDelete_UpClick() {
  core::StatementPrompts prompts;
  prompts.AskYesNo = [this](const std::string& q) {
    return CurrentPrompter().AskYesNo(this, QString::fromStdString(q), false) == Answer::Yes;
  };
  prompts.Inform = [this](const std::string& t) {
    CurrentPrompter().Show(this, PromptKind::Confirmation, QString::fromStdString(t));
  };
  // The grid's row changes while the rows go; the views follow once, when the deletion is over
  // (the core deletes by the statement's id whatever the filters do meanwhile).
  quietId_ = true;
  try {
    core::DeleteStatement(*dm_, prompts);
  } catch (const core::DatabaseError& e) {
    quietId_ = false;
    ShowError(this, QString::fromStdString(e.what()));
  }
  quietId_ = false;
  lastId_ = "\x01";  // re-filter the details for whatever row is current now
  dbIDChange();
  grid_->Reload();
}

void TfrmMain::imCheckUpdate_upClick() {
  if (Hooks().CheckUpdate) Hooks().CheckUpdate(*this);
}

void TfrmMain::lblInfoClick() {
  try {
    core::SelectStatement(*dm_);
  } catch (const core::DatabaseError&) {
  }
  OpenInfo();
}

void TfrmMain::lblHelpClick() {
  try {
    core::SelectStatement(*dm_);
  } catch (const core::DatabaseError&) {
  }
  ShowInformation(this, kHelpComingSoon);
}

void TfrmMain::StatementLabelClick(const QString& group, const QString& caption) {
  for (const StatementLink& l : StatementLinks()) {
    if (group != l.Group || caption != l.Caption) continue;
    try {
      core::SelectStatement(*dm_);
    } catch (const core::DatabaseError& e) {
      ShowError(this, QString::fromStdString(e.what()));
      return;
    }
    l.Open(*this);
    return;
  }
}

void TfrmMain::OverviewTotalClick(const std::string& field) {
  for (const TotalRow& r : OverviewRows()) {
    if (field != r.Field || !r.Open) continue;
    try {
      core::SelectStatement(*dm_);
    } catch (const core::DatabaseError& e) {
      ShowError(this, QString::fromStdString(e.what()));
      return;
    }
    (this->*r.Open)();
    return;
  }
}

// ---- other windows, start and close -------------------------------------------------------------

void TfrmMain::ShowSubWindow(QWidget* window) {
  if (!window) return;
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (!window->isWindow()) window->setWindowFlag(Qt::Window);
  sub_ = window;
  if (QScreen* s = screen()) {
    QRect area = s->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  RaiseWindow(window);
  hide();
  Settle();
}

void TfrmMain::ReturnToMain() {
  show();
  if (!Connected()) return;
  if (OverviewTabActive == 1) {
    try {
      core::UnfilterAllTables(*dm_);
    } catch (const core::DatabaseError&) {
    }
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

void TfrmMain::ReturnToMainAfterCancel() {
  if (OverviewTabActive == 1) {
    try {
      core::UnfilterAllTables(*dm_);
    } catch (const core::DatabaseError&) {
    }
    ShowMainOverview();
  } else {
    ReturnToMain();
  }
}

void TfrmMain::StartLogin() {
  if (Hooks().RunLoginStep) Hooks().RunLoginStep(*this);
  else LetInWithoutLogin();
}

void TfrmMain::LetInWithoutLogin() {
  LoginState = "In";
  EnableTabImages();
  if (SettingsTabActive == 1) ShowSettings();
  else ShowOverview();
}

void TfrmMain::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmMain::FormShow() {
  // No database (gone, or never connected): the window closes and the program ends.
  if (core::LocateDatabase().empty() || !Connected()) {
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  ResetMainImages();
  if (!LoginState.empty()) return;
  DisableTabImages();
  quietId_ = true;
  try {
    core::DeleteOrphanRows(*dm_);
  } catch (const core::DatabaseError& e) {
    ShowError(this, QString::fromStdString(e.what()));
  }
  quietId_ = false;
  lastId_ = "\x01";
  dbIDChange();
  StartLogin();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (sub_) {
    sub_->hide();
    sub_->deleteLater();
  }
  core::DisconnectDatabase(*dm_);
  e->accept();
  QCoreApplication::quit();
}

}  // namespace vtm::ui
