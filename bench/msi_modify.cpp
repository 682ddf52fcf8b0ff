// A modify that brings a feature of many files into an installed product against a first install
// of the same files, through the installer stand-in: the package (built here with wixl) has a
// small base feature and one of N files (2,000, 10,000, 20,000 in one folder) whose component
// is transitive on WANTBIG, as a setup's tracked line that installs a folder is. The product is installed
// with the feature off and then reinstalled with it on (REINSTALL=ALL REINSTALLMODE=vomus
// WANTBIG=1, the road of a setup's modify), against an install with it on from the start, each on
// a machine of its own, in pairs that alternate which goes first. The counter "ratio" is the
// median of the per-pair ratios (aim <= 1.2 at every size: the modify grows with the files as
// the install does). The packages are made once per run in a private temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/archive_fixtures.h"
#include "platform/msi/msi.h"
#include "platform/win/root.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The files of a folder: a setup's line that installs a folder of files brings them in one
// component, so one folder holds them all (where a lookup per file that lists the folder costs
// the square of the files).
constexpr int kFilesPerFolder = 20000;

struct Work {
  fs::path dir;
  std::map<int, fs::path> packages;

  Work() {
    char tmpl[] = "/tmp/wyx-bench-modify-XXXXXX";
    if (!mkdtemp(tmpl)) std::exit(1);
    dir = tmpl;
  }
  ~Work() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The package with a feature of `files` files, made on first use.
  const fs::path& Package(int files) {
    auto it = packages.find(files);
    if (it != packages.end()) return it->second;
    const fs::path src = dir / ("src" + std::to_string(files));
    fs::create_directories(src);
    std::string content(4096, '\0');
    uint32_t x = 2463534242u;
    std::ofstream wxs(src / "bench.wxs");
    wxs << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "<Product Id=\"B3B3B3B3-1111-2222-3333-444444444444\" Name=\"Bench\" Language=\"1033\" Version=\"1.0.0\" "
           "Manufacturer=\"Bench\" UpgradeCode=\"B4B4B4B4-1111-2222-3333-444444444444\">\n"
           "<Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "<Media Id=\"1\" Cabinet=\"bench.cab\" EmbedCab=\"yes\"/>\n"
           "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
           "<Directory Id=\"INSTALLDIR\" Name=\"Bench\">\n";
    std::ofstream(src / "base.txt") << "the base feature\n";
    wxs << "<Component Id=\"Base\" Guid=\"B5B5B5B5-0000-0000-0000-000000000001\"><File Id=\"base\" Name=\"base.txt\" "
           "Source=\"base.txt\" KeyPath=\"yes\"/></Component>\n";
    int folders = 0;
    for (int i = 0; i < files; ++i) {
      if (i % kFilesPerFolder == 0) {
        if (i > 0) wxs << "</Component></Directory>\n";
        folders = i / kFilesPerFolder;
        char guid[64];
        std::snprintf(guid, sizeof guid, "B6B6B6B6-0000-0000-0000-%012d", folders);
        wxs << "<Directory Id=\"D" << folders << "\" Name=\"d" << folders << "\"><Component Id=\"C" << folders << "\" Guid=\""
            << guid << "\">\n";
      }
      // Incompressible contents, as a product's files mostly are.
      for (char& c : content) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      const std::string name = "f" + std::to_string(i);
      std::ofstream(src / name, std::ios::binary) << content;
      wxs << "<File Id=\"F" << i << "\" Name=\"" << name << "\" Source=\"" << name << "\"/>\n";
    }
    if (files > 0) wxs << "</Component></Directory>\n";
    wxs << "</Directory></Directory></Directory>\n<Feature Id=\"Main\" Level=\"1\"><ComponentRef Id=\"Base\"/>\n";
    for (int d = 0; d <= folders && files > 0; ++d) wxs << "<ComponentRef Id=\"C" << d << "\"/>\n";
    wxs << "</Feature></Product></Wix>\n";
    wxs.close();
    const fs::path out = dir / ("bench" + std::to_string(files) + ".msi");
    // wixl writes neither a component's condition nor its transitive flag: msibuild adds them.
    if (wyx::bench::Run({"wixl", "-o", out.string(), "bench.wxs"}, src.string()) != 0 ||
        wyx::bench::Run({"msibuild", out.string(), "-q",
                         "UPDATE `Component` SET `Attributes` = 64, `Condition` = 'WANTBIG' WHERE `Component` <> 'Base'"}) != 0) {
      std::fprintf(stderr, "the package cannot be built (wixl, msibuild)\n");
      std::exit(1);
    }
    fs::remove_all(src);
    ::sync();
    return packages[files] = out;
  }

  // One installer call on a machine of its own (made by `before`, an untimed call first): its
  // time in seconds.
  double Timed(const fs::path& package, const std::string& before, const std::string& commandLine) {
    const fs::path machine = dir / "machine";
    fs::remove_all(machine);
    ::sync();
    auto root = std::make_unique<wyx::win::Root>(machine);
    wyx::msi::InstallerService service(root->registry(), root->profile(), machine);
    if (!before.empty() && service.MsiInstallProduct(package.string(), before) != 0) std::exit(2);
    ::sync();
    const auto t0 = Clock::now();
    if (service.MsiInstallProduct(package.string(), commandLine) != 0) std::exit(3);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return seconds;
  }
};

Work& TheWork() {
  static Work w;
  return w;
}

void BM_ModifyAddsAFeature(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const fs::path& package = TheWork().Package(files);
  std::vector<double> ratios;
  double modifySeconds = 0, installSeconds = 0;
  int pair = 0;
  for (auto _ : state) {
    double install = 0, modify = 0;
    auto first = [&] { install = TheWork().Timed(package, "", "WANTBIG=1"); };
    auto second = [&] { modify = TheWork().Timed(package, "WANTBIG=", "REINSTALL=ALL REINSTALLMODE=vomus WANTBIG=1"); };
    if (pair++ % 2 == 0) {
      first();
      second();
    } else {
      second();
      first();
    }
    state.SetIterationTime(modify);
    modifySeconds += modify;
    installSeconds += install;
    ratios.push_back(modify / install);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["modify_s"] = modifySeconds / std::max(1, pair);
  state.counters["install_s"] = installSeconds / std::max(1, pair);
}

BENCHMARK(BM_ModifyAddsAFeature)->Arg(2000)->Arg(10000)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
