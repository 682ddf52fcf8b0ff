// The framed messages of the engine's channels.
#include "engine/channel/frames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wyx::channel {

namespace {

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a vanished peer an error
// return instead of a SIGPIPE that would end this process.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 also counts as failure, so the loop cannot spin forever on a socket that
    // accepts nothing.
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Reads exactly `size` bytes: their count, less only at the peer's end or on an error.
std::size_t ReadAll(int fd, char* data, std::size_t size) {
  // Stops early at the peer's end (read gives 0) or on an error other than EINTR. The caller tells
  // these cases apart only by the returned count.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

}  // namespace

// Copies the value's four bytes in host order. On a little-endian host, 1 becomes 01 00 00 00.
PayloadWriter& PayloadWriter::Int32(std::int32_t value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes_.append(raw, sizeof raw);
  return *this;
}

PayloadWriter& PayloadWriter::Text(std::string_view text) {
  // The length prefix comes first, so a 10-byte text adds 14 bytes to the payload.
  Int32(std::int32_t(text.size()));
  bytes_.append(text);
  return *this;
}

bool PayloadReader::Int32(std::int32_t& value) {
  if (rest_.size() < sizeof value) return false;
  std::memcpy(&value, rest_.data(), sizeof value);
  rest_.remove_prefix(sizeof value);
  return true;
}

bool PayloadReader::Text(std::string& text) {
  std::int32_t size = 0;
  // Rejects a negative length or one longer than the bytes left. For example, a remaining "05 00
  // 00 00" followed by nothing fails.
  if (!Int32(size) || size < 0 || std::size_t(size) > rest_.size()) return false;
  text.assign(rest_.substr(0, std::size_t(size)));
  rest_.remove_prefix(std::size_t(size));
  return true;
}

bool SendMessage(int fd, char kind, std::string_view payload) {
  // This is checked before anything is written, so an oversized payload never leaves a partial
  // frame on the socket.
  if (payload.size() > kMaxPayload) return false;
  char header[1 + sizeof(std::uint32_t)];
  header[0] = kind;
  const std::uint32_t size = std::uint32_t(payload.size());
  std::memcpy(header + 1, &size, sizeof size);
  return WriteAll(fd, header, sizeof header) && WriteAll(fd, payload.data(), payload.size());
}

ReadStatus ReadMessage(int fd, Message& message, std::uint32_t limit) {
  char header[1 + sizeof(std::uint32_t)];
  const std::size_t got = ReadAll(fd, header, sizeof header);
  // Getting no header byte at all means Closed; any count from 1 to 4 means a frame cut short.
  if (got == 0) return ReadStatus::Closed;
  if (got < sizeof header) return ReadStatus::Damaged;
  std::uint32_t size = 0;
  std::memcpy(&size, header + 1, sizeof size);
  // Both bounds are checked before the resize, so a corrupt length such as 0x40000000 gives
  // Damaged instead of a gigabyte allocation.
  if (size > limit || size > kMaxPayload) return ReadStatus::Damaged;
  message.kind = header[0];
  message.payload.resize(size);
  // The payload is read in place after the resize; on Damaged, `message` keeps the new kind and a
  // partly filled payload.
  if (ReadAll(fd, message.payload.data(), size) < size) return ReadStatus::Damaged;
  return ReadStatus::Ok;
}

}  // namespace wyx::channel
