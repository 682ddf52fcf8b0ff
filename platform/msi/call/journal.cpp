// The undo journal of an installer call, its rollback file, the recovery of killed runs, and the
// work folder.
#include "platform/msi/call/journal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <thread>

#include "platform/msi/call/executor.h"
#include "platform/msi/call/run_messages.h"
#include "platform/win/text.h"
#include "platform/win/result.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRollbackFile = kRollbackFileName;
constexpr const char* kWorkPrefix = kWorkFolderPrefix;
// A record reaches the disk at the latest this long after it was written: syncing every record
// of a 10,000-file install would cost more than the install (each sync also commits the file
// system's journal with the files written so far), and a killed process loses nothing written
// anyway; only a power cut loses the last second's records.
constexpr auto kSyncInterval = std::chrono::seconds(1);

void AppendEscaped(std::string& out, const std::string& s) {
  // Paths rarely hold a character that needs it: they go in whole.
  if (s.find_first_of("\\\t\n") == std::string::npos) {
    out += s;
    return;
  }
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
}

// A record as a line of the rollback file.
void AppendLine(std::string& out, const UndoRecord& record) {
  out += record.kind;
  for (const std::string* part : {&record.first, &record.second, &record.third}) {
    out += '\t';
    AppendEscaped(out, *part);
  }
  out += '\n';
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
  }
  return out;
}

// The records of a rollback file that are still to be undone, in the order they were made: a
// rollback that was itself cut short marked the ones it undid ("U", one per record, last first).
std::vector<UndoRecord> ReadRecords(const fs::path& file) {
  std::vector<UndoRecord> records;
  size_t undone = 0;
  std::string text;
  {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return records;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  for (size_t s = 0; s < text.size();) {
    size_t e = text.find('\n', s);
    if (e == std::string::npos) break;  // a record cut short by the kill: its change never began
    std::string_view line(text.data() + s, e - s);
    s = e + 1;
    if (line == "U") {
      ++undone;
      continue;
    }
    size_t t1 = line.find('\t');
    if (line.size() < 2 || t1 != 1) continue;
    size_t t2 = line.find('\t', 2);
    if (t2 == std::string_view::npos) continue;
    char k = line[0];
    if (k != UndoRecord::PlacedFile && k != UndoRecord::MadeFolder && k != UndoRecord::Backup &&
        k != UndoRecord::Rewritten && k != UndoRecord::RegistryValue && k != UndoRecord::MadeKey &&
        k != UndoRecord::DeletedKey && k != UndoRecord::RemovedFolder && k != UndoRecord::Registered &&
        k != UndoRecord::Service)
      continue;
    size_t t3 = line.find('\t', t2 + 1);
    std::string_view rest = line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
    records.push_back({static_cast<UndoRecord::Kind>(k), Unescape(line.substr(2, t2 - 2)), Unescape(rest),
                       t3 == std::string_view::npos ? std::string() : Unescape(line.substr(t3 + 1))});
  }
  records.resize(records.size() - std::min(undone, records.size()));
  return records;
}

// Deletes a folder and everything in it. The backups of a large removal are thousands of files:
// a few threads delete their folders side by side, since one thread mostly waits on the disk
// for each unlink.
void Purge(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec)) entries.push_back(d->path());
  unsigned threads = entries.size() < 64 ? 1 : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  auto purge = [&] {
    for (size_t i; (i = next++) < entries.size();) {
      std::error_code e;
      fs::remove_all(entries[i], e);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(purge);
  purge();
  for (auto& w : workers) w.join();
  fs::remove_all(folder, ec);
}

}  // namespace

UndoRecord UndoRecord::ForValue(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                                const std::optional<win::RegValue>& old) {
  std::string state = std::to_string(static_cast<int>(root)) + " " + std::to_string(static_cast<int>(view)) + " ";
  if (!old) {
    state += "-";
  } else {
    static const char kHex[] = "0123456789abcdef";
    state += std::to_string(old->type) + " ";
    for (uint8_t b : old->data) state += {kHex[b >> 4], kHex[b & 15]};
  }
  return UndoRecord{RegistryValue, key, name, state};
}

UndoRecord UndoRecord::ForKey(Kind kind, win::RootKey root, win::View view, const std::string& key) {
  return UndoRecord{kind, key, {}, std::to_string(static_cast<int>(root)) + " " + std::to_string(static_cast<int>(view))};
}

UndoRecord UndoRecord::ForRegistration(const std::string& productCode, win::RootKey root, win::View view,
                                       const std::string& uninstallKey) {
  UndoRecord r = ForKey(Registered, root, view, productCode);
  r.second = uninstallKey;
  return r;
}

