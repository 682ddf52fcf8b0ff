// wyxdev sysinfo: the facts of the effective profile, one name=value a line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// Runs the built wyxdev program with WYX_ROOT set to a folder whose machine.ini describes the
// profile, then reads each name=value line of its output into a map.
TEST(WyxdevSysinfo, PrintsTheFactsOfTheProfile) {
  wyx::test::TempDir folder("wyx-sysinfo-cli");
  const fs::path dir = folder.path();
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "cd");
  // The [Drives] entry makes D a cdrom backed by the cd folder, which comes out as folder.cdrom
  // "D:\".
  std::ofstream(dir / "root" / "machine.ini")
      << "[Windows]\nMajorVersion=5\nMinorVersion=1\nBuildNumber=2600\nServicePack=Service Pack 2\n"
         "Is64Bit=true\nIISVersion=6.0\n[User]\nAdministrator=true\nElevated=false\nComputerName=BUILDBOX\n"
         "Owner=Pat Doe\nOrganization=Brenlow\nLanguageId=1031\n[Drives]\nD=cdrom,"
      << (dir / "cd").string() << "\n";
  // WYX_WYXDEV is a string literal, so it joins the quoted parts next to it at compile time.
  std::string command = "WYX_ROOT='" + (dir / "root").string() + "' '" WYX_WYXDEV "' sysinfo";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::map<std::string, std::string> facts;
  char line[4096];
  // Every line must hold an "=". A name that repeats keeps its last value.
  while (fgets(line, sizeof line, out)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    auto eq = text.find('=');
    ASSERT_NE(eq, std::string::npos) << text;
    facts[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // pclose returns the wait status, so the exit code is read through WIFEXITED and WEXITSTATUS.
  int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Expected values follow from the ini: Is64Bit gives os.wow64, x64 and the two Program Files
  // folders; "Service Pack 2" gives servicepack 2; LanguageId 1031 gives its language name.
  const std::map<std::string, std::string> expect = {
      {"os.nt", "TRUE"},
      {"os.major", "5"},
      {"os.minor", "1"},
      {"os.servicepack", "2"},
      {"os.server", "FALSE"},
      {"os.wow64", "TRUE"},
      {"os.architecture", "x64"},
      {"os.syswow64", "C:\\Windows\\SysWOW64\\"},
      {"user.admin", "TRUE"},
      {"user.elevatedadmin", "TRUE"},  // no elevation before Vista
      {"user.elevated", "FALSE"},
      {"computer.name", "BUILDBOX"},
      {"owner.name", "Pat Doe"},
      {"owner.organization", "Brenlow"},
      {"language.id", "1031"},
      {"language.name", "German (Germany)"},
      {"folder.programfiles", "C:\\Program Files (x86)\\"},
      {"folder64.programfiles", "C:\\Program Files\\"},
      {"folder.cdrom", "D:\\"},
      {"folder.boot", "C:\\"},
      {"iis.version", "6.0"},
  };
  for (const auto& [name, value] : expect) EXPECT_EQ(facts[name], value) << name;
  // Memory and virtual machine facts depend on the host, so only their presence is checked.
  EXPECT_EQ(facts.count("memory.physical.total"), 1u);
  EXPECT_EQ(facts.count("vm.vmware"), 1u);
}
