// Qt form backend, painting: the system colours and fonts of the dialogs' era, pictures from
// designer data, and the controls drawn by hand (panels, bevels, shapes, gauges, images).
#include <QBitmap>
#include <QImage>

#include <algorithm>
#include <map>

#include "platform/ui/dfm.h"
#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

using ui::DecodePictureData;
using ui::LowerCase;
using ui::StringToColor;

// The Windows 7 values of the system colours (clBtnFace, clWindow, ...), by their index.
QColor SystemColor(int index) {
  static const std::map<int, QRgb> table = {
      {0, 0xC8C8C8}, {1, 0x000000}, {2, 0x99B4D1}, {3, 0xBFCDDB}, {4, 0xF0F0F0}, {5, 0xFFFFFF},
      {6, 0x646464}, {7, 0x000000}, {8, 0x000000}, {9, 0x000000}, {10, 0xB4B4B4}, {11, 0xF4F7FC},
      {12, 0xABABAB}, {13, 0x3399FF}, {14, 0xFFFFFF}, {15, 0xF0F0F0}, {16, 0xA0A0A0}, {17, 0x6D6D6D},
      {18, 0x000000}, {19, 0x434E54}, {20, 0xFFFFFF}, {21, 0x696969}, {22, 0xE3E3E3}, {23, 0x000000},
      {24, 0xFFFFE1}, {26, 0x0066CC}, {27, 0xB9D1EA}, {28, 0xD7E4F2}, {29, 0x3399FF}, {30, 0xF0F0F0}};
  auto it = table.find(index);
  return QColor(it == table.end() ? 0xF0F0F0 : it->second);
}

