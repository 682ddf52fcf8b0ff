// The program the program-run tests start: it writes what it was started with (its arguments,
// working folder and environment) to the report file named by its first argument, then, when
// asked, waits for a release file, and ends with the asked exit code.
//   run_probe REPORT [exit=N] [hold=FILE] [any other argument, reported only]
// With WYX_PROBE_REPORT set, that is the report file and every argument is reported (a program
// started with arguments of another's choosing, such as " /regserver"); WYX_PROBE_EXIT sets the
// exit code.
// The report is written whole under a temporary name and renamed, so a reader never sees half of
// it; "REPORT.ended" appears when the probe ends.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  const char* fixed = std::getenv("WYX_PROBE_REPORT");
  if (argc < 2 && !fixed) return 100;
  const std::string report = fixed ? fixed : argv[1];
  int code = 0;
  if (const char* exit = std::getenv("WYX_PROBE_EXIT")) code = std::atoi(exit);
  std::string hold;
  std::string text = "argc=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("exit=", 0) == 0) code = std::atoi(a.c_str() + 5);
    if (a.rfind("hold=", 0) == 0) hold = a.substr(5);
    if (i > 0) text += "argv[" + std::to_string(i) + "]=" + a + "\n";
  }
  text += "cwd=" + std::filesystem::current_path().string() + "\n";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::sort(env.begin(), env.end());
  for (const auto& e : env) text += "env=" + e + "\n";
  {
    std::ofstream out(report + ".tmp");
    out << text;
  }
  std::filesystem::rename(report + ".tmp", report);
  // Held until released; a test folder that went away releases it too.
  if (!hold.empty()) {
    const auto folder = std::filesystem::path(hold).parent_path();
    while (!std::filesystem::exists(hold) && std::filesystem::exists(folder))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ofstream(report + ".ended") << code << "\n";
  return code;
}
