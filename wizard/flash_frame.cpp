// The Flash movie panel: the movie header's frame size, and loading that always fails for
// want of a Flash control (the panel shows the translated failure text and nothing else).
#include "wizard/flash_frame.h"

#include <cstdint>
#include <fstream>

namespace wyx::wizard {

namespace {

// The unsigned number of `count` bits from bit `first` (bit 0: the top bit of the first byte).
std::uint64_t Bits(std::string_view bytes, int first, int count) {
  std::uint64_t v = 0;
  for (int i = first; i < first + count; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i / 8)]);
    v = (v << 1) | ((byte >> (7 - i % 8)) & 1u);
  }
  return v;
}

}  // namespace

std::optional<FlashFrameSize> ReadFlashFrameSize(std::string_view header) {
  if (header.size() < 17) return std::nullopt;
  const int n = static_cast<int>(Bits(header, 0, 5));
  // The last bit read is 4N + 4 <= 128: 17 bytes always hold it.
  FlashFrameSize size;
  size.width = static_cast<int>(Bits(header, n + 4, n + 1) / 20);
  size.height = static_cast<int>(Bits(header, 3 * n + 4, n + 1) / 20);
  return size;
}

std::optional<FlashFrameSize> FlashFrameSizeOfFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::string bytes(25, '\0');
  if (!in.read(bytes.data(), 25)) return std::nullopt;
  return ReadFlashFrameSize(std::string_view(bytes).substr(8));
}

void LoadMovie(ui::Component& panel, const std::string& movie, const std::string& failure_text) {
  panel.SetProperty("Movie", movie);
  panel.SetProperty("Caption", failure_text);
}

void Play(ui::Component&) {}

void StopMovie(ui::Component&) {}

}  // namespace wyx::wizard
