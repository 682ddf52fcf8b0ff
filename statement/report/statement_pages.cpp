// The statement's report pages: page headers, the person blocks, the balance sheet, the income
// and expenditure summary, the legal answers, contacts and signatures, and the asset, liability
// and income schedules. Filled pages read the selected statement; blank pages put ruled lines
// where the values would be.
#include "statement/report/statement_pages.h"

#include <algorithm>
#include <climits>

#include "statement/core/web_links.h"

namespace vtm::report {
namespace {

using core::Table;
using core::Tdm1;

// The content frame runs from 36 to 576 on the 612-point sheet, with kMid at 306.
constexpr double L = kMargin;            // left edge of the content
constexpr double R = kMargin + kContentWidth;  // right edge
constexpr double kMid = L + kContentWidth / 2;

const Font kTitleFont{20, true, false};
const Font kHeaderFont{14, true, false};
const Font kSectionFont{11, true, false};
const Font kScheduleFont{9, true, false};
const Font kLabelFont{7.5, false, false};
const Font kBoldLabelFont{7.5, true, false};
const Font kNoteFont{6.5, false, true};
const Font kValueFont{8, false, false};
const Font kBoldValueFont{8, true, false};
const Font kColumnFont{7, true, false};
const Font kSmallFont{7, false, false};

// Grays use Item::Gray's scale of 0 black to 1 white: light shading, mid-gray write lines for the
// blank form, and lighter row rules between filled rows.
constexpr double kShadeGray = 0.88;
constexpr double kWriteLineGray = 0.55;
constexpr double kRowRuleGray = 0.82;

// ---- where the values come from ---------------------------------------------------------------

// The selected statement's rows, or nothing at all for the blank form.
class Data {
 public:
  // A null module makes Rows return 0 and every cell return empty. That is how the same page code
  // builds the blank form.
  explicit Data(Tdm1* dm) : dm_(dm) {}
  bool Blank() const { return dm_ == nullptr; }
  // A field of the statement's single row of Client, Sumvex or Legal, as display text.
  std::string One(const char* table, const char* field) const { return Cell(table, 0, field); }
  // A table that is missing or not active counts as having no rows, so AddSchedule leaves its
  // schedule out.
  int Rows(const char* table) const {
    Table* t = dm_ ? dm_->TableByName(table) : nullptr;
    return t && t->Active() ? t->RecordCount() : 0;
  }
  // Reads through the table's display text. Callers keep `row` below Rows(table); One always reads
  // row 0.
  std::string Cell(const char* table, int row, const char* field) const {
    Table* t = dm_ ? dm_->TableByName(table) : nullptr;
    if (!t || !t->Active()) return {};
    return t->CellDisplayText(row, field);
  }

