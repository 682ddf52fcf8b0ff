// Image lists cut into their images: bitmap files of every depth read to pixels, a strip cut
// into Width x Height cells with its transparent colour, the system's image-list stream with
// its mask, and designer data that lies about its sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dfm.h"
#include "platform/ui/image_list.h"
#include "platform/ui/model.h"

namespace wyx::ui {
namespace {

void Put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A bitmap file of `rgb` (0xRRGGBB, rows from the top) at `bpp` bits a pixel. At 8 bits or less
// the palette is the distinct colours in order of appearance; `top_down` stores a negative height.
std::string Bitmap(int width, int height, const std::vector<std::uint32_t>& rgb, int bpp, bool top_down = false) {
  std::vector<std::uint32_t> palette;
  if (bpp <= 8)
    for (std::uint32_t c : rgb)
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  std::string rows(stride * height, '\0');
  for (int y = 0; y < height; ++y) {
    const std::size_t line = stride * static_cast<std::size_t>(top_down ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = rgb[static_cast<std::size_t>(y) * width + x];
      if (bpp <= 8) {
        const auto index = static_cast<unsigned>(std::find(palette.begin(), palette.end(), c) - palette.begin());
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        rows[line + bit / 8] = static_cast<char>(static_cast<unsigned char>(rows[line + bit / 8]) |
                                                 index << (8 - bpp - bit % 8));
      } else if (bpp == 16) {  // 5-5-5
        const std::uint32_t v = (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F);
        rows[line + 2 * x] = static_cast<char>(v & 0xFF);
        rows[line + 2 * x + 1] = static_cast<char>(v >> 8);
      } else {
        for (int k = 0; k < bpp / 8; ++k)
          rows[line + static_cast<std::size_t>(x) * (bpp / 8) + k] = static_cast<char>(k < 3 ? c >> (8 * k) & 0xFF : 0);
      }
    }
  }
  if (bpp <= 8) palette.resize(std::size_t{1} << bpp);
  const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
  std::string f = "BM";
  Put32(f, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(f, 0);
  Put32(f, offset);
  Put32(f, 40);
  Put32(f, static_cast<std::uint32_t>(width));
  Put32(f, static_cast<std::uint32_t>(top_down ? -height : height));
  Put16(f, 1);
  Put16(f, static_cast<std::uint32_t>(bpp));
  Put32(f, 0);
  Put32(f, static_cast<std::uint32_t>(rows.size()));
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, bpp <= 8 ? static_cast<std::uint32_t>(palette.size()) : 0);
  Put32(f, 0);
  for (std::uint32_t c : palette) Put32(f, c);
  return f + rows;
}

constexpr std::uint32_t kKey = 0xFF00FF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                        kBlack = 0x000000;
constexpr std::uint32_t kOpaque = 0xFF000000;

// Three 2 x 2 images in a 6 x 2 strip: red with a key corner, green, blue with a white pixel.
// The strip's bottom-left pixel is the key.
const std::vector<std::uint32_t> kStrip = {kRed, kRed, kGreen, kGreen, kBlue, kWhite,
                                           kKey, kRed, kGreen, kKey,   kBlue, kBlue};

std::vector<std::uint32_t> Opaque(std::initializer_list<std::uint32_t> rgb) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c : rgb) out.push_back(kOpaque | c);
  return out;
}

TEST(BitmapFiles, EveryDepthGivesTheSamePixelsInEitherRowOrder) {
  for (int bpp : {4, 8, 16, 24, 32})
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (top_down ? " top-down" : " bottom-up"));
      const auto p = DecodeBitmap(Bitmap(6, 2, kStrip, bpp, top_down));
      ASSERT_TRUE(p);
      EXPECT_EQ(p->width, 6);
      EXPECT_EQ(p->height, 2);
      // 16 bits keep five bits a channel: these colours survive whole.
      EXPECT_EQ(p->pixels, Opaque({kRed, kRed, kGreen, kGreen, kBlue, kWhite, kKey, kRed, kGreen, kKey, kBlue, kBlue}));
    }
  // Two colours in one bit, across a byte boundary (nine pixels a row).
  std::vector<std::uint32_t> mono(18, kBlack);
  mono[8] = mono[9] = kWhite;
  const auto p = DecodeBitmap(Bitmap(9, 2, mono, 1));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->At(8, 0), kOpaque | kWhite);
  EXPECT_EQ(p->At(0, 1), kOpaque | kWhite);
  EXPECT_EQ(p->At(7, 0), kOpaque | kBlack);
}

