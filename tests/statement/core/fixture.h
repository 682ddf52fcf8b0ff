// A fresh statement database per test in its own temporary folder, with row-adding helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "statement/core/data_module.h"
#include "statement/core/db_functions.h"
#include "statement/core/totals.h"
#include "tests/support/temp_dir.h"

namespace vtmtest {

namespace fs = std::filesystem;
using namespace vtm::core;

inline Money M(double dollars) { return MoneyFromDouble(dollars); }

// The shared temporary folder, with its path as a text for the database calls.
class TempDir : public wyx::test::TempDir {
 public:
  TempDir() : wyx::test::TempDir("vtmtest") {}
  std::string str() const { return path().string(); }
};

class StatementDb : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "vtm.ABS").string();
    Database::CreateFromSchema(path_);
    std::string detail;
    ASSERT_TRUE(ConnectDatabaseAt(dm_, path_, &detail)) << detail;
  }

  // Appends a Client row and returns its Id as text.
  std::string AddClient(const std::string& lastName) {
    Table& c = dm_.tblClient;
    c.Append();
    c.FieldByName("LastName").SetAsString(lastName);
    c.FieldByName("FirstName").SetAsString("F" + lastName);
    c.Post();
    return c.FieldByName("Id").AsString();
  }

  // Appends one row to a table; values are given as the texts a page would type.
  void AddRow(const std::string& table, const std::string& clientId,
              const std::map<std::string, std::string>& values, bool withClientId = true) {
    Table& t = *dm_.TableByName(table);
    t.Append();
    if (withClientId) t.FieldByName("ClientId").SetAsString(clientId);
    for (const auto& [f, v] : values) t.FieldByName(f).SetAsString(v);
    t.Post();
  }

  int CountRows(const std::string& table, const std::string& where = "1") {
    Statement& st = dm_.db1.Prepare("SELECT count(*) FROM " + Database::Quote(table) + " WHERE " + where);
    st.Step();
    int n = static_cast<int>(st.Int(0));
    st.Reset();
    return n;
  }

  // One stored Sumvex value of a statement, as exact text ("" for NULL).
  std::string Sumvex(const std::string& clientId, const std::string& field) {
    Statement& st = dm_.db1.Prepare("SELECT " + Database::Quote(field) +
                                    " FROM \"Sumvex\" WHERE \"ClientId\" = ? ORDER BY rowid LIMIT 1");
    st.Bind(1, clientId);
    std::string out = "<no row>";
    if (st.Step()) out = st.IsNull(0) ? "" : MoneyToText(st.Int(0));
    st.Reset();
    return out;
  }

  TempDir dir_;
  std::string path_;
  Tdm1 dm_;
};

}  // namespace vtmtest
