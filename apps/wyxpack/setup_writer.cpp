// The setup's files as wyxpack writes them (see setup_writer.h).
#include "apps/wyxpack/setup_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "actions/executor_process.h"
#include "apps/wyxpack/package_layout.h"
#include "apps/wyxpack/rule_files.h"
#include "apps/wyxpack/tracked_rows.h"
#include "apps/wyxpack/web_media.h"
#include "engine/exec/run/engine_modules.h"
#include "engine/script/setup_script.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyxpack {

namespace ws = wyx::script;
namespace fs = std::filesystem;

namespace {

#ifndef WYXPACK_DEFAULT_EXECUTOR
#define WYXPACK_DEFAULT_EXECUTOR ""
#endif

// The most the engine's image may hold.
constexpr std::size_t kImageLimit = std::size_t{1} << 30;

// The engine's modules are shipped beside the setup when they lie beside the engine.
using wyx::exec::kEngineModules;
using wyx::win::ToLowerAscii;

[[noreturn]] void ThrowFileError(const std::string& path, int err) {
  throw std::runtime_error(path + ": " + std::strerror(err));
}

// Writes `data` to `path` through a temporary file beside it, so no half-written output remains.
void WriteOutput(const std::string& path, const std::string& data, mode_t mode) {
  if (int err = wyx::win::ReplaceHostFile(path, data, mode)) ThrowFileError(path, err);
}

std::string ReadWhole(const std::string& path) {
  std::string whole;
  if (const int err = wyx::win::ReadRegularFile(path, kImageLimit, whole))
    throw std::runtime_error(path + ": cannot be read (" + wyx::win::ReadFailureText(err, kImageLimit) + ")");
  return whole;
}

void CopyInto(const std::string& from, const std::string& to, mode_t mode) {
  if (int err = wyx::win::CopyHostFile(from, to, mode)) {
    // A missing source, a folder, a FIFO or a device is the source's fault; the rest the output's.
    struct stat st{};
    const bool badSource = ::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    ThrowFileError(badSource ? from : to, err);
  }
}

// The setup's package: a copy whose package code is the script's revision code, made beside
// the target and renamed over it once whole, and its files loose under `data` in the package's
// source tree with the product marker. A web or cache setup (RunMode 2) installs from the product
// cache: its sources lie in the "mergemod" tree, which the engine copies into the cache folder
// itself before the installer runs, so the marker lands where that run looks for it.
void WriteSetupPackage(const fs::path& package, bool isDatabase, const std::string& target, const fs::path& data,
                       const ws::SetupScript& script, const wyxpack::TrackedRows& trackedRows) {
  if (!isDatabase) {
    if (!trackedRows.Empty())
      throw std::runtime_error(package.string() + ": is not a package database, so the rows of the tracked lines cannot go into it");
    // Setups that test the engine's handling of a damaged package are built from such files.
    std::fprintf(stderr, "wyxpack: warning: %s is not a package database: copied unchanged, without sources\n",
                 package.string().c_str());
    CopyInto(package.string(), target, 0644);
    return;
  }
  const std::string temporary = target + ".tmp";
  CopyInto(package.string(), temporary, 0644);
  try {
    wyx::pack::PrepareShippedPackage(temporary, script.RevisionCode);
    trackedRows.Write(temporary);
    wyx::pack::LayOutSources(package, script.RunMode == 2 ? data / "mergemod" : data, script.ProductCode);
  } catch (...) {
    std::error_code ec;
    fs::remove(temporary, ec);
    throw;
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) ThrowFileError(target, ec.value());
}

// Reads the package whole in the installer's executor process (the one beside the engine, else
// this build's) before this process opens it: a package that crashes the database library, eats
// the memory or hangs fails there and is refused here. Whether it is a package database at all.
bool ReadPackageApart(const fs::path& package, const std::string& engine) {
  std::string program = (fs::path(engine).parent_path() / wyx::actions::kExecutorProgramName).string();
  if (::access(program.c_str(), X_OK) != 0) program = WYXPACK_DEFAULT_EXECUTOR;
  wyx::actions::ExecutorProcess executor(program, 5 * 60 * 1000);
  wyx::actions::executor::PackageRead read{};
  std::string why;
  if (!executor.ReadPackage(fs::absolute(package).string(), read, why))
    throw std::runtime_error(package.string() + ": is not a readable package (" + why + ")");
  if (read == wyx::actions::executor::PackageRead::QueryFailed)
    throw std::runtime_error(package.string() + ": is not a readable package (a table or its summary cannot be read)");
  return read == wyx::actions::executor::PackageRead::Whole;
}

// The real path of a file or folder, or of where it would be created.
fs::path RealPath(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(p), ec);
  return ec ? fs::absolute(p).lexically_normal() : real;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

// What a mask of Install Files never takes: the source and its includes, the package, the support
// folder and every output of the setup (where they lie in the source tree), as real paths.
std::vector<fs::path> LeftOutOfMasks(const Source& src, const fs::path& sourceFolder, const std::vector<fs::path>& outputs) {
  std::vector<fs::path> out;
  for (const auto& file : src.sourceFiles) out.push_back(RealPath(file));
  if (!src.package.empty()) out.push_back(RealPath(sourceFolder / src.package));
  if (!src.supportFolder.empty()) out.push_back(RealPath(sourceFolder / src.supportFolder));
  for (const auto& output : outputs) out.push_back(RealPath(output));
  return out;
}

// Refuses outputs that would overwrite what the setup is built from, and outputs inside the
// support folder, which the next build would pack into its resource archive.
void CheckOutputs(const std::vector<fs::path>& outputs, const std::vector<fs::path>& inputs, const fs::path& supportFolder) {
  const fs::path support = supportFolder.empty() ? fs::path() : RealPath(supportFolder);
  for (const auto& output : outputs) {
    const fs::path real = RealPath(output);
    for (const auto& input : inputs) {
      std::error_code ec;
      if (real == RealPath(input) || fs::equivalent(output, input, ec))
        throw std::runtime_error(output.string() + ": the output would overwrite the input " + input.string());
    }
    if (!support.empty() && IsInside(real, support))
      throw std::runtime_error(output.string() + ": the output lies inside the support folder " + supportFolder.string());
  }
}


// What the source and the options name exists, each missing one named with what named it.
void CheckInputs(const Source& src, const fs::path& sourceFolder, const std::string& engine, const std::string& wyxLib) {
  std::error_code ec;
  auto missing = [&](const std::string& where, const std::string& what, const fs::path& path) {
    throw SourceError((where.empty() ? std::string() : where + ": ") + what + ": " + path.string() + " does not exist");
  };
  if (!src.package.empty() && !fs::exists(sourceFolder / src.package, ec))
    missing(src.packageWhere, "package \"" + src.package + "\"", sourceFolder / src.package);
  if (!src.supportFolder.empty()) {
    const fs::path folder = sourceFolder / src.supportFolder;
    if (!fs::exists(folder, ec)) missing(src.supportWhere, "support-folder \"" + src.supportFolder + "\"", folder);
    if (!fs::is_directory(folder, ec))
      throw SourceError(src.supportWhere + ": support-folder \"" + src.supportFolder + "\": " + folder.string() + " is not a folder");
  }
  for (const auto& block : src.webBlocks)
    if (!fs::is_directory(sourceFolder / block.folder, ec))
      throw SourceError(block.where + ": web-block \"" + block.name + "\": " + (sourceFolder / block.folder).string() +
                        (fs::exists(sourceFolder / block.folder, ec) ? " is not a folder" : " does not exist"));
  if (!fs::exists(engine, ec)) missing("", "the engine (--engine)", engine);
  if (!wyxLib.empty() && !fs::exists(wyxLib, ec)) missing("", "the archive library (--wyx-lib)", wyxLib);
}

}  // namespace