namespace {

// A service's texts in its record: each as its length, ":" and the text, so that no text needs
// escaping and a damaged record shows.
void PutText(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ":" + text; }
bool TakeText(std::string_view& in, std::string& text) {
  const size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
  size_t size = 0;
  for (char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + static_cast<size_t>(c - '0');
  }
  if (in.size() - colon - 1 < size) return false;
  text.assign(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return true;
}

// The configuration and state a service record holds; false for a damaged record.
bool ReadService(const std::string& record, win::ServiceConfig& c, int& state) {
  unsigned start = 0, type = 0, errors = 0;
  size_t dependencies = 0;
  int used = 0;
  if (std::sscanf(record.c_str(), "%d %u %u %u %zu %n", &state, &start, &type, &errors, &dependencies, &used) < 5 ||
      state < 1 || state > 7 || dependencies > record.size())
    return false;
  c.start_type = start;
  c.service_type = type;
  c.error_control = errors;
  std::string_view in(record);
  in.remove_prefix(static_cast<size_t>(used));
  for (std::string* text : {&c.name, &c.display_name, &c.image_path, &c.account, &c.description, &c.arguments,
                            &c.load_order_group})
    if (!TakeText(in, *text)) return false;
  c.dependencies.resize(dependencies);
  for (std::string& d : c.dependencies)
    if (!TakeText(in, d)) return false;
  return in.empty() && !c.name.empty();
}

// The root and view a key record holds; false for a damaged record.
bool ReadRootAndView(const std::string& text, win::RootKey& root, win::View& view) {
  int r = 0, v = 0;
  if (std::sscanf(text.c_str(), "%d %d", &r, &v) != 2) return false;
  root = static_cast<win::RootKey>(r);
  view = static_cast<win::View>(v);
  return true;
}

}  // namespace

UndoRecord UndoRecord::ForService(const std::string& name, const std::optional<win::ServiceConfig>& old, int state) {
  if (!old) return UndoRecord{Service, name, {}, "-"};
  std::string record = std::to_string(state) + " " + std::to_string(old->start_type) + " " +
                       std::to_string(old->service_type) + " " + std::to_string(old->error_control) + " " +
                       std::to_string(old->dependencies.size()) + " ";
  for (const std::string* text : {&old->name, &old->display_name, &old->image_path, &old->account, &old->description,
                                  &old->arguments, &old->load_order_group})
    PutText(record, *text);
  for (const std::string& d : old->dependencies) PutText(record, d);
  return UndoRecord{Service, name, {}, record};
}

void UndoRecord::Undo(win::Registry& registry, ProductStore& store) const {
  std::error_code e;
  win::RootKey keyRoot{};
  win::View keyView{};
  switch (kind) {
    case MadeKey:
      if (ReadRootAndView(third, keyRoot, keyView)) registry.DeleteKey(keyRoot, first, keyView);
      break;
    case DeletedKey:
      if (ReadRootAndView(third, keyRoot, keyView)) registry.CreateKey(keyRoot, first, keyView);
      break;
    case RemovedFolder:
      fs::create_directory(first, e);
      break;
    case Service: {
      // The computer's name matters only to state queries naming a machine.
      win::ServiceTable services(registry, "");
      if (third == "-") {
        services.Remove(first);
        break;
      }
      win::ServiceConfig old;
      int state = 0;
      if (!ReadService(third, old, state)) break;  // a damaged record restores nothing
      if (!services.Configure(old)) services.Install(old);
      services.SetState(old.name, static_cast<win::ServiceState>(state));
      break;
    }
    case Registered:
      if (!ReadRootAndView(third, keyRoot, keyView)) break;
      registry.Transaction([&] {
        store.UnregisterProduct(first);
        if (!second.empty()) registry.DeleteTree(keyRoot, second, keyView);
      });
      break;
    case RegistryValue: {
      int root = 0, view = 0;
      char old[2] = {};
      unsigned type = 0;
      int used = 0;
      if (std::sscanf(third.c_str(), "%d %d %1s%n", &root, &view, old, &used) < 3) break;
      auto r = static_cast<win::RootKey>(root);
      auto v = static_cast<win::View>(view);
      if (old[0] == '-') {
        registry.DeleteValue(r, first, second, v);
        break;
      }
      if (std::sscanf(third.c_str(), "%d %d %u %n", &root, &view, &type, &used) < 3) break;
      std::vector<uint8_t> data;
      bool whole = true;
      for (size_t i = static_cast<size_t>(used); whole && i + 1 < third.size(); i += 2) {
        const int hi = win::HexDigitValue(third[i]), lo = win::HexDigitValue(third[i + 1]);
        whole = hi >= 0 && lo >= 0;
        data.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      if (!whole) break;  // a damaged record restores nothing rather than a wrong value
      registry.SetValue(r, first, second, win::RegValue::Raw(type, std::move(data)), v);
      break;
    }
    case PlacedFile:
      ::unlink(first.c_str());
      break;
    case MadeFolder:
      fs::remove(first, e);  // only when empty
      break;
    case Backup:
      // Only a backup that was made goes back: a move that failed left the item in its place.
      if (fs::exists(fs::symlink_status(first, e))) fs::rename(first, second, e);
      break;
    case Rewritten:
      if (!second.empty()) {
        if (fs::exists(fs::symlink_status(second, e))) fs::rename(second, first, e);
      } else {
        fs::remove(first, e);
      }
      break;
  }
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::Write(const std::string& line, bool sync) {
  if (fd_ == kUnusable) {
    if (sync) throw Failure{ERROR_INSTALL_FAILURE, "Error 1632. The rollback file cannot be written."};
    return;
  }
  if (fd_ < 0) {
    fd_ = ::open((work_.Path() / kRollbackFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw Failure{ERROR_INSTALL_FAILURE, "Error 1632. The rollback file cannot be created in the work folder."};
    lastSync_ = {};
    size_ = 0;
  }
  if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    // A record cut short is taken back out, so that what is written after it (the marks of a
    // rollback) starts a line of its own.
    if (::ftruncate(fd_, size_) != 0) {
      ::close(fd_);
      fd_ = kUnusable;  // nothing more goes into a file that may end inside a record
    }
    // A change the rollback file does not hold must not be made.
    if (sync) throw Failure{ERROR_INSTALL_FAILURE, "Error 1310. Error writing to file: the rollback file. System error 112. There is not enough space on the disk."};
    return;
  }
  size_ += static_cast<off_t>(line.size());
  auto now = std::chrono::steady_clock::now();
  if (sync && now - lastSync_ >= kSyncInterval) {
    ::fdatasync(fd_);
    lastSync_ = now;
  }
}

void Journal::Add(UndoRecord record) {
  std::string line;
  line.reserve(record.first.size() + record.second.size() + record.third.size() + 8);
  AppendLine(line, record);
  Write(line, true);
  steps_.push_back(std::move(record));
}

void Journal::AddAll(std::vector<UndoRecord> records) {
  if (records.empty()) return;
  std::string lines;
  size_t size = 0;
  for (const UndoRecord& r : records) size += r.first.size() + r.second.size() + r.third.size() + 8;
  lines.reserve(size);
  for (const UndoRecord& r : records) AppendLine(lines, r);
  Write(lines, true);
  steps_.reserve(steps_.size() + records.size());
  for (UndoRecord& r : records) steps_.push_back(std::move(r));
}

void Journal::Discard() {
  if (fd_ == -1) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  fs::remove(work_.Path() / kRollbackFile, ec);
}

void Journal::Keep() {
  steps_.clear();
  Discard();
}

void Journal::Rollback() {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    try {
      it->Undo(registry_, store_);
    } catch (const win::Error& e) {
      messages_.LogLine(std::string("An undo step failed and its change stays: ") + e.what());
    }
    if (fd_ >= 0) Write("U\n", false);
  }
  steps_.clear();
  Discard();
}

int RecoverInterruptedRuns(const fs::path& rootDir, win::Registry& registry, ProductStore& store, Messages& messages) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (fs::directory_iterator d(rootDir, ec), end; !ec && d != end; d.increment(ec))
    if (d->path().filename().string().rfind(kWorkPrefix, 0) == 0 && d->is_directory(ec) && !d->is_symlink(ec))
      left.push_back(d->path());
  int undone = 0;
  for (const fs::path& folder : left) {
    fs::path file = folder / kRollbackFile;
    if (fs::exists(fs::symlink_status(file, ec))) {
      messages.LogLine("An interrupted installation was found: its changes are rolled back (" + folder.filename().string() + ").");
      auto records = ReadRecords(file);
      for (auto it = records.rbegin(); it != records.rend(); ++it) {
        try {
          it->Undo(registry, store);
        } catch (const win::Error& e) {
          messages.LogLine(std::string("An undo step failed and its change stays: ") + e.what());
        }
      }
      ++undone;
    }
    Purge(folder);
  }
  return undone;
}

const fs::path& WorkFolder::Path() {
  if (path_.empty()) {
    std::string tmpl = (rootDir_ / (std::string(kWorkPrefix) + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw Failure{ERROR_INSTALL_TEMP_UNWRITABLE, "Error 1632. The work folder cannot be created."};
    path_ = tmpl;
  }
  return path_;
}

WorkFolder::~WorkFolder() {
  if (!path_.empty()) Purge(path_);
}

}  // namespace wyx::msi::detail
