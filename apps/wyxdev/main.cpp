// wyxdev: runs single engine routines from the command line, one subcommand each.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"

int main(int argc, char** argv) {
  auto& commands = wyxdev::Commands();
  if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
    std::printf("usage: wyxdev SUBCOMMAND [ARGS...]\n");
    for (const auto& [name, info] : commands) std::printf("  %s\n", info.usage.c_str());
    return argc < 2 ? 2 : 0;
  }
  auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    std::fprintf(stderr, "wyxdev: unknown subcommand %s\n", argv[1]);
    return 2;
  }
  try {
    return it->second.run(std::vector<std::string>(argv + 2, argv + argc));
  } catch (const std::exception& e) {  // main: any failure of a subcommand is its message and status 2
    std::fprintf(stderr, "wyxdev %s: %s\n", argv[1], e.what());
    return 2;
  }
}
