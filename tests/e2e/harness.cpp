// The whole-program harness: temporary setup folders, wyxpack builds, engine runs and their results.
#include "tests/e2e/harness.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/script/message_table.h"
#include "engine/script/setup_script.h"
#include "platform/msi/msi.h"
#include "platform/ui/journal.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

extern char** environ;

namespace wyx::e2e {

const std::vector<std::string> kFullRunTags = {
    "<Quorvane>",           "  <SetupSplash>",       "    <StubSize>",       "    </StubSize>",
    "    <StubData>",       "    </StubData>",       "    <GlobalLists>",    "    </GlobalLists>",
    "    <SupportDir>",     "    </SupportDir>",     "    <ExtractArchive>", "    </ExtractArchive>",
    "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>",  "    </ResourcePath>",
    "    <Dialogs>",        "    </Dialogs>",        "  </SetupSplash>",     "  <RunScript>",
    "  </RunScript>",       "  <Free>",              "  </Free>",            "  <CachedSupportDir>",
    "  </CachedSupportDir>", "</Quorvane>",
};

const std::vector<std::string> kExecutorTags = {
    "    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>",
    "    <BootStrap>", "    </BootStrap>", "    <zelk>",          "    </zelk>",
    "    <ExitScript>", "    </ExitScript>",
};

std::vector<std::string> FirstTags(std::size_t n) {
  return {kFullRunTags.begin(), kFullRunTags.begin() + static_cast<std::ptrdiff_t>(std::min(n, kFullRunTags.size()))};
}

std::vector<std::string> StartupTags(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  bool inRun = false;
  for (const auto& line : trace) {
    if (line == "  <RunScript>") inRun = true;
    else if (line == "  </RunScript>" || line == "  <CachedSupportDir>") inRun = false;
    else if (inRun) continue;
    out.push_back(line);
  }
  return out;
}

std::string ScriptLine(const std::string& command, const std::vector<std::string>& params) {
  std::string line = command;
  for (const std::string& p : params) {
    line += " \"";
    for (char c : p) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\n";
}

std::size_t TagIndex(const std::string& tag) {
  auto it = std::find(kFullRunTags.begin(), kFullRunTags.end(), tag);
  if (it == kFullRunTags.end()) throw std::invalid_argument("no start-up tag " + tag);
  return static_cast<std::size_t>(it - kFullRunTags.begin());
}

fs::path WyxstubPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxstub/wyxstub"; }
fs::path WyxpackPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxpack/wyxpack"; }
fs::path WyxLibPath() { return fs::path(WYX_BUILD_DIR) / "platform/archive/wyx.lib"; }
fs::path WyxdevPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxdev/wyxdev"; }

std::optional<std::vector<std::string>> ArchiveNames(const fs::path& archive) {
  struct archive* a = archive_read_new();
  archive_read_support_format_all(a);
  archive_read_support_filter_all(a);
  std::optional<std::vector<std::string>> names;
  if (archive_read_open_filename(a, archive.c_str(), 1 << 16) == ARCHIVE_OK) {
    names.emplace();
    struct archive_entry* e;
    int rc;
    while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) names->push_back(archive_entry_pathname(e));
    if (rc != ARCHIVE_EOF) names.reset();
    else std::sort(names->begin(), names->end());
  }
  archive_read_free(a);
  return names;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::vector<std::string>> PackageRows(const fs::path& package, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  msi::PMSIHANDLE db;
  if (msi::MsiOpenDatabase(package.string(), msi::MSIDBOPEN_READONLY, &db) != msi::ERROR_SUCCESS) return rows;
  msi::PMSIHANDLE view;
  if (msi::ExecuteWithTexts(db, sql, {}, &view) != msi::ERROR_SUCCESS) return rows;
  for (;;) {
    msi::PMSIHANDLE rec;
    if (msi::MsiViewFetch(view, &rec) != msi::ERROR_SUCCESS) break;
    std::vector<std::string> row;
    for (uint32_t i = 1; i <= msi::MsiRecordGetFieldCount(rec); ++i) row.push_back(msi::MsiRecordGetString(rec, i));
    rows.push_back(row);
  }
  return rows;
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

bool AwaitFile(const fs::path& file) {
  for (int i = 0; i < 6000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(file);
}

std::string CancelPage() {
  return "object Progress: TPoolTemplate\n  Caption = 'Progress'\n  ClientHeight = 100\n  ClientWidth = 200\n"
         "  object Cancel: TButton\n    Caption = 'Cancel'\n    Tag = 3\n    OnClick = Button1Click\n  end\nend\n";
}

namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(ui::UnescapeJournalText(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Runs argv with env, stdout and stderr to `output`; the exit status or -1.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output,
          const std::function<void(pid_t)>& whileRunning = {}) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
  if (whileRunning) whileRunning(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace

std::vector<std::string> RunResult::MessageBoxTexts() const {
  std::vector<std::string> out;
  for (const auto& l : journal)
    if (l.kind == "MESSAGEBOX" && l.fields.size() > 1) out.push_back(l.fields[1]);
  return out;
}

std::vector<std::string> RunResult::MessageBoxCaptions() const {
  std::vector<std::string> out;
  for (const auto& l : journal)
    if (l.kind == "MESSAGEBOX" && !l.fields.empty()) out.push_back(l.fields[0]);
  return out;
}

SetupFolder::SetupFolder() : temp_("wyx-e2e"), dir_(temp_.path()) {
  fs::create_directories(SourceDir());
  fs::create_directories(OutDir());
}

SetupFolder::~SetupFolder() = default;

fs::path SetupFolder::TempFolder() {
  win::Root root(RootDir());
  auto host = root.ToHostPath(win::GetKnownFolders(root.profile()).temp);
  return host.value();
}

std::vector<std::string> SetupFolder::TempEntries() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TempFolder(), ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path SetupFolder::WriteFile(const std::string& relative, const std::string& content) {
  const fs::path p = SourceDir() / relative;
  fs::create_directories(p.parent_path());
  WriteBytes(p, content);
  return p;
}

std::string SetupFolder::Header() {
  return "product-code \"{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}\"\n"
         "revision-code \"{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}\"\n"
         "title \"Keyrook\"\n";
}

fs::path SetupFolder::Build(const std::string& source, const std::string& base, const fs::path& wyxLib) {
  const fs::path src = WriteFile("setup.wys", source);
  const fs::path out = OutDir() / base;
  const fs::path log = dir_ / "wyxpack.out";
  const int rc = Spawn({WyxpackPath().string(), src.string(), "-o", out.string(),
                        "--wyx-lib", (wyxLib.empty() ? WyxLibPath() : wyxLib).string()},
                       HostEnvironment(), log);
  if (rc != 0) throw std::runtime_error("wyxpack failed: " + ReadBytes(log));
  return out;
}

fs::path SetupFolder::BuildWithDisabledLinesEnabled(const std::string& source) {
  const fs::path setup = Build(source);
  std::string image = ReadBytes(setup);
  const std::uint64_t stub = script::GetStubSize(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
  script::SetupScript s = script::ParseScriptOverlayText(std::string_view(image).substr(stub));
  for (auto& flag : s.LineFlags) flag.clear();
  image.resize(stub);
  WriteBytes(setup, image + script::FormatScriptOverlay(s));
  return setup;
}

fs::path SetupFolder::BuildLight(const std::string& source, const fs::path& out) {
  const fs::path src = WriteFile(out.stem().string() + ".wys", source);
  const fs::path log = dir_ / "wyxpack.out";
  const int rc = Spawn({WyxpackPath().string(), src.string(), "-o", out.string(), "--light"}, HostEnvironment(), log);
  if (rc != 0) throw std::runtime_error("wyxpack failed: " + ReadBytes(log));
  return out;
}

RunResult SetupFolder::Run(const fs::path& program, const std::vector<std::string>& args, const RunOptions& options) {
  const fs::path journal = dir_ / "journal.txt", answers = dir_ / "answers.txt", code = dir_ / "exit-code.txt",
                 dump = dir_ / "variables.txt", output = dir_ / "output.txt";
  for (const auto& f : {journal, code, dump}) fs::remove(f);
  std::string answerText;
  for (const auto& a : options.answers) answerText += a + "\n";
  WriteBytes(answers, answerText);

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto it = env.begin(); it != env.end();)
    it = it->first.rfind("WYX_", 0) == 0 ? env.erase(it) : std::next(it);
  env["WYX_ROOT"] = RootDir().string();
  env["WYX_UI"] = "headless";
  env["WYX_UI_JOURNAL"] = journal.string();
  env["WYX_UI_SCRIPT"] = answers.string();
  env["WYX_EXIT_CODE_FILE"] = code.string();
  env["WYX_VARIABLES_DUMP"] = dump.string();
  for (const auto& [k, v] : options.env) env[k] = v;
  for (const auto& k : options.unset) env.erase(k);
  std::vector<std::string> envList;
  for (const auto& [k, v] : env) envList.push_back(k + "=" + v);

  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.status = Spawn(argv, envList, output, options.whileRunning);
  r.stderrText = ReadBytes(output);
  if (fs::exists(code)) r.exitCode = std::stoll(ReadBytes(code));
  r.dumpWritten = fs::exists(dump);
  {
    std::ifstream in(dump, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      r.variables[ui::UnescapeJournalText(line.substr(0, eq))] = ui::UnescapeJournalText(line.substr(eq + 1));
    }
  }
  {
    std::ifstream in(journal, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields = SplitFields(line);
      JournalLine l{fields.front(), {fields.begin() + 1, fields.end()}};
      // The start-up forms come and go in every interactive run: kept apart.
      const bool startup = (l.kind == "FORM" || l.kind == "CLOSE") && !l.fields.empty() &&
                           (l.fields[0] == "SetupSplash" || l.fields[0] == "SetupInit");
      (startup ? r.startupForms : r.journal).push_back(std::move(l));
    }
  }
  return r;
}

std::vector<std::string> SetupFolder::ReadTrace(const fs::path& file) const {
  const std::string bytes = ReadBytes(file);
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (unit == '\r') continue;
    if (unit == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += unit < 0x80 ? static_cast<char>(unit) : '?';  // the tags are ASCII
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

void WriteWyxLibWithLanguages(const fs::path& target, const std::vector<LanguageBlock>& blocks) {
  std::string image = ReadBytes(WyxLibPath());
  image.resize(script::GetStubSize(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(image.data()), image.size())));
  image += script::WriteLanguageBlock(script::TMessageTable{});
  for (const auto& b : blocks) {
    script::TMessageTable table;
    for (const auto& [line, text] : b.lines)
      if (std::string* e = script::BlockEntry(table, line)) *e = text;
    image += b.name + "\r\n" + script::WriteLanguageBlock(table);
  }
  WriteBytes(target, image);
  fs::permissions(target, fs::perms(0755));
}

void WriteSevenZip(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& entries) {
  struct archive* a = archive_write_new();
  archive_write_set_format_7zip(a);
  if (archive_write_open_filename(a, target.c_str()) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("cannot write " + target.string());
  }
  for (const auto& [name, content] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_write_header(a, e);
    archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace wyx::e2e
