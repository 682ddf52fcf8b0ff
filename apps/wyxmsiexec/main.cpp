// wyxmsiexec: the install executor's process. The installer run (wyxmsi.so) starts it for one
// run, as Windows Installer runs its executor in its service: the package edits and reads and the
// installer calls happen here, so a damaged package that crashes the database library, eats the
// memory or hangs ends this process and never the setup. It ends when its channel closes; when
// the run dies in a call, the call stops at its next message and rolls back first.
//
// usage: wyxmsiexec   (channel on descriptor 3; started by the installer run)
//
// WYX_MSI_EXECUTOR_FAULT=KIND@ACTION makes the process fail when the executor starts ACTION, so
// that the run's handling of it can be tried: abort, memory (allocates until the bound stops it),
// hang (sends nothing more), damage (sends a frame longer than the run reads).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "actions/executor_channel.h"
#include "actions/package_assemblies.h"
#include "actions/package_edits.h"
#include "engine/channel/frames.h"
#include "platform/msi/msi.h"
#include "platform/win/root.h"

namespace {

namespace channel = wyx::channel;
namespace executor = wyx::actions::executor;
namespace msi = wyx::msi;

void LetGoOfEditedPackage();
[[noreturn]] void Gone() {
  LetGoOfEditedPackage();
  std::_Exit(0);
}

// The run that started this process is gone (its channel closed, or the parent died: the death
// signal SIGTERM): a call in progress answers its next message with a cancel, so the installer
// rolls back what it did, and the process ends after the call. A process that does not get that
// far within kGoneBoundSeconds (a call that no longer sends messages) is ended by the alarm; the
// next installer call undoes what it left.
std::atomic<bool> g_runGone{false};
constexpr unsigned kGoneBoundSeconds = 60;
void RunGone() {
  if (!g_runGone.exchange(true)) ::alarm(kGoneBoundSeconds);
}
extern "C" void OnParentDeath(int) {
  g_runGone.store(true);
  ::alarm(kGoneBoundSeconds);
}

using Clock = std::chrono::steady_clock;

// What goes to the run. The notices (progress and action data, one or two a file) go from a
// thread of their own, so that the installer's work never waits on the channel: the first goes
// as soon as it is made, and those made while a batch is being sent go together in the next
// one, so that a file costs no round trip and no notice waits for a timer. Every other frame
// goes at once, after the notices before it.
class Outbox {
 public:
  static constexpr std::size_t kMaxCount = 256;
  static constexpr std::size_t kMaxBytes = 512u << 10;  // with one message past it, below kMaxReply

  void Send(char kind, const std::string& payload) {
    std::unique_lock lock(mutex_);
    FlushLocked(lock);
    Write(kind, payload);
  }

  void Notice(const executor::UiMessage& message) {
    std::unique_lock lock(mutex_);
    batch_.Add(message);
    if (batch_.Count() >= kMaxCount || batch_.Size() >= kMaxBytes) return FlushLocked(lock);
    if (!sending_) changed_.notify_all();
  }

  // The flusher's loop: sends each batch as soon as the one before it has gone.
  [[noreturn]] void SendNotices() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return batch_.Count() > 0 && !sending_; });
      std::string payload = batch_.Take();
      sending_ = true;
      lock.unlock();
      Write(executor::kNotices, payload);
      lock.lock();
      sending_ = false;
      changed_.notify_all();
    }
  }

 private:
  // Sends what is batched, after the batch the flusher is sending.
  void FlushLocked(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !sending_; });
    if (batch_.Count() > 0) Write(executor::kNotices, batch_.Take());
  }
  static void Write(char kind, const std::string& payload) {
    // The run is gone: nobody is left to answer; the call in progress rolls back.
    if (!g_runGone && !channel::SendMessage(executor::kChannelFd, kind, payload)) RunGone();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  executor::NoticeBatch batch_;
  bool sending_ = false;  // the flusher is sending a batch, outside the lock
};

// Never destroyed: the flusher waits on it until the process ends.
Outbox& Out() {
  static Outbox* outbox = new Outbox;
  return *outbox;
}

void Send(char kind, const std::string& payload) { Out().Send(kind, payload); }

// The cancels the run sent for notices already answered, and when the channel was last looked at
// for them.
struct Cancels {
  int pending = 0;
  Clock::time_point checked{};
};

// Takes a cancel or an answer frame from the run; false when the run is gone (a closed channel,
// or damage: anything else there).
bool Take(channel::Message& m, Cancels& cancels) {
  if (g_runGone || channel::ReadMessage(executor::kChannelFd, m) != channel::ReadStatus::Ok ||
      (m.kind != executor::kCancel && m.kind != executor::kAnswer)) {
    RunGone();
    return false;
  }
  if (m.kind == executor::kCancel) ++cancels.pending;
  return true;
}

