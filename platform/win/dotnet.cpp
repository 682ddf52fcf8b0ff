// The emulated .NET Framework: its versions and failing tools from the profile, the placing of
// the tool program, and the call log.
#include "platform/win/dotnet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <optional>

#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/ini.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::win {

namespace {

// Splits on commas and trims each piece, dropping empty ones. The loop runs while at <= size so
// the piece after the last comma is still read. For example, " v1.1 , ,v2.0" gives {"v1.1",
// "v2.0"}, and empty text gives an empty list.
std::vector<std::string> CommaList(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = Trim(text.substr(at, end - at));
    if (!item.empty()) out.emplace_back(item);
    at = end + 1;
  }
  return out;
}

// The backslash is doubled so that Unescape can tell an escaped letter from a literal backslash.
// TAB and line ends are escaped so that a field never splits a log line or its TAB-separated
// fields.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// A backslash at the very end is kept as written, and an unknown escape such as "\x" yields just
// "x". So "a\\\\b" gives "a\b", and "a\tb" gives a real TAB.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char n = text[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

}  // namespace

// The default applies only when the profile cannot be read or has no Versions key. An explicit
// empty Versions gives no versions at all. Without a profile, FailingTools stays empty.
DotNetFacts ReadDotNetFacts(const Root& root) {
  DotNetFacts facts;
  auto ini = ReadIniFile(root.profile_file());
  const std::optional<std::string> versions = ini ? ini->Get("DotNet", "Versions") : std::nullopt;
  facts.versions = CommaList(versions.value_or("v2.0.50727"));
  if (ini) facts.failingTools = CommaList(ini->Get("DotNet", "FailingTools").value_or(""));
  return facts;
}

// rfind at position 0 is a prefix test: "v1.1.4322" gets gacutil.exe, "v2.0.50727" does not.
std::vector<std::string> DotNetToolNames(std::string_view version) {
  std::vector<std::string> tools = {"ngen.exe", "installutil.exe", "regasm.exe", "aspnet_regiis.exe"};
  if (version.rfind("v1.", 0) == 0) tools.push_back("gacutil.exe");
  return tools;
}

// Whole-name comparison ignoring letter case, with no prefix matching. "ngen.exe" in the list does
// not match "v2.0.50727\ngen.exe".
bool DotNetToolFails(const DotNetFacts& facts, std::string_view tool) {
  for (const std::string& t : facts.failingTools)
    if (EqualsNoCase(t, tool)) return true;
  return false;
}

// An unknown architecture falls back to "GAC", the same as none.
const char* GlobalAssemblyCacheFolderFor(std::string_view processorArchitecture) {
  if (processorArchitecture.empty()) return "GAC";
  if (EqualsNoCase(processorArchitecture, "MSIL")) return "GAC_MSIL";
  if (EqualsNoCase(processorArchitecture, "x86")) return "GAC_32";
  if (EqualsNoCase(processorArchitecture, "amd64") || EqualsNoCase(processorArchitecture, "ia64")) return "GAC_64";
  return "GAC";
}

std::string GlobalAssemblyFolder(std::string_view windowsFolder, std::string_view cacheFolder, std::string_view name,
                                 std::string_view version, std::string_view culture, std::string_view publicKeyToken) {
  const std::string_view place = EqualsNoCase(culture, "neutral") ? std::string_view() : culture;
  return AddBackslash(std::string(windowsFolder)) + kAssemblyFolder + std::string(cacheFolder) + "\\" + std::string(name) +
         "\\" + std::string(version) + "_" + std::string(place) + "_" + std::string(publicKeyToken) + "\\";
}

bool SeedDotNetFramework(Root& root, const fs::path& toolProgram) {
  std::error_code ec;
  // Without a regular file to copy, nothing is placed and the result is false.
  if (!fs::is_regular_file(toolProgram, ec)) return false;
  const std::string framework = AddBackslash(GetKnownFolders(root.profile()).windows) + kFrameworkFolder;
  bool ok = true;
  for (const std::string& version : ReadDotNetFacts(root).versions) {
    auto folder = root.ToHostPath(framework + version);
    // A version whose Windows path has no host path stops the seeding with false. Tools of earlier
    // versions stay placed.
    if (!folder) return false;
    // A failure to make the folder is not checked here; it surfaces as a failed copy below.
    fs::create_directories(*folder, ec);
    for (const std::string& tool : DotNetToolNames(version)) {
      const fs::path target = *folder / tool;
      // A tool that is there is the machine's own, whatever it holds: only a missing one is
      // placed (a link to nothing counts as there, as it is not ours to replace either).
      std::error_code statusError;
      if (fs::symlink_status(target, statusError).type() != fs::file_type::not_found) continue;
      // The copy comes before "&& ok" so that it still runs after an earlier failure. A failure
      // only turns the result false.
      ok = CopyHostFile(toolProgram, target, 0755) == 0 && ok;
    }
  }
  return ok;
}

// The log lives in the root's own host folder, beside the machine's other files.
fs::path DotNetLogFile(const Root& root) { return root.dir() / "dotnet.log"; }

namespace {
// The most of the call log that is read back.
constexpr std::size_t kCallLogLimit = std::size_t{64} << 20;
}  // namespace

void AppendDotNetCall(const Root& root, const std::string& tool, const std::string& folder,
                      const std::vector<std::string>& arguments) {
  std::string line = Escape(tool) + "\t" + Escape(folder);
  for (const std::string& a : arguments) line += "\t" + Escape(a);
  line += "\n";
  // One write of the whole line, so that calls of several tools never interleave.
  const int fd = OpenAppendLog(DotNetLogFile(root), 0600);
  // A log that cannot be opened drops the call silently, and a short or failed write is not
  // reported either.
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<std::vector<std::string>> ReadDotNetCalls(const Root& root) {
  std::vector<std::vector<std::string>> calls;
  std::string text;
  // A missing log reads as no calls. Any other read failure, including a log over kCallLogLimit
  // (EFBIG), throws with the file's path.
  if (const int err = ReadRegularFile(DotNetLogFile(root), kCallLogLimit, text); err != 0 && err != ENOENT)
    throw Error(DotNetLogFile(root).string() + ": " + ReadFailureText(err, kCallLogLimit));
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    // Empty fields are kept: "a\t\tb" yields three fields, and an empty line yields one empty
    // field. Escaping guarantees no raw TAB inside a field.
    for (std::size_t at = 0; at <= line.size();) {
      std::size_t end = line.find('\t', at);
      if (end == std::string::npos) end = line.size();
      fields.push_back(Unescape(std::string_view(line).substr(at, end - at)));
      at = end + 1;
    }
    calls.push_back(std::move(fields));
  }
  return calls;
}

}  // namespace wyx::win
