// The table of the seventeen data-entry pages, in the order of the Next chain: captions, list
// tables, fields with their labels and checks, choice lists, grid columns, totals and neighbours.
#include "statement/ui/entry_pages.h"

namespace vtm::ui {
namespace {

// The shared Pledged choice list, offering "No" and then "Yes". The cash and investments pages
// leave Pledged optional; the life insurance page requires it.
const QStringList kNoYes{"No", "Yes"};

// One field list serves both the real estate asset page and the real estate liability page. Both
// pages edit the RealEstate table, so each row shows the same controls on either page. Only the
// fifth member (Suffix) is set on the two percent fields, which puts "%" to the right of those
// controls.
std::vector<EntryField> RealEstateFields() {
  return {
      {"Description", "* Description:", {}, "Please enter a Description."},
      {"Type", "* Property Type:", {"Homestead", "Investment", "Rental", "Vacation", "Other"}, "Please enter Property Type."},
      {"YearAcquired", "* Year Acquired:", {}, "Please enter Year Acquired."},
      {"PercentOwned", "* Owned:", {}, "Please enter Percent Owned Price.", "%"},
      {"PercentLiability", "* Percent Liability:", {}, "Please enter Percent of Liability.", "%"},
      {"LienHolder", "Lien Holder:", {}, {}},
      {"MarketValue", "* Market Value:", {}, "Please enter Market Value."},
      {"CurrentBalance", "Current Balance:", {}, {}},
      {"RegisteredName", "Title in Name of:", {}, {}},
  };
}

// The other-assets page lists its own fields, with Type first, but reuses HoldingColumns for its
// grid.
std::vector<EntryField> HoldingFields() {  // personal and business assets
  return {
      {"Description", "* Description:", {}, "Please enter a Description."},
      {"Registered", "* Registered in the Name of:", {}, "Please enter Registed Name."},
      {"Value", "* Value:", {}, "Please enter Value."},
  };
}

// Each empty Title shows the field name, so the three columns read Description, Registered Name
// and Value. The widths add up to 500 pixels.
std::vector<EntryColumn> HoldingColumns() {
  return {{"Description", {}, 230}, {"Registered", "Registered Name", 170}, {"Value", {}, 100}};
}

// The caller passes the page's own type list, so income and expenses keep identical fields and
// checks. Only their Type choices differ, and a non-empty list makes Type a drop-down.
std::vector<EntryField> FlowFields(const QStringList& types) {  // income and expenses
  return {
      {"Description", "* Description:", {}, "Please enter a Description."},
      {"Type", "* Type:", types, "Please enter Type."},
      {"Amount", "* Amount:", {}, "Please enter Amount."},
  };
}

// The widths 190 + 210 + 100 also total 500 pixels, matching the holding grids.
std::vector<EntryColumn> FlowColumns() { return {{"Description", {}, 190}, {"Type", {}, 210}, {"Amount", {}, 100}}; }

// The members are aggregate-initialised by position: ClassName, Unit, Caption, Table, TotalField,
// TotalRoutine, CheckName, SaveName, Previous, Next, FocusOnShow, Fields, Columns, and optionally
// Derived, which defaults to None. A wrong order would silently swap strings, for example a table
// name and a total field. The push order is the Next chain, so each page's Previous is the one
// pushed before it and its Next is the one pushed after.
std::vector<EntryPageSpec> Build() {
  std::vector<EntryPageSpec> v;
  // The cash page leaves SaveName empty and is the first page. Its Previous names
  // TfrmPersonalContacts, which is not in this table, so FindEntryPage returns nullptr for it.
  v.push_back({"TfrmCash", "cash", "Assets - Cash", "Cash", "CashOnHand", "UpdateCashTotal", "CheckCashForErrors", "",
               "TfrmPersonalContacts", "TfrmInvestments", true,
               {
                   {"RegisteredName", "* Registered Name:", {}, "Please enter Registered Name."},
                   {"Type", "* Type of Account:",
                    {"Cash on Hand", "Checking Account", "Savings Account", "Certificated of Deposit", "Money Market Account"},
                    "Please enter Type of Account."},
                   {"Bank", "Bank:", {}, {}},
                   {"AccountNumber", "Account Number:", {}, {}},
                   {"Balance", "* Current Balance:", {}, "Please enter Balance."},
                   {"Pledged", "Pledged?", kNoYes, {}},
                   {"PledgedTo", "To Whom:", {}, {}},
               },
               {{"RegisteredName", "Registered Name", 220}, {"Type", "Type of Account", 180}, {"Balance", {}, 100}}});
  // The Exchange label lacks a space after the asterisk. It is still required, because
  // requiredness comes from the non-empty Required message and not from the label.
  v.push_back({"TfrmInvestments", "investments", "Assets - Investments", "Investments", "InvestmentTotals",
               "UpdateInvestmentTotals", "CheckInvestmentsForErrors", "", "TfrmCash", "TfrmRealEstate", true,
               {
                   {"Description", "* Description:", {}, "Please enter a Description."},
                   {"InvestmentType", "* Investment Type:",
                    {"401K", "Bond", "Mutual Fund", "Retirement Account", "SEP/IRA", "Stock", "Other"},
                    "Please enter Investment Type."},
                   {"RegisteredName", "Registered in Name of:", {}, {}},
                   {"Exchange", "*Exchange:",
                    {"Unlisted", "AMEX", "BSE", "CBOE", "CBOT", "CHX", "CME", "KCBT", "MGE", "NASDAQ", "NYBOT",
                     "NYMEX", "NYSE", "PHLX", "PSE", "Other"},
                    "Please enter Exchange."},
                   {"Shares", "Shares:", {}, {}},
                   {"PurchasePrice", "* Purchase Price:", {}, "Please enter Purchase Price."},
                   {"MarketValue", "* Current Market Value:", {}, "Please enter Current Market Value."},
                   {"Pledged", "Pledged?", kNoYes, {}},
                   {"PledgedTo", "To Whom:", {}, {}},
               },
               {{"Description", {}, 220}, {"InvestmentType", "Investment Type", 170}, {"MarketValue", "Market Value", 110}}});
  // The grid column TMarketValue, titled Asset Value, is not among the page's fields. It is only
  // displayed in the grid, never typed into.
  v.push_back({"TfrmRealEstate", "realestate", "Assets - Real Estate", "RealEstate", "RealEstateTotals",
               "UpdateRealEstateTotals", "CheckRealEstateForErrors", "", "TfrmInvestments", "TfrmAutos", true,
               RealEstateFields(),
               {{"Description", {}, 180}, {"Type", "Property Type", 110}, {"TMarketValue", "Asset Value", 105},
                {"MarketValue", "Market Value", 105}}});
  // FocusOnShow is false here, as on most later pages. The grid's first column reads Description,
  // which is not an entry field. DerivedFields::AutoDescription marks this page as one whose save
  // fills derived fields before posting.
  v.push_back({"TfrmAutos", "autos", "Assets - Autos", "Auto", "AutoTotal", "UpdateAutoTotals", "CheckAutosForErrors",
               "UpdateAuto", "TfrmRealEstate", "TfrmLifeInsurance", false,
               {
                   {"Model", "* Make/Model:", {}, "Please enter a Model."},
                   {"Year", "* Year:", {}, "Please enter Year."},
                   {"PurchasePrice", "Purchase Price:", {}, {}},
                   {"CurrentValue", "* Current Value:", {}, "Please enter Current Value."},
                   {"MonthlyPayment", "Monthly Payment:", {}, {}},
               },
               {{"Description", "Auto Description", 250}, {"PurchasePrice", "Purchase Price", 125},
                {"CurrentValue", "Current Value", 125}},
               DerivedFields::AutoDescription});
  // The life insurance page is the only page whose Pledged choice is required, so its check stops
  // on a row with no Pledged value.
  v.push_back({"TfrmLifeInsurance", "lifeinsurance", "Assets - Life Insurance", "LifeInsurance", "LifeCash",
               "UpdateLifeInsuranceTotals", "CheckLifeInsuranceForErrors", "UpdateLifeInsurance", "TfrmAutos",
               "TfrmPersonal", true,
               {
                   {"Insured", "* Insured:", {}, "Please enter Insured."},
                   {"Company", "* Company:", {}, "Please enter Company."},
                   {"Beneficiary", "* Beneficiary:", {}, "Please enter Beneficiary."},
                   {"FaceValue", "* Face Value:", {}, "Please enter Face Value."},
                   {"CashValue", "* Cash Value:", {}, "Please enter Cash Value."},
                   {"Pledged", "* Pledged?", kNoYes, "Please enter Pledged."},
                   {"PledgedTo", "To Whom:", {}, {}},
               },
               {{"Insured", {}, 140}, {"Company", {}, 150}, {"FaceValue", "Face Value", 105}, {"CashValue", "Cash Value", 105}}});
  // Table and TotalField share the name PersonalAssets. The two are separate slots, one naming the
  // list table and the other the Sumvex field shown in lblTotal.
  v.push_back({"TfrmPersonal", "personal", "Assets - Personal", "PersonalAssets", "PersonalAssets",
               "UpdatePersonalAssetsTotal", "CheckPersonalForErrors", "UpdatePersonal", "TfrmLifeInsurance",
               "TfrmBusiness", false, HoldingFields(), HoldingColumns()});
  v.push_back({"TfrmBusiness", "business", "Assets - Business", "BusinessAssets", "BusinessAssets",
               "UpdateBusinessAssetsTotal", "CheckBusinessForErrors", "UpdateBusiness", "TfrmPersonal", "TfrmOther",
               false, HoldingFields(), HoldingColumns()});
  // The other-assets page keeps HoldingColumns, so its grid omits the Type field, which is first
  // on the screen.
  v.push_back({"TfrmOther", "other", "Assets - Other", "OtherAssets", "OtherAssetsTotal", "UpdateOtherAssetsTotals",
               "CheckOtherForErrors", "UpdateOther", "TfrmBusiness", "TfrmBank_Liabilities", false,
               {
                   {"Type", "* Asset Type:",
                    {"Restricted or Margin Account", "Accounts and Notes Receivable", "All Other Assets"},
                    "Please enter Asset Type."},
                   {"Description", "* Description:", {}, "Please enter a Description."},
                   {"Registered", "* Registered in the  Name of:", {}, "Please enter Registered Name."},
                   {"Value", "* Value:", {}, "Please enter Value."},
               },
               HoldingColumns()});
  // The Registered field here is optional and comes last. On the holding pages it is required.
  v.push_back({"TfrmBank_Liabilities", "bank_liabilities", "Liabilities - Bank", "Bank", "BankLiability",
               "UpdateBankLiabilityTotal", "CheckBankLiabilityForErrors", "UpdateBankLiability", "TfrmOther",
               "TfrmRealEstate_Liabilities", false,
               {
                   {"Description", "* Description:", {}, "Please enter a Description."},
                   {"Bank", "* Bank:", {}, "Please enter Bank."},
                   {"Amount", "* Amount:", {}, "Please enter Amount."},
                   {"Registered", "Registered in Name of:", {}, {}},
               },
               {{"Description", {}, 220}, {"Bank", {}, 180}, {"Amount", {}, 100}}});
  // This page shares Table, TotalRoutine, CheckName and the field list with TfrmRealEstate. It
  // differs only in its total field, its grid columns (TCurrentLiability instead of TMarketValue)
  // and its FocusOnShow setting.
  v.push_back({"TfrmRealEstate_Liabilities", "realestate_liabilities", "Liabilities - Real Estate", "RealEstate",
               "MortgageLiabilitiesTotals", "UpdateRealEstateTotals", "CheckRealEstateForErrors", "",
               "TfrmBank_Liabilities", "TfrmCreditCard_Liabilities", true, RealEstateFields(),
               {{"Description", {}, 180}, {"Type", "Property Type", 110}, {"MarketValue", "Market Value", 105},
                {"TCurrentLiability", "Asset Liability", 105}}});
  // The Description field is relabelled "Card Name". The grid shows CurrentBalance last under the
  // title Balance.
  v.push_back({"TfrmCreditCard_Liabilities", "CreditCard_liabilities", "Liabilities - Credit Cards", "CreditCards",
               "CreditCardLiability", "UpdateCreditCardTotals", "CheckCreditCardLiabilityForErrors",
               "UpdateCreditCardLiability", "TfrmRealEstate_Liabilities", "TfrmAutos_Liabilities", false,
               {
                   {"Description", "* Card Name:", {}, "Please enter Card Name."},
                   {"CurrentBalance", "* Card Balance:", {}, "Please enter Card Balance."},
                   {"CreditLimit", "Credit Limit:", {}, {}},
                   {"MemberSince", "Member Since (Year):", {}, {}},
               },
               {{"Description", "Card Name", 250}, {"CreditLimit", "Credit Limit", 125}, {"CurrentBalance", "Balance", 125}}});
  // The auto liability rows live in Autos2, a table separate from the Auto table behind the asset
  // page.
  v.push_back({"TfrmAutos_Liabilities", "autos_liabilities", "Liabilities - Autos", "Autos2", "AutoLiability",
               "UpdateAutoLiabilityTotal", "CheckAutoLiabilityForErrors", "UpdateAutoLiability",
               "TfrmCreditCard_Liabilities", "TfrmTax_Liabilities", false,
               {
                   {"Description", "* Description:", {}, "Please enter a Description."},
                   {"LoanBalance", "* Loan Balance:", {}, "Please enter Loan Balance."},
                   {"Registered", "Registered in Name of:", {}, {}},
                   {"LienHolder", "Lien Holder:", {}, {}},
               },
               {{"Description", "Auto Description", 220}, {"Registered", "Registered Name", 170},
                {"LoanBalance", "Loan Balance", 110}}});
  // Description is relabelled "Type of Tax" here. Unlike the contingent page, it takes free text
  // rather than a choice list.
  v.push_back({"TfrmTax_Liabilities", "tax_liabilities", "Liabilities - Taxes", "Taxes", "TaxLiability",
               "UpdateTaxLiabilityTotal", "CheckTaxLiabilityForErrors", "UpdateTaxLiability", "TfrmAutos_Liabilities",
               "TfrmOther_Liabilities", false,
               {
                   {"Description", "* Type of Tax:", {}, "Please enter Type of Tax."},
                   {"Explanation", "* Explanation:", {}, "Please enter Explanation."},
                   {"Amount", "* Amount:", {}, "Please enter Amount."},
               },
               {{"Description", "Type of Tax", 170}, {"Explanation", {}, 230}, {"Amount", {}, 100}}});
  v.push_back({"TfrmOther_Liabilities", "other_liabilities", "Liabilities - Other", "Other", "OtherLiability",
               "UpdateOtherLiabilityTotals", "CheckOtherLiabilityForErrors", "UpdateOtherLiability",
               "TfrmTax_Liabilities", "TfrmContingent_Liabilities", false,
               {
                   {"Description", "* Description:", {}, "Please enter Description."},
                   {"MonthlyPayment", "* Monthly Payment:", {}, "Please enter Monthly Payment."},
                   {"Amount", "* Amount Owed:", {}, "Please enter Amount Owed."},
               },
               {{"Description", {}, 250}, {"MonthlyPayment", "Monthly Payment", 125}, {"Amount", "Amount Owed", 125}}});
  // The Maturity field passes an empty Suffix so that the sixth member, Hint, can hold the date
  // example.
  v.push_back({"TfrmContingent_Liabilities", "contingent_liabilities", "Liabilities - Contingent", "Contingent",
               "ContingentLiability", "UpdateContingentTotals", "CheckContingentLiabilityForErrors",
               "UpdateContingentLiability", "TfrmOther_Liabilities", "TfrmIncome", false,
               {
                   {"Description", "* Type:",
                    {"Endorser or Co-Maker", "Guarantor", "Involvement in Pending Legal Action", "Leases or Contracts",
                     "Special Debts (Ex: Alimony, Child Support, Etc.)", "Other"},
                    "Please enter Type."},
                   {"ToWhom", "* To Whom:", {}, "Please enter To Whom."},
                   {"Amount", "* Amount:", {}, "Please enter Amount."},
                   {"MonthlyPayment", "Monthly Payment:", {}, {}},
                   {"Maturity", "Maturity Date:", {}, {}, {}, "(Example: mm/dd/yyyy)"},
                   {"Explanation", "Explanation:", {}, {}},
               },
               {{"Description", "Type", 230}, {"ToWhom", "To Whom", 170}, {"Amount", {}, 100}}});
  // DerivedFields::MonthlyAmount is set only on the income and expenses pages.
  v.push_back({"TfrmIncome", "income", "Income", "Incomes", "IncomeTotal", "UpdateIncomeTotals", "CheckIncomeForErrors",
               "UpdateIncome", "TfrmContingent_Liabilities", "TfrmExpenses", false,
               FlowFields({"Bonuses and Commissions", "Dividends and Interest Income", "Net Real Estate Income",
                           "Oil and Gas Income / Royalties", "Salaries and Wages (Individual)",
                           "Salaries and Wages (Spouse)", "All Other Income"}),
               FlowColumns(), DerivedFields::MonthlyAmount});
  // The last page's Next, TfrmLegal, is not in the table, so FindEntryPage returns nullptr for it.
  v.push_back({"TfrmExpenses", "expenses", "Expenses", "Expenditure", "ExpenseTotal", "UpdateExpenseTotals",
               "CheckExpenseForErrors", "UpdateExpense", "TfrmIncome", "TfrmLegal", false,
               FlowFields({"Alimony, Child Support, etc.", "Auto, Life and Health Insurance Premium",
                           "Installment Payment (Auto, Credit Card, etc.)", "Lease Obligation", "Mortgage Payment",
                           "Other Debt Service", "Rental Payment", "All Other Obligations"}),
               FlowColumns(), DerivedFields::MonthlyAmount});
  // Seventeen specs are returned, and their order is relied on as the Next chain.
  return v;
}

}  // namespace

// The function-local static is built once, on the first call. It lives until the program ends, so
// the pointers from FindEntryPage and the spec references held by pages stay valid.
const std::vector<EntryPageSpec>& EntryPageSpecs() {
  static const std::vector<EntryPageSpec> specs = Build();
  return specs;
}

// A linear scan over the seventeen specs returns the first exact ClassName match. For a neighbour
// outside the table, such as TfrmLegal, it returns nullptr.
const EntryPageSpec* FindEntryPage(std::string_view className) {
  for (const auto& s : EntryPageSpecs())
    if (s.ClassName == className) return &s;
  return nullptr;
}

}  // namespace vtm::ui
