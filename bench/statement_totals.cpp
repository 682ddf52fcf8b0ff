// Recomputing a large statement's totals through the totals service, against the same sums done
// by hand-written SQL aggregate queries on the same file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <ctime>
#include <unistd.h>

#include "statement/core/data_module.h"
#include "statement/core/totals.h"

using namespace vtm::core;

namespace {

constexpr int kRowsPerList = 1000;

struct Fixture {
  std::string dir, path, clientId;
  Database db;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vtmbench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    path = dir + "/vtm.ABS";
    Database::CreateFromSchema(path);
    db.Open(path);
    db.Exec("INSERT INTO \"Client\" (\"LastName\") VALUES ('Bench')");
    clientId = std::to_string(db.LastInsertRowId());
    Database::Transaction tx(db);
    for (const auto& spec : ListSpecs()) {
      std::string sql = "INSERT INTO " + Database::Quote(spec.Table) + " (\"ClientId\"";
      std::string marks = "?";
      if (!spec.TypeColumn.empty()) {
        sql += ", " + Database::Quote(spec.TypeColumn);
        marks += ", ?";
      }
      for (auto a : spec.Amounts) {
        sql += ", " + Database::Quote(a);
        marks += ", ?";
      }
      if (spec.Shares) {
        sql += ", \"PercentOwned\", \"PercentLiability\"";
        marks += ", ?, ?";
      }
      sql += ") VALUES (" + marks + ")";
      for (int i = 0; i < kRowsPerList; ++i) {
        Statement& st = db.Prepare(sql);
        int n = 1;
        st.Bind(n++, clientId);
        if (!spec.TypeColumn.empty()) {
          // Every category in turn, and one type outside them all.
          size_t k = i % (spec.Categories.size() + 1);
          st.Bind(n++, k < spec.Categories.size() ? std::string(spec.Categories[k].Type) : std::string("Other"));
        }
        for (size_t a = 0; a < spec.Amounts.size(); ++a) st.Bind(n++, static_cast<std::int64_t>((i * 7 + a) * 12345 + 99));
        if (spec.Shares) {
          st.Bind(n++, 50.0 + i % 50);
          st.Bind(n++, 25.0);
        }
        st.Step();
      }
    }
    tx.Commit();
    RecomputeStatementTotals(db, clientId);  // the stored shares are current from here on
  }
  ~Fixture() {
    db.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on first use and destroyed at exit, which removes its folder.
Fixture& Shared() {
  static Fixture f;
  return f;
}

// The SQL text that sums one list as the totals routine does, categories by CASE.
std::string AggregateSql(const ListSpec& spec) {
  std::string sql = "SELECT ";
  bool first = true;
  auto add = [&](const std::string& expr) {
    sql += (first ? "" : ", ") + expr;
    first = false;
  };
  if (spec.Shares) {
    add("total(\"MarketValue\" * coalesce(\"PercentOwned\", 100) / 100)");
    add("total(\"CurrentBalance\" * coalesce(\"PercentLiability\", 100) / 100)");
  }
  for (const auto& s : spec.Sums)
    add("coalesce(sum(" + Database::Quote(spec.Amounts[s.Amount]) + " * " + std::to_string(s.Factor) + "), 0)");
  for (const auto& c : spec.Categories)
    add("coalesce(sum(CASE WHEN " + Database::Quote(spec.TypeColumn) + " = '" + std::string(c.Type) + "' THEN " +
        Database::Quote(spec.Amounts[spec.CategoryAmount]) + " END), 0)");
  return sql + " FROM " + Database::Quote(spec.Table) + " WHERE \"ClientId\" = ?";
}

void BM_RecomputeAllTotals(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) RecomputeStatementTotals(f.db, f.clientId);
  state.SetItemsProcessed(state.iterations() * 16 * kRowsPerList);
}

// One pass of the hand-written queries: one aggregate query per list and one UPDATE.
void SqlAggregatePass(Fixture& f, const std::vector<std::string>& sqls) {
  Database::Transaction tx(f.db);
  std::int64_t grand = 0;
  for (const auto& sql : sqls) {
    Statement& st = f.db.Prepare(sql);
    st.Bind(1, f.clientId);
    st.Step();
    for (int i = 0; i < st.ColumnCount(); ++i) grand += st.Int(i);
    st.Reset();
  }
  // One write of the results, as the service makes.
  Statement& up = f.db.Prepare("UPDATE \"Sumvex\" SET \"TotalAssets\" = ? WHERE \"ClientId\" = ?");
  up.Bind(1, grand);
  up.Bind(2, f.clientId);
  up.Step();
  tx.Commit();
  benchmark::DoNotOptimize(grand);
}

std::vector<std::string> AggregateSqls() {
  std::vector<std::string> sqls;
  for (const auto& spec : ListSpecs()) sqls.push_back(AggregateSql(spec));
  return sqls;
}

void BM_SqlAggregateQueries(benchmark::State& state) {
  Fixture& f = Shared();
  const auto sqls = AggregateSqls();
  for (auto _ : state) SqlAggregatePass(f, sqls);
  state.SetItemsProcessed(state.iterations() * 16 * kRowsPerList);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The service and the hand-written queries in pairs, which one goes first swapped every pair: the median of the
// per-pair ratios (aim <= 1.2x) is the counter "ratio".
void BM_TotalsVsSqlPaired(benchmark::State& state) {
  Fixture& f = Shared();
  const auto sqls = AggregateSqls();
  std::vector<double> ratios;
  using Clock = std::chrono::steady_clock;
  std::vector<double> cpuRatios;
  bool serviceFirst = true;
  for (auto _ : state) {
    double service = 0, sql = 0, serviceCpu = 0, sqlCpu = 0;
    for (int k = 0; k < 2; ++k) {
      const auto t0 = Clock::now();
      const double c0 = ThreadCpuSeconds();
      const bool runService = (k == 0) == serviceFirst;
      if (runService) RecomputeStatementTotals(f.db, f.clientId);
      else SqlAggregatePass(f, sqls);
      (runService ? service : sql) = std::chrono::duration<double>(Clock::now() - t0).count();
      (runService ? serviceCpu : sqlCpu) = ThreadCpuSeconds() - c0;
    }
    serviceFirst = !serviceFirst;  // neither side always runs on a warm cache
    ratios.push_back(service / sql);
    cpuRatios.push_back(serviceCpu / sqlCpu);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ratio"] = median(ratios);
  // The thread's CPU time: the steadier figure when other programs share the machine.
  state.counters["cpu_ratio"] = median(cpuRatios);
}

}  // namespace

BENCHMARK(BM_RecomputeAllTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlAggregateQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalsVsSqlPaired)->Unit(benchmark::kMillisecond)->MinTime(2.0);
