-- Schema of the statement database file (vtm.ABS): twenty tables, one statement per Client row.
-- Money columns are CURRENCY: exact INTEGER ten-thousandths of a dollar (1.5 is stored as 15000);
-- the CHECKs refuse any text or fraction there, so sums never meet a string or a binary fraction.
-- Percent columns are FLOAT (REAL). Client.Id is never reused (AUTOINCREMENT), so stale detail
-- rows of a deleted statement can never join a new one.

CREATE TABLE "User" (
  "User" TEXT,
  "Password" TEXT,
  "HintQuestion1" TEXT,
  "HintAnswer1" TEXT
);

CREATE TABLE "Client" (
  "Id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "FirstName" TEXT,
  "MiddleInitial" TEXT,
  "LastName" TEXT,
  "SSN" TEXT,
  "Birthday" TEXT,
  "MaritalStatus" TEXT,
  "Dependants" TEXT,
  "DriversLicense" TEXT,
  "DriversLicense_State" TEXT,
  "Address" TEXT,
  "City" TEXT,
  "State" TEXT,
  "Zip" TEXT,
  "PersonalPhone" TEXT,
  "BusinessPhone" TEXT,
  "Email" TEXT,
  "Employer" TEXT,
  "Position" TEXT,
  "EAddress" TEXT,
  "ECity" TEXT,
  "EState" TEXT,
  "EZip" TEXT,
  "YearsEmployed" TEXT,
  "Accountant" TEXT,
  "AccountantPhone" TEXT,
  "Attorney" TEXT,
  "AttorneyPhone" TEXT,
  "Banker" TEXT,
  "BankerPhone" TEXT,
  "Advisor" TEXT,
  "AdvisorPhone" TEXT,
  "JointStatement" TEXT,
  "SFirstName" TEXT,
  "SMiddleInitial" TEXT,
  "SLastName" TEXT,
  "SSSN" TEXT,
  "SBirthday" TEXT,
  "SMaritalStatus" TEXT,
  "SDependants" TEXT,
  "SDriversLicense" TEXT,
  "SDriversLicense_State" TEXT,
  "SAddress" TEXT,
  "SCity" TEXT,
  "SState" TEXT,
  "SZip" TEXT,
  "SPersonalPhone" TEXT,
  "SBusinessPhone" TEXT,
  "SEmail" TEXT,
  "SEmployer" TEXT,
  "SPosition" TEXT,
  "SEAddress" TEXT,
  "SECity" TEXT,
  "SEState" TEXT,
  "SEZip" TEXT,
  "SYearsEmployed" TEXT,
  "SAccountant" TEXT,
  "SAccountantPhone" TEXT,
  "SAttorney" TEXT,
  "SAttorneyPhone" TEXT,
  "SBanker" TEXT,
  "SBankerPhone" TEXT,
  "SAdvisor" TEXT,
  "SAdvisorPhone" TEXT,
  "FullName" TEXT,
  "FullName2" TEXT,
  "CityStateZip" TEXT,
  "dlbdate" TEXT,
  "DriversLicenseandState" TEXT,
  "marrieddependants" TEXT,
  "ECityStateZip" TEXT,
  "YearsEmployed2" TEXT,
  "SFullName" TEXT,
  "SFullName2" TEXT,
  "SCityStateZip" TEXT,
  "Sdlbdate" TEXT,
  "SDriversLicenseandState" TEXT,
  "smarrieddependants" TEXT,
  "SECityStateZip" TEXT,
  "SYearsEmployed2" TEXT
);
CREATE INDEX "Client_LastName" ON "Client" ("LastName");

