// The wizard's own small forms carry their pictures: every image of the start-up, language and
// retry forms holds a bitmap of the control's size that a picture reader takes, with the sign
// drawn on the form's face colour.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/dfm.h"
#include "platform/ui/fake_services.h"
#include "wizard/form_pictures.h"
#include "wizard/language_form.h"
#include "wizard/retry_forms.h"
#include "wizard/startup_forms.h"

namespace wyx::wizard {
namespace {

// The picture of `image` as a picture reader sees it; null when it has none or it is unreadable.
QImage PictureOf(const ui::Component& image) {
  const std::string* data = image.Binary("Picture.Data");
  if (!data) return {};
  auto picture = ui::DecodePictureData(*data, true);
  if (!picture || picture->format != "bmp") return {};
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(picture->bytes.data()), static_cast<int>(picture->bytes.size()), "BMP");
  return img;
}

void ExpectSign(const ui::Form& form, const char* name, QRgb face) {
  SCOPED_TRACE(form.ClassName() + "." + name);
  const ui::Component& image = *form.FindComponent(name);
  const QImage img = PictureOf(image);
  ASSERT_FALSE(img.isNull()) << "no readable picture";
  EXPECT_EQ(img.width(), image.GetInt("Width"));
  EXPECT_EQ(img.height(), image.GetInt("Height"));
  EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, face) << "the corners show the form's face";
  EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) & 0xFFFFFF, face);
  // The disc around the "i" is blue, the "i" white.
  const QColor disc = img.pixelColor(img.width() / 4, img.height() / 2);
  EXPECT_GT(disc.blue(), disc.red() + 40) << "the disc is drawn";
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() * 3 / 5), QColor(Qt::white)) << "the stem of the i";
}

TEST(FormPictures, LanguageAndRetryFormsCarryTheirSigns) {
  const auto language = CreateLanguageForm(6, 1);
  ExpectSign(*language, "Image1", kFaceColor);
  ExpectSign(*language, "Image2", kFaceColor);
  for (const char* form : {"TwyxProxyEx", "TwyxProxy", "TwyxExtract"}) {
    const auto retry = CreateRetryForm(form);
    ExpectSign(*retry, "Image1", 0xFFFFFF);
    ExpectSign(*retry, "Image2", 0xFFFFFF);
  }
}

TEST(FormPictures, ThePreparingFormCarriesBothIcons) {
  ui::FakeServices fakes;
  StartupFormSet forms(5, 0, fakes.AsServices());
  forms.Show("");
  ExpectSign(*forms.Preparing(), "Image1", kFaceColor);
  ExpectSign(*forms.Preparing(), "Image2", kFaceColor);
  forms.Close();
}

TEST(FormPictures, TheClassicSignIsDrawnWithoutSmoothing) {
  // The older systems' look: only the face, the flat blue and white.
  const std::string data = InformationPicture(32, PictureStyle::Classic, kFaceColor);
  auto picture = ui::DecodePictureData(data, true);
  ASSERT_TRUE(picture);
  QImage img;
  ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(picture->bytes.data()), static_cast<int>(picture->bytes.size()), "BMP"));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(p == kFaceColor || p == 0x000080 || p == 0xFFFFFF) << x << "," << y << " " << std::hex << p;
    }
}

}  // namespace
}  // namespace wyx::wizard
