// Script commands that inspect files, folders, paths, disks and the environment, and read and
// write text files line by line.
#include "engine/exec/commands/file_query_commands.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/run_machine.h"
#include "engine/support/file_routines.h"
#include "engine/support/system_info.h"
#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

using win::EqualsNoCase;

// One line up to LF; a CR before the LF is part of the line break.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  win::DropTrailingCr(line);
  return true;
}

bool AtEnd(std::istream& in) { return in.peek() == std::char_traits<char>::eof(); }

// Opens a regular file for reading; null for a folder, a missing or an unreadable file.
std::unique_ptr<std::ifstream> OpenForReading(const support::Machine& machine, const std::string& winPath) {
  auto host = support::HostPath(machine, winPath);
  if (!host) return nullptr;
  struct stat st;
  if (stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto in = std::make_unique<std::ifstream>(*host, std::ios::binary);
  if (!*in) return nullptr;
  return in;
}

void DoesFileFolderExist(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, false);
  std::string path = c.Path(2);
  bool found = c.Truth(3) ? support::WideFileExists(c.Machine(), path) : support::DirExists(c.Machine(), path);
  c.Assign(var, script::BoolToText(found));
}

void GetTemporaryFile(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, true);
  c.Assign(var, support::CreateTempFile(c.Machine(), script::GetVariable(c.Variables(), "TEMPDIR"), "wyx"));
}

void ExtractPath(CommandContext& c) {
  std::string var = c.ResultVariable(1, false);
  std::string value = script::GetVariable(c.Variables(), var);
  int part = c.Number(2);
  // Every part number, 6 and the unknown ones too, works on the value taken as a path.
  c.Assign(var, ExtractPathPart(script::NormalizePath(c.Variables(), value), part));
}

void ConvertPath(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, false);
  std::string path = script::NormalizePath(c.Variables(), script::GetVariable(c.Variables(), var));
  const win::FileSystem& files = c.Setup().Root().files();
  c.Assign(var, c.Truth(2) ? support::GetShortPath(files, path) : support::ExpandLongPath(files, path));
}

struct Version {
  uint32_t part[4] = {0, 0, 0, 0};
};

Version FileVersion(const support::Machine& machine, const std::string& path) {
  // The file the calling thread really reaches (System32 of a 32-bit setup is SysWOW64).
  support::FileVersionParts v =
      support::GetFileVersionParts(machine.root.files(), support::RedirectedPath(machine, path));
  Version out;
  if (v.found) out = Version{{v.major, v.minor, v.release, v.build}};
  return out;
}

void GetFileVersion(CommandContext& c) {
  RunMachine machine(c);
  Version v = FileVersion(c.Machine(), c.Path(1));
  std::string var = c.ResultVariable(2, true);
  c.Assign(var, std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." + std::to_string(v.part[2]) +
                    "." + std::to_string(v.part[3]));
}

void CheckFileVersion(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, false);
  Version a = FileVersion(c.Machine(), c.Path(2));
  Version b;
  if (c.Truth(3)) {
    b = FileVersion(c.Machine(), c.Path(4));
  } else {
    std::string text = c.Expanded(5);
    for (uint32_t& p : b.part) p = uint32_t(support::TakeVersionPart(text));
  }
  bool greater = false;
  for (int i = 0; i < 4; ++i) {
    if (a.part[i] != b.part[i]) {
      greater = a.part[i] > b.part[i];
      break;
    }
  }
  c.Assign(var, script::BoolToText(greater));
}

void CheckDiskSpace(CommandContext& c) {
  RunMachine machine(c);
  std::string var = c.ResultVariable(1, true);
  std::string path = c.Path(2);
  uint64_t bytes = c.Truth(3) ? support::DriveFreeSpace(c.Machine(), path) : support::DriveTotalSize(c.Machine(), path);
  c.Assign(var, std::to_string(bytes));
}

void GetEnvironment(CommandContext& c) {
  RunMachine machine(c);
  std::string name = c.Expanded(1);
  std::string var = c.ResultVariable(2, true);
  win::Environment& env = c.Setup().Environment();
  std::string value;
  if (!name.empty()) {
    value = env.Expand("%" + name + "%");
  } else {
    for (const std::string& entry : env.Block()) {
      // One entry a line; a line break inside a value (an exported shell function's body)
      // is written the same way, so the block's lines stay its entries.
      if (!value.empty()) value += "$NEWLINE$";
      value += script::EncodeLineBreaks(entry);
    }
  }
  c.Assign(var, value);
}