CREATE TABLE "Sumvex" (
  "ClientId" TEXT,
  "Date" TEXT,
  "Description" TEXT,
  "CashOnHand" CURRENCY CHECK (typeof("CashOnHand") IN ('integer', 'null')),
  "InvestmentTotals" CURRENCY CHECK (typeof("InvestmentTotals") IN ('integer', 'null')),
  "InvestmentPurchasePrice" CURRENCY CHECK (typeof("InvestmentPurchasePrice") IN ('integer', 'null')),
  "IRA" CURRENCY CHECK (typeof("IRA") IN ('integer', 'null')),
  "Stocks" CURRENCY CHECK (typeof("Stocks") IN ('integer', 'null')),
  "Bonds" CURRENCY CHECK (typeof("Bonds") IN ('integer', 'null')),
  "MutualFunds" CURRENCY CHECK (typeof("MutualFunds") IN ('integer', 'null')),
  "Retirement" CURRENCY CHECK (typeof("Retirement") IN ('integer', 'null')),
  "401K" CURRENCY CHECK (typeof("401K") IN ('integer', 'null')),
  "Other" CURRENCY CHECK (typeof("Other") IN ('integer', 'null')),
  "RealEstateTotals" CURRENCY CHECK (typeof("RealEstateTotals") IN ('integer', 'null')),
  "RealEstateTotalsAsset" CURRENCY CHECK (typeof("RealEstateTotalsAsset") IN ('integer', 'null')),
  "MortgageLiabilitiesTotals" CURRENCY CHECK (typeof("MortgageLiabilitiesTotals") IN ('integer', 'null')),
  "TMortgageLiabilitiesTotals" CURRENCY CHECK (typeof("TMortgageLiabilitiesTotals") IN ('integer', 'null')),
  "AutoTotal" CURRENCY CHECK (typeof("AutoTotal") IN ('integer', 'null')),
  "AutoPurchasePrice" CURRENCY CHECK (typeof("AutoPurchasePrice") IN ('integer', 'null')),
  "AutoPaymentTotal" CURRENCY CHECK (typeof("AutoPaymentTotal") IN ('integer', 'null')),
  "AutoPayments" CURRENCY CHECK (typeof("AutoPayments") IN ('integer', 'null')),
  "LifeCash" CURRENCY CHECK (typeof("LifeCash") IN ('integer', 'null')),
  "LifeFace" CURRENCY CHECK (typeof("LifeFace") IN ('integer', 'null')),
  "PersonalAssets" CURRENCY CHECK (typeof("PersonalAssets") IN ('integer', 'null')),
  "BusinessAssets" CURRENCY CHECK (typeof("BusinessAssets") IN ('integer', 'null')),
  "MarginAccounts" CURRENCY CHECK (typeof("MarginAccounts") IN ('integer', 'null')),
  "NotesReceivable" CURRENCY CHECK (typeof("NotesReceivable") IN ('integer', 'null')),
  "OtherAssets" CURRENCY CHECK (typeof("OtherAssets") IN ('integer', 'null')),
  "OtherAssetsTotal" CURRENCY CHECK (typeof("OtherAssetsTotal") IN ('integer', 'null')),
  "BankLiability" CURRENCY CHECK (typeof("BankLiability") IN ('integer', 'null')),
  "CreditCardLiability" CURRENCY CHECK (typeof("CreditCardLiability") IN ('integer', 'null')),
  "CreditCardLimit" CURRENCY CHECK (typeof("CreditCardLimit") IN ('integer', 'null')),
  "AutoLiability" CURRENCY CHECK (typeof("AutoLiability") IN ('integer', 'null')),
  "TaxLiability" CURRENCY CHECK (typeof("TaxLiability") IN ('integer', 'null')),
  "OtherLiability" CURRENCY CHECK (typeof("OtherLiability") IN ('integer', 'null')),
  "OtherLiabilityMonthlyPayment" CURRENCY CHECK (typeof("OtherLiabilityMonthlyPayment") IN ('integer', 'null')),
  "ContingentLiability" CURRENCY CHECK (typeof("ContingentLiability") IN ('integer', 'null')),
  "ContingentLiabilityMonthlyPayment" CURRENCY CHECK (typeof("ContingentLiabilityMonthlyPayment") IN ('integer', 'null')),
  "IncomeTotal" CURRENCY CHECK (typeof("IncomeTotal") IN ('integer', 'null')),
  "MIncomeTotal" CURRENCY CHECK (typeof("MIncomeTotal") IN ('integer', 'null')),
  "Salary" CURRENCY CHECK (typeof("Salary") IN ('integer', 'null')),
  "MSalary" CURRENCY CHECK (typeof("MSalary") IN ('integer', 'null')),
  "Salary_Spouse" CURRENCY CHECK (typeof("Salary_Spouse") IN ('integer', 'null')),
  "MSalary_Spouse" CURRENCY CHECK (typeof("MSalary_Spouse") IN ('integer', 'null')),
  "Bonus" CURRENCY CHECK (typeof("Bonus") IN ('integer', 'null')),
  "MBonus" CURRENCY CHECK (typeof("MBonus") IN ('integer', 'null')),
  "Dividends" CURRENCY CHECK (typeof("Dividends") IN ('integer', 'null')),
  "MDividends" CURRENCY CHECK (typeof("MDividends") IN ('integer', 'null')),
  "RealEstateIncome" CURRENCY CHECK (typeof("RealEstateIncome") IN ('integer', 'null')),
  "MRealEstateIncome" CURRENCY CHECK (typeof("MRealEstateIncome") IN ('integer', 'null')),
  "OilIncome" CURRENCY CHECK (typeof("OilIncome") IN ('integer', 'null')),
  "MOilIncome" CURRENCY CHECK (typeof("MOilIncome") IN ('integer', 'null')),
  "OtherIncome" CURRENCY CHECK (typeof("OtherIncome") IN ('integer', 'null')),
  "MOtherIncome" CURRENCY CHECK (typeof("MOtherIncome") IN ('integer', 'null')),
  "ExpenseTotal" CURRENCY CHECK (typeof("ExpenseTotal") IN ('integer', 'null')),
  "MExpenseTotal" CURRENCY CHECK (typeof("MExpenseTotal") IN ('integer', 'null')),
  "Alimony_Exp" CURRENCY CHECK (typeof("Alimony_Exp") IN ('integer', 'null')),
  "MAlimony_Exp" CURRENCY CHECK (typeof("MAlimony_Exp") IN ('integer', 'null')),
  "Insurance_Exp" CURRENCY CHECK (typeof("Insurance_Exp") IN ('integer', 'null')),
  "MInsurance_Exp" CURRENCY CHECK (typeof("MInsurance_Exp") IN ('integer', 'null')),
  "Installment_Exp" CURRENCY CHECK (typeof("Installment_Exp") IN ('integer', 'null')),
  "MInstallment_Exp" CURRENCY CHECK (typeof("MInstallment_Exp") IN ('integer', 'null')),
  "Lease_Exp" CURRENCY CHECK (typeof("Lease_Exp") IN ('integer', 'null')),
  "MLease_Exp" CURRENCY CHECK (typeof("MLease_Exp") IN ('integer', 'null')),
  "Mortgage_Exp" CURRENCY CHECK (typeof("Mortgage_Exp") IN ('integer', 'null')),
  "MMortgage_Exp" CURRENCY CHECK (typeof("MMortgage_Exp") IN ('integer', 'null')),
  "OtherDebt_Exp" CURRENCY CHECK (typeof("OtherDebt_Exp") IN ('integer', 'null')),
  "MOtherDebt_Exp" CURRENCY CHECK (typeof("MOtherDebt_Exp") IN ('integer', 'null')),
  "Rental_Exp" CURRENCY CHECK (typeof("Rental_Exp") IN ('integer', 'null')),
  "MRental_Exp" CURRENCY CHECK (typeof("MRental_Exp") IN ('integer', 'null')),
  "Other_Exp" CURRENCY CHECK (typeof("Other_Exp") IN ('integer', 'null')),
  "MOther_Exp" CURRENCY CHECK (typeof("MOther_Exp") IN ('integer', 'null')),
  "TotalAssets" CURRENCY CHECK (typeof("TotalAssets") IN ('integer', 'null')),
  "TotalLiabilities" CURRENCY CHECK (typeof("TotalLiabilities") IN ('integer', 'null')),
  "NetWorth" CURRENCY CHECK (typeof("NetWorth") IN ('integer', 'null')),
  "TotalLiabilitiesandNetWorth" CURRENCY CHECK (typeof("TotalLiabilitiesandNetWorth") IN ('integer', 'null'))
);
CREATE INDEX "Sumvex_ClientId" ON "Sumvex" ("ClientId");

