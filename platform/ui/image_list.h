// Image lists: the pictures an image list component holds, cut out of its designer data as the
// class library cuts them, for every backend to show (tree nodes, menu items).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/model.h"

namespace wyx::ui {

// A picture as 0xAARRGGBB pixels, rows from the top; alpha 0 is transparent, else 255.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A bitmap file ("BM"): 1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed (or bit fields), either
// row order. Nothing for another file or one whose sizes lie.
std::optional<Picture> DecodeBitmap(std::string_view file);

// The images of an image list (Width x Height each) from its Bitmap data, which is either
//  - the list as the system's image lists stream it ("IL", a header with the image count and
//    size, the images four to a row in one bitmap, then the mask bitmap when the list has one:
//    a set mask bit is a transparent pixel), or
//  - one bitmap strip (a bitmap file, or one behind its 32-bit size as Glyph.Data holds it),
//    cut left to right, then top to bottom; with Masked the colour of the strip's bottom-left
//    pixel is transparent.
// Empty when the list holds no usable data.
std::vector<Picture> ImageListImages(const Component& list);
std::vector<Picture> CutImageList(std::string_view data, int width, int height, bool masked);

// The TREENODE journal lines of the pictures that tree nodes show (a tree with an image list):
// the node's path from its root and the image's index, empty when the list has no such image.
// Every node of a tree the first time its form is looked at, then the nodes whose picture
// changed. Each backend keeps one, so their journals agree.
class TreePictureJournal {
 public:
  void Look(Form& form);
  void Forget(const Component& c) { seen_.erase(&c); }

 private:
  std::map<const Component*, std::vector<int>> seen_;  // per tree: the picture each node showed
};

}  // namespace wyx::ui