TEST(BitmapFiles, DamagedFilesGiveNothing) {
  const std::string good = Bitmap(6, 2, kStrip, 24);
  std::string wrongDepth = good, hugeWidth = good, compressed = good;
  wrongDepth[28] = 7;
  hugeWidth[21] = 0x7F;
  compressed[30] = 1;  // run-length coding
  for (const std::string& bad : {std::string(), good.substr(0, 40), good.substr(0, good.size() - 1), wrongDepth,
                                 hugeWidth, compressed, std::string("GIF89a") + good})
    EXPECT_FALSE(DecodeBitmap(bad)) << bad.size();
}

TEST(ImageListStrips, AStripIsCutLeftToRightWithItsBottomLeftColourTransparent) {
  const auto images = CutImageList(Bitmap(6, 2, kStrip, 24), 2, 2, true);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].pixels, (std::vector<std::uint32_t>{kOpaque | kRed, kOpaque | kRed, 0, kOpaque | kRed}));
  EXPECT_EQ(images[1].pixels, (std::vector<std::uint32_t>{kOpaque | kGreen, kOpaque | kGreen, kOpaque | kGreen, 0}));
  EXPECT_EQ(images[2].pixels, Opaque({kBlue, kWhite, kBlue, kBlue}));
  // Without Masked every pixel is drawn.
  const auto unmasked = CutImageList(Bitmap(6, 2, kStrip, 24), 2, 2, false);
  ASSERT_EQ(unmasked.size(), 3u);
  EXPECT_EQ(unmasked[0].pixels, Opaque({kRed, kRed, kKey, kRed}));
}