void ReadFromTextFile(CommandContext& c) {
  RunMachine machine(c);
  std::string path = c.Path(1);
  bool readAll = path.rfind("#READALL\\", 0) == 0;
  if (readAll) path.erase(0, 9);
  std::string lineVar = c.ResultVariable(2, false);
  std::string eofVar = c.ResultVariable(3, false);
  TextFileReader& r = c.Setup().textFile;

  auto fail = [&] {
    r.in.reset();
    r.name.clear();
    c.Assign(eofVar, "TRUE");
  };

  if (!EqualsNoCase(path, r.name) || r.name.empty()) {
    r.in.reset();
    r.name.clear();
    r.in = OpenForReading(c.Machine(), path);
    if (!r.in) return fail();
    r.name = path;
  }
  if (!r.in) return fail();  // closed under its name by a write: its end

  std::istream& in = *r.in;
  if (!AtEnd(in)) {
    std::string text, line;
    if (!ReadLine(in, text)) return fail();
    if (readAll)
      while (!AtEnd(in) && ReadLine(in, line)) text += "$NEWLINE$" + line;
    if (in.bad()) return fail();
    c.Assign(lineVar, text);
  }
  if (in.bad()) return fail();
  bool atEnd = AtEnd(in);
  if (atEnd) {
    r.in.reset();
    r.name.clear();
  }
  c.Assign(eofVar, script::BoolToText(atEnd));
}

void WriteToTextFile(CommandContext& c) {
  RunMachine machine(c);
  std::string path = c.Path(1);
  std::string line = c.Expanded(2);
  bool atTop = script::TextToBool(c.Expanded(3));
  TextFileReader& r = c.Setup().textFile;
  if (!r.name.empty() && EqualsNoCase(path, r.name)) r.in.reset();  // its name stays remembered

  std::vector<std::string> lines;
  auto host = support::HostPath(c.Machine(), path);
  if (!host) return;  // no such place: nothing to write, the run goes on
  struct stat st;
  if (lstat(host->c_str(), &st) == 0) {
    // A file that exists but cannot be read is left alone rather than replaced by one line.
    if (!S_ISREG(st.st_mode)) return;
    std::ifstream in(*host, std::ios::binary);
    if (!in) return;
    for (std::string l; ReadLine(in, l);) lines.push_back(l);
    if (in.bad()) return;
  }
  if (atTop)
    lines.insert(lines.begin(), line);
  else
    lines.push_back(line);
  std::string content;
  for (const std::string& l : lines) content += l + "\r\n";
  support::WriteFileAtomically(c.Machine(), path, content);  // a failure to save is ignored
}

}  // namespace

std::string ExtractPathPart(std::string_view value, int part) {
  using namespace support;
  using win::AddBackslash;
  using win::RemoveBackslash;
  switch (part) {
    case 0:
      return ExtractFileName(value);
    case 1:
      return ExtractFileBaseName(value);
    case 2:
      return ExtractFileExtNoDot(value);
    case 3:
      return AddBackslash(ExtractFilePath(value));
    case 4:
      return AddBackslash(ExtractFilePath(RemoveBackslash(ExtractFilePath(value))));
    case 5:
      return AddBackslash(ExtractFileDrive(value));
    case 6: {
      std::string out;
      for (size_t i = 0; i < value.size(); ++i) {
        out += value[i];
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
      }
      return out;
    }
    default:
      return std::string(value);
  }
}

void CloseTextFileReader(SetupRun& run) {
  run.textFile.in.reset();
  run.textFile.name.clear();
}

std::string OpenTextFileName(const SetupRun& run) { return run.textFile.name; }

void RegisterFileQueryCommands(CommandRegistry& r) {
  r.Register("Does File/Folder Exist", DoesFileFolderExist);
  r.Register("Get Temporary File", GetTemporaryFile);
  r.Register("Extract Path", ExtractPath);
  r.Register("Convert Path", ConvertPath);
  r.Register("Check Disk Space", CheckDiskSpace);
  r.Register("Get Environment", GetEnvironment);
  r.Register("Get File Version", GetFileVersion);
  r.Register("Check File Version", CheckFileVersion);
  r.Register("Read from Text File", ReadFromTextFile);
  r.Register("Write to Text File", WriteToTextFile);
}

}  // namespace wyx::exec
