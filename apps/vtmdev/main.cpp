// vtmdev: runs single statement-core routines for scripts and tests; any error exits 2 with one line.
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "statement/core/backup.h"
#include "statement/core/data_module.h"
#include "statement/core/db_functions.h"
#include "statement/core/totals.h"
#include "statement/report/renderer.h"
#include "statement/report/statement_pages.h"

using namespace vtm::core;

namespace {

struct Usage {
  std::string text;
};

const char* const kUsage =
    "usage: vtmdev mkdb FILE | totals FILE CLIENTID | delete FILE CLIENTID | orphans FILE | "
    "backup FILE FOLDER | restore FILE FOLDER | pdf FILE CLIENTID OUT.pdf [--blank] [--joint]";

void Connect(Tdm1& dm, const std::string& path) {
  std::string detail;
  if (!ConnectDatabaseAt(dm, path, &detail)) throw DatabaseError(detail);
}

// Puts the Client table on the statement's row, or fails when there is none.
void SelectClient(Tdm1& dm, const std::string& id) {
  if (!dm.tblClient.Locate("Id", id)) throw DatabaseError("No statement with Id " + id);
}

// The printed statement as a PDF file: the composite the print page would choose (the joint rule),
// the joint pages with --joint, the blank form with --blank (FILE and CLIENTID are then not read).
int WriteStatementPdf(const std::vector<std::string>& a) {
  std::vector<std::string> pos;
  bool blank = false, joint = false;
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--blank") blank = true;
    else if (a[i] == "--joint") joint = true;
    else pos.push_back(a[i]);
  }
  if (pos.size() != 3) throw Usage{"usage: vtmdev pdf FILE CLIENTID OUT.pdf [--blank] [--joint]"};
  // Fonts need a GUI application; without a display it runs offscreen.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "vtmdev";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  using namespace vtm::report;
  Report r;
  if (blank) {
    r = BuildBlankReport();  // the form to fill in by hand reads no statement
  } else {
    Tdm1 dm;
    Connect(dm, pos[0]);
    SelectClient(dm, pos[1]);
    SelectStatement(dm);
    r = BuildStatementReport(dm, joint ? Composite::Joint : CompositeFor(dm));
  }
  std::string error;
  if (!WritePdf(r, pos[2], &error)) throw std::runtime_error(error);
  std::cout << r.SheetCount() << " pages\n";
  return 0;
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
  if (cmd == "pdf") return WriteStatementPdf(a);
  if (cmd == "backup" || cmd == "restore") {
    if (a.size() != 3) throw Usage{"usage: vtmdev " + cmd + " FILE FOLDER"};
    CopyOutcome r = cmd == "backup" ? BackupDatabaseFile(a[1], a[2]) : RestoreDatabaseFile(a[2], a[1]);
    if (!r.Ok) throw std::runtime_error(r.Detail);
    return 0;
  }
  throw Usage{kUsage};
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write past it then fails with EFBIG, which the command reports,
  // instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const Usage& u) {
    std::cerr << u.text << "\n";
  } catch (const std::exception& e) {  // main: any failure is its message and status 2
    std::cerr << "vtmdev: " << e.what() << "\n";
  }
  return 2;
}
