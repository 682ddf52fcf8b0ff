// What the extraction benchmarks share: loading wyx.lib, running a program quietly and making a
// folder tree of text-like files for an archive.
#pragma once

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/archive/wyx_archive.h"

extern char** environ;

namespace wyx::bench {

// Runs a program (found on PATH) with its output dropped, in `cwd` when given; its exit status,
// -1 when it could not start or did not exit.
inline int Run(std::vector<std::string> args, const std::string& cwd = "") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 0x1 /*O_WRONLY*/, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ExtractArchive of the wyx.lib that WYX_ARCHIVE_LIB names, else of `builtPath`; ends the
// program when it cannot be loaded.
inline decltype(&ExtractArchive) LoadExtract(const std::string& builtPath) {
  const char* given = std::getenv("WYX_ARCHIVE_LIB");
  const std::string lib = given ? given : builtPath;
  void* h = dlopen(lib.c_str(), RTLD_NOW);
  if (!h) {
    std::fprintf(stderr, "cannot load %s\n", lib.c_str());
    std::exit(1);
  }
  return reinterpret_cast<decltype(&ExtractArchive)>(dlsym(h, "ExtractArchive"));
}

// `files` files of `minSize`..`maxSize` bytes, `perFolder` to a folder, made of the words of a
// small vocabulary so that the compressor has real work to undo. The same every run.
inline void MakeTextTree(const std::filesystem::path& src, int files, size_t minSize, size_t maxSize, int perFolder) {
  static const char* words[] = {"setup ", "engine ", "archive ", "wizard ", "dialog ", "install ",
                                "package ", "media ", "cache ", "script ", "value\r\n", "42 "};
  std::mt19937 rng(1234);
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path dir = src / ("folder" + std::to_string(i / perFolder));
    if (i % perFolder == 0) std::filesystem::create_directories(dir);
    const size_t size = minSize == maxSize ? minSize : minSize + rng() % (maxSize - minSize + 1);
    std::string data;
    data.reserve(size + 16);
    while (data.size() < size) {
      if (rng() % 8 == 0) data += std::to_string(rng());
      data += words[rng() % 12];
    }
    data.resize(size);
    std::ofstream(dir / ("file" + std::to_string(i) + ".txt"), std::ios::binary) << data;
  }
}

}  // namespace wyx::bench
