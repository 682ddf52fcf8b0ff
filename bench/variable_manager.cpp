// Look-up and assignment in TVariableManager (with its lock) against std::unordered_map keyed by
// the upper-cased name, on the same keys in the same mixed letter case.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/script/variable_manager.h"
#include "platform/win/text.h"

namespace {

// Distinct variable names; every benchmark cycles through all of them in order.
constexpr int kNames = 1000;

// Names as scripts write them: reserved, worker-protocol and user names, in mixed case.
const std::vector<std::string>& Names() {
  // Built once; stems repeat every ten names and the index suffix keeps each name unique, e.g. i =
  // 11 gives "ZELK_thProgress11".
  static const std::vector<std::string> names = [] {
    const char* stems[] = {"TARGETDIR", "ZELK_thProgress", "SupportDir", "InstallMode", "lastError",
                           "USER_FOLDER_", "Feature", "ProductCode", "ZELK_LastDelegateTick", "Page"};
    std::vector<std::string> v;
    for (int i = 0; i < kNames; ++i) v.push_back(stems[i % 10] + std::to_string(i));
    return v;
  }();
  return names;
}

using wyx::win::ToUpperAscii;

void BM_ManagerLookup(benchmark::State& state) {
  wyx::script::TVariableManager m(false, true);
  // Every name is set before timing, so each timed lookup finds its variable.
  for (const auto& n : Names()) m.SetVariable(n, "C:\\Program Files\\Value\\");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.GetValue(Names()[i]));
    // The index wraps at the end of the list, so the keys are visited in a fixed cycle.
    if (++i == Names().size()) i = 0;
  }
}
BENCHMARK(BM_ManagerLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::string> m;
  // Keys are stored upper-cased and each lookup upper-cases its mixed-case name too, so the map
  // pays for case folding on every look-up as the manager is asked the same mixed-case keys.
  for (const auto& n : Names()) m[ToUpperAscii(n)] = "C:\\Program Files\\Value\\";
  size_t i = 0;
  for (auto _ : state) {
    auto it = m.find(ToUpperAscii(Names()[i]));
    // A hit copies the value into a new string inside the timed loop.
    benchmark::DoNotOptimize(it == m.end() ? std::string() : it->second);
    if (++i == Names().size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_ManagerAssign(benchmark::State& state) {
  wyx::script::TVariableManager m(false, true);
  // Filled first, so every timed SetVariable replaces an existing value instead of adding a name.
  for (const auto& n : Names()) m.SetVariable(n, "x");
  size_t i = 0;
  const std::string value = "C:\\Program Files\\Other\\";
  for (auto _ : state) {
    m.SetVariable(Names()[i], value);
    if (++i == Names().size()) i = 0;
  }
}
BENCHMARK(BM_ManagerAssign);

void BM_UnorderedMapAssign(benchmark::State& state) {
  std::unordered_map<std::string, std::string> m;
  for (const auto& n : Names()) m[ToUpperAscii(n)] = "x";
  size_t i = 0;
  const std::string value = "C:\\Program Files\\Other\\";
  for (auto _ : state) {
    // The key always exists here, so operator[] only finds it and assigns the copied value.
    m[ToUpperAscii(Names()[i])] = value;
    if (++i == Names().size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapAssign);

}  // namespace
