// Test helper: reads a package back through libmsi itself (not through the installer stand-in),
// so a test sees what an edit really left in the file.
#pragma once

#include <libmsi.h>

#include <string>
#include <vector>

namespace wyx::actions::testing {

class PackageReader {
 public:
  explicit PackageReader(const std::string& path) {
    db_ = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, nullptr);
  }
  ~PackageReader() {
    if (db_) g_object_unref(db_);
  }
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;
  bool ok() const { return db_ != nullptr; }

  // Every row of a SELECT, each field as text (integers in decimal).
  std::vector<std::vector<std::string>> Rows(const std::string& query) {
    std::vector<std::vector<std::string>> rows;
    if (!db_) return rows;
    LibmsiQuery* q = libmsi_query_new(db_, query.c_str(), nullptr);
    if (!q) return rows;
    if (libmsi_query_execute(q, nullptr, nullptr)) {
      while (LibmsiRecord* r = libmsi_query_fetch(q, nullptr)) {
        std::vector<std::string> row;
        for (guint i = 1; i <= libmsi_record_get_field_count(r); ++i) {
          gchar* s = libmsi_record_get_string(r, i);
          row.push_back(s ? s : "");
          g_free(s);
        }
        rows.push_back(std::move(row));
        g_object_unref(r);
      }
    }
    libmsi_query_close(q, nullptr);
    g_object_unref(q);
    return rows;
  }
  // The first field of the first row, "" when none.
  std::string Value(const std::string& query) {
    auto rows = Rows(query);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }
  std::string Property(const std::string& name) {
    return Value("SELECT `Value` FROM `Property` WHERE `Property` = '" + name + "'");
  }

  std::string SummaryText(LibmsiProperty id) {
    LibmsiSummaryInfo* si = libmsi_summary_info_new(db_, 0, nullptr);
    if (!si) return "";
    const gchar* s = libmsi_summary_info_get_string(si, id, nullptr);
    std::string out = s ? s : "";
    g_object_unref(si);
    return out;
  }
  int SummaryInt(LibmsiProperty id) {
    LibmsiSummaryInfo* si = libmsi_summary_info_new(db_, 0, nullptr);
    if (!si) return -1;
    int v = libmsi_summary_info_get_int(si, id, nullptr);
    g_object_unref(si);
    return v;
  }

 private:
  LibmsiDatabase* db_ = nullptr;
};

}  // namespace wyx::actions::testing
