// The small pictures the wizard's own forms carry (the start-up, language and retry forms):
// an information sign drawn when the form is made, as Picture.Data of a TImage (the graphic's
// class name, then a bitmap's size before its file), so every backend shows it.
#pragma once

#include <cstdint>
#include <string>

namespace wyx::wizard {

// The dialog face colour (clBtnFace) the forms without a colour of their own are painted in.
inline constexpr std::uint32_t kFaceColor = 0xF0F0F0;

// How the sign is drawn: the rounded, shaded look of Windows XP and later, or the flat look
// of the older systems.
enum class PictureStyle { Modern, Classic };

// An information sign `size` pixels square on the background colour `background` (0xRRGGBB),
// as TImage Picture.Data holding a 24-bit bitmap.
std::string InformationPicture(int size, PictureStyle style, std::uint32_t background);

// The feature tree's pictures, one bitmap strip (a bitmap file) of six images 32 x 16 on the
// transparent colour kFeatureStripKey, in the order the tree and the feature menu name them:
// 0 not installed, 1 installed (both with the arrow of the menu behind them), 2 unavailable,
// 3 neither it nor its sub-features, 4 installed on the local drive, 5 with its sub-features.
inline constexpr std::uint32_t kFeatureStripKey = 0xFF00FF;
std::string FeaturePictureStrip();

}  // namespace wyx::wizard
