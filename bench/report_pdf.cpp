// The printed statement of a couple with 1,000 rows in every list: laying its pages out, writing
// them to PDF (the whole run a user waits for), and the preview's first sheet.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "statement/core/data_module.h"
#include "statement/core/db_functions.h"
#include "statement/report/renderer.h"
#include "statement/report/statement_pages.h"
#include "tests/statement/report/filled_statement.h"

using namespace vtm;

namespace {

// Rows put in every list of the filled statement, so each benchmark lays out the same large joint
// statement.
constexpr int kRowsPerList = 1000;

// Shared setup: a temporary folder with a fresh database, one filled client with a spouse, and the
// data module pointed at it and on that client's statement.
struct Fixture {
  std::string dir, path, id;
  std::unique_ptr<QGuiApplication> app;
  core::Tdm1 dm;

  Fixture() {
    // A platform already set in the environment is kept; otherwise offscreen lets QGuiApplication
    // start with no display, and it must be set before the application is made.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because Qt keeps referring to argc and argv for as long as the application lives.
    static int argc = 1;
    static char name[] = "bench_report_pdf";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "vtmbench.XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside tmpl's own buffer and creates that folder.
    dir = mkdtemp(tmpl.data());
    path = dir + "/vtm.ABS";
    core::Database::CreateFromSchema(path);
    core::ConnectDatabaseAt(dm, path);
    id = vtmtest::AddFilledStatement(dm.db1, {.Rows = kRowsPerList, .Spouse = true});
    // Every table is refreshed after the rows were added, before the new client is located in
    // tblClient.
    for (core::Table* t : dm.AllTables()) t->Refresh();
    dm.tblClient.Locate("Id", id);
    core::SelectStatement(dm);
  }
  ~Fixture() {
    core::DisconnectDatabase(dm);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and shared by all three benchmarks, so the setup is never inside a timed
// loop.
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_LayOutStatement(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    report::Report r = report::BuildStatementReport(f.dm, report::Composite::Joint);
    benchmark::DoNotOptimize(r.Pages.data());
  }
}
BENCHMARK(BM_LayOutStatement)->Unit(benchmark::kMillisecond);

void BM_StatementToPdf(benchmark::State& state) {
  Fixture& f = F();
  const std::string out = f.dir + "/statement.pdf";
  int sheets = 0;
  for (auto _ : state) {
    report::Report r = report::BuildStatementReport(f.dm, report::Composite::Joint);
    // Only the last iteration's sheet count is reported.
    sheets = r.SheetCount();
    if (!report::WritePdf(r, out)) state.SkipWithError("the PDF was not written");
  }
  state.counters["sheets"] = sheets;
  // The size is read once, after the loop, from the last PDF written.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_StatementToPdf)->Unit(benchmark::kMillisecond);

// What the preview does before it shows anything: lay the pages out, render the first sheet.
void BM_PreviewFirstSheet(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    report::Report r = report::BuildStatementReport(f.dm, report::Composite::Joint);
    // The whole report is laid out each time, but only sheet 0 is rendered.
    QImage img = report::RenderSheet(r.SheetAt(0), 1.25);
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_PreviewFirstSheet)->Unit(benchmark::kMillisecond);

}  // namespace
