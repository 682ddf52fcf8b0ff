// A laid-out report as plain data: report pages, each printed on one or more Letter sheets,
// each sheet a list of positioned texts, rules and shadings in points. The renderer paints it;
// tests read it without painting.
#pragma once

#include <string>
#include <vector>

namespace vtm::report {

// Letter portrait in points (1/72 inch), with the printable frame the pages keep to.
inline constexpr double kSheetWidth = 612;
inline constexpr double kSheetHeight = 792;
inline constexpr double kMargin = 36;
inline constexpr double kContentWidth = kSheetWidth - 2 * kMargin;

enum class Align { Left, Center, Right };

struct Font {
  double Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
};

// The distance between the lines of a text of this font.
inline double LineHeightOf(const Font& f) { return f.Size * 1.3; }

struct Box {
  double X = 0, Y = 0, W = 0, H = 0;
  double Right() const { return X + W; }
  double Bottom() const { return Y + H; }
  bool Overlaps(const Box& o) const;  // the interiors meet
};

enum class ItemKind {
  Label,  // a fixed text of the page
  Field,  // a value of the statement; Source names it ("Client.FullName2")
  Rule,   // a line from (X, Y) to (Right, Bottom)
  Shade,  // a filled background box
};

struct Item {
  ItemKind Kind = ItemKind::Label;
  Box Rect;
  std::string Text;    // a text item's lines, joined by "\n", already fitted to Rect
  std::string Source;  // fields only
  Font TextFont;
  Align Alignment = Align::Left;
  double Gray = 0;  // 0 black .. 1 white: rule and text colour, or the shade's fill
  bool IsText() const { return Kind == ItemKind::Label || Kind == ItemKind::Field; }
};

struct Sheet {
  std::vector<Item> Items;
};

// One report page of a composite (a statement page such as the asset schedules) and the
// sheets it needed.
struct ReportPage {
  std::string Name;
  std::vector<Sheet> Sheets;
};

struct Report {
  std::string Title;
  std::vector<ReportPage> Pages;
  int SheetCount() const;
  const Sheet& SheetAt(int index) const;  // counting across the pages
};

// The sheets a print job sends for `copies` copies: the whole report again for each copy when
// collated, else each sheet `copies` times in a row.
std::vector<const Sheet*> PrintedSheets(const Report& report, int copies, bool collate);

// The text lines of a sheet in reading order (top to bottom, then left to right).
std::vector<std::string> SheetTexts(const Sheet& sheet);

}  // namespace vtm::report
