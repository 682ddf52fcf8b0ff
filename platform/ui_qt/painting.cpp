// Qt form backend, painting: the system colours and fonts of the dialogs' era, pictures from
// designer data, and the painted widget that draws a control by its class's paint.
#include <QBitmap>
#include <QImage>

#include <algorithm>
#include <map>

#include "platform/ui/dfm.h"
#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

using ui::DecodePictureData;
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
  std::string n = win::ToLowerAscii(name);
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

QWidget* PaintedView(QtFormBackend::Impl& d, View& v, QWidget* parent) {
  auto* p = new Painted(parent);
  Component* cp = v.c;
  p->paint = [&d, cp](QPainter& painter, const QRect& r) {
    if (View* view = d.Find(*cp)) d.Paint(*view, painter, r);
  };
  p->released = [&d, cp](QMouseEvent*) { d.Answer(*cp, "click"); };
  return p;
}

void QtFormBackend::Impl::Paint(View& v, QPainter& p, QRect r) {
  if (v.cls->paint) {
    v.cls->paint(*this, v, p, r);
    return;
  }
  // A class with no view of its own says so where it stands.
  p.fillRect(r, SystemColor(15));
  p.setPen(SystemColor(16));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(SystemColor(17));
  p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, Q(v.c->ClassName()) + ": not available on Linux");
}

}  // namespace wyx::ui_qt
