// Values of real statements print whole: long names, ZIP+4 codes, licences, e-mail addresses,
// phones with extensions and a lawsuit explained in a paragraph; and a schedule's total never
// stands alone on a sheet, whose running schedule says that it continues.
#include <map>

#include "tests/statement/report/report_fixture.h"

namespace vtmreporttest {
namespace {

// The text a field printed, its lines joined by blanks, from every item of that source on
// every sheet of the page (a long value may continue on the next sheet).
std::string Printed(const ReportPage& p, const std::string& source) {
  std::string out;
  for (const Sheet& s : p.Sheets)
    for (const Item& it : s.Items)
      if (it.Kind == ItemKind::Field && it.Source == source) {
        for (char c : it.Text) out += c == '\n' ? ' ' : c;
        out += ' ';
      }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text without its blanks: a value is whole when its characters all print, in order, whatever
// line breaks the printing put between them.
std::string OneBlank(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

using WholeValues = FilledStatement;

TEST_F(WholeValues, EveryValuePrintsWholeInTheModel) {
  MakeLong();
  Report r = BuildStatementReport(dm_, Composite::Joint);
  struct Case {
    const char* page;
    const char* source;
  } cases[] = {
      {"TqrCont_Joint", "Client.FullName2"},       {"TqrCont_Joint", "Client.Dependants"},
      {"TqrCont_Joint", "Client.SDependants"},     {"TqrCont_Joint", "Client.Zip"},
      {"TqrCont_Joint", "Client.EZip"},            {"TqrCont_Joint", "Client.DriversLicenseandState"},
      {"TqrCont_Joint", "Client.Email"},           {"TqrCont_Joint", "Client.BusinessPhone"},
      {"TqrCont_Joint", "Client.PersonalPhone"},   {"TqrCont_Joint", "Client.Address"},
      {"TqrCont_Joint", "Client.Employer"},        {"TqrCont_Joint", "Client.Position"},
      {"TqrCont_Joint", "Client.SFullName2"},      {"TqrCont_Joint_Sect4", "Client.Accountant"},
      {"TqrCont_Joint_Sect4", "Client.AccountantPhone"}, {"TqrCont_Joint_Sect4", "Client.SAttorney"},
      {"TqrCont_Joint_Sect4", "Legal.DefendantExplanation"},
      {"TqrCont_Joint_Details", "RealEstate.RegisteredName"}, {"TqrCont_Joint_Details", "RealEstate.LienHolder"},
  };
  for (const Case& c : cases) {
    const ReportPage* p = FindPage(r, c.page);
    ASSERT_NE(p, nullptr);
    const std::string field = std::string(c.source).substr(std::string(c.source).find('.') + 1);
    const std::string table = std::string(c.source).substr(0, std::string(c.source).find('.'));
    const std::string value = table == "Client"  ? dm_.tblClient.CellText(0, field)
                              : table == "Legal" ? dm_.tblLegal.CellText(0, field)
                                                 : dm_.tblRealEstate.CellText(0, field);
    ASSERT_FALSE(value.empty()) << c.source;
    EXPECT_NE(OneBlank(Printed(*p, c.source)).find(OneBlank(value)), std::string::npos)
        << c.source << " printed as '" << Printed(*p, c.source) << "'";
  }
  // No value anywhere is cut, and the short ones keep to one line at a readable size.
  for (int s = 0; s < r.SheetCount(); ++s)
    for (const Item& it : r.SheetAt(s).Items) {
      if (it.Kind != ItemKind::Field) continue;
      EXPECT_EQ(it.Text.find("\xE2\x80\xA6"), std::string::npos) << it.Source << ": " << it.Text;
      EXPECT_GE(it.TextFont.Size, it.Alignment == Align::Right ? kSmallestAmountSize : kReadableValueSize) << it.Source;
    }
  const ReportPage& first = r.Pages[0];
  for (const char* one : {"Client.Dependants", "Client.Zip", "Client.DriversLicenseandState", "Client.BusinessPhone"})
    for (const Item& it : first.Sheets[0].Items)
      if (it.Source == one) {
        EXPECT_EQ(it.Text.find('\n'), std::string::npos) << one << ": " << it.Text;
      }
}

// An explanation longer than a sheet continues on the next sheets, every word of it once.
TEST_F(WholeValues, AnExplanationLongerThanASheetContinues) {
  Make({.Rows = 1});
  std::string text;
  for (int i = 0; i < 12; ++i) text += std::string(kLawsuit) + " (" + std::to_string(i) + ") ";
  Sql("UPDATE \"Legal\" SET \"Defendant\" = 'Yes', \"DefendantExplanation\" = '" + text + "'");
  Report r = BuildStatementReport(dm_, Composite::Joint);
  const ReportPage* p = FindPage(r, "TqrCont_Joint_Sect4");
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p->Sheets.size(), 3u);
  EXPECT_EQ(OneBlank(Printed(*p, "Legal.DefendantExplanation")), OneBlank(text));
  for (const Sheet& s : p->Sheets)
    for (const Item& it : s.Items)
      if (it.Text.rfind("Page ", 0) != 0) {
        EXPECT_LE(it.Rect.Bottom(), PageFlow::kBottom + 0.01) << it.Text;
      }
  // What follows the explanation comes after it.
  EXPECT_EQ(MissingInOrder(Joined(PageLines(*p)), {"(11)", "Do you have any judgements against you?", "Contacts"}), "");
}

// ---- totals and running schedules --------------------------------------------------------------

struct ScheduleOnPage {
  const char* Table;
  const char* Heading;     // the start of its heading, plain or "(continued)"
  const char* TotalField;  // a Sumvex field of its total line
};

const std::map<std::string, std::vector<ScheduleOnPage>>& SchedulesByPage() {
  static const std::map<std::string, std::vector<ScheduleOnPage>> m = {
      {"TqrCont_Joint_Details",
       {{"Cash", "Schedule A", "Sumvex.CashOnHand"},
        {"RealEstate", "Schedule B", "Sumvex.RealEstateTotals"},
        {"Investments", "Schedule C", "Sumvex.InvestmentTotals"},
        {"Auto", "Schedule D", "Sumvex.AutoTotal"},
        {"LifeInsurance", "Schedule E", "Sumvex.LifeCash"},
        {"PersonalAssets", "Schedule F", "Sumvex.PersonalAssets"},
        {"BusinessAssets", "Schedule G", "Sumvex.BusinessAssets"},
        {"OtherAssets", "Schedule H", "Sumvex.OtherAssetsTotal"}}},
      {"TqrCont_Joint_Details_L",
       {{"Bank", "Schedule I", "Sumvex.BankLiability"},
        {"RealEstate", "Schedule J", "Sumvex.MortgageLiabilitiesTotals"},
        {"CreditCards", "Schedule K", "Sumvex.CreditCardLiability"},
        {"Autos2", "Schedule L", "Sumvex.AutoLiability"},
        {"Taxes", "Schedule M", "Sumvex.TaxLiability"},
        {"Other", "Schedule N", "Sumvex.OtherLiability"},
        {"Contingent", "Schedule O", "Sumvex.ContingentLiability"}}},
      {"TqrCont_Joint_Details_Inc",
       {{"Incomes", "Annual Income - Detailed Summary", "Sumvex.IncomeTotal"},
        {"Expenditure", "Annual Expenditures - Detailed Summary", "Sumvex.ExpenseTotal"}}},
  };
  return m;
}

// Empty when every sheet that shows a schedule's total also shows a row of it, and every sheet
// with a schedule's rows shows its heading; else what is wrong.
std::string CheckRunningSchedules(const Report& r) {
  for (const auto& [name, schedules] : SchedulesByPage()) {
    const ReportPage* p = FindPage(r, name);
    if (!p) return "no page " + name;
    for (size_t i = 0; i < p->Sheets.size(); ++i) {
      const Sheet& s = p->Sheets[i];
      for (const ScheduleOnPage& sc : schedules) {
        bool row = false, total = false, heading = false;
        const std::string prefix = std::string(sc.Table) + ".";
        for (const Item& it : s.Items) {
          row = row || it.Source.rfind(prefix, 0) == 0;
          total = total || it.Source == sc.TotalField;
          heading = heading || (it.Kind == ItemKind::Label && it.Text.rfind(sc.Heading, 0) == 0);
        }
        const std::string where = name + " sheet " + std::to_string(i + 1) + ": " + sc.Heading;
        if (total && !row) return where + " has its total without a row";
        if (row && !heading) return where + " has rows without its heading";
      }
    }
  }
  return "";
}

// However many rows a list has, its total keeps company; the row counts around a sheet's end
// are all tried.
TEST_F(FilledStatement, NoTotalStandsAloneOnASheet) {
  Make({.Rows = 40});
  Report forty = BuildStatementReport(dm_, Composite::Joint);
  EXPECT_EQ(CheckRunningSchedules(forty), "");
  for (int rows = 39; rows >= 20; --rows) {
    Sql("DELETE FROM \"Cash\" WHERE rowid = (SELECT max(rowid) FROM \"Cash\")");
    Sql("DELETE FROM \"Incomes\" WHERE rowid = (SELECT max(rowid) FROM \"Incomes\")");
    Report r = BuildStatementReport(dm_, Composite::Joint);
    EXPECT_EQ(CheckRunningSchedules(r), "") << rows << " rows";
  }
  // A sheet that a schedule runs onto says which schedule goes on.
  const ReportPage* p = FindPage(forty, "TqrCont_Joint_Details");
  ASSERT_GT(p->Sheets.size(), 1u);
  EXPECT_EQ(MissingInOrder(Joined(SheetTexts(p->Sheets[1])), {"Financial Statement Details", "(continued)"}), "");
}

}  // namespace
}  // namespace vtmreporttest
