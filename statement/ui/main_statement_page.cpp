// The statement page of the main window: the statement's name, the clickable labels that open
// the statement's pages and its four grand totals.
#include "statement/ui/main_window.h"

#include <QStackedWidget>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "statement/core/db_functions.h"
#include "statement/ui/pictures.h"
#include "statement/ui/main_window_parts.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

using namespace mainwindow;

namespace {

// Group names the box the link sits in, and Caption is its text. The pair Group and Caption
// identifies the link again when it is clicked.
struct StatementLink {
  const char* Group;
  const char* Caption;
  std::function<void(TfrmMain&)> Open;
};

const std::vector<StatementLink>& StatementLinks() {
  // The person pages open in edit mode: EditMode is set to "Edit" first, so OpenPersonalInfo tells
  // its hook that this is not a new statement.
  auto person = [](void (TfrmMain::*open)()) {
    return [open](TfrmMain& m) {
      m.EditMode() = "Edit";
      (m.*open)();
    };
  };
  auto plain = [](void (TfrmMain::*open)()) { return [open](TfrmMain& m) { (m.*open)(); }; };
  // Built once and kept. Within a group, this order is the order of the labels in its box.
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



}  // namespace

void TfrmMain::BuildStatementPage() {
  auto* page = new Backdrop(nullptr);
  page->setObjectName("tsFinancialStatement");
  // This page has no command pictures, so moving over it only resets the tabs and the Exit button.
  page->OnMove = [this] { ResetMainImages(); };
  tsStatement_ = page;
  pc1_->addWidget(page);

  auto* over = new QLabel("Financial Statement of", page);
  over->setFont(Font(11));
  over->setStyleSheet("color: #5a6473;");
  over->setGeometry(14, 6, 400, 16);
  // Filled by dbIDChange from the current Client row's FullName2, on every call, even when the id
  // is unchanged.
  lblStatementName_ = new QLabel(page);
  lblStatementName_->setObjectName("lblFullName2");
  lblStatementName_->setFont(Font(19, true));
  lblStatementName_->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  lblStatementName_->setGeometry(14, 22, 680, 28);

  // key matches StatementLink::Group and goes into the object names; title is the heading shown
  // over the box.
  const std::pair<const char*, const char*> groups[] = {
      {"Person", "Personal"}, {"Spouse", "Spouse"}, {"Assets", "Assets"}, {"Liabilities", "Liabilities"}, {"Other", "Income, Expenses, Legal"}};
  int x = 12;
  for (const auto& [key, title] : groups) {
    auto* box = new QFrame(page);
    box->setObjectName(QString("grp") + key);
    // Boxes 130 wide, 138 apart: x = 12, 150, 288, 426 and 564, so the last one ends at 694.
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
      // Every box scans the whole link table and keeps only its own group's links, in table order.
      if (QString(l.Group) != key) continue;
      auto* t = new ClickText(l.Caption, box);
      // The object name drops the spaces from the caption: "Liabilities" with "Credit Cards"
      // becomes lblLiabilitiesCreditCards.
      t->setObjectName(QString("lbl") + key + QString(l.Caption).remove(' '));
      t->setFont(Font(12));
      t->setStyleSheet("QLabel { color: #1a4a9a; border: none; background: transparent; } QLabel:hover { color: #e07a10; text-decoration: underline; }");
      t->setAttribute(Qt::WA_Hover);
      // Copies of the group and caption go into the handler, because key and l belong to the loop.
      QString g = key, c = l.Caption;
      t->OnClick = [this, g, c] { StatementLabelClick(g, c); };
      v->addWidget(t);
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
  // Laid out two by two: row i / 2, column (i % 2) * 2 for the caption and the next column for the
  // amount. For example, i = 3 (Net Worth) goes to row 1, columns 2 and 3.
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
    auto* v = new TFitLabel(totals);
    v->setObjectName(QString("lblStmt") + field);
    v->setFont(Font(13, true));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setMinimumWidth(130);
    v->setStyleSheet(QString("color: %1; border: none; background: transparent;").arg(Navy().name()));
    g->addWidget(c, i / 2, (i % 2) * 2);
    g->addWidget(v, i / 2, (i % 2) * 2 + 1);
    // RefreshTotals writes the Sumvex display text of each field into these labels.
    statementTotals_[field] = v;
    ++i;
  }
  // Spare width goes to the two caption columns, so the captions push the amounts to their right
  // edges.
  g->setColumnStretch(0, 1);
  g->setColumnStretch(2, 1);
}

QLabel* TfrmMain::StatementTotal(const std::string& field) const {
  auto it = statementTotals_.find(field);
  return it == statementTotals_.end() ? nullptr : it->second;
}


// The first link matching both group and caption opens, and only after the selection is read again
// without a DatabaseError. An unknown pair does nothing.
void TfrmMain::StatementLabelClick(const QString& group, const QString& caption) {
  for (const StatementLink& l : StatementLinks()) {
    if (group != l.Group || caption != l.Caption) continue;
    if (Attempt([this] { core::SelectStatement(*dm_); })) l.Open(*this);
    return;
  }
}

}  // namespace vtm::ui
