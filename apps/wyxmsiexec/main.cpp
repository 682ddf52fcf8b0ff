// wyxmsiexec: the install executor's process. The installer run (wyxmsi.so) starts it for one
// run, as Windows Installer runs its executor in its service: the package edits and the installer
// calls happen here, so a damaged package that crashes the database library, eats the memory or
// hangs ends this process and never the setup. It ends when its channel closes, and with the run.
//
// usage: wyxmsiexec   (channel on descriptor 3; started by the installer run)
//
// WYX_MSI_EXECUTOR_FAULT=KIND@ACTION makes the process fail when the executor starts ACTION, so
// that the run's handling of it can be tried: abort, memory (allocates until the bound stops it),
// hang (sends nothing more), damage (sends a frame longer than the run reads).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "actions/executor_channel.h"
#include "engine/exec/plugin_channel.h"
#include "platform/msi/msi.h"
#include "platform/win/root.h"

namespace {

namespace plugin = wyx::exec::plugin;
namespace executor = wyx::actions::executor;
namespace msi = wyx::msi;

[[noreturn]] void Gone() { std::_Exit(0); }

void Send(char kind, const std::string& payload) {
  // The run is gone: nobody is left to answer, and the call's work is undone by the next one.
  if (!plugin::SendMessage(executor::kChannelFd, kind, payload)) Gone();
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
  if (f.kind == "hang")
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
};

int RelayMessage(void* context, std::uint32_t type, const char* message) {
  auto* relay = static_cast<Relay*>(context);
  const std::string text = message ? message : "";
  if (!relay->fault.kind.empty() && (type & msi::INSTALLMESSAGE_TYPEMASK) == msi::INSTALLMESSAGE_ACTIONSTART &&
      text.find(relay->fault.action) != std::string::npos)
    Commit(relay->fault);
  const std::uint32_t bit = 1u << ((type & msi::INSTALLMESSAGE_TYPEMASK) >> 24);
  if (!(relay->filter & bit)) return 0;
  Send(executor::kUiMessage, executor::Encode(executor::UiMessage{type, text.substr(0, executor::kMaxUiText)}));
  plugin::Message answer;
  if (plugin::ReadMessage(executor::kChannelFd, answer) != plugin::ReadStatus::Ok || answer.kind != executor::kAnswer)
    Gone();
  auto value = executor::DecodeNumber(answer.payload);
  if (!value) Gone();
  return *value;
}

void Edit(const executor::EditRequest& q) {
  wyx::actions::PackageEdits edits;
  edits.state = q.state;
  edits.ReplacePending(q.pending);
  edits.PrepareForRun(q.packageFile, edits.state, q.platform);
  Send(executor::kEdited, executor::Encode(edits.state));
}

std::uint32_t Call(const executor::ExecutorCall& c) {
  try {
    wyx::win::Root root(c.rootDir);
    msi::InstallerService service(root.registry(), root.profile(), root.dir());
    if (!c.logFile.empty()) service.MsiEnableLog(c.logMode, c.logFile, c.logAttributes);
    service.MsiSetInternalUI(c.uiLevel);
    Relay relay{c.uiFilter, ReadFault()};
    std::uint32_t filter = c.uiFilter;
    if (!relay.fault.kind.empty()) filter |= msi::INSTALLLOGMODE_ACTIONSTART;
    if (filter) service.MsiSetExternalUI(&RelayMessage, filter, &relay);
    return c.patch ? service.MsiApplyPatch(c.packagePath, "", 0, c.properties)
                   : service.MsiInstallProduct(c.packagePath, c.properties);
  } catch (const std::exception& e) {
    // The machine root cannot be used (a damaged registry store): nothing was changed.
    std::fprintf(stderr, "wyxmsiexec: %s\n", e.what());
    return msi::ERROR_INSTALL_FAILURE;
  }
}

void EditTexts(const executor::TextEdits& t) {
  std::vector<wyx::actions::ShortcutText> shortcuts;
  for (std::size_t i = 0; i + 2 < t.shortcuts.size(); i += 3)
    shortcuts.push_back({t.shortcuts[i], t.shortcuts[i + 1], t.shortcuts[i + 2]});
  std::vector<wyx::actions::ProgIdText> progIds;
  for (std::size_t i = 0; i + 2 < t.progIds.size(); i += 3)
    progIds.push_back({t.progIds[i], t.progIds[i + 1], t.progIds[i + 2]});
  if (!shortcuts.empty()) wyx::actions::UpdateShortcutTable(t.packageFile, shortcuts);
  if (!progIds.empty()) wyx::actions::UpdateProgIdTable(t.packageFile, progIds);
  Send(executor::kResult, executor::EncodeNumber(0));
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
  for (;;) {
    plugin::Message m;
    if (plugin::ReadMessage(executor::kChannelFd, m) != plugin::ReadStatus::Ok) Gone();
    if (m.kind == executor::kEdit) {
      auto q = executor::DecodeEditRequest(m.payload);
      if (!q) return 2;
      Edit(*q);
    } else if (m.kind == executor::kTexts) {
      auto t = executor::DecodeTextEdits(m.payload);
      if (!t) return 2;
      EditTexts(*t);
    } else if (m.kind == executor::kRecover) {
      auto dir = executor::DecodeText(m.payload);
      if (!dir) return 2;
      Send(executor::kResult, executor::EncodeNumber(Recover(*dir)));
    } else if (m.kind == executor::kCall) {
      auto c = executor::DecodeCall(m.payload);
      if (!c) return 2;
      Send(executor::kResult, executor::EncodeNumber(std::int32_t(Call(*c))));
    } else {
      return 2;
    }
  }
}