CREATE TABLE "Cash" (
  "ClientId" TEXT,
  "RegisteredName" TEXT,
  "Type" TEXT,
  "Bank" TEXT,
  "AccountNumber" TEXT,
  "Balance" CURRENCY CHECK (typeof("Balance") IN ('integer', 'null')),
  "Pledged" TEXT,
  "PledgedTo" TEXT
);
CREATE INDEX "Cash_RegisteredName" ON "Cash" ("RegisteredName");
CREATE INDEX "Cash_ClientId" ON "Cash" ("ClientId");

CREATE TABLE "Investments" (
  "ClientId" TEXT,
  "Description" TEXT,
  "InvestmentType" TEXT,
  "RegisteredName" TEXT,
  "Exchange" TEXT,
  "Shares" TEXT,
  "PurchasePrice" CURRENCY CHECK (typeof("PurchasePrice") IN ('integer', 'null')),
  "MarketValue" CURRENCY CHECK (typeof("MarketValue") IN ('integer', 'null')),
  "Pledged" TEXT,
  "PledgedTo" TEXT
);
CREATE INDEX "Investments_Description" ON "Investments" ("Description");
CREATE INDEX "Investments_ClientId" ON "Investments" ("ClientId");

CREATE TABLE "RealEstate" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Type" TEXT,
  "YearAcquired" TEXT,
  "RegisteredName" TEXT,
  "LienHolder" TEXT,
  "MarketValue" CURRENCY CHECK (typeof("MarketValue") IN ('integer', 'null')),
  "CurrentBalance" CURRENCY CHECK (typeof("CurrentBalance") IN ('integer', 'null')),
  "PercentOwned" FLOAT CHECK (typeof("PercentOwned") IN ('real', 'integer', 'null')),
  "PercentLiability" FLOAT CHECK (typeof("PercentLiability") IN ('real', 'integer', 'null')),
  "TMarketValue" CURRENCY CHECK (typeof("TMarketValue") IN ('integer', 'null')),
  "TCurrentLiability" CURRENCY CHECK (typeof("TCurrentLiability") IN ('integer', 'null'))
);
CREATE INDEX "RealEstate_Description" ON "RealEstate" ("Description");
CREATE INDEX "RealEstate_ClientId" ON "RealEstate" ("ClientId");

