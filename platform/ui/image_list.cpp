// Image lists cut into their images: bitmap files read to pixels, the system's image-list
// stream and the plain bitmap strip of designer data; the journal of the pictures tree nodes show.
#include "platform/ui/image_list.h"

#include "platform/ui/journal.h"

#include <cstdlib>
#include <string>

namespace wyx::ui {

namespace {

// Reads little-endian; the caller must ensure at + 1 is inside d.
std::uint32_t U16(std::string_view d, std::size_t at) {
  return static_cast<unsigned char>(d[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8;
}
std::uint32_t U32(std::string_view d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }

// A channel of a bit-field pixel scaled to 8 bits.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  const std::uint32_t max = mask >> shift;
  // For mask 0x7C00, shift is 10 and max is 31. A field of 31 scales to 255 and 16 scales to 131
  // (16 * 255 / 31, truncated).
  return ((value & mask) >> shift) * 255 / max;
}

// The length of the bitmap file at the start of `d` from its headers; 0 when it is none.
std::size_t BitmapLength(std::string_view d) {
  // Fifty-four bytes cover the file and info header fields read here and in DecodeBitmap.
  if (d.size() < 54 || d.substr(0, 2) != "BM") return 0;
  const std::uint32_t offset = U32(d, 10), width = U32(d, 18), bpp = U16(d, 28);
  const std::int32_t height = static_cast<std::int32_t>(U32(d, 22));
  // The limits keep width, height and bits a pixel small enough for the length arithmetic below; a
  // negative height stands for top-down row order.
  if (width == 0 || width > 32767 || height == 0 || height < -32767 || height > 32767 || bpp == 0 || bpp > 32) return 0;
  // Rows are padded to whole 32-bit words: width 10 at 24 bits is 30 bytes, giving (240 + 31) / 32
  // * 4 = 32.
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  return offset + stride * static_cast<std::size_t>(std::abs(height));
}

// Does no bounds checks; callers first make sure the rectangle lies inside the source.
Picture Cell(const Picture& from, int left, int top, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(from.At(left + x, top + y));
  return p;
}

// The system's image-list stream: its header, the images four to a row, the mask bitmap.
std::vector<Picture> CutStream(std::string_view d) {
  constexpr std::size_t kHeader = 28;
  if (d.size() < kHeader) return {};
  // Fields are read as signed 16-bit, so a large value turns negative and is rejected below.
  const int count = static_cast<std::int16_t>(U16(d, 4)), cx = static_cast<std::int16_t>(U16(d, 10)),
            cy = static_cast<std::int16_t>(U16(d, 12));
  const bool hasMask = U16(d, 18) & 1;
  if (count <= 0 || cx <= 0 || cy <= 0) return {};
  d.remove_prefix(kHeader);
  const std::size_t imageLength = BitmapLength(d);
  // The image bitmap must fit completely; the mask bitmap, if any, starts right after it.
  if (!imageLength || imageLength > d.size()) return {};
  std::optional<Picture> image = DecodeBitmap(d.substr(0, imageLength)), mask;
  if (!image) return {};
  if (hasMask) mask = DecodeBitmap(d.substr(imageLength));
  std::vector<Picture> out;
  for (int i = 0; i < count; ++i) {
    // Four cells to a row: with 16x16 cells, image 5 sits at left 16, top 16.
    const int left = i % 4 * cx, top = i / 4 * cy;
    // Stops at the first cell outside the bitmap, so fewer images than count may come back.
    if (left + cx > image->width || top + cy > image->height) break;
    Picture p = Cell(*image, left, top, cx, cy);
    // A mask is applied only where the cell fits inside it; any non-black mask pixel clears the
    // image pixel to 0, which is transparent.
    if (mask && left + cx <= mask->width && top + cy <= mask->height)
      for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
          if ((mask->At(left + x, top + y) & 0xFFFFFF) != 0) p.pixels[static_cast<std::size_t>(y) * cx + x] = 0;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

std::optional<Picture> DecodeBitmap(std::string_view d) {
  const std::size_t length = BitmapLength(d);
  if (!length || length > d.size()) return std::nullopt;
  const std::uint32_t offset = U32(d, 10), header = U32(d, 14), width = U32(d, 18), bpp = U16(d, 28),
                      compression = U32(d, 30);
  const std::int32_t height = static_cast<std::int32_t>(U32(d, 22));
  // The header must be at least 40 bytes, and it must end before the pixel data.
  if (header < 40 || 14 + header > offset) return std::nullopt;
  // Accepts only uncompressed data, or bit fields at 16 or 32 bits.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  // Bit fields follow a 40-byte header; the larger headers hold them inside.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  // The defaults are 5-5-5 for 16 bits and 8-8-8 for 32 bits.
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == 3) {
    // With bit fields, the three masks follow the 40-byte header at offset 54.
    if (54 + 12 > d.size()) return std::nullopt;
    for (int i = 0; i < 3; ++i) masks[i] = U32(d, 54 + 4 * i);
  }
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    std::uint32_t colours = U32(d, 46);
    // A zero or oversized colour count means a full palette of 2^bpp entries.
    if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
    const std::size_t at = 14 + header;
    // The palette is cut to what fits between the header and the pixel data.
    if (at + 4 * colours > offset) colours = static_cast<std::uint32_t>((offset - at) / 4);
    // The fourth palette byte is dropped; alpha is set per pixel below.
    for (std::uint32_t i = 0; i < colours; ++i) palette.push_back(U32(d, at + 4 * i) & 0xFFFFFF);
  }
  Picture p;
  p.width = static_cast<int>(width);
  p.height = std::abs(height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  for (int row = 0; row < p.height; ++row) {
    const std::size_t line = offset + stride * static_cast<std::size_t>(row);
    // A positive height stores rows bottom-up, so the first stored row becomes the picture's
    // bottom row.
    const int y = height > 0 ? p.height - 1 - row : row;
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t rgb = 0;
      if (bpp <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        const unsigned byte = static_cast<unsigned char>(d[line + bit / 8]);
        // For 4 bits at x = 3: bit 12 is in byte 1, and the shift is 8 - 4 - 4 = 0, giving the low
        // nibble.
        const unsigned index = byte >> (8 - bpp - bit % 8) & ((1u << bpp) - 1);
        // An index past the palette gives black.
        rgb = index < palette.size() ? palette[index] : 0;
      } else if (bpp == 24) {
        const std::size_t at = line + 3 * static_cast<std::size_t>(x);
        rgb = U16(d, at) | static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16;
      } else {
        const std::uint32_t v = bpp == 16 ? U16(d, line + 2 * static_cast<std::size_t>(x))
                                          : U32(d, line + 4 * static_cast<std::size_t>(x));
        rgb = Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
      }
      // Every decoded pixel is opaque; only the image-list cutting makes pixels transparent.
      p.pixels[static_cast<std::size_t>(y) * p.width + x] = 0xFF000000 | rgb;
    }
  }
  return p;
}

std::vector<Picture> CutImageList(std::string_view data, int width, int height, bool masked) {
  if (data.size() >= 2 && data.substr(0, 2) == "IL") return CutStream(data);
  // A bitmap strip, bare or behind its size.
  if (data.size() >= 4 && data.substr(0, 2) != "BM") {
    const std::uint32_t size = U32(data, 0);
    if (size > data.size() - 4) return {};
    data = data.substr(4, size);
  }
  const std::optional<Picture> strip = DecodeBitmap(data);
  if (!strip || width <= 0 || height <= 0) return {};
  // The bottom-left pixel is taken after decoding, which is always top-down, so it is the last
  // row's first pixel whatever the file's row order.
  const std::uint32_t transparent = strip->At(0, strip->height - 1);
  std::vector<Picture> out;
  // Cuts row by row, left to right, and drops partial cells: a 48x16 strip cut at 16x16 gives
  // three images.
  for (int top = 0; top + height <= strip->height; top += height)
    for (int left = 0; left + width <= strip->width; left += width) {
      Picture p = Cell(*strip, left, top, width, height);
      if (masked)
        for (std::uint32_t& px : p.pixels)
          if (px == transparent) px = 0;
      out.push_back(std::move(p));
    }
  return out;
}

std::vector<Picture> ImageListImages(const Component& list) {
  const std::string* data = list.Binary("Bitmap");
  // A list with no Bitmap data or empty data has no images.
  if (!data || data->empty()) return {};
  return CutImageList(*data, static_cast<int>(list.GetInt("Width")), static_cast<int>(list.GetInt("Height")),
                      list.GetBool("Masked"));
}

void TreePictureJournal::Look(Form& form) {
  for (Component* c : form.Components()) {
    std::vector<TreeNode>& nodes = c->Nodes();
    // Only components that have nodes and an Images property that names a component are looked at.
    const Component* list = nodes.empty() || !c->HasProperty("Images") ? nullptr : ReferencedComponent(*c, "Images");
    if (!list) continue;
    // The image count is taken again on each look, so a node index is judged against the list as
    // it is now.
    const int count = static_cast<int>(ImageListImages(*list).size());
    std::vector<int>& seen = seen_[c];
    // When the node count changes, every entry is reset to -2, which no shown value equals, so all
    // nodes are journaled again.
    if (seen.size() != nodes.size()) seen.assign(nodes.size(), -2);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // An index outside the list shows as -1 and is journaled as an empty field.
      const int shown = nodes[i].image >= 0 && nodes[i].image < count ? nodes[i].image : -1;
      if (seen[i] == shown) continue;
      seen[i] = shown;
      std::string path = nodes[i].text;
      // The path is built by walking up the parents and joining with backslashes; a parent index
      // outside the node list ends the walk.
      for (int p = nodes[i].parent; p >= 0 && static_cast<std::size_t>(p) < nodes.size(); p = nodes[p].parent)
        path = nodes[p].text + "\\" + path;
      Journal::Process().Write("TREENODE", {form.Name(), c->Name(), path, shown < 0 ? "" : std::to_string(shown)});
    }
  }
}

}  // namespace wyx::ui
