// The pictures of the wizard's own forms: the information sign, a blue disc with a white "i",
// drawn with four-by-four subsamples per pixel in the modern style and without smoothing in the
// classic one; the feature tree's drive, cross and menu-arrow pictures.
#include "wizard/form_pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wyx::wizard {

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb FromHex(std::uint32_t c) {
  return {static_cast<double>(c >> 16 & 0xFF), static_cast<double>(c >> 8 & 0xFF), static_cast<double>(c & 0xFF)};
}

// The sign's colour at (x, y) in a unit square (0..1), or nothing outside the disc.
bool SignAt(double x, double y, PictureStyle style, Rgb& out) {
  const double dx = x - 0.5, dy = y - 0.5, d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.47) return false;
  const Rgb white{255, 255, 255};
  // The "i": a dot above a stem.
  const double ix = x - 0.5, dot = std::sqrt(ix * ix + (y - 0.28) * (y - 0.28));
  if (dot < 0.075 || (std::abs(ix) < 0.065 && y > 0.41 && y < 0.78)) {
    out = white;
    return true;
  }
  if (style == PictureStyle::Classic) {
    out = {0, 0, 128};
    return true;
  }
  // Lighter towards the upper left, with a thin darker rim.
  const Rgb light{96, 160, 240}, dark{16, 72, 176};
  out = Mix(light, dark, std::clamp((x + y) * 0.6, 0.0, 1.0));
  if (d > 0.43) out = Mix(out, Rgb{8, 48, 128}, 0.6);
  return true;
}

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void Put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
}

// A 24-bit bitmap file of `pixels` (0xRRGGBB, rows from the top).
std::string BitmapFile(int width, int height, const std::vector<std::uint32_t>& pixels) {
  // Stored bottom-up, blue first, each row padded to four bytes.
  const auto stride = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
  // Written in place: the pool form draws its strip on every start.
  std::string rows(static_cast<std::size_t>(stride) * static_cast<std::uint32_t>(height), '\0');
  char* out = rows.data();
  for (int row = height - 1; row >= 0; --row, out += stride) {
    const std::uint32_t* line = pixels.data() + static_cast<std::size_t>(row) * width;
    for (int col = 0; col < width; ++col) {
      out[3 * col] = static_cast<char>(line[col] & 0xFF);
      out[3 * col + 1] = static_cast<char>(line[col] >> 8 & 0xFF);
      out[3 * col + 2] = static_cast<char>(line[col] >> 16 & 0xFF);
    }
  }
  std::string bmp = "BM";
  Put32(bmp, 14 + 40 + static_cast<std::uint32_t>(rows.size()));
  Put32(bmp, 0);
  Put32(bmp, 14 + 40);
  Put32(bmp, 40);
  Put32(bmp, static_cast<std::uint32_t>(width));
  Put32(bmp, static_cast<std::uint32_t>(height));
  Put16(bmp, 1);
  Put16(bmp, 24);
  Put32(bmp, 0);  // no compression
  Put32(bmp, static_cast<std::uint32_t>(rows.size()));
  Put32(bmp, 3780);  // 96 dots per inch
  Put32(bmp, 3780);
  Put32(bmp, 0);
  Put32(bmp, 0);
  return bmp + rows;
}

// One 32 x 16 cell of the feature strip.
struct Cell {
  std::vector<std::uint32_t>& pixels;
  int left, stride;
  void Put(int x, int y, std::uint32_t c) {
    if (x >= 0 && x < 32 && y >= 0 && y < 16) pixels[static_cast<std::size_t>(y) * stride + left + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  // A hard drive seen from the front, its top-left corner at (x, y): 14 x 7.
  void Drive(int x, int y) {
    Fill(x, y, x + 13, y + 6, 0x404040);
    Fill(x + 1, y + 1, x + 12, y + 2, 0xE8E8E8);
    Fill(x + 1, y + 3, x + 12, y + 5, 0xB8B8B8);
    Fill(x + 10, y + 4, x + 11, y + 4, 0x00C000);
  }
  void Cross() {
    for (int i = 0; i < 10; ++i)
      for (int t = 0; t < 2; ++t) {
        Put(3 + i + t, 3 + i, 0xD00000);
        Put(12 - i + t, 3 + i, 0xD00000);
      }
  }
  // The arrow that says a menu opens from the picture.
  void Arrow() {
    Fill(19, 7, 23, 7, 0x000000);
    Fill(20, 8, 22, 8, 0x000000);
    Put(21, 9, 0x000000);
  }
};

}  // namespace

std::string FeaturePictureStrip() {
  constexpr int kCells = 6, kWidth = 32 * kCells, kHeight = 16;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, kFeatureStripKey);
  auto cell = [&](int i) { return Cell{pixels, 32 * i, kWidth}; };
  Cell notInstalled = cell(0), installed = cell(1), unavailable = cell(2), neither = cell(3), local = cell(4),
       entire = cell(5);
  notInstalled.Drive(1, 6);
  notInstalled.Cross();
  notInstalled.Arrow();
  installed.Drive(1, 6);
  installed.Arrow();
  unavailable.Cross();
  neither.Drive(3, 3);
  neither.Drive(1, 7);
  neither.Cross();
  local.Drive(1, 6);
  entire.Drive(3, 3);
  entire.Drive(1, 7);
  return BitmapFile(kWidth, kHeight, pixels);
}

std::string InformationPicture(int size, PictureStyle style, std::uint32_t background) {
  size = std::clamp(size, 8, 256);
  const int samples = style == PictureStyle::Modern ? 4 : 1;
  const Rgb back = FromHex(background);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(size) * size);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          Rgb c = back;
          SignAt((col + (sx + 0.5) / samples) / size, (row + (sy + 0.5) / samples) / size, style, c);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      const double n = samples * samples;
      auto channel = [&](double v) { return static_cast<std::uint32_t>(std::lround(v / n)); };
      pixels.push_back(channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b));
    }
  }
  const std::string bmp = BitmapFile(size, size, pixels);
  std::string data("\x07TBitmap");
  Put32(data, static_cast<std::uint32_t>(bmp.size()));
  return data + bmp;
}

}  // namespace wyx::wizard