CREATE TABLE "Auto" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Model" TEXT,
  "Year" TEXT,
  "PurchasePrice" CURRENCY CHECK (typeof("PurchasePrice") IN ('integer', 'null')),
  "CurrentValue" CURRENCY CHECK (typeof("CurrentValue") IN ('integer', 'null')),
  "MonthlyPayment" CURRENCY CHECK (typeof("MonthlyPayment") IN ('integer', 'null'))
);
CREATE INDEX "Auto_Description" ON "Auto" ("Description");
CREATE INDEX "Auto_ClientId" ON "Auto" ("ClientId");

CREATE TABLE "LifeInsurance" (
  "ClientId" TEXT,
  "Insured" TEXT,
  "Company" TEXT,
  "Beneficiary" TEXT,
  "FaceValue" CURRENCY CHECK (typeof("FaceValue") IN ('integer', 'null')),
  "CashValue" CURRENCY CHECK (typeof("CashValue") IN ('integer', 'null')),
  "Pledged" TEXT,
  "PledgedTo" TEXT
);
CREATE INDEX "LifeInsurance_Insured" ON "LifeInsurance" ("Insured");
CREATE INDEX "LifeInsurance_ClientId" ON "LifeInsurance" ("ClientId");

CREATE TABLE "PersonalAssets" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Registered" TEXT,
  "Value" CURRENCY CHECK (typeof("Value") IN ('integer', 'null'))
);
CREATE INDEX "PersonalAssets_Description" ON "PersonalAssets" ("Description");
CREATE INDEX "PersonalAssets_ClientId" ON "PersonalAssets" ("ClientId");

CREATE TABLE "BusinessAssets" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Registered" TEXT,
  "Value" CURRENCY CHECK (typeof("Value") IN ('integer', 'null'))
);
CREATE INDEX "BusinessAssets_Description" ON "BusinessAssets" ("Description");
CREATE INDEX "BusinessAssets_ClientId" ON "BusinessAssets" ("ClientId");

CREATE TABLE "OtherAssets" (
  "ClientId" TEXT,
  "Type" TEXT,
  "Description" TEXT,
  "Registered" TEXT,
  "Value" CURRENCY CHECK (typeof("Value") IN ('integer', 'null'))
);
CREATE INDEX "OtherAssets_Description" ON "OtherAssets" ("Description");
CREATE INDEX "OtherAssets_ClientId" ON "OtherAssets" ("ClientId");

