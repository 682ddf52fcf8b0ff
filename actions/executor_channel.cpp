// The messages of the installer run and its executor process, field by field.
#include "actions/executor_channel.h"

#include "engine/channel/frames.h"
#include "platform/msi/msi.h"

namespace wyx::actions::executor {

namespace {

using channel::PayloadReader;
using channel::PayloadWriter;

// Writes the two flags as 32-bit numbers (false as 0, true as 1), then the three texts; ReadState
// must read them back in exactly this order.
void WriteState(PayloadWriter& w, const PackageEditState& s) {
  w.Int32(s.NewInstanceMode).Int32(s.ComponentIdsRenewed).Text(s.ProductCode).Text(s.RevisionCode).Text(s.InstancePackagePath);
}

// Reads in WriteState's order, and any nonzero flag comes back as true; on a short payload it
// returns false with `s` partly filled, and every caller then drops the whole message.
bool ReadState(PayloadReader& r, PackageEditState& s) {
  std::int32_t mode = 0, renewed = 0;
  if (!r.Int32(mode) || !r.Int32(renewed) || !r.Text(s.ProductCode) || !r.Text(s.RevisionCode) ||
      !r.Text(s.InstancePackagePath))
    return false;
  s.NewInstanceMode = mode != 0;
  s.ComponentIdsRenewed = renewed != 0;
  return true;
}

// Encode casts each unsigned field to int32 and this casts it back bit for bit: 3000000000 goes
// out as -1294967296 and returns as 3000000000.
bool ReadUnsigned(PayloadReader& r, std::uint32_t& value) {
  std::int32_t v = 0;
  if (!r.Int32(v)) return false;
  value = std::uint32_t(v);
  return true;
}

// The count comes first and then each text, so an empty list is only a count of 0.
void WriteList(PayloadWriter& w, const std::vector<std::string>& items) {
  w.Int32(std::int32_t(items.size()));
  for (const auto& item : items) w.Text(item);
}

// Appends to `items` rather than replacing it, so callers pass an empty vector; a negative count
// is refused, and a count larger than the texts present fails once Text runs out.
bool ReadList(PayloadReader& r, std::vector<std::string>& items) {
  std::int32_t count = 0;
  if (!r.Int32(count) || count < 0) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::string item;
    if (!r.Text(item)) return false;
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

// Order on the wire: package file, platform, state, the pending pairs as a count with name then
// value for each, then the shortcut and ProgId lists; DecodeEditRequest reads the same order.
std::string Encode(const EditRequest& q) {
  PayloadWriter w;
  w.Text(q.packageFile).Text(q.platform);
  WriteState(w, q.state);
  w.Int32(std::int32_t(q.pending.size()));
  for (const auto& [name, value] : q.pending) w.Text(name).Text(value);
  WriteList(w, q.shortcuts);
  WriteList(w, q.progIds);
  return w.Bytes();
}

// The AtEnd check refuses bytes left over after the last list, so a payload laid out differently
// is not taken as a request.
std::optional<EditRequest> DecodeEditRequest(const std::string& payload) {
  PayloadReader r(payload);
  EditRequest q;
  std::int32_t count = 0;
  if (!r.Text(q.packageFile) || !r.Text(q.platform) || !ReadState(r, q.state) || !r.Int32(count) || count < 0)
    return std::nullopt;
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!r.Text(name) || !r.Text(value)) return std::nullopt;
    q.pending.emplace_back(std::move(name), std::move(value));
  }
  if (!ReadList(r, q.shortcuts) || !ReadList(r, q.progIds) || !r.AtEnd()) return std::nullopt;
  return q;
}

// The failure text follows the state; an empty text is what marks the edits as done.
std::string Encode(const EditReply& reply) {
  PayloadWriter w;
  WriteState(w, reply.state);
  w.Text(reply.failure);
  return w.Bytes();
}

std::optional<EditReply> DecodeEditReply(const std::string& payload) {
  PayloadReader r(payload);
  EditReply reply;
  if (!ReadState(r, reply.state) || !r.Text(reply.failure) || !r.AtEnd()) return std::nullopt;
  return reply;
}

// `patch` goes out as 0 or 1, and the unsigned settings go out cast to int32 for ReadUnsigned to
// restore.
std::string Encode(const ExecutorCall& c) {
  return PayloadWriter()
      .Int32(c.patch)
      .Text(c.rootDir)
      .Text(c.packagePath)
      .Text(c.properties)
      .Int32(std::int32_t(c.logMode))
      .Text(c.logFile)
      .Int32(std::int32_t(c.logAttributes))
      .Int32(std::int32_t(c.uiLevel))
      .Int32(std::int32_t(c.uiFilter))
      .Bytes();
}

// Any nonzero patch number reads as true, as ReadState does with its flags.
std::optional<ExecutorCall> DecodeCall(const std::string& payload) {
  PayloadReader r(payload);
  ExecutorCall c;
  std::int32_t patch = 0;
  if (!r.Int32(patch) || !r.Text(c.rootDir) || !r.Text(c.packagePath) || !r.Text(c.properties) ||
      !ReadUnsigned(r, c.logMode) || !r.Text(c.logFile) || !ReadUnsigned(r, c.logAttributes) ||
      !ReadUnsigned(r, c.uiLevel) || !ReadUnsigned(r, c.uiFilter) || !r.AtEnd())
    return std::nullopt;
  c.patch = patch != 0;
  return c;
}

// The flag is written as 0 or 1, then the count; each assembly carries its names and versions as
// two separately counted lists.
std::string Encode(const AssemblyList& list) {
  PayloadWriter w;
  w.Int32(list.read).Int32(std::int32_t(list.assemblies.size()));
  for (const exec::PackageAssembly& a : list.assemblies) {
    w.Text(a.component);
    WriteList(w, a.names);
    WriteList(w, a.versions);
  }
  return w.Bytes();
}

// Assemblies are read one by one into `list`, and bytes after the last one make the whole list
// damaged.
std::optional<AssemblyList> DecodeAssemblyList(const std::string& payload) {
  PayloadReader r(payload);
  AssemblyList list;
  std::int32_t read = 0, count = 0;
  if (!r.Int32(read) || !r.Int32(count) || count < 0) return std::nullopt;
  list.read = read != 0;
  for (std::int32_t i = 0; i < count; ++i) {
    exec::PackageAssembly a;
    if (!r.Text(a.component) || !ReadList(r, a.names) || !ReadList(r, a.versions)) return std::nullopt;
    list.assemblies.push_back(std::move(a));
  }
  if (!r.AtEnd()) return std::nullopt;
  return list;
}

std::string Encode(const UiMessage& m) {
  return PayloadWriter().Int32(std::int32_t(m.type)).Text(m.text).Bytes();
}

std::optional<UiMessage> DecodeUiMessage(const std::string& payload) {
  PayloadReader r(payload);
  UiMessage m;
  if (!ReadUnsigned(r, m.type) || !r.Text(m.text) || !r.AtEnd()) return std::nullopt;
  return m;
}

bool IsNotice(std::uint32_t type) {
  // An action's start is answered only to go on or to cancel, as progress is: one round trip
  // less for each of the dozens of actions of a call.
  const std::uint32_t kind = type & msi::INSTALLMESSAGE_TYPEMASK;
  // Only the message kind is compared, with the mask clearing the type's other bits, so flags
  // added to a progress type still make it a notice.
  return kind == msi::INSTALLMESSAGE_PROGRESS || kind == msi::INSTALLMESSAGE_ACTIONDATA ||
         kind == msi::INSTALLMESSAGE_ACTIONSTART;
}

// The body is a run of single-message encodings with no count yet; Take puts the count in front.
void NoticeBatch::Add(const UiMessage& m) {
  body_ += Encode(m);
  ++count_;
}

// After two Adds the payload is the count 2 followed by both messages; clearing both fields lets
// the next batch start empty.
std::string NoticeBatch::Take() {
  std::string payload = PayloadWriter().Int32(std::int32_t(count_)).Bytes() + body_;
  body_.clear();
  count_ = 0;
  return payload;
}

std::optional<std::vector<UiMessage>> DecodeNotices(const std::string& payload) {
  PayloadReader r(payload);
  std::uint32_t count = 0;
  // Each message takes at least its two 4-byte fields: a count past that is damage.
  if (!ReadUnsigned(r, count) || count > payload.size() / 8) return std::nullopt;
  // The check above caps this allocation: a 40-byte payload allows at most 5 messages, and a
  // negative count read as unsigned is far past any cap.
  std::vector<UiMessage> messages(count);
  for (UiMessage& m : messages)
    if (!ReadUnsigned(r, m.type) || !r.Text(m.text)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return messages;
}

std::string EncodeText(const std::string& text) { return PayloadWriter().Text(text).Bytes(); }

// Trailing bytes after the text make the payload damaged, as with every decoder here.
std::optional<std::string> DecodeText(const std::string& payload) {
  PayloadReader r(payload);
  std::string text;
  if (!r.Text(text) || !r.AtEnd()) return std::nullopt;
  return text;
}

std::string EncodeNumber(std::int32_t value) { return PayloadWriter().Int32(value).Bytes(); }

// A result is exactly one number; anything before or after it is refused.
std::optional<std::int32_t> DecodeNumber(const std::string& payload) {
  PayloadReader r(payload);
  std::int32_t v = 0;
  if (!r.Int32(v) || !r.AtEnd()) return std::nullopt;
  return v;
}

}  // namespace wyx::actions::executor
