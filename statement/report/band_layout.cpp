// Text fitting, band building and the sheet flow of a report page.
#include "statement/report/band_layout.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "statement/report/report_font.h"

namespace vtm::report {
namespace {

// Measures text with Qt font metrics against a one-pixel image set to 72 dots per inch, so every
// width comes back in points.
class QtMeasure : public TextMeasure {
 public:
  QtMeasure() : device_(1, 1, QImage::Format_RGB32) {
    // 72 dots per inch: one device unit is one point.
    device_.setDotsPerMeterX(2835);
    device_.setDotsPerMeterY(2835);
  }
  double Width(std::string_view text, const Font& font) const override {
    return Metrics(font).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

 private:
  // The first request for a size, bold and italic combination builds its metrics, and later
  // requests reuse them. std::map never moves its entries, so the returned reference stays valid
  // after more entries are added.
  const QFontMetricsF& Metrics(const Font& f) const {
    auto key = std::make_tuple(f.Size, f.Bold, f.Italic);
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, QFontMetricsF(ReportQFont(f, 72), &device_)).first;
    return it->second;
  }
  QImage device_;
  mutable std::map<std::tuple<double, bool, bool>, QFontMetricsF> cache_;
};

// Byte length of the UTF-8 sequence that starts with c.
size_t Utf8Len(unsigned char c) {
  // A lead byte 110xxxxx starts 2 bytes, 1110xxxx starts 3 and 11110xxx starts 4. A continuation
  // or invalid byte counts as 1, so a scan always advances.
  if (c < 0x80) return 1;
  if ((c >> 5) == 6) return 2;
  if ((c >> 4) == 14) return 3;
  if ((c >> 3) == 30) return 4;
  return 1;
}

// The longest prefix of s (whole UTF-8 characters) that, with `tail`, fits the width.
size_t FitPrefix(std::string_view s, std::string_view tail, double width, const Font& f, const TextMeasure& m) {
  // Each longer prefix is measured with the tail, and the scan stops at the first one that
  // overflows. The result is 0 when not even the first character fits.
  size_t best = 0;
  for (size_t i = 0; i < s.size();) {
    size_t next = i + Utf8Len(static_cast<unsigned char>(s[i]));
    // A sequence cut short at the end of s is taken as ending there, so substr never reads past s.
    if (next > s.size()) next = s.size();
    if (m.Width(std::string(s.substr(0, next)) + std::string(tail), f) > width) break;
    best = next;
    i = next;
  }
  return best;
}

std::string Trimmed(std::string_view s) {
  // Only spaces are stripped. FitText has already turned tabs into spaces.
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// One measurer is shared by every caller. It is built on the first call, and its metrics cache
// builds up from there.
const TextMeasure& ReportMeasure() {
  static QtMeasure measure;
  return measure;
}

std::vector<std::string> FitText(std::string_view text, double width, const Font& font, int maxLines,
                                 const TextMeasure& m) {
  std::vector<std::string> lines;
  // A maxLines below 1 is treated as 1, so one line is always allowed.
  if (maxLines < 1) maxLines = 1;
  const std::string ellipsis = "\xE2\x80\xA6";
  // Paragraphs by line feed (a CR LF pair counts once), then words.
  std::vector<std::string> paras;
  std::string cur;
  // Each CR or LF ends a paragraph, and a CR directly followed by LF ends only one. So "a\r\nb"
  // gives two paragraphs and "a\r\rb" gives three.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      paras.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += (c == '\t') ? ' ' : c;
    }
  }
  paras.push_back(cur);
  while (!paras.empty() && Trimmed(paras.back()).empty() && paras.size() > 1) paras.pop_back();

