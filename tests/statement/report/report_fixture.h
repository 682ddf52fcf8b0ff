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
