// The assembly removal's pairing of names and versions and its tool runs, and the shutdown's
// answer, over a fake installer port and a fake power store.
#include <gtest/gtest.h>

#include "engine/exec/services/system_routines.h"
#include "tests/engine/exec/run_fixture.h"

namespace wyx::exec {
namespace {

class FakeAssemblies : public InstallerPort {
 public:
  std::optional<std::vector<PackageAssembly>> answer;
  std::string askedFor;
  std::optional<std::vector<PackageAssembly>> ReadPackageAssemblies(win::Root&, const std::string& package) override {
    askedFor = package;
    return answer;
  }
};

class AssemblyRemoval : public testing::FreshRunTest {
 protected:
  void SetUp() override { NewMachine(""); }
  // Runs the routine; each tool run is recorded as "folder|tool args" and answers 10 + its index.
  std::int32_t Remove(std::optional<std::vector<PackageAssembly>> assemblies) {
    port.answer = std::move(assemblies);
    runs.clear();
    return RemovePackageAssemblies(port, *root_, "C:\\pkg.msi", "C:\\Tools\\mgac.exe",
                                   [this](const std::string& tool, const std::string& args, const std::string& folder) {
                                     runs.push_back(folder + "|" + tool + " " + args);
                                     return std::int32_t(10 + runs.size());
                                   });
  }
  FakeAssemblies port;
  std::vector<std::string> runs;
};

TEST_F(AssemblyRemoval, EachNameGoesWithItsComponentsVersion) {
  EXPECT_EQ(Remove(std::vector<PackageAssembly>{{"CompA", {"Alpha"}, {"1.0.0.0"}},
                                                {"CompB", {}, {}},
                                                {"CompC", {"Gamma", "Delta"}, {"3.0", "4.0"}}}),
            13);
  EXPECT_EQ(port.askedFor, "C:\\pkg.msi");
  EXPECT_EQ(runs, (std::vector<std::string>{"C:\\Tools\\|C:\\Tools\\mgac.exe /u Alpha,Version=1.0.0.0",
                                            "C:\\Tools\\|C:\\Tools\\mgac.exe /u Gamma,Version=3.0",
                                            "C:\\Tools\\|C:\\Tools\\mgac.exe /u Delta,Version=4.0"}));
}

TEST_F(AssemblyRemoval, NothingRunsWithoutCompletePairs) {
  const std::optional<std::vector<PackageAssembly>> cases[] = {
      std::nullopt,                                  // the package or a query cannot be read
      std::vector<PackageAssembly>{},                // no MsiAssembly rows
      std::vector<PackageAssembly>{{"CompA", {}, {}}},
      // A version missing in one component: the totals would match across components, the
      // pairs would not.
      std::vector<PackageAssembly>{{"CompA", {"Alpha"}, {}}, {"CompB", {}, {"2.0"}}},
      std::vector<PackageAssembly>{{"CompA", {"Alpha", "Beta"}, {"1.0"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Remove(c), 0);
    EXPECT_TRUE(runs.empty());
  }
}

}  // namespace
}  // namespace wyx::exec
