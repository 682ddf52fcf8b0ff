// Drawing of the pictures: gradients, rounded shapes and simple line glyphs, so that the program
// carries no picture files of anyone else's.
#include "statement/ui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vtm::ui {

// Navy and Accent are the two shared colours: TabPicture, ButtonFace, ExitPicture and both
// backgrounds draw with them, so changing either one recolours every picture that uses it.
QColor Navy() { return QColor(0x1d, 0x3b, 0x6e); }
QColor Accent() { return QColor(0xf0, 0x8a, 0x24); }

namespace {

// The size is set in pixels, not points, so the text keeps the same proportion to the fixed pixel
// sizes of the pictures it is drawn into.
QFont UiFont(int px, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A new QPixmap's contents are undefined, so it is filled transparent first; the corners that the
// rounded shapes leave undrawn then show whatever lies behind the widget.
QPixmap Blank(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  return p;
}

// Each glyph is an outline laid out in fractions of s, half of r's width, around r's centre, so
// one drawing scales from the 14-pixel exit icon to the 36-pixel tile glyph. Heights also use s,
// so r must be square, as every caller's is. The pen is width/9 but at least 2: a 20-wide r gives
// about 2.2, and a 14-wide r gives 1.56, raised to 2. The save and restore calls leave the
// caller's pen, brush and font unchanged.
void DrawGlyph(QPainter& p, Glyph g, const QRectF& r, const QColor& c) {
  p.save();
  QPen pen(c, std::max(2.0, r.width() / 9));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF m = r.center();
  const double s = r.width() / 2;
  switch (g) {
    case Glyph::Add:
      // A plus sign of two strokes, each 1.4·s long, crossing at the centre.
      p.drawLine(QPointF(m.x() - s * .7, m.y()), QPointF(m.x() + s * .7, m.y()));
      p.drawLine(QPointF(m.x(), m.y() - s * .7), QPointF(m.x(), m.y() + s * .7));
      break;
    // A closed five-point outline, drawn by drawPath without fill because the brush is NoBrush.
    case Glyph::Edit: {
      QPainterPath path;
      path.moveTo(m.x() - s * .7, m.y() + s * .7);
      path.lineTo(m.x() - s * .5, m.y() + s * .1);
      path.lineTo(m.x() + s * .4, m.y() - s * .8);
      path.lineTo(m.x() + s * .8, m.y() - s * .4);
      path.lineTo(m.x() - s * .1, m.y() + s * .5);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    // An X made of the two diagonals of a square reaching ±0.6·s from the centre.
    case Glyph::Delete:
      p.drawLine(QPointF(m.x() - s * .6, m.y() - s * .6), QPointF(m.x() + s * .6, m.y() + s * .6));
      p.drawLine(QPointF(m.x() + s * .6, m.y() - s * .6), QPointF(m.x() - s * .6, m.y() + s * .6));
      break;
    case Glyph::Print:
      // Three stacked rectangles, from top to bottom. The middle one's corner radius stays 2
      // pixels at every size because it is not scaled by s.
      p.drawRect(QRectF(m.x() - s * .45, m.y() - s * .8, s * .9, s * .5));
      p.drawRoundedRect(QRectF(m.x() - s * .8, m.y() - s * .3, s * 1.6, s * .75), 2, 2);
      p.drawRect(QRectF(m.x() - s * .45, m.y() + s * .2, s * .9, s * .6));
      break;
    case Glyph::Login:
      // Qt arc angles are in sixteenths of a degree, and 0 to 180·16 is the upper half circle. Two
      // legs run from the arc's ends at ±0.45·s down to the body's top at m.y − 0.1·s.
      p.drawArc(QRectF(m.x() - s * .45, m.y() - s * .85, s * .9, s * .9), 0, 180 * 16);
      p.drawLine(QPointF(m.x() - s * .45, m.y() - s * .4), QPointF(m.x() - s * .45, m.y() - s * .1));
      p.drawLine(QPointF(m.x() + s * .45, m.y() - s * .4), QPointF(m.x() + s * .45, m.y() - s * .1));
      p.drawRoundedRect(QRectF(m.x() - s * .7, m.y() - s * .1, s * 1.4, s * .95), 3, 3);
      break;
    case Glyph::Backup:
    case Glyph::Restore: {
      // Backup and Restore share the open tray drawn by the three lines here and differ only in
      // the arrow. For Backup the tip sits low and dir is −1, so the barbs rise from the tip and
      // the arrow points down into the tray. Restore flips all three values. With s = 10, Backup's
      // tip is at m.y + 4 and its barbs end at m.y + 0, 4 pixels to each side.
      p.drawLine(QPointF(m.x() - s * .8, m.y() + s * .3), QPointF(m.x() - s * .8, m.y() + s * .8));
      p.drawLine(QPointF(m.x() - s * .8, m.y() + s * .8), QPointF(m.x() + s * .8, m.y() + s * .8));
      p.drawLine(QPointF(m.x() + s * .8, m.y() + s * .8), QPointF(m.x() + s * .8, m.y() + s * .3));
      double tip = g == Glyph::Backup ? m.y() + s * .4 : m.y() - s * .85;
      double tail = g == Glyph::Backup ? m.y() - s * .85 : m.y() + s * .4;
      double dir = g == Glyph::Backup ? -1 : 1;
      p.drawLine(QPointF(m.x(), tail), QPointF(m.x(), tip));
      p.drawLine(QPointF(m.x(), tip), QPointF(m.x() - s * .4, tip + dir * s * .4));
      p.drawLine(QPointF(m.x(), tip), QPointF(m.x() + s * .4, tip + dir * s * .4));
      break;
    }
    case Glyph::Update:
      // The arc runs 280° from 30°. Its starting point on a 0.75·s radius is (0.75·cos 30°,
      // −0.75·sin 30°) ≈ (0.65·s, −0.38·s), which is where the two arrowhead strokes meet.
      p.drawArc(QRectF(m.x() - s * .75, m.y() - s * .75, s * 1.5, s * 1.5), 30 * 16, 280 * 16);
      p.drawLine(QPointF(m.x() + s * .65, m.y() - s * .38), QPointF(m.x() + s * .7, m.y() - s * .95));
      p.drawLine(QPointF(m.x() + s * .65, m.y() - s * .38), QPointF(m.x() + s * .1, m.y() - s * .45));
      break;
    case Glyph::Exit:
      // The arc circles a centre at m.y + 0.1·s and leaves a 60° gap centred on the top. The
      // vertical stroke runs down through that gap.
      p.drawArc(QRectF(m.x() - s * .7, m.y() - s * .6, s * 1.4, s * 1.4), 120 * 16, 300 * 16);
      p.drawLine(QPointF(m.x(), m.y() - s * .9), QPointF(m.x(), m.y() - s * .1));
      break;
    case Glyph::Info:
    case Glyph::Help: {
      // The circle is inset one pixel on each side so the stroke, at least 2 pixels wide, keeps
      // closer to r. The letter is bold at 62% of r's height; a 24-pixel r gives a 14-pixel font.
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      p.setFont(UiFont(static_cast<int>(r.height() * .62), true));
      p.drawText(r, Qt::AlignCenter, g == Glyph::Info ? QStringLiteral("i") : QStringLiteral("?"));
      break;
    }
    // None draws nothing and leaves the area empty.
    case Glyph::None: break;
  }
  p.restore();
}

}  // namespace

QPixmap TabPicture(const QString& text, Look look) {
  // The gradient spans the picture's 34-pixel height, not the 40-pixel path. Only the Active look
  // gets an outline; it is filled flat, because both of its stops are the same colour. Its text
  // switches from white to Navy.
  QPixmap pm = Blank(132, 34);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  QRectF r(1, 2, 130, 40);  // the bottom corners lie below the picture: the tab meets the page
  path.addRoundedRect(r, 9, 9);
  QLinearGradient g(0, 0, 0, 34);
  QColor text_c = Qt::white;
  switch (look) {
    case Look::Idle:
      g.setColorAt(0, QColor(0x4a, 0x76, 0xb8));
      g.setColorAt(1, QColor(0x2a, 0x52, 0x92));
      break;
    case Look::Hover:
      g.setColorAt(0, QColor(0xff, 0xb0, 0x55));
      g.setColorAt(1, Accent());
      break;
    case Look::Active:
      g.setColorAt(0, Qt::white);
      g.setColorAt(1, Qt::white);
      text_c = Navy();
      break;
  }
  p.setPen(look == Look::Active ? QPen(QColor(0xc8, 0xd3, 0xe6)) : Qt::NoPen);
  p.setBrush(g);
  p.drawPath(path);
  p.setPen(text_c);
  p.setFont(UiFont(13, true));
  // The text box starts at y = 3, just below the path's top at y = 2, so the label centres within
  // the visible part of the tab.
  p.drawText(QRectF(0, 3, 132, 31), Qt::AlignCenter, text);
  return pm;
}

namespace {

// The face of a command button or a tile: a rounded panel, light (from `idleTop` to
// `idleBottom`) when idle, orange under the mouse. Returns the colour of what is drawn on it.
QColor ButtonFace(QPainter& p, const QSizeF& size, double radius, Look look, const QColor& idleTop,
                  const QColor& idleBottom) {
  // Any look but Idle counts as hover here, so Active draws the same as Hover. The 0.5 inset puts
  // the 1-pixel border on whole pixels. The returned colour, white on hover and Navy when idle, is
  // used by the callers for the glyph and the text.
  p.setRenderHint(QPainter::Antialiasing);
  const bool hover = look != Look::Idle;
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, hover ? QColor(0xff, 0xb0, 0x55) : idleTop);
  g.setColorAt(1, hover ? Accent() : idleBottom);
  p.setPen(QPen(hover ? QColor(0xc8, 0x6a, 0x10) : QColor(0xa9, 0xba, 0xd6), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius, radius);
  return hover ? QColor(Qt::white) : Navy();
}

}  // namespace

QPixmap CommandPicture(const QString& text, Glyph glyph, Look look) {
  QPixmap pm = Blank(104, 40);
  QPainter p(&pm);
  // The 20-pixel glyph square at y = 10 is centred vertically (10 + 20 + 10 = 40). The label fills
  // the 62 pixels to the glyph's right, left-aligned and vertically centred.
  QColor c = ButtonFace(p, pm.size(), 7, look, QColor(0xf4, 0xf7, 0xfc), QColor(0xdc, 0xe5, 0xf3));
  DrawGlyph(p, glyph, QRectF(12, 10, 20, 20), c);
  p.setPen(c);
  p.setFont(UiFont(13, true));
  p.drawText(QRectF(40, 0, 62, 40), Qt::AlignVCenter | Qt::AlignLeft, text);
  return pm;
}

QPixmap TilePicture(const QString& text, const QString& note, Glyph glyph, Look look) {
  QPixmap pm = Blank(150, 120);
  QPainter p(&pm);
  QColor c = ButtonFace(p, pm.size(), 10, look, QColor(0xf7, 0xf9, 0xfd), QColor(0xe0, 0xe8, 0xf5));
  // The 36-pixel glyph is centred horizontally (57 + 36 + 57 = 150). The title row lies below it,
  // from y = 58 to 80. The note wraps within 134 × 34 pixels under the title, in white on hover
  // and grey when idle.
  DrawGlyph(p, glyph, QRectF(57, 14, 36, 36), c);
  p.setPen(c);
  p.setFont(UiFont(13, true));
  p.drawText(QRectF(4, 58, 142, 22), Qt::AlignCenter, text);
  p.setPen(look != Look::Idle ? QColor(Qt::white) : QColor(0x55, 0x60, 0x70));
  p.setFont(UiFont(10, false));
  p.drawText(QRectF(8, 80, 134, 34), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, note);
  return pm;
}

QPixmap ExitPicture(Look look) {
  QPixmap pm = Blank(74, 26);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A radius of 12 on a 25-pixel-high rectangle gives fully round ends. When idle, the translucent
  // fill (alpha 30) and outline (alpha 150) let the band behind show through; hover fills it solid
  // with Accent. The glyph and the text stay white in both looks.
  const bool hover = look != Look::Idle;
  p.setPen(QPen(hover ? Accent() : QColor(255, 255, 255, 150), 1.2));
  p.setBrush(hover ? Accent() : QColor(255, 255, 255, 30));
  p.drawRoundedRect(QRectF(0.5, 0.5, 73, 25), 12, 12);
  DrawGlyph(p, Glyph::Exit, QRectF(9, 6, 14, 14), Qt::white);
  p.setPen(Qt::white);
  p.setFont(UiFont(12, true));
  p.drawText(QRectF(26, 0, 44, 26), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Exit"));
  return pm;
}

QPixmap MainBackground() {
  // The main background starts opaque white rather than Blank. The header band covers rows 0 to 72
  // with a left-to-right gradient, and a 3-pixel Accent rule lies under it.
  QPixmap pm(714, 513);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 714, 0);
  band.setColorAt(0, QColor(0x15, 0x2c, 0x55));
  band.setColorAt(1, QColor(0x2c, 0x5a, 0x9c));
  p.fillRect(QRect(0, 0, 714, 72), band);
  p.fillRect(QRect(0, 72, 714, 3), Accent());
  // The brand mark: three rising bars.
  p.setPen(Qt::NoPen);
  p.setBrush(Accent());
  // Each bar steps 9 pixels right and grows 8 pixels taller while its top rises 8, so all three
  // end at y = 54. For example, i = 0 spans 40 to 54, i = 1 spans 32 to 54, and i = 2 spans 24 to
  // 54.
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(16 + i * 9, 40 - i * 8, 6, 14 + i * 8), 1.5, 1.5);
  p.setPen(Qt::white);
  p.setFont(UiFont(24, true));
  p.drawText(QRectF(50, 14, 200, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Fiscanta"));
  p.setPen(QColor(0xc9, 0xd6, 0xec));
  p.setFont(UiFont(11, false));
  p.drawText(QRectF(52, 44, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Personal Financial Statements"));
  // The hot spots' pictures; lblInfo and lblHelp lie over them.
  DrawGlyph(p, Glyph::Info, QRectF(576, 8, 24, 24), QColor(0xdd, 0xe6, 0xf5));
  DrawGlyph(p, Glyph::Help, QRectF(606, 8, 24, 24), QColor(0xdd, 0xe6, 0xf5));
  // Footer line.
  p.fillRect(QRect(0, 493, 714, 20), QColor(0xee, 0xf2, 0xf8));
  p.setPen(QColor(0x70, 0x7b, 0x8c));
  p.setFont(UiFont(10, false));
  p.drawText(QRectF(12, 493, 690, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Brenlow, LP"));
  return pm;
}

QPixmap PageBackground(const QSize& size) {
  // The caller's size sets only the width of the 44-pixel header band and its 2-pixel Accent rule.
  // TfrmPrint passes its fixed 420 × 300.
  QPixmap pm(size);
  pm.fill(QColor(0xf6, 0xf8, 0xfc));
  QPainter p(&pm);
  QLinearGradient band(0, 0, size.width(), 0);
  band.setColorAt(0, QColor(0x15, 0x2c, 0x55));
  band.setColorAt(1, QColor(0x2c, 0x5a, 0x9c));
  p.fillRect(QRect(0, 0, size.width(), 44), band);
  p.fillRect(QRect(0, 44, size.width(), 2), Accent());
  return pm;
}

}  // namespace vtm::ui
