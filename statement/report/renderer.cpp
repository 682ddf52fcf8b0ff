// Painting of laid-out sheets on PDF writers, printers and images.
#include "statement/report/renderer.h"

#include <QPageLayout>
#include <algorithm>
#include <map>
#include <tuple>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "statement/report/report_font.h"

namespace vtm::report {
namespace {

// Clamps the level to 0..1 and maps it onto an equal RGB triple, rounded to the nearest step. For
// example, kShadeGray 0.88 gives 0.88 × 255 + 0.5 = 224.9, which becomes 224; a level of 1 or more
// gives 255, white.
QColor GrayColor(double g) {
  int v = static_cast<int>(std::clamp(g, 0.0, 1.0) * 255 + 0.5);
  return QColor(v, v, v);
}

// Gives only the horizontal flag. PaintSheet adds the vertical centring and the single-line flag.
// Any value other than Center or Right paints left-aligned.
Qt::Alignment QtAlign(Align a) {
  switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

// Zero margins put device point 0,0 at the paper's corner. The layout's own margins are already
// inside the item positions, so none are added here.
QPageLayout LetterPortrait() {
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

}  // namespace

void PaintSheet(QPainter& p, const Sheet& sheet) {
  // Fonts are sized for the device's own resolution, which the scale then undoes.
  const double dpi = p.device() ? p.device()->logicalDpiY() : 72.0;
  // A sheet uses a handful of fonts; setting one the painter already has is cheap, making one is not.
  std::map<std::tuple<double, bool, bool>, QFont> fonts;
  // Caches fonts by size, bold and italic, so a sheet builds each combination once. The reference
  // stays valid because std::map nodes do not move when others are inserted, which lets `current`
  // compare addresses.
  auto fontFor = [&](const Font& f) -> const QFont& {
    auto key = std::make_tuple(f.Size, f.Bold, f.Italic);
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.emplace(key, ReportQFont(f, dpi)).first;
    return it->second;
  };
  // Holds the font last set on the painter, so a run of items in the same font skips setFont.
  const QFont* current = nullptr;
  // save and restore bracket the scale and the hints. A painter reused for the next sheet, as in
  // WritePdf and PrintSheets, therefore starts unscaled each time.
  p.save();
  // After this, one unit is one point. At the PDF's 600 dpi the factor is 600 / 72 ≈ 8.33, so the
  // sheet's 612 points span 5100 device dots.
  p.scale(dpi / 72.0, dpi / 72.0);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const Item& it : sheet.Items) {
    const Box& b = it.Rect;
    switch (it.Kind) {
      case ItemKind::Shade:
        p.fillRect(QRectF(b.X, b.Y, b.W, b.H), GrayColor(it.Gray));
        break;
      case ItemKind::Rule:
        p.setPen(QPen(GrayColor(it.Gray), 0.6));
        p.drawLine(QPointF(b.X, b.Y), QPointF(b.Right(), b.Bottom()));
        break;
      case ItemKind::Label:
      case ItemKind::Field: {
        // An empty text paints nothing and leaves the painter's font as it was.
        if (it.Text.empty()) break;
        const QFont& font = fontFor(it.TextFont);
        if (current != &font) {
          p.setFont(font);
          current = &font;
        }
        p.setPen(GrayColor(it.Gray));
        double lh = LineHeightOf(it.TextFont);
        double y = b.Y;
        const QString all = QString::fromStdString(it.Text);
        // Each line of a fitted text gets its own rectangle, one line height tall, stacked down
        // from the box's top.
        for (const QString& l : all.split(QLatin1Char('\n'))) {
          // The layout fitted each line; painting never wraps again and never clips (a point of slack
          // either side absorbs rounding between the measuring and the painting device).
          p.drawText(QRectF(b.X - 1, y, b.W + 2, lh), QtAlign(it.Alignment) | Qt::AlignVCenter | Qt::TextSingleLine,
                     l);
          // The next line starts one LineHeightOf below, the same spacing the layout used to size
          // the box.
          y += lh;
        }
        break;
      }
    }
  }
  p.restore();
}

bool WritePdf(const Report& report, const std::string& path, std::string* error) {
  // QSaveFile writes to a temporary file and replaces the path only at commit. A failure before
  // that leaves whatever was at the path unchanged.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = "Cannot write " + path + ": " + file.errorString().toStdString();
    return false;
  }
  {
    // The inner scope destroys the writer, which finishes the PDF stream, before the commit below.
    QPdfWriter pdf(&file);
    // The resolution only sets how finely coordinates are stored; PaintSheet scales back to points
    // from the device's dpi.
    const int dpi = 600;
    pdf.setResolution(dpi);
    pdf.setPageLayout(LetterPortrait());
    pdf.setTitle(QString::fromStdString(report.Title));
    pdf.setCreator(QStringLiteral("Fiscanta 2010"));
    QPainter p;
    if (!p.begin(&pdf)) {
      if (error) *error = "Cannot write " + path;
      // Discards the temporary file so nothing appears at the path.
      file.cancelWriting();
      return false;
    }
    bool first = true;
    for (const ReportPage& page : report.Pages)
      for (const Sheet& s : page.Sheets) {
        // The writer starts with one page open, so a new page is requested only before the second
        // and later sheets.
        if (!first) pdf.newPage();
        first = false;
        PaintSheet(p, s);
      }
    p.end();
  }
  // Only a successful commit makes the file appear at the path.
  if (!file.commit()) {
    if (error) *error = "Cannot write " + path + ": " + file.errorString().toStdString();
    return false;
  }
  return true;
}

bool PrintSheets(const std::vector<const Sheet*>& sheets, QPrinter& printer) {
  // Full-page mode puts the painter's origin at the paper corner rather than the printable area,
  // matching the sheet's coordinates.
  printer.setFullPage(true);
  printer.setPageLayout(LetterPortrait());
  // Copies and collation are already expanded in the sheet list (see PrintedSheets), so each sheet
  // prints once.
  printer.setCopyCount(1);
  QPainter p;
  if (!p.begin(&printer)) return false;
  bool first = true;
  for (const Sheet* s : sheets) {
    if (!first && !printer.newPage()) return false;
    first = false;
    PaintSheet(p, *s);
  }
  return p.end();
}

QImage RenderSheet(const Sheet& sheet, double zoom) {
  // The size is rounded to whole pixels; zoom 2 gives 1224 × 1584.
  QImage img(static_cast<int>(kSheetWidth * zoom + 0.5), static_cast<int>(kSheetHeight * zoom + 0.5),
             QImage::Format_RGB32);
  const double dpi = 72.0 * zoom;
  // Qt takes the image's logical dpi from these values, and PaintSheet scales by that dpi. At zoom
  // 1, 72 / 0.0254 ≈ 2834.6 is stored as 2835, which reads back as 72.
  img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  // Format_RGB32 leaves the pixels undefined until filled, so the sheet is painted over white
  // paper.
  img.fill(Qt::white);
  QPainter p(&img);
  PaintSheet(p, sheet);
  return img;
}

}  // namespace vtm::report