TEST(ImageListStrips, CellsAndTheirOrder) {
  struct Case {
    int width, height;
    std::size_t count;
    std::uint32_t first_of_last;  // the top-left pixel of the last image
  };
  // The strip 6 x 2: cells of 2 x 2 in one row; 3 x 2 in one row; 2 x 1 row after row (the second
  // row's cells after the first's); 4 x 2 leaves a partial cell out; taller than the strip, or no
  // width: none.
  const Case cases[] = {{2, 2, 3, kBlue}, {3, 2, 2, kGreen}, {2, 1, 6, kBlue}, {4, 2, 1, kRed}, {2, 3, 0, 0},
                        {0, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto images = CutImageList(Bitmap(6, 2, kStrip, 8), c.width, c.height, false);
    ASSERT_EQ(images.size(), c.count);
    if (c.count) {
      EXPECT_EQ(images.back().width, c.width);
      EXPECT_EQ(images.back().At(0, 0), kOpaque | c.first_of_last);
    }
  }
}

TEST(ImageListStrips, AStripBehindItsSizeIsReadAndASizeThatLiesIsNot) {
  const std::string bmp = Bitmap(6, 2, kStrip, 24);
  std::string sized;
  Put32(sized, static_cast<std::uint32_t>(bmp.size()));
  EXPECT_EQ(CutImageList(sized + bmp, 2, 2, true).size(), 3u);
  std::string lying;
  Put32(lying, static_cast<std::uint32_t>(bmp.size()) + 1);
  EXPECT_TRUE(CutImageList(lying + bmp, 2, 2, true).empty());
}

// The system's stream: the header, five 2 x 2 images four to a row (an 8 x 4 bitmap, the
// unused cells black), then a one-bit mask whose white pixels are transparent.
std::string Stream(bool with_mask, std::int16_t count = 5) {
  std::vector<std::uint32_t> image(32, kBlack), mask(32, kBlack);
  const std::uint32_t colours[] = {kRed, kGreen, kBlue, kWhite, kKey};
  for (int i = 0; i < 5; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) image[static_cast<std::size_t>((i / 4 * 2 + y) * 8 + i % 4 * 2 + x)] = colours[i];
  mask[1] = kWhite;       // image 0, top right
  mask[8 * 3 + 1] = kWhite;  // image 4, bottom right
  std::string s = "IL";
  Put16(s, 0x101);
  Put16(s, static_cast<std::uint16_t>(count));
  Put16(s, 8);  // room for
  Put16(s, 4);  // grows by
  Put16(s, 2);  // cx
  Put16(s, 2);  // cy
  Put32(s, 0xFFFFFFFF);  // no background colour
  Put16(s, with_mask ? 0x0001 : 0x0000);
  for (int i = 0; i < 4; ++i) Put16(s, 0xFFFF);
  s += Bitmap(8, 4, image, 24);
  if (with_mask) s += Bitmap(8, 4, mask, 1);
  return s;
}

TEST(ImageListStreams, ImagesComeFourToARowWithTheirMask) {
  const auto images = CutImageList(Stream(true), 16, 16, true);  // the stream's own size holds
  ASSERT_EQ(images.size(), 5u);
  EXPECT_EQ(images[0].pixels, (std::vector<std::uint32_t>{kOpaque | kRed, 0, kOpaque | kRed, kOpaque | kRed}));
  EXPECT_EQ(images[3].pixels, Opaque({kWhite, kWhite, kWhite, kWhite}));
  EXPECT_EQ(images[4].pixels, (std::vector<std::uint32_t>{kOpaque | kKey, kOpaque | kKey, kOpaque | kKey, 0}));
  // Without a mask nothing is transparent, whatever the colours.
  const auto bare = CutImageList(Stream(false), 2, 2, true);
  ASSERT_EQ(bare.size(), 5u);
  EXPECT_EQ(bare[4].pixels, Opaque({kKey, kKey, kKey, kKey}));
  // A count beyond the bitmap's cells stops at the last whole cell; a stream cut short gives none.
  EXPECT_EQ(CutImageList(Stream(false, 9), 2, 2, true).size(), 8u);
  EXPECT_TRUE(CutImageList(Stream(true).substr(0, 40), 2, 2, true).empty());
  EXPECT_TRUE(CutImageList(Stream(true, 0), 2, 2, true).empty());
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ImageListComponents, ADesignerFilesImageListIsLoadedAndCut) {
  for (const std::string& data : {Bitmap(6, 2, kStrip, 4), Stream(true)}) {
    Form pool("TImageListPool", std::string(), ClassRegistry::PoolForm());
    const std::string text = "object ImageListPool: TImageListPool\n  object ImageList: TImageList\n    Height = 2\n"
                             "    Width = 2\n    Bitmap = {" + Hex(data) + "}\n  end\nend\n";
    LoadDfm(pool, ParseDfmText(text, "pool.dfm"), "pool.dfm");
    const auto images = ImageListImages(*pool.FindComponent("ImageList"));
    ASSERT_GE(images.size(), 3u);
    EXPECT_EQ(images[0].At(1, 0) & kOpaque, images.size() == 3 ? kOpaque : 0u) << "the strip's or the mask's";
    EXPECT_EQ(images[2].At(0, 0), kOpaque | kBlue);
  }
  Form empty("TImageListPool", std::string(), ClassRegistry::PoolForm());
  LoadDfm(empty, ParseDfmText("object ImageListPool: TImageListPool\n  object ImageList: TImageList\n  end\nend\n", "p.dfm"),
          "p.dfm");
  EXPECT_TRUE(ImageListImages(*empty.FindComponent("ImageList")).empty());
}

}  // namespace
}  // namespace wyx::ui