CREATE TABLE "Autos2" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Registered" TEXT,
  "LienHolder" TEXT,
  "LoanBalance" CURRENCY CHECK (typeof("LoanBalance") IN ('integer', 'null'))
);
CREATE INDEX "Autos2_Description" ON "Autos2" ("Description");
CREATE INDEX "Autos2_ClientId" ON "Autos2" ("ClientId");

CREATE TABLE "Bank" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Bank" TEXT,
  "Registered" TEXT,
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null'))
);
CREATE INDEX "Bank_Description" ON "Bank" ("Description");
CREATE INDEX "Bank_ClientId" ON "Bank" ("ClientId");

CREATE TABLE "CreditCards" (
  "ClientId" TEXT,
  "Description" TEXT,
  "MemberSince" TEXT,
  "CurrentBalance" CURRENCY CHECK (typeof("CurrentBalance") IN ('integer', 'null')),
  "CreditLimit" CURRENCY CHECK (typeof("CreditLimit") IN ('integer', 'null'))
);
CREATE INDEX "CreditCards_Description" ON "CreditCards" ("Description");
CREATE INDEX "CreditCards_ClientId" ON "CreditCards" ("ClientId");

CREATE TABLE "Taxes" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Explanation" TEXT,
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null'))
);
CREATE INDEX "Taxes_Description" ON "Taxes" ("Description");
CREATE INDEX "Taxes_ClientId" ON "Taxes" ("ClientId");

CREATE TABLE "Other" (
  "ClientId" TEXT,
  "Description" TEXT,
  "MonthlyPayment" CURRENCY CHECK (typeof("MonthlyPayment") IN ('integer', 'null')),
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null'))
);
CREATE INDEX "Other_Description" ON "Other" ("Description");
CREATE INDEX "Other_ClientId" ON "Other" ("ClientId");

CREATE TABLE "Contingent" (
  "ClientId" TEXT,
  "Description" TEXT,
  "ToWhom" TEXT,
  "Maturity" TEXT,
  "Explanation" TEXT,
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null')),
  "MonthlyPayment" CURRENCY CHECK (typeof("MonthlyPayment") IN ('integer', 'null'))
);
CREATE INDEX "Contingent_Description" ON "Contingent" ("Description");
CREATE INDEX "Contingent_ClientId" ON "Contingent" ("ClientId");

CREATE TABLE "Incomes" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Type" TEXT,
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null')),
  "MAmount" CURRENCY CHECK (typeof("MAmount") IN ('integer', 'null'))
);
CREATE INDEX "Incomes_Description" ON "Incomes" ("Description");
CREATE INDEX "Incomes_ClientId" ON "Incomes" ("ClientId");

CREATE TABLE "Expenditure" (
  "ClientId" TEXT,
  "Description" TEXT,
  "Type" TEXT,
  "Amount" CURRENCY CHECK (typeof("Amount") IN ('integer', 'null')),
  "MAmount" CURRENCY CHECK (typeof("MAmount") IN ('integer', 'null'))
);
CREATE INDEX "Expenditure_Description" ON "Expenditure" ("Description");
CREATE INDEX "Expenditure_ClientId" ON "Expenditure" ("ClientId");

CREATE TABLE "Legal" (
  "ClientId" TEXT,
  "Will" TEXT,
  "WillExplanation" TEXT,
  "Divorce" TEXT,
  "DivorceExplanation" TEXT,
  "Bankruptcy" TEXT,
  "BankruptcyExplanation" TEXT,
  "Partner" TEXT,
  "PartnerExplanation" TEXT,
  "Defendant" TEXT,
  "DefendantExplanation" TEXT,
  "Judgement" TEXT,
  "JudgementExplanation" TEXT,
  "Prenuptial" TEXT,
  "PrenuptialExplanation" TEXT,
  "SpouseAssets" TEXT,
  "SpouseAssetsExplanation" TEXT,
  "EstateAssets" TEXT,
  "EstateAssetsExplanation" TEXT,
  "DebtAssets" TEXT,
  "DebtAssetsExplanation" TEXT
);
CREATE INDEX "Legal_ClientId" ON "Legal" ("ClientId");
