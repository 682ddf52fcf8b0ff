// Qt views of the panel family: panels, group boxes and the movie panel, pictures, shapes,
// bevels and gauges drawn by hand, track bars, progress bars, up-downs, the still of an
// animation, and the glass frame's note.
#include <QGroupBox>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <map>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {
namespace {

using Impl = QtFormBackend::Impl;

void PaintPanel(View& v, QPainter& p, QRect r, bool movie) {
  Component& c = *v.c;
  QColor bg = ColorOf(c.GetString("Color"));
  // An invalid or unknown Color falls back to SystemColor(15).
  p.fillRect(r, bg.isValid() ? bg : SystemColor(15));
  int bw = static_cast<int>(c.GetInt("BevelWidth"));
  std::string outer = c.GetString("BevelOuter"), inner = c.GetString("BevelInner");
  if (movie) outer = inner = "bvNone";  // the movie panel draws no bevels
  if (c.GetString("BorderStyle") == "bsSingle") {
    p.setPen(SystemColor(6));
    // The rectangle shrinks by one pixel because a one-pixel pen draws on both the left and right
    // edges. The painting area then moves inside the line.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  // The layers are drawn in order from the outside in: single border, outer bevel, a BorderWidth
  // gap, then inner bevel, and the caption fills what remains. Any bevel value other than raised
  // or lowered takes no room.
  if (outer == "bvRaised" || outer == "bvLowered") {
    Edge(p, r, outer == "bvRaised", bw);
    r.adjust(bw, bw, -bw, -bw);
  }
  int border = static_cast<int>(c.GetInt("BorderWidth"));
  r.adjust(border, border, -border, -border);
  if (inner == "bvRaised" || inner == "bvLowered") {
    Edge(p, r, inner == "bvRaised", bw);
    r.adjust(bw, bw, -bw, -bw);
  }
  QString caption = WithoutAccel(c.GetString("Caption"));
  if (!caption.isEmpty()) {
    std::string a = c.GetString("Alignment");
    int h = a == "taLeftJustify" ? Qt::AlignLeft : a == "taRightJustify" ? Qt::AlignRight : Qt::AlignHCenter;
    p.setPen(v.w->palette().color(QPalette::WindowText));
    p.setFont(v.w->font());
    // The caption is inset 2 pixels on the left and right, centred vertically, and word-wrapped
    // within the remaining rectangle.
    p.drawText(r.adjusted(2, 0, -2, 0), h | Qt::AlignVCenter | Qt::TextWordWrap, caption);
  }
}

// Align children stand inside the panel's border and bevels.
QRect PanelArea(const Component& c, QRect rest) {
  // Any bevel other than "bvNone" adds BevelWidth. For example, BorderWidth 3, a raised outer
  // bevel, no inner bevel and BevelWidth 1 give an edge of 4, so a 100x50 area becomes 92x42.
  int edge = static_cast<int>(c.GetInt("BorderWidth"));
  if (c.GetString("BevelOuter") != "bvNone") edge += static_cast<int>(c.GetInt("BevelWidth"));
  if (c.GetString("BevelInner") != "bvNone") edge += static_cast<int>(c.GetInt("BevelWidth"));
  return rest.adjusted(edge, edge, -edge, -edge);
}

void PaintPicture(Impl&, View& v, QPainter& p, QRect r) {
  Component& c = *v.c;
  QPixmap pm = PictureOf(c, "Picture.Data", true);
  if (pm.isNull()) return;
  bool stretch = c.GetBool("Stretch");
  // Without Stretch the picture is drawn at its own size from the top-left corner. With Stretch it
  // fills r, unless Proportional scales it to fit while keeping its aspect ratio, anchored at the
  // origin.
  QRect target(QPoint(0, 0), pm.size());
  if (stretch) {
    target = r;
    if (c.HasProperty("Proportional") && c.GetBool("Proportional")) target = QRect(QPoint(0, 0), pm.size().scaled(r.size(), Qt::KeepAspectRatio));
  }
  // Center moves whichever target was chosen, so it applies to both the native-size and
  // proportional cases. HasProperty guards classes that lack these properties.
  if (c.HasProperty("Center") && c.GetBool("Center")) target.moveCenter(r.center());
  // Smooth scaling is turned on only when the picture is stretched.
  p.setRenderHint(QPainter::SmoothPixmapTransform, stretch);
  p.drawPixmap(target, pm);
}

void PaintShape(Impl&, View& v, QPainter& p, QRect r) {
  Component& c = *v.c;
  QColor brush = ColorOf(c.GetString("Brush.Color")), pen = ColorOf(c.GetString("Pen.Color"));
  int pw = static_cast<int>(c.GetInt("Pen.Width"));
  std::string ps = c.GetString("Pen.Style"), bs = c.GetString("Brush.Style");
  QPen qpen(pen, pw);
  static const std::map<std::string, Qt::PenStyle> pens = {
      {"psDash", Qt::DashLine}, {"psDot", Qt::DotLine}, {"psDashDot", Qt::DashDotLine},
      {"psDashDotDot", Qt::DashDotDotLine}, {"psClear", Qt::NoPen}};
  // Any pen style not in the table, including "psSolid", keeps QPen's solid line.
  if (auto it = pens.find(ps); it != pens.end()) qpen.setStyle(it->second);
  static const std::map<std::string, Qt::BrushStyle> brushes = {
      {"bsSolid", Qt::SolidPattern}, {"bsClear", Qt::NoBrush}, {"bsHorizontal", Qt::HorPattern},
      {"bsVertical", Qt::VerPattern}, {"bsFDiagonal", Qt::FDiagPattern}, {"bsBDiagonal", Qt::BDiagPattern},
      {"bsCross", Qt::CrossPattern}, {"bsDiagCross", Qt::DiagCrossPattern}};
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(qpen);
  // An unknown Brush.Style falls back to a solid pattern.
  p.setBrush(QBrush(brush, brushes.count(bs) ? brushes.at(bs) : Qt::SolidPattern));
  std::string shape = c.GetString("Shape");
  // The box is inset by half the pen width so the stroke stays inside r. For a 100x100 r with pen
  // width 2, the box runs from (1,1) to (98.5,98.5).
  QRectF box = QRectF(r).adjusted(pw / 2.0, pw / 2.0, -pw / 2.0 - 0.5, -pw / 2.0 - 0.5);
  // Square and circle shapes use the shorter side and are re-centred within the box.
  if (shape == "stSquare" || shape == "stRoundSquare" || shape == "stCircle") {
    qreal side = std::min(box.width(), box.height());
    QPointF center = box.center();
    box = QRectF(0, 0, side, side);
    box.moveCenter(center);
  }
  // Rounded corners use a quarter of the shorter side: a 40x80 box gets a radius of 10.
  qreal radius = std::min(box.width(), box.height()) / 4;
  if (shape == "stEllipse" || shape == "stCircle") p.drawEllipse(box);
  else if (shape == "stRoundRect" || shape == "stRoundSquare") p.drawRoundedRect(box, radius, radius);
  else p.drawRect(box);
}

void PaintBevel(Impl&, View& v, QPainter& p, QRect r) {
  Component& c = *v.c;
  bool raised = c.GetString("Style") == "bsRaised";
  // A raised bevel uses one pair of colours and a lowered bevel uses the swapped pair. Each line
  // shape draws colour a first, then colour b next to it.
  QColor a = raised ? SystemColor(20) : SystemColor(16), b = raised ? SystemColor(16) : SystemColor(20);
  std::string shape = c.GetString("Shape");
  auto line = [&](QLine l, QLine l2) {
    p.setPen(a);
    p.drawLine(l);
    p.setPen(b);
    p.drawLine(l2);
  };
  if (shape == "bsBox") Edge(p, r, raised);
  else if (shape == "bsFrame") {
    p.setPen(a);
    p.drawRect(r.adjusted(0, 0, -2, -2));
    p.setPen(b);
    p.drawRect(r.adjusted(1, 1, -1, -1));
  } else if (shape == "bsTopLine") line(QLine(r.left(), 0, r.right(), 0), QLine(r.left(), 1, r.right(), 1));
  else if (shape == "bsBottomLine") line(QLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1), QLine(r.left(), r.bottom(), r.right(), r.bottom()));
  else if (shape == "bsLeftLine") line(QLine(0, r.top(), 0, r.bottom()), QLine(1, r.top(), 1, r.bottom()));
  else if (shape == "bsRightLine") line(QLine(r.right() - 1, r.top(), r.right() - 1, r.bottom()), QLine(r.right(), r.top(), r.right(), r.bottom()));
}

void PaintGauge(Impl&, View& v, QPainter& p, QRect r) {
  Component& c = *v.c;
  std::int64_t lo = c.GetInt("MinValue"), hi = c.GetInt("MaxValue"), pos = c.GetInt("Progress");
  // Progress is mapped to a fraction from 0 to 1. When MaxValue is not above MinValue the fraction
  // is 0. For Min 0, Max 200 and Progress 50 the fraction is 0.25; a 100-pixel-wide bar fills 25
  // pixels and reads "25%".
  double frac = hi > lo ? std::clamp(static_cast<double>(pos - lo) / static_cast<double>(hi - lo), 0.0, 1.0) : 0;
  QColor fore = ColorOf(c.GetString("ForeColor")), back = ColorOf(c.GetString("BackColor"));
  if (c.GetString("BorderStyle") == "bsSingle") {
    p.setPen(SystemColor(6));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  p.fillRect(r, back.isValid() ? back : Qt::white);
  std::string kind = c.GetString("Kind");
  QRect done = r;
  // Vertical bars fill upwards from the bottom: with a height of 80 and a fraction of 0.25, the
  // top moves to bottom - 20 + 1.
  if (kind == "gkVerticalBar") done.setTop(r.bottom() - static_cast<int>(r.height() * frac) + 1);
  else done.setWidth(static_cast<int>(r.width() * frac));
  if (kind == "gkPie" || kind == "gkNeedle") {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fore);
    p.setPen(Qt::NoPen);
    // Qt measures angles in sixteenths of a degree. The pie starts at 12 o'clock, and the negative
    // span sweeps clockwise. The needle kind is drawn the same way as the pie.
    p.drawPie(r.adjusted(2, 2, -2, -2), 90 * 16, -static_cast<int>(360 * 16 * frac));
  } else if (kind != "gkText") {
    p.fillRect(done, fore.isValid() ? fore : Qt::black);
  }
  if (c.GetBool("ShowText")) {
    QString text = QString("%1%").arg(static_cast<int>(frac * 100));
    p.setFont(v.w->font());
    // The text reads in the back colour over the filled part, as the class library draws it.
    p.setPen(fore);
    p.drawText(r, Qt::AlignCenter, text);
    // Only the bar kinds get the second clipped pass; pie and needle text stays in the fore
    // colour.
    if (kind == "gkHorizontalBar" || kind == "gkVerticalBar") {
      p.save();
      p.setClipRect(done);
      p.setPen(back.isValid() ? back : Qt::white);
      p.drawText(r, Qt::AlignCenter, text);
      p.restore();
    }
  }
}

// No video clips here: the common animation is shown as its still picture.
void PaintAnimation(Impl&, View& v, QPainter& p, QRect r) {
  QStyle* s = v.w->style();
  std::string avi = v.c->GetString("CommonAVI");
  // "aviNone" shows a placeholder text instead of icons.
  if (avi == "aviNone") {
    p.setPen(SystemColor(17));
    p.drawText(r, Qt::AlignCenter, "(animation)");
    return;
  }
  bool bin = avi == "aviRecycleFile" || avi == "aviEmptyRecycle" || avi == "aviDeleteFile";
  QIcon from = s->standardIcon(QStyle::SP_DirOpenIcon), what = s->standardIcon(QStyle::SP_FileIcon),
        to = s->standardIcon(bin ? QStyle::SP_TrashIcon : QStyle::SP_DirIcon);
  // The icon size is the height minus 4, kept between 16 and 32: a height of 30 gives 26, a height
  // of 10 gives 16, and a height of 100 gives 32.
  int side = std::min(32, std::max(16, r.height() - 4));
  int y = r.center().y() - side / 2;
  p.drawPixmap(r.left() + 2, y, from.pixmap(side, side));
  // The file icon is half-size, offset a quarter side to the right and down from the centre,
  // between the two folder icons.
  p.drawPixmap(r.center().x() - side / 4, y + side / 4, what.pixmap(side / 2, side / 2));
  p.drawPixmap(r.right() - side - 1, y, to.pixmap(side, side));
}

// A painted control with a face of its own draws all of it.
void Repaint(Impl&, View& v, bool) {
  // Turning off auto-fill leaves the whole face to the paint callback. Update below only schedules
  // a repaint and does not touch the fill setting.
  v.w->setAutoFillBackground(false);
  v.w->update();
}
void Update(Impl&, View& v, bool) { v.w->update(); }

QWidget* NewGroupBox(Impl&, View&, QWidget* parent) { return new QGroupBox(parent); }

void ApplyGroupBox(Impl&, View& v, bool filled) {
  auto* g = static_cast<QGroupBox*>(v.w);
  QString t = WithoutAccel(v.c->GetString("Caption"));
  if (g->title() != t) g->setTitle(t);
  g->setAutoFillBackground(filled);
}

QWidget* NewTrackBar(Impl& d, View& v, QWidget* parent) {
  auto* s = new QSlider(parent);
  Component* cp = v.c;
  // valueChanged also fires when ApplyTrackBar calls setRange or setValue, so those changes are
  // written to Position as well.
  QObject::connect(s, &QSlider::valueChanged, s, [&d, cp](int value) { d.Write(*cp, "Position", std::to_string(value)); });
  return s;
}

void ApplyTrackBar(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* s = static_cast<QSlider*>(v.w);
  s->setOrientation(c.GetString("Orientation") == "trVertical" ? Qt::Vertical : Qt::Horizontal);
  // The range is set before the value, so Qt clamps Position into the new Min..Max.
  s->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
  s->setValue(static_cast<int>(c.GetInt("Position")));
  s->setSingleStep(static_cast<int>(c.GetInt("LineSize")));
  s->setPageStep(static_cast<int>(c.GetInt("PageSize")));
  s->setTickInterval(static_cast<int>(c.GetInt("Frequency")));
  std::string marks = c.GetString("TickMarks");
  // "tsNone" turns ticks off whatever TickMarks says. Otherwise "tmBoth" and "tmTopLeft" choose
  // both sides or above, and any other value puts ticks below.
  s->setTickPosition(c.GetString("TickStyle") == "tsNone" ? QSlider::NoTicks
                     : marks == "tmBoth"                   ? QSlider::TicksBothSides
                     : marks == "tmTopLeft"                ? QSlider::TicksAbove
                                                           : QSlider::TicksBelow);
}

void ApplyProgressBar(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* p = static_cast<QProgressBar*>(v.w);
  p->setOrientation(c.GetString("Orientation") == "pbVertical" ? Qt::Vertical : Qt::Horizontal);
  // A marquee bar runs without a position.
  if (c.GetString("Style") == "pbstMarquee") p->setRange(0, 0);
  else p->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
  // Position is clamped into the bar's range, so a marquee bar always gets 0.
  p->setValue(std::clamp<int>(static_cast<int>(c.GetInt("Position")), p->minimum(), p->maximum()));
  p->setTextVisible(false);
}

QWidget* NewUpDown(Impl& d, View& v, QWidget* parent) {
  auto* box = new QWidget(parent);
  Component* cp = v.c;
  // Two auto-repeating buttons are made: index 0 is named "up" and steps +1, index 1 is named
  // "down" and steps -1. ApplyUpDown and PlaceUpDown find them by those names.
  for (int i = 0; i < 2; ++i) {
    auto* b = new QToolButton(box);
    b->setObjectName(i == 0 ? "up" : "down");
    b->setAutoRepeat(true);
    d.Styled(b);
    QObject::connect(b, &QToolButton::clicked, b, [&d, cp, i] { d.Step(*cp, i == 0 ? 1 : -1); });
  }
  return box;
}

void ApplyUpDown(Impl&, View& v, bool) {
  bool horizontal = v.c->GetString("Orientation") == "udHorizontal";
  v.w->findChild<QToolButton*>("up")->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
  v.w->findChild<QToolButton*>("down")->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
}

void PlaceUpDown(View& v, QRect r) {
  auto* up = v.w->findChild<QToolButton*>("up");
  auto* down = v.w->findChild<QToolButton*>("down");
  if (v.c->GetString("Orientation") == "udHorizontal") {
    // In horizontal mode "down" takes the left half and "up" the right half, and an odd pixel goes
    // to the right or lower button. For example, width 17 gives down 8 pixels and up 9 pixels
    // starting at x 8.
    down->setGeometry(0, 0, r.width() / 2, r.height());
    up->setGeometry(r.width() / 2, 0, r.width() - r.width() / 2, r.height());
  } else {
    up->setGeometry(0, 0, r.width(), r.height() / 2);
    down->setGeometry(0, r.height() / 2, r.width(), r.height() - r.height() / 2);
  }
}

// Glass margins have no counterpart here: they stay plain, and say so when pointed at.
void GlassNote(FormView& fv, Component& c) {
  // The tooltip is set only when GlassEnabled is true, and nothing here clears it.
  if (c.GetBool("GlassEnabled")) fv.client->setToolTip("Glass frame: not available on Linux");
}

}  // namespace

