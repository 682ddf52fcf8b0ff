// The report font: one sans-serif family with the wide character set the names may need.
#include "statement/report/report_font.h"

namespace vtm::report {

QFont ReportQFont(const Font& f, double dpi) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(f.Size * 72.0 / dpi);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  // Unhinted outlines measure the same at every resolution, so the preview, the PDF and the
  // printer break the lines where the layout did.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  // Without shaping there are no ligatures, so the PDF's text reads back letter for letter
  // ("office", not a ligature glyph); Latin text needs no shaping.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

}  // namespace vtm::report