  // Trailing blank paragraphs have been dropped, but at least one paragraph is kept. So empty text
  // yields a single empty line.
  bool leftOver = false;
  for (size_t p = 0; p < paras.size() && !leftOver; ++p) {
    std::string rest = Trimmed(paras[p]);
    // A blank paragraph between others keeps its place as an empty line.
    if (rest.empty()) {
      if (static_cast<int>(lines.size()) == maxLines) { leftOver = true; break; }
      lines.emplace_back();
      continue;
    }
    while (!rest.empty()) {
      if (static_cast<int>(lines.size()) == maxLines) { leftOver = true; break; }
      if (m.Width(rest, font) <= width) {
        lines.push_back(rest);
        rest.clear();
        break;
      }
      size_t fit = FitPrefix(rest, "", width, font, m);
      size_t cut = fit;
      // The line breaks at the last blank at or before the fitting prefix, keeping words whole.
      // Example: if "pay the bank" fits only up to "pay the b" (fit 9), the blank at 7 gives "pay
      // the" and leaves "bank".
      size_t blank = rest.rfind(' ', fit);
      if (blank != std::string::npos && blank > 0 && fit < rest.size()) {
        cut = blank;
      } else if (fit > 1 && fit < rest.size()) {
        // A word wider than the line (an e-mail address, a web address) breaks after a mark.
        size_t mark = rest.find_last_of("@.-/_", fit - 1);
        if (mark != std::string::npos && mark > 0) cut = mark + 1;
      }
      // Taking at least one character guarantees progress, even though that line overflows the
      // width.
      if (cut == 0) cut = Utf8Len(static_cast<unsigned char>(rest[0]));  // not even one character fits
      lines.push_back(Trimmed(rest.substr(0, cut)));
      rest = Trimmed(std::string_view(rest).substr(cut));
    }
  }
  // When lines ran out, the last line is shortened until it and the ellipsis fit together.
  if (leftOver && !lines.empty()) {
    std::string& last = lines.back();
    size_t keep = FitPrefix(last, ellipsis, width, font, m);
    last = Trimmed(last.substr(0, keep)) + ellipsis;
  }
  return lines;
}

BandBuilder& BandBuilder::Text(ItemKind kind, double x, double y, double w, std::string_view text,
                               std::string source, Font f, Align a, int maxLines, bool shrink) {
  // The size drops in 0.25 steps down to a floor. The floor is the font's own size without shrink,
  // kSmallestAmountSize for right-aligned amounts, and otherwise the smaller of the size and
  // kReadableValueSize. Example: size 10 with a floor of 8, for text that first fits at 8.75,
  // stops at 8.75.
  if (kind == ItemKind::Field) {
    // A value is never cut: smaller down to its floor, then on as many lines as it needs.
    const double floor = !shrink ? f.Size : a == Align::Right ? kSmallestAmountSize : std::min(f.Size, kReadableValueSize);
    Font small = f;
    while (small.Size > floor && m_.Width(text, small) > w) small.Size = std::max(floor, small.Size - 0.25);
    // Single-line text that fits at the reduced size uses it, and right-aligned text always does.
    // Other text keeps its size and wraps onto as many lines as it needs.
    if (text.find_first_of("\r\n") == std::string_view::npos && m_.Width(text, small) <= w) f = small;
    else if (a == Align::Right) f = small;
    maxLines = std::numeric_limits<int>::max();
  }
  std::vector<std::string> lines = FitText(text, w, f, maxLines, m_);
  Item it;
  it.Kind = kind;
  it.Source = std::move(source);
  it.TextFont = f;
  it.Alignment = a;
  for (size_t i = 0; i < lines.size(); ++i) it.Text += (i ? "\n" : "") + lines[i];
  // The height is the font's line height times the line count, with at least one line.
  double h = m_.LineHeight(f) * static_cast<double>(std::max<size_t>(1, lines.size()));
  it.Rect = {x, y, w, h};
  bottom_ = std::max(bottom_, y + h);
  items_.push_back(std::move(it));
  return *this;
}

BandBuilder& BandBuilder::Label(double x, double y, double w, std::string_view text, Font f, Align a, int maxLines) {
  return Text(ItemKind::Label, x, y, w, text, {}, f, a, maxLines);
}

BandBuilder& BandBuilder::Field(double x, double y, double w, std::string_view text, std::string source, Font f,
                                Align a, bool shrink) {
  return Text(ItemKind::Field, x, y, w, text, std::move(source), f, a, 1, shrink);
}

BandBuilder& BandBuilder::Rule(double x1, double y, double x2, double gray) {
  Item it;
  it.Kind = ItemKind::Rule;
  it.Rect = {x1, y, x2 - x1, 0};
  it.Gray = gray;
  bottom_ = std::max(bottom_, y);
  items_.push_back(std::move(it));
  return *this;
}

BandBuilder& BandBuilder::Shade(double x, double y, double w, double h, double gray) {
  Item it;
  it.Kind = ItemKind::Shade;
  it.Rect = {x, y, w, h};
  it.Gray = gray;
  bottom_ = std::max(bottom_, y + h);
  // Shades lie under the texts they back.
  items_.insert(items_.begin(), std::move(it));
  return *this;
}

// The band reaches the lowest item plus padding, but is never shorter than min_.
Band BandBuilder::Take(double padding) const { return Band{std::max(min_, bottom_ + padding), items_}; }

PageFlow::PageFlow(std::string pageName, Band header) : name_(std::move(pageName)), header_(std::move(header)) {
  NewSheet();
}

// Every sheet starts at kTop with the header, then the repeated band when one is set. fresh_ marks
// that nothing else is on the sheet yet.
void PageFlow::NewSheet() {
  sheets_.emplace_back();
  y_ = kTop;
  Place(header_);
  if (repeat_) Place(*repeat_);
  fresh_ = true;
}

void PageFlow::Place(const Band& band) {
  Sheet& s = sheets_.back();
  // Items are copied and moved down to the current position. The band itself stays unchanged for
  // reuse as header or repeat.
  for (Item it : band.Items) {
    it.Rect.Y += y_;
    s.Items.push_back(std::move(it));
  }
  y_ += band.Height;
}

void PageFlow::Add(const Band& band, double keepWithNext) {
  // This is the room on an empty sheet below the header and the repeated band. A taller band can
  // never fit whole, so it is split.
  const double sheetRoom = kBottom - kTop - header_.Height - (repeat_ ? repeat_->Height : 0);
  if (band.Height > sheetRoom) {
    AddBroken(band);
    return;
  }
  // keepWithNext reserves room for what must follow on the same sheet. A fresh sheet never moves
  // on, so a band is not pushed off a sheet that holds only the header.
  if (!fresh_ && y_ + band.Height + keepWithNext > kBottom) NewSheet();
  Place(band);
  fresh_ = false;
}

namespace {

// The band with every text item of several lines split into one item per line, so that it can
// be broken between any two lines.
Band OneItemPerLine(const Band& band) {
  // The band's height and each item's position are kept. Each line becomes an item one line high
  // at Y + i times the line height.
  Band out{band.Height, {}};
  for (const Item& it : band.Items) {
    if (!it.IsText() || it.Text.find('\n') == std::string::npos) {
      out.Items.push_back(it);
      continue;
    }
    const double lh = LineHeightOf(it.TextFont);
    size_t start = 0;
    for (int i = 0;; ++i) {
      size_t nl = it.Text.find('\n', start);
      Item line = it;
      line.Text = it.Text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      line.Rect = {it.Rect.X, it.Rect.Y + i * lh, it.Rect.W, lh};
      out.Items.push_back(std::move(line));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  return out;
}

// The lowest point at most `room` down the band that cuts through no text or shading.
double CutPoint(const Band& band, double room) {
  // Candidate cuts are the tops and bottoms of items. A cut is clear when no text or shade
  // straddles it by more than eps, while rules may be crossed.
  constexpr double eps = 0.01;
  double best = 0;
  auto clear = [&](double c) {
    for (const Item& it : band.Items)
      if (it.Kind != ItemKind::Rule && it.Rect.Y < c - eps && it.Rect.Bottom() > c + eps) return false;
    return true;
  };
  for (const Item& it : band.Items)
    for (double c : {it.Rect.Y, it.Rect.Bottom()})
      if (c > best && c <= room + eps && clear(c)) best = c;
  return best;
}

}  // namespace

void PageFlow::AddBroken(Band band) {
  band = OneItemPerLine(band);
  for (;;) {
    const double room = kBottom - y_;
    if (band.Height <= room) break;
    const double cut = CutPoint(band, room);
    // If no clear cut fits, a fresh sheet takes the rest and lets it overflow; otherwise the rest
    // is retried on a new sheet.
    if (cut <= 0) {
      if (fresh_) break;  // nothing smaller to place: it overflows rather than loops
      NewSheet();
      continue;
    }
    Band head{cut, {}}, tail{band.Height - cut, {}};
    for (Item& it : band.Items) {
      // Items ending at the cut go on this sheet. The rest move up by the cut so that the tail
      // starts at its own top.
      if (it.Rect.Bottom() <= cut + 0.01) {
        head.Items.push_back(std::move(it));
      } else {
        it.Rect.Y -= cut;
        tail.Items.push_back(std::move(it));
      }
    }
    Place(head);
    NewSheet();
    band = std::move(tail);
  }
  Place(band);
  fresh_ = false;
}

void PageFlow::Space(double points) {
  // Space is ignored at the top of a fresh sheet, and it never moves the position past kBottom.
  if (!fresh_) y_ = std::min(kBottom, y_ + points);
}

// The sheets are moved into the page, which leaves the flow's own sheets in a moved-from state.
ReportPage PageFlow::Finish() { return ReportPage{name_, std::move(sheets_)}; }

}  // namespace vtm::report
