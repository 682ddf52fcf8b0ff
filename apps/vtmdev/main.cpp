// vtmdev: runs single statement-core routines for scripts and tests; any error exits 2 with one line.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "statement/core/data_module.h"
#include "statement/core/db_functions.h"
#include "statement/core/totals.h"

using namespace vtm::core;

namespace {

struct Usage {
  std::string text;
};

const char* const kUsage =
    "usage: vtmdev mkdb FILE | totals FILE CLIENTID | delete FILE CLIENTID | orphans FILE";

void Connect(Tdm1& dm, const std::string& path) {
  std::string detail;
  if (!ConnectDatabaseAt(dm, path, &detail)) throw DatabaseError(detail);
}

// Puts the Client table on the statement's row, or fails when there is none.
void SelectClient(Tdm1& dm, const std::string& id) {
  if (!dm.tblClient.Locate("Id", id)) throw DatabaseError("No statement with Id " + id);
}

int Run(const std::vector<std::string>& a) {
  if (a.empty()) throw Usage{kUsage};
  const std::string& cmd = a[0];
  if (cmd == "mkdb") {
    if (a.size() != 2) throw Usage{"usage: vtmdev mkdb FILE"};
    Database::CreateFromSchema(a[1]);
    return 0;
  }
  if (cmd == "totals") {
    if (a.size() != 3) throw Usage{"usage: vtmdev totals FILE CLIENTID"};
    Tdm1 dm;
    Connect(dm, a[1]);
    SelectClient(dm, a[2]);
    SelectStatement(dm);
    RecomputeStatementTotals(dm);
    Table& s = dm.tblSumvex;
    s.First();
    for (const auto& f : s.Fields()) std::cout << f.Name << "=" << s.FieldByName(f.Name).AsString() << "\n";
    return 0;
  }
  if (cmd == "delete") {
    if (a.size() != 3) throw Usage{"usage: vtmdev delete FILE CLIENTID"};
    Tdm1 dm;
    Connect(dm, a[1]);
    SelectClient(dm, a[2]);
    SelectStatement(dm);
    for (const auto& [table, n] : DeleteStatementRows(dm)) std::cout << table << "=" << n << "\n";
    return 0;
  }
  if (cmd == "orphans") {
    if (a.size() != 2) throw Usage{"usage: vtmdev orphans FILE"};
    Tdm1 dm;
    Connect(dm, a[1]);
    for (const auto& [table, n] : DeleteOrphanRows(dm)) std::cout << table << "=" << n << "\n";
    return 0;
  }
  throw Usage{kUsage};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const Usage& u) {
    std::cerr << u.text << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vtmdev: " << e.what() << "\n";
  }
  return 2;
}
