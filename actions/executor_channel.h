// What the installer run and its executor process (apps/wyxmsiexec) say to each other over the
// framed channel of engine/channel/frames.h: the package edits, the installer calls with
// their UI messages and answers, and the results. Both sides encode and decode here.
//
//   run -> executor   'E' edits: package file, platform, the edit state, the queued properties,
//                         the translated shortcut triples and ProgId triples
//                     'C' recovery: the machine root whose interrupted calls are undone
//                     'I' installer call (ExecutorCall)
//                     'A' the answer to the last UI message
//                     'X' cancel: the answer to one of the notices was IDCANCEL
//                     'M' assemblies: the package file whose assembly tables are read
//                     'P' package read: the package file read whole (every table's rows and
//                         the summary), for a tool that reads it in its own process after
//   executor -> run   'e' edits done: the edit state after them, and why they failed ("" when
//                         they did not)
//                     'm' the package's assemblies (AssemblyList)
//                     'U' UI message: type, text (cut to kMaxUiText)
//                     'N' notices: UI messages whose answer only a cancel changes (progress
//                         and action data, one or two a file), a count and each as 'U' holds it
//                     'R' the call's result code (the recovery's: the calls undone; the
//                         package read's: a PackageRead)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions/package_edits.h"
#include "engine/exec/run/ports.h"

namespace wyx::actions::executor {

// The executor's channel is descriptor 3, as the plug-in host's.
inline constexpr int kChannelFd = 3;
// The longest message the run reads from the executor; a longer one is damage.
inline constexpr std::uint32_t kMaxReply = 2u << 20;
// The longest UI text the executor passes on; a longer one is cut.
inline constexpr std::size_t kMaxUiText = 1u << 20;

enum : char {
  kEdit = 'E',
  kRecover = 'C',
  kCall = 'I',
  kAnswer = 'A',
  kCancel = 'X',
  kAssemblies = 'M',
  kReadPackage = 'P',
  kOpenMachine = 'O',  // the machine a later call names, opened while the run gets ready; no reply
  kOpenPackage = 'K',  // the package a later edit names, opened while the run gets ready; no reply
  kEdited = 'e',
  kUiMessage = 'U',
  kNotices = 'N',
  kResult = 'R',
  kAssemblyList = 'm',
};

struct EditRequest {
  std::string packageFile;  // host path
  std::string platform;
  PackageEditState state;
  std::vector<std::pair<std::string, std::string>> pending;
  // The translated Shortcut and ProgId texts, each list a flat run of triples.
  std::vector<std::string> shortcuts, progIds;
};

// One installer call with the settings the service gets before it.
struct ExecutorCall {
  bool patch = false;
  std::string rootDir;      // the machine root (host path)
  std::string packagePath;  // Windows path of the package or patch
  std::string properties;
  std::uint32_t logMode = 0;
  std::string logFile;
  std::uint32_t logAttributes = 0;
  std::uint32_t uiLevel = 0;
  std::uint32_t uiFilter = 0;
};

// The assemblies of a package; `read` is false when it could not be opened or a query failed.
struct AssemblyList {
  bool read = false;
  std::vector<exec::PackageAssembly> assemblies;
};

// What the read of a whole package found.
enum class PackageRead : std::int32_t {
  Whole = 0,        // every table and the summary read
  NoDatabase = 1,   // the file does not open as a package database
  QueryFailed = 2,  // it opens, but a table or the summary cannot be read
};

struct UiMessage {
  std::uint32_t type = 0;
  std::string text;
};

std::string Encode(const EditRequest& request);
std::optional<EditRequest> DecodeEditRequest(const std::string& payload);
// The edit state after the edits and why they failed ("" when they did not).
struct EditReply {
  PackageEditState state;
  std::string failure;
};
std::string Encode(const EditReply& reply);
std::optional<EditReply> DecodeEditReply(const std::string& payload);
std::string Encode(const ExecutorCall& call);
std::optional<ExecutorCall> DecodeCall(const std::string& payload);
std::string Encode(const AssemblyList& list);
std::optional<AssemblyList> DecodeAssemblyList(const std::string& payload);
std::string Encode(const UiMessage& message);
std::optional<UiMessage> DecodeUiMessage(const std::string& payload);
// Whether a UI message of this type goes as a notice: its answer matters only as a cancel.
bool IsNotice(std::uint32_t type);
// A batch of notices as it is built, message by message, and read back.
class NoticeBatch {
 public:
  void Add(const UiMessage& message);
  std::size_t Count() const { return count_; }
  std::size_t Size() const { return body_.size(); }
  // The payload of the batch; the batch is empty again afterwards.
  std::string Take();

 private:
  std::string body_;
  std::size_t count_ = 0;
};
std::optional<std::vector<UiMessage>> DecodeNotices(const std::string& payload);
std::string EncodeText(const std::string& text);
std::optional<std::string> DecodeText(const std::string& payload);
std::string EncodeNumber(std::int32_t value);
std::optional<std::int32_t> DecodeNumber(const std::string& payload);

}  // namespace wyx::actions::executor
