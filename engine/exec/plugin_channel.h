// The channel between the engine and its plug-in host (apps/wyxplug): framed messages over a
// stream socket, every length bounded, shared by both sides. It includes nothing of the engine,
// so the host builds it alone; the installer's executor process speaks the same frames.
//
// A message is one kind byte, a 32-bit payload length (host byte order: both ends run on one
// machine) and the payload. Payloads are 32-bit integers and texts (a 32-bit length and the
// bytes), read back field by field; a message whose fields do not fill it exactly is damaged.
//
//   engine -> host   'Q' request: window id, library path, variables, stored state
//                    'S' stop: the user cancelled; the progress callback answers 0 from now on
//   host -> engine   'P' progress: percent, text
//                    'R' result: the first call's answer, the result text (empty unless the
//                        answer was a length within the bound)
//                    'E' failure before the first call: why (no library, no export)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::exec::plugin {

// The longest result text, and so the longest text of any message: a larger length is a failure.
inline constexpr std::int32_t kMaxResultLength = 64 << 20;
// The longest payload of a message: a result of the longest text with its fields.
inline constexpr std::uint32_t kMaxPayload = std::uint32_t(kMaxResultLength) + 64;
// The longest progress text the host passes on; a longer one is cut.
inline constexpr std::size_t kMaxProgressText = 64 << 10;

// The host's descriptors: the channel and the run's shared data cell (a 4-byte memory file).
inline constexpr int kChannelFd = 3;
inline constexpr int kDataCellFd = 4;

enum : char { kRequest = 'Q', kStop = 'S', kProgress = 'P', kResult = 'R', kFailure = 'E' };

struct Message {
  char kind = 0;
  std::string payload;
};

// Builds a payload field by field.
class PayloadWriter {
 public:
  PayloadWriter& Int32(std::int32_t value);
  PayloadWriter& Text(std::string_view text);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads a payload back; each read fails (false) past the payload's end.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view payload) : rest_(payload) {}
  bool Int32(std::int32_t& value);
  bool Text(std::string& text);
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Sends one whole message (never raising SIGPIPE); false when the peer is gone or the payload
// passes kMaxPayload.
bool SendMessage(int fd, char kind, std::string_view payload);

enum class ReadStatus { Ok, Closed, Damaged };
// Reads one whole message: Closed at the peer's end before a message began, Damaged for a
// message cut short, a length past `limit` (at most kMaxPayload) or a read error.
ReadStatus ReadMessage(int fd, Message& message, std::uint32_t limit = kMaxPayload);

}  // namespace wyx::exec::plugin