std::vector<ViewClass> PanelViews() {
  return {
      {.name = "TGroupBox", .create = NewGroupBox, .apply = ApplyGroupBox,
       .client_area = [](const Component&, QRect r) { return r.adjusted(2, 15, -2, -2); }},
      {.name = "TPanel", .create = PaintedView, .apply = Repaint,
       .paint = [](Impl&, View& v, QPainter& p, QRect r) { PaintPanel(v, p, r, false); }, .client_area = PanelArea},
      {.name = "TFlashFrame", .create = PaintedView, .apply = Repaint,
       .paint = [](Impl&, View& v, QPainter& p, QRect r) { PaintPanel(v, p, r, true); }},
      {.name = "TImage", .create = PaintedView, .apply = Repaint, .paint = PaintPicture},
      {.name = "TRzFormShape", .create = PaintedView, .apply = Repaint, .paint = PaintPicture},
      {.name = "TShape", .create = PaintedView, .apply = Update, .paint = PaintShape},
      {.name = "TBevel", .create = PaintedView, .apply = Update, .paint = PaintBevel},
      {.name = "TGauge", .create = PaintedView, .apply = Repaint, .paint = PaintGauge},
      {.name = "TAnimate", .create = PaintedView, .apply = Update, .paint = PaintAnimation},
      {.name = "TTrackBar", .create = NewTrackBar, .apply = ApplyTrackBar},
      {.name = "TProgressBar", .create = [](Impl&, View&, QWidget* parent) -> QWidget* { return new QProgressBar(parent); },
       .apply = ApplyProgressBar},
      {.name = "TUpDown", .create = NewUpDown, .apply = ApplyUpDown, .placed = PlaceUpDown},
      {.name = "TVistaGlass", .on_form = GlassNote},
  };
}

}  // namespace wyx::ui_qt
