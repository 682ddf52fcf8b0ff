// Band layout: a report page is a flow of bands (a header repeated on every sheet, then
// headings, rows and totals) that breaks onto a new Letter sheet whenever the next band does
// not fit. Texts are fitted into their boxes when a band is built, so no text runs into its
// neighbour: a fixed label is wrapped to a given number of lines and shortened with an ellipsis
// beyond that; a value of the statement always prints whole (smaller, or on more lines).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/report/report_model.h"

namespace vtm::report {

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual double Width(std::string_view text, const Font& font) const = 0;
  double LineHeight(const Font& font) const { return LineHeightOf(font); }
};

// The report font's own metrics (Qt; needs a QGuiApplication).
const TextMeasure& ReportMeasure();

// The text as at most maxLines lines no wider than width: broken at blanks (a word wider than
// the line is broken inside), explicit line feeds kept; when text is left over, the last line
// ends in an ellipsis.
std::vector<std::string> FitText(std::string_view text, double width, const Font& font, int maxLines,
                                 const TextMeasure& measure);

struct Band {
  double Height = 0;
  std::vector<Item> Items;  // Y from the band's top
};

// The smallest size a value's text is shrunk to before it wraps instead; amounts (right-aligned)
// go down to kSmallestAmountSize so that they stay on one line.
inline constexpr double kReadableValueSize = 6.5;
inline constexpr double kSmallestAmountSize = 4.5;

// Builds one band; x positions are sheet positions, y positions are from the band's top. A field
// is never cut: too wide for its box, it shrinks down to the readable floor, and what still does
// not fit wraps onto further lines of the same field at its own size, as many as it needs.
class BandBuilder {
 public:
  explicit BandBuilder(const TextMeasure& measure, double minHeight = 0) : m_(measure), min_(minHeight) {}
  BandBuilder& Label(double x, double y, double w, std::string_view text, Font f = {}, Align a = Align::Left,
                     int maxLines = 1);
  // `shrink` false: a value too wide for its box wraps at its own size at once.
  BandBuilder& Field(double x, double y, double w, std::string_view text, std::string source, Font f = {},
                     Align a = Align::Left, bool shrink = true);
  BandBuilder& Rule(double x1, double y, double x2, double gray = 0);
  BandBuilder& Shade(double x, double y, double w, double h, double gray);
  double Bottom() const { return bottom_; }
  Band Take(double padding = 0) const;
  const TextMeasure& Measure() const { return m_; }

 private:
  BandBuilder& Text(ItemKind kind, double x, double y, double w, std::string_view text, std::string source,
                    Font f, Align a, int maxLines, bool shrink = true);
  const TextMeasure& m_;
  double min_;
  double bottom_ = 0;
  std::vector<Item> items_;
};

class PageFlow {
 public:
  PageFlow(std::string pageName, Band header);
  // A band printed under the header on every further sheet while set (a running schedule's
  // column titles); nullopt ends it.
  void SetRepeat(std::optional<Band> band) { repeat_ = std::move(band); }
  // Places the band, first starting a new sheet when it does not fit or when less than
  // keepWithNext points would remain under it (a heading is never left alone at the bottom).
  // A band taller than a whole sheet (a long explanation) continues on the next sheets, broken
  // between its lines.
  void Add(const Band& band, double keepWithNext = 0);
  void Space(double points);
  double Remaining() const { return kBottom - y_; }
  ReportPage Finish();

  static constexpr double kTop = kMargin;
  static constexpr double kBottom = kSheetHeight - kMargin - 14;  // the footer line stays free

 private:
  void NewSheet();
  void Place(const Band& band);
  void AddBroken(Band band);
  std::string name_;
  Band header_;
  std::optional<Band> repeat_;
  std::vector<Sheet> sheets_;
  double y_ = kTop;
  bool fresh_ = true;  // nothing but the header (and repeat band) on the current sheet
};

}  // namespace vtm::report