 private:
  Tdm1* dm_;
};

// Builds names such as "Client.SSN". They are kept on Field items so a band's values can be found
// without painting.
std::string Src(const char* table, const char* field) { return std::string(table) + "." + field; }

// ---- common bands -----------------------------------------------------------------------------

Band BrandHeader(const TextMeasure& m) {
  // Placed at the top of every sheet of the first and legal pages. The rule at y 30 runs under the
  // 20-point title across the whole content width.
  BandBuilder b(m);
  b.Label(L, 0, 300, "FISCANTA", kTitleFont);
  b.Label(R - 220, 8, 220, core::kMakerWebAddress, kValueFont, Align::Right);
  b.Rule(L, 30, R);
  return b.Take(10);
}

Band DetailsHeader(const TextMeasure& m) {
  // Header for the detail pages; the same layout as BrandHeader, scaled down to the 14-point title
  // with its rule at y 24.
  BandBuilder b(m);
  b.Label(L, 0, 360, "Financial Statement Details", kHeaderFont);
  b.Label(R - 180, 6, 180, "FISCANTA", kBoldLabelFont, Align::Right);
  b.Rule(L, 24, R);
  return b.Take(10);
}

// A shaded section heading with an optional value at the right.
Band SectionBand(const TextMeasure& m, const std::string& title, const std::string& value = {},
                 const std::string& source = {}) {
  BandBuilder b(m);
  // The shade is one section-font line plus 2 points above and below: 11 × 1.3 + 4 = 18.3 points.
  double h = m.LineHeight(kSectionFont) + 4;
  b.Shade(L, 0, kContentWidth, h, kShadeGray);
  b.Label(L + 4, 2, 400, title, kSectionFont);
  // The value's box ends 4 points inside the right edge, matching the title's 4-point inset on the
  // left. A value appears only when a source is given.
  if (!source.empty()) b.Field(R - 134, 3, 130, value, source, kBoldValueFont, Align::Right);
  return b.Take(6);
}

// ---- person blocks ----------------------------------------------------------------------------

struct Segment {
  const char* Label;
  const char* Field;
  double Share;  // the part of the line's free width its value gets
};

// The widths of a line's values: each gets what its text needs when that fits beside the
// others, the room left over goes by share; when the line is too full, the shortest values still
// get their whole width (so a count or a code is never broken) and the longest share what
// remains, where they shrink or wrap.
std::vector<double> ValueWidths(const std::vector<double>& needs, const std::vector<double>& shares, double free) {
  // When values must share too little room, each value still open keeps at least 40 points.
  constexpr double kLeast = 40;  // what a value that will wrap keeps at least
  const size_t n = needs.size();
  std::vector<double> w(n, 0);
  double needed = 0, shareSum = 0;
  for (size_t i = 0; i < n; ++i) {
    needed += needs[i];
    shareSum += shares[i];
  }
  // Everything fits, so each value gets its need plus a share of the spare room. With needs 100,
  // 20 and 60, shares 26, 3 and 13 and free 240, the first gets 100 + 60 × 26 / 42 ≈ 137.1.
  if (needed <= free) {
    for (size_t i = 0; i < n; ++i) w[i] = needs[i] + (free - needed) * shares[i] / shareSum;
    return w;
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Values are fixed from the shortest need up; the stable sort keeps the line's order among equal
  // needs.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return needs[a] < needs[b]; });
  std::vector<bool> fixed(n, false);
  double left = free, leftShare = shareSum;
  size_t open = n;
  for (size_t i : order) {
    // Reserves kLeast for every other value still open. With needs 20, 60 and 100 and free 150: 20
    // + 2 × 40 ≤ 150 fixes 20, leaving 130; 60 + 40 ≤ 130 fixes 60, leaving 70; 100 > 70 stops.
    // The 100-point value then gets the whole 70.
    if (needs[i] + static_cast<double>(open - 1) * kLeast > left) break;
    fixed[i] = true;
    w[i] = needs[i];
    left -= needs[i];
    leftShare -= shares[i];
    --open;
  }
  for (size_t i = 0; i < n; ++i)
    if (!fixed[i]) w[i] = leftShare > 0 ? left * shares[i] / leftShare : left / static_cast<double>(open);
  return w;
}

// One line of labels and values; values sit on a light rule, the line to write on when blank.
// A value too long for its share wraps within its box at the page's font; every value's last
// line sits on the rule, with its label beside its first line.
Band PersonLine(const TextMeasure& m, const Data& d, const std::vector<Segment>& segs) {
  // The gap separates a value's box, and its rule, from the next label. Each value gets its width
  // minus the gap.
  constexpr double gap = 6;
  // The 15-point minimum height per line is what PersonBlock's keep-with-next of 5 × 15 counts on.
  BandBuilder b(m, 15);
  double labels = 0;
  std::vector<double> needs, shares;
  for (const Segment& s : segs) {
    // Label widths are taken off the line first; the values share only what remains of the content
    // width.
    labels += m.Width(s.Label, kLabelFont) + 3;
    std::string v = d.One("Client", s.Field);
    // An empty value needs nothing and takes only its share of the spare room. A filled one asks
    // for its text plus the gap and a point of slack.
    needs.push_back(v.empty() ? 0 : m.Width(v, kValueFont) + gap + 1);
    shares.push_back(s.Share);
  }
  const std::vector<double> widths = ValueWidths(needs, shares, kContentWidth - labels);
  const double lineH = m.LineHeight(kValueFont);
  std::vector<size_t> lineCount;
  size_t most = 1;
  for (size_t i = 0; i < segs.size(); ++i) {
    const std::string v = d.One("Client", segs[i].Field);
    // Counts the lines each value wraps to at its own font with no line limit; an empty value
    // still counts as one. `most` is the tallest value's count.
    lineCount.push_back(std::max<size_t>(1, FitText(v, widths[i] - gap, kValueFont, INT_MAX, m).size()));
    most = std::max(most, lineCount.back());
  }
  double x = L;
  std::vector<std::pair<double, double>> rules;
  for (size_t i = 0; i < segs.size(); ++i) {
    const Segment& s = segs[i];
    // A value with fewer lines is moved down by whole lines, so every value's last line ends at
    // the same height. With most 3 and a one-line value at 8-point text, top = 1 + 2 × 10.4 =
    // 21.8.
    const double top = 1 + lineH * static_cast<double>(most - lineCount[i]);
    double lw = m.Width(s.Label, kLabelFont) + 3;
    // The label sits a point below its value's top, beside the value's first line.
    b.Label(x, top + 1, lw, s.Label, kLabelFont);
    x += lw;
    b.Field(x, top, widths[i] - gap, d.One("Client", s.Field), Src("Client", s.Field), kValueFont, Align::Left,
            false);
    rules.emplace_back(x, x + widths[i] - gap);
    x += widths[i];
  }
  // For single-line values the rule stays at 12. When a value wrapped, the rule goes half a point
  // under the lowest text, and only then does the band get the extra 2.5 of padding.
  const double ruleY = std::max(12.0, b.Bottom() + 0.5);
  for (const auto& [x1, x2] : rules) b.Rule(x1, ruleY, x2, kWriteLineGray);
  return b.Take(ruleY > 12.0 ? 2.5 : 0);
}

void PersonBlock(PageFlow& f, const TextMeasure& m, const Data& d, bool spouse) {
  // Spouse fields are the personal field names with the spouse variant chosen, such as SSSN for
  // SSN.
  auto F = [spouse](const char* personal, const char* spouseField) { return spouse ? spouseField : personal; };
  // Shares are relative within a line. In the first line, Name gets 26 of 71 parts of any spare
  // room.
  std::vector<std::vector<Segment>> lines = {
      {{"Name: ", F("FullName2", "SFullName2"), 26},
       {"Dependents:", F("Dependants", "SDependants"), 3},
       {"Birthdate: ", F("Birthday", "SBirthday"), 13},
       {"Driver's Lic. #: ", F("DriversLicenseandState", "SDriversLicenseandState"), 15},
       {"SS#: ", F("SSN", "SSSN"), 14}},
      {{"Address: ", F("Address", "SAddress"), 40},
       {"City: ", F("City", "SCity"), 22},
       {"State: ", F("State", "SState"), 6},
       {"Zip: ", F("Zip", "SZip"), 10}},
      {{"Employer: ", F("Employer", "SEmployer"), 40},
       {"Position: ", F("Position", "SPosition"), 30},
       {"# of Years: ", F("YearsEmployed", "SYearsEmployed"), 6}},
      {{"Employer's Address: ", F("EAddress", "SEAddress"), 36},
       {"City: ", F("ECity", "SECity"), 22},
       {"State: ", F("EState", "SEState"), 6},
       {"Zip: ", F("EZip", "SEZip"), 10}},
      {{"Business Phone:", F("BusinessPhone", "SBusinessPhone"), 10},
       {"Residence Phone: ", F("PersonalPhone", "SPersonalPhone"), 10},
       {"E-Mail:", F("Email", "SEmail"), 20}},
  };
  if (spouse) {
    // The heading moves to a new sheet unless five person lines of the 15-point minimum would fit
    // under it.
    f.Add(SectionBand(m, "Spouse Information"), 5 * 15);
  } else {
    // The personal heading carries the statement's date at its right.
    f.Add(SectionBand(m, "Personal Information", d.One("Sumvex", "Date"), Src("Sumvex", "Date")), 5 * 15);
  }
  // A line widened by wrapped values simply makes a taller band; the flow places it like any
  // other.
  for (const auto& l : lines) f.Add(PersonLine(m, d, l));
  f.Space(6);
}

// ---- the two-column summaries of the first page -----------------------------------------------

struct SummaryCell {
  const char* Label = nullptr;  // nullptr: nothing on this side
  const char* Note = nullptr;   // a second, smaller text under the label
  const char* Field = nullptr;  // a Sumvex field
  bool Total = false;
};

struct SummaryRow {
  SummaryCell Left, Right;
};

// Value column width and the right column's start: kMid + 12 = 318.
constexpr double kValueW = 84;
constexpr double kRightX = kMid + 12;

Band SummaryHeads(const TextMeasure& m, const char* left, const char* right) {
  BandBuilder b(m);
  // The left label spans from L to 8 points before the left value column: 306 − 8 − 84 − 36 = 178
  // points.
  b.Label(L, 0, kMid - 8 - kValueW - L, left, kBoldLabelFont);
  // The left value column ends at kMid − 4 = 302, leaving a 16-point gutter before kRightX.
  b.Label(kMid - 4 - kValueW, 0, kValueW, "In Dollars", kBoldLabelFont, Align::Right);
  b.Label(kRightX, 0, R - 4 - kValueW - kRightX, right, kBoldLabelFont);
  b.Label(R - kValueW, 0, kValueW, "In Dollars", kBoldLabelFont, Align::Right);
  // Each rule runs 1 point under the lowest head across its own half.
  b.Rule(L, b.Bottom() + 1, kMid - 4);
  b.Rule(kRightX, b.Bottom() + 1, R);
  return b.Take(3);
}

// A cell without a label adds nothing, which leaves that side of the row empty.
void SummaryCellItems(BandBuilder& b, const Data& d, const SummaryCell& c, double x, double valueRight) {
  if (!c.Label) return;
  const Font& lf = c.Total ? kBoldLabelFont : kLabelFont;
  // The label box stops 4 points before the value column: for the left side, 302 − 84 − 36 − 4 =
  // 178.
  double labelW = valueRight - kValueW - x - 4;
  b.Label(x, 1, labelW, c.Label, lf);
  // The note goes one label line lower and 6 points further in, in the smaller italic note font.
  if (c.Note) b.Label(x + 6, 1 + b.Measure().LineHeight(lf), labelW - 6, c.Note, kNoteFont);
  const Font& vf = c.Total ? kBoldValueFont : kValueFont;
  // Amounts come from the statement's single Sumvex row and print right-aligned in the value
  // column.
  b.Field(valueRight - kValueW, 1, kValueW, d.One("Sumvex", c.Field), Src("Sumvex", c.Field), vf, Align::Right);
  // On the blank form, a write line at y 11 marks where the amount goes.
  if (d.Blank()) b.Rule(valueRight - kValueW, 11, valueRight, kWriteLineGray);
}

void Summary(PageFlow& f, const TextMeasure& m, const Data& d, const char* title, const char* left,
             const char* right, const std::vector<SummaryRow>& rows) {
  // Keeps the section heading on the sheet only with 40 points free under it, so it is not left
  // without its column heads.
  f.Add(SectionBand(m, title), 40);
  f.Add(SummaryHeads(m, left, right));
  for (const SummaryRow& r : rows) {
    // Each summary row is at least 13 points high; a wrapped label or note makes it taller.
    BandBuilder b(m, 13);
    // A total row gets a darker sum rule over its value column, at the row's top.
    if (r.Left.Total) b.Rule(kMid - 4 - kValueW, 0, kMid - 4, 0.3);
    if (r.Right.Total) b.Rule(R - kValueW, 0, R, 0.3);
    SummaryCellItems(b, d, r.Left, L, kMid - 4);
    SummaryCellItems(b, d, r.Right, kRightX, R);
    f.Add(b.Take(2));
  }
  f.Space(8);
}

// Each row pairs an asset line with a liability line. A default cell leaves its side empty, as
// beside Business Assets.
void BalanceSheet(PageFlow& f, const TextMeasure& m, const Data& d) {
  std::vector<SummaryRow> rows = {
      {{"Cash", "(Refer to Schedule A)", "CashOnHand"}, {"Notes Payable", "(Refer to Schedule I)", "BankLiability"}},
      {{"Real Estate (B)", nullptr, "RealEstateTotals"}, {"Mortgages Payable (J)", nullptr, "MortgageLiabilitiesTotals"}},
      {{"Securities (C)", nullptr, "InvestmentTotals"}, {"Credit Card Liability (K)", nullptr, "CreditCardLiability"}},
      {{"Automobiles (D)", nullptr, "AutoTotal"}, {"Auto Liability (L)", nullptr, "AutoLiability"}},
      {{"Cash Value Life Insurance (E)", nullptr, "LifeCash"}, {"Tax Liability (M)", nullptr, "TaxLiability"}},
      {{"Household and Personal Assets (F)", nullptr, "PersonalAssets"},
       {"All Other Liabilities (N)", nullptr, "OtherLiability"}},
      {{"Business Assets (G)", nullptr, "BusinessAssets"}, {}},
      {{"Accounts and Notes Receivable (H)", nullptr, "NotesReceivable"},
       {"Contingent Liabilities (O) ", "(Does not affect Net Worth)", "ContingentLiability"}},
      {{"Restricted or Margin Accounts (H)", nullptr, "MarginAccounts"},
       {"Total Liabilities", nullptr, "TotalLiabilities", true}},
      {{"All Other Assets (H)", nullptr, "OtherAssets"},
       {"Total Liabilities & Net Worth", nullptr, "TotalLiabilitiesandNetWorth", true}},
      {{"Total Assets", nullptr, "TotalAssets", true},
       {"Net Worth", "(Total Assets - Total Liabilities)", "NetWorth", true}},
  };
  // Both summaries share the same row layout; only their texts and Sumvex fields differ.
  Summary(f, m, d, "Statement of Financial Condition (Balance Sheet)", "Assets", "Liabilities", rows);
}

void IncomeSummary(PageFlow& f, const TextMeasure& m, const Data& d) {
  std::vector<SummaryRow> rows = {
      {{"Salaries & Wages (Individual)", nullptr, "Salary"}, {"Installment Payments", nullptr, "Installment_Exp"}},
      {{"Salaries & Wages (Spouse)", nullptr, "Salary_Spouse"}, {"Lease Obligations", nullptr, "Lease_Exp"}},
      {{"Bonuses & Commissions", nullptr, "Bonus"}, {"Mortgage Payments", nullptr, "Mortgage_Exp"}},
      {{"Dividends & Interest Income", nullptr, "Dividends"}, {"Other Debt Service", nullptr, "OtherDebt_Exp"}},
      {{"Net Real Estate Income", nullptr, "RealEstateIncome"},
       {"Alimony, Child Support, etc", nullptr, "Alimony_Exp"}},
      {{"Oil & Gas Income/Royalties", nullptr, "OilIncome"},
       {"Auto, Life & Health Insurance Premiums", nullptr, "Insurance_Exp"}},
      {{"All Other Income", nullptr, "OtherIncome"}, {"All Other Expenditures", nullptr, "Other_Exp"}},
      {{}, {"Rental Payments", nullptr, "Rental_Exp"}},
      {{"Total Income", nullptr, "IncomeTotal", true}, {"Total Expenditures", nullptr, "ExpenseTotal", true}},
  };
  Summary(f, m, d, "Annual Income and Expenditures", "Annual Income", "Annual Expenditures", rows);
}

// The spouse block is added only for a joint statement; the flow breaks onto further sheets
// wherever a band does not fit.
ReportPage FirstPage(const TextMeasure& m, const Data& d, const char* name, bool joint) {
  PageFlow f(name, BrandHeader(m));
  PersonBlock(f, m, d, false);
  if (joint) PersonBlock(f, m, d, true);
  BalanceSheet(f, m, d);
  IncomeSummary(f, m, d);
  return f.Finish();
}

// ---- legal, contacts and signatures -----------------------------------------------------------

struct LegalQuestion {
  const char* Question;
  const char* Answer;
  const char* ExplanationLabel;
  const char* Explanation;
};

// Each entry holds the question, the Legal field with its answer, the label before the
// explanation, and the explanation's field.
const LegalQuestion kLegal[] = {
    {"Do you have a will?", "Will", "Executor:", "WillExplanation"},
    {"Are you presently involved in divorce proceedings?", "Divorce", "Explain:", "DivorceExplanation"},
    {"Have you ever taken bankruptcy?", "Bankruptcy", "Explain:", "BankruptcyExplanation"},
    {"Are you a partner or officer in any other venture?", "Partner", "Executor:", "PartnerExplanation"},
    {"Are you a defendant in any suit or legal action?", "Defendant", "Executor:", "DefendantExplanation"},
    {"Do you have any judgements against you?", "Judgement", "Explain:", "JudgementExplanation"},
    {"Have you executed any prenuptial or financial agreements with your spouse?", "Prenuptial", "Explain:",
     "PrenuptialExplanation"},
    {"Are any of your listed assets separate property of your spouse?", "SpouseAssets", "Explain:",
     "SpouseAssetsExplanation"},
    {"Are any of your listed assets held in estate, trust or any other name?", "EstateAssets", "Explain:",
     "EstateAssetsExplanation"},
    {"Do any assets secure debts which have not been reported in the statement?", "DebtAssets", "Explain:",
     "DebtAssetsExplanation"},
};

void LegalSection(PageFlow& f, const TextMeasure& m, const Data& d) {
  // A 30-point keep-with-next keeps the heading with at least the start of the first question.
  f.Add(SectionBand(m, "Legal Information"), 30);
  for (const LegalQuestion& q : kLegal) {
    // Each question is its own band, at least 14 points high, so the flow can break between
    // questions.
    BandBuilder b(m, 14);
    // A question takes at most two lines within 440 points; anything longer is shortened with an
    // ellipsis.
    b.Label(L, 1, 440, q.Question, kLabelFont, Align::Left, 2);
    bool yes = false;
    if (d.Blank()) {
      // The blank form prints both answers to choose from in place of a value.
      b.Label(R - 60, 1, 60, "Yes  /  No", kLabelFont, Align::Right);
    } else {
      // Only an answer reading exactly "Yes" marks Yes. Anything else, empty included, prints as
      // No.
      std::string mark = LegalAnswerMark(d.One("Legal", q.Answer));
      yes = mark == "Yes";
      b.Field(R - 60, 1, 60, mark, Src("Legal", q.Answer), kBoldValueFont, Align::Right);
    }
    // The explanation line appears for a Yes answer, and always on the blank form.
    if (yes || d.Blank()) {
      // Placed 2 points under the question, which may have taken two lines.
      double y = b.Bottom() + 2;
      b.Label(L + 14, y, 50, q.ExplanationLabel, kBoldLabelFont);
      b.Field(L + 66, y, R - L - 66, d.Blank() ? "" : d.One("Legal", q.Explanation), Src("Legal", q.Explanation),
              kValueFont);
      // The write line sits 10 points below the explanation's top, under its first line.
      if (d.Blank()) b.Rule(L + 66, y + 10, R, kWriteLineGray);
    }
    if (!d.Blank()) b.Rule(L, b.Bottom() + 2, R, kRowRuleGray);  // the blank form has its write line
    f.Add(b.Take(4));
  }
  f.Space(8);
}

struct Contact {
  const char* Label;
  const char* Field;
  const char* Phone;
};
// Each contact names its Client field and phone field; the spouse's fields carry an S prefix.
const Contact kContacts[] = {
    {"Accountant:", "Accountant", "AccountantPhone"},
    {"Attorney:", "Attorney", "AttorneyPhone"},
    {"Banker:", "Banker", "BankerPhone"},
    {"Investment Advisor:", "Advisor", "AdvisorPhone"},
};

void ContactItems(BandBuilder& b, const Data& d, const Contact& c, double x, double w, bool spouse) {
  // The spouse's field names are the personal ones with an S in front, such as SBanker.
  std::string field = spouse ? std::string("S") + c.Field : c.Field;
  std::string phone = spouse ? std::string("S") + c.Phone : c.Phone;
  const std::string phoneText = d.One("Client", phone.c_str());
  // A phone number with its extension takes the room it needs from the name beside it.
  const double lw = b.Measure().Width(c.Label, kLabelFont) + 4, pw = b.Measure().Width("Phone:", kLabelFont) + 4,
               phoneW = std::clamp(b.Measure().Width(phoneText, kValueFont) + 2, 74.0, 104.0);
  // The name gets whatever the label, the "Phone:" label, the phone box and an 8-point gap leave
  // of the column.
  double nameW = w - lw - pw - phoneW - 8;
  b.Label(x, 1, lw, c.Label, kLabelFont);
  // Values sit at y 0, a point above their labels.
  b.Field(x + lw, 0, nameW, d.One("Client", field.c_str()), "Client." + field, kValueFont);
  double px = x + lw + nameW + 8;
  b.Label(px, 1, pw, "Phone:", kLabelFont);
  b.Field(px + pw, 0, phoneW, phoneText, "Client." + phone, kValueFont);
  // The write lines stay under the values, also under one that took a second line.
  const double ruleY = std::max(11.0, b.Bottom() + 0.5);
  b.Rule(x + lw, ruleY, x + lw + nameW, kWriteLineGray);
  b.Rule(px + pw, ruleY, px + pw + phoneW, kWriteLineGray);
}

void Contacts(PageFlow& f, const TextMeasure& m, const Data& d, bool joint) {
  // Two columns of 540 / 2 − 10 = 260 points; the spouse column starts at kMid + 10 = 316.
  const double colW = kContentWidth / 2 - 10;
  {
    BandBuilder b(m);
    double h = m.LineHeight(kSectionFont) + 4;
    b.Shade(L, 0, kContentWidth, h, kShadeGray);
    b.Label(L + 4, 2, colW, joint ? "Contacts (Personal)" : "Contacts", kSectionFont);
    if (joint) b.Label(kMid + 10, 2, colW, "Contacts (Spouse)", kSectionFont);
    // The heading is kept with room for the four contact rows at their 15-point minimum.
    f.Add(b.Take(6), 4 * 15);
  }
  for (const Contact& c : kContacts) {
    BandBuilder b(m, 15);
    ContactItems(b, d, c, L, colW, false);
    // On a joint statement the spouse's contacts share the personal row's band, so both columns
    // break together.
    if (joint) ContactItems(b, d, c, kMid + 10, colW, true);
    f.Add(b.Take());
  }
  f.Space(10);
}

// The certification paragraph, wrapped to the page's width when it is laid out.
const char* const kCertification[] = {
    "The information in this statement is given to obtain credit, or to keep credit in force, for the undersigned",
    "or for persons, firms or corporations whose obligations the undersigned guarantees. Each undersigned knows",
    "that you rely on this information when you grant or continue such credit, and certifies that it is true,",
    "correct and complete. Each undersigned will notify you promptly in writing of any change of name, address or",
    "employment, and of any material adverse change in the information given here. Each undersigned agrees that",
    "this statement stands as a continuing statement of financial condition until it is replaced by a new one.",
    "You are authorized to make every inquiry you consider necessary to verify the information given here and to",
    "judge the credit worthiness of the undersigned, and to answer questions about your credit experience with",
    "the undersigned.",
};

void Certification(PageFlow& f, const TextMeasure& m, bool joint) {
  {
    BandBuilder b(m);
    std::string text;
    // The lines are joined with single blanks into one paragraph, so FitText rewraps it to the
    // content width.
    for (const char* line : kCertification) text += (text.empty() ? "" : " ") + std::string(line);
    // Up to 14 lines, enough for the paragraph at this width; past that, the text is cut with an
    // ellipsis.
    b.Label(L, 0, kContentWidth, text, kLabelFont, Align::Left, 14);
    f.Add(b.Take(14));
  }
  // One signature band per signer: two on a joint statement.
  for (int signer = 0; signer < (joint ? 2 : 1); ++signer) {
    BandBuilder b(m);
    b.Label(L, 0, 340, "Signed __________________________________________________________", kValueFont);
    b.Label(L + 360, 0, kContentWidth - 360, "Date ______________________", kValueFont);
    // The note goes 1 point under the signature line, indented 34 points from the margin.
    b.Label(L + 34, b.Bottom() + 1, 300, "(I have read and I understand the above paragraph.)", kNoteFont);
    f.Add(b.Take(18));
  }
}

ReportPage LegalPage(const TextMeasure& m, const Data& d, const char* name, bool joint) {
  PageFlow f(name, BrandHeader(m));
  LegalSection(f, m, d);
  Contacts(f, m, d, joint);
  Certification(f, m, joint);
  return f.Finish();
}

// ---- schedules --------------------------------------------------------------------------------

struct Column {
  // The columns' widths add up to the 540-point content width in every schedule below, so the last
  // column ends at R.
  const char* Title;
  const char* Title2;  // second title line, or nullptr
  const char* Field;
  double Width;
  bool Amount = false;         // right-aligned
  const char* Suffix = nullptr;  // "%" after a filled value
};

struct TotalCell {
  const char* Field;   // Sumvex
  const char* Column;  // the column it stands under
};

struct Schedule {
  const char* Heading;
  const char* Heading2;  // a second heading text after the first, or nullptr
  const char* Table;
  std::vector<Column> Columns;
  bool TitleLine = false;  // the real-estate row's second line (title holder and lien holder)
  const char* TotalLabel;
  std::vector<TotalCell> Totals;
};

// Function-local statics are built once on first use. The references DetailsPage keeps as pointers
// stay valid for the whole program.
const Schedule& ScheduleA() {
  static const Schedule s{"Schedule A - Deposit Relationships", nullptr, "Cash",
                          {{"Type of Account", nullptr, "Type", 90},
                           {"Registered in Name of", nullptr, "RegisteredName", 130},
                           {"Bank", nullptr, "Bank", 120},
                           {"Account Number", nullptr, "AccountNumber", 110},
                           {"Current Balance", nullptr, "Balance", 90, true}},
                          false, "Total", {{"CashOnHand", "Balance"}}};
  return s;
}

const Schedule& ScheduleB() {
  // B and J read the same RealEstate table: B lists its asset and market values, J its mortgage
  // balances.
  static const Schedule s{"Schedule B - Real Estate", nullptr, "RealEstate",
                          {{"Type", nullptr, "Type", 70},
                           {"Description", nullptr, "Description", 170},
                           {"Year", "Acquired", "YearAcquired", 50},
                           {"% Owned", nullptr, "PercentOwned", 50, true, "%"},
                           {"Asset", "Value", "MarketValue", 100, true},
                           {"Market", "Value", "TMarketValue", 100, true}},
                          true, "Totals", {{"RealEstateTotalsAsset", "MarketValue"}, {"RealEstateTotals", "TMarketValue"}}};
  return s;
}

const Schedule& ScheduleC() {
  static const Schedule s{"Schedule C - Securities", nullptr, "Investments",
                          {{"# Shares", nullptr, "Shares", 50},
                           {"Security", nullptr, "Description", 110},
                           {"Exchange", nullptr, "Exchange", 60},
                           {"Pledged", nullptr, "Pledged", 45},
                           {"Registered in Name of", nullptr, "RegisteredName", 105},
                           {"Purchase Price", nullptr, "PurchasePrice", 85, true},
                           {"Current Value", nullptr, "MarketValue", 85, true}},
                          false, "Totals", {{"InvestmentPurchasePrice", "PurchasePrice"}, {"InvestmentTotals", "MarketValue"}}};
  return s;
}

const Schedule& ScheduleD() {
  static const Schedule s{"Schedule D - Automobiles", nullptr, "Auto",
                          {{"Model", nullptr, "Model", 190},
                           {"Year", nullptr, "Year", 50},
                           {"Monthly Payment", nullptr, "MonthlyPayment", 100, true},
                           {"Purchase Price", nullptr, "PurchasePrice", 100, true},
                           {"Current Value", nullptr, "CurrentValue", 100, true}},
                          false, "Totals",
                          {{"AutoPaymentTotal", "MonthlyPayment"}, {"AutoPurchasePrice", "PurchasePrice"},
                           {"AutoTotal", "CurrentValue"}}};
  return s;
}

const Schedule& ScheduleE() {
  static const Schedule s{"Schedule E - Cash Value of Life Insurance", nullptr, "LifeInsurance",
                          {{"Company", nullptr, "Company", 95},
                           {"Insured", nullptr, "Insured", 85},
                           {"Beneficiary", nullptr, "Beneficiary", 85},
                           {"Pledged?", nullptr, "Pledged", 45},
                           {"To Whom?", nullptr, "PledgedTo", 70},
                           {"Face Value", nullptr, "FaceValue", 80, true},
                           {"Cash Value", nullptr, "CashValue", 80, true}},
                          false, "Totals", {{"LifeFace", "FaceValue"}, {"LifeCash", "CashValue"}}};
  return s;
}

// F and G share this three-column layout. It returns by value and each caller keeps its copy in a
// static.
Schedule DescriptionSchedule(const char* heading, const char* table, const char* total) {
  return Schedule{heading, nullptr, table,
                  {{"Description", nullptr, "Description", 270},
                   {"Registered in the name of", nullptr, "Registered", 170},
                   {"Value", nullptr, "Value", 100, true}},
                  false, "Total", {{total, "Value"}}};
}

const Schedule& ScheduleF() {
  static const Schedule s = DescriptionSchedule("Schedule F - Household and Personal Assets", "PersonalAssets", "PersonalAssets");
  return s;
}

const Schedule& ScheduleG() {
  static const Schedule s = DescriptionSchedule("Schedule G - Business Assets", "BusinessAssets", "BusinessAssets");
  return s;
}

// H has a short heading followed by a longer second part. The blank form's variant puts the whole
// heading in one text.
Schedule OtherAssetsSchedule(const char* heading, const char* heading2) {
  return Schedule{heading, heading2, "OtherAssets",
                  {{"Type", nullptr, "Type", 100},
                   {"Description", nullptr, "Description", 190},
                   {"Registered in the name of", nullptr, "Registered", 150},
                   {"Value", nullptr, "Value", 100, true}},
                  false, "Total", {{"OtherAssetsTotal", "Value"}}};
}

const Schedule& ScheduleH() {
  static const Schedule s = OtherAssetsSchedule(
      "Schedule H", "- Other Assets (Accounts and Notes Receivable, Restricted or Margin Accounts All Other Assets)");
  return s;
}

// Used only by the blank report; filled reports use ScheduleH.
const Schedule& BlankScheduleH() {
  static const Schedule s = OtherAssetsSchedule(
      "Schedule H - Other Assets (Accounts and Notes Receivable, Restricted or Margin Accounts and All Other Assets)",
      nullptr);
  return s;
}

const Schedule& ScheduleI() {
  static const Schedule s{"Schedule I - Notes Payable", nullptr, "Bank",
                          {{"Bank", nullptr, "Bank", 130},
                           {"Description", nullptr, "Description", 170},
                           {"Registered in name of", nullptr, "Registered", 140},
                           {"Amount", nullptr, "Amount", 100, true}},
                          false, "Total", {{"BankLiability", "Amount"}}};
  return s;
}

const Schedule& ScheduleJ() {
  static const Schedule s{"Schedule J - Mortgages Payable", nullptr, "RealEstate",
                          {{"Type", nullptr, "Type", 70},
                           {"Description", nullptr, "Description", 170},
                           {"Year", "Acquired", "YearAcquired", 50},
                           {"% Liability", nullptr, "PercentLiability", 50, true, "%"},
                           {"Mortgage", "Liability", "CurrentBalance", 100, true},
                           {"Current", "Balance", "TCurrentLiability", 100, true}},
                          true, "Totals",
                          {{"TMortgageLiabilitiesTotals", "CurrentBalance"}, {"MortgageLiabilitiesTotals", "TCurrentLiability"}}};
  return s;
}

const Schedule& ScheduleK() {
  static const Schedule s{"Schedule K - Credit Card Liability", nullptr, "CreditCards",
                          {{"Card Name", nullptr, "Description", 220},
                           {"Member Since (Year)", nullptr, "MemberSince", 120},
                           {"Card Limit", nullptr, "CreditLimit", 100, true},
                           {"Balance", nullptr, "CurrentBalance", 100, true}},
                          false, "Totals", {{"CreditCardLimit", "CreditLimit"}, {"CreditCardLiability", "CurrentBalance"}}};
  return s;
}

const Schedule& ScheduleL() {
  static const Schedule s{"Schedule L - Auto Liability", nullptr, "Autos2",
                          {{"Description", nullptr, "Description", 170},
                           {"Registered in the name of", nullptr, "Registered", 140},
                           {"Lein Holder", nullptr, "LienHolder", 130},
                           {"Loan Balance", nullptr, "LoanBalance", 100, true}},
                          false, "Total", {{"AutoLiability", "LoanBalance"}}};
  return s;
}

const Schedule& ScheduleM() {
  static const Schedule s{"Schedule M - Tax Liability", nullptr, "Taxes",
                          {{"Type of Tax", nullptr, "Description", 150},
                           {"Explanation", nullptr, "Explanation", 290},
                           {"Amount", nullptr, "Amount", 100, true}},
                          false, "Total", {{"TaxLiability", "Amount"}}};
  return s;
}

const Schedule& ScheduleN() {
  static const Schedule s{"Schedule N - All Other Liabilities", nullptr, "Other",
                          {{"Description", nullptr, "Description", 340},
                           {"Monthly Payment", nullptr, "MonthlyPayment", 100, true},
                           {"Amount", nullptr, "Amount", 100, true}},
                          false, "Totals", {{"OtherLiabilityMonthlyPayment", "MonthlyPayment"}, {"OtherLiability", "Amount"}}};
  return s;
}

const Schedule& ScheduleO() {
  static const Schedule s{"Schedule O - Contingent Liabilities (Not Included in Net Worth Calculation)", nullptr,
                          "Contingent",
                          {{"Type", nullptr, "Description", 130},
                           {"To Whom", nullptr, "ToWhom", 130},
                           {"Maturity Date", nullptr, "Maturity", 80},
                           {"Monthly Payment", nullptr, "MonthlyPayment", 100, true},
                           {"Amount", nullptr, "Amount", 100, true}},
                          false, "Totals",
                          {{"ContingentLiabilityMonthlyPayment", "MonthlyPayment"}, {"ContingentLiability", "Amount"}}};
  return s;
}

// Both income and expenditure schedules use this layout, with a monthly and a yearly total.
Schedule SummarySchedule(const char* heading, const char* table, const char* mTotal, const char* total) {
  return Schedule{heading, nullptr, table,
                  {{"Type", nullptr, "Type", 120},
                   {"Description", nullptr, "Description", 220},
                   {"Monthly (Average)", nullptr, "MAmount", 100, true},
                   {"Yearly", nullptr, "Amount", 100, true}},
                  false, "Totals", {{mTotal, "MAmount"}, {total, "Amount"}}};
}

const Schedule& IncomeSchedule() {
  static const Schedule s = SummarySchedule("Annual Income - Detailed Summary", "Incomes", "MIncomeTotal", "IncomeTotal");
  return s;
}

const Schedule& ExpenditureSchedule() {
  static const Schedule s =
      SummarySchedule("Annual Expenditures - Detailed Summary", "Expenditure", "MExpenseTotal", "ExpenseTotal");
  return s;
}

// A cell's text box is its column width less 7 points. Right-aligned amounts therefore end 7
// points before the next column starts.
constexpr double kCellPad = 7;

// The left edge of each column.
std::vector<double> ColumnLefts(const Schedule& s) {
  std::vector<double> x;
  double at = L;
  for (const Column& c : s.Columns) {
    x.push_back(at);
    at += c.Width;
  }
  return x;
}

Band ScheduleHeading(const TextMeasure& m, const Schedule& s, bool continued) {
  BandBuilder b(m);
  std::string first = s.Heading;
  double w = kContentWidth - 8;
  // The first part's box is exactly its measured width plus 4. The second part, with any
  // "(continued)", wraps beside it in at most two lines.
  if (s.Heading2) {
    double fw = m.Width(first, kScheduleFont) + 4;
    b.Label(L + 4, 1.5, fw, first, kScheduleFont);
    b.Label(L + 4 + fw, 1.5, w - fw, std::string(s.Heading2) + (continued ? " (continued)" : ""), kScheduleFont,
            Align::Left, 2);
  } else {
    b.Label(L + 4, 1.5, w, first + (continued ? " (continued)" : ""), kScheduleFont, Align::Left, 2);
  }
  // The shade's height follows the heading's actual lines, ending 1.5 points below the lowest
  // text.
  b.Shade(L, 0, kContentWidth, b.Bottom() + 1.5, 0.93);
  return b.Take(2);
}

Band ColumnTitles(const TextMeasure& m, const Schedule& s) {
  BandBuilder b(m);
  std::vector<double> x = ColumnLefts(s);
  // When any title has two lines, one-line titles move down to the second line, so all titles end
  // on the same line. Otherwise a one-line title may wrap to two lines.
  bool twoLines = std::any_of(s.Columns.begin(), s.Columns.end(), [](const Column& c) { return c.Title2; });
  double lh = m.LineHeight(kColumnFont);
  for (size_t i = 0; i < s.Columns.size(); ++i) {
    const Column& c = s.Columns[i];
    Align a = c.Amount ? Align::Right : Align::Left;
    double w = c.Width - kCellPad;
    double cx = c.Amount ? x[i] : x[i];
    if (c.Title2) {
      b.Label(cx, 0, w, c.Title, kColumnFont, a);
      b.Label(cx, lh, w, c.Title2, kColumnFont, a);
    } else {
      b.Label(cx, twoLines ? lh : 0, w, c.Title, kColumnFont, a, twoLines ? 1 : 2);
    }
  }
  // The rule runs the full width, 1 point under the lowest title.
  b.Rule(L, b.Bottom() + 1, R, 0.3);
  return b.Take(3);
}

// One row of a schedule; an empty ruled line on the blank form.
Band ScheduleRow(const TextMeasure& m, const Data& d, const Schedule& s, int row) {
  // A row is at least 14 points high; a wrapped value makes it taller.
  BandBuilder b(m, 14);
  std::vector<double> x = ColumnLefts(s);
  for (size_t i = 0; i < s.Columns.size(); ++i) {
    const Column& c = s.Columns[i];
    // Blank rows read nothing, so each cell is an empty box over the write line.
    std::string v = d.Blank() ? std::string() : d.Cell(s.Table, row, c.Field);
    // The suffix follows only a filled value, so "50" prints as "50%" and an empty cell stays
    // empty.
    if (c.Suffix && !v.empty()) v += c.Suffix;
    b.Field(x[i], 2, c.Width - kCellPad, v, Src(s.Table, c.Field), kValueFont, c.Amount ? Align::Right : Align::Left);
  }
  // Real-estate rows get a second line: the title holder in the left half and the lien holder in
  // the right half.
  if (s.TitleLine) {
    // On the blank form, a rule separates the first line from the title line.
    if (d.Blank()) b.Rule(L, b.Bottom() + 1, R, kRowRuleGray);
    double y = b.Bottom() + 1;
    // Each half is 270 points. The left field stops 10 points short of the middle, after its
    // 10-point indent.
    double half = kContentWidth / 2;
    double lw1 = m.Width("Title in Name of:", kLabelFont) + 4;
    double lw2 = m.Width("Lien Holder:", kLabelFont) + 4;
    b.Label(L + 10, y + 1, lw1, "Title in Name of:", kLabelFont);
    b.Field(L + 10 + lw1, y, half - 20 - lw1, d.Blank() ? "" : d.Cell(s.Table, row, "RegisteredName"),
            Src(s.Table, "RegisteredName"), kValueFont);
    b.Label(L + half, y + 1, lw2, "Lien Holder:", kLabelFont);
    b.Field(L + half + lw2, y, half - lw2, d.Blank() ? "" : d.Cell(s.Table, row, "LienHolder"),
            Src(s.Table, "LienHolder"), kValueFont);
  }
  // The row's closing rule sits 2 points under the lowest text, but never above y 14. It uses the
  // darker write gray on the blank form.
  b.Rule(L, std::max(b.Bottom() + 2, 14.0), R, d.Blank() ? kWriteLineGray : kRowRuleGray);
  return b.Take(1);
}

Band ScheduleTotal(const TextMeasure& m, const Data& d, const Schedule& s) {
  BandBuilder b(m, 15);
  std::vector<double> x = ColumnLefts(s);
  b.Label(L + 4, 3, 80, s.TotalLabel, kBoldLabelFont);
  for (const TotalCell& t : s.Totals) {
    for (size_t i = 0; i < s.Columns.size(); ++i) {
      // A total stands under the column whose Field equals its Column name. A total with no
      // matching column is not placed.
      if (std::string_view(s.Columns[i].Field) != t.Column) continue;
      double w = s.Columns[i].Width - kCellPad;
      // Filled: a sum line over the total; blank: the line to write the total on.
      b.Rule(x[i] + 10, d.Blank() ? 13 : 1, x[i] + w, d.Blank() ? kWriteLineGray : 0.3);
      b.Field(x[i], 3, w, d.Blank() ? "" : d.One("Sumvex", t.Field), Src("Sumvex", t.Field), kBoldValueFont,
              Align::Right);
    }
  }
  return b.Take(2);
}

// A schedule with its rows; a filled schedule without rows is left out, heading and total
// included. A running schedule repeats its heading, marked "(continued)", and column titles on
// every further sheet it reaches, its total line included.
void AddSchedule(PageFlow& f, const TextMeasure& m, const Data& d, const Schedule& s, int blankRows) {
  // A filled schedule shows as many rows as its table has. The blank form uses blankRows.
  int rows = d.Blank() ? blankRows : d.Rows(s.Table);
  // With no rows, the schedule adds nothing: no heading, no titles, no total.
  if (rows == 0) return;
  Band heading = ScheduleHeading(m, s, false);
  Band titles = ColumnTitles(m, s);
  // The first row is built ahead so its height can be passed to keep-with-next.
  Band first = ScheduleRow(m, d, s, 0);
  Band total = ScheduleTotal(m, d, s);
  // When the schedule has only one row, the total must fit too, since that row and the total go
  // together.
  const double withFirst = first.Height + (rows == 1 ? total.Height : 0);
  // The heading moves to a new sheet unless the titles and the first row fit under it as well.
  f.Add(heading, titles.Height + withFirst);
  f.Add(titles, withFirst);
  // The repeat band stacks the "(continued)" heading and the column titles. The titles are shifted
  // down by the heading's height, and the heights are added.
  Band repeat = ScheduleHeading(m, s, true);
  repeat.Items.reserve(repeat.Items.size() + titles.Items.size());
  for (Item it : titles.Items) {
    it.Rect.Y += repeat.Height;
    repeat.Items.push_back(std::move(it));
  }
  repeat.Height += titles.Height;
  // The repeat band is set only after the first heading and titles are placed, so it appears only
  // on sheets the rows run onto.
  f.SetRepeat(repeat);
  // The total line never stands alone at the top of a sheet: the last row goes with it.
  for (int r = 0; r < rows; ++r)
    f.Add(r == 0 ? first : ScheduleRow(m, d, s, r), r + 1 == rows ? total.Height : 0);
  // The total is added while the repeat band is still set, so a sheet it reaches still shows the
  // titles it stands under.
  f.Add(total);
  // Clearing the repeat band keeps the next schedule's sheets from repeating these titles.
  f.SetRepeat(std::nullopt);
  f.Space(10);
}

ReportPage DetailsPage(const TextMeasure& m, const Data& d, const char* name, const std::string& section,
                       const char* sectionField, const std::vector<const Schedule*>& schedules, int blankRows) {
  PageFlow f(name, DetailsHeader(m));
  // The section value appears only on a filled statement and only when a Sumvex field is given.
  if (sectionField && !d.Blank())
    f.Add(SectionBand(m, section, d.One("Sumvex", sectionField), Src("Sumvex", sectionField)));
  else
    f.Add(SectionBand(m, section));
  // Real-estate schedules, whose rows take two lines, get 7 blank rows instead of blankRows. On
  // filled reports blankRows goes unused, because the table's rows are counted.
  for (const Schedule* s : schedules) AddSchedule(f, m, d, *s, s->TitleLine ? 7 : blankRows);
  return f.Finish();
}

// "Page n of N" under every sheet of the report.
void NumberSheets(Report& r, const TextMeasure& m) {
  // The total is counted before numbering, so each sheet shows the final count.
  int total = r.SheetCount(), n = 0;
  for (ReportPage& p : r.Pages)
    for (Sheet& s : p.Sheets) {
      ++n;
      Item it;
      it.Kind = ItemKind::Label;
      it.TextFont = kSmallFont;
      it.Alignment = Align::Center;
      it.Gray = 0.35;
      it.Text = "Page " + std::to_string(n) + " of " + std::to_string(total);
      // The number's box ends at the bottom margin, 792 − 36 − 9.1 = 746.9 down. PageFlow stops
      // bands at 742, so the number never meets a band.
      it.Rect = {L, kSheetHeight - kMargin - m.LineHeight(kSmallFont), kContentWidth, m.LineHeight(kSmallFont)};
      s.Items.push_back(std::move(it));
    }
}

}  // namespace

// Prints as joint only when both the spouse's first and last names are non-empty; either alone
// still prints single.
bool PrintsAsJoint(Tdm1& dm) {
  Data d(&dm);
  return !d.One("Client", "SFirstName").empty() && !d.One("Client", "SLastName").empty();
}

Composite CompositeFor(Tdm1& dm) { return PrintsAsJoint(dm) ? Composite::Joint : Composite::Single; }

// Single and joint statements share their detail page names. The blank form's 11 names match
// BuildBlankReport's page indexes 0 to 10 one for one.
std::vector<std::string> CompositePageNames(Composite c) {
  switch (c) {
    case Composite::Single:
      return {"TqrCont_Single", "TqrCont_Single_Sect4", "TqrCont_Joint_Details", "TqrCont_Joint_Details_L",
              "TqrCont_Joint_Details_Inc"};
    case Composite::Joint:
      return {"TqrCont_Joint", "TqrCont_Joint_Sect4", "TqrCont_Joint_Details", "TqrCont_Joint_Details_L",
              "TqrCont_Joint_Details_Inc"};
    case Composite::Blank:
      return {"TqrBlank_Cont",          "TqrBlank_Cont_Sect4",    "TqrBlank_Cont_Assets_A", "TqrBlank_Cont_Assets_B",
              "TqrBlank_Cont_Assets_C", "TqrBlank_Cont_Assets_D", "TqrBlank_Cont_L_A",      "TqrBlank_Cont_L_B",
              "TqrBlank_Cont_L_C",      "TqrBlank_Cont_L_D",      "TqrBlank_Cont_Income"};
  }
  // Reached only for a value outside the three listed ones; returns no names.
  return {};
}

// The comparison is exact and case-sensitive, so "yes" prints as "No".
std::string LegalAnswerMark(std::string_view answer) { return answer == "Yes" ? "Yes" : "No"; }

Report BuildStatementReport(Tdm1& dm, Composite c, const TextMeasure& m) {
  // A blank composite ignores the statement entirely.
  if (c == Composite::Blank) return BuildBlankReport(m);
  const bool joint = c == Composite::Joint;
  Data d(&dm);
  std::vector<std::string> names = CompositePageNames(c);
  Report r;
  // The PDF title carries the client's full name as the statement displays it.
  r.Title = "Financial Statement - " + d.One("Client", "FullName2");
  r.Pages.push_back(FirstPage(m, d, names[0].c_str(), joint));
  r.Pages.push_back(LegalPage(m, d, names[1].c_str(), joint));
  // The five filled pages take names 0 to 4. Each detail page is one flow, so its schedules follow
  // each other across as many sheets as they need.
  r.Pages.push_back(DetailsPage(m, d, names[2].c_str(), "Section 2 - Assets", "TotalAssets",
                                {&ScheduleA(), &ScheduleB(), &ScheduleC(), &ScheduleD(), &ScheduleE(), &ScheduleF(),
                                 &ScheduleG(), &ScheduleH()},
                                0));
  r.Pages.push_back(DetailsPage(m, d, names[3].c_str(), "Section 2 - Liabilities", "TotalLiabilities",
                                {&ScheduleI(), &ScheduleJ(), &ScheduleK(), &ScheduleL(), &ScheduleM(), &ScheduleN(),
                                 &ScheduleO()},
                                0));
  // The income page's section heading carries no value.
  r.Pages.push_back(DetailsPage(m, d, names[4].c_str(), "Section 3 - Annual Income and Expenditures", nullptr,
                                {&IncomeSchedule(), &ExpenditureSchedule()}, 0));
  // Numbering runs last, after every page has its final sheets.
  NumberSheets(r, m);
  return r;
}

Report BuildBlankReport(const TextMeasure& m) {
  // A null module makes every value empty and every table rowless, which turns on the blank-form
  // branches throughout.
  Data d(nullptr);
  std::vector<std::string> n = CompositePageNames(Composite::Blank);
  const std::string assetsCont = "Section 2 - Assets (Cont.)", liabCont = "Section 2 - Liabilities (Cont.)";
  // Each blank schedule gets 12 ruled rows; real-estate schedules get 7 instead.
  const int rows = 12;
  Report r;
  r.Title = "Financial Statement";
  // The blank form always uses the joint layout, so the spouse block and the spouse contacts print
  // as well.
  r.Pages.push_back(FirstPage(m, d, n[0].c_str(), true));
  r.Pages.push_back(LegalPage(m, d, n[1].c_str(), true));
  // Blank detail pages hold at most two schedules each and no section values, with "(Cont.)"
  // headings on the later asset and liability pages.
  r.Pages.push_back(DetailsPage(m, d, n[2].c_str(), "Section 2 - Assets", nullptr, {&ScheduleA(), &ScheduleB()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[3].c_str(), assetsCont, nullptr, {&ScheduleC(), &ScheduleD()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[4].c_str(), assetsCont, nullptr, {&ScheduleE(), &ScheduleF()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[5].c_str(), assetsCont, nullptr, {&ScheduleG(), &BlankScheduleH()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[6].c_str(), "Section 2 - Liabilities", nullptr, {&ScheduleI(), &ScheduleJ()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[7].c_str(), liabCont, nullptr, {&ScheduleK(), &ScheduleL()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[8].c_str(), liabCont, nullptr, {&ScheduleM(), &ScheduleN()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[9].c_str(), liabCont, nullptr, {&ScheduleO()}, rows));
  r.Pages.push_back(DetailsPage(m, d, n[10].c_str(), "Section 3 - Annual Income and Expenditures", nullptr,
                                {&IncomeSchedule(), &ExpenditureSchedule()}, rows));
  NumberSheets(r, m);
  return r;
}

}  // namespace vtm::report