void WriteSetup(Source& src, const SetupOptions& options) {
  const std::string& source = options.source;
  const std::string& out = options.out;
  const std::string& engine = options.engine;
  const std::string& wyxLib = options.wyxLib;
  const bool overlayOnly = options.overlayOnly, light = options.light;
  std::string overlay;
  try {
    overlay = ws::FormatScriptOverlay(src.script);
  } catch (const std::invalid_argument& e) {
    throw SourceError(source + ": " + e.what());
  }
  // Every path of the source is relative to the source's own folder, however SOURCE is spelled
  // and wherever wyxpack runs (the folder of a bare name is the working folder).
  const fs::path sourceFolder = fs::absolute(source).parent_path();
  if (!overlayOnly) CheckInputs(src, sourceFolder, engine, wyxLib);
  const fs::path outPath(out);
  const fs::path base = outPath.parent_path() / outPath.stem();
  // The modules beside the engine (source, output), unless the setup goes beside the engine itself.
  std::vector<std::pair<fs::path, fs::path>> modules;
  if (!overlayOnly) {
    for (const char* name : kEngineModules) {
      const fs::path from = fs::path(engine).parent_path() / name, to = outPath.parent_path() / name;
      std::error_code sameEc;
      if (fs::is_regular_file(from) && !fs::equivalent(from, to, sameEc)) modules.emplace_back(from, to);
    }
  }
  std::vector<fs::path> inputs(src.sourceFiles.begin(), src.sourceFiles.end());
  std::vector<fs::path> outputs = {outPath};
  fs::path supportFolder;
  if (!overlayOnly) {
    inputs.emplace_back(engine);
    if (!wyxLib.empty()) inputs.emplace_back(wyxLib), outputs.push_back(outPath.parent_path() / "wyx.lib");
    for (const auto& [from, to] : modules) inputs.push_back(from), outputs.push_back(to);
    if (!src.package.empty()) {
      const fs::path pkg = sourceFolder / src.package;
      inputs.push_back(pkg);
      const bool patch = ToLowerAscii(pkg.extension().string()) == ".msp";
      outputs.push_back(base.string() + (patch ? ".msp" : ".msi"));
      if (!patch) outputs.push_back(outPath.parent_path() / "data");
    }
    if (!src.supportFolder.empty()) {
      supportFolder = sourceFolder / src.supportFolder;
      outputs.push_back(base.string() + ".res");
    }
    for (const auto& block : src.webBlocks) outputs.push_back(outPath.parent_path() / wyx::pack::WebBlockArchiveName(block));
  }
  CheckOutputs(outputs, inputs, supportFolder);
  // The tracked lines' rows go into the copy of a package (not a patch); every line is checked
  // before anything is written.
  const bool packageTakesRows = !overlayOnly && !src.package.empty() &&
                                ToLowerAscii(fs::path(src.package).extension().string()) != ".msp";
  // The package is read whole before anything is written, in a process of its own.
  const bool packageIsDatabase = packageTakesRows && ReadPackageApart(sourceFolder / src.package, engine);
  const wyxpack::TrackedRows trackedRows =
      packageTakesRows ? wyxpack::TrackedRows::Plan(src.script, sourceFolder, LeftOutOfMasks(src, sourceFolder, outputs),
                                                            src.webBlocks)
                       : wyxpack::TrackedRows{};
  for (const auto& block : src.webBlocks) CheckOutputs(outputs, {}, sourceFolder / block.folder);
  // The translations go into the resource archive, beside the support folder's own files.
  std::vector<std::pair<std::string, std::string>> generated;
  if (!overlayOnly && !src.translations.Empty()) {
    if (src.supportFolder.empty()) throw SourceError(source + ": translations need a support-folder to go into");
    try {
      generated = src.translations.SupportFiles(src.script.ProductTitle);
    } catch (const wyxpack::TranslationError& e) {
      throw SourceError(source + ": " + e.what());
    }
  }
  if (!outPath.parent_path().empty()) fs::create_directories(outPath.parent_path());
  if (overlayOnly) {
    WriteOutput(out, overlay, 0644);
    return;
  }
  // Only the engine's image is copied, so an engine that already carries a script can be reused;
  // a light-mode setup carries none.
  std::string image;
  if (!light) {
    image = ReadWhole(engine);
    const std::uint64_t stub = ws::GetStubSize(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    if (stub < image.size()) image.resize(stub);
  }
  // The rest of the setup first, so a failure leaves no new engine copy.
  if (!src.supportFolder.empty()) {
    for (auto& rules : wyx::pack::MissingRuleFiles(sourceFolder / src.supportFolder))
      generated.push_back(std::move(rules));
    wyx::pack::Pack7z(sourceFolder / src.supportFolder, base.string() + ".res", "", "", generated);
  }
  for (const auto& block : src.webBlocks) {
    // The password the engine will decode for the block: its own, else the one of "offline".
    std::string password = ws::DecodeMediaPassword(ws::GetMediaPassword(src.script, block.name));
    if (password.empty()) password = ws::DecodeMediaPassword(ws::GetMediaPassword(src.script, "offline"));
    wyx::pack::Pack7z(sourceFolder / block.folder, outPath.parent_path() / wyx::pack::WebBlockArchiveName(block), block.name,
                      password);
  }
  if (!src.webBlocks.empty()) {
    wyx::pack::RecordPackedSizes(src.script, src.webBlocks, outPath.parent_path());
    overlay = ws::FormatScriptOverlay(src.script);
  }
  if (!src.package.empty()) {
    const fs::path pkg = sourceFolder / src.package;
    const bool patch = ToLowerAscii(pkg.extension().string()) == ".msp";
    if (patch) CopyInto(pkg.string(), base.string() + ".msp", 0644);
    else WriteSetupPackage(pkg, packageIsDatabase, base.string() + ".msi", outPath.parent_path() / "data", src.script, trackedRows);
  }
  if (!wyxLib.empty()) CopyInto(wyxLib, (outPath.parent_path() / "wyx.lib").string(), 0755);
  for (const auto& [from, to] : modules) CopyInto(from.string(), to.string(), 0755);
  WriteOutput(out, image + overlay, light ? 0644 : 0755);
}

}  // namespace wyxpack