// Reads the cancels that have come in, looking at most every two milliseconds.
void TakeArrivedCancels(Cancels& cancels) {
  const Clock::time_point now = Clock::now();
  if (now - cancels.checked < std::chrono::milliseconds(2)) return;
  cancels.checked = now;
  for (;;) {
    pollfd p{executor::kChannelFd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    channel::Message m;
    if (!Take(m, cancels)) return;
    if (m.kind == executor::kAnswer) {  // no message was waiting for one: damage
      RunGone();
      return;
    }
  }
}

struct Fault {
  std::string kind, action;
};

Fault ReadFault() {
  const char* v = std::getenv("WYX_MSI_EXECUTOR_FAULT");
  if (!v) return {};
  std::string s(v);
  const std::size_t at = s.find('@');
  if (at == std::string::npos) return {};
  return {s.substr(0, at), s.substr(at + 1)};
}

[[noreturn]] void Commit(const Fault& f) {
  if (f.kind == "memory") {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.emplace_back(new char[64u << 20]);
      std::memset(blocks.back().get(), 1, 4096);
    }
  }
  if (f.kind == "hang")  // until the run ends it; a run that dies first ends it too (below)
    for (;;) ::pause();
  if (f.kind == "damage") {
    std::string big(executor::kMaxReply + 16, 'x');
    Send(executor::kUiMessage, big);
    for (;;) ::pause();
  }
  std::abort();
}

struct Relay {
  std::uint32_t filter = 0;  // what the run asked for
  Fault fault;
  Cancels cancels;
};

int RelayMessage(void* context, std::uint32_t type, const char* message) {
  auto* relay = static_cast<Relay*>(context);
  // Nobody is left to answer: the call stops here and rolls back.
  if (g_runGone) return msi::IDCANCEL;
  const std::string text = message ? message : "";
  if (!relay->fault.kind.empty() && (type & msi::INSTALLMESSAGE_TYPEMASK) == msi::INSTALLMESSAGE_ACTIONSTART &&
      text.find(relay->fault.action) != std::string::npos) {
    // A hung executor whose run dies is told so by its death signal like any other.
    if (relay->fault.kind == "hang") {
      while (!g_runGone) ::pause();
      return msi::IDCANCEL;
    }
    Commit(relay->fault);
  }
  const std::uint32_t bit = 1u << ((type & msi::INSTALLMESSAGE_TYPEMASK) >> 24);
  if (!(relay->filter & bit)) return 0;
  const executor::UiMessage ui{type, text.substr(0, executor::kMaxUiText)};
  Cancels& cancels = relay->cancels;
  if (executor::IsNotice(type)) {
    // A notice is answered at once; a cancel the run sent for an earlier one is this answer.
    Out().Notice(ui);
    TakeArrivedCancels(cancels);
    if (cancels.pending == 0) return msi::IDOK;
    --cancels.pending;
    return msi::IDCANCEL;
  }
  Send(executor::kUiMessage, executor::Encode(ui));
  channel::Message answer;
  do
    if (!Take(answer, cancels)) return msi::IDCANCEL;
  while (answer.kind != executor::kAnswer);
  auto value = executor::DecodeNumber(answer.payload);
  if (!value) {
    RunGone();
    return msi::IDCANCEL;
  }
  return *value;
}

// The package this process edited, as its edit session left it: the installer call of that
// package reads this database, with the edits made but not committed, while a thread writes the
// same edits into the file (another session of it). The call reads the package without waiting
// for the file to be written and opened again, and succeeds only once the file has the edits.
struct EditedPackage {
  std::filesystem::path file;
  msi::PMSIHANDLE database;
  std::shared_future<std::string> written;  // "" once the file has the edits, else why not
};
// Never destroyed: the process ends by _Exit, after LetGoOfEditedPackage.
EditedPackage& Edited() {
  static EditedPackage* edited = new EditedPackage;
  return *edited;
}

// The file's edits are written before the process ends, also when no call came; the session is
// closed, and with it the file the database library keeps beside the package for a commit.
void LetGoOfEditedPackage() {
  EditedPackage& e = Edited();
  if (e.written.valid()) e.written.wait();
  e.database = 0;
  e.written = {};
}

// The package the run named before its edits (kOpenPackage), opened on a thread of its own while
// the run gets ready, with what the file looked like before: a package that changed since is
// opened again.
struct OpenedPackage {
  std::string file;
  struct stat before {};
  std::future<msi::MSIHANDLE> database;
};
OpenedPackage g_package;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void OpenPackage(const std::string& file) {
  if (g_package.database.valid()) return;  // one package ahead, the run's own
  if (::stat(file.c_str(), &g_package.before) != 0) return;
  g_package.file = file;
  g_package.database = std::async(std::launch::async, [file] { return wyx::actions::OpenPackageForEdits(file); });
}

