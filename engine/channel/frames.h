// Framed messages over a stream socket, every length bounded: the one channel format of the
// engine and the programs it starts (the plug-in host, the installer's executor). It includes
// nothing of the engine, so each of those programs links it alone.
//
// A message is one kind byte, a 32-bit payload length (host byte order: both ends run on one
// machine) and the payload. Payloads are 32-bit integers and texts (a 32-bit length and the
// bytes), read back field by field; a message whose fields do not fill it exactly is damaged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::channel {

// The longest payload of any message (a plug-in's longest result with its fields): a larger
// length is a failure.
inline constexpr std::uint32_t kMaxPayload = (std::uint32_t(64) << 20) + 64;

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

}  // namespace wyx::channel
