// Fitting a one-line text into its label by shrinking the font, then narrowing the glyphs.
#include "statement/ui/fit_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace vtm::ui {
namespace {
// This is the smallest pixel size the font is shrunk to. Beyond it, FittedScale narrows the glyphs
// instead.
constexpr int kSmallestPixels = 7;

int PixelSize(const QFont& f) {
  if (f.pixelSize() > 0) return f.pixelSize();
  // Point size is converted at 96 DPI, so 10 pt becomes round(13.33) = 13 px. The result is never
  // below 1.
  return std::max(1, static_cast<int>(std::lround(f.pointSizeF() * 96.0 / 72.0)));
}
}  // namespace

QFont TFitLabel::FittedFont() const {
  QFont f = font();
  const double room = contentsRect().width();
  int px = PixelSize(f);
  f.setPixelSize(px);
  // The font shrinks one pixel at a time until the text fits or the size reaches 7 px.
  while (px > kSmallestPixels && QFontMetricsF(f).horizontalAdvance(text()) > room) {
    --px;
    f.setPixelSize(px);
  }
  return f;
}

double TFitLabel::FittedScale() const {
  const double room = contentsRect().width();
  const double wide = QFontMetricsF(FittedFont()).horizontalAdvance(text());
  // When even the smallest font overflows, room over width gives the scale, for example 80 / 100 =
  // 0.8. Negative room clamps to 0.
  return wide > room && wide > 0 ? std::max(0.0, room) / wide : 1.0;
}

int TFitLabel::FittedWidth() const {
  return static_cast<int>(std::ceil(QFontMetricsF(FittedFont()).horizontalAdvance(text()) * FittedScale()));
}

QSize TFitLabel::sizeHint() const {
  return {std::max(minimumWidth(), 40), QFontMetrics(font()).height() + contentsMargins().top() + contentsMargins().bottom()};
}

QSize TFitLabel::minimumSizeHint() const { return {minimumWidth(), sizeHint().height()}; }

void TFitLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOption opt;
  opt.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
  const QRectF r = contentsRect();
  const QFont f = FittedFont();
  const double scale = FittedScale();
  const double wide = QFontMetricsF(f).horizontalAdvance(text()) * scale;
  double x = r.left();
  // The 1 is added because QRect::right() is left + width − 1.
  if (alignment() & Qt::AlignRight) x = r.right() + 1 - wide;
  else if (alignment() & Qt::AlignHCenter) x = r.left() + (r.width() - wide) / 2;
  p.setFont(f);
  p.setPen(palette().color(foregroundRole()));
  p.translate(x, 0);
  // The painter scales after translating, so the narrowing starts at x. The line width is divided
  // back by the scale into unscaled units.
  p.scale(scale, 1.0);
  const QRectF line(0, r.top(), wide / scale + 1, r.height());
  p.drawText(line, Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask) | Qt::TextSingleLine, text());
}

}  // namespace vtm::ui