// The session of `file` opened ahead when it is that file, unchanged; else 0 (the edits open it).
msi::MSIHANDLE TakeOpenedPackage(const std::string& file) {
  if (!g_package.database.valid()) return 0;
  msi::MSIHANDLE database = g_package.database.get();
  struct stat now {};
  if (database && (g_package.file != file || ::stat(file.c_str(), &now) != 0 || !SameFile(g_package.before, now))) {
    msi::MsiCloseHandle(database);
    database = 0;
  }
  return database;
}

// The package edits of a run in one session: the translated texts of its language (each list a
// flat run of triples), the queued properties and the summary.
void Edit(const executor::EditRequest& q) {
  std::vector<wyx::actions::ShortcutText> shortcuts;
  for (std::size_t i = 0; i + 2 < q.shortcuts.size(); i += 3)
    shortcuts.push_back({q.shortcuts[i], q.shortcuts[i + 1], q.shortcuts[i + 2]});
  std::vector<wyx::actions::ProgIdText> progIds;
  for (std::size_t i = 0; i + 2 < q.progIds.size(); i += 3)
    progIds.push_back({q.progIds[i], q.progIds[i + 1], q.progIds[i + 2]});
  LetGoOfEditedPackage();
  EditedPackage& edited = Edited();
  wyx::actions::PackageEdits edits;
  edits.state = q.state;
  edits.ReplacePending(q.pending);
  wyx::actions::PreparedPackage prepared;
  const std::string failure = edits.PrepareForRun(q.packageFile, edits.state, q.platform, shortcuts, progIds, &prepared,
                                                  TakeOpenedPackage(q.packageFile));
  if (prepared.database) {
    edited.database = prepared.database;
    edited.file = q.packageFile;
    edited.written = std::async(std::launch::async, [file = q.packageFile, steps = std::move(prepared.steps)] {
                         return wyx::actions::WritePreparedEdits(file, steps);
                       }).share();
  }
  Send(executor::kEdited, executor::Encode(executor::EditReply{edits.state, failure}));
}

// The machine the run named before its first call (kOpenMachine), opened on a thread of its own
// while the run gets ready.
struct OpenedMachine {
  std::string dir;
  std::future<std::unique_ptr<wyx::win::Root>> root;
};
OpenedMachine g_opened;

void OpenMachine(const std::string& dir) {
  g_opened.dir = dir;
  g_opened.root = std::async(std::launch::async, [dir]() -> std::unique_ptr<wyx::win::Root> {
    try {
      return std::make_unique<wyx::win::Root>(dir);
    } catch (const std::exception&) {
      return nullptr;  // the call opens it itself, and says why it cannot
    }
  });
}

// The machine `dir`: the one opened before when it is that one, else opened now.
std::unique_ptr<wyx::win::Root> Machine(const std::string& dir) {
  if (g_opened.root.valid()) {
    std::unique_ptr<wyx::win::Root> root = g_opened.root.get();
    if (root && g_opened.dir == dir) return root;
  }
  return std::make_unique<wyx::win::Root>(dir);
}

std::uint32_t Call(const executor::ExecutorCall& c) {
  try {
    const std::unique_ptr<wyx::win::Root> machine = Machine(c.rootDir);
    wyx::win::Root& root = *machine;
    msi::InstallerService service(root.registry(), root.profile(), root.dir());
    if (!c.logFile.empty()) service.MsiEnableLog(c.logMode, c.logFile, c.logAttributes);
    service.MsiSetInternalUI(c.uiLevel);
    Relay relay{c.uiFilter, ReadFault(), {}};
    std::uint32_t filter = c.uiFilter;
    if (!relay.fault.kind.empty()) filter |= msi::INSTALLLOGMODE_ACTIONSTART;
    if (filter) service.MsiSetExternalUI(&RelayMessage, filter, &relay);
    if (const EditedPackage& edited = Edited(); edited.database) {
      std::error_code ec;
      auto package = root.files().ToHostPath(c.packagePath);
      if (package && std::filesystem::equivalent(*package, edited.file, ec))
        service.UseOpenedPackage(c.packagePath, edited.database, [written = edited.written] {
          auto mine = written;
          return mine.get();
        });
    }
    return c.patch ? service.MsiApplyPatch(c.packagePath, "", 0, c.properties)
                   : service.MsiInstallProduct(c.packagePath, c.properties);
  } catch (const std::exception& e) {
    // The machine root cannot be used (a damaged registry store): nothing was changed.
    std::fprintf(stderr, "wyxmsiexec: %s\n", e.what());
    return msi::ERROR_INSTALL_FAILURE;
  }
}

