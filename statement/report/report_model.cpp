// Small operations on the laid-out report.
#include "statement/report/report_model.h"

#include <algorithm>
#include <stdexcept>

namespace vtm::report {

// The 0.01-point tolerance means boxes that only touch do not count as overlapping. For example, a
// box ending at Y 20 and one starting at Y 20 give 20.01 < 20, which is false.
bool Box::Overlaps(const Box& o) const {
  const double e = 0.01;
  return X + e < o.Right() && o.X + e < Right() && Y + e < o.Bottom() && o.Y + e < Bottom();
}

// Sums the sheets of every page, in page order.
int Report::SheetCount() const {
  int n = 0;
  for (const auto& p : Pages) n += static_cast<int>(p.Sheets.size());
  return n;
}

// Walks the pages, subtracting each page's sheet count until the index falls inside one. With
// pages of 2 and 4 sheets, index 5 becomes 3 and returns that page's fourth sheet. An index past
// the last sheet throws.
const Sheet& Report::SheetAt(int index) const {
  for (const auto& p : Pages) {
    if (index < static_cast<int>(p.Sheets.size())) return p.Sheets[index];
    index -= static_cast<int>(p.Sheets.size());
  }
  throw std::out_of_range("no such sheet");
}

// Collated with 2 copies, sheets A and B go out as A B A B; uncollated they go out as A A B B.
// Zero copies gives an empty list.
std::vector<const Sheet*> PrintedSheets(const Report& report, int copies, bool collate) {
  std::vector<const Sheet*> out;
  const int n = report.SheetCount();
  // The copy loop is outside the sheet loop when collating and inside it otherwise; the other loop
  // then runs once.
  for (int c = 0; c < (collate ? copies : 1); ++c)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < (collate ? 1 : copies); ++k) out.push_back(&report.SheetAt(i));
  return out;
}

std::vector<std::string> SheetTexts(const Sheet& sheet) {
  struct Line {
    double Y, X;
    std::string Text;
  };
  std::vector<Line> lines;
  for (const Item& i : sheet.Items) {
    if (!i.IsText() || i.Text.empty()) continue;
    double y = i.Rect.Y;
    size_t start = 0;
    for (;;) {
      size_t nl = i.Text.find('\n', start);
      // Splits the text at each line feed; empty lines are skipped but still advance y by one
      // line.
      std::string t = i.Text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      // Lines of texts that stand side by side compare by their middles.
      if (!t.empty()) lines.push_back({y + LineHeightOf(i.TextFont) / 2, i.Rect.X, std::move(t)});
      if (nl == std::string::npos) break;
      start = nl + 1;
      y += LineHeightOf(i.TextFont);
    }
  }
  // The sort is stable, so lines with equal middles keep the sheet's item order before the row
  // sort below.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.Y < b.Y; });
  // Lines whose middles lie within two points of each other form one row, read left to right.
  for (size_t i = 0; i < lines.size();) {
    size_t j = i + 1;
    while (j < lines.size() && lines[j].Y - lines[i].Y <= 2) ++j;
    std::stable_sort(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j),
                     [](const Line& a, const Line& b) { return a.X < b.X; });
    i = j;
  }
  std::vector<std::string> out;
  // Only the texts are returned; the row grouping affects nothing but their order.
  for (Line& l : lines) out.push_back(std::move(l.Text));
  return out;
}

}  // namespace vtm::report