// A colour's text form as a QColor; invalid for clNone and clDefault.
QColor ColorOf(std::string_view text) {
  auto v = StringToColor(text);
  if (!v) return {};
  std::uint32_t c = static_cast<std::uint32_t>(*v);
  if (c == 0x1FFFFFFF || c == 0x20000000) return {};
  if (c & 0xFF000000) return SystemColor(static_cast<int>(c & 0xFF));
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool IsDefault(const Component& c, std::string_view prop) {
  const PropertyInfo* info = c.FindProperty(prop);
  return !info || c.GetString(prop) == info->default_text;
}

// Families this machine has for the faces dialogs were designed with.
QString FontFamily(const std::string& name) {
  std::string n = LowerCase(name);
  if (n.find("courier") != std::string::npos || n.find("consol") != std::string::npos || n.find("fixedsys") != std::string::npos)
    return "DejaVu Sans Mono";
  if (n.find("times") != std::string::npos || n.find("georgia") != std::string::npos || n.find("serif") == 0)
    return "DejaVu Serif";
  if (n.empty() || n.find("sans") != std::string::npos || n == "tahoma" || n == "arial" || n == "verdana" ||
      n.find("segoe") != std::string::npos || n.find("shell dlg") != std::string::npos)
    return "DejaVu Sans Condensed";
  return Q(name);
}

QFont FontOf(const Component& c) {
  QFont f(FontFamily(c.GetString("Font.Name")));
  // Designer files give the font by its pixel height (negative) or by points; 96 dots per
  // inch, as the dialogs were laid out for.
  std::int64_t height = c.GetInt("Font.Height"), size = c.GetInt("Font.Size");
  int px = 11;
  if (!IsDefault(c, "Font.Height") || IsDefault(c, "Font.Size")) px = height < 0 ? static_cast<int>(-height) : static_cast<int>(height * 4 / 5);
  else px = static_cast<int>((size * 96 + 36) / 72);
  f.setPixelSize(px > 0 ? px : 11);
  std::string style = c.GetString("Font.Style");
  f.setBold(style.find("fsBold") != std::string::npos);
  f.setItalic(style.find("fsItalic") != std::string::npos);
  f.setUnderline(style.find("fsUnderline") != std::string::npos);
  f.setStrikeOut(style.find("fsStrikeOut") != std::string::npos);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

bool OwnFont(const Component& c) {
  if (!c.FindProperty("Font.Name")) return false;
  if (&c == &c.OwnerForm() || !c.GetBool("ParentFont")) return true;
  for (const char* p : {"Font.Name", "Font.Height", "Font.Size", "Font.Style", "Font.Color"})
    if (!IsDefault(c, p)) return true;
  return false;
}

// The class library's 3D edges: raised is light above-left, dark below-right.
void Edge(QPainter& p, QRect r, bool raised, int width) {
  QColor light = SystemColor(20), dark = SystemColor(16);
  if (!raised) std::swap(light, dark);
  for (int i = 0; i < width; ++i) {
    p.setPen(light);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(dark);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
}

QPixmap PictureOf(const Component& c, std::string_view prop, bool with_class, int num_glyphs) {
  const std::string* data = c.Binary(prop);
  if (!data || data->empty()) return {};
  auto pic = DecodePictureData(*data, with_class);
  if (!pic) return {};
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(pic->bytes.data()), static_cast<int>(pic->bytes.size()),
                   pic->format.empty() ? nullptr : pic->format.c_str());
  if (img.isNull()) return {};
  if (num_glyphs > 1 && img.width() >= num_glyphs) img = img.copy(0, 0, img.width() / num_glyphs, img.height());
  if (pic->format == "bmp" && !with_class) {
    // Glyphs are transparent in the colour of their bottom-left pixel.
    QPixmap pm = QPixmap::fromImage(img);
    pm.setMask(QBitmap::fromImage(img.createMaskFromColor(img.pixel(0, img.height() - 1), Qt::MaskInColor)));
    return pm;
  }
  return QPixmap::fromImage(img);
}

void QtFormBackend::Impl::Paint(View& v, QPainter& p, QRect r) {
  Component& c = *v.c;
  switch (v.kind) {
    case Kind::Panel:
    case Kind::Flash: {
      QColor bg = ColorOf(c.GetString("Color"));
      p.fillRect(r, bg.isValid() ? bg : SystemColor(15));
      int bw = static_cast<int>(c.GetInt("BevelWidth"));
      std::string outer = c.GetString("BevelOuter"), inner = c.GetString("BevelInner");
      if (v.kind == Kind::Flash) outer = inner = "bvNone";  // the movie panel draws no bevels
      if (c.GetString("BorderStyle") == "bsSingle") {
        p.setPen(SystemColor(6));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
      }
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
      if (v.kind == Kind::Flash)
        caption = (caption.isEmpty() ? QString() : caption + "\n") + "Flash movie panel: no Flash player on Linux";
      if (!caption.isEmpty()) {
        std::string a = c.GetString("Alignment");
        int h = a == "taLeftJustify" ? Qt::AlignLeft : a == "taRightJustify" ? Qt::AlignRight : Qt::AlignHCenter;
        p.setPen(v.w->palette().color(QPalette::WindowText));
        p.setFont(v.w->font());
        p.drawText(r.adjusted(2, 0, -2, 0), h | Qt::AlignVCenter | Qt::TextWordWrap, caption);
      }
      break;
    }
    case Kind::Image:
    case Kind::FormShape: {
      QPixmap pm = PictureOf(c, "Picture.Data", true);
      if (pm.isNull()) break;
      bool stretch = c.GetBool("Stretch");
      QRect target(QPoint(0, 0), pm.size());
      if (stretch) {
        target = r;
        if (c.HasProperty("Proportional") && c.GetBool("Proportional")) {
          QSize s = pm.size().scaled(r.size(), Qt::KeepAspectRatio);
          target = QRect(QPoint(0, 0), s);
        }
      }
      if (c.HasProperty("Center") && c.GetBool("Center")) target.moveCenter(r.center());
      p.setRenderHint(QPainter::SmoothPixmapTransform, stretch);
      p.drawPixmap(target, pm);
      break;
    }
    case Kind::Shape: {
      QColor brush = ColorOf(c.GetString("Brush.Color")), pen = ColorOf(c.GetString("Pen.Color"));
      int pw = static_cast<int>(c.GetInt("Pen.Width"));
      std::string ps = c.GetString("Pen.Style"), bs = c.GetString("Brush.Style");
      QPen qpen(pen, pw);
      if (ps == "psDash") qpen.setStyle(Qt::DashLine);
      if (ps == "psDot") qpen.setStyle(Qt::DotLine);
      if (ps == "psDashDot") qpen.setStyle(Qt::DashDotLine);
      if (ps == "psDashDotDot") qpen.setStyle(Qt::DashDotDotLine);
      if (ps == "psClear") qpen.setStyle(Qt::NoPen);
      static const std::map<std::string, Qt::BrushStyle> brushes = {
          {"bsSolid", Qt::SolidPattern}, {"bsClear", Qt::NoBrush}, {"bsHorizontal", Qt::HorPattern},
          {"bsVertical", Qt::VerPattern}, {"bsFDiagonal", Qt::FDiagPattern}, {"bsBDiagonal", Qt::BDiagPattern},
          {"bsCross", Qt::CrossPattern}, {"bsDiagCross", Qt::DiagCrossPattern}};
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(qpen);
      p.setBrush(QBrush(brush, brushes.count(bs) ? brushes.at(bs) : Qt::SolidPattern));
      std::string shape = c.GetString("Shape");
      QRectF box = QRectF(r).adjusted(pw / 2.0, pw / 2.0, -pw / 2.0 - 0.5, -pw / 2.0 - 0.5);
      if (shape == "stSquare" || shape == "stRoundSquare" || shape == "stCircle") {
        qreal side = std::min(box.width(), box.height());
        QPointF center = box.center();
        box = QRectF(0, 0, side, side);
        box.moveCenter(center);
      }
      qreal radius = std::min(box.width(), box.height()) / 4;
      if (shape == "stEllipse" || shape == "stCircle") p.drawEllipse(box);
      else if (shape == "stRoundRect" || shape == "stRoundSquare") p.drawRoundedRect(box, radius, radius);
      else p.drawRect(box);
      break;
    }
    case Kind::Bevel: {
      bool raised = c.GetString("Style") == "bsRaised";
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
      break;
    }
    case Kind::Gauge: {
      std::int64_t lo = c.GetInt("MinValue"), hi = c.GetInt("MaxValue"), pos = c.GetInt("Progress");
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
      if (kind == "gkVerticalBar") done.setTop(r.bottom() - static_cast<int>(r.height() * frac) + 1);
      else done.setWidth(static_cast<int>(r.width() * frac));
      if (kind == "gkPie" || kind == "gkNeedle") {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fore);
        p.setPen(Qt::NoPen);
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
        if (kind == "gkHorizontalBar" || kind == "gkVerticalBar") {
          p.save();
          p.setClipRect(done);
          p.setPen(back.isValid() ? back : Qt::white);
          p.drawText(r, Qt::AlignCenter, text);
          p.restore();
        }
      }
      break;
    }
    case Kind::Animate: {
      // No video clips here: the common animation is shown as its still picture.
      QStyle* s = v.w->style();
      std::string avi = c.GetString("CommonAVI");
      QIcon from = s->standardIcon(QStyle::SP_DirOpenIcon), what = s->standardIcon(QStyle::SP_FileIcon),
            to = s->standardIcon(avi == "aviRecycleFile" || avi == "aviEmptyRecycle" || avi == "aviDeleteFile" ? QStyle::SP_TrashIcon : QStyle::SP_DirIcon);
      if (avi == "aviNone") {
        p.setPen(SystemColor(17));
        p.drawText(r, Qt::AlignCenter, "(animation)");
        break;
      }
      int side = std::min(32, std::max(16, r.height() - 4));
      int y = r.center().y() - side / 2;
      p.drawPixmap(r.left() + 2, y, from.pixmap(side, side));
      p.drawPixmap(r.center().x() - side / 4, y + side / 4, what.pixmap(side / 2, side / 2));
      p.drawPixmap(r.right() - side - 1, y, to.pixmap(side, side));
      break;
    }
    default: {
      p.fillRect(r, SystemColor(15));
      p.setPen(SystemColor(16));
      p.drawRect(r.adjusted(0, 0, -1, -1));
      p.setPen(SystemColor(17));
      p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, Q(c.ClassName()) + ": not available on Linux");
    }
  }
}

}  // namespace wyx::ui_qt
