// The overview page of the main window: the grid of statements, the Add, Edit, Delete and
// Print commands and the totals of the grid's current statement, with their hover rules.
#include "statement/ui/main_window.h"

#include <QStackedWidget>
#include <QFrame>
#include <QGridLayout>

#include "statement/core/db_functions.h"
#include "statement/ui/data_grid.h"
#include "statement/ui/pictures.h"
#include "statement/ui/main_window_parts.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

using namespace mainwindow;

namespace {

// One row of the overview's totals panel. Field is both the Sumvex field whose display text fills
// the amount and the key of overviewTotals_ and of the click and hover lookups; every Field in the
// table is distinct.
struct TotalRow {
  const char* Caption;
  const char* Field;
  void (TfrmMain::*Open)();  // nullptr: not clickable
  bool Sum;                  // a grand total, set apart
};

// Built once on the first call and kept for the program's life. The three "(H)" rows all open
// OpenOther, and the four Sum rows have no Open, so they can be neither clicked nor hovered blue.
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

}  // namespace

void TfrmMain::BuildOverview() {
  // The page is made without a parent; addWidget hands it to pc1_. Moving over the bare page
  // resets the tabs and the command pictures, so a hover picture never stays shown after the
  // pointer leaves it.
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

  // Three columns of tblClient as (field, caption, width). 200 + 190 + 27 = 417 of the grid's 436
  // pixels, leaving room for the frame and the row indicator.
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
  // Each command has an idle picture and a hover picture ("_Up") at the same spot. Moving over the
  // idle one runs Hover, which swaps them, and only the hover picture takes the click.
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
      // Pictures are found again by object name: ResetCommandImages and HoverOne look up "imAdd"
      // and "imAdd_Up", so the names here must match those exactly.
      images_[im->objectName()] = im;
    }
    up->setCursor(Qt::PointingHandCursor);
    up->hide();
    auto h = c.Hover;
    auto k = c.Click;
    connect(idle, &TImage::mouseMoved, this, [this, h] { (this->*h)(); });
    connect(up, &TImage::clicked, this, [this, k] { (this->*k)(); });
    // The four pictures land at x = 12, 123, 234 and 345.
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
    t->Value = new ClickAmount(QString(), panel);
    t->Value->setObjectName(QString("lbl") + r.Field);
    t->Caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->Caption->setFont(Font(12, r.Sum, true));
    t->Value->setFont(Font(12, r.Sum, true));
    t->Value->setMinimumWidth(60);
    if (!t->Clickable) {
      t->Caption->setCursor(Qt::ArrowCursor);
      t->Value->setCursor(Qt::ArrowCursor);
    }
    std::string field = r.Field;
    // wire runs at once for the caption and the amount. The handlers it stores copy field and
    // this, because r and t are references that only live for this pass of the loop.
    auto wire = [&](auto* c) {
      c->setFixedHeight(r.Sum ? 20 : 18);
      if (t->Clickable) {
        // Clicking and hovering both pass the field name, and OverviewTotalClick looks the row up
        // again by it.
        c->OnClick = [this, field] { OverviewTotalClick(field); };
        c->OnMove = [this, field] { HoverTotal(field); };
      } else {
        c->OnMove = [this] { ResetCommandImages(); };
      }
    };
    wire(t->Caption);
    wire(t->Value);
    // A grand total takes two grid rows: first a rule spanning both columns, then its caption and
    // amount. That is why row advances once here and once at the loop's end.
    if (r.Sum) {
      auto* line = new QFrame(panel);
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet("color: #b9c6dc;");
      lay->addWidget(line, row++, 0, 1, 2);
    }
    lay->addWidget(t->Caption, row, 0);
    lay->addWidget(t->Value, row, 1);  // the amount takes the room the captions leave
    t->SetBlue(false);
    // The map keeps the TotalText for lookups by field; the two labels themselves are children of
    // the panel.
    overviewTotals_[r.Field].reset(t);
    ++row;
  }
  // An empty stretching row after the last total keeps the rows packed at the top. Column 1's
  // stretch gives the spare width to the amounts.
  lay->setRowStretch(row, 1);
  lay->setColumnStretch(1, 1);
}

QLabel* TfrmMain::OverviewTotal(const std::string& field) const {
  auto it = overviewTotals_.find(field);
  return it == overviewTotals_.end() ? nullptr : it->second->Value;
}

bool TfrmMain::OverviewTotalIsBlue(const std::string& field) const {
  auto it = overviewTotals_.find(field);
  return it != overviewTotals_.end() && it->second->Blue;
}


// Turns every total back from blue and shows the idle picture of all four commands. Each Hover
// method calls this first, so at most one command or total is highlighted at a time.
void TfrmMain::ResetCommandImages() {
  for (auto& [f, t] : overviewTotals_) t->SetBlue(false);
  for (const char* n : {"imAdd", "imEdit", "imDelete", "imPrint"}) {
    images_[n]->show();
    images_[QString(n) + "_Up"]->hide();
  }
}

void TfrmMain::HoverAdd() { ResetCommandImages(); HoverOne(images_, "imAdd", "imAdd_Up"); }
void TfrmMain::HoverEdit() { ResetCommandImages(); HoverOne(images_, "imEdit", "imEdit_Up"); }
void TfrmMain::HoverDelete() { ResetCommandImages(); HoverOne(images_, "imDelete", "imDelete_Up"); }
void TfrmMain::HoverPrint() { ResetCommandImages(); HoverOne(images_, "imPrint", "imPrint_Up"); }

// A field that is not in overviewTotals_ leaves every total plain.
void TfrmMain::HoverTotal(const std::string& field) {
  ResetCommandImages();
  auto it = overviewTotals_.find(field);
  if (it != overviewTotals_.end()) it->second->SetBlue(true);
}

// EditMode must be set before OpenPersonalInfo, because the hook is told "new statement" only when
// EditMode is "Append".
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
  // Only an explicit Yes counts as consent. Any other answer returned by the prompter is taken as
  // No.
  prompts.AskYesNo = [this](const std::string& q) {
    return CurrentPrompter().AskYesNo(this, QString::fromStdString(q), false, PromptKind::Warning) == Answer::Yes;
  };
  prompts.Inform = [this](const std::string& t) {
    CurrentPrompter().Show(this, PromptKind::Confirmation, QString::fromStdString(t));
  };
  // The grid's row changes while the rows go; the views follow once, when the deletion is over
  // (the core deletes by the statement's id whatever the filters do meanwhile).
  quietId_ = true;
  Attempt([&] { core::DeleteStatement(*dm_, prompts); });
  quietId_ = false;
  lastId_ = "\x01";  // re-filter the details for whatever row is current now
  // dbIDChange now sees an id different from lastId_: it shows the current row's name, stores its
  // id in CurrentClientId and filters Sumvex for it. The grid then reloads without the deleted
  // rows.
  dbIDChange();
  grid_->Reload();
}

// Looks for the first row with this field that can be opened. A grand total or an unknown field
// does nothing, and the page opens only if reading the selection again raised no DatabaseError.
void TfrmMain::OverviewTotalClick(const std::string& field) {
  for (const TotalRow& r : OverviewRows()) {
    if (field != r.Field || !r.Open) continue;
    if (Attempt([this] { core::SelectStatement(*dm_); })) (this->*r.Open)();
    return;
  }
}

}  // namespace vtm::ui
