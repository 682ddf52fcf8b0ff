// A filled statement in a fresh database, selected as the print page finds it, with helpers
// that read the laid-out report's texts.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "statement/core/data_module.h"
#include "statement/core/db_functions.h"
#include "statement/report/statement_pages.h"
#include "tests/statement/core/fixture.h"
#include "tests/statement/report/filled_statement.h"

namespace vtmreporttest {

using namespace vtm;
using namespace vtm::report;
using vtmtest::TempDir;

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_vtm_report";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

// Every text line of a report page, all sheets, in reading order.
inline std::vector<std::string> PageLines(const ReportPage& p) {
  std::vector<std::string> out;
  for (const Sheet& s : p.Sheets)
    for (const std::string& t : SheetTexts(s)) {
      size_t start = 0;
      for (;;) {
        size_t nl = t.find('\n', start);
        out.push_back(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    }
  return out;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// The first of `expected` that does not follow the previous one in `text`; "" when all do.
inline std::string MissingInOrder(const std::string& text, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& e : expected) {
    size_t f = text.find(e, at);
    if (f == std::string::npos) return e;
    at = f + e.size();
  }
  return "";
}

inline const ReportPage* FindPage(const Report& r, const std::string& name) {
  for (const auto& p : r.Pages)
    if (p.Name == name) return &p;
  return nullptr;
}

// A lawsuit explained in a paragraph, as a careful user writes it.
inline const char* const kLawsuit =
    "In March 2008 a former business partner filed suit in Waukesha County Circuit Court claiming a share of the "
    "proceeds from the sale of Montgomery Tool & Die, LLC. The claim is for $240,000 plus costs. Our attorney, "
    "Patricia Okonkwo-Reyes of Reyes Hammond LLP, believes the claim is without merit because the partnership "
    "agreement of 2001 assigns all sale proceeds to the remaining partners after a buy-out, which was completed "
    "and paid in full in 2004. A mediation session is scheduled for June 2010; if it fails, trial is expected in "
    "the first quarter of 2011. No judgement has been entered, no assets are pledged or frozen, and the insurer of "
    "the company has accepted the defence of the claim under the directors and officers policy, subject to a "
    "retention of $25,000 which has already been paid. We will inform you in writing of any change in the status "
    "of this matter, of any settlement offer and of the outcome of the mediation.";

class FilledStatement : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }

  // Makes the database with one statement and selects it.
  void Make(const vtmtest::FilledOptions& o = {}) {
    path_ = (dir_ / "vtm.ABS").string();
    core::Database::CreateFromSchema(path_);
    ASSERT_TRUE(core::ConnectDatabaseAt(dm_, path_));
    id_ = vtmtest::AddFilledStatement(dm_.db1, o);
    Select();
  }
  // A couple's statement with the long values of real people: names, ZIP+4 codes, a licence,
  // e-mail, phones with extensions, contacts, a title holder and a lawsuit explanation.
  void MakeLong() {
    Make({.Rows = 2, .Spouse = true});
    Sql("UPDATE \"Client\" SET \"FullName2\" = 'Christopher A Montgomery-Smith', \"Dependants\" = '10', "
        "\"Zip\" = '53005-1234', \"EZip\" = '53188-4410', \"DriversLicenseandState\" = 'A123-4567-8901-23 WI', "
        "\"Email\" = 'christopher.montgomery-smith@montgomerytoolanddie.com', "
        "\"BusinessPhone\" = '(262) 555-0143 ext. 4410', \"PersonalPhone\" = '(262) 555-0199 ext. 12', "
        "\"Address\" = 'N54 W23456 Lower Lannon Road, Apartment 1204 East', \"City\" = 'Menomonee Falls', "
        "\"Employer\" = 'Montgomery Tool & Die Manufacturing Company of Wisconsin, LLC', "
        "\"Position\" = 'Senior Vice President, Operations and Supply Chain', "
        "\"Accountant\" = 'Margaret Delacroix-Whitfield, CPA, of Delacroix Whitfield & Associates', "
        "\"AccountantPhone\" = '(414) 555-0101 ext. 220', \"SAttorney\" = 'Patricia Okonkwo-Reyes, Reyes Hammond LLP', "
        "\"SFullName2\" = 'Anna-Katharina Montgomery-Smith', \"SDependants\" = '10'");
    Sql("UPDATE \"RealEstate\" SET \"RegisteredName\" = 'Christopher A Montgomery-Smith and Anna-Katharina "
        "Montgomery-Smith, joint tenants with right of survivorship', \"LienHolder\" = 'First Federal Savings Bank "
        "of Southeastern Wisconsin'");
    Sql("UPDATE \"Legal\" SET \"Defendant\" = 'Yes', \"DefendantExplanation\" = '" + std::string(kLawsuit) + "'");
  }

  void Select() {
    for (core::Table* t : dm_.AllTables()) t->Refresh();
    ASSERT_TRUE(dm_.tblClient.Locate("Id", id_));
    core::SelectStatement(dm_);
  }
  void Sql(const std::string& sql) {
    dm_.db1.Exec(sql);
    Select();
  }

  TempDir dir_;
  std::string path_, id_;
  core::Tdm1 dm_;
};

}  // namespace vtmreporttest
