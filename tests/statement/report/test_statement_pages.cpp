// The laid-out statement pages, read without painting: which pages, in which order, with every
// label and value the printed statement has; legal answers; schedules left out or run over
// several sheets; texts that never run into each other.
#include <climits>
#include <map>

#include "statement/core/web_links.h"

#include "tests/statement/report/report_fixture.h"

namespace vtmreporttest {
namespace {

using vtmtest::CellValue;

// Page names in the report's order, compared as a whole against CompositePageNames.
std::vector<std::string> Names(const Report& r) {
  std::vector<std::string> n;
  for (const auto& p : r.Pages) n.push_back(p.Name);
  return n;
}

// A missing page yields a marker naming it instead of a null dereference, so an order check fails
// and shows which page was absent.
std::string PageText(const Report& r, const std::string& name) {
  const ReportPage* p = FindPage(r, name);
  return p ? Joined(PageLines(*p)) : std::string("<no page " + name + ">");
}

// Each composite must produce exactly the pages CompositePageNames lists, in that order: 5 for
// Single and Joint, 11 for Blank.
TEST_F(FilledStatement, CompositesHoldTheirPagesInPrintingOrder) {
  Make();
  struct Case {
    Composite c;
    size_t pages;
  } cases[] = {{Composite::Single, 5}, {Composite::Joint, 5}, {Composite::Blank, 11}};
  for (const Case& k : cases) {
    Report r = BuildStatementReport(dm_, k.c);
    EXPECT_EQ(Names(r), CompositePageNames(k.c));
    EXPECT_EQ(r.Pages.size(), k.pages);
  }
  // These spot checks pin names by position, so a change to the name lists themselves, which the
  // loop compares against, also fails.
  EXPECT_EQ(CompositePageNames(Composite::Single)[0], "TqrCont_Single");
  EXPECT_EQ(CompositePageNames(Composite::Joint)[1], "TqrCont_Joint_Sect4");
  EXPECT_EQ(CompositePageNames(Composite::Blank)[10], "TqrBlank_Cont_Income");
  Report blank = BuildBlankReport();
  // SheetCount counts sheets across all pages, so 11 sheets for 11 pages means no blank page runs
  // over.
  EXPECT_EQ(blank.SheetCount(), 11) << "every blank page fits one sheet";
}

// Joint when both spouse names are filled, whatever JointStatement says.
TEST_F(FilledStatement, JointRuleReadsTheSpouseNames) {
  // One row per list is enough; each case only changes Client columns.
  Make({.Rows = 1, .Spouse = true});
  // In every case JointStatement contradicts the expected result. "No" with both names still
  // prints joint, and "Yes" with a name missing prints single.
  struct Case {
    const char* first;
    const char* last;
    const char* joint;
    bool expected;
  } cases[] = {
      {"Jörg", "Lindqvist", "No", true},
      {"Jörg", "", "Yes", false},
      {"", "Lindqvist", "Yes", false},
      {"", "", "Yes", false},
  };
  // Sql updates the row and then reselects, so PrintsAsJoint and CompositeFor read the new values.
  // The cases run in turn on the same client.
  for (const Case& c : cases) {
    Sql("UPDATE \"Client\" SET \"SFirstName\" = '" + std::string(c.first) + "', \"SLastName\" = '" + c.last +
        "', \"JointStatement\" = '" + c.joint + "'");
    EXPECT_EQ(PrintsAsJoint(dm_), c.expected) << c.first << "/" << c.last;
    EXPECT_EQ(CompositeFor(dm_), c.expected ? Composite::Joint : Composite::Single);
  }
}

TEST_F(FilledStatement, FirstPageHoldsPersonBlocksBalanceSheetAndIncomeInOrder) {
  Make({.Rows = 2, .Spouse = true});
  Report r = BuildStatementReport(dm_, Composite::Joint);
  // The list is matched in order, so it checks both presence and sequence. It covers the header,
  // the person block, the spouse block, the balance sheet and the income section. The two
  // balance-sheet columns interleave as lines are read, as in "Cash" then "Notes Payable". Values
  // follow the fixture: "C-Address" comes from the C-<column> rule and "78702" from EZip.
  std::vector<std::string> want = {
      "FISCANTA", core::kMakerWebAddress, "Personal Information", "03/15/2010",
      "Name:", "Amara Okafor-Lindqvist", "Dependents:", "2", "Birthdate:", "04/12/1968", "Driver's Lic. #:",
      "TX 1234567", "SS#:", "123-45-6789", "Address:", "C-Address", "City:", "C-City", "State:", "TX", "Zip:",
      "78701", "Employer:", "C-Employer", "Position:", "C-Position", "# of Years:", "12", "Employer's Address:",
      "C-EAddress", "City:", "C-ECity", "State:", "TX", "Zip:", "78702", "Business Phone:", "512-555-0100",
      "Residence Phone:", "512-555-0199", "E-Mail:", "C-Email",
      "Spouse Information", "Name:", "Jörg Lindqvist", "Dependents:", "2", "Birthdate:", "04/12/1968",
      "SS#:", "123-45-6789", "Address:", "C-SAddress", "City:", "C-SCity", "Employer:", "C-SEmployer",
      "Position:", "C-SPosition", "Employer's Address:", "C-SEAddress", "City:", "C-SECity", "State:", "TX",
      "Zip:", "78702", "Business Phone:", "Residence Phone:", "E-Mail:", "C-SEmail",
      "Statement of Financial Condition (Balance Sheet)", "Assets", "In Dollars", "Liabilities", "In Dollars",
      "Cash", "Notes Payable", "(Refer to Schedule A)", "(Refer to Schedule I)", "Real Estate (B)",
      "Mortgages Payable (J)", "Securities (C)", "Credit Card Liability (K)", "Automobiles (D)", "Auto Liability (L)",
      "Cash Value Life Insurance (E)", "Tax Liability (M)", "Household and Personal Assets (F)",
      "All Other Liabilities (N)", "Business Assets (G)", "Accounts and Notes Receivable (H)",
      "Contingent Liabilities (O)", "(Does not affect Net Worth)", "Restricted or Margin Accounts (H)",
      "Total Liabilities", "All Other Assets (H)", "Total Liabilities & Net Worth", "Total Assets", "Net Worth",
      "(Total Assets - Total Liabilities)",
      "Annual Income and Expenditures", "Annual Income", "In Dollars", "Annual Expenditures", "In Dollars",
      "Salaries & Wages (Individual)", "Installment Payments", "Salaries & Wages (Spouse)", "Lease Obligations",
      "Bonuses & Commissions", "Mortgage Payments", "Dividends & Interest Income", "Other Debt Service",
      "Net Real Estate Income", "Alimony, Child Support, etc", "Oil & Gas Income/Royalties",
      "Auto, Life & Health Insurance Premiums", "All Other Income", "All Other Expenditures", "Rental Payments",
      "Total Income", "Total Expenditures"};
  // The whole page text is printed on failure, so the first missing entry can be found in context.
  EXPECT_EQ(MissingInOrder(PageText(r, "TqrCont_Joint"), want), "") << PageText(r, "TqrCont_Joint");

  // Values come from the Sumvex row, as the field's display text, beside their labels.
  auto ValueAfter = [&](const std::string& label, const char* field) {
    // ValueAfter reads the field's display text from the first Sumvex row. The text must start
    // with "$". The check passes ("") when the text appears after its label on the first page.
    dm_.tblSumvex.First();
    std::string v = dm_.tblSumvex.FieldByName(field).DisplayText();
    EXPECT_EQ(v.rfind("$", 0), 0u) << field << " " << v;
    return MissingInOrder(PageText(r, "TqrCont_Joint"), {label, v});
  };
  EXPECT_EQ(ValueAfter("Cash", "CashOnHand"), "");
  EXPECT_EQ(ValueAfter("Mortgages Payable (J)", "MortgageLiabilitiesTotals"), "");
  EXPECT_EQ(ValueAfter("Total Assets", "TotalAssets"), "");
  EXPECT_EQ(ValueAfter("Net Worth", "NetWorth"), "");
  EXPECT_EQ(ValueAfter("Total Expenditures", "ExpenseTotal"), "");

  // The single composite drops the spouse block and every spouse value, even though the statement
  // has a spouse.
  Report single = BuildStatementReport(dm_, Composite::Single);
  EXPECT_EQ(PageText(single, "TqrCont_Single").find("Spouse Information"), std::string::npos);
  EXPECT_EQ(PageText(single, "TqrCont_Single").find("C-SEmail"), std::string::npos);
}

TEST_F(FilledStatement, LegalAnswersPrintYesWithTheirExplanationsOnly) {
  Make({.Rows = 1});
  Report r = BuildStatementReport(dm_, Composite::Joint);
  // The expected answers show that only an exact "Yes" prints as Yes and brings its "Explain:"
  // line. DebtAssets prints "Explain:" with nothing after it.
  std::string t = PageText(r, "TqrCont_Joint_Sect4");
  // The fixture answers: Will "Yes" (explained), Divorce "No" (explanation kept in the row),
  // Defendant "" (explanation kept), Judgement "Yes", DebtAssets "Yes" with no explanation,
  // Prenuptial "yes" (not exactly "Yes").
  EXPECT_EQ(MissingInOrder(t, {"Legal Information", "Do you have a will?", "Yes", "Executor:", "Executor Ngozi Okafor",
                               "Are you presently involved in divorce proceedings?", "No",
                               "Have you ever taken bankruptcy?", "No",
                               "Are you a partner or officer in any other venture?", "No",
                               "Are you a defendant in any suit or legal action?", "No",
                               "Do you have any judgements against you?", "Yes", "Explain:", "Judgement of 2009",
                               "Have you executed any prenuptial or financial agreements with your spouse?", "No",
                               "Are any of your listed assets separate property of your spouse?", "No",
                               "Are any of your listed assets held in estate, trust or any other name?", "No",
                               "Do any assets secure debts which have not been reported in the statement?", "Yes",
                               "Explain:", "Contacts (Personal)"}),
            "")
      << t;
  // The Divorce and Defendant explanations are stored, but they stay off the page because their
  // answers are not "Yes".
  EXPECT_EQ(t.find("Divorce hidden"), std::string::npos);
  EXPECT_EQ(t.find("Defendant hidden"), std::string::npos);

  // LegalAnswerMark maps only the exact text "Yes" to "Yes". Empty text, other capitalisations and
  // a trailing space all give "No".
  struct Case {
    const char* answer;
    const char* mark;
  } cases[] = {{"Yes", "Yes"}, {"No", "No"}, {"", "No"}, {"yes", "No"}, {"YES", "No"}, {"Yes ", "No"}};
  for (const Case& c : cases) EXPECT_EQ(LegalAnswerMark(c.answer), c.mark) << "'" << c.answer << "'";
}

TEST_F(FilledStatement, ContactsCertificationAndSignatures) {
  Make({.Rows = 1});
  Report joint = BuildStatementReport(dm_, Composite::Joint);
  std::string t = PageText(joint, "TqrCont_Joint_Sect4");
  // The personal and spouse contacts interleave line by line. The phones shown come from the
  // fixture's AccountantPhone and AdvisorPhone.
  EXPECT_EQ(MissingInOrder(t, {"Contacts (Personal)", "Contacts (Spouse)", "Accountant:", "C-Accountant", "Phone:",
                               "512-555-0101", "Accountant:", "C-SAccountant", "Attorney:", "C-Attorney",
                               "Banker:", "C-Banker", "Investment Advisor:", "C-Advisor", "Phone:", "512-555-0104",
                               "Investment Advisor:", "C-SAdvisor"}),
            "")
      << t;
  // The search resumes one character after each hit, so overlapping occurrences are counted too.
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  // The joint page has one signature line and one acknowledgement per person.
  EXPECT_EQ(count(t, "Signed ____"), 2);
  EXPECT_EQ(count(t, "(I have read and I understand the above paragraph.)"), 2);
  EXPECT_NE(t.find("credit"), std::string::npos);

  std::string s = PageText(BuildStatementReport(dm_, Composite::Single), "TqrCont_Single_Sect4");
  // Without a spouse, the heading is plain "Contacts" ending its line, with no "(Personal)"
  // suffix.
  EXPECT_NE(s.find("Contacts\n"), std::string::npos);
  EXPECT_EQ(s.find("Contacts (Spouse)"), std::string::npos);
  EXPECT_EQ(count(s, "Signed ____"), 1);
}

TEST_F(FilledStatement, SchedulesListEveryRowUnderTheirColumnTitles) {
  Make({.Rows = 2});
  Report r = BuildStatementReport(dm_, Composite::Joint);
  std::string assets = PageText(r, "TqrCont_Joint_Details");
  // Column titles split over two lines read as separate lines, so "Market" and "Value" appear
  // apart. "50%" is the fixture's Float value of 50.0 in the percent column. CellValue entries
  // such as "Type 1" check that row values sit under their titles.
  EXPECT_EQ(MissingInOrder(assets,
                           {"Financial Statement Details", "Section 2 - Assets", "Schedule A - Deposit Relationships",
                            "Type of Account", "Registered in Name of", "Bank", "Account Number", "Current Balance",
                            CellValue("Type", 1), CellValue("RegisteredName", 1), CellValue("Bank", 1),
                            CellValue("AccountNumber", 1), CellValue("Type", 2), "Total",
                            "Schedule B - Real Estate", "Year", "Asset", "Market", "Type", "Description", "Acquired",
                            "% Owned", "Value", "Value", CellValue("Type", 1), CellValue("Description", 1), "50%",
                            "Title in Name of:", CellValue("RegisteredName", 1), "Lien Holder:",
                            CellValue("LienHolder", 1), "Totals", "Schedule C - Securities", "# Shares", "Security",
                            "Exchange", "Pledged", "Registered in Name of", "Purchase Price", "Current Value",
                            "Schedule D - Automobiles", "Model", "Year", "Monthly Payment", "Purchase Price",
                            "Current Value", "Schedule E - Cash Value of Life Insurance", "Company", "Insured",
                            "Beneficiary", "Pledged?", "To Whom?", "Face Value", "Cash Value",
                            "Schedule F - Household and Personal Assets", "Description", "Registered in the name of",
                            "Value", "Schedule G - Business Assets", "Schedule H",
                            "- Other Assets (Accounts and Notes Receivable,", "All Other", "Assets)",
                            "Type", "Description", "Registered in the name of", "Value", "Total"}),
            "")
      << assets;
  std::string liab = PageText(r, "TqrCont_Joint_Details_L");
  EXPECT_EQ(MissingInOrder(liab, {"Financial Statement Details", "Section 2 - Liabilities",
                                  "Schedule I - Notes Payable", "Bank", "Description", "Registered in name of",
                                  "Amount", "Total", "Schedule J - Mortgages Payable", "Year", "Mortgage", "Current",
                                  "Type", "Description", "Acquired", "% Liability", "Liability", "Balance",
                                  "Title in Name of:", "Lien Holder:", "Totals",
                                  "Schedule K - Credit Card Liability", "Card Name", "Member Since (Year)",
                                  "Card Limit", "Balance", "Totals", "Schedule L - Auto Liability", "Description",
                                  "Registered in the name of", "Lein Holder", "Loan Balance", "Total",
                                  "Schedule M - Tax Liability", "Type of Tax", "Explanation", "Amount", "Total",
                                  "Schedule N - All Other Liabilities", "Description", "Monthly Payment", "Amount",
                                  "Totals",
                                  "Schedule O - Contingent Liabilities (Not Included in Net Worth Calculation)",
                                  "Type", "To Whom", "Maturity Date", "Monthly Payment", "Amount", "Totals"}),
            "")
      << liab;
  std::string inc = PageText(r, "TqrCont_Joint_Details_Inc");
  EXPECT_EQ(MissingInOrder(inc, {"Financial Statement Details", "Section 3 - Annual Income and Expenditures",
                                 "Annual Income - Detailed Summary", "Type", "Description", "Monthly (Average)",
                                 "Yearly", CellValue("Type", 1), "Totals", "Annual Expenditures - Detailed Summary",
                                 "Type", "Description", "Monthly (Average)", "Yearly", "Totals"}),
            "")
      << inc;
  // Each schedule's total line carries the Sumvex totals.
  dm_.tblSumvex.First();
  // Totals are matched anywhere on their details page, not in order; each total's display text
  // must appear somewhere.
  for (const char* f : {"CashOnHand", "RealEstateTotalsAsset", "RealEstateTotals", "LifeFace", "OtherAssetsTotal"})
    EXPECT_NE(assets.find(dm_.tblSumvex.FieldByName(f).DisplayText()), std::string::npos) << f;
  for (const char* f : {"TMortgageLiabilitiesTotals", "CreditCardLimit", "ContingentLiabilityMonthlyPayment"})
    EXPECT_NE(liab.find(dm_.tblSumvex.FieldByName(f).DisplayText()), std::string::npos) << f;
}

// A schedule with no rows vanishes from the details pages, while the first page still prints its
// total from Sumvex.
TEST_F(FilledStatement, ScheduleWithoutRowsIsLeftOutButTheFirstPageKeepsItsTotal) {
  Make({.Rows = 2});
  Sql("DELETE FROM \"RealEstate\"");
  // The totals are set directly, without recomputing, so the first page must read Sumvex rather
  // than the emptied rows. 77770000 prints as $7,777.00.
  Sql("UPDATE \"Sumvex\" SET \"RealEstateTotals\" = 77770000, \"MortgageLiabilitiesTotals\" = 88880000");
  Report r = BuildStatementReport(dm_, Composite::Joint);
  EXPECT_EQ(PageText(r, "TqrCont_Joint_Details").find("Schedule B"), std::string::npos);
  EXPECT_EQ(PageText(r, "TqrCont_Joint_Details_L").find("Schedule J"), std::string::npos);
  EXPECT_NE(PageText(r, "TqrCont_Joint_Details_L").find("Schedule I - Notes Payable"), std::string::npos);
  std::string first = PageText(r, "TqrCont_Joint");
  EXPECT_EQ(MissingInOrder(first, {"Real Estate (B)", "$7,777.00", "Mortgages Payable (J)", "$8,888.00"}), "") << first;
}

// A client with only a first name has no spouse names, so CompositeFor picks Single. Each of its 5
// pages fits on one sheet.
TEST_F(FilledStatement, EmptyStatementPrintsItsFramesWithoutSchedules) {
  path_ = (dir_ / "vtm.ABS").string();
  core::Database::CreateFromSchema(path_);
  ASSERT_TRUE(core::ConnectDatabaseAt(dm_, path_));
  dm_.db1.Exec("INSERT INTO \"Client\" (\"FirstName\") VALUES ('Solo')");
  id_ = std::to_string(dm_.db1.LastInsertRowId());
  Select();
  Report r = BuildStatementReport(dm_, CompositeFor(dm_));
  EXPECT_EQ(r.Pages[0].Name, "TqrCont_Single");
  EXPECT_EQ(r.SheetCount(), 5);
  EXPECT_EQ(PageText(r, "TqrCont_Joint_Details").find("Schedule"), std::string::npos);
  // The empty Will answer prints "No" on the line right after its question.
  EXPECT_NE(PageText(r, "TqrCont_Single_Sect4").find("Do you have a will?\nNo"), std::string::npos);
}

TEST_F(FilledStatement, LongSchedulesRunOverSheetsUnderTheSamePageHeader) {
  Make({.Rows = 150});
  Report r = BuildStatementReport(dm_, Composite::Joint);
  const ReportPage* p = FindPage(r, "TqrCont_Joint_Details");
  ASSERT_NE(p, nullptr);
  // With 150 rows the details page needs more than 5 sheets. Every sheet's first text is the page
  // header.
  ASSERT_GT(p->Sheets.size(), 5u);
  for (size_t i = 0; i < p->Sheets.size(); ++i) {
    std::vector<std::string> t = SheetTexts(p->Sheets[i]);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "Financial Statement Details") << "sheet " << i;
  }
  // A schedule that goes on repeats its heading and column titles.
  std::string second = Joined(SheetTexts(p->Sheets[1]));
  // The continued schedule repeats its heading with "(continued)" and then its column titles.
  EXPECT_EQ(MissingInOrder(second, {"Schedule A - Deposit Relationships (continued)", "Type of Account"}), "")
      << second;
  // Every row is there once, in the table's order.
  std::string all = Joined(PageLines(*p));
  std::vector<std::string> rows;
  // The account numbers are read from tblCash in record order, and each is followed by "\n".
  // Without the newline, "AccountNumber 1" would also match the start of "AccountNumber 10".
  for (int i = 0; i < dm_.tblCash.RecordCount(); ++i) rows.push_back(dm_.tblCash.CellText(i, "AccountNumber") + "\n");
  EXPECT_EQ(MissingInOrder(all, rows), "");
  // The count check confirms that all 150 rows were loaded.
  EXPECT_EQ(rows.size(), 150u);
}

// No text runs into another and none leaves the sheet: long names and descriptions are wrapped,
// amounts at the limits of the money type shrink to fit.
TEST_F(FilledStatement, TextsNeverOverlapWhateverTheirLength) {
  Make({.Rows = 40, .Spouse = true, .LongTexts = true});
  const std::string longName(300, 'W');
  Sql("UPDATE \"Client\" SET \"FullName2\" = '" + longName + "', \"Email\" = 'ünïcödé.ñame@exämple.com', "
      "\"Accountant\" = 'Łukasz Żółć-Wąsowski and Partners of the Very Long Firm Name'");
  // LLONG_MIN + 1 is the exact negation of LLONG_MAX, so both amounts print the same digits, one
  // with a minus sign.
  Sql("UPDATE \"Sumvex\" SET \"TotalAssets\" = " + std::to_string(LLONG_MAX) + ", \"NetWorth\" = " +
      std::to_string(LLONG_MIN + 1) + ", \"CashOnHand\" = " + std::to_string(LLONG_MAX));
  Sql("UPDATE \"Legal\" SET \"WillExplanation\" = '" + std::string(2000, 'e') + "'");
  // Every composite and every sheet is checked. Each item must lie inside the sheet bounds, and
  // every pair of non-empty text items must not overlap.
  for (Composite c : {Composite::Joint, Composite::Single, Composite::Blank}) {
    Report r = BuildStatementReport(dm_, c);
    for (int s = 0; s < r.SheetCount(); ++s) {
      const Sheet& sh = r.SheetAt(s);
      std::vector<const Item*> texts;
      for (const Item& it : sh.Items) {
        EXPECT_GE(it.Rect.X, 0);
        EXPECT_LE(it.Rect.Right(), kSheetWidth);
        EXPECT_GE(it.Rect.Y, 0);
        EXPECT_LE(it.Rect.Bottom(), kSheetHeight);
        if (it.IsText() && !it.Text.empty()) texts.push_back(&it);
      }
      for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b)
          EXPECT_FALSE(texts[a]->Rect.Overlaps(texts[b]->Rect))
              << "sheet " << s << ": '" << texts[a]->Text << "' and '" << texts[b]->Text << "'";
    }
  }
  Report r = BuildStatementReport(dm_, Composite::Joint);
  std::string first = PageText(r, "TqrCont_Joint");
  std::string name;
  // The name is rebuilt from every item sourced from Client.FullName2, with line breaks dropped.
  // The 300 W's must come back whole, so wrapping may split the name but must not drop characters.
  for (const Sheet& sh : FindPage(r, "TqrCont_Joint")->Sheets)
    for (const Item& it : sh.Items)
      if (it.Source == "Client.FullName2")
        for (char ch : it.Text)
          if (ch != '\n') name += ch;
  EXPECT_EQ(name, longName) << "the name prints whole, on as many lines as it needs";
  // The searched bytes are the marker FitText ends a cut line with. They must not appear, because
  // values here wrap instead of being cut.
  EXPECT_EQ(first.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_EQ(Joined(PageLines(*FindPage(r, "TqrCont_Joint_Sect4"))).find("\xE2\x80\xA6"), std::string::npos);
  // LLONG_MAX stored in CashOnHand and TotalAssets prints in full as $922,337,203,685,477.58.
  EXPECT_NE(first.find("$922,337,203,685,477.58"), std::string::npos) << "amounts are never cut";
  EXPECT_NE(first.find("-$922,337,203,685,477.58"), std::string::npos);
  EXPECT_NE(first.find("ünïcödé.ñame@exämple.com"), std::string::npos);
}

// An address that wraps: every value of its line keeps the page's font, and each one's last
// line sits on the line's rule, level with the address's last line.
TEST_F(FilledStatement, AWrappedValueLeavesTheOtherValuesOfItsLineAtThePagesSize) {
  // The address is long enough to wrap on a single statement's first page.
  Make({.Rows = 1, .Spouse = false});
  Sql("UPDATE \"Client\" SET \"Address\" = 'N54 W23456 Lower Lannon Road, Apartment 1204 East, Building C, "
      "Second Floor Rear', \"City\" = 'Menomonee Falls', \"State\" = 'WI', \"Zip\" = '53005-1234'");
  Report r = BuildStatementReport(dm_, Composite::Single);
  std::map<std::string, const Item*> values;
  for (const Sheet& sh : FindPage(r, "TqrCont_Single")->Sheets)
    for (const Item& it : sh.Items)
      if (it.Kind == ItemKind::Field && !values.count(it.Source)) values[it.Source] = &it;
  const Item* address = values["Client.Address"];
  ASSERT_NE(address, nullptr);
  ASSERT_NE(address->Text.find('\n'), std::string::npos) << "the address wraps: " << address->Text;
  for (const char* f : {"Client.Address", "Client.City", "Client.State", "Client.Zip"}) {
    const Item* v = values[f];
    ASSERT_NE(v, nullptr) << f;
    EXPECT_EQ(v->TextFont.Size, address->TextFont.Size) << f;
    EXPECT_GE(v->TextFont.Size, 8.0) << f << " keeps the page's font";
    // The bottoms of all four fields must agree within 0.01, so the values on the line share one
    // baseline.
    EXPECT_NEAR(v->Rect.Bottom(), address->Rect.Bottom(), 0.01) << f << " sits on the line's rule";
  }
}

TEST(FitText, WrapsBreaksAndEllipsises) {
  // The application must exist before ReportMeasure is used.
  EnsureApp();
  const TextMeasure& m = ReportMeasure();
  Font f;
  EXPECT_EQ(FitText("short", 200, f, 1, m), std::vector<std::string>{"short"});
  // Empty text gives one empty line, not an empty result.
  EXPECT_EQ(FitText("", 200, f, 1, m), std::vector<std::string>{""});
  // The text needs more than two lines at this width. The two lines kept start with the first word
  // and end with the cut marker, and each line fits within 60.
  auto two = FitText("alpha beta gamma delta epsilon zeta eta theta", 60, f, 2, m);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].rfind("alpha", 0), 0u);
  EXPECT_EQ(two[1].substr(two[1].size() - 3), "\xE2\x80\xA6");
  for (const auto& l : two) EXPECT_LE(m.Width(l, f), 60);
  // An 80-character word at width 50 is split inside the word, and every piece fits.
  auto word = FitText(std::string(80, 'x'), 50, f, 10, m);
  EXPECT_GT(word.size(), 1u) << "a word wider than the line is broken inside";
  for (const auto& l : word) EXPECT_LE(m.Width(l, f), 50);
  // Both "\r\n" and "\n" break lines, and the '\r' leaves no stray character or empty line.
  EXPECT_EQ(FitText("one\r\ntwo\nthree", 200, f, 5, m), (std::vector<std::string>{"one", "two", "three"}));
  // Cutting two-byte characters must land between them. The result must convert to QString and
  // back unchanged.
  auto utf8 = FitText("ééééééééééééééééééééééééééééééé", 30, f, 1, m);
  ASSERT_EQ(utf8.size(), 1u);
  EXPECT_TRUE(QString::fromUtf8(utf8[0].c_str()).isValidUtf16());
  EXPECT_EQ(QString::fromUtf8(utf8[0].c_str()).toUtf8().toStdString(), utf8[0]) << "never cut inside a character";
}

}  // namespace
}  // namespace vtmreporttest