// Every row of every table, each field as text, and the summary: what any later read of the
// package in another process can meet.
executor::PackageRead ReadPackage(const std::string& file) {
  msi::PMSIHANDLE db;
  if (msi::MsiOpenDatabase(file, msi::MSIDBOPEN_READONLY, &db) != msi::ERROR_SUCCESS) return executor::PackageRead::NoDatabase;
  auto rows = [&](const std::string& sql, std::vector<std::string>* firsts) {
    msi::PMSIHANDLE view;
    if (msi::ExecuteWithTexts(db, sql, {}, &view) != msi::ERROR_SUCCESS) return false;
    for (;;) {
      msi::PMSIHANDLE record;
      if (msi::MsiViewFetch(view, &record) != msi::ERROR_SUCCESS) return true;
      const std::uint32_t n = msi::MsiRecordGetFieldCount(record);
      for (std::uint32_t i = 1; i <= n; ++i) {
        std::string text = msi::MsiRecordGetString(record, i);
        if (i == 1 && firsts) firsts->push_back(std::move(text));
      }
    }
  };
  std::vector<std::string> tables;
  if (!rows("SELECT `Name` FROM `_Tables`", &tables)) return executor::PackageRead::QueryFailed;
  for (const std::string& table : tables)
    if (table.find('`') != std::string::npos || !rows("SELECT * FROM `" + table + "`", nullptr))
      return executor::PackageRead::QueryFailed;
  msi::PMSIHANDLE summary;
  if (msi::MsiGetSummaryInformation(db, "", 0, &summary) != msi::ERROR_SUCCESS) return executor::PackageRead::QueryFailed;
  for (std::uint32_t property : {msi::PID_REVNUMBER, msi::PID_TEMPLATE, msi::PID_WORDCOUNT}) {
    std::uint32_t type = 0;
    int number = 0;
    std::uint64_t time = 0;
    std::string text;
    msi::MsiSummaryInfoGetProperty(summary, property, &type, &number, &time, text);
  }
  return executor::PackageRead::Whole;
}

std::int32_t Recover(const std::string& rootDir) {
  try {
    wyx::win::Root root(rootDir);
    msi::InstallerService service(root.registry(), root.profile(), root.dir());
    return service.RecoverInterruptedCalls();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wyxmsiexec: %s\n", e.what());
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)argv;
  if (argc != 1 || ::fcntl(executor::kChannelFd, F_GETFD) < 0) {
    std::fprintf(stderr, "usage: wyxmsiexec (started by the setup engine's installer run)\n");
    return 2;
  }
  // The parent's death (PR_SET_PDEATHSIG, set before the exec) comes as SIGTERM.
  struct sigaction gone{};
  gone.sa_handler = OnParentDeath;
  sigemptyset(&gone.sa_mask);
  ::sigaction(SIGTERM, &gone, nullptr);
  std::thread([] { Out().SendNotices(); }).detach();
  for (;;) {
    channel::Message m;
    if (g_runGone || channel::ReadMessage(executor::kChannelFd, m) != channel::ReadStatus::Ok) Gone();
    if (m.kind == executor::kCancel) {
      // A cancel for one of the last notices of a call that has ended: nothing is left to stop.
    } else if (m.kind == executor::kEdit) {
      auto q = executor::DecodeEditRequest(m.payload);
      if (!q) return 2;
      Edit(*q);
    } else if (m.kind == executor::kRecover) {
      auto dir = executor::DecodeText(m.payload);
      if (!dir) return 2;
      Send(executor::kResult, executor::EncodeNumber(Recover(*dir)));
    } else if (m.kind == executor::kAssemblies) {
      auto file = executor::DecodeText(m.payload);
      if (!file) return 2;
      executor::AssemblyList list;
      if (auto read = wyx::actions::ReadAssemblyTables(*file)) list = {true, std::move(*read)};
      Send(executor::kAssemblyList, executor::Encode(list));
    } else if (m.kind == executor::kOpenMachine) {
      auto dir = executor::DecodeText(m.payload);
      if (!dir) return 2;
      OpenMachine(*dir);
    } else if (m.kind == executor::kOpenPackage) {
      auto file = executor::DecodeText(m.payload);
      if (!file) return 2;
      OpenPackage(*file);
    } else if (m.kind == executor::kReadPackage) {
      auto file = executor::DecodeText(m.payload);
      if (!file) return 2;
      Send(executor::kResult, executor::EncodeNumber(std::int32_t(ReadPackage(*file))));
    } else if (m.kind == executor::kCall) {
      auto c = executor::DecodeCall(m.payload);
      if (!c) return 2;
      Send(executor::kResult, executor::EncodeNumber(std::int32_t(Call(*c))));
    } else {
      return 2;
    }
  }
}
